// End to end: one node of three on one system directory is killed (SIGKILL)
// in the middle of its writes while callers at the other nodes go on
// posting. Every shared file stays whole, no lock outlives the node, the
// other nodes go on, and the user who was on at the killed node logs on
// again once the run script has restarted it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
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
#include "e2e_support.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace marlin::e2e {
namespace {

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct Account {
  std::string first, last, password;
  std::string name() const { return first + " " + last; }
};

const Account VICTIM{"VERA", "VICTIM", "PW0"};
const Account WRITERS[] = {{"WRITER", "ONE", "PW1"}, {"WRITER", "TWO", "PW2"}};

void add_users(System& system, const std::vector<Account>& accounts) {
  std::string users = system.read("USERLOG.DAT");
  for (const Account& a : accounts) {
    UserRecord r;
    r.set_name(a.name());
    r.set_password(a.password);
    r.set_privilege_level(10);
    r.set_terminal_flags(TERM_LINE_FEEDS);
    r.set_terminal_width(80);
    r.set_terminal_lines(0);
    users.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
  }
  system.dir.write("USERLOG.DAT", users);
}

// Waits for each prompt in turn and answers it; empty when all went, else
// the prompt not seen and the screen after it.
using Steps = std::vector<std::pair<std::string, std::string>>;
std::string dialogue(Terminal& t, const Steps& steps) {
  for (const auto& [prompt, keys] : steps) {
    if (!t.expect(prompt)) return "waiting for \"" + prompt + "\":\n" + t.rest();
    t.send(keys);
  }
  return {};
}

Steps log_on_steps(const Account& a) {
  return {{"What is your first name?", a.first + "\r"},
          {"What is your last name?", a.last + "\r"},
          {"Is this correct <Y,n>? ", "Y"},
          {"Enter Password: ", a.password + "\r"}};
}

// From the message menu to the editor's last question, the text's first
// line naming the subject (so that a text saved under another message's
// header shows); `more` lines follow it, typed ahead.
std::string line_prompt(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d>", n);
  return text;
}
Steps post_steps(const std::string& subject, int more = 0) {
  std::string lines = "Body of " + subject + "\r";
  for (int i = 0; i < more; ++i) lines += "and a line of words to make the text longer, number " + std::to_string(i) + "\r";
  return {{"Message command: ", "E"},
          {"Enter Message Board Number or <ENTER> to Exit: ", "1\r"},
          {"Message Subject? ", subject + "\r"},
          {"Is this message private <y,N>? ", "N"},
          {"Enter Message Password, <ENTER> for None: ", "\r"},
          {"Is this correct <Y,n>? ", "Y"},
          {"01>", lines},
          {line_prompt(more + 2), "\r"}};
}
const char* const SAVE_PROMPT = "<L>ist, <C>ontinue, <E>dit, <S>ave, <H>elp or <A>bort? ";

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

char process_state(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close_paren = stat.rfind(')');
  return close_paren == std::string::npos || close_paren + 2 >= stat.size() ? 0 : stat[close_paren + 2];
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

void stop_and_wait(pid_t pid) {
  kill(pid, SIGSTOP);
  auto end = Steady::now() + std::chrono::seconds(2);
  while (process_state(pid) != 'T' && process_state(pid) != 0 && ms_left(end) > 0) std::this_thread::yield();
}

// Does `begin` (the caller's last key of some work), then watches `pid`
// until it holds a lock on one of `names` and kills it there: when one of
// the files is opened or a lock on one is listed, the process is stopped (a
// stop takes effect on the way back to user mode, so between two system
// calls) and killed if it holds one. Returns the files it held when killed;
// empty, with the node left running, if `over` (the work is done) came
// first.
std::vector<std::string> kill_in_lock(pid_t pid, const std::string& dir, const std::vector<std::string>& names,
                                      const std::function<void()>& begin, const std::function<bool()>& over) {
  UniqueFd opened(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  std::vector<std::string> inodes;
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    if (opened) ::inotify_add_watch(opened.get(), path.c_str(), IN_OPEN);
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) inodes.push_back(":" + std::to_string(st.st_ino) + " ");
  }
  // The kernel's list of locks is read quicker than the process's files.
  UniqueFd locks(::open("/proc/locks", O_RDONLY | O_CLOEXEC));
  auto some_held = [&] {
    char buf[16384];
    ssize_t n = ::pread(locks.get(), buf, sizeof buf - 1, 0);
    if (n <= 0) return false;
    std::string_view list(buf, static_cast<size_t>(n));
    for (const std::string& inode : inodes)
      if (list.find(inode) != std::string_view::npos) return true;
    return false;
  };
  auto open_seen = [&] {
    char events[4096];
    return opened && ::read(opened.get(), events, sizeof events) > 0;
  };
  begin();
  auto end = Steady::now() + std::chrono::seconds(10);
  for (unsigned tries = 1; ms_left(end) > 0; ++tries) {
    if (open_seen() || some_held()) {
      stop_and_wait(pid);
      std::vector<std::string> held = locks_held(pid, dir, names);
      if (!held.empty()) {
        kill(pid, SIGKILL);
        return held;
      }
      kill(pid, SIGCONT);
    }
    if (tries % 32 == 0 && over()) break;
  }
  return {};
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

// A caller at another node posting one message after another until told to
// stop, then logging off.
class Writer {
 public:
  Writer(int port, const Account& a, int number) : caller_(port), account_(a), number_(number) {}
  ~Writer() { finish(); }

  // Logs on; empty when the main menu came.
  std::string log_on() {
    std::string fault = dialogue(caller_, log_on_steps(account_));
    if (fault.empty())
      fault = dialogue(caller_, {{"Press <ENTER> to Continue: ", "\r"},
                                 {"Check for personal mail now <Y,n>? ", "N"},
                                 {"Main menu command: ", "M"}});
    return fault;
  }
  void start() {
    thread_ = std::thread([this] { run(); });
  }
  // Stops after the message in hand and logs off; the fault, if any.
  std::string finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return fault_;
  }
  int saved() const { return saved_; }

 private:
  void run() {
    for (int i = 1; !stop_; ++i) {
      const std::string subject = "W" + std::to_string(number_) + " " + std::to_string(i);
      Steps steps = post_steps(subject);
      steps.push_back({SAVE_PROMPT, "S"});
      steps.push_back({"saved.", ""});
      steps.push_back({"Forward this message to another user <y,N>? ", "N"});
      fault_ = dialogue(caller_, steps);
      if (!fault_.empty()) return;
      ++saved_;
      // Paced, so that the base stays small while the kills are waited for.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fault_ = dialogue(caller_, {{"Message command: ", "G"}, {"** CALL TERMINATED **", ""}});
  }

  Caller caller_;
  Account account_;
  int number_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> saved_{0};
  std::string fault_;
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

// Every header whole, its number above the one before, its text inside
// MSGTXT.MSG and the one typed for its subject.
std::string check_messages(const System& system, std::set<std::string>& subjects) {
  std::string hdrs = system.read("MSGHDR.MSG"), txt = system.read("MSGTXT.MSG");
  int last = 0;
  for (size_t at = 0; at + MSG_HEADER_SIZE <= hdrs.size(); at += MSG_HEADER_SIZE) {
    MsgHeader h = MsgHeader::decode(reinterpret_cast<const uint8_t*>(hdrs.data() + at), MSG_HEADER_SIZE);
    std::string where = "message #" + std::to_string(h.msg_number) + " at header " +
                        std::to_string(at / MSG_HEADER_SIZE + 1);
    if (h.msg_number <= last) return where + " follows #" + std::to_string(last);
    last = h.msg_number;
    if (h.text_offset < 0 || static_cast<size_t>(h.text_offset) >= txt.size()) return where + " points outside";
    std::string text = txt.substr(static_cast<size_t>(h.text_offset));
    text = text.substr(0, text.find('\0'));
    if (text.rfind("Body of " + h.subject + "\r\n", 0) != 0) return where + " (" + h.subject + ") has the text '" + text + "'";
    if (!subjects.insert(h.subject).second) return where + " repeats " + h.subject;
  }
  return {};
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
  std::vector<std::unique_ptr<Writer>> writers;
  std::set<int> writer_nodes;
  for (int w = 0; w < 2; ++w) {
    writers.push_back(std::make_unique<Writer>(port, WRITERS[w], w + 1));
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
    return dialogue(*victim, {{"Press <ENTER> to Continue: ", "\r"},
                              {"Check for personal mail now <Y,n>? ", "N"},
                              {"Main menu command: ", "M"}});
  };

  const std::vector<std::string> shared = {"USERLOG.DAT", "CALLERS.DAT", "MSGHDR.MSG"};
  // The moments of the kills: the logon's writes (the call counted, the
  // callers log), a message being saved, the writes at the end of a call.
  // Each is killed inside a lock when one is seen held, else once the work
  // is done.
  const char* const rounds[] = {"logon", "saving a message", "logoff"};
  int in_lock = 0;
  int saved_at_last_kill[2] = {0, 0};
  std::string report;
  for (size_t r = 0; r < std::size(rounds); ++r) {
    SCOPED_TRACE(rounds[r]);
    std::vector<std::string> held;
    pid_t pid = -1;
    // A call again (while saving, a message again) until a lock is caught
    // held; the last try kills the node once the work is done.
    constexpr int TRIES = 10;
    for (int t = 1; held.empty() && t <= TRIES; ++t) {
      const bool last = t == TRIES;
      ASSERT_EQ(call_victim(r != 0), "") << diagnosis();
      pid = node_pid(script.pid(), victim_node);
      ASSERT_GT(pid, 0) << diagnosis();
      if (r == 0) {
        // The password recorded the call.
        Steps steps = log_on_steps(VICTIM);
        const std::string password = steps.back().second;
        steps.back().second.clear();
        ASSERT_EQ(dialogue(*victim, steps), "") << diagnosis();
        held = kill_in_lock(
            pid, dir, shared, [&] { victim->send(password); },
            [&] { return victim->seen("Press <ENTER> to Continue: "); });
        if (!held.empty() || last) break;
        victim->send("\r");
        ASSERT_EQ(dialogue(*victim, {{"Check for personal mail now <Y,n>? ", "N"},
                                     {"Main menu command: ", "G"},
                                     {"** CALL TERMINATED **", ""}}),
                  "")
            << diagnosis();
        continue;
      }
      ASSERT_EQ(enter_menus(), "") << diagnosis();
      ASSERT_EQ(node_of(system, VICTIM.name(), NODES), victim_node) << diagnosis();
      if (r == 1) {
        // Messages of many lines in one call.
        for (int i = 1; i <= 2 * TRIES && held.empty(); ++i) {
          const std::string subject = "V " + std::to_string(i);
          ASSERT_EQ(dialogue(*victim, post_steps(subject, 40)), "") << diagnosis();
          ASSERT_TRUE(victim->expect(SAVE_PROMPT)) << victim->rest() << diagnosis();
          held = kill_in_lock(
              pid, dir, shared, [&] { victim->send("S"); }, [&] { return victim->seen("saved."); });
          if (held.empty() && i < 2 * TRIES) {
            ASSERT_EQ(dialogue(*victim, {{"Forward this message to another user <y,N>? ", "N"}}), "") << diagnosis();
          }
        }
        break;
      }
      ASSERT_TRUE(victim->expect("Message command: ")) << victim->rest() << diagnosis();
      held = kill_in_lock(
          pid, dir, shared, [&] { victim->send("G"); }, [&] { return victim->seen("** CALL TERMINATED **"); });
    }
    if (held.empty() && node_pid(script.pid(), victim_node) == pid) kill(pid, SIGKILL);
    in_lock += !held.empty();
    report += std::string(rounds[r]) + ": " + (held.empty() ? "after the writes" : "holding " + held[0]) + "; ";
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

  // The victim logs on again at the restarted node, is not taken to be on
  // still, and ends the call as usual.
  ASSERT_EQ(call_victim(), "") << diagnosis();
  ASSERT_EQ(enter_menus(), "") << victim->rest() << diagnosis();
  EXPECT_EQ(victim->screen.find("You are on at node"), std::string::npos) << victim->screen;
  EXPECT_EQ(node_of(system, VICTIM.name(), NODES), victim_node);
  ASSERT_EQ(dialogue(*victim, {{"Message command: ", "G"}, {"** CALL TERMINATED **", ""}}), "") << diagnosis();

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
  std::string users = system.read("USERLOG.DAT");
  EXPECT_EQ(users.size(), 4 * USER_RECORD_SIZE);
  std::string log = system.syslog();
  EXPECT_EQ(log.find("is held by another node"), std::string::npos) << "a lock outlived its node:\n" << log;
  EXPECT_EQ(log.find("** ALREADY ON AT NODE"), std::string::npos) << log;
  std::printf("kills while a lock was held: %d of %zu (%s)\n", in_lock, std::size(rounds), report.c_str());
}

}  // namespace
}  // namespace marlin::e2e
