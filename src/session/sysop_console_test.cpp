#include "session/sysop_console.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "io/form.h"
#include "io/prompt.h"
#include "platform/key_decoder.h"
#include "session/dispatch.h"
#include "session/logoff.h"
#include "session/tasks.h"
#include "users/user_log.h"
#include "session/testing.h"
#include "users/user_test_support.h"

namespace marlin {
namespace {

// Function keys have character 0 and are told apart by scan code; F2 follows F1 directly.
const Key F1{0, SCAN_F1}, F2{0, SCAN_F1 + 1}, ESC{27, SCAN_ESC};

// A remote caller logged on as record 2, the console installed, a system
// log, the texts of the chat configured.
struct ConsoleTest : ::testing::Test {
  ConsoleTest() {
    SystemConfig& s = bbs.config.system;
    s.log_flags = LOG_TO_FILE;
    s.chat_start_text = "** CHAT STARTED **";
    s.chat_end_text = "** CHAT ENDED **";
    s.sysop_busy_text = "The sysop is busy, please wait";
    s.local_foreground = 14;
    s.local_background = 1;
    UserRecord sysop = test_user("SYSOP", "HOME");
    UserRecord john = test_user("JOHN SMITH", "BOSTON, MA");
    john.set_phone_number("617-555-0100");
    john.set_privilege_level(10);
    john.set_time_limit(60);
    john.set_terminal_width(80);
    // The log has to exist on disk before the index is built from it and record 2 is loaded.
    // Records count from 1, so the sysop is record 1.
    write_user_log(c.t, {sysop, john});
    user_index_build(bbs);
    user_load(bbs, 2);
    bbs.session.caller_online = true;
    bbs.session.session_baud = 2400;
    bbs.session.session_time_limit = 60;
    // The stored limit and the running clock are set alike, because the access window compares
    // with the first and time_left reads the second.
    time_limit_start(bbs.io, 60);
    sysop_console_install(bbs);
  }
  void press(std::initializer_list<Key> keys) {
    for (Key k : keys) c.t.console.push_key(k);
  }
  void press_text(const std::string& s) {
    // Typed characters carry a matching scan code, as real key presses do.
    for (char ch : s) c.t.console.push_key(Key{static_cast<uint8_t>(ch), scan_for_char(static_cast<uint8_t>(ch))});
  }
  // Runs `f`; the reason when the call was cut off, else 0.
  template <class F>
  int cut_off(F f) {
    // The end of a call travels as an EndCall exception; other exceptions pass through and fail
    // the test.
    try {
      f();
      return 0;
    } catch (const EndCall& e) {
      return e.reason;
    }
  }
  std::string syslog() { return unix_line_ends(c.t.dir.read("SYSLOG.TXT")); }

  CallerTestOn<TestSystem> c;
  // Declared after c, since members are initialised in order and the reference is bound to c's
  // Bbs.
  Bbs& bbs = c.bbs;
};

TEST_F(ConsoleTest, StatusLineLocalAndRemote) {
  status_line(bbs);
  EXPECT_EQ(c.t.console.row_text(0),
            " JOHN SMITH \xBA 617-555-0100 \xBA BOSTON, MA \xBA 10 \xBA 2400 \xBA");
  // The last column has the status attribute too, so the bar spans the full width and not just the
  // text.
  EXPECT_EQ(c.t.console.cell(0, 79).attr, 0x70);
  bbs.session.session_baud = 0;
  status_line(bbs);
  EXPECT_EQ(c.t.console.row_text(0), " JOHN SMITH \xBA 617-555-0100 \xBA BOSTON, MA \xBA 10 \xBA");
}

TEST_F(ConsoleTest, AWindowErrorIsAFatalErrorNamingTheKitsErrorAndTheLine) {
  // Starts at -1, so the later check for 0 also proves that ProgramExit was thrown.
  int code = -1;
  try {
    window_error(bbs, 120, 7);
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_NE(syslog().find("Fatal Error: marlin: window error 7: line 120\n"), std::string::npos) << syslog();
}

TEST_F(ConsoleTest, F2WithoutACallerDoesNothing) {
  bbs.session.caller_online = false;
  press({F2});
  EXPECT_EQ(local_read_key(bbs.io), '\r');
  EXPECT_EQ(c.seen(), "");
  EXPECT_FALSE(bbs.io.keyboard.chat_hook.busy);
}

TEST_F(ConsoleTest, ATypedCharacter187IsNoHotKey) {
  // Scan code 0 marks a character without a key of its own; it must come back unchanged and start
  // no hook.
  press({Key{187, 0}});
  EXPECT_EQ(local_read_key(bbs.io), 187);
}

TEST_F(ConsoleTest, ChatDoesNotCountAgainstTheTimeLimit) {
  input_option(bbs.io, OPTION_SET, IN_TIMEOUT, 0);  // a long, quiet chat
  time_limit_start(bbs.io, 10);
  c.type("hello sysop\r");
  // The sysop answers once the caller's line is in, and ends the chat later.
  int waits = 0;
  c.t.clock.on_wait = [&] {
    if (++waits == 50) press_text("hi john\r");
    if (waits == 30000) press({ESC});  // long after ten minutes
  };
  press({F2});
  EXPECT_EQ(cut_off([&] { local_read_key(bbs.io); }), 0);
  EXPECT_EQ(time_left(bbs.io), 10);
  EXPECT_TRUE(bbs.io.supervision.limit_running);
  std::string seen = c.seen();
  EXPECT_NE(seen.find("\n\n** CHAT STARTED **\n>hello sysop\n>hi john\n>"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\n\n** CHAT ENDED **\n"), std::string::npos);
  std::string log = syslog();
  EXPECT_NE(log.find("** CHAT STARTED **"), std::string::npos);
  EXPECT_NE(log.find("** CHAT ENDED **"), std::string::npos);
}

TEST_F(ConsoleTest, ChatCarriesTheUnfinishedWord) {
  bbs.user.set_terminal_width(20);  // lines of 17
  // "hello there wonde" is exactly 17 characters, so the line fills up in the middle of the third
  // word.
  c.type("hello there wonderful\r");
  int waits = 0;
  c.t.clock.on_wait = [&] {
    if (++waits == 2000) press({ESC});
  };
  press({F2});
  local_read_key(bbs.io);
  std::string seen = c.seen();
  // The full line rubs out "wonde" and the next line starts with it.
  EXPECT_NE(seen.find(">hello there wonde\b \b\b \b\b \b\b \b\b \b\n>wonderful\n"), std::string::npos) << seen;
}

TEST_F(ConsoleTest, ChatStateIsRestoredAndAHangUpEndsTheCall) {
  input_option(bbs.io, OPTION_SET, IN_CHECK_CARRIER, 1);
  input_option(bbs.io, OPTION_SET, IN_UPPER_CASE, 1);
  c.t.clock.on_wait = [&] { c.line.carrier_on = false; };
  press({F2});
  EXPECT_EQ(cut_off([&] { local_read_key(bbs.io); }), END_LOST_CARRIER);
  EXPECT_EQ(input_option(bbs.io, OPTION_GET, IN_UPPER_CASE, 0), 255);
  EXPECT_FALSE(bbs.io.keyboard.chat_hook.busy);
  EXPECT_TRUE(bbs.io.supervision.limit_running);
}

// The services menu as the sysop sees it, and the busy text for a remote caller.
TEST_F(ConsoleTest, ServicesMenuShowsItsItemsAndBusyTextOnlyToARemoteCaller) {
  std::string screen;
  uint8_t bar = 0, item = 0;
  c.t.clock.on_wait = [&] {
    // Only the first wait takes the picture; later waits find the string filled and press nothing
    // more.
    if (screen.empty()) {
      screen = c.t.console.screen_text();
      // The frame takes row 5, so row 6 holds the first item, under the bar, and row 7 the second,
      // in the plain colour.
      bar = c.t.console.cell(6, 40).attr;
      item = c.t.console.cell(7, 40).attr;
      press({ESC});
    }
  };
  status_line(bbs);
  press({F1});
  EXPECT_EQ(local_read_key(bbs.io), '\r');
  EXPECT_NE(c.seen().find("\nThe sysop is busy, please wait\n"), std::string::npos);
  // Given back as it was, with the busy text that came before the menu.
  EXPECT_EQ(c.t.console.screen_text().find("SYSOP SERVICES"), std::string::npos);
  EXPECT_EQ(c.t.console.row_text(1), "The sysop is busy, please wait");
  std::vector<std::string> rows;
  size_t start = 0;
  for (size_t nl; (nl = screen.find('\n', start)) != std::string::npos; start = nl + 1)
    rows.push_back(screen.substr(start, nl - start) + std::string(80, ' '));
  ASSERT_GT(rows.size(), 13u);
  EXPECT_NE(rows[5].find(" SYSOP SERVICES "), std::string::npos);
  // Frame at column 30, one column of border and one of menu offset put the text at 32. Each item
  // text is 29 characters long.
  EXPECT_EQ(rows[6].substr(32, 29), " A - SESSION ACCESS          ");
  EXPECT_EQ(rows[5][30], '\xDA');  // the frame's corner at row 5, column 30
  EXPECT_EQ(rows[5][30 + 33], '\xBF');  // 32 columns inside
  EXPECT_EQ(rows[12].substr(32, 29), " G - DISK OPERATING SYSTEM   ");
  EXPECT_NE(rows[13].find(" Press ESC to Exit "), std::string::npos);
  EXPECT_EQ(item, 0x70);  // black on light grey
  EXPECT_EQ(bar, 0x07);   // the bar on the first item

  // A local session: no busy text.
  c.line.output.clear();
  // Baud 0 makes the session local; the output was cleared first so that only the second visit is
  // judged.
  bbs.session.session_baud = 0;
  screen.clear();
  press({F1});
  local_read_key(bbs.io);
  EXPECT_EQ(c.seen(), "");
}

TEST_F(ConsoleTest, HotKeysDoNotNest) {
  // F1 and F2 inside the services menu are not acted on; ESC leaves.
  press({F1, F1, F2, ESC});
  EXPECT_EQ(local_read_key(bbs.io), '\r');
  EXPECT_FALSE(bbs.io.keyboard.services_hook.busy);
  // F2 inside the chat gives an empty line, not a second chat.
  int waits = 0;
  c.t.clock.on_wait = [&] {
    if (++waits == 5) press({F2});
    if (waits == 10) press({ESC});
  };
  press({F2});
  local_read_key(bbs.io);
  EXPECT_EQ(c.count_of("** CHAT STARTED **"), 1u);
}

// The session access window: what the sysop types, what the record gets.
TEST_F(ConsoleTest, SessionAccessFormChangesTheRecord) {
  std::string window;
  bool looked = false;
  c.t.clock.on_wait = [&] {
    // The callback runs at each wait, so it looks for the window title and acts once, when the
    // form is up.
    if (!looked && c.t.console.screen_text().find(" SESSION ACCESS ") != std::string::npos) {
      window = c.t.console.screen_text();
      looked = true;
      // Privilege: Ctrl-Y, 50; AUTH1: x - x; AUTH2 unchanged; limit 45.
      press_text("\x19" "50\r" "x-x\r\r" "\x19" "45");
      // The first ESC closes the form, the second the menu behind it.
      press({ESC, ESC});
    }
  };
  press({F1});
  press_text("a");
  local_read_key(bbs.io);
  EXPECT_EQ(bbs.user.privilege_level(), 50);
  // The flags count from the left with bit 0 first: x-x sets bits 0 and 2, which is 1 + 4 = 5.
  EXPECT_EQ(bbs.user.auth1_flags(), 5);
  EXPECT_EQ(bbs.user.auth2_flags(), 0);
  EXPECT_EQ(bbs.session.session_time_limit, 45);
  EXPECT_EQ(bbs.user.time_limit(), 45);
  EXPECT_TRUE(bbs.sysop.time_limit_changed);
  // A minute may tick over while the form is closed, so 44 is accepted besides 45.
  EXPECT_GE(time_left(bbs.io), 44);
  ASSERT_TRUE(looked);
  EXPECT_NE(window.find("PRIVILEGE LEVEL..: 10 "), std::string::npos) << window;
  EXPECT_NE(window.find("AUTH1 FLAGS......: ----------------"), std::string::npos);
  EXPECT_NE(window.find("TIME LIMIT.......: 60 "), std::string::npos);
  EXPECT_NE(window.find("TIME LEFT........: 60 MINS"), std::string::npos);
  EXPECT_NE(window.find(std::string(40, '\xC4')), std::string::npos);
  // Back at rest: the status line shows the new level.
  EXPECT_NE(c.t.console.row_text(0).find("\xBA 50 \xBA"), std::string::npos);
}

TEST_F(ConsoleTest, SessionAccessLimitsTable) {
  // Each row gives what is typed into the level and limit fields, the minutes to the next task,
  // and what must be stored.
  struct Case {
    const char* name;
    const char* level;
    const char* limit;
    int task_minutes;  // 0 = none
    int want_level;
    int want_limit;
  } cases[] = {
      {"level beyond 255", "999", "60", 0, 255, 60},
      {"a limit of 0 takes the minutes to the task", "10", "0", 30, 10, 30},
      {"a limit past the task is cut", "10", "90", 30, 10, 30},
      {"no task: 0 gives 12000", "10", "0", 0, 10, 12000},
      {"garbage reads as 0", "ab", "60", 0, 0, 60},
  };
  for (const auto& k : cases) {
    ConsoleTest* t = this;
    // The previous row changed the record and the session, so each row starts again from level 10
    // and limit 60.
    t->bbs.user.set_privilege_level(10);
    t->bbs.user.set_time_limit(60);
    t->bbs.session.session_time_limit = 60;
    task_timer_start(t->bbs, k.task_minutes);
    press({F1});
    // The letter opens the form and Ctrl-Y empties a field before typing. Three ENTERs lead from
    // the level past both flag fields to the limit.
    press_text(std::string("a\x19") + k.level + "\r\r\r\x19" + k.limit);
    press({ESC, ESC});
    local_read_key(bbs.io);
    EXPECT_EQ(bbs.user.privilege_level(), k.want_level) << k.name;
    // Session and record must agree: with a task in 30 minutes, a typed 90 ends up as 30 in both.
    EXPECT_EQ(bbs.session.session_time_limit, k.want_limit) << k.name;
    EXPECT_EQ(bbs.user.time_limit(), k.want_limit) << k.name;
  }
}

TEST_F(ConsoleTest, UnchangedFormWithACutLimitSetsTheCutValue) {
  task_timer_start(bbs, 20);
  // The record still says 60, so that is what the field shows. It differs from the session's 20,
  // is cut to the 20 minutes before the task, and both end at 20.
  bbs.session.session_time_limit = 20;  // cut at logon by the task
  time_limit_start(bbs.io, 20);
  press({F1});
  press_text("a");
  press({ESC, ESC});
  local_read_key(bbs.io);
  EXPECT_EQ(bbs.user.time_limit(), 20);
  EXPECT_EQ(bbs.session.session_time_limit, 20);
}

TEST_F(ConsoleTest, NewLimitSetDuringTheChatApplies) {
  input_option(bbs.io, OPTION_SET, IN_TIMEOUT, 0);
  time_limit_start(bbs.io, 10);
  int waits = 0;
  c.t.clock.on_wait = [&] {
    ++waits;
    // The services menu is opened from within the chat, and its limit of 30 replaces the 10 the
    // chat began with.
    if (waits == 5) {
      press({F1});
      press_text("a\r\r\r\x19" "30");
      press({ESC, ESC});
    }
    if (waits == 20000) press({ESC});
  };
  press({F2});
  local_read_key(bbs.io);
  // The chat runs for thousands of waits after the change, yet at most one minute of the new limit
  // may be gone.
  EXPECT_GE(time_left(bbs.io), 29);
  EXPECT_LE(time_left(bbs.io), 30);
  // The chat has used the flag by the time it ends and must leave it cleared for the next one.
  EXPECT_FALSE(bbs.sysop.time_limit_changed);
}

TEST_F(ConsoleTest, ALimitSetBeforeTheChatIsKeptByIt) {
  input_option(bbs.io, OPTION_SET, IN_TIMEOUT, 0);
  press({F1});
  press_text("a\r\r\r\x19" "30");
  press({ESC, ESC});
  local_read_key(bbs.io);
  ASSERT_TRUE(bbs.sysop.time_limit_changed);
  c.type("hi\r");
  int waits = 0;
  c.t.clock.on_wait = [&] {
    if (++waits == 20) press({ESC});
  };
  press({F2});
  local_read_key(bbs.io);
  EXPECT_TRUE(bbs.io.supervision.limit_running);
  EXPECT_EQ(time_left(bbs.io), 30);
}

TEST_F(ConsoleTest, HangUpDuringTheMenuEndsTheCallAfterTheSysopReturns) {
  input_option(bbs.io, OPTION_SET, IN_CHECK_CARRIER, 1);
  bool menu_up = false;
  c.t.clock.on_wait = [&] {
    if (!menu_up) {
      menu_up = true;
      c.line.carrier_on = false;
      press_text("a");
      press({ESC, ESC});
    }
  };
  press({F1});
  // The key wait the sysop pressed F1 in returns an empty answer; the next
  // one sees the carrier gone.
  EXPECT_EQ(cut_off([&] { EXPECT_EQ(session_wait_key(bbs.io), '\r'); }), 0);
  EXPECT_FALSE(bbs.io.keyboard.services_hook.busy);
  EXPECT_EQ(cut_off([&] { session_wait_key(bbs.io); }), END_LOST_CARRIER);
}

TEST_F(ConsoleTest, PageRingsTwentyRoundsAndALocalKeyStopsIt) {
  bbs.config.system.pager_tone1_hz = 800;
  c.type("need help\r");
  dispatch(bbs, 123);
  EXPECT_EQ(c.t.console.bells(), 20);
  std::string seen = c.seen();
  EXPECT_NE(seen.find("Enter Subject for Chat:\n>NEED HELP"), std::string::npos) << seen;
  EXPECT_NE(seen.find("\nPaging System Operator...\n"), std::string::npos);
  EXPECT_NE(syslog().find("Paged for Chat, Subj: NEED HELP"), std::string::npos);
  // Nobody came: the caller is told so.
  EXPECT_NE(seen.find("Paging System Operator...\n\nThe sysop is not available just now."), std::string::npos)
      << seen;
  EXPECT_NE(c.t.console.row_text(0).find("JOHN SMITH"), std::string::npos);

  // Silent tones ring nothing; a waiting local key stops at once and is taken.
  bbs.config.system.pager_tone1_hz = 0;
  c.type("again\r");
  dispatch(bbs, 123);
  EXPECT_EQ(c.t.console.bells(), 20);
  bbs.config.system.pager_tone2_hz = 440;
  press_text("third\r ");  // the sysop types the subject, and a key more
  dispatch(bbs, 123);
  EXPECT_EQ(c.t.console.bells(), 20);
  EXPECT_FALSE(c.t.console.key_waiting(nullptr));

  // No subject: no page.
  c.type("\r");
  c.line.output.clear();
  dispatch(bbs, 123);
  EXPECT_EQ(c.seen().find("Paging"), std::string::npos);
}

TEST_F(ConsoleTest, F2AtThePageStartsTheChat) {
  c.type("chat please\r");
  press({F2});
  int waits = 0;
  c.t.clock.on_wait = [&] {
    if (++waits == 10) press({ESC});
  };
  dispatch(bbs, 123);
  EXPECT_EQ(c.count_of("** CHAT STARTED **"), 1u);
  EXPECT_EQ(c.count_of("not available"), 0u);
}

TEST_F(ConsoleTest, F1AtAFieldGivesAnEmptyAnswer) {
  // ESC closes the menu that F1 opened, and BOB stays queued for the second field.
  press({F1, ESC});
  press_text("BOB\r");
  char field[16] = {};
  input_field(bbs.io, "uuuuuuuu", field);
  EXPECT_STREQ(field, "");  // not ';' (F1 without its hook) and not the next answer
  input_field(bbs.io, "uuuuuuuu", field);
  EXPECT_STREQ(field, "BOB");
}

TEST_F(ConsoleTest, F2AtAPagePauseChatsAndTheListingGoesOn) {
  more_set_prompt(bbs.io, "More? ");
  more_set_lines(bbs.io, 3);
  press({F2});
  int waits = 0;
  c.t.clock.on_wait = [&] {
    if (++waits == 5) press({ESC});
  };
  EXPECT_EQ(cut_off([&] { for (int i = 1; i <= 3; ++i) term_printf(bbs.io, "line %d\n", i); }), 0);
  std::string seen = c.seen();
  EXPECT_NE(seen.find("More? "), std::string::npos) << seen;
  EXPECT_EQ(c.count_of("** CHAT STARTED **"), 1u);
  EXPECT_NE(seen.find("line 3"), std::string::npos);
  EXPECT_TRUE(bbs.io.page.on);
  EXPECT_FALSE(bbs.io.keyboard.chat_hook.busy);
}

TEST_F(ConsoleTest, QuotationCode) {
  // The quotation ends at the two percent signs, which must not be shown, and the visit leaves
  // QUOTES.QIX behind.
  c.t.dir.write("QUOTES.TXT", "Wise words%%\r\nMore words");
  dispatch(bbs, 23);
  EXPECT_NE(c.seen().find("\nWise words\n"), std::string::npos);
  EXPECT_EQ(c.t.dir.read("QUOTES.QIX"), "13\r\n");
  EXPECT_EQ(c.seen().find("not available"), std::string::npos);
}

// The sysop's programs: UED reloads the current record, a missing program
// brings the menu back, the shell's last directory becomes work_dir.
struct ProgramsTest : ConsoleTest {
  ProgramsTest() {
    std::filesystem::create_directory(bin());
    // The scripts' directory comes first, so they are found ahead of installed programs; the
    // system directories supply cp and sleep.
    bbs.env.set("PATH", bin() + ":/usr/bin:/bin");
  }
  std::string bin() { return c.t.dir.file("bin"); }
  void script(const std::string& name, const std::string& body) {
    std::string path = bin() + "/" + name;
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is made executable and run.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
};

TEST_F(ProgramsTest, UserLogEditorReloadsTheRecordAndTheLimit) {
  UserRecord changed = test_user("JOHN SMITH", "SALEM, MA");
  changed.set_privilege_level(99);
  changed.set_time_limit(25);
  c.t.dir.write("NEW.DAT", user_log_bytes({test_user("SYSOP", "HOME"), changed}));
  script("UED", "cp NEW.DAT USERLOG.DAT");
  press_text("b");
  press({ESC});
  press({F1});
  bbs.config.system.sysop_busy_text.clear();
  // The menu is shown after F1 is read: run it through the hook directly.
  sysop_services(bbs);
  EXPECT_EQ(bbs.user.privilege_level(), 99);
  EXPECT_EQ(bbs.user.city_state(), "SALEM, MA");
  EXPECT_EQ(bbs.session.session_time_limit, 25);
  EXPECT_EQ(time_left(bbs.io), 25);
  EXPECT_EQ(c.t.console.enter_waits(), 1);  // what the editor said is read first
}

TEST_F(ProgramsTest, HangUpWhileTheUserLogEditorRunsKeepsItsRecord) {
  UserRecord changed = test_user("JOHN SMITH", "SALEM, MA");
  // Kept at 60, so that writing the session's limit back into the record cannot alter the bytes
  // compared at the end.
  changed.set_time_limit(60);
  c.t.dir.write("NEW.DAT", user_log_bytes({test_user("SYSOP", "HOME"), changed}));
  script("UED", "cp NEW.DAT USERLOG.DAT");
  press_text("b");
  press({ESC});
  sysop_services(bbs);  // as F1 runs it
  EXPECT_EQ(bbs.user.city_state(), "SALEM, MA");
  // The caller hung up meanwhile: the next key wait ends the call, and what
  // the end of the call writes leaves the editor's record as it is.
  c.line.carrier_on = false;
  input_option(bbs.io, OPTION_SET, IN_CHECK_CARRIER, 1);
  EXPECT_EQ(cut_off([&] { session_wait_key(bbs.io); }), END_LOST_CARRIER);
  end_of_call(bbs);
  // The whole file is compared, which would reveal an old copy of the record written over the
  // editor's at the end of the call.
  EXPECT_EQ(c.t.dir.read("USERLOG.DAT"), c.t.dir.read("NEW.DAT"));
}

TEST_F(ProgramsTest, MissingAndFailingProgramsBringTheMenuBack) {
  script("MSGED", "exit 3");
  bool second_menu = false;
  int menus = 0;
  c.t.clock.on_wait = [&] {
    if (c.t.console.screen_text().find(" SYSOP SERVICES ") != std::string::npos) {
      ++menus;
      if (menus == 1) press_text("d");  // MED is missing
      else if (menus == 2) press_text("c");
      else if (menus == 3) {
        second_menu = true;
        press({ESC});
      }
    }
  };
  sysop_services(bbs);
  EXPECT_TRUE(second_menu);
  EXPECT_EQ(c.t.console.enter_waits(), 1);  // after MSGED's fault; a missing MED said nothing
}

// Without VISUAL or EDITOR the text editor is the system's own, never
// Debian's sensible-editor that asks which one to use; it says nothing to
// wait for.
TEST_F(ProgramsTest, TheTextEditorWithoutASettingIsTheSystemsOwn) {
  bbs.config.system.text_editor_command.clear();
  bbs.env.set("PATH", bin());  // nothing of the machine's own
  script("sensible-editor", "echo asked > ASKED");
  script("nano", "echo ran > NANO");
  press_text("f");
  press({ESC});
  sysop_services(bbs);
  EXPECT_TRUE(std::filesystem::exists(c.t.dir.file("NANO")));
  EXPECT_FALSE(std::filesystem::exists(c.t.dir.file("ASKED")));
  EXPECT_EQ(c.t.console.enter_waits(), 0);
}

TEST_F(ProgramsTest, ShellRunsInWorkDirAndLeavesItsDirectory) {
  std::filesystem::create_directory(c.t.dir.file("work"));
  std::filesystem::create_directory(c.t.dir.file("work/deeper"));
  bbs.session.work_dir = c.t.dir.file("work");
  script("fakeshell", "pwd > \"$HOME_MARK\"; cd deeper; exec sleep 0.2");
  bbs.env.set("SHELL", bin() + "/fakeshell");
  std::string mark = c.t.dir.file("mark");
  bbs.env.set("HOME_MARK", mark);  // the shell sees the session's environment
  press_text("g");
  press({ESC});
  sysop_services(bbs);
  std::ifstream f(mark);
  std::string where;
  std::getline(f, where);
  EXPECT_EQ(std::filesystem::canonical(where), std::filesystem::canonical(c.t.dir.file("work")));
  EXPECT_EQ(std::filesystem::canonical(bbs.session.work_dir),
            std::filesystem::canonical(c.t.dir.file("work/deeper")));
}

}  // namespace
}  // namespace marlin
