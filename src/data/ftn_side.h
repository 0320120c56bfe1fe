// MSGFTN.DAT beside the message base: what a network message has that its
// 128-byte header has no room for, keyed by message number. A record is
// appended whenever a message gets network details (imported, exported, a
// netmail written with its address); a later record of a number stands for
// the earlier ones. The pack rewrites the file with the base, records of
// removed messages left out and the kept ones renumbered.
//
// Records of 384 bytes:
//   0   4 "MFTN"      magic          24  36 from (NUL-padded, 36 characters fit)
//   4   2 number                     60  36 to
//   6   1 flags                      96  72 subject
//   7   1 reserved                  168 100 msgid
//   8   8 orig zone, net, node, point (uint16 each)
//  16   8 dest zone, net, node, point 268 100 reply
//                                   368  16 reserved
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/ftn_address.h"
#include "platform/record.h"

namespace marlin {

constexpr const char* FTN_SIDE_FILE = "MSGFTN.DAT";
constexpr const char* FTN_SIDE_NEW = "MSGFTN.NEW";
constexpr size_t FTN_SIDE_RECORD = 384;

namespace ftnside {
constexpr size_t MAGIC = 0, NUMBER = 4, FLAGS = 6, ORIG = 8, DEST = 16, FROM = 24, TO = 60, SUBJECT = 96,
                 NAME_WIDTH = 36, SUBJECT_WIDTH = 72, MSGID = 168, REPLY = 268, ID_WIDTH = 100;
}  // namespace ftnside

// flags
constexpr uint8_t SIDE_FROM_NETWORK = 0x01;  // imported: never exported
constexpr uint8_t SIDE_NETMAIL = 0x02;       // a netmail (dest is its addressee's address)
constexpr uint8_t SIDE_EXPORTED = 0x04;      // a local message given its MSGID for export

struct FtnSide {
  uint16_t number = 0;
  uint8_t flags = 0;
  FtnAddress orig, dest;  // zero: none
  std::string from, to, subject;  // at most 36, 36, 72 characters
  std::string msgid, reply;       // at most 100 characters each
  ByteImage image{FTN_SIDE_RECORD};

  bool has(uint8_t f) const { return (flags & f) != 0; }
  // Nothing for bytes that are not a record (short, the wrong magic).
  static std::optional<FtnSide> decode(const uint8_t* data, size_t n);
  ByteImage encode() const;
};

// The records of a file's bytes by number, the last of each number standing;
// records with the wrong magic are passed over.
std::map<uint16_t, FtnSide> ftn_side_parse(std::string_view bytes);
// MSGFTN.DAT of `home` (empty when there is none).
std::map<uint16_t, FtnSide> ftn_side_read(const std::string& home);
// The record of message `number` in MSGFTN.DAT of `home` (the last one of
// that number), read from the end in blocks: a caller's reply needs one.
std::optional<FtnSide> ftn_side_find(const std::string& home, uint16_t number);
// Appends records to MSGFTN.DAT of `home` under its lock (a torn record a
// crash left at the end is cut off first). False, with `error`, on failure.
bool ftn_side_append(const std::string& home, const std::vector<FtnSide>& records, std::string* error = nullptr);
// The bytes of a whole file holding `records`, in number order.
std::string ftn_side_bytes(const std::map<uint16_t, FtnSide>& records);

}  // namespace marlin
