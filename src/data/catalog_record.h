// One record of a file area's catalog FILES.CAT: 64 bytes kept whole as read,
// every field at its offset. The catalog has no header; record n is at
// (n - 1) * 64 and a trailing partial record is ignored. The sysop's tools
// write the same files, so the layout is fixed byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/field_table.h"
#include "platform/record.h"

namespace marlin {

constexpr size_t CATALOG_RECORD_SIZE = 64;

// cat_flags
constexpr uint16_t CAT_MISSING = 0x0020;  // the file was not on disk at the last update
constexpr uint16_t CAT_DELETED = 0x0080;  // deleted by the sysop; dropped by the next purge

struct CatalogRecord {
  static constexpr size_t NAME = 0, NAME_WIDTH = 13;
  static constexpr size_t FLAGS = 13;
  static constexpr size_t SIZE = 15;
  static constexpr size_t TIME = 19;
  static constexpr size_t DATE = 21;
  static constexpr size_t DESCRIPTION = 23, DESCRIPTION_WIDTH = 41;

  ByteImage image{CATALOG_RECORD_SIZE};

  // Strings stop at their terminator or at the end of the field.
  std::string cat_name() const { return image.str(NAME, NAME_WIDTH); }
  void set_cat_name(const std::string& s) { image.set_str(NAME, NAME_WIDTH, s); }
  uint16_t cat_flags() const { return image.u16(FLAGS); }
  void set_cat_flags(uint16_t v) { image.set_u16(FLAGS, v); }
  uint32_t cat_size() const { return image.u32(SIZE); }
  void set_cat_size(uint32_t v) { image.set_u32(SIZE, v); }
  // DOS packed time: bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours.
  uint16_t cat_time() const { return image.u16(TIME); }
  void set_cat_time(uint16_t v) { image.set_u16(TIME, v); }
  // DOS packed date: bits 0-4 day, 5-8 month, 9-15 years since 1980.
  uint16_t cat_date() const { return image.u16(DATE); }
  void set_cat_date(uint16_t v) { image.set_u16(DATE, v); }
  std::string cat_description() const { return image.str(DESCRIPTION, DESCRIPTION_WIDTH); }
  void set_cat_description(const std::string& s) { image.set_str(DESCRIPTION, DESCRIPTION_WIDTH, s); }

  int date_day() const { return cat_date() & 0x1F; }
  int date_month() const { return (cat_date() >> 5) & 0x0F; }
  // Years since 1900 as the listings print them: 90 for 1990, 100 for 2000.
  int date_year() const { return (cat_date() >> 9) + 80; }
};

// Decodes a record from `n` bytes (zero-filled or cut to 64).
inline CatalogRecord catalog_record_from_bytes(const uint8_t* data, size_t n) {
  CatalogRecord r;
  r.image = ByteImage(data, n, CATALOG_RECORD_SIZE);
  return r;
}

// A record read in place from a catalog's bytes, for scanning many records
// without copying each: the same fields, as views into the 64 bytes.
struct CatalogView {
  const uint8_t* p;  // CATALOG_RECORD_SIZE bytes

  std::string_view cat_name() const { return field(CatalogRecord::NAME, CatalogRecord::NAME_WIDTH); }
  uint16_t cat_flags() const { return u16(CatalogRecord::FLAGS); }
  uint32_t cat_size() const {
    const uint8_t* q = p + CatalogRecord::SIZE;
    return static_cast<uint32_t>(q[0] | q[1] << 8 | q[2] << 16) | static_cast<uint32_t>(q[3]) << 24;
  }
  uint16_t cat_date() const { return u16(CatalogRecord::DATE); }
  std::string_view cat_description() const {
    return field(CatalogRecord::DESCRIPTION, CatalogRecord::DESCRIPTION_WIDTH);
  }
  int date_day() const { return cat_date() & 0x1F; }
  int date_month() const { return (cat_date() >> 5) & 0x0F; }
  int date_year() const { return (cat_date() >> 9) + 80; }
  CatalogRecord record() const { return catalog_record_from_bytes(p, CATALOG_RECORD_SIZE); }

 private:
  uint16_t u16(size_t off) const { return static_cast<uint16_t>(p[off] | p[off + 1] << 8); }
  // Up to the terminator or the end of the field.
  std::string_view field(size_t off, size_t width) const {
    size_t n = 0;
    while (n < width && p[off + n] != 0) ++n;
    return {reinterpret_cast<const char*>(p + off), n};
  }
};

// The field table of the record (the sysop's text form reads it).
const Layout& catalog_record_layout();

// DOS packed date and time of a moment of local time (a file's change time);
// years before 1980 give the first day of 1980, years past 2107 the last.
uint16_t dos_date_of(int year, int month, int day);
uint16_t dos_time_of(int hour, int minute, int second);

}  // namespace marlin
