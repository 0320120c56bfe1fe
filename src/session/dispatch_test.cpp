/*
 * Exercises the dispatcher on a whole test system. run() puts two arguments in the session and
 * calls dispatch(); the checks then look at the fake line, the log file, the user record or the
 * exit code thrown. A test that needs the caller's side calls remote() first, and input for a
 * pause is queued before the code runs, so an emptied input shows that the pause read it. Some
 * tests put a lambda in place of an operation to watch the dispatcher alone, while others run the
 * table's own operations.
 */
#include "session/dispatch.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include "io/io.h"
#include "data/config.h"
#include "session/testing.h"
#include "users/user_log.h"
#include "users/user_test_support.h"

namespace marlin {
namespace {

struct DispatchFixture : ::testing::Test {
  DispatchFixture() {
    ts.bbs.config.system.log_flags = LOG_TO_FILE;
    ts.bbs.user.set_name("JOHN SMITH");
    ts.bbs.user.set_city_state("BOSTON, MA");
    ts.bbs.session.logon_name = "JOHN SMITH";
  }

  FakeLine& remote() {
    FakeLine& line = ts.attach_line();
    ts.bbs.session.session_baud = 2400;
    return line;
  }
  int run(int code, const std::string& arg1 = "", const std::string& arg2 = "") {
    ts.bbs.session.function_arg1 = arg1;
    ts.bbs.session.function_arg2 = arg2;
    return dispatch(ts.bbs, code);
  }
  // For codes that end the run by throwing ProgramExit; a normal return is itself recorded as a
  // failure.
  int exit_code_of(int code, const std::string& arg1) {
    try {
      run(code, arg1);
    } catch (const ProgramExit& e) {
      return e.code;
    }
    ADD_FAILURE() << "no program exit";
    return -1;
  }
  // Line ends are converted so that expected log text can be written with a plain \n.
  std::string syslog() { return unix_line_ends(ts.dir.read("SYSLOG.TXT")); }
  TestSystem ts;
};

TEST_F(DispatchFixture, InvalidCodesReportAndGoBackToTheMainMenu) {
  FakeLine& line = remote();
  std::vector<int> returns;
  dispatch_operations(ts.bbs).menu_return = [&](Bbs&, int levels) { returns.push_back(levels); };
  for (int code : {0, 11, 200, -1}) {
    line.input = "x\r";  // only ENTER ends the pause
    line.output.clear();
    EXPECT_EQ(run(code), -1);
    EXPECT_NE(line.output.find("** INVALID FUNCTION CODE **"), std::string::npos) << code;
    EXPECT_TRUE(line.input.empty());
  }
  // The hook ran once for each of the four codes, each time with 0, the main menu.
  EXPECT_EQ(returns, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_NE(syslog().find("** INVALID FUNCTION CODE **\n"), std::string::npos);
}

TEST_F(DispatchFixture, UnbuiltCodesSayTheyAreNotAvailable) {
  FakeLine& line = remote();
  // A null operation empties the row but keeps it, so dispatch() returns 0 instead of -1 and the
  // code still counts as known.
  dispatch_stand_in(ts.bbs, 72, nullptr);  // a run wired without the message reader
  line.input = "\r";  // the caller reads the notice, then goes on
  EXPECT_EQ(run(72, "GENERAL"), 0);
  EXPECT_NE(line.output.find("not available.\r\n\r\nPress <ENTER> to Continue: "), std::string::npos);
  EXPECT_NE(syslog().find("Function code 72"), std::string::npos);
  EXPECT_TRUE(dispatch_code_known(72));
  EXPECT_FALSE(dispatch_code_known(11));
}

TEST_F(DispatchFixture, RegisteredOperationsGetExpandedArgumentsAndTheirCode) {
  FakeLine& line = remote();
  std::vector<std::string> seen;
  Operation op = [&](Bbs& b, const CodeCall& call) {
    seen.push_back(std::to_string(call.code) + ":" + call.arg1 + ":" + call.arg2);
    term_puts(b.io, "[op]");
  };
  dispatch_stand_in(ts.bbs, 71, op);
  dispatch_stand_in(ts.bbs, 1, op);
  // %U becomes JOHN SMITH and %% a single percent sign, which gives "71:JOHN SMITH:100%" below.
  run(71, "%U", "100%%");
  EXPECT_EQ(line.output.substr(line.output.size() - 1), "\n");
  line.output.clear();
  run(1, "UPLOADS");
  // run() resets both arguments, so nothing of the first call's second argument is left after the
  // last colon.
  EXPECT_EQ(seen, (std::vector<std::string>{"71:JOHN SMITH:100%", "1:UPLOADS:"}));
  // The listing hint comes first; one line break follows the operation.
  size_t hint = line.output.find("Press <P> to Pause or <S> to Stop Listing");
  size_t body = line.output.find("[op]");
  ASSERT_NE(hint, std::string::npos);
  ASSERT_NE(body, std::string::npos);
  EXPECT_LT(hint, body);
  // The 4 is the length of "[op]"; what remains must be exactly one line break.
  EXPECT_EQ(line.output.substr(body + 4), "\r\n");
}

TEST_F(DispatchFixture, ScriptCodeLogsTheFileAndRedrawsTheStatusLine) {
  int status_lines = 0;
  dispatch_operations(ts.bbs).status_line = [&](Bbs&) { ++status_lines; };
  // An empty lambda is enough, since the log line and the status line come from the entry's flags
  // and not from the operation.
  dispatch_stand_in(ts.bbs, 127, [](Bbs&, const CodeCall&) {});
  run(127, "POLL.SCL");
  EXPECT_NE(syslog().find("SCL FILE: POLL.SCL\n"), std::string::npos);
  EXPECT_EQ(status_lines, 1);
}

TEST_F(DispatchFixture, UserRecordCodes) {
  UserRecord& u = ts.bbs.user;
  run(90);
  EXPECT_TRUE(u.user_flags() & USER_EXPERT);
  run(90);
  EXPECT_FALSE(u.user_flags() & USER_EXPERT);

  run(92, std::string(50, 'c'));
  // Fifty characters go in and 39 are kept.
  EXPECT_EQ(u.logon_command(), std::string(39, 'c'));

  struct Case {
    int code;
    uint16_t (UserRecord::*word)() const;
    uint16_t after;
  } cases[] = {
      {93, &UserRecord::user_flags, 0x0010}, {94, &UserRecord::user_flags, 0},
      {95, &UserRecord::user_flags2, 0x0010}, {96, &UserRecord::user_flags2, 0},
      {97, &UserRecord::auth1_flags, 0x0010}, {98, &UserRecord::auth1_flags, 0},
      {99, &UserRecord::auth2_flags, 0x0010}, {100, &UserRecord::auth2_flags, 0},
  };
  for (const auto& c : cases) {
    // Flags are numbered from 1, so "5" is bit 4, or 0x0010. The first code of each pair sets the
    // bit and the second must clear it, so their order in the table matters.
    run(c.code, "5");
    EXPECT_EQ((u.*c.word)(), c.after) << c.code;
  }
  // The word has 16 bits, so flag 17 must change nothing.
  run(93, "17");
  EXPECT_EQ(u.user_flags(), 0);
}

// What a caller changes with these codes reaches the file at once.
TEST_F(DispatchFixture, UserRecordCodesSaveTheRecord) {
  write_user_log(ts, {test_user("SYSOP"), test_user("JOHN SMITH")});
  ASSERT_TRUE(user_index_build(ts.bbs));
  // Record numbers start at 1: JOHN SMITH is the second record, which stored() reaches by skipping
  // one record size.
  user_load(ts.bbs, 2);
  // Reads the file afresh on every call, so the checks see what was saved and not the record in
  // memory.
  auto stored = [&] {
    std::string bytes = ts.dir.read("USERLOG.DAT");
    return user_record_from_bytes(reinterpret_cast<const uint8_t*>(bytes.data()) + USER_RECORD_SIZE,
                                  USER_RECORD_SIZE);
  };
  run(90);
  EXPECT_TRUE(stored().user_flags() & USER_EXPERT);
  run(92, "JOHN.SCL");
  EXPECT_EQ(stored().logon_command(), "JOHN.SCL");
  for (int code : {93, 95, 97, 99}) run(code, "3");
  UserRecord u = stored();
  // Masked because code 90 has already set the expert flag in this word; the other three words are
  // compared whole. Flag 3 is bit 2, 0x0004.
  EXPECT_EQ(u.user_flags() & 0x0004, 0x0004);
  EXPECT_EQ(u.user_flags2(), 0x0004);
  EXPECT_EQ(u.auth1_flags(), 0x0004);
  EXPECT_EQ(u.auth2_flags(), 0x0004);
  run(100, "3");
  EXPECT_EQ(stored().auth2_flags(), 0);
}

TEST_F(DispatchFixture, LogLineTakesPercentAsPlainText) {
  // After expansion the text holds "%d", which must reach the log as it is and not be taken as a
  // format.
  run(129, "rate 100%%d %U");
  EXPECT_NE(syslog().find(" rate 100%d JOHN SMITH\n"), std::string::npos) << syslog();
}

TEST_F(DispatchFixture, ClearScreenSendsTheTerminalsCodeAsItStands) {
  FakeLine& line = remote();
  // The length is given because the string would otherwise end at the zero byte.
  ts.bbs.user.set_terminal_code(std::string("\x0c\0\x1b", 3));
  run(126);
  EXPECT_EQ(line.output.substr(0, 3), std::string("\x0c\0\x1b", 3));
  // The port stays attached here, so it is the lost carrier alone that must hold the sequence
  // back.
  line.carrier_on = false;
  line.output.clear();
  run(126);
  EXPECT_EQ(line.output.find('\x0c'), std::string::npos);
}

TEST_F(DispatchFixture, TimeDisplay) {
  FakeLine& line = remote();
  ts.bbs.session.connect_time = "11:50:00";
  // Twenty minutes after the connect time of 11:50:00, hence the elapsed 00:20.
  ts.clock.set(2026, 12, 22, 12, 10, 0);
  run(121);
  EXPECT_NE(line.output.find("Connect time = 11:50"), std::string::npos);
  EXPECT_NE(line.output.find("Elapsed time = 00:20"), std::string::npos);
  EXPECT_EQ(line.output.find("Access time left"), std::string::npos);
  line.input = "\r";
  time_limit_start(ts.bbs.io, 30);
  run(122);
  EXPECT_NE(line.output.find("Access time left = "), std::string::npos);
  EXPECT_TRUE(line.input.empty());  // ENTER was asked for
}

TEST_F(DispatchFixture, ExitWithCodeReadsLeadingDigits) {
  EXPECT_EQ(exit_code_of(141, "7"), 7);
  EXPECT_EQ(exit_code_of(141, ""), 0);
  // Reading stops at the first character that is not a digit; with no leading digit, as in "x9" or
  // an empty argument, the code is 0.
  EXPECT_EQ(exit_code_of(141, "12abc"), 12);
  EXPECT_EQ(exit_code_of(141, "x9"), 0);
  EXPECT_NE(syslog().find("** EXIT WITH CODE 12 BY MENU FUNCTION **\n"), std::string::npos) << syslog();
}

TEST_F(DispatchFixture, ExitWithCodeClosesThePortWithTheCallKeptUp) {
  FakeLine& line = remote();
  // This line would hang up if DTR dropped, so a carrier that is still on shows the port was
  // closed with DTR held.
  line.hangup_on_dtr_drop = true;
  EXPECT_EQ(exit_code_of(141, "9"), 9);
  EXPECT_EQ(ts.bbs.io.port, nullptr);
  EXPECT_TRUE(line.dtr);
  EXPECT_TRUE(line.carrier_on);
}

// Each macro of the command line stands in for one argument, whatever its
// value holds; words the menu entry writes are words.
TEST_F(DispatchFixture, ExternalProgramGetsEachMacroAsOneArgument) {
  ts.env.set("PATH", "/usr/bin:/bin");
  // The script writes each argument on a line of its own, which shows how the command was split,
  // and exits with 4 so that the stored exit code can be checked.
  ts.dir.write("args.sh", "printf '%s\\n' \"$@\" > args.txt; exit 4\n");
  // Both values begin with a dash and hold a blank, so careless splitting would turn them into
  // options or extra words.
  ts.bbs.session.logon_name = "--HELP X";
  ts.bbs.user.set_city_state("-RF /");
  run(140, "sh args.sh %U %S -v");
  EXPECT_EQ(ts.bbs.session.last_exit_code, 4);
  EXPECT_EQ(ts.dir.read("args.txt"), "--HELP X\n-RF /\n-v\n");
  // The log shows the expanded values joined by blanks, without marks where one argument ends.
  EXPECT_NE(syslog().find("EXECUTE: sh args.sh --HELP X -RF / -v\n"), std::string::npos);
}

}  // namespace
}  // namespace marlin
