// Several nodes on one system directory, on the real programs: a modem bank
// (marlin-modem --lines N), N hosts (marlin -N1 ... -NN, headless, each on its
// own line socket) and N telnet callers on loopback, each logged on as a user
// of its own and posting a message on a board and reading messages in a loop
// for a fixed time. Prints operations per second per node (a post whose
// "saved" came back, a message shown up to its prompt) with N nodes against
// one node alone, and the lock waits the hosts logged at the end of their run.
//
// Last, for comparison, the same nodes each behind a single-line modem of its
// own ("apart"): what the shared directory costs without the bank, and the
// figures the bank is held to (its operations per second against theirs, its
// CPU per operation against the hosts').
//
//   nodes_bench [SECONDS]   (per run; default 30, or MARLIN_BENCH_SECONDS;
//                            MARLIN_BENCH_NODES: the nodes of the second run, default 4)
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "../tests/e2e_support.h"
#include "data/user_record.h"

namespace marlin::bench {
namespace {

using namespace marlin::e2e;

// Each step of a call waits this long at most: a host gone quiet fails the
// run rather than hangs it.
constexpr int STEP_MS = 15000;
// Messages read per read command (the newest, then the ones before it).
constexpr int READS_PER_COMMAND = 3;

std::atomic<bool> interrupted{false};
void on_interrupt(int) { interrupted = true; }

std::string first_name(int n) { return "NODE" + std::to_string(n); }

// What a process has cost so far: CPU time and context switches (each one
// a sleep and a wake-up, or a preemption).
struct Cost {
  double cpu_s = 0;
  long switches = 0;
  Cost& operator+=(const Cost& o) {
    cpu_s += o.cpu_s;
    switches += o.switches;
    return *this;
  }
  Cost operator-(const Cost& o) const { return {cpu_s - o.cpu_s, switches - o.switches}; }
};

long field_after(const std::string& text, const char* key) {
  size_t at = text.find(key);
  return at == std::string::npos ? 0 : std::atol(text.c_str() + at + std::strlen(key));
}

// All of a process's threads: /proc/PID/schedstat and status are its first
// thread's alone.
Cost cost_of(const std::string& pid) {
  Cost c;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", ec)) {
    const std::string dir = task.path().string();
    c.cpu_s += std::strtod(read_file(dir + "/schedstat").c_str(), nullptr) / 1e9;
    std::string status = read_file(dir + "/status");
    c.switches += field_after(status, "voluntary_ctxt_switches:") + field_after(status, "nonvoluntary_ctxt_switches:");
  }
  return c;
}

// This program's own, all its threads (the callers).
Cost own_cost() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  Cost c;
  c.cpu_s = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
            static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  c.switches = u.ru_nvcsw + u.ru_nivcsw;
  return c;
}

// One caller's run: what it counted and, when it failed, where.
struct CallerResult {
  long posts = 0;
  long reads = 0;
  double seconds = 0;
  std::string failed_at;  // the prompt it waited for in vain; empty when all went well
  std::string screen;     // what it saw instead
};

class Call {
 public:
  Call(int port, CallerResult& r) : caller_(port), r_(r) {}

  bool step(const std::string& prompt, const std::string& keys = "") {
    if (!caller_.expect(prompt, STEP_MS)) {
      r_.failed_at = prompt;
      r_.screen = caller_.rest().substr(0, 2000);
      return false;
    }
    // What has been matched is not needed again.
    caller_.screen.erase(0, caller_.mark);
    caller_.mark = 0;
    if (!keys.empty()) caller_.send(keys);
    return true;
  }

  bool log_on(int n) {
    for (const Steps& steps : {log_on_steps(first_name(n), "CALLER", "PW"), main_menu_steps("M")})
      for (const auto& [prompt, keys] : steps)
        if (!step(prompt, keys)) return false;
    return step("Message command: ");
  }

  // A message on GENERAL, from the message menu back to it.
  bool post(int n, long k) {
    char subject[40], text[80];
    std::snprintf(subject, sizeof subject, "NODE %d POST %ld\r", n, k);
    std::snprintf(text, sizeof text, "Posted by the caller at node %d, number %ld of this run.\r", n, k);
    if (!(step("", "E") && step("GENERAL") && step("Enter Message Board Number or <ENTER> to Exit: ", "2\r") &&
          step("Message To? ", "ALL\r") && step("Message Subject? ", subject) &&
          step("Is this message private <y,N>? ", "N") && step("Enter Message Password, <ENTER> for None: ", "\r") &&
          step("Is this correct <Y,n>? ", "Y") && step("01>", text) && step("02>", "\r") &&
          step("<L>ist, <C>ontinue, <E>dit, <S>ave, <H>elp or <A>bort? ", "S") && step(" saved.")))
      return false;
    ++r_.posts;
    return step("Forward this message to another user <y,N>? ", "N") && step("Message command: ");
  }

  // The newest messages, backwards, from the message menu back to it.
  bool read() {
    if (!(step("", "R") && step("Selection? ", "R") &&
          step("Pause after each message <Y,n>? ", "Y") && step("Starting Message Number or <ENTER> for Last: ", "\r")))
      return false;
    for (int i = 0; i < READS_PER_COMMAND; ++i) {
      if (!step("<N>ext, <S>top or <R>eply? ", i + 1 < READS_PER_COMMAND ? "N" : "S")) return false;
      ++r_.reads;
    }
    return step("Message command: ");
  }

  bool log_off() { return step("", "GY") && step("** CALL TERMINATED **"); }

 private:
  Caller caller_;
  CallerResult& r_;
};

// Posts and reads until `end`; the count of each is the caller's result.
void run_caller(int port, int n, Steady::time_point start, double seconds, CallerResult& r, std::atomic<int>& on,
                std::atomic<int>& done, int callers) {
  Call call(port, r);
  if (!call.log_on(n)) {
    ++on;  // the others must not wait for it
    ++done;
    return;
  }
  // Enough messages for the first read command, posted before the clock runs.
  for (int i = 0; i < READS_PER_COMMAND; ++i)
    if (!call.post(n, 0)) {
      ++on;
      ++done;
      return;
    }
  r.posts = 0;
  // Everybody starts together, once every caller is at the message menu.
  ++on;
  while (on < callers && !interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto t0 = std::max(Steady::now(), start);
  auto end = t0 + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
  long k = 0;
  while (Steady::now() < end && !interrupted) {
    if (!call.post(n, ++k) || !call.read()) break;
  }
  r.seconds = std::chrono::duration<double>(Steady::now() - t0).count();
  ++done;
  // The others' last operations are counted before anybody logs off.
  while (done < callers && !interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (r.failed_at.empty()) call.log_off();
}

struct RunResult {
  std::vector<CallerResult> callers;
  long lock_waits = 0, lock_wait_ms = 0;
  long headers = 0;  // MSGHDR.MSG's records after the run
  Cost modem, hosts, callers_cost;  // over the timed part
  std::string error;
  double ops_per_node() const {
    double sum = 0;
    for (const auto& c : callers) sum += c.seconds > 0 ? (c.posts + c.reads) / c.seconds : 0;
    return callers.empty() ? 0 : sum / static_cast<double>(callers.size());
  }
};

// The regular users the callers log on as: NODEn CALLER, password PW.
void add_users(System& system, int count) {
  std::string users = system.read("USERLOG.DAT");
  for (int n = 1; n <= count; ++n) {
    UserRecord r;
    r.set_name(first_name(n) + " CALLER");
    r.set_password("PW");
    r.set_privilege_level(10);
    r.set_time_limit(0);
    r.set_terminal_flags(TERM_LINE_FEEDS);
    r.set_terminal_width(80);
    r.set_terminal_lines(0);  // no page pauses
    users.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
  }
  system.dir.write("USERLOG.DAT", users);
}

RunResult run_nodes(int nodes, double seconds, bool modem_each) {
  RunResult result;
  System system;
  if (system.init("SYSOP", "SECRET") != 0) {
    result.error = "marlin-sysop init failed: " + system.read("sysop-init.log");
    return result;
  }
  add_users(system, nodes);

  // One node is the single-line modem as a one-node system runs it; a bank
  // has all the lines behind one port; for comparison each node may have a
  // single-line modem of its own.
  std::vector<std::unique_ptr<Process>> modems;
  std::vector<int> ports;
  for (int m = 1; m <= (modem_each ? nodes : 1); ++m) {
    std::vector<std::string> args = {bin_dir() + "/marlin-modem", "--telnet", "127.0.0.1:0", "--line"};
    if (nodes == 1 || modem_each) {
      args.push_back(system.file("marlin-com" + std::to_string(m) + ".sock"));
    } else {
      args.push_back(system.file("marlin-com%d.sock"));
      args.push_back("--lines");
      args.push_back(std::to_string(nodes));
    }
    const std::string log = system.file("modem" + std::to_string(m) + ".log");
    modems.push_back(std::make_unique<Process>(Process::Spec{args, {}, system.path(), log}));
    eventually([&] { return read_file(log).find("ready") != std::string::npos; }, 5000);
    ports.push_back(Modem::port_after(read_file(log), "telnet callers on 127.0.0.1:"));
    if (ports.back() <= 0) {
      result.error = "marlin-modem did not start: " + read_file(log);
      return result;
    }
  }

  std::vector<std::unique_ptr<Process>> hosts;
  for (int n = 1; n <= nodes; ++n) {
    Process::Spec s;
    s.argv = {bin_dir() + "/marlin", "-N" + std::to_string(n)};
    s.env = {"MARLIN_CONSOLE=headless", "MARLIN_COM1=modem:marlin-com" + std::to_string(n) + ".sock"};
    s.cwd = system.path();
    s.output = system.file("node" + std::to_string(n) + ".log");
    hosts.push_back(std::make_unique<Process>(s));
  }
  if (!eventually([&] { return count_of(system.syslog(), "SYSTEM READY FOR ACCESS ON") >= static_cast<size_t>(nodes); })) {
    result.error = "the nodes did not get ready: " + system.syslog();
    return result;
  }
  // The bank hunts only lines whose host has shown it is ready; give the
  // last host's readiness time to reach the modem.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  result.callers.resize(static_cast<size_t>(nodes));
  std::atomic<int> on{0}, done{0};
  std::vector<std::thread> threads;
  auto start = Steady::now();
  for (int n = 1; n <= nodes; ++n) {
    threads.emplace_back(run_caller, ports[modem_each ? static_cast<size_t>(n - 1) : 0], n, start, seconds, std::ref(result.callers[static_cast<size_t>(n - 1)]),
                         std::ref(on), std::ref(done), nodes);
    // One at a time through the hunt, so each takes the next free line.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // What the programs cost over the timed part.
  auto costs = [&] {
    std::vector<Cost> c = {{}, {}, own_cost()};
    for (auto& m : modems) c[0] += cost_of(std::to_string(m->pid()));
    for (auto& h : hosts) c[1] += cost_of(std::to_string(h->pid()));
    return c;
  };
  while (on < nodes && !interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::vector<Cost> before = costs();
  while (done < nodes && !interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::vector<Cost> after = costs();
  result.modem = after[0] - before[0];
  result.hosts = after[1] - before[1];
  result.callers_cost = after[2] - before[2];
  for (auto& t : threads) t.join();

  // A host logs its lock waits as its run ends.
  for (auto& h : hosts) h->wait_exit(10000);
  std::string log = system.syslog();
  const std::string key = "LOCK WAITS: ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    long waits = 0, ms = 0;
    if (std::sscanf(log.c_str() + at + key.size(), "%ld, %ld ms", &waits, &ms) == 2) {
      result.lock_waits += waits;
      result.lock_wait_ms += ms;
    }
  }
  result.headers = static_cast<long>(system.read("MSGHDR.MSG").size() / 128);
  return result;
}

bool print_run(const char* what, const RunResult& r) {
  if (!r.error.empty()) {
    std::printf("%s: FAILED: %s\n", what, r.error.c_str());
    return false;
  }
  bool ok = true;
  long posts = 0;
  for (size_t i = 0; i < r.callers.size(); ++i) {
    const CallerResult& c = r.callers[i];
    posts += c.posts;
    double s = c.seconds > 0 ? c.seconds : 1;
    std::printf("%-8s node %zu: %5ld posts %6ld reads in %5.1f s  %7.1f ops/s  (%.1f posts/s, %.1f reads/s)\n", what,
                i + 1, c.posts, c.reads, c.seconds, (c.posts + c.reads) / s, c.posts / s, c.reads / s);
    if (!c.failed_at.empty()) {
      std::printf("         node %zu FAILED waiting for \"%s\"; it saw:\n%s\n", i + 1, c.failed_at.c_str(),
                  c.screen.c_str());
      ok = false;
    }
  }
  std::printf("%-8s %7.1f ops/s per node; lock waits %ld, %ld ms in all; %ld headers for %ld posts\n", what,
              r.ops_per_node(), r.lock_waits, r.lock_wait_ms, r.headers, posts);
  long ops = 0;
  double seconds = 0;
  for (const CallerResult& c : r.callers) {
    ops += c.posts + c.reads;
    seconds = std::max(seconds, c.seconds);
  }
  if (ops > 0 && seconds > 0) {
    auto line = [&](const char* who, const Cost& c) {
      std::printf("%-8s %-16s %5.0f%% of a CPU, %6.1f us CPU and %5.1f switches per op\n", what, who,
                  100 * c.cpu_s / seconds, 1e6 * c.cpu_s / static_cast<double>(ops),
                  static_cast<double>(c.switches) / static_cast<double>(ops));
    };
    line("marlin-modem", r.modem);
    line("hosts (all)", r.hosts);
    line("callers (bench)", r.callers_cost);
  }
  return ok;
}

int run(int argc, char** argv) {
  double seconds = 30;
  if (const char* env = std::getenv("MARLIN_BENCH_SECONDS")) seconds = std::atof(env);
  if (argc > 1) seconds = std::atof(argv[1]);
  int nodes = 4;
  if (const char* env = std::getenv("MARLIN_BENCH_NODES")) nodes = std::atoi(env);
  if (seconds <= 0 || nodes < 2 || nodes > 64) {
    std::fprintf(stderr, "usage: nodes_bench [SECONDS]  (MARLIN_BENCH_NODES from 2 to 64)\n");
    return 2;
  }
  // Ctrl-C ends the loops; the processes are stopped on the way out.
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::printf("%d nodes against 1, %.0f s each; a loop is a post and %d messages read\n", nodes, seconds,
              READS_PER_COMMAND);
  RunResult one = run_nodes(1, seconds, false);
  bool ok = print_run("1 node", one);
  // Without the figure to compare with, the other runs say little.
  if (interrupted || !one.error.empty()) return 1;
  std::string label = std::to_string(nodes) + " nodes";
  RunResult many = run_nodes(nodes, seconds, false);
  ok = print_run(label.c_str(), many) && ok;
  if (interrupted) return 1;
  // The same nodes, each behind a single-line modem of its own: what sharing
  // the directory costs without the one bank in between.
  RunResult apart = run_nodes(nodes, seconds, true);
  ok = print_run("apart", apart) && ok;
  if (one.ops_per_node() > 0) {
    std::printf("per node, %d nodes / 1 node: %.2f (goal >= 0.8)\n", nodes, many.ops_per_node() / one.ops_per_node());
    std::printf("per node, %d nodes each with a modem of its own / 1 node: %.2f\n", nodes,
                apart.ops_per_node() / one.ops_per_node());
  }
  // The bank against its reference of the same run: the same nodes apart.
  if (apart.ops_per_node() > 0)
    std::printf("per node, %d nodes behind the bank / each with a modem of its own: %.2f (goal >= 0.9)\n", nodes,
                many.ops_per_node() / apart.ops_per_node());
  if (many.hosts.cpu_s > 0)
    std::printf("CPU per op, the bank / a host, %d nodes: %.2f (goal < 1)\n", nodes,
                many.modem.cpu_s / many.hosts.cpu_s);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace marlin::bench

int main(int argc, char** argv) { return marlin::bench::run(argc, argv); }
