// The exit code of a whole run, as the batch file sees it: a bad option,
// -E on the ends of a call that go through the return point, and a normal
// logoff that -E does not change.
#include <gtest/gtest.h>

#include "chaos_call.h"

namespace marlin {
namespace {

using chaos::Outcome;
using chaos::run_call;
using chaos::Script;

const std::string LOG_ON = "SYSOP;;SECRET\r\rN\r";  // name;;password, ENTER, no mail check

TEST(ExitCodes, ABadOptionEndsWithZeroBeforeAnythingIsLogged) {
  Script s;
  s.args = {"-X"};
  Outcome out = run_call(s);
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.syslog, "");  // the configuration is not loaded yet: no log at all
}

TEST(ExitCodes, FixedCodeReplacesTheReturnPointsButNotALogoff) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string keys;
    bool hang_up;
    int exit_code;
    const char* logged;
  } cases[] = {
      {"lost carrier", {}, LOG_ON, true, 2, "** LOST CARRIER **"},
      {"lost carrier with -E7", {"-E7"}, LOG_ON, true, 7, "** LOST CARRIER **"},
      {"lost carrier with -e7", {"-e7"}, LOG_ON, true, 7, "** LOST CARRIER **"},
      {"logoff with -E7", {"-E7"}, LOG_ON + "GY", false, 1, "** CALL TERMINATED **"},
      {"options after a non-option are ignored", {"x", "-E7"}, LOG_ON, true, 2, "** LOST CARRIER **"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Script s;
    s.args = c.args;
    s.keys = c.keys;
    s.silent_after = !c.hang_up;
    Outcome out = run_call(s);
    EXPECT_EQ(out.exit_code, c.exit_code);
    EXPECT_NE(out.syslog.find(c.logged), std::string::npos) << out.syslog;
    EXPECT_EQ(out.problem, "");
  }
}

}  // namespace
}  // namespace marlin
