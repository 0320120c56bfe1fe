// The two small files that record calls: CALLERS.DAT, one 8-byte record per
// logon (oldest first), and LASTCALL.DAT, the one line naming the most recent
// caller that the waiting screen shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/datetime.h"
#include "data/field_table.h"
#include "platform/record.h"

namespace marlin {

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

// The cut that lastcall_read applies to the bytes of the file.
std::string lastcall_line_from_bytes(const uint8_t* data, size_t n);

// The field table of a CALLERS.DAT record, for the sysop's text form.
const Layout& caller_record_layout();

}  // namespace marlin
