#include "data/catalog_record.h"

namespace marlin {

uint16_t dos_date_of(int year, int month, int day) {
  if (year < 1980) return (1 << 5) | 1;
  if (year > 2107) return static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
  return static_cast<uint16_t>(((year - 1980) << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
}

uint16_t dos_time_of(int hour, int minute, int second) {
  return static_cast<uint16_t>(((hour & 0x1F) << 11) | ((minute & 0x3F) << 5) | ((second / 2) & 0x1F));
}

}  // namespace marlin
