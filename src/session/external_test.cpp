/*
 * Checks how a command line becomes a running program: the splitting into words, the door file,
 * the environment built for the program and what the session looks like afterwards. Most tests
 * write a small shell script into ts.dir, run it as a real process with run_external, and read
 * back the files in which the script recorded what it saw. The fixture starts as a local session;
 * a test makes it a remote call by attaching a line and setting a speed, both before the run.
 * Settings in ts.env stand for the host's environment, from which program_environment picks.
 */
#include "session/external.h"
#include "platform/dos_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "io/io.h"
#include "data/config.h"
#include "session/macros.h"
#include "session/testing.h"

namespace marlin {
namespace {

// A piece after the last `end` is kept, but a text that finishes with `end` gives no extra empty
// entry: "a\n\nb" gives "a", "", "b", and "a\n" gives just "a". `end` must not be empty, or the
// loop would not move forward.
std::vector<std::string> lines_of(const std::string& text, const std::string& end = "\n") {
  std::vector<std::string> out;
  size_t start = 0, p;
  while ((p = text.find(end, start)) != std::string::npos) {
    out.push_back(text.substr(start, p - start));
    start = p + end.size();
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

TEST(SplitCommand, EachSpaceEndsAWord) {
  using V = std::vector<std::string>;
  EXPECT_EQ(split_command("door.exe a b"), (V{"door.exe", "a", "b"}));
  EXPECT_EQ(split_command("door  b"), (V{"door", "", "b"}));
  EXPECT_EQ(split_command("door "), (V{"door", ""}));
  EXPECT_EQ(split_command("door"), (V{"door"}));
  std::string many = "p";
  for (int i = 0; i < 100; ++i) many += " w" + std::to_string(i);
  // The line has 101 words, p and w0 to w99. The limit of 79 leaves p and the 78 words w0 to w77;
  // the rest is dropped, not joined to the last word.
  V words = split_command(many);
  ASSERT_EQ(words.size(), COMMAND_WORDS_MAX);
  EXPECT_EQ(words.back(), "w77");
}

struct ExternalFixture : ::testing::Test {
  ExternalFixture() {
    Bbs& b = ts.bbs;
    b.config.system.log_flags = LOG_TO_FILE;
    b.config.system.system_name = "HARBOUR LIGHTS";
    b.session.sysop_name = "MARY SYSOP";
    b.user.set_name("JOHN SMITH");
    b.session.logon_name = "JOHN SMITH";
    b.user.set_city_state("BOSTON, MA");
    b.user.set_privilege_level(20);
    b.user.set_terminal_flags(TERM_IBM_GRAPHICS);
    ts.env.set("PATH", "/usr/bin:/bin");
  }
  // The scripts are run as "sh <name>", so they need no execute permission.
  void script(const std::string& name, const std::string& text) { ts.dir.write(name, text); }
  // Reads the log afresh at each call, with its line ends made plain "\n" so that a search can
  // include the end of an entry.
  std::string syslog() { return unix_line_ends(ts.dir.read("SYSLOG.TXT")); }
  TestSystem ts;
};

TEST_F(ExternalFixture, DoorFileOfALocalSession) {
  ts.bbs.session.sysop_name = "SYSOP";  // no space: empty last name
  ASSERT_TRUE(write_door_file(ts.bbs));
  std::string text = ts.dir.read("DORINFO1.DEF");
  // No speed is set, which gives COM0 and "0 BAUD", and no time limit was started, which gives the
  // 0 at the end.
  std::vector<std::string> expected = {"HARBOUR LIGHTS", "SYSOP", "", "COM0", "0 BAUD,N,8,1", "0", "JOHN",
                                       "SMITH", "BOSTON, MA", "1", "20", "0"};
  EXPECT_EQ(lines_of(text, "\r\n"), expected);
  // lines_of returns the same entries with or without a final line end, so that one is checked
  // here.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(ExternalFixture, DoorFileOfARemoteSessionIsNamedAfterTheNode) {
  ts.attach_line();
  ts.bbs.session.session_baud = 2400;
  ts.bbs.session.com_port = 2;
  ts.bbs.session.node_number = 3;
  ts.bbs.user.set_terminal_flags(0);
  time_limit_start(ts.bbs.io, 30);
  ASSERT_TRUE(write_door_file(ts.bbs));
  std::vector<std::string> l = lines_of(ts.dir.read("DORINFO3.DEF"), "\r\n");
  // Stops the test here on a short file, before the indexes below reach past the end.
  ASSERT_EQ(l.size(), 12u);
  EXPECT_EQ(l[1], "MARY");
  EXPECT_EQ(l[2], "SYSOP");
  EXPECT_EQ(l[3], "COM2");
  EXPECT_EQ(l[4], "2400 BAUD,N,8,1");
  EXPECT_EQ(l[9], "0");
  // Thirty minutes were given; 29 passes too, for a minute already begun.
  EXPECT_TRUE(l[11] == "30" || l[11] == "29") << l[11];
  EXPECT_TRUE(ts.line->output.empty());  // the door file does not talk to the port
}

TEST_F(ExternalFixture, DoorFileThatCannotBeCreatedIsLogged) {
  ::mkdir(ts.dir.file("DORINFO1.DEF").c_str(), 0755);  // in the way of the rename
  // The text is written under a temporary name first, and a file cannot be renamed over a
  // directory, so the failure comes at that last step.
  EXPECT_FALSE(write_door_file(ts.bbs));
  EXPECT_NE(syslog().find("Can't create new DORINFO1.DEF file\n"), std::string::npos);
}

TEST_F(ExternalFixture, RunsAProgramWithItsArgumentsPromptAndDoorFile) {
  script("door.sh",
         "printf '%s\\n' \"$@\" > args.txt\n"
         "printf '%s' \"$PROMPT\" > prompt.txt\n"
         "cp DORINFO1.DEF seen.def\n"
         "exit 7\n");
  ts.env.set("PROMPT", "$p$g");
  // The two blanks make an empty word between them, which reaches the script as an empty second
  // argument and shows as the blank line in args.txt.
  run_external(ts.bbs, "sh door.sh one  three");
  EXPECT_EQ(ts.bbs.session.last_exit_code, 7);
  EXPECT_EQ(ts.dir.read("args.txt"), "one\n\nthree\n");
  EXPECT_EQ(ts.dir.read("prompt.txt"), EXTERNAL_PROMPT);
  // The prompt is changed for the run alone; the saved value has to be back once run_external
  // returns.
  EXPECT_EQ(ts.env.vars["PROMPT"], "$p$g");
  EXPECT_FALSE(ts.dir.read("seen.def").empty());
  // The log entry is put together from the expanded words with one blank between them, so the
  // empty word brings back both blanks.
  EXPECT_NE(syslog().find("EXECUTE: sh door.sh one  three\n"), std::string::npos);
  EXPECT_NE(syslog().find("EXIT CODE = 7\n"), std::string::npos);
}

TEST_F(ExternalFixture, AnAbsentPromptEndsUpEmpty) {
  run_external(ts.bbs, "true");
  EXPECT_EQ(ts.bbs.session.last_exit_code, 0);
  // prompt_save cannot tell an unset PROMPT from an empty one, so restoring leaves the variable
  // set but empty.
  ASSERT_TRUE(ts.env.get("PROMPT").has_value());
  EXPECT_EQ(*ts.env.get("PROMPT"), "");
}

TEST_F(ExternalFixture, HostileMacroValuesReachTheProgramOnlyAsArgumentText) {
  std::string name = "A\"B';C|D$(touch pwned)`touch pwned2`";
  // The first 31 characters end within the second touch command, at "touch pw", as the expected
  // text below shows.
  ts.bbs.user.set_name(name.substr(0, 31));
  ts.bbs.session.logon_name = ts.bbs.user.name();
  ts.bbs.user.set_city_state("X;Y && touch pwned3 > Z");
  script("args.sh", "printf '%s\\n' \"$@\" > args.txt\n");
  // The line is split before the macros are expanded, so it stays four words although both values
  // contain blanks.
  run_external(ts.bbs, "sh args.sh %U %S");
  EXPECT_EQ(ts.bbs.session.last_exit_code, 0);
  // Each value is one argument, blanks and all; nothing in it acts.
  std::string expected = "A\"B';C|D$(touch pwned)`touch pw\nX;Y && touch pwned3 > Z\n";
  EXPECT_EQ(ts.dir.read("args.txt"), expected);
  // Files that would turn up had a shell acted on the values: three from the touch commands, Z
  // from the redirection.
  for (const char* f : {"pwned", "pwned2", "pwned3", "Z"})
    EXPECT_FALSE(file_exists(ts.dir.file(f))) << f;
}

TEST_F(ExternalFixture, AProgramThatCannotBeFoundGivesMinusOne) {
  run_external(ts.bbs, "no-such-program-anywhere x");
  EXPECT_EQ(ts.bbs.session.last_exit_code, -1);
  EXPECT_NE(syslog().find("EXIT CODE = -1\n"), std::string::npos);
  // An empty line splits into one empty word, which run_program turns down before it searches for
  // a program.
  run_external(ts.bbs, "");
  EXPECT_EQ(ts.bbs.session.last_exit_code, -1);
}

TEST_F(ExternalFixture, AProgramNamedByDriveLetterIsFoundThroughTheSessionsEnvironment) {
  ::mkdir(ts.dir.file("d_drive").c_str(), 0755);
  ::mkdir(ts.dir.file("d_drive/Doors").c_str(), 0755);
  // Started directly and not through sh, so it needs its first line and the execute permission set
  // below.
  script("d_drive/Doors/run.sh", "#!/bin/sh\nexit 5\n");
  ::chmod(ts.dir.file("d_drive/Doors/run.sh").c_str(), 0755);
  ts.env.set("MARLIN_DRIVE_D", ts.dir.file("d_drive"));
  // The backslashes mark a DOS name, so it is resolved through MARLIN_DRIVE_D. The directory and
  // file on disk are spelled Doors and run.sh, so the match has to ignore case.
  run_external(ts.bbs, "D:\\DOORS\\RUN.SH");
  EXPECT_EQ(ts.bbs.session.last_exit_code, 5);
}

TEST_F(ExternalFixture, WorkDirFollowsTheProgramWhileSystemFilesStayHome) {
  ::mkdir(ts.dir.file("sub").c_str(), 0755);
  // The program stays a moment in its new directory, as a shell would.
  script("cd.sh", "cd sub && exec sleep 0.3\n");
  run_external(ts.bbs, "sh cd.sh");
  EXPECT_EQ(ts.bbs.session.work_dir, ts.dir.file("sub"));
  // The next program starts there; the log is still written at home.
  script("pwd.sh", "pwd > here.txt\n");
  // The script lies in the home directory, one level above the new work_dir, hence the "../".
  run_external(ts.bbs, "sh ../pwd.sh");
  EXPECT_EQ(ts.bbs.session.last_exit_code, 0);
  // The door file goes where the program starts, so it has moved along with work_dir.
  EXPECT_TRUE(file_exists(ts.dir.file("sub/DORINFO1.DEF")));
  EXPECT_EQ(ts.dir.read("sub/here.txt"), ts.dir.file("sub") + "\n");
  EXPECT_NE(syslog().find("EXIT CODE = 0\n"), std::string::npos);
  EXPECT_FALSE(file_exists(ts.dir.file("sub/SYSLOG.TXT")));
}

TEST_F(ExternalFixture, RemoteProgramTalksToTheCallerBinaryClean) {
  FakeLine& line = ts.attach_line();
  ts.bbs.session.session_baud = 2400;
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  ts.dir.write("bytes.bin", all);
  line.input = all;
  // head stops after 256 bytes; reading to the end of input would keep the script waiting on a
  // line that stays open.
  script("relay.sh", "cat bytes.bin; head -c 256 > in.bin\n");
  run_external(ts.bbs, "sh relay.sh");
  EXPECT_EQ(ts.bbs.session.last_exit_code, 0);
  // The output holds each byte value once and in order, so a byte changed, dropped or added by the
  // host would show.
  EXPECT_EQ(line.output, all);
  EXPECT_EQ(ts.dir.read("in.bin"), all);
  // The session takes the line back with its carrier watched.
  EXPECT_TRUE(input_option(ts.bbs.io, OPTION_GET, IN_CHECK_CARRIER, 0));
  // run_external sets this to 3 before the program starts and must put it back to 0 afterwards.
  EXPECT_EQ(ts.bbs.io.port->control_at_close, 0);
}

// A line whose carrier drops once the program has said something.
class DroppingLine : public FakeLine {
 public:
  // The carrier holds until the first byte is sent, so the "x" printed by the script is what drops
  // it.
  bool carrier() override { return output.empty(); }
};

TEST_F(ExternalFixture, CarrierLostMidRunEndsTheProgramAndThenTheCall) {
  ts.line = std::make_unique<DroppingLine>();
  // The port is opened on *ts.line, so the new line must be in place first and stay there as long
  // as the port is used.
  session_set_port(ts.bbs.io, serial_open_line(ts.clock, *ts.line, 1));
  ts.bbs.session.session_baud = 2400;
  // Left alone, sleep would end after 30 seconds with code 0, so a nonzero code shows that the
  // program was ended early.
  script("hold.sh", "printf x; exec sleep 30\n");
  run_external(ts.bbs, "sh hold.sh");
  EXPECT_NE(ts.bbs.session.last_exit_code, 0);
  try {
    // run_external itself returns normally after the loss; the call ends at the next look at the
    // carrier, by the exception thrown here.
    session_supervise(ts.bbs.io);
    FAIL() << "the lost carrier went unnoticed";
  } catch (const EndCall& e) {
    EXPECT_EQ(e.reason, END_LOST_CARRIER);
  }
}

// What an SSH caller's client and the host's service put in the host's
// environment, beside what a program is to see.
void host_environment(FakeEnvironment& env) {
  // The first seven variables are not among those program_environment picks.
  env.set("SSH_ORIGINAL_COMMAND", "touch pwned");
  env.set("SSH_CONNECTION", "192.0.2.7 50000 192.0.2.1 22");
  env.set("SSH_AUTH_SOCK", "/tmp/agent.sock");
  env.set("LC_ALL", "xx_XX.UTF-8");
  env.set("LC_CTYPE", "C");
  env.set("MARLIN_COM1", "stdio");
  env.set("LD_PRELOAD", "/tmp/evil.so");
  // These five are picked from the host for a local session.
  env.set("HOME", "/var/lib/marlin");
  env.set("USER", "bbs");
  env.set("TERM", "xterm");
  env.set("LANG", "en_GB.UTF-8");
  env.set("TZ", "Europe/London");
}

TEST_F(ExternalFixture, AProgramGetsItsOwnEnvironmentNotTheHosts) {
  host_environment(ts.env);
  // Of the three names one gets through: NOT-A-NAME is refused for its hyphens, and UNSET_ONE is a
  // valid name with no value in the host's environment.
  ts.env.set("MARLIN_DOOR_ENV", "DOSEMU_CONF, NOT-A-NAME UNSET_ONE");
  ts.env.set("DOSEMU_CONF", "/etc/dosemu.conf");
  ts.bbs.session.node_number = 2;
  script("env.sh", "env > env.txt\n");
  run_external(ts.bbs, "sh env.sh");
  ASSERT_EQ(ts.bbs.session.last_exit_code, 0);
  std::string seen = ts.dir.read("env.txt");
  // Each text is searched for anywhere in the output, so it must not occur in a value either.
  for (const char* gone : {"SSH_", "LC_", "MARLIN_", "LD_PRELOAD=", "UNSET_ONE"})
    EXPECT_EQ(seen.find(gone), std::string::npos) << gone << " reached the program:\n" << seen;
  const std::string node = ts.dir.file("NODE2/");
  // The line end in each entry makes the value match to its end: "NODE=2\n" is not found in
  // "NODE=23\n".
  for (const std::string& want : std::vector<std::string>{
           "PATH=/usr/bin:/bin\n", "HOME=/var/lib/marlin\n", "USER=bbs\n", "TZ=Europe/London\n", "TERM=xterm\n",
        "LANG=en_GB.UTF-8\n", std::string("PROMPT=") + EXTERNAL_PROMPT + "\n", "DOSEMU_CONF=/etc/dosemu.conf\n",
        "NODE=2\n", "DOOR_DIR=" + node + "\n", "DORINFO=" + ts.dir.file("DORINFO2.DEF") + "\n",
        "DOOR_SYS=" + node + "DOOR.SYS\n", "DOOR32_SYS=" + node + "DOOR32.SYS\n",
        "CHAIN_TXT=" + node + "CHAIN.TXT\n"})
    EXPECT_NE(seen.find(want), std::string::npos) << want << "missing:\n" << seen;
}

TEST_F(ExternalFixture, TheTerminalOfARemoteCallersProgramIsTheCallers) {
  // The host's own TERM and LANG are set, so a value taken from there and not from the caller
  // would show.
  host_environment(ts.env);
  ts.attach_line();
  ts.bbs.session.session_baud = 9600;
  // Builds the environment anew at each call, so it follows the settings made just before; a name
  // that is not there gives an empty string.
  auto value = [this](const std::string& name) {
    std::string v;
    for (const auto& [n, val] : program_environment(ts.bbs))
      if (n == name) v = val;
    return v;
  };
  struct Case {
    const char* type;     // what the caller's terminal said of itself
    uint16_t flags;       // the caller's terminal settings
    bool utf8;
    const char* term;
    const char* lang;
  } cases[] = {
      {"xterm-256color", 0, true, "xterm-256color", "C.UTF-8"},
      {"", TERM_ANSI_COLOR, false, "ansi", "C"},       // a modem caller: the settings tell
      {"", 0, false, "dumb", "C"},
      {"../../tmp/x", TERM_ANSI_COLOR, true, "ansi", "C.UTF-8"},  // not a terminal's name
      {"vt100;rm", 0, false, "dumb", "C"},
  };
  for (const Case& c : cases) {
    ts.bbs.session.caller_terminal_type = c.type;
    ts.bbs.user.set_terminal_flags(c.flags);
    TerminalSettings caller;
    caller.flags = c.utf8 ? TERM_UTF8 : 0;
    // LANG depends on the UTF-8 state kept in the io layer, which is set through this call and not
    // through the user's flags.
    apply_terminal_settings(ts.bbs.io, caller);
    EXPECT_EQ(value("TERM"), c.term) << c.type;
    EXPECT_EQ(value("LANG"), c.lang) << c.type;
  }
  // Without a HOME or PATH of the host's the program still has both.
  ts.env.unset("HOME");
  ts.env.unset("PATH");
  // HOME came from host_environment and PATH from the fixture; with both gone, the fallbacks in
  // program_environment apply.
  EXPECT_EQ(value("HOME"), ts.bbs.session.home_dir);
  EXPECT_EQ(value("PATH"), "/usr/local/bin:/usr/bin:/bin");
}

}  // namespace
}  // namespace marlin
