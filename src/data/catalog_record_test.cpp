/*
 * Checks catalog records against bytes laid out by hand, so that a shifted offset or a changed
 * width shows up. The tests decode a record, read it through its accessors, and change fields to
 * see what happens to the surrounding bytes. The packing functions supply the expected dates and
 * times.
 */
#include "data/catalog_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace marlin {
namespace {

// A record written out by hand, byte by byte.
const uint8_t FIXTURE[64] = {
    'G', 'A', 'M', 'E', '.', 'Z', 'I', 'P', 0, 'j', 'u', 'n', 'k',  // name, junk after the NUL
    0xA0, 0x00,                                                     // flags: missing | deleted
    0x39, 0x30, 0x00, 0x00,                                         // size 12345
    0x6F, 0x52,                                                     // 10:19:30
    0x21, 0x34,                                                     // 1 Jan 2006
    'A', ' ', 'g', 'a', 'm', 'e', 0,                                // description
};

TEST(CatalogRecord, FieldsAtTheirOffsets) {
  CatalogRecord r = catalog_record_from_bytes(FIXTURE, sizeof FIXTURE);
  EXPECT_EQ(r.cat_name(), "GAME.ZIP");
  EXPECT_EQ(r.cat_flags(), CAT_MISSING | CAT_DELETED);
  EXPECT_EQ(r.cat_size(), 12345u);
  EXPECT_EQ(r.cat_time(), dos_time_of(10, 19, 30));
  EXPECT_EQ(r.cat_date(), dos_date_of(2006, 1, 1));
  EXPECT_EQ(r.date_month(), 1);
  EXPECT_EQ(r.date_day(), 1);
  // 2006 is stored as 26 years after 1980, and 26 + 80 = 106.
  EXPECT_EQ(r.date_year(), 106);
  EXPECT_EQ(r.cat_description(), "A game");
  // Rewriting one field leaves every other byte as read.
  r.set_cat_flags(0);
  EXPECT_EQ(r.image.u8(9), 'j');
  // The 49 bytes from offset 15 to 63 are everything after the flags.
  EXPECT_EQ(std::memcmp(r.image.data() + 15, FIXTURE + 15, 49), 0);
}

TEST(CatalogRecord, UnterminatedFieldsStopAtTheirWidth) {
  uint8_t bytes[64];
  std::memset(bytes, 'X', sizeof bytes);
  CatalogRecord r = catalog_record_from_bytes(bytes, sizeof bytes);
  EXPECT_EQ(r.cat_name(), std::string(13, 'X'));
  EXPECT_EQ(r.cat_description(), std::string(41, 'X'));
  r.set_cat_description(std::string(60, 'd'));
  // Writing keeps the last of the 41 bytes for a terminator, although reading accepts a full field
  // without one.
  EXPECT_EQ(r.cat_description(), std::string(40, 'd'));
}

TEST(CatalogRecord, DosDatesOutOfRangeAreClamped) {
  EXPECT_EQ(dos_date_of(1970, 6, 1), dos_date_of(1980, 1, 1));
  // An empty record holds a zero date word, hence 0 + 80.
  EXPECT_EQ(CatalogRecord{}.date_year(), 80);
}

}  // namespace
}  // namespace marlin
