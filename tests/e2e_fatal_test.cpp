// What a sysop sees when the host cannot run: the fatal error on standard
// error (the log may be off and the screen is cleared), usage and version,
// and the run script stopping with the error instead of as if E was pressed.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e_support.h"

namespace marlin {
namespace {

using e2e::Process;
using e2e::System;
using e2e::bin_dir;
using e2e::read_file;
using e2e::source_dir;

struct Ended {
  int code;
  std::string output;
};

Ended run_in(const System& system, std::vector<std::string> argv, std::vector<std::string> env = {}) {
  std::string out = system.file("out.log");
  std::remove(out.c_str());
  Process p({std::move(argv), env, system.path(), out});
  int code = p.wait_exit();
  return {code, read_file(out)};
}

TEST(FatalErrors, AreShownOnStandardErrorWithTheExitCodeKept) {
  System empty;  // no system at all: no configuration, yet the log tells why
  Ended r = run_in(empty, {bin_dir() + "/marlin"}, {"MARLIN_CONSOLE=headless"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("marlin: Fatal Error: Missing Board definitions in configuration"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("CONFIG.DAT is missing)"), std::string::npos) << r.output;
  EXPECT_NE(read_file(empty.file("SYSLOG.TXT")).find("CONFIG.DAT is missing)"), std::string::npos);

  r = run_in(empty, {bin_dir() + "/marlin", "-Q"}, {"MARLIN_CONSOLE=headless"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("Fatal Error: Invalid command line option"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("usage: marlin"), std::string::npos) << r.output;
}

TEST(FatalErrors, HelpAndVersionAnswerWithoutARun) {
  System empty;
  Ended r = run_in(empty, {bin_dir() + "/marlin", "--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output.rfind("usage: marlin", 0), 0u) << r.output;
  r = run_in(empty, {bin_dir() + "/marlin", "--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output.rfind("marlin ", 0), 0u) << r.output;
  EXPECT_EQ(read_file(empty.file("SYSLOG.TXT")), "");
}

TEST(FatalErrors, TheRunScriptStopsWithTheErrorFromTheLog) {
  System system;
  ASSERT_EQ(system.init("Ada Sysop", "SECRET"), 0);
  // A main menu nobody could choose from is fatal at start-up.
  std::FILE* f = std::fopen(system.file("MENU0000.CTL").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  std::string telnet = "MARLIN_TELNET=127.0.0.1:0";
  Ended r = run_in(system, {"/bin/bash", source_dir() + "/scripts/run.sh", system.path()},
                 {"MARLIN_CONSOLE=headless", "MARLIN_BIN_DIR=" + bin_dir(), telnet});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("run.sh: marlin ended on a fatal error:"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Can't load Main Menu"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace marlin
