// The interpreter against a table of small scripts: each case is
// testdata/NAME.scl with NAME.expect beside it, which says what the caller
// types, which files exist before, and what the caller sees, what is
// reported and logged, what functions are called and which files result.
//
// NAME.expect, one directive a line (texts with the escapes \n \r \t \\ \xHH):
//   keys TEXT          typed by the caller (hangup TEXT: then carrier drops)
//   given FILE TEXT    a file of the directory before the run (lines add up)
//   out TEXT           what the caller sees, all of it (lines add up)
//   log TEXT           what is reported (lines add up)
//   calls TEXT         the function codes called, "code [arg1] [arg2]\n" each
//   printed TEXT       what reaches the printer; noprinter: none is attached
//   file FILE TEXT     a file's whole content after the run (lines add up)
//   nofile FILE        the file does not exist after the run
//   ended N            the call ends inside the script with reason N
//   run FILE           the name the script is run under (default NAME.SCL)
//   upper              the caller's input is turned to upper case
#include "scl/scl_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <thread>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "scl/scl_test_support.h"

namespace marlin {
namespace {

namespace fs = std::filesystem;

fs::path testdata() {
  const char* src = std::getenv("MARLIN_SOURCE_DIR");
  return fs::path(src ? src : MARLIN_SOURCE_DIR) / "src" / "scl" / "testdata";
}

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out.push_back(s[i]);
      continue;
    }
    char c = s[++i];
    if (c == 'n') out.push_back('\n');
    else if (c == 'r') out.push_back('\r');
    else if (c == 't') out.push_back('\t');
    else if (c == 'x' && i + 2 < s.size() + 1) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else out.push_back(c);
  }
  return out;
}

struct Expect {
  std::string keys;
  bool hang_up = false;
  std::map<std::string, std::string> given, files;
  std::vector<std::string> no_files;
  std::string out, log, calls, printed;
  bool printer = true;
  int ended = 0;
  std::string run;
  bool upper = false;
};

Expect parse_expect(const std::string& text) {
  Expect e;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t sp = line.find(' ');
    std::string word = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
    auto named = [&](std::map<std::string, std::string>& m) {
      size_t s2 = rest.find(' ');
      std::string name = rest.substr(0, s2);
      m[name] += s2 == std::string::npos ? "" : unescape(rest.substr(s2 + 1));
    };
    if (word == "keys") e.keys += unescape(rest);
    else if (word == "hangup") e.keys += unescape(rest), e.hang_up = true;
    else if (word == "given") named(e.given);
    else if (word == "out") e.out += unescape(rest);
    else if (word == "log") e.log += unescape(rest);
    else if (word == "calls") e.calls += unescape(rest);
    else if (word == "printed") e.printed += unescape(rest);
    else if (word == "noprinter") e.printer = false;
    else if (word == "file") named(e.files);
    else if (word == "nofile") e.no_files.push_back(rest);
    else if (word == "ended") e.ended = std::stoi(rest);
    else if (word == "run") e.run = rest;
    else if (word == "upper") e.upper = true;
    else ADD_FAILURE() << "unknown directive " << word;
  }
  return e;
}

class SclScript : public ::testing::TestWithParam<std::string> {};

TEST_P(SclScript, RunsAsExpected) {
  const std::string name = GetParam();
  Expect e = parse_expect(read_file(testdata() / (name + ".expect")));
  SclRig r;
  fs::copy_file(testdata() / (name + ".scl"), r.dir.file(name + ".scl"));
  for (const auto& [file, bytes] : e.given) {
    fs::create_directories(fs::path(r.dir.file(file)).parent_path());
    r.dir.write(file, bytes);
  }
  r.printer = e.printer;
  if (e.upper) input_option(r.rig.io, OPTION_SET, IN_UPPER_CASE, 255);
  r.type(e.keys, e.hang_up);
  std::string run = e.run.empty() ? name + ".SCL" : e.run;
  for (char& c : run) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  EXPECT_EQ(r.run(run), e.ended);
  EXPECT_EQ(r.seen(), e.out);
  EXPECT_EQ(r.log, e.log);
  EXPECT_EQ(r.calls, e.calls);
  EXPECT_EQ(r.printed, e.printed);
  for (const auto& [file, bytes] : e.files) EXPECT_EQ(r.dir.read(file), bytes) << file;
  for (const std::string& file : e.no_files) EXPECT_FALSE(fs::exists(r.dir.file(file))) << file;
  EXPECT_EQ(r.state.depth, 0);
}

std::vector<std::string> cases() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(testdata()))
    if (entry.path().extension() == ".scl") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SclScript, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param; });

TEST(SclRun, MissingFileDoesNothing) {
  SclRig r;
  EXPECT_EQ(r.run("NOSUCH.SCL"), 0);
  EXPECT_EQ(r.seen(), "");
  EXPECT_EQ(r.log, "");
}

// The output file and the variables are the script's own: a later script
// has neither.
TEST(SclRun, NothingSurvivesARun) {
  SclRig r;
  r.dir.write("A.SCL", "#USE OUT.TXT\n#ASSIGN $1 kept\n");
  r.dir.write("B.SCL", "#PRINT \"[\" $1 \"]\"\n#WRITE x\n");
  r.run("A.SCL");
  r.run("B.SCL");
  EXPECT_EQ(r.seen(), "[]Output file not open\nError in B.SCL at line 2\n");
  EXPECT_EQ(r.dir.read("OUT.TXT"), "");
}

// Skipping counts levels rather than recursing.
TEST(SclRun, TenThousandNestedConditions) {
  SclRig r;
  std::string skipped, taken;
  for (int i = 0; i < 10000; ++i) skipped += "#IF $1 = \"X\"\n", taken += "#IF $1 = \"\"\n";
  skipped += "#PRINT \"no\"\n#ELSE\n#PRINT \"no\"\n";
  taken += "#PRINT \"yes\"\n";
  for (int i = 0; i < 10000; ++i) skipped += "#ENDIF\n", taken += "#ENDIF\n";
  r.dir.write("SKIPPED.SCL", skipped + "#PRINT \"end\"\n");
  r.dir.write("TAKEN.SCL", taken);
  r.run("SKIPPED.SCL");
  r.run("TAKEN.SCL");
  EXPECT_EQ(r.seen(), "endyes");
}

// Two nodes voting in one poll at the same moment lose no vote.
TEST(SclVote, TwoNodesVotingAtOnceLoseNoVote) {
  SclRig a, b;
  b.host.dir = a.dir.path();
  a.dir.write("POLL.SCL", "#VOTE AB VOTES.TXT\r\n");
  auto node = [](SclRig& r, char choice) {
    for (int i = 0; i < 100; ++i) {
      r.type(std::string(1, choice));
      EXPECT_EQ(r.run("POLL.SCL"), 0);
    }
  };
  std::thread other([&] { node(b, 'B'); });
  node(a, 'A');
  other.join();
  EXPECT_EQ(a.dir.read("VOTES.TXT"), "100   50%\r\n100   50%\r\n");
}

// A tally that cannot be written whole (here: files may not grow past a few
// bytes, which binds root as well) leaves the old tally as it was, and the
// caller and the log are told.
TEST(SclVote, AFailedWriteLeavesTheOldTallyAndSaysSo) {
  SclRig r;
  std::string logged;
  set_log_hook(r.rig.io, [&](const char* line) { logged += line; });
  const std::string old = "  3   75%\r\n  1   25%\r\n";
  r.dir.write("POLL.SCL", "#VOTE AB VOTES.TXT\r\n");
  r.dir.write("VOTES.TXT", old);
  r.type("B");
  struct rlimit was {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  struct rlimit small = was;
  small.rlim_cur = 8;
  auto previous = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  r.run("POLL.SCL");
  ::setrlimit(RLIMIT_FSIZE, &was);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(r.dir.read("VOTES.TXT"), old);
  EXPECT_EQ(r.log, "Can't open result file\nError in POLL.SCL at line 1\n");
  EXPECT_NE(logged.find("cannot write " + r.dir.file("VOTES.TXT") + ": "), std::string::npos) << logged;
  size_t files = 0;
  for (auto it = fs::directory_iterator(r.dir.path()); it != fs::directory_iterator(); ++it) ++files;
  EXPECT_EQ(files, 2u);  // no temporary file left

  // The next vote counts on the old tally.
  r.type("B");
  EXPECT_EQ(r.run("POLL.SCL"), 0);
  EXPECT_EQ(r.dir.read("VOTES.TXT"), "  3   60%\r\n  2   40%\r\n");
}

// Two nodes writing answers longer than the output buffer to one file at
// once: every line arrives whole.
TEST(SclRun, TwoNodesWritingToOneFileKeepTheirLinesWhole) {
  SclRig a, b;
  b.host.dir = a.dir.path();
  auto script = [](char c) {
    std::string s = "#ASSIGN $1 \"" + std::string(200, c) + "\"\n#USE OUT.TXT\n#WRITE";
    for (int i = 0; i < 60; ++i) s += " $1";
    return s + " \"\\n\"\n";
  };
  a.dir.write("A.SCL", script('A'));
  a.dir.write("B.SCL", script('B'));
  auto node = [](SclRig& r, const char* name) {
    for (int i = 0; i < 50; ++i) EXPECT_EQ(r.run(name), 0);
  };
  std::thread other([&] { node(b, "B.SCL"); });
  node(a, "A.SCL");
  other.join();
  std::istringstream out(a.dir.read("OUT.TXT"));
  std::map<std::string, int> lines;
  for (std::string line; std::getline(out, line);) ++lines[line];
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[std::string(12000, 'A') + "\r"], 50);
  EXPECT_EQ(lines[std::string(12000, 'B') + "\r"], 50);
}

// An output file that takes nothing (a full disk) fails #WRITE with a
// report, and the script stops there.
TEST(SclRun, AWriteThatFailsIsReported) {
  SclRig r;
  fs::create_symlink("/dev/full", r.dir.file("OUT.TXT"));
  r.dir.write("FULL.SCL", "#USE OUT.TXT\n#WRITE \"answer\\n\"\n#PRINT \"not reached\"\n");
  EXPECT_EQ(r.run("FULL.SCL"), 0);
  EXPECT_EQ(r.log, "Can't write output file\nError in FULL.SCL at line 2\n");
}

}  // namespace
}  // namespace marlin
