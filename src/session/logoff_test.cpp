/*
 * Tests the end of a call and the callers listing against a simulated caller, whose line records
 * what was sent and done to it. Most tests set the session up, run one operation and then look at
 * the screen text, the line, the system log or files left in the test directory. The fixture
 * starts as a remote session, so tests of local behaviour first undo that. One test at the end
 * covers the elapsed time display instead.
 */
#include "session/logoff.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>

#include "session/callers_log.h"
#include "data/config.h"
#include "session/show_time.h"
#include "session/testing.h"
#include "users/user_test_support.h"

namespace marlin {
namespace {

// A remote caller at 2400 baud with logging to the file. Both the baud rate and the remote flag
// matter: end_of_call closes the port by the first and decides on the logoff script by the second.
struct LogoffTest : ::testing::Test {
  LogoffTest() {
    c.bbs.config.system.log_flags = LOG_TO_FILE;
    c.bbs.session.session_baud = 2400;
    c.bbs.session.remote_session = true;
    c.bbs.user.set_terminal_lines(0);
  }
  // Joins raw 8-byte records into the contents of CALLERS.DAT, oldest first as the listing
  // expects.
  std::string callers(std::initializer_list<std::array<uint8_t, 8>> records) {
    std::string bytes;
    for (const auto& r : records) bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
    return bytes;
  }
  // Line ends are converted so that tests can search for text ending in a plain newline.
  std::string syslog() { return unix_line_ends(c.t.dir.read("SYSLOG.TXT")); }

  CallerTestOn<TestSystem> c;
};

TEST_F(LogoffTest, EmptyCallersLogListsHeadingTwoRulesAndEnter) {
  write_user_log(c.t, {test_user("SYSOP")});
  c.t.dir.write("CALLERS.DAT", "");
  // Answers the ENTER prompt that closes a listing which was not stopped.
  c.type_after("Continue", "\r");
  list_callers(c.bbs);
  const std::string rule(78, '=');
  EXPECT_EQ(c.seen(),
            "\nPress <P> to Pause or <S> to Stop Listing\n\n"
            "Date   Time   Name                      Location\n" +
                rule + "\n" + rule + "\n\nPress <ENTER> to Continue: \n\n");
}

TEST_F(LogoffTest, CallersListNewestFirstAndUnknownUsersRepeatThePreviousLine) {
  write_user_log(c.t, {test_user("SYSOP", "HOME"), test_user("JOHN SMITH", "BOSTON, MA")});
  // Hand-made records: user, month, day, year, hour, minute, second; a
  // partial record at the end is not listed.
  c.t.dir.write("CALLERS.DAT", callers({{{2, 0, 3, 14, 24, 9, 5, 7}},
                                        {{1, 0, 3, 15, 24, 23, 59, 0}},
                                        {{99, 0, 3, 16, 24, 0, 1, 2}}}) +
                                   "\x02\x00");
  c.type_after("Continue", "\r");
  list_callers(c.bbs);
  std::string s = c.seen();
  // User 99 is listed first, before any user record has been read, so SYSOP's name must not appear
  // on that line.
  size_t a = s.find("03/16  00:01  SYSOP                     HOME\n");  // 99: previous buffer (empty first)
  // The empty name is padded to 25 blanks, and the separator before the empty location makes 26.
  size_t first = s.find("03/16  00:01  " + std::string(26, ' ') + "\n");
  size_t b = s.find("03/15  23:59  SYSOP                     HOME\n");
  size_t d = s.find("03/14  09:05  JOHN SMITH                BOSTON, MA\n");
  EXPECT_EQ(a, std::string::npos) << s;
  EXPECT_NE(first, std::string::npos) << s;
  EXPECT_TRUE(first < b && b < d) << s;
}

TEST_F(LogoffTest, StopKeyEndsTheCallersList) {
  write_user_log(c.t, {test_user("SYSOP")});
  c.t.dir.write("CALLERS.DAT", callers({{{1, 0, 1, 1, 24, 1, 1, 1}}, {{1, 0, 1, 2, 24, 1, 1, 1}}}));
  c.type("S");  // typed ahead: taken at the heading
  list_callers(c.bbs);
  std::string s = c.seen();
  EXPECT_EQ(s.find("Press <ENTER>"), std::string::npos) << s;
  // The early return must still put back the key check and the input filter that the listing
  // switched on.
  EXPECT_FALSE(c.bbs.io.out.key_check);
  EXPECT_EQ(c.bbs.io.in.filter_set, nullptr);
}

// The files are opened before the hint is printed, so the screen stays empty.
TEST_F(LogoffTest, MissingFilesListNothing) {
  list_callers(c.bbs);
  EXPECT_EQ(c.seen(), "");
}

TEST_F(LogoffTest, EndOfCallHangsUpClosesThePortAndLogs) {
  // The request is logged before the command is looked up, so this test needs no command.
  c.bbs.config.system.option_flags = OPT_REBOOT;
  end_of_call(c.bbs);
  EXPECT_NE(c.seen().find("** CALL TERMINATED **\n"), std::string::npos);
  EXPECT_FALSE(c.bbs.io.port);
  // The simulated line outlives the port object, so its state can still be read after the port is
  // closed.
  EXPECT_FALSE(c.line.dtr);
  EXPECT_EQ(c.line.breaks, 1);
  std::string log = syslog();
  EXPECT_NE(log.find("** CALL TERMINATED **\n"), std::string::npos);
  EXPECT_NE(log.find("** SYSTEM RESTART REQUESTED **\n"), std::string::npos);
}

// An ANSI caller's terminal gets its own colours back before the hang-up;
// a plain one gets no escape sequence.
TEST_F(LogoffTest, EndOfCallResetsAnAnsiCallersColours) {
  output_option(c.bbs.io, OPTION_SET, OUT_ANSI, 0xFF);
  end_of_call(c.bbs);
  const std::string sent = c.line.output;
  const size_t end = sent.find("** CALL TERMINATED **");
  ASSERT_NE(end, std::string::npos) << sent;
  // Searched from the closing message onwards, so an escape sequence sent earlier does not count.
  EXPECT_NE(sent.find("\x1b[0m", end), std::string::npos) << sent;

  CallerTestOn<TestSystem> plain;
  plain.bbs.session.session_baud = 2400;
  end_of_call(plain.bbs);
  EXPECT_EQ(plain.line.output.find('\x1b'), std::string::npos);
}

// The logoff script is for a caller who is still there.
TEST_F(LogoffTest, LogoffScriptOnlyWhileTheCallerIsThere) {
  c.t.dir.write("LOGOFF.CMD", "#PRINT \"Goodbye\\n\"\n");
  end_of_call(c.bbs);
  // A missing "Goodbye" would give npos, the largest position, and fail the comparison too.
  EXPECT_LT(c.seen().find("Goodbye\n"), c.seen().find("** CALL TERMINATED **"));

  // Each case has its own system, because the first call has already closed its port.
  CallerTestOn<TestSystem> gone;
  gone.bbs.config.system.log_flags = LOG_TO_FILE;
  gone.bbs.session.session_baud = 2400;
  gone.bbs.session.remote_session = true;
  // The script leaves RAN.TXT behind, which shows whether it ran even when nothing can be sent to
  // the caller.
  gone.t.dir.write("LOGOFF.CMD", "#USE RAN.TXT\n");
  gone.line.carrier_on = false;
  end_of_call(gone.bbs);
  EXPECT_FALSE(file_exists(gone.t.dir.file("RAN.TXT")));

  CallerTestOn<TestSystem> local;
  // A local session gets the script whatever the carrier says.
  local.bbs.session.remote_session = false;
  local.t.dir.write("LOGOFF.CMD", "#USE RAN.TXT\n");
  end_of_call(local.bbs);
  EXPECT_TRUE(file_exists(local.t.dir.file("RAN.TXT")));
}

TEST_F(LogoffTest, LocalSessionKeepsNoPortToClose) {
  // The baud rate alone decides whether the port is closed; the remote flag is cleared to match a
  // real local session.
  c.bbs.session.session_baud = 0;
  c.bbs.session.remote_session = false;
  end_of_call(c.bbs);
  EXPECT_TRUE(c.bbs.io.port);  // a local session never closes a port
}

TEST_F(LogoffTest, RestartCommandRunsAsWordsWithoutAShell) {
  // A local session: no port.
  c.bbs.session.session_baud = 0;
  session_set_port(c.bbs.io, nullptr);
  c.bbs.config.system.option_flags = OPT_REBOOT;
  // The program is named without a path, so the test environment has to say where to find it.
  c.t.env.set("PATH", "/usr/bin:/bin");
  const std::string marker = c.t.dir.file("restarted");
  // A shell would expand the variable and the redirection.
  c.t.env.set("MARLIN_REBOOT_COMMAND", "touch  " + marker + " $HOME>x");
  end_of_call(c.bbs);
  // The two blanks after "touch" must not produce an empty argument.
  EXPECT_TRUE(file_exists(marker));
  // The last word reaches the program unchanged and becomes a file name in the test directory.
  EXPECT_TRUE(file_exists(c.t.dir.file("$HOME>x")));
}

TEST_F(LogoffTest, RestartCommandWithQuotesIsRefusedAndSaysWhy) {
  c.bbs.session.session_baud = 0;
  session_set_port(c.bbs.io, nullptr);
  c.bbs.config.system.option_flags = OPT_REBOOT;
  c.bbs.config.system.log_flags = LOG_TO_FILE;
  c.t.env.set("PATH", "/usr/bin:/bin");
  const std::string marker = c.t.dir.file("restarted");
  // Either kind of quote refuses the whole command, so the marker file must not appear.
  for (const std::string& command : {"touch \"" + marker + "\"", "touch '" + marker + "'"}) {
    c.t.env.set("MARLIN_REBOOT_COMMAND", command);
    end_of_call(c.bbs);
    EXPECT_FALSE(file_exists(marker)) << command;
    EXPECT_FALSE(file_exists(c.t.dir.file("restarted\""))) << command;
  }
  EXPECT_NE(c.t.dir.read("SYSLOG.TXT").find("MARLIN_REBOOT_COMMAND not run: quotes are not understood"),
            std::string::npos)
      << c.t.dir.read("SYSLOG.TXT");
}

TEST_F(LogoffTest, LogOffEndsTheRunWithOne) {
  try {
    log_off(c.bbs);
    // Reached only if log_off returns; the end of the run arrives here as an exception carrying
    // the exit code.
    FAIL() << "no exit";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 1);
  }
}

TEST_F(LogoffTest, ElapsedTimeOverMidnight) {
  // From 23:50:12 to 00:10:00 is 19 minutes 48 seconds, expected as 00:20. Counted in minutes of
  // the day, 10 - 1430 is negative, and adding the 1440 of a day gives 20.
  c.bbs.session.connect_time = "23:50:12";
  c.t.clock.set(2024, 3, 16, 0, 10, 0);
  show_time(c.bbs, false);
  EXPECT_NE(c.seen().find("Elapsed time = 00:20\n"), std::string::npos) << c.seen();
}

}  // namespace
}  // namespace marlin
