#include "session/fatal.h"

#include <gtest/gtest.h>

#include "platform/dos_text.h"
#include "session/testing.h"

namespace marlin {
namespace {

// The end of a run logs how long it waited for other nodes' locks, and
// nothing when it never had to wait.
TEST(ProgramExit, LogsTheLockWaitsOfTheRun) {
  struct Case {
    long waits, wait_us;
    const char* line;  // nullptr: no line
  } cases[] = {
      {0, 0, nullptr},
      {3, 12499, "LOCK WAITS: 3, 12 ms"},
      {1, 600, "LOCK WAITS: 1, 1 ms"},
  };
  for (const Case& c : cases) {
    TestSystem t;
    t.bbs.config.system.log_flags = LOG_TO_FILE;
    LockStats stats;
    stats.waits = c.waits;
    stats.wait_us = c.wait_us;
    t.bbs.lock_stats = &stats;
    try {
      program_exit(t.bbs, 1);
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, 1);
    }
    std::string log = unix_line_ends(t.dir.read("SYSLOG.TXT"));
    if (c.line)
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("LOCK WAITS"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace marlin
