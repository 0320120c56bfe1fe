// One stored message of a message network (a *.MSG file of a tosser's
// message directory): a 190-byte header and the text, which ends in a NUL.
// The header is decoded field by field from its byte image and encoded back
// over it, so bytes no field names (what a tosser left behind a name's NUL)
// come back as they were read.
//
//   0  36 from          NUL-ended      164 2 times_read   176 2 dest_zone
//  36  36 to            NUL-ended      166 2 dest_node    178 2 orig_zone
//  72  72 subject       NUL-ended      168 2 orig_node    180 2 dest_point
// 144  20 date_time     "DD Mon YY  HH:MM:SS"            182 2 orig_point
//                                      170 2 cost         184 2 reply_to
//                                      172 2 orig_net     186 2 attribute
//                                      174 2 dest_net     188 2 next_reply
// Numbers are little-endian. The text's lines end in CR.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/datetime.h"
#include "platform/record.h"

namespace marlin {

constexpr size_t FTN_MSG_HEADER_SIZE = 190;
// The longest text taken: far above what a network passes on.
constexpr size_t FTN_MSG_MAX_TEXT = 128 * 1024;

namespace ftnmsg {
constexpr size_t FROM = 0, TO = 36, SUBJECT = 72, NAME_WIDTH = 36, SUBJECT_WIDTH = 72;
constexpr size_t DATE = 144, DATE_WIDTH = 20;
constexpr size_t TIMES_READ = 164, DEST_NODE = 166, ORIG_NODE = 168, COST = 170, ORIG_NET = 172,
                 DEST_NET = 174, DEST_ZONE = 176, ORIG_ZONE = 178, DEST_POINT = 180, ORIG_POINT = 182,
                 REPLY_TO = 184, ATTRIBUTE = 186, NEXT_REPLY = 188;
}  // namespace ftnmsg

// attribute
constexpr uint16_t FTN_PRIVATE = 0x0001;
constexpr uint16_t FTN_CRASH = 0x0002;
constexpr uint16_t FTN_RECEIVED = 0x0004;
constexpr uint16_t FTN_SENT = 0x0008;
constexpr uint16_t FTN_KILL_SENT = 0x0080;
constexpr uint16_t FTN_LOCAL = 0x0100;

struct FtnStoredMsg {
  std::string from, to, subject;  // at most 35, 35, 71 characters
  std::string date_time;          // at most 19 characters
  uint16_t times_read = 0, dest_node = 0, orig_node = 0, cost = 0, orig_net = 0, dest_net = 0, dest_zone = 0,
           orig_zone = 0, dest_point = 0, orig_point = 0, reply_to = 0, attribute = 0, next_reply = 0;
  std::string text;  // up to the NUL (not included)

  ByteImage image{FTN_MSG_HEADER_SIZE};

  // A whole stored message, or nothing with `error` saying what is wrong
  // (shorter than a header, a name field without its NUL, no NUL after the
  // text, a text longer than FTN_MSG_MAX_TEXT).
  static std::optional<FtnStoredMsg> decode(std::string_view bytes, std::string* error = nullptr);
  // The header image with every field written back, the text and its NUL.
  std::string encode() const;
};

// The date and time of a stored message: "DD Mon YY  HH:MM:SS" or the other
// form in use, "Www DD Mon YY HH:MM". Years 80..99 are 1980..1999, 00..79 are
// 2000..2079. Nothing for a text that is neither or names no real date.
struct FtnDate {
  DateTime at;
  PackedDate date;
  PackedTime time;
};
std::optional<FtnDate> parse_ftn_date(std::string_view text);
// "DD Mon YY  HH:MM:SS"
std::string format_ftn_date(const DateTime& at);

}  // namespace marlin
