/*
 * Packs calendar dates and times into the 16-bit DOS forms that catalog records store, and
 * describes the record's fields in a table built on first use.
 */
#include "data/catalog_record.h"

namespace marlin {

uint16_t dos_date_of(int year, int month, int day) {
  if (year < 1980) return (1 << 5) | 1;
  // Seven bits hold the year, so 1980 + 127 = 2107 is the last one.
  if (year > 2107) return static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
  // 1 Jan 2006 gives 26 << 9 | 1 << 5 | 1 = 0x3421.
  return static_cast<uint16_t>(((year - 1980) << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
}

uint16_t dos_time_of(int hour, int minute, int second) {
  // Seconds are halved to fit five bits, so an odd second is lost: 31 is stored as 15 and reads
  // back as 30.
  return static_cast<uint16_t>(((hour & 0x1F) << 11) | ((minute & 0x3F) << 5) | ((second / 2) & 0x1F));
}

namespace {
constexpr FlagName CAT_FLAG_NAMES[] = {{CAT_MISSING, "CAT_MISSING"}, {CAT_DELETED, "CAT_DELETED"}};
}  // namespace

const Layout& catalog_record_layout() {
  using K = FieldKind;
  using C = CatalogRecord;
  static const Layout l{"record",
                        true,
                        CATALOG_RECORD_SIZE,
                        {
                            {"cat_name", C::NAME, C::NAME_WIDTH, K::str},
                            {"cat_flags", C::FLAGS, 2, K::flags16, CAT_FLAG_NAMES},
                            {"cat_size", C::SIZE, 4, K::u32},
                            {"cat_time", C::TIME, 2, K::dos_time},
                            {"cat_date", C::DATE, 2, K::dos_date},
                            {"cat_description", C::DESCRIPTION, C::DESCRIPTION_WIDTH, K::str},
                        }};
  return l;
}

}  // namespace marlin
