/*
 * Checks the door files that tell an external program who is calling, both as text and on disk.
 * The fixture sets up one fixed caller and clock in a TestSystem. The text tests pass that state
 * through door_info and compare what the text builders make of it, while the disk tests go through
 * write_drop_files or run_external and read the results back from ts.dir. Each test changes the
 * session before these calls, since the files describe the state at that moment. The last two
 * tests put something in the way of a write and look for the log entry.
 */
#include "session/drop_files.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <tuple>

#include "io/io.h"
#include "session/external.h"
#include "session/testing.h"

namespace marlin {
namespace {

// Read in binary so that the CR LF line ends stay as stored. A file that cannot be opened gives an
// empty string, which then fails the comparison.
std::string expected(const std::string& name) {
  std::ifstream in(std::string(MARLIN_SOURCE_DIR) + "/src/session/testdata/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One line of a DOS text (numbered from 1).
std::string line_of(const std::string& text, int n) {
  // The loop steps over n - 1 line ends, so the text must hold at least that many. For
  // "a\r\nb\r\n" and n = 2 the first end is found at 1, start becomes 3, and the next end at 4
  // leaves the one character "b".
  size_t start = 0;
  for (int i = 1; i < n; ++i) start = text.find("\r\n", start) + 2;
  return text.substr(start, text.find("\r\n", start) - start);
}

// A caller at 9600 on node 2, thirty minutes left, logged on at 14:00:00 and
// looked at five and a half minutes later.
struct DropFiles : ::testing::Test {
  DropFiles() {
    Bbs& b = ts.bbs;
    // The failure tests read SYSLOG.TXT, so logging has to go to a file.
    b.config.system.log_flags = LOG_TO_FILE;
    b.config.system.system_name = "HARBOUR LIGHTS";
    b.session.sysop_name = "MARY SYSOP";
    // A speed above zero, together with the line attached below, makes this a remote session to
    // run_external.
    b.session.session_baud = 9600;
    b.session.node_number = 2;
    b.session.connect_time = "14:00:00";
    ts.clock.set(2026, 12, 22, 14, 5, 30);
    ts.attach_line();
    time_limit_start(b.io, 30);
    b.userlog.current = 4;
    b.user.set_name("JOHN SMITH");
    b.user.set_city_state("BOSTON, MA");
    b.user.set_phone_number("617-555-0100");
    b.user.set_password("SECRET");
    b.user.set_privilege_level(20);
    b.user.set_terminal_flags(TERM_ANSI_COLOR | TERM_IBM_GRAPHICS);
    b.user.set_terminal_lines(25);
    b.user.set_terminal_width(0);  // none set: 80
    b.user.set_user_flags(USER_EXPERT);
    b.user.set_total_logons(12);
    b.user.set_files_uploaded(3);
    b.user.set_files_downloaded(5);
    b.user.set_msgs_sent(7);
    b.previous_call = PreviousCall{PackedDate{12, 20, 26}, PackedTime{21, 15, 0}};
    b.tasks.chosen = true;
    b.tasks.time = "23:30";
  }
  TestSystem ts;
};

TEST_F(DropFiles, TextsOfARemoteCallMatchTheHandWrittenFiles) {
  // Nothing is written here, so the path need not exist; a fixed one keeps the text the same on
  // whatever machine the test runs.
  ts.bbs.session.home_dir = "/srv/marlin";
  DoorInfo d = door_info(ts.bbs);
  EXPECT_EQ(door_sys_text(d), expected("DOOR.SYS"));
  EXPECT_EQ(door32_sys_text(d), expected("DOOR32.SYS"));
  EXPECT_EQ(chain_txt_text(d), expected("CHAIN.TXT"));
  // The caller's password is never handed to a door.
  EXPECT_EQ(door_sys_text(d).find("SECRET"), std::string::npos);
}

TEST_F(DropFiles, ALocalSessionWithoutLimitOrTask) {
  Bbs& b = ts.bbs;
  b.session.session_baud = 0;
  b.session.com_port = 2;
  b.session.user_is_sysop = true;
  session_set_port(b.io, nullptr);
  time_limit_start(b.io, 0);
  b.tasks.chosen = false;
  b.user.set_terminal_flags(0);
  b.user.set_terminal_lines(0);
  DoorInfo d = door_info(b);
  std::string sys = door_sys_text(d), d32 = door32_sys_text(d), chain = chain_txt_text(d);
  struct Case {
    const std::string& text;
    int line;
    const char* want;
  } cases[] = {
      {sys, 1, "COM0:"}, {sys, 2, "0"},     {sys, 18, "84000"}, {sys, 19, "1400"}, {sys, 20, "NG"},
      {sys, 21, "24"},   {sys, 37, "00:00"}, {sys, 38, "N"},
      {d32, 1, "0"},     {d32, 3, "0"},     {d32, 9, "1400"},   {d32, 10, "0"},
      {chain, 12, "1"},  {chain, 13, "1"},  {chain, 14, "0"},   {chain, 15, "0"},  {chain, 20, "KB"},
      {chain, 21, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(line_of(c.text, c.line), c.want) << "line " << c.line;
}

TEST_F(DropFiles, AProgramFindsDorinfoWhereItRunsAndTheOthersInItsNodesDirectory) {
  // run_program looks sh up in this PATH and falls back to an empty one, not to the default that
  // program_environment hands to programs.
  ts.env.set("PATH", "/usr/bin:/bin");
  session_set_port(ts.bbs.io, nullptr);  // run locally: the program needs no relay
  ts.bbs.session.session_baud = 0;
  ::mkdir(ts.dir.file("doors").c_str(), 0755);
  ts.bbs.session.work_dir = ts.dir.file("doors");
  // The directory comes to the program both as %W and in its environment.
  ts.dir.write("doors/look.sh",
               "cat DORINFO2.DEF \"$DOOR_SYS\" \"$DOOR32_SYS\" \"$CHAIN_TXT\" > seen.txt\n"
               "printf '%s|%s|%s' \"$1\" \"$DOOR_DIR\" \"$DORINFO\" > dirs.txt\n");
  run_external(ts.bbs, "sh look.sh %W");
  EXPECT_EQ(ts.bbs.session.last_exit_code, 0);
  const std::string node = ts.dir.file("NODE2/");
  EXPECT_EQ(ts.dir.read("doors/dirs.txt"), node + "|" + node + "|" + ts.dir.file("doors/DORINFO2.DEF"));
  std::string seen = ts.dir.read("doors/seen.txt");
  // cat joins the four files, so the sizes add up only if the program could read as much as is on
  // disk now; that needs the files written before it starts.
  EXPECT_EQ(seen.size(), ts.dir.read("doors/DORINFO2.DEF").size() + ts.dir.read("NODE2/DOOR.SYS").size() +
                             ts.dir.read("NODE2/DOOR32.SYS").size() + ts.dir.read("NODE2/CHAIN.TXT").size());
  EXPECT_EQ(line_of(ts.dir.read("NODE2/DOOR.SYS"), 10), "JOHN SMITH");
  // Nothing a door at another node could read in the shared directories.
  for (const char* f : {"doors/DOOR.SYS", "doors/DOOR32.SYS", "doors/CHAIN.TXT", "DOOR.SYS"})
    EXPECT_NE(::access(ts.dir.file(f).c_str(), F_OK), 0) << f;
}

TEST_F(DropFiles, EachNodeWritesItsOwnCaller) {
  ASSERT_TRUE(write_drop_files(ts.bbs));
  // Only the node number and the caller change between the two writes, so the first node's files
  // must come through the second write untouched.
  ts.bbs.session.node_number = 3;
  ts.bbs.user.set_name("JANE DOE");
  ts.bbs.user.set_privilege_level(40);
  ASSERT_TRUE(write_drop_files(ts.bbs));
  for (auto [node, name, level] : {std::tuple{"NODE2/", "JOHN SMITH", "20"}, std::tuple{"NODE3/", "JANE DOE", "40"}}) {
    const std::string dir = node;
    EXPECT_EQ(line_of(ts.dir.read(dir + "DOOR.SYS"), 10), name);
    EXPECT_EQ(line_of(ts.dir.read(dir + "DOOR.SYS"), 15), level);
    EXPECT_EQ(line_of(ts.dir.read(dir + "DOOR32.SYS"), 6), name);
    EXPECT_EQ(line_of(ts.dir.read(dir + "CHAIN.TXT"), 11), level);
  }
}

TEST_F(DropFiles, AFileThatCannotBeWrittenIsLoggedAndTheOthersAreStillWritten) {
  ::mkdir(ts.dir.file("NODE2").c_str(), 0755);
  ::mkdir(ts.dir.file("NODE2/DOOR32.SYS").c_str(), 0755);  // in the way of the rename
  // One failed file makes the whole result false, though the two others are written.
  EXPECT_FALSE(write_drop_files(ts.bbs));
  EXPECT_NE(unix_line_ends(ts.dir.read("SYSLOG.TXT")).find("Can't create new DOOR32.SYS file\n"), std::string::npos);
  EXPECT_EQ(line_of(ts.dir.read("NODE2/DOOR.SYS"), 4), "2");
  EXPECT_EQ(line_of(ts.dir.read("NODE2/CHAIN.TXT"), 32), "2");
}

TEST_F(DropFiles, ANodeDirectoryThatCannotBeMadeIsLoggedAsItsFiles) {
  // A plain file of that name keeps the directory from being made, so none of the three files has
  // a place to go and each gets its own log entry.
  ts.dir.write("NODE2", "a file in the way");
  EXPECT_FALSE(write_drop_files(ts.bbs));
  std::string log = unix_line_ends(ts.dir.read("SYSLOG.TXT"));
  for (const char* f : {"DOOR.SYS", "DOOR32.SYS", "CHAIN.TXT"})
    EXPECT_NE(log.find("Can't create new " + std::string(f) + " file\n"), std::string::npos) << f;
}

}  // namespace
}  // namespace marlin
