/*
 * Checks which menu entries a caller gets to see, and how menu text becomes screen output and
 * command arguments. The visibility tests encode an entry description to bytes and parse it back,
 * so parsing is exercised along with the rule. Clock, configuration and user record belong to the
 * fixture's test system; the text tests need none of them.
 */
#include "menus/menu_view.h"

#include <gtest/gtest.h>

#include "menus/menu_test_support.h"

namespace marlin {
namespace {

struct MenuViewTest : ::testing::Test, MenuSystem {
  bool visible_at(const EntrySpec& spec, int hour) {
    // Half past the hour shows the end bound at work: hour 12 means 12:30, outside a range ending
    // at 12.
    ts.clock.set(1994, 3, 15, hour, 30);
    std::string b = entry_bytes(spec);
    MenuEntry e = menu_entry_from_bytes(reinterpret_cast<const uint8_t*>(b.data()), b.size());
    return menu_entry_visible(ts.bbs, e);
  }
};

TEST_F(MenuViewTest, EntryHours) {
  // The start hour is included, the end hour is not. 0 to 0 sets no limit, while 22 to 6 does not
  // wrap past midnight: the entry stays hidden even at 23.
  struct Case { int start, end, hour; bool visible; } cases[] = {
      {22, 6, 23, false}, {22, 6, 3, false}, {22, 6, 12, false},
      {0, 0, 0, true},    {0, 0, 23, true},
      {8, 24, 7, false},  {8, 24, 8, true},  {8, 24, 23, true},
      {0, 12, 0, true},   {0, 12, 12, false},
  };
  for (const auto& c : cases) {
    EntrySpec e = item('A', 121, "x");
    e.start_hour = c.start;
    e.end_hour = c.end;
    EXPECT_EQ(visible_at(e, c.hour), c.visible) << c.start << "-" << c.end << " at " << c.hour;
  }
}

TEST_F(MenuViewTest, ChatPageFollowsChatHoursAndMode) {
  SystemConfig& sys = ts.bbs.config.system;
  // Mode 2 hides the page entry even with hours 0 to 0, which mode 0 treats as open.
  struct Case { int start, end, mode, hour; bool visible; } cases[] = {
      {0, 0, 0, 3, true},   {9, 17, 0, 12, true}, {9, 17, 0, 8, false},
      {9, 17, 0, 17, false}, {0, 0, 2, 12, false}, {9, 17, 2, 12, false},
      {0, 17, 1, 16, true},
  };
  for (const auto& c : cases) {
    sys.chat_start_hour = static_cast<uint16_t>(c.start);
    sys.chat_end_hour = static_cast<uint16_t>(c.end);
    sys.chat_mode = static_cast<uint16_t>(c.mode);
    EXPECT_EQ(visible_at(item('P', 123, "Page"), c.hour), c.visible)
        << c.start << "-" << c.end << " mode " << c.mode << " at " << c.hour;
  }
  // Other codes do not care about the chat hours.
  sys.chat_mode = 2;
  EXPECT_TRUE(visible_at(item('A', 121, "x"), 12));
}

TEST_F(MenuViewTest, LevelAndAuthMasks) {
  UserRecord& u = ts.bbs.user;
  u.set_privilege_level(10);
  u.set_auth1_flags(0x0005);
  u.set_auth2_flags(0x8000);
  // A nonzero mask needs one bit in common with the user's: 0x0003 meets 0x0005 in bit 0, 0x0002
  // misses it. Both masks must pass, so the last case fails on auth2 alone.
  struct Case { int level; unsigned auth1, auth2; bool visible; } cases[] = {
      {0, 0, 0, true},          {10, 0, 0, true},       {11, 0, 0, false},
      {-5, 0, 0, true},         {0xFFFF, 0, 0, true},   // -1 as signed
      {0x8000, 0, 0, true},     // -32768 as signed
      {0, 0x0004, 0, true},     {0, 0x0002, 0, false},  {0, 0x0003, 0, true},
      {0, 0, 0x8000, true},     {0, 0, 0x4000, false},  {0, 0x0001, 0x0001, false},
  };
  for (const auto& c : cases) {
    EntrySpec e = item('A', 121, "x");
    e.min_level = c.level;
    e.auth1 = c.auth1;
    e.auth2 = c.auth2;
    EXPECT_EQ(visible_at(e, 12), c.visible) << c.level << " " << c.auth1 << " " << c.auth2;
  }
  // A negative user level against a level-0 entry.
  u.set_privilege_level(-1);
  EXPECT_FALSE(visible_at(item('A', 121, "x"), 12));
}


TEST(MenuText, TildeAndTrailingSemicolon) {
  struct Case { const char* in; const char* line; } cases[] = {
      {"plain", "plain\n"},
      {"~[1mBold~[0m", "\x1b[1mBold\x1b[0m\n"},
      {"tilde~ alone~", "tilde~ alone~\n"},
      {"~~[", "~\x1b[\n"},
      {"A) one;", "A) one \b"},
      {"semi; inside", "semi; inside\n"},
      {"", "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(menu_shown_line(c.in), c.line) << c.in;
}

TEST(MenuText, ArgumentSplit) {
  struct Case { const char* field; const char* a1; const char* a2; } cases[] = {
      {"", "", ""}, {"SUB", "SUB", ""}, {"1;ALL", "1", "ALL"}, {"a;b;c", "a", "b"},
      {";x", "", "x"}, {"x;", "x", ""}, {"x;;y", "x", ""},
  };
  for (const auto& c : cases) {
    // Filled beforehand, so an absent argument must be cleared, not just left alone.
    std::string a1 = "old", a2 = "old";
    menu_split_arguments(c.field, a1, a2);
    EXPECT_EQ(a1, c.a1) << c.field;
    EXPECT_EQ(a2, c.a2) << c.field;
  }
}

}  // namespace
}  // namespace marlin
