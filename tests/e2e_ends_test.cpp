// End to end: the ways a run ends other than a logoff, with the real host and
// modem: a caller who hangs up, the time limit and the input time-out on the
// accelerated clock, a scheduled task, and the run script acting on the
// codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "e2e_support.h"
#include "data/config.h"
#include "data/user_record.h"

namespace marlin::e2e {
namespace {

// A second user with a time limit, written with the record's own encoder.
void add_user(System& system, const std::string& name, const std::string& password, int16_t time_limit) {
  UserRecord r;
  r.set_name(name);
  r.set_password(password);
  r.set_privilege_level(10);
  r.set_time_limit(time_limit);
  r.set_terminal_flags(TERM_LINE_FEEDS);
  r.set_terminal_width(80);
  r.set_terminal_lines(24);
  std::string users = system.read("USERLOG.DAT");
  users.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
  system.dir.write("USERLOG.DAT", users);
}

bool exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

class EndsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(system.init("SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
  }
  // The run script over the system, headless, its modem on any free telnet
  // port, its output in run.log.
  Process::Spec run_script(const std::string& bin, const std::vector<std::string>& args = {},
                           const std::vector<std::string>& env = {}) {
    Process::Spec spec{{"/bin/bash", source_dir() + "/scripts/run.sh", system.path()},
                       {"MARLIN_BIN_DIR=" + bin, "MARLIN_TELNET=127.0.0.1:0", "MARLIN_CONSOLE=headless"},
                       system.path(),
                       system.file("run.log")};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env.insert(spec.env.end(), env.begin(), env.end());
    return spec;
  }
  void start_modem() {
    modem = std::make_unique<Modem>(system);
    ASSERT_GT(modem->telnet_port, 0) << read_file(modem->log);
  }
  std::unique_ptr<Host> start_host(const std::string& clock = "") {
    auto host = std::make_unique<Host>(system, *modem, clock);
    EXPECT_TRUE(system.syslog_has("SYSTEM READY FOR ACCESS ON"))
        << "host log:\n" << system.read("host.log") << "\nsyslog:\n" << system.syslog();
    return host;
  }
  void set_input_timeout(uint16_t minutes) {
    Config config;
    config_load(config, system.file("CONFIG.DAT"));
    config.system.input_timeout_minutes = minutes;
    config.system.image = config.system.encode();
    std::vector<uint8_t> bytes = config_encode(config);
    system.dir.write("CONFIG.DAT", std::string(bytes.begin(), bytes.end()));
  }
  // Name (one line, last name left empty) and password of a known user.
  void log_on(Caller& caller, const std::string& first, const std::string& last,
              const std::string& password) {
    ASSERT_EQ(dialogue(caller, log_on_steps(first, last, password)), "");
    ASSERT_TRUE(caller.expect("Welcome aboard!")) << caller.rest();  // LOGON1.TXT
    ASSERT_TRUE(caller.expect("Press <ENTER> to Continue: ")) << caller.rest();
    caller.send("\r");
  }

  System system;
  std::unique_ptr<Modem> modem;
};

TEST_F(EndsTest, ACallerWhoHangsUpMidMenuIsLostCarrier) {
  start_modem();
  auto host = start_host();
  {
    Caller caller(modem->telnet_port);
    log_on(caller, "SYSOP", "", "SECRET");
    ASSERT_TRUE(caller.expect("Check for personal mail now <Y,n>? ")) << caller.rest();
    caller.send("N");
    ASSERT_TRUE(caller.expect("Main menu command: ")) << caller.rest();
    caller.send("U");
    ASSERT_TRUE(caller.expect("User command: ")) << caller.rest();
  }  // hangs up
  EXPECT_EQ(host->process.wait_exit(), 2);
  std::string log = system.syslog();
  EXPECT_NE(log.find("** LOST CARRIER **"), std::string::npos) << log;
  EXPECT_NE(log.find("** CALL TERMINATED **"), std::string::npos) << log;
  EXPECT_EQ(system.read("CALLERS.DAT").size(), 8u);
}

TEST(EndToEnd, TheTimeLimitEndsTheCallWithItsWarning) {
  // A limit of one minute ends the call as soon as less than a whole minute
  // is left, before the two-minute warning could come. Four minutes leave a
  // clear minute after the password before the warning is due.
  struct Case {
    int16_t minutes;
    bool two_minute_warning;
  } cases[] = {{4, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("time limit " + std::to_string(c.minutes));
    System system;
    ASSERT_EQ(system.init("SYSOP", "SECRET"), 0);
    add_user(system, "TIMED USER", "PW", c.minutes);
    Modem modem(system);
    ASSERT_GT(modem.telnet_port, 0) << read_file(modem.log);
    Host host(system, modem, "x20");  // a minute in three seconds
    ASSERT_TRUE(system.syslog_has("SYSTEM READY FOR ACCESS ON")) << system.read("host.log");
    Caller caller(modem.telnet_port);
    // With one minute only the name is typed.
    Steps steps = log_on_steps("TIMED", "USER", "PW");
    if (!c.two_minute_warning) steps.resize(2);
    ASSERT_EQ(dialogue(caller, steps), "");
    if (c.two_minute_warning) {
      ASSERT_TRUE(caller.expect("** WARNING: TIME LIMIT WILL EXPIRE IN TWO MINUTES **")) << caller.rest();
    }
    ASSERT_TRUE(caller.expect("** EXCEEDED TIME LIMIT **")) << caller.rest();
    EXPECT_EQ(caller.screen.find("TWO MINUTES") != std::string::npos, c.two_minute_warning);
    EXPECT_EQ(host.process.wait_exit(), 4);
    EXPECT_TRUE(system.syslog_has("** EXCEEDED TIME LIMIT **", 0)) << system.syslog();
  }
}

TEST_F(EndsTest, AnIdleCallerIsWarnedThenCutOff) {
  set_input_timeout(1);
  start_modem();
  auto host = start_host("x20");
  Caller caller(modem->telnet_port);
  log_on(caller, "SYSOP", "", "SECRET");
  ASSERT_TRUE(caller.expect("Check for personal mail now <Y,n>? ")) << caller.rest();
  caller.send("N");
  ASSERT_TRUE(caller.expect("Main menu command: ")) << caller.rest();
  // Nothing more is typed.
  ASSERT_TRUE(caller.expect("** WARNING: DISCONNECT IN ONE MINUTE IF NO INPUT RECEIVED **")) << caller.rest();
  ASSERT_TRUE(caller.expect("** INPUT TIME OUT - NO KEYBOARD ACTIVITY **")) << caller.rest();
  EXPECT_EQ(host->process.wait_exit(), 3);
  EXPECT_TRUE(system.syslog_has("** INPUT TIME OUT **", 0)) << system.syslog();
}

TEST_F(EndsTest, AScheduledTaskEndsTheWaitWithItsCode) {
  system.dir.write("TASK.LST", "02:00 ALL 10\r\n03:00 ALL 11\r\n");
  start_modem();
  Host host(system, *modem, "2026-12-22T01:59:30,x60");
  EXPECT_EQ(host.process.wait_exit(), 10) << system.read("host.log") << system.syslog();
}

// The run script: a task's code runs maintenance.sh with it and the host runs
// again; code 0 stops the script, which then stops the modem it started.
TEST_F(EndsTest, TheRunScriptRunsMaintenanceForATaskAndStopsOnZero) {
  system.dir.write("TASK.LST", "02:00 ALL 10\n");
  system.dir.write("maintenance.sh",
                   "echo \"$1 $MARLIN_NODE\" >> maintenance.ran\n"
                   "echo '02:00 ALL 0' > TASK.LST\n");
  Process script(run_script(bin_dir(), {}, {"MARLIN_CLOCK=2026-12-22T01:59:30,x60"}));
  EXPECT_EQ(script.wait_exit(30000), 0) << system.read("run.log") << system.read("host.log");
  EXPECT_EQ(system.read("maintenance.ran"), "10 1\n");
  EXPECT_FALSE(exists(system.file("marlin-com1.sock"))) << "the modem is still up";
  EXPECT_NE(read_file(system.file("marlin-modem.log")).find("stopped"), std::string::npos)
      << read_file(system.file("marlin-modem.log"));
}

TEST_F(EndsTest, TheRunScriptStopsItsModemWhenInterrupted) {
  Process script(run_script(bin_dir()));
  ASSERT_TRUE(eventually([&] { return exists(system.file("marlin-com1.sock")); }))
      << system.read("run.log");
  script.signal(SIGTERM);
  EXPECT_NE(script.wait_exit(), Process::RUNNING);
  EXPECT_TRUE(eventually([&] { return !exists(system.file("marlin-com1.sock")); }, 5000))
      << "the modem is still up";
}

// A directory of programs for the run script: the real modem, and a host
// that ends with 1 (a call over) after `seconds`, so that the script keeps
// restarting it, as after one hang-up after another.
std::string quick_host_bin(System& system, const char* seconds, const char* code = "1") {
  std::string dir = system.file("bin");
  mkdir(dir.c_str(), 0755);
  std::string modem = dir + "/marlin-modem";
  ::unlink(modem.c_str());
  EXPECT_EQ(symlink((bin_dir() + "/marlin-modem").c_str(), modem.c_str()), 0);
  std::string host = dir + "/marlin";
  system.dir.write("bin/marlin", std::string("#!/bin/sh\necho run >> host.runs\nsleep ") + seconds +
                                     "\nexit " + code + "\n");
  chmod(host.c_str(), 0755);
  return dir;
}

// The members of the script's process group other than itself, by name.
std::string left_running(Process& script) {
  std::string names;
  for (auto& [pid, name] : group_members(script.pid()))
    if (pid != script.pid() && name != "sleep") names += name + " ";
  return names;
}

TEST_F(EndsTest, TheRunScriptStopsItsModemAndHostOnEachSignalAtAnyMoment) {
  // Interrupted while the host runs, and at moments around its restarts.
  std::string bin = quick_host_bin(system, "0.3");
  const struct {
    int sig;
    int after_ms;
  } cases[] = {{SIGTERM, 1200}, {SIGINT, 1350}, {SIGHUP, 1500}, {SIGTERM, 1700}, {SIGHUP, 2600}};
  for (const auto& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.sig) + " after " + std::to_string(c.after_ms) + " ms");
    ::unlink(system.file("host.runs").c_str());
    Process script(run_script(bin));
    ASSERT_TRUE(eventually([&] { return exists(system.file("host.runs")); })) << system.read("run.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(c.after_ms));
    EXPECT_GE(system.read("host.runs").size(), 8u) << "the host has been restarted";
    script.signal(c.sig);
    // Everything it started has ended by the time it has.
    EXPECT_TRUE(eventually([&] { return left_running(script).empty() && group_members(script.pid()).empty(); },
                           10000))
        << left_running(script);
    EXPECT_NE(script.wait_exit(), Process::RUNNING);
    EXPECT_FALSE(exists(system.file("marlin-com1.sock"))) << "the modem is still up";
  }
}

TEST_F(EndsTest, TheRunScriptStartsTheModemOnlyForALineOfIt) {
  // COM1 on another modem (here one that is not there) leaves marlin-modem out.
  std::string bin = quick_host_bin(system, "0.2");
  Process script(run_script(bin, {}, {"MARLIN_COM1=ip232:127.0.0.1:1"}));
  ASSERT_TRUE(eventually([&] { return system.read("host.runs").size() >= 8; })) << system.read("run.log");
  EXPECT_EQ(member_named(script.pid(), "marlin-modem"), -1);
  EXPECT_FALSE(exists(system.file("marlin-modem.log")));
  script.signal(SIGTERM);
  EXPECT_NE(script.wait_exit(), Process::RUNNING);
}

TEST_F(EndsTest, TheRunScriptSlowsDownAHostThatEndsAtOnceButNotShortCalls) {
  // Calls over at once (a caller who hung up at the greeting) follow each
  // other without a pause; a run that ends at once with another code is a
  // broken setup and waits after a few.
  for (const char* code : {"2", "9"}) {
    SCOPED_TRACE(std::string("exit code ") + code);
    std::string bin = quick_host_bin(system, "0.05", code);
    ::unlink(system.file("host.runs").c_str());
    Process script(run_script(bin));
    ASSERT_TRUE(eventually([&] { return exists(system.file("host.runs")); })) << system.read("run.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    size_t runs = system.read("host.runs").size() / 4;
    if (std::string(code) == "2") {
      EXPECT_GE(runs, 8u) << system.read("run.log");
    } else {
      EXPECT_LE(runs, 6u) << system.read("run.log");
    }
    script.signal(SIGTERM);
    EXPECT_NE(script.wait_exit(), Process::RUNNING);
  }
}

TEST_F(EndsTest, TheRunScriptLooksForItsOwnRunningModemWithoutRunningPrograms) {
  // Between two calls the script only checks that the modem it started runs
  // and its socket is there: the next host starts at once. Its look at the
  // listening sockets (ss) is for a modem it has not seen listening.
  const char* real_ss = ::access("/usr/bin/ss", X_OK) == 0 ? "/usr/bin/ss" : "/bin/ss";
  if (::access(real_ss, X_OK) != 0) GTEST_SKIP() << "ss is not installed";
  std::string bin = quick_host_bin(system, "0.05", "2");
  std::string counted = system.file("ss.runs");
  system.dir.write("bin/ss", "#!/bin/sh\necho ss >> " + counted + "\nexec " + real_ss + " \"$@\"\n");
  chmod(system.file("bin/ss").c_str(), 0755);
  Process script(run_script(bin));
  ASSERT_TRUE(eventually([&] { return system.read("host.runs").size() >= 2 * 4; })) << system.read("run.log");
  size_t at_start = system.read("ss.runs").size();
  ASSERT_TRUE(eventually([&] { return system.read("host.runs").size() >= 10 * 4; })) << system.read("run.log");
  EXPECT_EQ(system.read("ss.runs").size(), at_start) << "ss ran between calls";
  script.signal(SIGTERM);
  EXPECT_NE(script.wait_exit(), Process::RUNNING);
}

TEST_F(EndsTest, TheRunScriptStartsItsModemAgainWhenItEnds) {
  std::string bin = quick_host_bin(system, "30");
  Process script(run_script(bin));
  pid_t first = -1;
  ASSERT_TRUE(eventually([&] { return (first = member_named(script.pid(), "marlin-modem")) > 0; }));
  ASSERT_TRUE(eventually([&] { return exists(system.file("host.runs")); }));
  ::kill(first, SIGKILL);
  pid_t second = -1;
  EXPECT_TRUE(eventually([&] {
    second = member_named(script.pid(), "marlin-modem");
    return second > 0 && second != first;
  })) << system.read("run.log");
  EXPECT_EQ(system.read("host.runs"), "run\n") << "the host keeps running";
  script.signal(SIGTERM);
  EXPECT_NE(script.wait_exit(), Process::RUNNING);
}

// With several nodes on one SYSLOG.TXT, a fatal error is told to be the
// node's whose host had it, never another node's that also ended on 0.
TEST_F(EndsTest, TheRunScriptTellsWhichNodeEndedOnAFatalError) {
  std::string bin = quick_host_bin(system, "0");
  system.dir.write("bin/marlin",
                   "#!/bin/sh\n"
                   "if [ \"$1\" = -N2 ]; then\n"
                   "  echo '12:00:00 Fatal Error: node two is broken' >> SYSLOG.TXT\n"
                   "  echo 'marlin: Fatal Error: node two is broken' >&2\n"
                   "else\n"
                   "  sleep 1\n"
                   "fi\n"
                   "exit 0\n");
  Process script(run_script(bin, {"--nodes", "2"}));
  EXPECT_EQ(script.wait_exit(30000), 1) << system.read("run.log");
  std::string run_log = system.read("run.log");
  EXPECT_NE(run_log.find("(node 2) ended on a fatal error: Fatal Error: node two is broken"), std::string::npos)
      << run_log;
  EXPECT_EQ(run_log.find("(node 1) ended on a fatal error"), std::string::npos) << run_log;
}

// A node held by another program (marlin-ssh holds NODE<n>.LCK for its
// caller) is not started until it is free.
TEST_F(EndsTest, TheRunScriptWaitsForANodeHeldElsewhere) {
  std::string bin = quick_host_bin(system, "0");
  system.dir.write("bin/marlin", "#!/bin/sh\necho \"$1\" >> host.runs\nsleep 0.3\nexit 1\n");
  int held = ::open(system.file("NODE2.LCK").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  Process script(run_script(bin, {"--nodes", "2"}));
  ASSERT_TRUE(eventually([&] { return system.read("host.runs").find("-N1\n-N1\n") != std::string::npos; }))
      << system.read("run.log");
  EXPECT_EQ(system.read("host.runs").find("-N2"), std::string::npos);
  EXPECT_NE(system.read("run.log").find("node 2 is in use (NODE2.LCK is held); waiting for it"), std::string::npos)
      << system.read("run.log");
  ::close(held);
  EXPECT_TRUE(eventually([&] { return system.read("host.runs").find("-N2") != std::string::npos; }))
      << system.read("run.log");
  script.signal(SIGTERM);
  EXPECT_NE(script.wait_exit(), Process::RUNNING);
}

}  // namespace
}  // namespace marlin::e2e
