// The message commands a caller reaches through the function codes 70 to 79:
// the personal mail check, scanning and reading, entering, deleting and
// changing messages, merging a file as a message and the choice of combined
// boards. `MsgRun` is what they reach of the run; the session wires the codes
// and saves the user record after each.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "data/config.h"
#include "data/user_record.h"
#include "io/io.h"
#include "io/session_state.h"
#include "messages/msgbase.h"

namespace marlin {

// The free space of the disk holding a path (the merge refuses a file that
// does not fit); injected so that a full disk can be tried.
using FreeSpace = std::function<uint64_t(const std::string& path)>;

// What the message commands reach of the run, built by the session for one
// command. The message base's own operations take it as their context.
struct MsgRun {
  Io& io;
  const Config& config;
  const SessionState& session;  // the system directory, the sysop's name, whether the caller is a sysop
  UserRecord& user;             // the caller's counters change as messages are read and written
  MsgBase& msgbase;
  std::string arg1;             // the command's first argument: the board it names
  std::function<void()> log_off;  // function code 120, offered after a message to board 1
  FreeSpace free_space;           // empty: the disk's own figure
};

// One of the commands below (codes 70 to 79 but 77).
using MsgCommand = void (*)(MsgRun& run);

// The message-command switch of codes 70 to 79: page pauses off, then the
// command (code 77, the session's upload of a message, comes as a function).
void msg_command(MsgRun& run, const std::function<void(MsgRun&)>& command);

void mail_check(MsgRun& run);        // 70
void scan_command(MsgRun& run);      // 71
void read_command(MsgRun& run);      // 72
void enter_message(MsgRun& run);     // 73
void delete_by_number(MsgRun& run);  // 74
void edit_message(MsgRun& run);      // 75
void merge_file_message(MsgRun& run);  // 76
void combined_settings(MsgRun& run);  // 78
void combined_list(MsgRun& run);      // 79

// Stores the text of a file as a new message, the way a merge does: asks for
// the board (the first function argument, or the list), the addressee,
// subject and privacy, then copies the file up to its first NUL or its end.
// With `uploaded` the texts and log line are those of a message uploaded by
// the caller and the file is deleted after a successful copy. Opens and
// closes the message base itself. True when the message was saved.
bool message_from_file(MsgRun& run, const std::string& path, const std::string& shown_name, bool uploaded);

}  // namespace marlin
