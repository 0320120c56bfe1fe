#include "platform/process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/socket.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "platform/fake_line.h"
#include "platform/ip232.h"
#include "platform/line_ip232.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

void write_file(const std::string& path, const std::string& text, bool executable = false) {
  std::ofstream(path, std::ios::binary) << text;
  if (executable) ::chmod(path.c_str(), 0755);
}

TEST(FindProgram, LooksForNamesAlongThePathAndPathsAsTheyStand) {
  TempDir d;
  ::mkdir(d.file("bin").c_str(), 0755);
  // Lookup checks only the file type and the execute permission, so these stubs are never run.
  write_file(d.file("bin/door"), "#!/bin/sh\n", true);
  write_file(d.file("bin/GAME.EXE"), "#!/bin/sh\n", true);
  write_file(d.file("bin/plain"), "not executable\n");
  write_file(d.file("local"), "#!/bin/sh\n", true);
  std::string path = "/nonexistent:" + d.file("bin");

  EXPECT_EQ(find_program("door", "/", path), d.file("bin/door"));
  // Found through the .EXE suffix, after the bare name failed in both directories.
  EXPECT_EQ(find_program("GAME", "/", path), d.file("bin/GAME.EXE"));
  EXPECT_EQ(find_program("plain", "/", path), "");
  EXPECT_EQ(find_program("nosuch", "/", path), "");
  EXPECT_EQ(find_program("", "/", path), "");
  // A bare name is not taken from the working directory; a path is.
  EXPECT_EQ(find_program("local", d.path(), path), "");
  // The directory and name are joined as text, so the "./" stays in the result.
  EXPECT_EQ(find_program("./local", d.path(), path), d.path() + "/./local");
  EXPECT_EQ(find_program(d.file("local"), "/", ""), d.file("local"));
}

// A line whose carrier drops once the program has said something.
class DroppingLine : public FakeLine {
 public:
  // The drop is tied to output rather than time: the script has surely set its trap before it
  // prints, so the hang-up cannot arrive too early.
  bool carrier() override { return output.empty(); }
};

TEST(ProcessRun, CarrierLossHangsUpAndThenKillsTheProgram) {
  TempDir d;
  // The second program ignores the hang-up and has to be killed.
  for (auto [script, code] : {std::pair{"printf x; exec sleep 30\n", 128 + SIGHUP},
                              std::pair{"trap '' HUP; printf x; exec sleep 30\n", 128 + SIGKILL}}) {
    write_file(d.file("s.sh"), script);
    DroppingLine line;
    ProcessOptions o;
    o.dir = d.path();
    o.line = &line;
    o.hangup_grace_ms = 200;
    ProcessResult r = process_run("/bin/sh", {"sh", "s.sh"}, o);
    EXPECT_TRUE(r.carrier_lost);
    EXPECT_EQ(r.exit_code, code) << script;
    // The byte printed before the drop is kept, and nothing is added after it.
    EXPECT_EQ(line.output, "x");
  }
}

TEST(ProcessRun, TheStartWatchEndsAProgramTheCallerNeverAnswers) {
  TempDir d;
  struct Case {
    const char* script;
    std::string caller_sends;
    int code;
    bool never_started;
  };
  const Case cases[] = {
      // Silent caller: asked to end; one that ignores it is killed.
      {"printf x; exec sleep 30\n", "", 128 + SIGTERM, true},
      {"trap '' TERM; printf x; sleep 30\n", "", 128 + SIGKILL, true},
      // A caller who answers: the program runs past the watch to its end.
      {"head -c 1 > /dev/null; sleep 0.6; exit 5\n", "y", 5, false},
  };
  for (const Case& c : cases) {
    write_file(d.file("s.sh"), c.script);
    FakeLine line;
    line.input = c.caller_sends;
    ProcessOptions o;
    o.dir = d.path();
    o.line = &line;
    o.stream = true;
    o.start_watch_ms = 300;
    o.hangup_grace_ms = 200;
    ProcessResult r = process_run("/bin/sh", {"sh", "s.sh"}, o);
    EXPECT_EQ(r.exit_code, c.code) << c.script;
    EXPECT_EQ(r.never_started, c.never_started) << c.script;
    EXPECT_FALSE(r.carrier_lost);
  }
}

TEST(ProcessRun, ProgramGetsOnlyItsStandardDescriptorsAndTheGivenEnvironment) {
  TempDir d;
  int null_fd = ::open("/dev/null", O_RDONLY);
  int leaked = ::dup2(null_fd, 50);  // not close-on-exec
  ::close(null_fd);
  ASSERT_EQ(leaked, 50);
  write_file(d.file("s.sh"),
             "ls /proc/self/fd > fds.txt; printf '%s' \"$PROMPT\" > prompt.txt; "
             "[ -t 0 ] && echo tty > tty.txt; exit 3\n");
  FakeLine line;
  ProcessOptions o;
  o.dir = d.path();
  o.line = &line;
  o.environment = {{"PROMPT", "$p$g"}};
  ProcessResult r = process_run("/bin/sh", {"sh", "s.sh"}, o);
  ::close(leaked);
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_FALSE(r.carrier_lost);
  EXPECT_EQ(d.read("fds.txt").find(std::to_string(leaked) + "\n"), std::string::npos) << d.read("fds.txt");
  EXPECT_EQ(d.read("prompt.txt"), "$p$g");
  EXPECT_EQ(d.read("tty.txt"), "tty\n");
}

TEST(ProcessRun, AStreamLosesNothingAProgramWritesAsItFlushesItsTerminal) {
  // What lrzsz does as it ends: its last bytes, then a flush of its terminal
  // (on a pseudo-terminal that drops what the host has not read yet).
  TempDir d;
  FakeLine line;
  // Ready before the program starts; its return in the output shows that the stream carries both
  // directions.
  line.input = "in";
  ProcessOptions o;
  o.dir = d.path();
  o.line = &line;
  o.stream = true;
  ProcessResult r = process_run(
      "/usr/bin/perl",
      {"perl", "-MPOSIX", "-e",
       "sysread(STDIN, $in, 2); open(T, '>', 'tty.txt') if -t STDIN; syswrite(STDOUT, \"last words $in\"); "
       "tcflush(0, TCIOFLUSH); exit 4"},
      o);
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(line.output, "last words in");
  // The Perl script creates this file only if its standard input is a terminal.
  EXPECT_EQ(::access(d.file("tty.txt").c_str(), F_OK), -1);  // no terminal at all
}

TEST(ProcessRun, AProgramSlowToReadGetsEveryByteTheCallerSent) {
  // An upload faster than the program takes it in: the host holds back
  // rather than dropping what does not fit, however often it looks at the
  // line for carrier meanwhile.
  TempDir d;
  // One end becomes the line, the other plays the caller. Only the line's end is non-blocking, so
  // the caller's sends wait whenever the buffers are full.
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  ::fcntl(sv[0], F_SETFL, ::fcntl(sv[0], F_GETFL) | O_NONBLOCK);
  Ip232Line line(sv[0]);
  std::string sent;
  // At least 2097152 bytes, far more than the relay's 65536 byte backlog, so it has to hold back.
  // Running numbers make a lost or reordered stretch show up in the comparison.
  for (int i = 0; sent.size() < (2u << 20); ++i) sent += std::to_string(i) + ",";
  const std::string up = ip232_control(IP232_CARRIER);
  // The carrier must be up before the run, or the relay would hang up on its first pass.
  ASSERT_EQ(::write(sv[1], up.data(), up.size()), static_cast<ssize_t>(up.size()));
  ASSERT_TRUE(line.carrier());
  // Sends from its own thread because process_run occupies this one until the program ends.
  std::thread caller([&] {
    std::string wire;
    ip232_encode(reinterpret_cast<const uint8_t*>(sent.data()), sent.size(), wire);
    for (size_t done = 0; done < wire.size();) {
      ssize_t w = ::send(sv[1], wire.data() + done, wire.size() - done, MSG_NOSIGNAL);
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
  });
  ProcessOptions o;
  o.dir = d.path();
  o.line = &line;
  o.stream = true;
  ProcessResult r = process_run(
      "/bin/sh", {"sh", "-c", "sleep 0.5; exec timeout 10 head -c " + std::to_string(sent.size()) + " > got.bin"}, o);
  ::shutdown(sv[1], SHUT_RDWR);
  // The shutdown before this makes a send that is still blocked fail, so the join cannot hang.
  caller.join();
  ::close(sv[1]);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(r.carrier_lost);
  std::string got = d.read("got.bin");
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent) << "the program got the upload changed";
}

TEST(ProcessRun, AProgramGetsTheEnvironmentGivenAndNothingOfTheHosts) {
  TempDir d;
  ::setenv("SSH_ORIGINAL_COMMAND", "touch pwned", 1);
  ::setenv("MARLIN_PROBE", "host setting", 1);
  ProcessOptions o;
  o.dir = d.path();
  // The last of a name given twice counts; a name that cannot be one is left out.
  o.environment = {{"A", "1"}, {"B", "x=y"}, {"A", "2"}, {"", "empty"}, {"C=D", "e"}};
  ProcessResult r = process_run(
      "/usr/bin/perl",
      {"perl", "-e", "open(F, '>', 'env.txt'); print F map { \"$_=$ENV{$_}\\n\" } sort keys %ENV"}, o);
  ::unsetenv("SSH_ORIGINAL_COMMAND");
  ::unsetenv("MARLIN_PROBE");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(d.read("env.txt"), "A=2\nB=x=y\n");
}

TEST(ProcessRun, AProgramThatCannotBeStartedGivesMinusOne) {
  TempDir d;
  // The file is executable but its interpreter is missing, so the failure comes from the exec
  // itself.
  write_file(d.file("noexec"), "#!/nonexistent/interpreter\n", true);
  ProcessOptions o;
  o.dir = d.path();
  EXPECT_EQ(process_run(d.file("noexec"), {"noexec"}, o).exit_code, -1);
  // Here chdir fails before the exec; /bin/true would otherwise give 0.
  o.dir = d.file("missing-dir");
  EXPECT_EQ(process_run("/bin/true", {"true"}, o).exit_code, -1);
}

}  // namespace
}  // namespace marlin
