// One 128-byte record of MSGHDR.MSG. The fields are decoded from the record's
// bytes and encoded back over the same image, so the reserved bytes, the flag
// bits this program gives no meaning and any bytes behind a string's NUL come
// back as they were read (the message base editor shares the file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/datetime.h"
#include "data/field_table.h"
#include "platform/record.h"

namespace marlin {

constexpr size_t MSG_HEADER_SIZE = 128;

// msg_flags
constexpr uint8_t MSG_HIDDEN = 0x02;       // shown to sysops only; never set here
constexpr uint8_t MSG_FORWARDED = 0x04;    // a forwarded copy ("-FWD")
constexpr uint8_t MSG_HAS_REPLIES = 0x08;  // at least one reply was saved
constexpr uint8_t MSG_PRIVATE = 0x20;      // writer, addressee and sysops only
constexpr uint8_t MSG_DELETED = 0x40;      // never shown again
constexpr uint8_t MSG_RECEIVED = 0x80;     // the addressee has read it ("-Rcvd")

// Field offsets and widths.
namespace msghdr {
constexpr size_t NUMBER = 0;
constexpr size_t BOARD = 2;
constexpr size_t DATE = 3;
constexpr size_t TIME = 6;
constexpr size_t FROM = 9;
constexpr size_t TO = 41;
constexpr size_t SUBJECT = 73;
constexpr size_t NAME_WIDTH = 32;
constexpr size_t REPLY_TO = 105;
constexpr size_t READ_COUNT = 107;
constexpr size_t PASSWORD = 109;
constexpr size_t PASSWORD_WIDTH = 9;
constexpr size_t FLAGS = 118;
constexpr size_t TEXT_OFFSET = 119;
constexpr size_t RESERVED = 123;
constexpr size_t RESERVED_WIDTH = 5;
}  // namespace msghdr

struct MsgHeader {
  uint16_t msg_number = 0;
  uint8_t board = 0;
  PackedDate msg_date;
  PackedTime msg_time;
  std::string msg_from;      // at most 31 characters
  std::string msg_to;        // at most 31 characters
  std::string subject;       // at most 31 characters
  uint16_t reply_to = 0;     // 0 = not a reply
  uint16_t read_count = 0;
  std::string msg_password;  // at most 8 characters; empty = none
  uint8_t msg_flags = 0;
  int32_t text_offset = 0;   // byte offset of the text in MSGTXT.MSG

  // The record as last read (or zeroed): the base encode() writes over.
  ByteImage image{MSG_HEADER_SIZE};

  // Decodes a record; bytes missing from a short buffer read as 0.
  static MsgHeader decode(const uint8_t* data, size_t n);
  ByteImage encode() const;

  bool has(uint8_t flag) const { return (msg_flags & flag) != 0; }
};

// The field table of a header, for the sysop's text form.
const Layout& msg_header_layout();

}  // namespace marlin
