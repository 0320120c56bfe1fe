/*
 * Tells who is on by which node files are still locked, not by which ones exist. who_set writes
 * this node's file and parks the locked descriptor in bbs.who_on; who_clear removes the file and
 * drops the descriptor. who_list scans the directory, reads other nodes' files through read_live
 * and takes this node's entry from memory. who_elsewhere and who_show work from that list.
 */
#include "session/who_is_on.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "io/io.h"
#include "platform/atomic_file.h"
#include "platform/dos_text.h"
#include "platform/file_lock.h"
#include "platform/leading_int.h"
#include "platform/text_utils.h"
#include "platform/unique_fd.h"
#include "session/bbs.h"
#include "session/code_table.h"

namespace marlin {

namespace {

constexpr int MAX_NODE = 99;

std::string who_path(const Bbs& bbs, int node) { return home_path(bbs, who_file_name(node)); }

// The node a file name belongs to (WHOSON<n>.DAT in any letter case), or 0.
int node_of(const std::string& name) {
  const std::string file = upper(name);
  // 11 is the shortest match: six letters, one digit and the four of ".DAT".
  if (file.size() < 11 || file.rfind("WHOSON", 0) != 0 || file.substr(file.size() - 4) != ".DAT") return 0;
  const std::string digits = file.substr(6, file.size() - 10);
  const LeadingInt number = leading_int(digits, {.blanks = "", .signs = ""});
  // The number must fill the whole gap, so WHOSON1X.DAT and WHOSON123.DAT both give 0, while
  // WHOSON07.DAT gives 7.
  if (digits.size() > 2 || !number.digits || number.end != digits.size()) return 0;
  const int n = static_cast<int>(number.value);
  return n >= 1 && n <= MAX_NODE ? n : 0;
}

// Reads a node's file if its node holds it (a live call); false otherwise.
bool read_live(const std::string& path, NodeCaller& out) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  // A lock had at once means nobody holds the file: its node has gone.
  if (file_lock(fd.get(), LockKind::shared, 0, 0, 0)) return false;
  char buf[512];
  ssize_t n = ::read(fd.get(), buf, sizeof buf);
  // An empty file counts as nobody, which also covers a node that has its lock but has not written
  // yet.
  if (n <= 0) return false;
  std::string_view text = dos_text_body(std::string_view(buf, static_cast<size_t>(n)));
  size_t pos = 0;
  std::string number;
  if (!dos_text_line(text, pos, number)) return false;
  out.user_number = static_cast<uint16_t>(leading_int(number, {.blanks = " ", .signs = "", .cap = 65535}).value);
  dos_text_line(text, pos, out.name);
  dos_text_line(text, pos, out.city);
  dos_text_line(text, pos, out.since);
  // Only the number decides: a file cut short after its first line still counts.
  return out.user_number != 0;
}

}  // namespace

std::string who_file_name(int node) { return "WHOSON" + std::to_string(node) + ".DAT"; }

void who_set(Bbs& bbs) {
  who_clear(bbs);
  const std::string path = who_path(bbs, bbs.session.node_number);
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  // On failure bbs.who_on stays empty, so who_list leaves this node out; the call itself goes on.
  if (!fd || !file_lock(fd.get(), LockKind::exclusive, 0, 0, 0)) return;
  // The order of these lines is the one read_live expects.
  std::string text = std::to_string(bbs.userlog.current) + "\r\n" + bbs.user.name() + "\r\n" +
                     bbs.user.city_state() + "\r\n" + bbs.session.connect_time + "\r\n";
  if (!write_all(fd.get(), text.data(), text.size())) return;
  // Held open, and so locked, until the call ends or the process does.
  bbs.who_on = std::move(fd);
}

void who_clear(Bbs& bbs) {
  const std::string path = who_path(bbs, bbs.session.node_number);
  // The access test catches a file left by an earlier run, when no descriptor is held.
  if (bbs.who_on || ::access(path.c_str(), F_OK) == 0) ::unlink(path.c_str());
  bbs.who_on.reset();
}

std::vector<NodeCaller> who_list(Bbs& bbs) {
  std::vector<NodeCaller> list;
  DIR* dir = ::opendir(bbs.session.home_dir.empty() ? "." : bbs.session.home_dir.c_str());
  if (!dir) return list;
  std::vector<int> nodes;
  while (dirent* e = ::readdir(dir))
    if (int node = node_of(e->d_name)) nodes.push_back(node);
  ::closedir(dir);
  std::sort(nodes.begin(), nodes.end());
  // WHOSON7.DAT and whoson07.dat both give 7; without this the node would be listed twice.
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  for (int node : nodes) {
    NodeCaller c;
    c.node = node;
    if (node == bbs.session.node_number) {
      // A file left on disk does not put this node on; only the held descriptor does.
      if (!bbs.who_on) continue;
      c.user_number = bbs.userlog.current;
      c.name = bbs.user.name();
      c.city = bbs.user.city_state();
      c.since = bbs.session.connect_time;
      list.push_back(c);
    } else if (read_live(who_path(bbs, node), c)) {
      list.push_back(c);
    }
  }
  return list;
}

// With the user on at several other nodes, the lowest node number is returned, as the list is
// sorted.
int who_elsewhere(Bbs& bbs, uint16_t user_number) {
  for (const NodeCaller& c : who_list(bbs))
    if (c.node != bbs.session.node_number && c.user_number == user_number) return c.node;
  return 0;
}

void who_show(Bbs& bbs) {
  Io& io = bbs.io;
  term_puts(io, "\nNode  Name                            From                      Since\n");
  for (const NodeCaller& c : who_list(bbs)) {
    // The precisions cut long names and cities so that the columns stay aligned.
    term_printf(io, "%4d  %-31.31s %-25.25s %s\n", c.node, c.name.c_str(), c.city.c_str(), c.since.c_str());
  }
}

namespace {

const CodeEntry WHO_CODES[] = {
    {130, "who is on", 0, [](Bbs& bbs, const CodeCall&) { who_show(bbs); }},
};

}  // namespace

std::span<const CodeEntry> who_code_entries() { return WHO_CODES; }

}  // namespace marlin
