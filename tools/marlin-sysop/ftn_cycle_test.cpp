/*
 * Tests the cycle inside the test process, on a temporary system joined to a network by the real
 * init and setup code. A shell script takes crashmail's place and records its arguments in a file,
 * so the tests can tell which steps ran and in what order. The results are read from the two
 * output streams, SYSLOG.TXT, the report and the outbound.
 */
#include "ftn_cycle.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <sstream>

#include "ftn_setup.h"
#include "init.h"
#include "platform/fake_clock.h"
#include "platform/file_lock.h"
#include "platform/temp_dir.h"
#include "platform/unique_fd.h"

namespace marlin {
namespace {

// A system joined to a network by the setup, with a stand-in for crashmail
// on the PATH where a test needs one.
struct CycleFixture : ::testing::Test {
  // `d` is the system's home; `bin` holds the script and its record of calls.
  TempDir d, bin;
  FakeClock clock;
  FakeEnvironment env;
  std::ostringstream out, err;
  void SetUp() override {
    InitOptions o;
    o.dir = d.path();
    o.sysop_name = "Jane Sysop";
    o.password = "secret";
    ASSERT_TRUE(sysop_init(o, PackedDate{}).ok);
    FtnSetupCommand c;
    std::string error;
    ASSERT_TRUE(parse_ftn_setup_args(
        {d.path(), "--address", "2:250/10", "--uplink", "2:250/1@127.0.0.1:24601", "--password", "pw"}, c, error));
    std::ostringstream o1, o2;
    ASSERT_EQ(run_ftn_setup(c, clock, o1, o2), 0) << o2.str();
    // The PATH is this one directory, so a crashmail installed on the machine is never found and
    // the missing case can be tested anywhere.
    env.vars["PATH"] = bin.path();
  }
  // A crashmail that writes what it was asked and ends with `code`.
  void fake_crashmail(int code, const std::string& says = "") {
    // The arguments are appended to `calls`, one line a run, while `says` goes to standard output
    // and so into the cycle's report.
    bin.write("crashmail", "#!/bin/sh\necho \"$@\" >>" + bin.file("calls") + "\necho '" + says + "'\nexit " +
                               std::to_string(code) + "\n");
    ::chmod(bin.file("crashmail").c_str(), 0755);
  }
  int cycle(bool poll = false, int wait = 0) {
    FtnCycleCommand c{d.path(), poll, wait};
    return run_ftn_cycle(c, clock, env, out, err);
  }
};

TEST_F(CycleFixture, TossesThenScansPollsAndLogsOneLineWithTheCounts) {
  fake_crashmail(0, "3 messages exported");
  ASSERT_EQ(cycle(true), 0) << err.str();
  const std::string prefs = d.file("FTN/crashmail.prefs");
  // The record shows both the order of the two runs and that they use the same settings file.
  EXPECT_EQ(bin.read("calls"), "SETTINGS " + prefs + " TOSS\nSETTINGS " + prefs + " SCAN\n");
  EXPECT_EQ(out.str(),
            "FTN cycle: tossed 0 of 0 packets, import: 0 messages (0 dupes, 0 skipped), export: 0 messages, "
            "scan: 3 messages packed, uplink polled\n");
  // The log ends its lines in CR LF, so the LF of the output is dropped before comparing.
  EXPECT_NE(d.read("SYSLOG.TXT").find(out.str().substr(0, out.str().size() - 1) + "\r\n"), std::string::npos);
  // The uplink 2:250/1 is in the system's own zone, so the outbound has no zone suffix; 250 is
  // 00fa in hex.
  EXPECT_EQ(::access(d.file("FTN/outbound/00fa0001.ilo").c_str(), F_OK), 0);
}

// Crashmail missing or failing is said, logged and ends the cycle with 1.
TEST_F(CycleFixture, CrashmailMissingOrFailingIsReported) {
  // No script has been written yet, so the search on the PATH finds nothing.
  EXPECT_EQ(cycle(), 1);
  EXPECT_NE(err.str().find("crashmail is not installed"), std::string::npos) << err.str();
  EXPECT_NE(d.read("SYSLOG.TXT").find("FTN cycle failed: crashmail is not installed"), std::string::npos);

  fake_crashmail(10, "Configuration error");
  // The stream collects over several cycles; emptied, it shows only what the next one says.
  err.str("");
  EXPECT_EQ(cycle(), 1);
  EXPECT_NE(err.str().find("crashmail toss failed (exit 10"), std::string::npos) << err.str();
  // The scan ran although the toss had failed before it.
  EXPECT_NE(err.str().find("crashmail scan failed (exit 10"), std::string::npos) << err.str();
  EXPECT_NE(d.read("SYSLOG.TXT").find("FTN cycle: crashmail toss failed"), std::string::npos);
  EXPECT_NE(d.read("FTN/log/cycle.txt").find("Configuration error"), std::string::npos);
}

// While one cycle runs, another waits for it; past the wait it says busy,
// does nothing and ends with 0.
TEST_F(CycleFixture, ASecondCycleAtOnceSaysBusyAndEndsWithZero) {
  fake_crashmail(0);
  UniqueFd held(::open(d.file("FTN/cycle.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  // Test and cycle are one process, so this relies on the lock belonging to the opened file and
  // not to the process.
  ASSERT_TRUE(file_lock(held.get(), LockKind::exclusive, 0, 0, 0));
  EXPECT_EQ(cycle(false, 0), 0);
  EXPECT_NE(out.str().find("ftn cycle: busy"), std::string::npos) << out.str();
  EXPECT_EQ(bin.read("calls"), "");
  // Closing the descriptor releases the lock, and the next cycle does its work.
  held = UniqueFd();
  EXPECT_EQ(cycle(false, 0), 0);
  EXPECT_NE(bin.read("calls"), "");
}

TEST_F(CycleFixture, ADamagedSettingRunsNothing) {
  fake_crashmail(0);
  d.write("FTN.CFG", "address nonsense\n");
  EXPECT_EQ(cycle(), 1);
  EXPECT_NE(err.str().find("FTN.CFG"), std::string::npos) << err.str();
  // The settings are read before crashmail is started, so the script was not called and its record
  // reads as empty.
  EXPECT_EQ(bin.read("calls"), "");
}

}  // namespace
}  // namespace marlin
