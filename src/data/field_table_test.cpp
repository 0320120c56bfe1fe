#include "data/field_table.h"

#include <gtest/gtest.h>

#include "data/callers.h"
#include "data/config.h"
#include "data/menu_entry.h"
#include "data/msg_header.h"
#include "data/user_record.h"

namespace marlin {
namespace {

// Every table runs through its record without gap or overlap, so that each
// byte has exactly one field (reserved stretches included).
TEST(FieldTable, EveryTableCoversItsRecordExactly) {
  struct Case {
    const Layout& layout;
    size_t size;
  } cases[] = {
      {system_config_layout(), SYSTEM_CONFIG_SIZE}, {terminal_def_layout(), TERMINAL_DEF_SIZE},
      {board_def_layout(), BOARD_DEF_SIZE},         {user_record_layout(), USER_RECORD_SIZE},
      {menu_entry_layout(), MENU_ENTRY_SIZE},       {msg_header_layout(), MSG_HEADER_SIZE},
      {caller_record_layout(), CALLER_RECORD_SIZE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.layout.size, c.size) << c.layout.label;
    size_t at = 0;
    for (const Field& f : c.layout.fields) {
      EXPECT_EQ(f.offset, at) << c.layout.label << " " << f.name;
      EXPECT_GT(f.width, 0u) << f.name;
      at = f.offset + f.width;
    }
    EXPECT_EQ(at, c.size) << c.layout.label;
  }
}

// The table is what decoding reads: a value planted at a field's offset
// comes out in that member, and encoding puts it back there.
TEST(FieldTable, SystemConfigDecodesAndEncodesAtTheTablesOffsets) {
  ByteImage img(SYSTEM_CONFIG_SIZE);
  for (const Field& f : system_config_layout().fields) {
    if (f.kind == FieldKind::u16 || f.kind == FieldKind::flags16) img.set_u16(f.offset, 0x1234);
    if (f.kind == FieldKind::str) img.set_str(f.offset, f.width, "T");
    if (f.kind == FieldKind::bytes) img.set_u8(f.offset, 0xA5);
  }
  SystemConfig c = SystemConfig::decode(img);
  EXPECT_EQ(c.log_flags, 0x1234);
  EXPECT_EQ(c.name_prompt_char, 0x1234);
  EXPECT_EQ(c.more_prompt, "T");
  c.option_flags = 0x0042;
  ByteImage out = c.encode();
  EXPECT_EQ(out.u16(43), 0x0042);
  EXPECT_EQ(out.u8(669), 0xA5);  // a reserved byte survives
  EXPECT_EQ(out.str(487, 60), "T");
}

}  // namespace
}  // namespace marlin
