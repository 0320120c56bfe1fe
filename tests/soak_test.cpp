// Soak: the run script with its modem and host, and callers who dial at
// random moments 0 to 1.5 seconds after the last caller hung up, also across
// a restart of marlin-modem, some while another caller is on. Every caller
// must be greeted (or told the line is busy while another is on), never be
// shown a modem command, and the data files must be whole afterwards.
//
// Kept short in the suite; MARLIN_SOAK_CALLS and MARLIN_SOAK_SECONDS make a
// longer run (scripts/soak.sh), which prints its table of gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

#include "e2e_support.h"

namespace marlin::e2e {
namespace {

constexpr const char* GREETING = "Professional Marlin(TM)";
constexpr const char* BUSY = "The line is busy.";

int setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// A caller who dials until the modem takes the connection (during a restart
// of the modem nothing listens for a moment).
std::unique_ptr<Caller> dial(int port, int* redials) {
  auto end = Steady::now() + std::chrono::seconds(10);
  for (;;) {
    auto c = std::make_unique<Caller>(port);
    if (c->connected() || ms_left(end) == 0) return c;
    ++*redials;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Answers the prompts of a logon by the sysop until the main menu.
bool log_on_as_sysop(Caller& c) {
  if (!dialogue(c, log_on_steps("SAM", "SYSOP", "SECRET")).empty()) return false;
  // Whatever the logon shows, up to the main menu.
  auto end = Steady::now() + std::chrono::milliseconds(DEADLINE_MS);
  while (ms_left(end) > 0) {
    std::string rest = c.rest();
    if (rest.find("Main menu command: ") != std::string::npos) return c.expect("Main menu command: ");
    if (rest.find("Press <ENTER> to Continue: ") != std::string::npos) {
      c.expect("Press <ENTER> to Continue: ");
      c.send("\r");
    } else if (rest.find("<Y,n>? ") != std::string::npos) {
      c.expect("<Y,n>? ");
      c.send("N");
    } else if (!c.expect("\n", 500) && c.closed(0)) {
      return false;
    }
  }
  return false;
}

struct Bucket {
  int calls = 0, greeted = 0, redials = 0;
  std::vector<int> ms;  // dialling to the greeting
};

TEST(Soak, EveryCallerIsGreetedAtAnyMomentAfterAHangUpAndAcrossModemRestarts) {
  const int calls = setting("MARLIN_SOAK_CALLS", 24);
  const int seconds = setting("MARLIN_SOAK_SECONDS", 150);
  const unsigned seed = static_cast<unsigned>(setting("MARLIN_SOAK_SEED", 1));
  std::mt19937 rng(seed);
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };

  System system;
  ASSERT_EQ(system.init("SAM SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
  const std::string users_before = system.read("USERLOG.DAT");
  const int port = free_port();
  Process script({{"/bin/bash", source_dir() + "/scripts/run.sh", system.path()},
                  {"MARLIN_BIN_DIR=" + bin_dir(), "MARLIN_TELNET=127.0.0.1:" + std::to_string(port),
                   "MARLIN_CONSOLE=headless"},
                  system.path(),
                  system.file("run.log")});
  ASSERT_TRUE(system.syslog_has("SYSTEM READY FOR ACCESS ON")) << system.read("run.log");

  std::map<int, Bucket> table;  // by gap, in steps of 250 ms
  int made = 0, restarts = 0, busy_checked = 0, logons = 0;
  auto end = Steady::now() + std::chrono::seconds(seconds);
  for (int i = 0; i < calls && ms_left(end) > 0; ++i) {
    int gap_ms = static_cast<int>(rng() % 1501);
    bool restart = i % 8 == 5;
    SCOPED_TRACE("call " + std::to_string(i) + ", " + std::to_string(gap_ms) + " ms after the hang-up" +
                 (restart ? ", across a modem restart" : ""));
    if (restart) {
      // The modem goes at some moment of the gap; the caller dials at its end.
      int before = static_cast<int>(rng() % (gap_ms + 1));
      std::this_thread::sleep_for(std::chrono::milliseconds(before));
      pid_t modem = member_named(script.pid(), "marlin-modem");
      ASSERT_GT(modem, 0) << "no modem running";
      ::kill(modem, restarts % 2 ? SIGKILL : SIGTERM);
      ++restarts;
      std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms - before));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
    }
    Bucket& b = table[std::min(gap_ms / 250, 5)];
    ++b.calls;
    ++made;
    auto dialled = Steady::now();
    auto caller = dial(port, &b.redials);
    ASSERT_TRUE(caller->connected()) << "the modem never came back\n" << system.read("run.log");
    bool greeted = caller->expect(GREETING);
    // Nothing the host says to its modem ever reaches a caller.
    EXPECT_EQ(caller->screen.find("S0=1"), std::string::npos) << caller->screen;
    EXPECT_EQ(caller->screen.find(BUSY), std::string::npos) << "busy with nobody on the line";
    ASSERT_TRUE(greeted) << caller->screen << "\n--- syslog:\n" << system.syslog() << "\n--- modem:\n"
                         << system.read("marlin-modem.log");
    ++b.greeted;
    b.ms.push_back(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - dialled).count()));

    if (chance(20)) {
      // A second caller while this one is on hears the line is busy.
      Caller second(port);
      ASSERT_TRUE(second.connected());
      EXPECT_TRUE(second.expect(BUSY, 5000)) << second.screen;
      EXPECT_EQ(second.screen.find(GREETING), std::string::npos);
      ++busy_checked;
    }
    int action = static_cast<int>(rng() % 3);
    if (action == 1) {
      caller->expect("What is your first name?", 5000);
    } else if (action == 2) {
      ASSERT_TRUE(log_on_as_sysop(*caller)) << caller->rest();
      ++logons;
      if (chance(50)) {
        caller->send("GY");
        caller->expect("** CALL TERMINATED **");
        caller->closed(5000);
      }
    }
    caller->hang_up();
  }

  // The script ends with every process it started: once it has ended, no
  // member of its process group is left (the script itself is a zombie
  // until reaped, and not counted).
  script.signal(SIGTERM);
  eventually([&] { return group_members(script.pid()).empty(); }, 15000);
  std::vector<std::pair<pid_t, std::string>> left = group_members(script.pid());
  for (auto& [pid, name] : left) {
    std::string cmd = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(cmd.begin(), cmd.end(), '\0', ' ');
    ADD_FAILURE() << name << " (" << pid << ": " << cmd << ") was left running\n"
                  << read_file("/proc/" + std::to_string(pid) + "/stat") << "\n" << system.read("run.log");
  }
  EXPECT_NE(script.wait_exit(5000), Process::RUNNING);

  std::string log = system.syslog();
  EXPECT_EQ(log.find("NO LINKUP"), std::string::npos) << log;
  EXPECT_EQ(log.find("NOT RESPONDING"), std::string::npos) << log;
  // The data files are whole: the user log keeps its records and the sysop's
  // name, and each file the calls wrote still reads as its kind of file.
  std::string users = system.read("USERLOG.DAT");
  EXPECT_EQ(users.size(), users_before.size());
  EXPECT_EQ(users.substr(0, 10), users_before.substr(0, 10));
  for (const char* file : {"USERLOG.DAT", "CALLERS.DAT", "CONFIG.DAT", "MSGHDR.MSG"}) {
    if (access(system.file(file).c_str(), F_OK) != 0) continue;
    Process dump({{bin_dir() + "/marlin-sysop", "dump", system.file(file), "-o", system.file("dump.txt")},
                  {},
                  system.path(),
                  system.file("dump.log")});
    EXPECT_EQ(dump.wait_exit(), 0) << file << ": " << system.read("dump.log");
  }

  std::printf("soak: %d calls, %d across a modem restart, %d busy checks, %d logons (seed %u)\n", made,
              restarts, busy_checked, logons, seed);
  std::printf("| Gap | Calls | Greeted | Redials | Time to greeting (median / max) |\n");
  std::printf("|---|---|---|---|---|\n");
  for (auto& [step, b] : table) {
    std::sort(b.ms.begin(), b.ms.end());
    int median = b.ms.empty() ? 0 : b.ms[b.ms.size() / 2];
    int most = b.ms.empty() ? 0 : b.ms.back();
    std::printf("| %.2f-%.2f s | %d | %d | %d | %.1f s / %.1f s |\n", step * 0.25, step * 0.25 + 0.25, b.calls,
                b.greeted, b.redials, median / 1000.0, most / 1000.0);
  }
  EXPECT_GE(made, std::min(calls, 8)) << "too few calls in the time";
}

}  // namespace
}  // namespace marlin::e2e
