// marlin-sysop passwd, run for real: the password asked for twice on a
// terminal that does not show it, or read once from a script; the record
// changed in place and only in its password; and the hint init prints with a
// generated password.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace marlin::e2e {
namespace {

// A program on a pseudo-terminal, read as the sysop sees it.
class OnTerminal : public Terminal {
 public:
  // The base Terminal is built before process_, so its descriptor can only be set in the body,
  // once the process is running and has its pseudo-terminal.
  explicit OnTerminal(std::vector<std::string> argv) : process_({std::move(argv), {}, "", "", true}) {
    fd_ = process_.pty_fd;
  }
  Process& process() { return process_; }

 private:
  Process process_;
};

// The log of a fresh system holds one record of RECORD bytes. The password field starts at byte
// 113 and the checks below take nine bytes of it, 113 to 121.
constexpr size_t RECORD = 281, PASSWORD = 113;

TEST(SysopPasswd, AsksTwiceWithoutEchoAndChangesOnlyThePassword) {
  System system;
  ASSERT_EQ(system.init("Ada Sysop", "OLD1"), 0);
  std::string before = system.read("USERLOG.DAT");
  {
    OnTerminal t({bin_dir() + "/marlin-sysop", "passwd", system.path(), "ada sysop"});
    // Each answer waits for its prompt: keys sent while the terminal still echoes could show up on
    // the screen and fail the check at the end.
    ASSERT_TRUE(t.expect("New password (up to 8 characters): ")) << t.rest();
    t.send("fresh9\r");
    ASSERT_TRUE(t.expect("The same again: ")) << t.rest();
    t.send("fresh9\r");
    ASSERT_TRUE(t.expect("Password set.")) << t.rest();
    EXPECT_EQ(t.process().wait_exit(), 0);
    EXPECT_EQ(t.screen.find("fresh9"), std::string::npos) << "the password was shown: " << t.screen;
  }
  std::string after = system.read("USERLOG.DAT");
  ASSERT_EQ(after.size(), before.size());
  // The answer is stored in capitals and padded with zeros: six characters and three zero bytes.
  // The length is given because a string made from the literal alone would end at the first zero.
  EXPECT_EQ(after.substr(PASSWORD, 9), std::string("FRESH9\0\0\0", 9));
  EXPECT_EQ(after.substr(0, PASSWORD), before.substr(0, PASSWORD));
  // With the check above this covers every byte outside 113 to 121, so a change to any other field
  // of the record fails the test.
  EXPECT_EQ(after.substr(PASSWORD + 9), before.substr(PASSWORD + 9));

  // Two different answers change nothing.
  {
    OnTerminal t({bin_dir() + "/marlin-sysop", "passwd", system.path(), "ADA SYSOP"});
    ASSERT_TRUE(t.expect("New password (up to 8 characters): ")) << t.rest();
    t.send("one\r");
    ASSERT_TRUE(t.expect("The same again: ")) << t.rest();
    t.send("other\r");
    ASSERT_TRUE(t.expect("the two passwords differ")) << t.rest();
    EXPECT_EQ(t.process().wait_exit(), 1);
  }
  // Compared with the log after the first change, so FRESH9 must still be in place.
  EXPECT_EQ(system.read("USERLOG.DAT"), after);
}

TEST(SysopPasswd, FromAScriptAndWhatItRefuses) {
  System system;
  ASSERT_EQ(system.init("Ada Sysop", "OLD1"), 0);
  struct Case {
    std::string name, input;
    int code;
    std::string said;
  } cases[] = {
      {"Ada Sysop", "piped7\n", 0, "Password set."},
      {"Nobody Here", "x\n", 1, "no user named \"NOBODY HERE\""},
      {"Ada Sysop", "far too long\n", 1, "longer than 8 characters"},
      {"Ada Sysop", "", 1, "no password given"},
  };
  // The cases share one system and run in order. Only the first may write, so the check after the
  // loop also shows that the refusals left PIPED7 alone.
  for (const Case& c : cases) {
    system.dir.write("answer", c.input);
    std::string out = system.file("out.log");
    // Removed so that a message from the case before cannot satisfy this one.
    std::remove(out.c_str());
    // The program is $0 and its arguments are $1 to $3, so the blank in the name needs no quoting
    // of its own inside the script.
    Process p({{"/bin/sh", "-c", "exec \"$0\" passwd \"$1\" \"$2\" <\"$3\"", bin_dir() + "/marlin-sysop",
                system.path(), c.name, system.file("answer")},
               {},
               "",
               out});
    EXPECT_EQ(p.wait_exit(), c.code) << c.name << " " << c.input;
    EXPECT_NE(read_file(out).find(c.said), std::string::npos) << read_file(out);
  }
  EXPECT_EQ(system.read("USERLOG.DAT").substr(PASSWORD, 7), std::string("PIPED7\0", 7));
  EXPECT_EQ(system.read("USERLOG.DAT").size(), RECORD);
}

TEST(SysopPasswd, InitTellsHowToSetAForgottenPassword) {
  TempDir dir;
  std::string out = dir.file("out.log");
  Process p({{bin_dir() + "/marlin-sysop", "init", dir.file("bbs"), "--sysop", "Ada Sysop"}, {}, "", out});
  ASSERT_EQ(p.wait_exit(), 0);
  std::string text = read_file(out);
  EXPECT_NE(text.find("Sysop password: "), std::string::npos) << text;
  // The hint must be a command that can be typed as it stands: the same directory, and the name in
  // quotes because it holds a blank.
  EXPECT_NE(text.find("marlin-sysop passwd " + dir.file("bbs") + " \"ADA SYSOP\""), std::string::npos) << text;
}

}  // namespace
}  // namespace marlin::e2e
