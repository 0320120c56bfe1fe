// End to end over SSH: Debian's sshd, started by the test on a loopback port
// with a throwaway host key, lets the test's own user in with a key, forced
// into marlin-ssh; Debian's ssh client on a pseudo-terminal logs on to the
// board and off again. The machine is left as it was: no account is added
// (sshd runs as the user running the test, who is the one it lets in), and
// where root's sshd needs its privilege separation directory and /run/sshd
// is missing, sshd gets a private /run in a mount namespace of its own.
// Skipped with a message where openssh-server is missing.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cstdio>
#include <sstream>

#include "e2e_support.h"

namespace marlin::e2e {
namespace {

int run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

void write_text(const std::string& path, const std::string& text, mode_t mode) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << path;
  std::fputs(text.c_str(), f);
  std::fclose(f);
  ::chmod(path.c_str(), mode);
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// Debian's ssh client on a pseudo-terminal of a given size.
using SshClient = PtyClient;

class SshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen"})
      if (::access(p, X_OK) != 0)
        GTEST_SKIP() << "SSH callers not tested: " << p << " is missing (openssh-server, openssh-client)";
    passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    user = pw->pw_name;
    if (::access(pw->pw_shell, X_OK) != 0 || std::string(pw->pw_shell).find("nologin") != std::string::npos)
      GTEST_SKIP() << "SSH callers not tested: sshd runs the forced command with " << user << "'s shell "
                   << pw->pw_shell << ", which runs none";
    // What the machine has before: the same after, checked in TearDown.
    passwd_before = read_file("/etc/passwd");
    group_before = read_file("/etc/group");
    run_sshd_before = exists("/run/sshd");
    // Root's sshd works in /run/sshd: made, if missing, in a private /run.
    private_run = ::geteuid() == 0 && !run_sshd_before;
    if (private_run && ::access("/usr/bin/unshare", X_OK) != 0)
      GTEST_SKIP() << "SSH callers not tested: /run/sshd is missing and unshare (util-linux) is not there";
    if (::geteuid() != 0 && run_quietly("/usr/bin/unshare --user --map-root-user --mount /bin/true") == 0) {
      std::string groups;
      std::istringstream lines(group_before);
      for (std::string line; std::getline(lines, line);)
        if (line.rfind("tty:", 0) != 0) groups += line + "\n";
      write_text(root.file("group"), groups, 0644);
      private_group = true;
    }

    ASSERT_EQ(system.init("ADA SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
    ASSERT_EQ(run_quietly("/usr/bin/ssh-keygen -q -t ed25519 -N '' -f " + root.file("host_key")), 0);
    ASSERT_EQ(run_quietly("/usr/bin/ssh-keygen -q -t ed25519 -N '' -f " + root.file("caller_key")), 0);
    ::mkdir(root.file("keys").c_str(), 0700);
    write_text(root.file("keys/" + user), read_file(root.file("caller_key.pub")), 0600);

    shipped = shipped_settings();
    ASSERT_FALSE(shipped.empty()) << "sshd-marlin.conf has no Match User bbs block with a ForceCommand";
    // sshd takes the shipped settings as they are.
    start_sshd();
    ASSERT_EQ(run_quietly(sshd_command("-t -f " + root.file("sshd_config"))), 0) << read_file(root.file("sshd_config"));
    for (int attempt = 1; attempt < 3 && !sshd_listening; ++attempt) start_sshd();
    if (!sshd_listening)
      GTEST_SKIP() << "SSH callers not tested: sshd could not be started:\n" << read_file(root.file("sshd.log"));
  }

  // The shell command that runs sshd with `args`: for root without a
  // /run/sshd, in a mount namespace of its own whose private /run has one
  // (gone with the namespace).
  //
  // A user's sshd gives the caller's pseudo-terminal to the group "tty",
  // which it may not do where the terminals are not made in that group
  // already (a container): it runs with a private /etc/group that has no
  // "tty", in a user and mount namespace of its own, as the same user.
  std::string sshd_command(const std::string& args) const {
    if (private_group)
      return "/usr/bin/unshare --user --map-root-user --mount /bin/sh -c '/bin/mount --bind " + root.file("group") +
             " /etc/group && exec /usr/bin/unshare --user --map-user=" + std::to_string(::geteuid()) +
             " --map-group=" + std::to_string(::getegid()) + " /usr/sbin/sshd " + args + "'";
    if (!private_run) return "/usr/sbin/sshd " + args;
    return "/usr/bin/unshare --mount --propagation private /bin/sh -c '/bin/mount -t tmpfs -o mode=0755 marlin-test /run"
           " && /bin/mkdir -m 0755 /run/sshd && exec /usr/sbin/sshd " + args + "'";
  }

  // The shipped settings for the test's user, its wrapper on this system.
  std::string shipped_settings() {
    std::string text = read_file(source_dir() + "/packaging/ssh/sshd-marlin.conf");
    auto replace_line = [&text](const std::string& start, const std::string& with) {
      size_t at = text.find(start);
      if (at == std::string::npos) return false;
      text.replace(at, text.find('\n', at) - at, with);
      return true;
    };
    if (!replace_line("Match User bbs", "Match User " + user) ||
        !replace_line("    ForceCommand ", "    ForceCommand " + source_dir() + "/packaging/ssh/marlin-ssh --nodes 3-4 --settings " +
                                             root.file("settings") + " " + system.path()))
      return {};
    return text;
  }

  void start_sshd() {
    port = free_port();
    std::string config =
        "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\n"
        "HostKey " + root.file("host_key") + "\nPidFile " + root.file("sshd.pid") + "\n"
        "AuthorizedKeysFile " + root.file("keys") + "/%u\n"
        "PubkeyAuthentication yes\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
        "UsePAM no\nStrictModes no\nPrintMotd no\nPrintLastLog no\nAllowUsers " + user + "\n"
        // As careless as a server may be: the host must not take its settings from callers.
        "AcceptEnv MARLIN_* LC_* LANG\n" + shipped;
    write_text(root.file("sshd_config"), config, 0600);
    write_text(root.file("settings"), "MARLIN_BIN_DIR=\"" + bin_dir() + "\"\nPATH=/nowhere\n", 0644);
    sshd = std::make_unique<Process>(
        Process::Spec{{"/bin/sh", "-c", "exec " + sshd_command("-D -e -f " + root.file("sshd_config"))},
                      {},
                      "",
                      root.file("sshd.log")});
    sshd_listening = eventually(
        [&] { return read_file(root.file("sshd.log")).find("Server listening") != std::string::npos || !sshd->running(); },
        5000) && sshd->running();
  }

  void TearDown() override {
    sshd.reset();
    if (passwd_before.empty()) return;  // skipped before anything was looked at
    EXPECT_EQ(read_file("/etc/passwd"), passwd_before) << "the accounts of the machine changed";
    EXPECT_EQ(read_file("/etc/group"), group_before) << "the groups of the machine changed";
    EXPECT_EQ(exists("/run/sshd"), run_sshd_before) << "/run/sshd was made or removed";
  }

  // ssh as the test's user, asking for a terminal of that type and size.
  std::unique_ptr<SshClient> call(const std::string& term, unsigned short rows, unsigned short cols,
                                  const std::string& command = "") {
    Process::Spec spec;
    spec.argv = {"/usr/bin/ssh", "-tt", "-F", "/dev/null", "-i", root.file("caller_key"),
                 "-p", std::to_string(port), "-o", "StrictHostKeyChecking=no",
                 "-o", "UserKnownHostsFile=" + root.file("known_hosts"), "-o", "BatchMode=yes",
                 "-o", "IdentitiesOnly=yes", "-o", "LogLevel=ERROR",
                 "-o", "SetEnv=MARLIN_CLOCK=2030-01-01T00:00:00", user + "@127.0.0.1"};
    if (!command.empty()) spec.argv.push_back(command);
    spec.env = {"TERM=" + term};
    spec.pty = true;
    spec.rows = rows;
    spec.cols = cols;
    return std::make_unique<SshClient>(spec);
  }

  // What sshd makes of its settings for a caller from `addr`, one "name value" a line.
  std::string effective_settings(const std::string& addr) {
    std::string out = root.file("effective.txt");
    int rc = std::system((sshd_command("-T -f " + root.file("sshd_config") + " -C user=" + user +
                                       ",host=caller,addr=" + addr) + " >" + out + " 2>&1").c_str());
    (void)rc;  // what it said, errors too, is read below
    return read_file(out);
  }

  TempDir root;
  System system;
  std::string shipped;
  std::string user;
  std::string passwd_before, group_before;
  bool run_sshd_before = false;
  bool private_run = false;
  bool private_group = false;
  int port = 0;
  std::unique_ptr<Process> sshd;
  bool sshd_listening = false;
};

// One test for both calls: sshd is started once.
TEST_F(SshTest, CallersGetAFreeNodeOrAreToldAllAreBusy) {
  {
    // Both nodes held as a host holds them.
    int held[2];
    for (int i = 0; i < 2; ++i) {
      held[i] = ::open(system.file("NODE" + std::to_string(3 + i) + ".LCK").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_EQ(::flock(held[i], LOCK_EX | LOCK_NB), 0);
    }
    // The command the caller asks for is never run.
    std::string planted = system.file("planted");
    auto caller = call("vt100", 24, 80, "touch " + planted);
    EXPECT_TRUE(caller->expect("All lines are busy.")) << caller->rest();
    EXPECT_EQ(caller->process().wait_exit(), 1);
    EXPECT_NE(::access(planted.c_str(), F_OK), 0);
    for (int fd : held) ::close(fd);
  }

  // A free node: a new caller registers and logs off, with the terminal the
  // client has.
  auto caller = call("vt100", 20, 72);
  ASSERT_TRUE(caller->expect("Professional Marlin(TM) - Version 3.0a"))
      << caller->rest() << read_file(root.file("sshd.log"));
  NewCaller new_caller{"NEW", "CALLER", "x1"};
  new_caller.street = new_caller.city = new_caller.phone = "x1";
  ASSERT_EQ(dialogue(*caller, registration_steps(new_caller)), "");
  ASSERT_TRUE(caller->expect("welcomes NEW CALLER")) << caller->rest();
  ASSERT_EQ(dialogue(*caller, main_menu_steps()), "");
  // The call holds the first node of the range, and only that one.
  for (int node : {3, 4}) {
    int fd = ::open(system.file("NODE" + std::to_string(node) + ".LCK").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB) == 0, node == 4) << "node " << node;
    ::close(fd);
  }
  caller->send("GY");
  ASSERT_TRUE(caller->expect("** CALL TERMINATED **")) << caller->rest();
  EXPECT_TRUE(caller->closed()) << "the SSH session should end with the call";
  EXPECT_EQ(caller->process().wait_exit(), 1) << "ssh passes the host's exit code on";

  std::string log = system.syslog();
  EXPECT_NE(log.find("TERMINAL: vt100 72x20"), std::string::npos) << log;
  EXPECT_NE(log.find("NEW USER: NEW CALLER"), std::string::npos) << log;
  EXPECT_NE(log.find("** CALL TERMINATED **"), std::string::npos) << log;
  // The new record fits the window the caller's terminal has.
  std::string users = system.read("USERLOG.DAT");
  ASSERT_EQ(users.size(), 2 * 281u);
  EXPECT_EQ(static_cast<uint8_t>(users[281 + 136]), 72);
  EXPECT_EQ(static_cast<uint8_t>(users[281 + 138]), 20);
  EXPECT_NE(static_cast<uint8_t>(users[281 + 112]), 30) << "a clock the caller sent was used";

  // The shipped settings as sshd applies them to a caller: no forwarding,
  // one session, few tries, and bounds on connections not logged in.
  const std::string effective = effective_settings("192.0.2.7");
  for (const char* want : {"disableforwarding yes", "maxsessions 1", "maxauthtries 3", "permittty yes",
                           "permituserrc no", "permittunnel no", "unusedconnectiontimeout 10", "logingracetime 30",
                           "maxstartups 10:30:60", "persourcemaxstartups 3", "persourcenetblocksize 32:64",
                           "clientaliveinterval 60"})
    EXPECT_NE(("\n" + effective).find(std::string("\n") + want + "\n"), std::string::npos) << want << "\n" << effective;

  // A connection that starts no host is closed by the server: asking for a
  // forward is refused at once, a connection that opens nothing at all is
  // ended within seconds.
  auto without_session = [&](const std::vector<std::string>& extra) {
    Process::Spec spec;
    spec.argv = {"/usr/bin/ssh", "-N", "-F", "/dev/null", "-i", root.file("caller_key"), "-p", std::to_string(port),
                 "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=" + root.file("known_hosts"),
                 "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes", "-o", "LogLevel=ERROR"};
    spec.argv.insert(spec.argv.end(), extra.begin(), extra.end());
    spec.argv.push_back(user + "@127.0.0.1");
    return std::make_unique<Process>(spec);
  };
  auto forward = without_session({"-o", "ExitOnForwardFailure=yes", "-R", "0:127.0.0.1:9"});
  EXPECT_EQ(forward->wait_exit(10000), 255) << "a remote forward was granted";
  auto idle = without_session({});
  EXPECT_NE(idle->wait_exit(30000), Process::RUNNING) << "ssh -N was left connected";
  EXPECT_EQ(count_of(system.syslog(), "** CALL TERMINATED **"), 1u) << "a connection without a session ran the host";
}

}  // namespace
}  // namespace marlin::e2e
