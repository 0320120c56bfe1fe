/*
 * Runs one cycle under an exclusive lock: crashmail tosses, the import and the export move
 * messages between the stored messages and the boards, and crashmail scans. Crashmail's output
 * goes to one report file, from which the number of packed messages is read back, while the tossed
 * packets are counted by comparing the inbound before and after. A damaged setting, a lock file
 * that cannot be opened or a missing crashmail ends the cycle at once. Later failures are
 * collected, the remaining steps still run, and the exit code is 1 at the end.
 */
#include "ftn_cycle.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "data/board_settings.h"
#include "data/ftn_settings.h"
#include "ftn_config.h"
#include "log/tool_log.h"
#include "messages/ftn_export.h"
#include "messages/ftn_import.h"
#include "platform/atomic_file.h"
#include "platform/file_lock.h"
#include "platform/leading_int.h"
#include "platform/process.h"
#include "platform/unique_fd.h"

namespace marlin {

namespace {

// Runs `program` with `args`, standard input from /dev/null and its output
// appended to `output`; its exit code (128 + signal, -1 when it did not start).
int run_to_file(const std::string& program, const std::vector<std::string>& args, Environment& env,
                const std::string& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Appending keeps the toss's output when the scan writes to the same report. Standard error is
  // duplicated from standard output, so this must come before the adddup2.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<std::string> argv_text = args;
  argv_text.insert(argv_text.begin(), program);
  // Holds pointers into argv_text, which must be complete by now: another insertion could move the
  // strings. The same goes for envp and env_text.
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env.entries()) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search the PATH, so `program` has to be a path already. It returns the
  // error number itself rather than setting errno.
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // A signal may interrupt the wait; without the retry the child would be left unreaped and its
  // exit code lost.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads from byte `from` to the end. The last block is usually short and sets the stream's fail
// state, so gcount, not the state, decides whether there is something to append.
std::string read_tail(const std::string& path, size_t from) {
  std::ifstream f(path, std::ios::binary);
  f.seekg(static_cast<std::streamoff>(from));
  std::string text;
  char buffer[4096];
  // Crashmail's report of one run is short; more is not read.
  while (text.size() < 256 * 1024 && f.read(buffer, sizeof buffer).gcount() > 0)
    text.append(buffer, static_cast<size_t>(f.gcount()));
  return text;
}

// A missing file counts as 0 bytes, so a report not yet written is read from its start.
size_t file_size(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
}

// The files in the inbound: packets and bundles waiting, and those crashmail
// refused (renamed .bad, or .sec when their password was wrong).
struct Inbound {
  int waiting = 0;
  std::set<std::string> refused;
};
// A directory that cannot be opened looks empty. Names starting with a dot and anything but
// regular files are passed over, which leaves out the unsecure directory inside the inbound.
Inbound look_at_inbound(const std::string& dir) {
  Inbound in;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return in;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    struct stat st{};
    if (name[0] == '.' || ::stat((dir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    auto ends = [&](const char* x) {
      std::string s = x;
      return name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    if (ends(".bad") || ends(".sec"))
      in.refused.insert(name);
    else
      ++in.waiting;
  }
  ::closedir(d);
  return in;
}

// "N messages exported" / "1 message exported" / "No messages exported" of
// crashmail's scan; -1 when it said none of these.
int exported_count(const std::string& report) {
  // For "3 messages exported" the line is cut before " exported" to "3 messages", and its leading
  // number gives 3. A line without a leading number gives -1, which the summary shows as "?".
  size_t at = report.find(" exported");
  if (at == std::string::npos) return -1;
  size_t start = report.rfind('\n', at);
  std::string line = report.substr(start == std::string::npos ? 0 : start + 1, at - (start == std::string::npos ? 0 : start + 1));
  if (line.rfind("No messages", 0) == 0) return 0;
  // The cap at INT_MAX keeps the value within what the cast to int can hold.
  LeadingInt n = leading_int(line, {.blanks = " ", .signs = "", .cap = INT_MAX});
  return n.digits ? static_cast<int>(n.value) : -1;
}

}  // namespace

// From zone 2, node 2:250/1 gives /00fa0001.ilo under the outbound, since 250 is fa in hex. Node
// 1:250/1 gives the same name under the outbound with .001 added, and point 5 of 2:250/1 gives
// /00fa0001.pnt/00000005.ilo.
std::string bso_poll_file(const std::string& outbound, int zone, const FtnAddress& node) {
  char name[64];
  std::string dir = outbound;
  if (node.zone != zone) {
    std::snprintf(name, sizeof name, ".%03x", node.zone);
    dir += name;
  }
  std::snprintf(name, sizeof name, "/%04x%04x", node.net, node.node);
  dir += name;
  if (node.point == 0) return dir + ".ilo";
  std::snprintf(name, sizeof name, ".pnt/%08x.ilo", node.point);
  return dir + name;
}

int run_ftn_cycle(const FtnCycleCommand& c, Clock& clock, Environment& env, std::ostream& out, std::ostream& err) {
  char real[PATH_MAX];
  const std::string home = ::realpath(c.home.c_str(), real) ? std::string(real) : c.home;
  auto fail = [&](const std::string& why) {
    err << "marlin-sysop: " << why << "\n";
    tool_log_line(home, clock, "FTN cycle failed: " + why);
    return 1;
  };
  std::string why;
  std::optional<FtnSystem> system = read_ftn_system(home, &why);
  if (!system) return fail(why);
  std::optional<BoardSettings> boards = read_board_settings(home, &why);
  if (!boards) return fail(why);
  FtnPaths paths{system->dir};

  // O_CREAT makes the file but not its directory, so this fails where the network directory does
  // not exist. The lock lasts until `lock` is closed on return, and O_CLOEXEC keeps the descriptor
  // out of crashmail.
  UniqueFd lock(::open(paths.cycle_lock().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!lock) return fail("cannot open " + paths.cycle_lock() + " (was ftn setup run?)");
  if (!file_lock(lock.get(), LockKind::exclusive, 0, 0, c.wait_seconds * 1000)) {
    out << "ftn cycle: busy: another cycle ran for the whole wait; it does the work\n";
    return 0;
  }

  const std::string crashmail = find_program("crashmail", "", env.get_or("PATH", "/usr/bin:/bin"));
  if (crashmail.empty())
    return fail("crashmail is not installed (apt-get install crashmail): nothing tossed or scanned");
  // What crashmail said in this cycle, for the sysop to look at.
  const std::string report = paths.log() + "/cycle.txt";
  ::unlink(report.c_str());
  // From here on a failure is noted and the cycle goes on, so a failed toss does not keep callers'
  // mail from going out.
  std::vector<std::string> problems;

  Inbound before = look_at_inbound(paths.inbound());
  int rc = run_to_file(crashmail, {"SETTINGS", paths.crashmail_prefs(), "TOSS"}, env, report);
  if (rc != 0) problems.push_back("crashmail toss failed (exit " + std::to_string(rc) + ", see " + report + ")");
  Inbound after = look_at_inbound(paths.inbound());
  int refused = 0;
  // Refused files stay in the inbound, so only names that were not there before the toss count.
  // With 5 waiting before, 2 after and 1 newly refused, 5 - 2 - 1 = 2 were tossed.
  for (const std::string& name : after.refused) refused += before.refused.count(name) ? 0 : 1;

  // Must follow the toss, which supplies the stored messages it reads. A busy base is no problem
  // for the exit code: the messages stay for the next cycle.
  FtnImportResult imported = ftn_import(home, *system, *boards, clock);
  std::string import_text = ftn_import_summary(imported);
  if (!imported.ok && imported.busy) import_text = "import: busy, left for the next cycle";
  if (!imported.ok && !imported.busy) problems.push_back("import failed: " + imported.error);

  // Comes before the scan, so that what callers wrote is packed in this same cycle.
  FtnExportResult exported = ftn_export(home, *system, *boards, clock);
  std::string export_text = ftn_export_summary(exported);
  if (!exported.ok && exported.busy) export_text = "export: busy, left for the next cycle";
  if (!exported.ok && !exported.busy) problems.push_back("export failed: " + exported.error);

  // The toss has already written to this report; noting its size lets the count come from the
  // scan's part alone.
  size_t scan_from = file_size(report);
  rc = run_to_file(crashmail, {"SETTINGS", paths.crashmail_prefs(), "SCAN"}, env, report);
  if (rc != 0) problems.push_back("crashmail scan failed (exit " + std::to_string(rc) + ", see " + report + ")");
  int scanned = exported_count(read_tail(report, scan_from));

  bool polled = false;
  if (c.poll && system->file.uplink) {
    const std::string flag = bso_poll_file(paths.outbound(), system->address.zone, *system->file.uplink);
    ::mkdir(flag.substr(0, flag.rfind('/')).c_str(), 0755);
    // Opened without O_TRUNC, so a file that already lists mail for the uplink keeps its contents.
    // An empty one is enough to ask for a call.
    UniqueFd f(::open(flag.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    polled = static_cast<bool>(f);
    if (!polled) problems.push_back("cannot write the poll file " + flag);
  }

  // A refused packet leaves the waiting ones too, under its new name.
  std::string line = "FTN cycle: tossed " + std::to_string(before.waiting - after.waiting - refused) + " of " +
                     std::to_string(before.waiting) + " packets";
  if (refused) line += " (" + std::to_string(refused) + " refused: bad password or damaged)";
  line += ", " + import_text + ", " + export_text + ", scan: " +
          (scanned < 0 ? std::string("?") : std::to_string(scanned)) + " messages packed";
  if (polled) line += ", uplink polled";
  out << line << "\n";
  tool_log_line(home, clock, line);
  // Written after the summary line, so the counts are reported even when a step failed.
  for (const std::string& p : problems) {
    err << "marlin-sysop: " << p << "\n";
    tool_log_line(home, clock, "FTN cycle: " + p);
  }
  return problems.empty() ? 0 : 1;
}

}  // namespace marlin
