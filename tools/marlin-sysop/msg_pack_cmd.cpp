/*
 * Runs a pack of the message base and a check of the board settings, and reports both for the
 * sysop. run_msg_pack gathers the settings, the options and the current time for msg_pack, then
 * turns the result into a printed table, a line in the system log and an exit status.
 * run_boards_check prints the settings as they were understood. Both load CONFIG.DAT only to put
 * names to board numbers.
 */
#include "msg_pack_cmd.h"

#include <cstdio>

#include "data/board_settings.h"
#include "data/config.h"
#include "messages/msg_pack.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/record.h"

namespace marlin {

namespace {

// Kept apart from 1 so that a script can tell "try again later" from a real failure. The usage
// text in main.cpp promises this number.
constexpr int EXIT_BUSY = 3;

std::string board_name(const Config& config, int board) {
  const BoardDef* def = config_board(config, board);
  return def ? def->name : std::string("(not in CONFIG.DAT)");
}

// One line in SYSLOG.TXT, time-stamped as the host writes its lines.
void log_line(const std::string& dir, Clock& clock, const std::string& text) {
  // Opened for appending, so earlier lines stay. If it can't be opened the line is dropped and the
  // command's status is unaffected.
  File f(dos_resolve(dir, "SYSLOG.TXT"), "a");
  if (!f) return;
  const std::string line = dos_line_ends(now_text(clock) + " " + text + "\n");
  std::fwrite(line.data(), 1, line.size(), f.get());
}

}  // namespace

int run_msg_pack(const MsgPackCommand& c, Clock& clock, std::ostream& out, std::ostream& err) {
  std::string error;
  // Read before anything is touched: the settings hold the retention that decides which messages
  // go, so unreadable ones stop the pack.
  std::optional<BoardSettings> settings = read_board_settings(c.dir, &error);
  if (!settings) {
    err << "marlin-sysop: " << error << "; nothing was packed\n";
    return 1;
  }
  PackOptions o;
  o.renumber = c.renumber;
  o.dry_run = c.dry_run;
  o.wait_ms = c.wait_seconds * 1000;
  o.settings = *settings;
  o.today = today_packed(clock);
  o.now = now_packed(clock);
  PackResult r = msg_pack(c.dir, o);
  // Told before the result is tested, because the recovery has happened even when the pack after
  // it fails.
  if (r.recovered == PackRecovery::finished) out << "An interrupted pack was finished first.\n";
  if (r.recovered == PackRecovery::rolled_back) out << "What an unfinished pack left was removed first.\n";
  if (!r.ok) {
    err << "marlin-sysop: " << r.error << "\n";
    // A dry run leaves no trace in the log, whether it fails or succeeds.
    if (!c.dry_run) log_line(c.dir, clock, "Message base not packed: " + r.error);
    return r.busy ? EXIT_BUSY : 1;
  }
  Config config;
  config_load(config, dos_resolve(c.dir, "CONFIG.DAT"));
  out << (c.dry_run ? "Dry run, nothing changed. A pack would leave:\n" : "Message base packed:\n");
  char line[160];
  std::snprintf(line, sizeof line, "  messages     %8d -> %8d  (%d deleted, %d past retention)\n", r.before, r.after,
                r.deleted, r.expired);
  out << line;
  std::snprintf(line, sizeof line, "  MSGHDR.MSG   %8llu -> %8llu bytes\n", static_cast<unsigned long long>(r.hdr_before),
                static_cast<unsigned long long>(r.hdr_after));
  out << line;
  std::snprintf(line, sizeof line, "  MSGTXT.MSG   %8llu -> %8llu bytes\n", static_cast<unsigned long long>(r.txt_before),
                static_cast<unsigned long long>(r.txt_after));
  out << line;
  if (r.renumbered)
    out << "  renumbered   1 to " << r.high_after << " (the highest was " << r.high_before << ")\n";
  else
    out << "  numbers kept (the highest is " << r.high_after << ")\n";
  if (!c.dry_run)
    out << "  users        " << r.users << ", " << r.pointers_moved << " with their highest message read moved\n";
  for (const auto& [board, b] : r.boards) {
    // %-20s pads a short name but does not cut a long one; the size given to snprintf is what
    // keeps the line inside the buffer.
    std::snprintf(line, sizeof line, "  board %3d %-20s %6d -> %6d messages, %10llu text bytes kept\n", board,
                  board_name(config, board).c_str(), b.before, b.after, static_cast<unsigned long long>(b.text_after));
    out << line;
  }
  if (!c.dry_run) log_line(c.dir, clock, pack_log_line(r));
  return 0;
}

int run_boards_check(const std::string& dir, std::ostream& out, std::ostream& err) {
  std::string error;
  std::optional<BoardSettings> settings = read_board_settings(dir, &error);
  if (!settings) {
    err << "marlin-sysop: " << error << "\n";
    return 1;
  }
  Config config;
  config_load(config, dos_resolve(dir, "CONFIG.DAT"));
  // Written as a # comment, like the board names below, so the output keeps the form of a settings
  // file.
  if (settings->boards.empty()) out << "# no board settings: every board keeps all its messages\n";
  std::string text = board_settings_text(*settings);
  // Each section with the board's name, as a comment.
  size_t at = 0;
  // Walks the text line by line and relies on the last line ending in a newline too: without one,
  // `end` would be npos and end + 1 would wrap to 0.
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string l = text.substr(at, end - at);
    // The number starts at offset 6, just after "board ": for "board 12", atoi reads "12" and the
    // name of board 12 is added.
    if (l.rfind("board ", 0) == 0)
      out << l << "   # " << board_name(config, std::atoi(l.c_str() + 6)) << "\n";
    else
      out << l << "\n";
    at = end + 1;
  }
  return 0;
}

}  // namespace marlin
