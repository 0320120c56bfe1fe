#include "messages/msg_common.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/prompt.h"
#include "io/log_line.h"
#include "platform/dos_path.h"
#include "platform/leading_int.h"

namespace marlin {

bool caller_is_sysop(const MsgRun& run) { return run.session.user_is_sysop; }

bool to_caller(const MsgRun& run) { return run.msgbase.hdr.msg_to == run.user.name(); }

bool from_caller(const MsgRun& run) { return run.msgbase.hdr.msg_from == run.user.name(); }

int board_rights(const MsgRun& run, int b) {
  const BoardDef* def = config_board(run.config, b);
  if (!def) return 0;
  return board_access(*def, run.user.privilege_level(), run.user.auth1_flags(), run.user.auth2_flags());
}

std::string ask_field(MsgRun& run, const char* prompt, const char* mask) {
  term_puts(run.io, prompt);
  std::vector<char> buffer(64, '\0');
  input_field(run.io, mask, buffer.data());
  return std::string(buffer.data());
}

int ask_start_number(MsgRun& run, NumberPrompt kind) {
  MsgBase& mb = run.msgbase;
  static const char* const PROMPTS[] = {"Starting Message Number or <ENTER> for First: ",
                                        "Starting Message Number or <ENTER> for Last: ",
                                        "Message Number or <ENTER> to Exit: "};
  for (;;) {
    term_printf(run.io, "\nMessage(s) range from %u to %u\n", mb.low_msg, mb.high_msg);
    std::string typed = ask_field(run, PROMPTS[static_cast<int>(kind)], "ddddd");
    long n;
    if (typed.empty()) {
      if (kind == NumberPrompt::exit) return 0;
      n = kind == NumberPrompt::first ? mb.low_msg : mb.high_msg;
    } else {
      n = leading_int_value(typed);
      if (n == 0) return 0;
    }
    // (A damaged base whose first number is above its last has no range to
    // keep to; the search then decides.)
    if (n > HIGHEST_MESSAGE_NUMBER) continue;
    if (mb.low_msg <= mb.high_msg && (n < mb.low_msg || n > mb.high_msg)) continue;
    int mode = kind == NumberPrompt::first ? FIND_ABOVE : kind == NumberPrompt::last ? FIND_BELOW : FIND_EXACT;
    int p = msg_find_number(run, static_cast<uint16_t>(n), mode);
    if (p == -1 || !hdr_read(run, p)) return 0;
    return p;
  }
}

// Each node types into a file of its own: nodes share the system directory,
// and one node's save must never read, or remove, another node's text.
// Node 1 (a system of one node) keeps ED.MSG.
std::string work_file_path(const SessionState& session) {
  const int node = session.node_number;
  return dos_resolve(session.home_dir, node > 1 ? "ED" + std::to_string(node) + ".MSG" : std::string("ED.MSG"));
}

std::string work_file_path(const MsgRun& run) { return work_file_path(run.session); }

bool base_full(MsgRun& run) {
  if (run.msgbase.high_msg < HIGHEST_MESSAGE_NUMBER) return false;
  io_report(run.io, "Message base is full\n");
  return true;
}

WorkFile::WorkFile(std::string path) : path_(std::move(path)) { remove(); }

WorkFile::~WorkFile() { remove(); }

void WorkFile::remove() { std::remove(path_.c_str()); }

}  // namespace marlin
