// The two small files that record calls: CALLERS.DAT, one 8-byte record per
// logon (oldest first), and LASTCALL.DAT, the one line naming the most recent
// caller that the waiting screen shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "log/datetime.h"
#include "platform/record.h"

namespace marlin {

struct Bbs;

constexpr size_t CALLER_RECORD_SIZE = 8;
// The longest last-caller line kept.
constexpr size_t LASTCALL_LINE_MAX = 74;

// One CALLERS.DAT record, kept whole as read.
struct CallerRecord {
  static constexpr size_t USER_NUMBER = 0, DATE = 2, TIME = 5;

  ByteImage image{CALLER_RECORD_SIZE};

  uint16_t user_number() const { return image.u16(USER_NUMBER); }
  void set_user_number(uint16_t n) { image.set_u16(USER_NUMBER, n); }
  PackedDate date() const { return PackedDate{image.u8(DATE), image.u8(DATE + 1), image.u8(DATE + 2)}; }
  void set_date(const PackedDate& d) {
    image.set_u8(DATE, d.month);
    image.set_u8(DATE + 1, d.day);
    image.set_u8(DATE + 2, d.year);
  }
  PackedTime time() const { return PackedTime{image.u8(TIME), image.u8(TIME + 1), image.u8(TIME + 2)}; }
  void set_time(const PackedTime& t) {
    image.set_u8(TIME, t.hour);
    image.set_u8(TIME + 1, t.minute);
    image.set_u8(TIME + 2, t.second);
  }
};

// Decodes a record from `n` bytes (zero-filled or cut to 8).
CallerRecord caller_record_from_bytes(const uint8_t* data, size_t n);

// Appends one record for the current user (record number, today, now) as
// record count + 1, so that a partial record left at the end of the file by
// an earlier fault is overwritten rather than shifting every later record.
// The record goes to the file in one write. False if nothing was written.
bool callers_append(Bbs& bbs);

// Creates LASTCALL.DAT anew with the one line "name text MM/DD/YY HH:MM:SS".
// Written to a temporary file and renamed into place, so that the file is
// never seen half written. On failure logs "Can't create new LASTCALL.DAT
// file" and returns false.
bool lastcall_write(Bbs& bbs, const std::string& name, const std::string& text);

// The first line of LASTCALL.DAT, at most 74 characters, cut at the first
// control character or character of code 127 or above. If the file cannot be
// opened, logs "Can't open LASTCALL.DAT file" and returns false with `line`
// unchanged.
bool lastcall_read(Bbs& bbs, std::string& line);

// The cut that lastcall_read applies to the bytes of the file.
std::string lastcall_line_from_bytes(const uint8_t* data, size_t n);

}  // namespace marlin
