/*
 * Plays a scripted caller against the record update items, the terminal choice and the whole
 * screen, then checks the current record, the text sent, the live input and output switches and,
 * for saving, the bytes of USERLOG.DAT. Tests that call an item directly need no file. Those that
 * leave the screen normally with saving on first write a two-record log and set the current record
 * number to 2, because leaving saves there. Keys are queued before the call under test, either
 * plainly or tied to a prompt.
 */
#include "users/user_update.h"

#include <gtest/gtest.h>

#include "users/user_log.h"
#include "users/user_test_support.h"

namespace marlin {
namespace {

struct UserUpdateTest : CallerTest, ::testing::Test {
  UserUpdateTest() {
    UserRecord me = test_user("JANE DOE", "DOVER, DE");
    me.set_password("HUSH");
    me.set_terminal_nulls(3);
    me.set_terminal_width(80);
    me.set_terminal_lines(24);
    me.set_terminal_flags(TERM_UPPER_CASE | TERM_LINE_FEEDS);
    bbs.user = me;
    Config& c = bbs.config;
    const char* names[] = {"ANSI", "TTY", "IBM"};
    for (int i = 0; i < 3; ++i) {
      TerminalDef& d = c.terminals[static_cast<size_t>(i)];
      d.name = names[i];
      d.nulls = static_cast<uint16_t>(i + 1);
      d.width = static_cast<uint16_t>(40 + i);
      d.lines = static_cast<uint16_t>(20 + i);
      // The zero in the middle makes a copy that stops at a C string end show up as a short code.
      d.code = {uint8_t('a' + i), 0, uint8_t(0xFF)};
    }
    // 0x0100 does not fit in eight bits, so a copy narrowed to a byte would lose it.
    c.terminals[2].flags = TERM_IBM_GRAPHICS | TERM_ANSI_COLOR | TERM_BELL | 0x0100;
    c.terminal_count = 3;
  }
};

// An out-of-range number or a bare ENTER repeats the question, and -1 leaves the old value and
// returns false. With "19\r81\r20\r" the width question is asked three times and 20 is stored.
// Entering the value already held, 80, still counts as a change.
TEST_F(UserUpdateTest, NumbersAreAskedAgainUntilInRange) {
  struct Case {
    int key;
    const char* keys;
    bool changed;
    int value;  // nulls, width or lines afterwards
    size_t asked;
  } cases[] = {
      {'6', "19\r81\r20\r", true, 20, 3}, {'6', "80\r", true, 80, 1}, {'6', "-1\r", false, 80, 1},
      {'6', "\r-1\r", false, 80, 2},      {'5', "0\r", true, 0, 1},   {'5', "64\r", true, 64, 1},
      {'5', "65\r-1\r", false, 3, 2},     {'7', "26\r25\r", true, 25, 2},
      {'7', "0\r", true, 0, 1},
  };
  // Ordered by item key from '5' to '7', since the key minus '5' is the index below.
  const char* questions[] = {"Send NULL characters after CR <0-64> ? ",
                             "How many columns on your display <20-80> ? ",
                             "Pause output after how many lines <0-25> ? "};
  for (const Case& c : cases) {
    // A new caller for each case keeps the prompt counts from adding up and restores the starting
    // values.
    CallerTest fresh;
    fresh.bbs.user = bbs.user;
    fresh.type(c.keys);
    EXPECT_EQ(user_update_item(fresh.bbs, c.key), c.changed) << c.keys;
    const UserRecord& u = fresh.bbs.user;
    int value = c.key == '5' ? u.terminal_nulls() : c.key == '6' ? u.terminal_width() : u.terminal_lines();
    EXPECT_EQ(value, c.value) << c.keys;
    EXPECT_EQ(fresh.count_of(questions[c.key - '5']), c.asked) << c.keys;
  }
}

TEST_F(UserUpdateTest, TextItemsAreStoredInUpperCaseAndEmptyKeepsThem) {
  type("12 high st\r");
  EXPECT_TRUE(user_update_item(bbs, '1'));
  EXPECT_EQ(bbs.user.street_address(), "12 HIGH ST");
  type("\r");
  EXPECT_FALSE(user_update_item(bbs, '2'));
  EXPECT_EQ(bbs.user.city_state(), "DOVER, DE");
  type("555-123-4567-89\r");  // longer than the field takes
  EXPECT_TRUE(user_update_item(bbs, '3'));
  EXPECT_EQ(bbs.user.phone_number(), "555-123-4567-");
  // Nine characters are typed but the field takes eight, so the 9 is neither stored nor echoed:
  // eight asterisks appear below.
  type("new pass9\r");
  EXPECT_TRUE(user_update_item(bbs, '4'));
  EXPECT_EQ(bbs.user.password(), "NEW PASS");
  // Upper-case input belongs to the text question alone and must be off again once the item
  // returns.
  EXPECT_EQ(input_option(bbs.io, OPTION_GET, IN_UPPER_CASE, 0), 0);
  EXPECT_EQ(count_of("Enter Street Address: "), 1u);
  EXPECT_EQ(count_of("Enter Logon Password: "), 1u);
  // The password is echoed as logon echoes it, never itself.
  EXPECT_EQ(seen().find("new pass"), std::string::npos);
  EXPECT_NE(seen().find("Enter Logon Password: ********\n"), std::string::npos) << seen();
}

// The UTF-8 bit only selects the wording while IBM graphics is on; alone it still shows OFF. The
// three expected lines differ, so output from an earlier pass cannot satisfy a later one.
TEST_F(UserUpdateTest, TheScreenTellsPcBytesFromUtf8) {
  write_user_log(t, {test_user("SYSOP"), test_user("JANE DOE")});
  bbs.userlog.current = 2;
  struct Case {
    uint16_t flags;
    const char* line;
  } cases[] = {{TERM_ANSI_COLOR | TERM_IBM_GRAPHICS, "<B> IBM Graphics....: ON (PC BYTES)\n"},
               {TERM_ANSI_COLOR | TERM_IBM_GRAPHICS | TERM_UTF8, "<B> IBM Graphics....: ON (UTF-8)\n"},
               {TERM_UTF8, "<B> IBM Graphics....: OFF\n"}};
  for (const Case& c : cases) {
    bbs.user.set_terminal_flags(c.flags);
    type_after("to Exit: ", "\r");
    user_update_screen(bbs);
    EXPECT_NE(seen().find(c.line), std::string::npos) << seen();
  }
}

// The cases share one record and run in order, each starting from the bits the last one left. Item
// 9 is inverted: ENTER clears the upper case bit and "n" sets it. Item letters work in either
// case.
TEST_F(UserUpdateTest, YesNoItemsSetTheirTerminalBits) {
  struct Case {
    int key;
    const char* answer;
    uint16_t bit;
    bool set_after;
  } cases[] = {
      {'8', "N", TERM_LINE_FEEDS, false},  {'8', "\r", TERM_LINE_FEEDS, true},
      {'9', "\r", TERM_UPPER_CASE, false}, {'9', "n", TERM_UPPER_CASE, true},
      {'a', "Y", TERM_ANSI_COLOR, true},   {'A', "N", TERM_ANSI_COLOR, false},
      {'B', "\r", TERM_IBM_GRAPHICS, true}, {'C', "y", TERM_BELL, true},
      {'C', "N", TERM_BELL, false},
  };
  for (const Case& c : cases) {
    type(c.answer);
    EXPECT_TRUE(user_update_item(bbs, c.key));
    EXPECT_EQ((bbs.user.terminal_flags() & c.bit) != 0, c.set_after) << char(c.key) << c.answer;
  }
  EXPECT_FALSE(user_update_item(bbs, 'E'));
}

TEST_F(UserUpdateTest, TerminalSelectionAcceptsOnlyDefinedLettersAndCopiesAll) {
  // D, Z and 1 lie outside the three defined letters and are dropped without echo; c is then taken
  // as C, so the transcript shows only that letter.
  type_after("Which Terminal ? ", "DZ1c");
  terminal_select(bbs);
  std::string s = seen();
  EXPECT_NE(s.find("\n** TERMINAL TYPE **\n\n<A>..ANSI\n<B>..TTY\n<C>..IBM\n\nWhich Terminal ? C\n"),
            std::string::npos);
  const UserRecord& u = bbs.user;
  EXPECT_EQ(u.terminal_nulls(), 3);
  EXPECT_EQ(u.terminal_width(), 42);
  EXPECT_EQ(u.terminal_lines(), 22);
  // Every bit from the definition, the bell included; line feeds and upper case gone.
  EXPECT_EQ(u.terminal_flags(), TERM_IBM_GRAPHICS | TERM_ANSI_COLOR | TERM_BELL | 0x0100);
  // The explicit length of 3 is needed because the code contains a zero byte.
  EXPECT_EQ(u.terminal_code(), std::string("c\0\xFF", 3));
  // The choice also takes effect on the running call, not just in the record, and the filter that
  // limited the letters is removed.
  EXPECT_NE(output_option(bbs.io, OPTION_GET, OUT_ANSI, 0), 0);
  EXPECT_EQ(output_option(bbs.io, OPTION_GET, OUT_LINES, 0), 22);
  EXPECT_EQ(input_option(bbs.io, OPTION_GET, IN_FILTER, 0), 0);
}

TEST_F(UserUpdateTest, TerminalSelectionWithoutDefinitionsKeepsTheSettings) {
  // The definitions stay in the array; the count alone decides that there is nothing to offer, and
  // no key is queued because none is asked for.
  bbs.config.terminal_count = 0;
  terminal_select(bbs);
  EXPECT_EQ(bbs.user.terminal_width(), 80);
  EXPECT_EQ(bbs.user.terminal_flags(), TERM_UPPER_CASE | TERM_LINE_FEEDS);
}

// The log's second record is written without the fixture's password and settings, so its match
// with the current record afterwards proves that the save took place.
TEST_F(UserUpdateTest, ScreenMasksThePasswordAndSavesEvenWhenNothingChanged) {
  write_user_log(t, {test_user("SYSOP"), test_user("JANE DOE")});
  bbs.userlog.current = 2;
  type_after("to Exit: ", "\r");
  user_update_screen(bbs);
  std::string s = seen();
  const char* screen =
      "\n** USER RECORD UPDATE **\n\n"
      "Name: JANE DOE\n"
      "<1> Street Address..: \n"
      "<2> City, State.....: DOVER, DE\n"
      "<3> Phone Number....: \n"
      "<4> Password........: ****\n"
      "<5> Terminal Nulls..: 03\n"
      "<6> Terminal Width..: 80\n"
      "<7> Terminal Lines..: 24\n"
      "<8> Line Feeds......: ON\n"
      "<9> Upper Case......: ON\n"
      "<A> ANSI Color......: OFF\n"
      "<B> IBM Graphics....: OFF\n"
      "<C> Bell Mode.......: OFF\n"
      "<D> Select New Terminal Type\n\n"
      "Select Item to Change or <ENTER> to Exit: ";
  EXPECT_NE(s.find(screen), std::string::npos) << s;
  EXPECT_EQ(s.find("HUSH"), std::string::npos);
  std::string file = t.dir.read("USERLOG.DAT");
  // Record numbers start at 1, so record 2 begins one record size into the file. Comparing to the
  // end also shows that nothing was appended.
  EXPECT_EQ(file.substr(USER_RECORD_SIZE), user_log_bytes({bbs.user}));
}

TEST_F(UserUpdateTest, ScreenLoopsOverItemsAndAppliesThem) {
  write_user_log(t, {test_user("SYSOP"), test_user("JANE DOE")});
  bbs.userlog.current = 2;
  bbs.user.set_terminal_flags(TERM_LINE_FEEDS);  // prompts shown as written
  // Each reply waits for its own prompt. The screen is drawn before item 6, before item A and
  // before the final ENTER, which gives the three headings counted below.
  script({{"to Exit: ", "6"}, {"<20-80> ? ", "40\r"}, {"to Exit: ", "a"}, {"Color <Y,n> ? ", "Y"},
          {"to Exit: ", "\r"}});
  user_update_screen(bbs);
  EXPECT_EQ(count_of("** USER RECORD UPDATE **"), 3u);
  EXPECT_EQ(bbs.user.terminal_width(), 40);
  EXPECT_NE(output_option(bbs.io, OPTION_GET, OUT_ANSI, 0), 0);
  UserRecord saved = user_record_from_bytes(
      reinterpret_cast<const uint8_t*>(t.dir.read("USERLOG.DAT").data()) + USER_RECORD_SIZE,
      USER_RECORD_SIZE);
  EXPECT_EQ(saved.terminal_width(), 40);
  EXPECT_NE(saved.terminal_flags() & TERM_ANSI_COLOR, 0);
}

// Were the record saved, NEW USER would replace the sysop as record 1; the unchanged bytes show
// that save = false prevents it.
TEST_F(UserUpdateTest, RegistrationScreenLeavesTheFileAlone) {
  write_user_log(t, {test_user("SYSOP")});
  bbs.userlog.current = 1;  // still the sysop's number while a new user registers
  bbs.user = test_user("NEW USER");
  type_after("to Exit: ", "\r");
  user_update_screen(bbs, false);
  EXPECT_EQ(t.dir.read("USERLOG.DAT"), user_log_bytes({test_user("SYSOP")}));
}

}  // namespace
}  // namespace marlin

namespace marlin {
namespace {

// A call that ends at a question of the screen leaves neither the filter
// (which pointed at the choice's own letters) nor upper case nor the pause
// mode behind for the end-of-call sequence.
TEST_F(UserUpdateTest, AnEndedCallLeavesNoSwitchesSet) {
  // Pause mode starts at a known 0, so a nonzero value after the call could only have been left by
  // the screen.
  output_option(bbs.io, OPTION_SET, OUT_PAUSE_MODE, 0);
  // D stops at the terminal choice, where the filter is in use, and 1 stops at the street address,
  // where upper case is.
  for (const char* keys : {"D", "1"}) {  // the terminal choice, a text item
    type(keys);
    line.carrier_on = true;
    // The first wait drops the carrier, which the previous pass also left off, hence the reset
    // above. With carrier checking on, the loss surfaces as EndCall, and the switches must be
    // restored while that exception unwinds.
    t.clock.on_wait = [this] { line.carrier_on = false; };
    input_option(bbs.io, OPTION_SET, IN_CHECK_CARRIER, 0xFF);
    EXPECT_THROW(user_update_screen(bbs), EndCall) << keys;
    EXPECT_EQ(bbs.io.in.filter_set, nullptr) << keys;
    EXPECT_EQ(input_option(bbs.io, OPTION_GET, IN_UPPER_CASE, 0), 0) << keys;
    EXPECT_EQ(output_option(bbs.io, OPTION_GET, OUT_PAUSE_MODE, 0), 0) << keys;
  }
}

}  // namespace
}  // namespace marlin
