// Uploads and downloads through the transfer programs of a protocol menu,
// and the ASCII upload typed or sent as text. The system speaks no protocol
// itself: the caller picks an entry of a protocol menu (normally code 140,
// a program such as sz or rz given the file by the %F, %P and %N macros), and
// the program's exit code says whether the transfer worked. An upload
// arrives in a work directory of the node and only a whole file with a
// name the rules allow enters the area, where it is catalogued with a
// description the caller types.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "data/config.h"
#include "data/user_record.h"
#include "files/file_areas.h"
#include "io/io.h"
#include "io/session_state.h"
#include "platform/environment.h"

namespace marlin {

// A protocol program to which the caller's terminal has sent nothing this
// long after its start is ended: the terminal does not speak the protocol
// (a plain telnet client), and the caller gets the menu back in seconds.
constexpr int TRANSFER_START_SECONDS = 10;

// The name of the protocol a protocol menu entry starts, from the entry's
// text: blanks and a leading key mark such as "[Z]" off.
std::string protocol_name(const std::string& entry_text);

// What a transfer asks of the layers above it, wired by the session.
struct TransferHooks {
  // The menu engine: enter the protocol menu, read the caller's choice (the
  // arguments land in session.function_arg1/2), go back levels.
  std::function<int(const std::string& menu)> menu_push;
  std::function<int()> menu_select;
  std::function<void(int levels)> menu_return;
  // Performs a function code with the arguments of the choice (the chosen
  // protocol entry, or its way back).
  std::function<void(int code)> dispatch;
  // Writes the current user record to the user log.
  std::function<void()> save_user;
  // Free bytes on the disk of a directory; the platform's figure when not set.
  std::function<uint64_t(const std::string& host_dir)> free_space;
  // Set while a message text arrives through file_upload: no catalog entry.
  bool message_upload_active = false;
};

// What a transfer reaches of the run. Built from anything that has these
// members under these names (the session's Bbs, a test's rig).
struct TransferContext {
  Io& io;
  Environment& env;
  const Config& config;
  SessionState& session;
  UserRecord& user;
  TransferHooks& hooks;

  TransferContext(Io& io, Environment& env, const Config& config, SessionState& session, UserRecord& user,
                  TransferHooks& hooks)
      : io(io), env(env), config(config), session(session), user(user), hooks(hooks) {}
  template <typename Run>
    requires(!std::same_as<std::remove_cvref_t<Run>, TransferContext>)
  TransferContext(Run& run)
      : TransferContext(run.io, run.env, run.config, run.session, run.user, run.transfer_hooks) {}

  // The file areas' view of the same run.
  FileAreas areas() const {
    return FileAreas{io, env, session.home_dir, session.user_is_sysop, user.terminal_lines(), {}};
  }
};

// Whether the disk of `host_dir` has at least upload_min_free_kb kilobytes
// free (64-bit figures); otherwise "Not enough free disk space for upload" is
// shown and logged.
bool free_space_ok(TransferContext t, const std::string& host_dir);

// "File Name" and "File Size" of a file on disk; nothing when it cannot be
// opened.
void file_info_show(TransferContext t, const std::string& host_path, const std::string& name);

// An upload into the area directory `area_dir` (a DOS prefix; null: the
// operation got no area, as a message upload; empty: upload_area) under the
// name `name` (empty: the protocol program names the files), through the
// protocol menu `protocol_menu`. The program receives into the node's work
// directory (upload_work.h), where %P and %N point and where it starts; what
// it wrote is checked there by the name rules (area_file_refusal; with a
// name, only that name) and refused files are removed with a line in the
// log. A file that passed moves into the area only if its name is still
// free there, or over the old file when the caller agreed to replace it, and
// is catalogued at once with an empty description that the caller's answer
// then replaces. A message upload (no area, or message_upload_active) keeps
// its file in the work directory for the message command. 1 when it worked,
// 0 otherwise.
int file_upload(TransferContext t, const std::string* area_dir, const std::string& protocol_menu,
                const std::string& name);

// Whether a download adds to the caller's files_downloaded: a file of an
// area does; a packet the system made for the caller (offline mail) does not.
enum class DownloadCount { counted, not_counted };

// A download of `name` from `area_dir` (empty: download_area) through the
// protocol menu. Without a name the area directory itself must exist, and
// the protocol program chooses the files (a batch protocol that asks the
// caller). 1 when it worked, 0 otherwise.
int file_download(TransferContext t, const std::string& area_dir, const std::string& protocol_menu,
                  const std::string& name, DownloadCount count = DownloadCount::counted);

// Text lines the caller types or sends, written to `name` in `area_dir`
// (empty: upload_area) until Ctrl-A (kept, last_exit_code 0) or Ctrl-X
// (what was written stays, last_exit_code 1).
void ascii_upload(TransferContext t, const std::string& area_dir, const std::string& name);

}  // namespace marlin
