// Small pieces the reading and the writing commands share: who the caller is
// to the message in the header buffer, board access, the questions for a
// name or a message number, the base held open for one command.
#pragma once

#include <string>

#include "messages/msg_commands.h"

namespace marlin {

constexpr uint16_t HIGHEST_MESSAGE_NUMBER = 65535;
constexpr const char* NAME_MASK = "@u xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";  // 31 characters, upper case

bool caller_is_sysop(const MsgRun& run);
// The header buffer's addressee / writer is the caller.
bool to_caller(const MsgRun& run);
bool from_caller(const MsgRun& run);
// board_access of the current user on board b (0 for a number past the table).
int board_rights(const MsgRun& run, int b);

// Shows a prompt and reads a field under `mask` into a text.
std::string ask_field(MsgRun& run, const char* prompt, const char* mask);

// The starting-number question: "\nMessage(s) range from %u to %u\n" and one
// of the three prompts; asks again while the number is outside the range.
// The position found (its header in the buffer), or 0 to end.
enum class NumberPrompt { first, last, exit };
int ask_start_number(MsgRun& run, NumberPrompt kind);

// The editor's work file in the system directory: ED.MSG, or ED<n>.MSG at
// node n above 1.
std::string work_file_path(const SessionState& session);
std::string work_file_path(const MsgRun& run);

// True, after "Message base is full", when no number is left for a new
// message: checked before anything is written.
bool base_full(MsgRun& run);

// The message base open for the time of one command: closed on every way out,
// the end of a call included.
class OpenBase {
 public:
  explicit OpenBase(MsgRun& run) : run_(run), ok_(msgbase_open(run)) {
    if (ok_) msg_numbering_follow(run.msgbase, run.user, run.session.home_dir);
  }
  ~OpenBase() { msgbase_close(run_); }
  OpenBase(const OpenBase&) = delete;
  OpenBase& operator=(const OpenBase&) = delete;
  explicit operator bool() const { return ok_; }

 private:
  MsgRun& run_;
  bool ok_;
};

// Removes a work file when it goes, whatever way the command ends, so that
// the next call never finds it in the way.
class WorkFile {
 public:
  explicit WorkFile(std::string path);
  ~WorkFile();
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  const std::string& path() const { return path_; }
  void remove();

 private:
  std::string path_;
};

}  // namespace marlin
