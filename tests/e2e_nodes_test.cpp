// End to end: several nodes on one system directory, started by the run
// script behind one modem bank and one telnet port.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

#include "e2e_support.h"

namespace marlin::e2e {
namespace {

// Starts three nodes through the run script and drives them with telnet callers, reading the logs
// and socket files in the system directory to learn when they are up and on which port. Three
// callers stay connected while a fourth is turned away, then two of them log on under the same
// name. The calls are left open until SIGTERM, so the shutdown is tested with callers still on the
// line.
bool exists(const std::string& path) {
  struct stat st{};
  // lstat looks only at the directory entry, so a socket counts as present without a connection
  // being made to it.
  return lstat(path.c_str(), &st) == 0;
}

TEST(NodesEndToEnd, ThreeNodesTakeThreeCallersAtOnceAndOneUserOnlyOnce) {
  System system;
  ASSERT_EQ(system.init("SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
  Process script({{"/bin/bash", source_dir() + "/scripts/run.sh", system.path(), "--nodes", "3"},
                  {"MARLIN_BIN_DIR=" + bin_dir(), "MARLIN_TELNET=127.0.0.1:0", "MARLIN_CONSOLE=headless"},
                  system.path(),
                  system.file("run.log")});
  auto diagnosis = [&] {
    return "run.log:\n" + system.read("run.log") + "modem:\n" + system.read("marlin-modem.log") +
           "syslog:\n" + system.syslog();
  };
  ASSERT_TRUE(eventually([&] { return count_of(system.syslog(), "SYSTEM READY FOR ACCESS ON") >= 3; }))
      << diagnosis();
  for (int n = 1; n <= 3; ++n) EXPECT_TRUE(exists(system.file("marlin-com" + std::to_string(n) + ".sock")));
  std::string modem_log = system.read("marlin-modem.log");
  const std::string key = "telnet callers on 127.0.0.1:";
  ASSERT_NE(modem_log.find(key), std::string::npos) << diagnosis();
  int port = std::atoi(modem_log.c_str() + modem_log.find(key) + key.size());

  // Three callers are answered at once, each by a node of its own.
  std::vector<std::unique_ptr<Caller>> callers;
  for (int i = 0; i < 3; ++i) {
    callers.push_back(std::make_unique<Caller>(port));
    ASSERT_TRUE(callers.back()->expect("What is your first name?")) << callers.back()->rest() << diagnosis();
  }
  {
    Caller fourth(port);
    EXPECT_TRUE(fourth.expect("The line is busy")) << fourth.rest();
    EXPECT_TRUE(fourth.closed());
  }

  // The sysop on at one node is refused at another.
  // The first name was asked already.
  auto log_on = [](Caller& caller) {
    Steps steps = log_on_steps("SYSOP", "", "SECRET");
    steps.front().first.clear();
    EXPECT_EQ(dialogue(caller, steps), "");
  };
  log_on(*callers[0]);
  ASSERT_TRUE(callers[0]->expect("Press <ENTER> to Continue: ")) << callers[0]->rest();
  callers[0]->send("\r");
  ASSERT_TRUE(callers[0]->expect("Check for personal mail now <Y,n>? ")) << callers[0]->rest();
  log_on(*callers[1]);
  EXPECT_TRUE(callers[1]->expect("You are on at node ")) << callers[1]->rest();
  EXPECT_TRUE(callers[1]->expect(" already; one call at a time, please.")) << callers[1]->rest();
  EXPECT_TRUE(callers[1]->closed());
  EXPECT_TRUE(system.syslog_has("** ALREADY ON AT NODE "));

  // SIGTERM stops every node and the modem.
  script.signal(SIGTERM);
  EXPECT_NE(script.wait_exit(15000), Process::RUNNING) << diagnosis();
  for (int n = 1; n <= 3; ++n)
    EXPECT_TRUE(eventually([&] { return !exists(system.file("marlin-com" + std::to_string(n) + ".sock")); }, 5000))
        << "the modem is still up";
  EXPECT_TRUE(callers[0]->closed()) << "a node is still up";
  EXPECT_TRUE(callers[2]->closed()) << "a node is still up";
}

}  // namespace
}  // namespace marlin::e2e
