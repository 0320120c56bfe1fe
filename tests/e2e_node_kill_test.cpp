// End to end: one node of three on one system directory is killed (SIGKILL)
// in the middle of its writes while callers at the other nodes go on
// posting. Every shared file stays whole, no lock outlives the node, the
// other nodes go on, and the user who was on at the killed node logs on
// again once the run script has restarted it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "chaos_call.h"
#include "data/msg_header.h"
#include "data/user_record.h"
#include "e2e_messages.h"
#include "e2e_support.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace marlin::e2e {
namespace {

const Account VICTIM{"VERA", "VICTIM", "PW0"};
const Account WRITERS[] = {{"WRITER", "ONE", "PW1"}, {"WRITER", "TWO", "PW2"}};
const Account NEWCOMER{"NORA", "NEWCOMER", "PW3"};

// The pid of node n's marlin among the run script's processes, or -1.
pid_t node_pid(pid_t group, int n) {
  const std::string flag = "-N" + std::to_string(n);
  for (auto& [pid, name] : group_members(group)) {
    if (name != "marlin") continue;
    std::string cmdline = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    for (size_t at = 0; at < cmdline.size(); at = cmdline.find('\0', at) + 1) {
      if (cmdline.compare(at, std::string::npos, flag.c_str(), flag.size() + 1) == 0) return pid;
      if (cmdline.find('\0', at) == std::string::npos) break;
    }
  }
  return -1;
}

// The files among `names` (in directory `dir`) that process `pid` holds a
// lock on now.
std::vector<std::string> locks_held(pid_t pid, const std::string& dir, const std::vector<std::string>& names) {
  std::vector<std::string> held;
  const std::string proc = "/proc/" + std::to_string(pid);
  DIR* d = opendir((proc + "/fd").c_str());
  if (!d) return held;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    char target[PATH_MAX];
    ssize_t n = readlink((proc + "/fd/" + e->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    for (const std::string& name : names)
      if (std::string(target) == dir + "/" + name &&
          read_file(proc + "/fdinfo/" + e->d_name).find("lock:") != std::string::npos)
        held.push_back(name);
  }
  closedir(d);
  return held;
}

// Where a kill lands in a write: just before it or just after it.
enum class At { before, after };

struct Kill {
  bool traced = false;  // the process could be traced
  bool done = false;    // it was killed at the write
  std::vector<std::string> held;  // the files among the watched ones it held a lock on then
  std::string written;  // the file it was writing
};

// Whether `name` is the watched `file`; a `file` ending in '*' stands for
// every name that begins with the rest (a temporary of the atomic writer).
bool is_watched(const std::string& name, const std::string& file) {
  if (!file.empty() && file.back() == '*')
    return !name.empty() && name.compare(0, file.size() - 1, file, 0, file.size() - 1) == 0;
  return name == file;
}

// The file of the system directory that descriptor `fd` of `pid` is, or "".
std::string file_of_fd(pid_t pid, uint64_t fd, const std::string& dir) {
  char target[PATH_MAX];
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  target[n] = '\0';
  std::string path = target;
  return path.rfind(dir + "/", 0) == 0 ? path.substr(dir.size() + 1) : std::string();
}

// Does `begin` (the caller's last key of some work), then follows the
// system calls of `pid` (a descendant of the test, so that it may trace it)
// and kills it at its first write to `file`, `at` that write. Not traced
// where tracing is not allowed; not done when `over` (the work is done) or
// the time came first, the process then let go on as it was.
Kill kill_at_write(pid_t pid, const std::string& dir, const std::string& file, At at,
                   const std::vector<std::string>& names, const std::function<void()>& begin,
                   const std::function<bool()>& over) {
  Kill k;
  if (::ptrace(PTRACE_SEIZE, pid, 0, PTRACE_O_TRACESYSGOOD) != 0) return k;
  k.traced = true;
  int status = 0;
  ::ptrace(PTRACE_INTERRUPT, pid, 0, 0);
  if (::waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status)) return k;
  begin();
  ::ptrace(PTRACE_SYSCALL, pid, 0, 0);
  bool in_write = false;
  auto end = Steady::now() + std::chrono::seconds(10);
  for (;;) {
    pid_t w = ::waitpid(pid, &status, __WALL | WNOHANG);
    if (w == 0) {
      if (!over() && ms_left(end) > 0) {
        std::this_thread::yield();
        continue;
      }
      // Let go: stopped once more, then detached with any signal it had.
      ::ptrace(PTRACE_INTERRUPT, pid, 0, 0);
      if (::waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status)) return k;
      const int sig = WSTOPSIG(status);
      const bool signal_stop = sig != (SIGTRAP | 0x80) && (status >> 16) == 0 && sig != SIGTRAP;
      ::ptrace(PTRACE_DETACH, pid, 0, signal_stop ? sig : 0);
      return k;
    }
    if (w != pid || !WIFSTOPPED(status)) return k;  // it ended by itself
    const int sig = WSTOPSIG(status);
    if (sig != (SIGTRAP | 0x80)) {
      // An interruption, or a signal for it, which it gets as it would.
      ::ptrace(PTRACE_SYSCALL, pid, 0, (status >> 16) == 0 ? sig : 0);
      continue;
    }
    __ptrace_syscall_info info{};
    ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
    bool now = false;
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      const uint64_t nr = info.entry.nr;
      const std::string name = (nr == SYS_write || nr == SYS_pwrite64 || nr == SYS_writev)
                                   ? file_of_fd(pid, info.entry.args[0], dir)
                                   : std::string();
      in_write = is_watched(name, file);
      if (in_write) k.written = name;
      now = in_write && at == At::before;
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      now = in_write && at == At::after;
      in_write = false;
    }
    if (now) {
      k.held = locks_held(pid, dir, names);
      ::kill(pid, SIGKILL);
      // Reaped as its tracer first, so that the run script hears of its end.
      while (::waitpid(pid, &status, __WALL) == pid && !WIFEXITED(status) && !WIFSIGNALED(status)) {
      }
      k.done = true;
      return k;
    }
    ::ptrace(PTRACE_SYSCALL, pid, 0, 0);
  }
}

// The caller at the node that is killed: looks at its screen without
// waiting, while the node is watched.
class Victim : public Caller {
 public:
  using Caller::Caller;
  // True once `text` has come (the mark moves past it); takes in only what
  // has arrived.
  bool seen(const std::string& text) {
    pump(0);
    size_t at = screen.find(text, mark);
    if (at == std::string::npos) return false;
    mark = at + text.size();
    return true;
  }
};

// The node whose who-is-on file names `name` (a live call or a dead one).
int node_of(const System& system, const std::string& name, int nodes) {
  for (int n = 1; n <= nodes; ++n)
    if (system.read("WHOSON" + std::to_string(n) + ".DAT").find("\r\n" + name + "\r\n") != std::string::npos)
      return n;
  return 0;
}

// True when no live node holds node n's who-is-on file (or there is none).
bool who_file_dead(const System& system, int n) {
  UniqueFd fd(::open(system.file("WHOSON" + std::to_string(n) + ".DAT").c_str(), O_RDONLY | O_CLOEXEC));
  return !fd || file_lock(fd.get(), LockKind::shared, 0, 0, 0);
}

TEST(NodeKillEndToEnd, AKilledNodeLeavesFilesWholeAndItsUserLogsOnAgain) {
  constexpr int NODES = 3;
  System system;
  ASSERT_EQ(system.init("SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
  add_users(system, {VICTIM, WRITERS[0], WRITERS[1]});
  char real[PATH_MAX];
  ASSERT_NE(realpath(system.path().c_str(), real), nullptr);
  const std::string dir = real;

  Process script({{"/bin/bash", source_dir() + "/scripts/run.sh", system.path(), "--nodes", std::to_string(NODES)},
                  {"MARLIN_BIN_DIR=" + bin_dir(), "MARLIN_TELNET=127.0.0.1:0", "MARLIN_CONSOLE=headless"},
                  system.path(),
                  system.file("run.log")});
  auto diagnosis = [&] {
    std::string d = "run.log:\n" + system.read("run.log") + "modem:\n" + system.read("marlin-modem.log");
    for (int n = 2; n <= NODES; ++n) d += "node " + std::to_string(n) + ":\n" + system.read("marlin-node" + std::to_string(n) + ".log");
    return d + "syslog:\n" + system.syslog();
  };
  auto ready_count = [&] { return count_of(system.syslog(), "SYSTEM READY FOR ACCESS ON"); };
  ASSERT_TRUE(eventually([&] { return ready_count() >= NODES; })) << diagnosis();
  std::string modem_log = system.read("marlin-modem.log");
  const std::string key = "telnet callers on 127.0.0.1:";
  ASSERT_NE(modem_log.find(key), std::string::npos) << diagnosis();
  const int port = std::atoi(modem_log.c_str() + modem_log.find(key) + key.size());

  // The writers take two nodes and post all along.
  std::vector<std::unique_ptr<PostingCaller>> writers;
  std::set<int> writer_nodes;
  for (int w = 0; w < 2; ++w) {
    writers.push_back(std::make_unique<PostingCaller>(port, WRITERS[w], "W" + std::to_string(w + 1) + " ", 5, false));
    ASSERT_EQ(writers.back()->log_on(), "") << diagnosis();
    int n = node_of(system, WRITERS[w].name(), NODES);
    ASSERT_NE(n, 0) << diagnosis();
    writer_nodes.insert(n);
  }
  int victim_node = 0;
  for (int n = 1; n <= NODES; ++n)
    if (!writer_nodes.count(n)) victim_node = n;
  ASSERT_EQ(writer_nodes.size(), 2u);
  for (auto& w : writers) w->start();

  // The victim's call: rings until the node it had is back (the others are
  // taken, so the hunt gives it that node or a busy line), then logs on.
  std::unique_ptr<Victim> victim;
  auto call_victim = [&](bool log_on = true) -> std::string {
    std::string fault = "no answer";
    bool answered = eventually(
        [&] {
          victim = std::make_unique<Victim>(port);
          if (victim->expect("What is your first name?", 10000)) return true;
          fault = victim->rest();
          return false;
        },
        40000);
    if (!answered) return "the victim's call is not answered: " + fault;
    victim->mark = 0;
    return log_on ? dialogue(*victim, log_on_steps(VICTIM)) : "";
  };
  auto enter_menus = [&] {
    return dialogue(*victim, main_menu_steps("M"));
  };

  const std::vector<std::string> shared = {"USERLOG.DAT", "CALLERS.DAT", "MSGHDR.MSG"};
  // The moments of the kills, each inside the lock of a read-modify-write:
  // the logon with the call counted and the callers log's record placed but
  // not written, a message's text written but not its header, a new user's
  // record written but the file not yet let go.
  enum class Work { logon, save, registration };
  struct Round {
    const char* moment;
    Work work;
    const char* file;  // killed at the first write to it
    At at;
    const char* over;  // what the caller sees once the work is done
  };
  const Round rounds[] = {{"logon", Work::logon, "CALLERS.DAT", At::before, "Press <ENTER> to Continue: "},
                          {"saving a message", Work::save, "MSGTXT.MSG", At::after, "saved."},
                          {"registration", Work::registration, "USERLOG.DAT", At::after, "welcomes NORA NEWCOMER"}};
  // Traced, the node is killed at that write. Where tracing is not allowed
  // it is killed once the work is done.
  auto strike = [&](const Round& round, pid_t pid, const std::function<void()>& begin) {
    auto over = [&] { return victim->seen(round.over); };
    Kill k = kill_at_write(pid, dir, round.file, round.at, shared, begin, over);
    if (k.traced) return k;
    begin();
    eventually(over);
    kill(pid, SIGKILL);
    return k;
  };
  int in_lock = 0;
  int saved_at_last_kill[2] = {0, 0};
  std::string report;
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.moment);
    ASSERT_EQ(call_victim(round.work == Work::save), "") << diagnosis();
    const pid_t pid = node_pid(script.pid(), victim_node);
    ASSERT_GT(pid, 0) << diagnosis();
    Kill k;
    switch (round.work) {
      case Work::logon: {
        // The password records the call.
        Steps steps = log_on_steps(VICTIM);
        const std::string password = steps.back().second;
        steps.back().second.clear();
        ASSERT_EQ(dialogue(*victim, steps), "") << diagnosis();
        k = strike(round, pid, [&] { victim->send(password); });
        break;
      }
      case Work::save:
        ASSERT_EQ(enter_menus(), "") << diagnosis();
        ASSERT_EQ(node_of(system, VICTIM.name(), NODES), victim_node) << diagnosis();
        ASSERT_EQ(dialogue(*victim, post_steps("V 1", 40)), "") << diagnosis();
        ASSERT_TRUE(victim->expect(SAVE_PROMPT)) << victim->rest() << diagnosis();
        k = strike(round, pid, [&] { victim->send("S"); });
        break;
      case Work::registration: {
        // The last ENTER stores the record.
        Steps steps = registration_steps({NEWCOMER.first, NEWCOMER.last, NEWCOMER.password});
        const std::string enter = steps.back().second;
        steps.back().second.clear();
        ASSERT_EQ(dialogue(*victim, steps), "") << diagnosis();
        k = strike(round, pid, [&] { victim->send(enter); });
        break;
      }
    }
    if (k.traced) {
      EXPECT_TRUE(k.done) << "no write to " << round.file;
      EXPECT_FALSE(k.held.empty()) << "no lock held at the write to " << round.file;
      if (!k.done) kill(pid, SIGKILL);
    }
    in_lock += !k.held.empty();
    report += std::string(round.moment) + ": " +
              (k.traced ? std::string(round.at == At::before ? "before" : "after") + " writing " + round.file
                        : "once done (not traced)") +
              (k.held.empty() ? "" : ", holding " + k.held[0]) + "; ";
    for (int w = 0; w < 2; ++w) saved_at_last_kill[w] = writers[w]->saved();
    // The caller hears nothing more and hangs up; the killed node's
    // who-is-on file no longer counts.
    victim->hang_up();
    EXPECT_TRUE(eventually([&] { return node_pid(script.pid(), victim_node) != pid; })) << diagnosis();
    EXPECT_TRUE(who_file_dead(system, victim_node));
    // The restarted node removes the text the killed one was typing.
    const std::string work = victim_node == 1 ? "ED.MSG" : "ED" + std::to_string(victim_node) + ".MSG";
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(system.file(work)); })) << work;
  }

  // The users who were on at the killed node log on again at the restarted
  // node, are not taken to be on still, and end their calls as usual: the
  // new user with the record written before the kill.
  for (const Account* a : {&VICTIM, &NEWCOMER}) {
    SCOPED_TRACE(a->name());
    ASSERT_EQ(call_victim(false), "") << diagnosis();
    ASSERT_EQ(dialogue(*victim, log_on_steps(*a)), "") << diagnosis();
    ASSERT_EQ(enter_menus(), "") << victim->rest() << diagnosis();
    EXPECT_EQ(victim->screen.find("You are on at node"), std::string::npos) << victim->screen;
    EXPECT_EQ(node_of(system, a->name(), NODES), victim_node);
    ASSERT_EQ(dialogue(*victim, {{"Message command: ", "GY"}, {"** CALL TERMINATED **", ""}}), "") << diagnosis();
  }

  // The other nodes went on writing after the last kill.
  for (int w = 0; w < 2; ++w)
    EXPECT_TRUE(eventually([&] { return writers[w]->saved() > saved_at_last_kill[w]; })) << "writer " << w + 1;
  for (auto& w : writers) EXPECT_EQ(w->finish(), "") << diagnosis();

  script.signal(SIGTERM);
  EXPECT_NE(script.wait_exit(15000), Process::RUNNING) << diagnosis();

  // Every shared file whole.
  EXPECT_EQ(chaos::check_files(system.path()), "");
  for (const auto& e : std::filesystem::directory_iterator(system.path()))
    EXPECT_FALSE(e.path().filename().string().rfind("ED", 0) == 0 && e.path().extension() == ".MSG") << e.path();
  std::set<std::string> subjects;
  EXPECT_EQ(check_messages(system, subjects), "") << diagnosis();
  for (int w = 1; w <= 2; ++w) EXPECT_TRUE(subjects.count("W" + std::to_string(w) + " 1")) << w;
  // The users made and the one registered, each once.
  std::string users = system.read("USERLOG.DAT");
  ASSERT_EQ(users.size(), 5 * USER_RECORD_SIZE);
  std::set<std::string> names;
  for (size_t at = 0; at < users.size(); at += USER_RECORD_SIZE)
    names.insert(user_record_from_bytes(reinterpret_cast<const uint8_t*>(users.data() + at), USER_RECORD_SIZE).name());
  EXPECT_EQ(names, (std::set<std::string>{"SYSOP", VICTIM.name(), WRITERS[0].name(), WRITERS[1].name(), NEWCOMER.name()}));
  std::string log = system.syslog();
  EXPECT_EQ(log.find("is held by another node"), std::string::npos) << "a lock outlived its node:\n" << log;
  EXPECT_EQ(log.find("** ALREADY ON AT NODE"), std::string::npos) << log;
  std::printf("kills while a lock was held: %d of %zu (%s)\n", in_lock, std::size(rounds), report.c_str());
}

// A node killed while it replaces a shared file (a poll's tally, the
// quotation index, the last caller's line), just before or just after it
// writes the new content beside the old one: the old file stays whole, and
// the restarted node removes the temporary file the killed one left.
TEST(NodeKillEndToEnd, AKilledReplacementLeavesTheOldFileWholeAndNoLitter) {
  System system;
  ASSERT_EQ(system.init("SYSOP", "SECRET"), 0) << system.read("sysop-init.log");
  add_users(system, {VICTIM});
  const std::string tally = " 40   50%\r\n 39   48%\r\n  1    1%\r\n";  // 80 votes so far
  system.dir.write("POLL.TXT", tally);
  system.dir.write("QUOTES.QIX", "0\r\n");
  char real[PATH_MAX];
  ASSERT_NE(realpath(system.path().c_str(), real), nullptr);
  const std::string dir = real;

  Process script({{"/bin/bash", source_dir() + "/scripts/run.sh", system.path(), "--nodes", "1"},
                  {"MARLIN_BIN_DIR=" + bin_dir(), "MARLIN_TELNET=127.0.0.1:0", "MARLIN_CONSOLE=headless"},
                  system.path(),
                  system.file("run.log")});
  auto diagnosis = [&] {
    return "run.log:\n" + system.read("run.log") + "modem:\n" + system.read("marlin-modem.log") + "syslog:\n" +
           system.syslog();
  };
  ASSERT_TRUE(eventually([&] { return count_of(system.syslog(), "SYSTEM READY FOR ACCESS ON") >= 1; })) << diagnosis();
  std::string modem_log = system.read("marlin-modem.log");
  const std::string key = "telnet callers on 127.0.0.1:";
  ASSERT_NE(modem_log.find(key), std::string::npos) << diagnosis();
  const int port = std::atoi(modem_log.c_str() + modem_log.find(key) + key.size());

  std::unique_ptr<Victim> victim;
  // Answered and, unless `at_logon`, logged on up to the main menu; at_logon:
  // up to the password, which writes the last caller's line.
  auto call = [&](bool at_logon = false) -> std::string {
    bool answered = eventually(
        [&] {
          victim = std::make_unique<Victim>(port);
          return victim->expect("What is your first name?", 10000);
        },
        40000);
    if (!answered) return "the call is not answered";
    victim->mark = 0;
    Steps steps = log_on_steps(VICTIM);
    if (at_logon) steps.pop_back();
    std::string fault = dialogue(*victim, steps);
    if (at_logon) return fault.empty() ? dialogue(*victim, {{"Enter Password: ", ""}}) : fault;
    if (fault.empty())
      fault = dialogue(*victim, main_menu_steps());
    return fault;
  };

  struct Round {
    const char* moment;
    const char* file;     // the shared file replaced
    At at;                // the kill, at the first write of its temporary
    Steps to;             // from the main menu to the last key before the write
    const char* key;      // that key
    const char* over;     // what the caller sees once the work is done
    bool at_logon = false;
  };
  const Steps to_poll = {{"", "V"}, {"Poll command: ", "V"}, {"Your choice (A, B or C): ", ""}};
  const Round rounds[] = {
      {"a vote, before the new tally is written", "POLL.TXT", At::before, to_poll, "C", "The votes so far:"},
      {"a vote, after the new tally is written", "POLL.TXT", At::after, to_poll, "A", "The votes so far:"},
      {"a quotation", "QUOTES.QIX", At::after, {}, "W", "Press <ENTER> to Continue: "},
      {"a logon", "LASTCALL.DAT", At::after, {}, "PW0\r", "Press <ENTER> to Continue: ", true},
  };
  for (const Round& round : rounds) {
    SCOPED_TRACE(round.moment);
    const std::string before = system.read(round.file);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(call(round.at_logon), "") << diagnosis();
    ASSERT_EQ(dialogue(*victim, round.to), "") << diagnosis();
    const pid_t pid = member_named(script.pid(), "marlin");
    ASSERT_GT(pid, 0) << diagnosis();
    const std::string temporaries = std::string(round.file) + ".tmp*";
    Kill k = kill_at_write(pid, dir, temporaries, round.at, {round.file}, [&] { victim->send(round.key); },
                           [&] { return victim->seen(round.over); });
    if (!k.traced) GTEST_SKIP() << "the node cannot be traced here";
    ASSERT_TRUE(k.done) << "no write to " << temporaries << "\n" << diagnosis();
    EXPECT_EQ(system.read(round.file), before);
    victim->hang_up();
    EXPECT_TRUE(eventually([&] { return member_named(script.pid(), "marlin") != pid && member_named(script.pid(), "marlin") > 0; }))
        << diagnosis();
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(system.file(k.written)); }))
        << k.written << " is left";
    EXPECT_EQ(system.read(round.file), before);
  }

  // A vote left to finish counts on the tally that stayed.
  ASSERT_EQ(call(), "") << diagnosis();
  ASSERT_EQ(dialogue(*victim, to_poll), "") << diagnosis();
  victim->send("B");
  ASSERT_TRUE(victim->expect("The votes so far:")) << victim->rest();
  ASSERT_EQ(dialogue(*victim, {{"Press <ENTER> to Continue: ", "\r"}, {"Poll command: ", "GY"}, {"CALL TERMINATED", ""}}),
            "")
      << diagnosis();
  EXPECT_TRUE(eventually([&] { return system.read("POLL.TXT") == " 40   49%\r\n 40   49%\r\n  1    1%\r\n"; }))
      << system.read("POLL.TXT");
  script.signal(SIGTERM);
  EXPECT_NE(script.wait_exit(15000), Process::RUNNING) << diagnosis();
  for (const auto& e : std::filesystem::directory_iterator(system.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace marlin::e2e
