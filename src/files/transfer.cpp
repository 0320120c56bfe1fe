#include "files/transfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "files/area.h"
#include "files/catalog.h"
#include "files/file_names.h"
#include "files/upload_work.h"
#include "io/log_line.h"
#include "io/prompt.h"
#include "io/serial.h"
#include "platform/file_ops.h"
#include "platform/record.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

constexpr int MENU_RETURN_CODE = 62;
constexpr int DESCRIPTION_MAX = 40;
constexpr int TEXT_LINE_MAX = 256;
constexpr uint32_t SETTLE_QUIET_TICKS = 9;   // half a second without a byte
constexpr uint32_t SETTLE_LIMIT_TICKS = 55;  // three seconds at the most

void show(TransferContext& t, const char* text) { term_puts(t.io, text); }

// Shown to the caller and written to the log.
void report(TransferContext& t, const char* text) {
  term_puts(t.io, text);
  if (t.io.syslog) t.io.syslog(text);
}

bool is_regular_file(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_directory(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory of a transfer: the operation's own area, or the configured
// one, as an area prefix.
std::string transfer_dir(TransferContext& t, const std::string& area_dir, const std::string& configured) {
  FileAreas fa = t.areas();
  return area_resolve(fa, area_dir.empty() ? configured : area_dir);
}

// What the caller's program sends after ours has ended (a repeated end
// frame, XON, a burst of cancels) is no key of the caller's: it is dropped
// until the line has been quiet a moment, so that a trailer cannot pick a
// menu entry or become a description. A receive error (noise, garbled
// bytes) is no quiet: the wait goes on.
void settle_line(Io& io) {
  if (!io.port) return;
  TickTimer limit;
  tick_timer_start(io.clock, limit, SETTLE_LIMIT_TICKS);
  while (!tick_timer_expired(io.clock, limit))
    if (serial_getc_timed(io.port.get(), SETTLE_QUIET_TICKS) < 0 &&
        serial_status(io.port.get()) != SERIAL_RECEIVE_ERROR)
      break;
}

// While a protocol entry runs: its program gets the line as a byte stream
// and starts in `run_in` when given (an upload's work directory), else where
// the entry puts it; the directory later doors start in stays where it was.
class ProtocolScope {
 public:
  ProtocolScope(SessionState& s, const std::string& run_in) : s_(s), saved_(s.work_dir) {
    s_.transfer_running = true;
    if (!run_in.empty()) s_.work_dir = run_in;
  }
  ~ProtocolScope() {
    s_.work_dir = saved_;
    s_.transfer_running = false;
  }
  ProtocolScope(const ProtocolScope&) = delete;
  ProtocolScope& operator=(const ProtocolScope&) = delete;

 private:
  SessionState& s_;
  std::string saved_;
};

// What the caller reads before the protocol program starts: which protocol,
// that the terminal program has to speak it, and how to cancel.
void explain_protocol(TransferContext& t) {
  const std::string name = protocol_name(t.session.function_text);
  if (!name.empty()) term_printf(t.io, "Protocol: %s\n", name.c_str());
  term_printf(t.io,
              "Your terminal program must support it (SyncTERM, NetRunner and Tera Term do;\n"
              "from a Linux telnet, rz and sz of lrzsz). Press Ctrl-X five times to cancel.\n"
              "A transfer your terminal does not take up within %d seconds is given up.\n",
              TRANSFER_START_SECONDS);
}

void run_protocol(TransferContext& t, int code, const std::string& run_in = {}) {
  explain_protocol(t);
  t.session.transfer_not_started = false;
  {
    ProtocolScope scope(t.session, run_in);
    t.hooks.dispatch(code);
  }
  settle_line(t.io);
}

// After a failed transfer: why, when the terminal never answered.
void explain_failure(TransferContext& t) {
  if (t.session.transfer_not_started)
    term_printf(t.io, "\nYour terminal program did not start the transfer within %d seconds.\n",
                TRANSFER_START_SECONDS);
}

// An upload's work directory for the length of the upload: emptied at its
// end, also when the call ends inside it, unless a message upload keeps its
// file there for the message command.
class UploadWorkScope {
 public:
  explicit UploadWorkScope(std::string dir) : dir_(std::move(dir)) {}
  ~UploadWorkScope() {
    if (!keep_) upload_work_empty(dir_);
  }
  UploadWorkScope(const UploadWorkScope&) = delete;
  UploadWorkScope& operator=(const UploadWorkScope&) = delete;
  void keep() { keep_ = true; }

 private:
  std::string dir_;
  bool keep_ = false;
};

// area_path for a scope, put back on every exit.
class AreaPathAs {
 public:
  AreaPathAs(SessionState& s, const std::string& prefix) : s_(s), saved_(s.area_path) { s_.area_path = prefix; }
  ~AreaPathAs() { s_.area_path = saved_; }
  AreaPathAs(const AreaPathAs&) = delete;
  AreaPathAs& operator=(const AreaPathAs&) = delete;

 private:
  SessionState& s_;
  std::string saved_;
};

bool is_plain_file(const std::string& work, const std::string& entry) {
  struct stat st;
  return ::lstat((work + "/" + entry).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Why an arrived entry may not go into the area, or nullptr.
const char* arrival_refusal(const std::string& work, const std::string& entry, bool sysop) {
  if (const char* why = area_file_refusal(entry, sysop)) return why;
  return is_plain_file(work, entry) ? nullptr : "not a plain file";
}

// An arrived entry removed, the caller and the log told why.
void refuse(TransferContext& t, const std::string& work, const std::string& entry, const char* why) {
  std::error_code ec;
  std::filesystem::remove_all(work + "/" + entry, ec);
  io_report(t.io, "Upload refused: %s, %s\n", printable_name(entry).c_str(), why);
}

// An arrived file moved to `target` in the area; false (the caller and the
// log told) when the name was taken meanwhile or the move failed.
bool move_in(TransferContext& t, const std::string& work, const std::string& entry, const std::string& target,
             bool replace) {
  std::string error;
  switch (place_upload(work + "/" + entry, target, replace, error)) {
    case PlaceResult::placed: return true;
    case PlaceResult::taken: refuse(t, work, entry, "a file of that name arrived meanwhile"); return false;
    case PlaceResult::failed: break;
  }
  io_log(t.io, "UPLOAD: %s\n", error.c_str());
  refuse(t, work, entry, "it could not be moved into the area");
  return false;
}

// The protocol the caller picks from the pushed protocol menu.
int choose_protocol(TransferContext& t, const std::string& protocol_menu) {
  t.hooks.menu_push(protocol_menu);
  return t.hooks.menu_select();
}

}  // namespace

std::string protocol_name(const std::string& entry_text) {
  std::string name = trim(entry_text);
  if (!name.empty() && name.front() == '[') {
    size_t close = name.find(']');
    if (close != std::string::npos) name = trim(name.substr(close + 1));
  }
  return name;
}

bool free_space_ok(TransferContext t, const std::string& host_dir) {
  uint64_t needed = static_cast<uint64_t>(t.config.system.upload_min_free_kb) * 1024u;
  uint64_t free = t.hooks.free_space ? t.hooks.free_space(host_dir) : free_disk_space(host_dir);
  if (free >= needed) return true;
  report(t, "Not enough free disk space for upload\n");
  return false;
}

void file_info_show(TransferContext t, const std::string& host_path, const std::string& name) {
  File f(host_path, "rb");
  struct stat st;
  if (!f || ::fstat(::fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return;
  term_printf(t.io, "\nFile Name: %s\n", name.c_str());
  term_printf(t.io, "File Size: %llu byte(s)\n\n", static_cast<unsigned long long>(st.st_size));
}

int file_upload(TransferContext t, const std::string* area_dir, const std::string& protocol_menu,
                const std::string& name) {
  SessionState& s = t.session;
  FileAreas fa = t.areas();
  s.last_exit_code = -1;
  // A message upload never enters an area: the message command reads it from
  // the work directory.
  const bool into_area = area_dir && !t.hooks.message_upload_active;

  std::string dir = transfer_dir(t, area_dir ? *area_dir : std::string(), t.config.system.upload_area);
  if (!free_space_ok(t, area_host_path(fa, dir))) return 0;
  s.area_path = dir;
  s.file_name = name;
  const std::string full = dir + name;

  // Agreeing deletes nothing yet: the old file gives way only to a new one
  // that arrived whole.
  bool replace = false;
  if (into_area && !name.empty() && is_regular_file(area_host_path(fa, full))) {
    file_info_show(t, area_host_path(fa, full), name);
    if (!prompt_yes_no(t.io, "File already exists, delete <y,N>? ", 0)) return 0;
    replace = true;
  }

  const std::string work = upload_work_dir(s.home_dir, s.node_number);
  std::string error;
  if (!upload_work_prepare(work, error)) {
    io_log(t.io, "UPLOAD: %s\n", error.c_str());
    report(t, "** UPLOAD ABORTED **\n");
    return 0;
  }
  UploadWorkScope arrivals(work);

  int code = choose_protocol(t, protocol_menu);
  if (code == MENU_RETURN_CODE) {
    t.hooks.dispatch(code);
    show(t, "\n\n");
    report(t, "** UPLOAD ABORTED **\n");
    return 0;
  }

  term_printf(t.io, "\nFile Name: %s\n\n", name.c_str());
  show(t, "Starting file transfer:\n");
  {
    // The program receives into the work directory: it starts there, and %P
    // and %N name it.
    AreaPathAs receiving(s, upload_work_prefix(s.node_number));
    run_protocol(t, code, work);
  }

  if (s.last_exit_code != 0) {
    explain_failure(t);
    show(t, "\n\n");
    report(t, "** UPLOAD ABORTED **\n");
    show(t, "\n");
    t.hooks.menu_return(1);
    return 0;
  }

  const bool sysop = s.user_is_sysop;
  const std::vector<std::string> arrived = upload_work_entries(work);
  if (!into_area) {
    // The file asked for stays, under the name asked for; anything else goes.
    bool kept = false;
    for (const std::string& entry : arrived) {
      if (!kept && is_plain_file(work, entry) && upper(entry) == upper(name)) {
        if (entry != name) ::rename((work + "/" + entry).c_str(), (work + "/" + name).c_str());
        kept = true;
      } else {
        refuse(t, work, entry, "not the file asked for");
      }
    }
    arrivals.keep();
    t.hooks.menu_return(1);
    return 1;
  }

  if (name.empty()) {
    // A batch whose program named the files: each that passes the rules
    // moves in (uncatalogued: there was no name to describe).
    int placed = 0, refused = 0;
    for (const std::string& entry : arrived) {
      if (const char* why = arrival_refusal(work, entry, sysop)) {
        refuse(t, work, entry, why);
        ++refused;
      } else if (move_in(t, work, entry, area_host_path(fa, dir + upper(entry)), false)) {
        ++placed;
      } else {
        ++refused;
      }
    }
    t.hooks.menu_return(1);
    return placed > 0 || refused == 0 ? 1 : 0;
  }

  // The name the program actually wrote is the one that counts: the one
  // typed (in any letter case) and passing the rules; anything else goes.
  std::string chosen;
  for (const std::string& entry : arrived) {
    const char* why = arrival_refusal(work, entry, sysop);
    if (!why && (!chosen.empty() || upper(entry) != upper(name))) why = "not the file named";
    if (why) {
      refuse(t, work, entry, why);
      continue;
    }
    chosen = entry;
  }
  if (chosen.empty()) {
    report(t, "Upload file not found\n");
    t.hooks.menu_return(1);
    return 0;
  }

  Catalog cat;
  if (!catalog_open(fa, cat, dir + "FILES.CAT", CATALOG_CREATE)) {
    t.hooks.menu_return(1);
    return 0;
  }
  const std::string target = area_host_path(fa, full);
  const bool over_old = replace && is_regular_file(target);
  if (!move_in(t, work, chosen, target, replace)) {
    t.hooks.menu_return(1);
    return 0;
  }
  // Catalogued at once with no description yet, so that a call ending at
  // the question leaves a listed file, never a stray one. A new file that
  // cannot be listed goes again; one that replaced an old file stays, under
  // the old file's record, since the old file is gone already.
  if (catalog_add_or_update(fa, cat, dir, name, "") == 0) {
    if (!over_old) ::unlink(target.c_str());
    report(t, "Upload file not catalogued\n");
    t.hooks.menu_return(1);
    return 0;
  }
  cat.close();
  t.user.set_files_uploaded(static_cast<uint16_t>(t.user.files_uploaded() + 1));
  t.hooks.save_user();

  set_switch(t.io, IN_UPPER_CASE, false);
  char description[DESCRIPTION_MAX + 1];
  do {
    term_printf(t.io, "\nEnter description for %s:\n", name.c_str());
    show(t, ">");
    input_line(t.io, description, DESCRIPTION_MAX);
  } while (description[0] == '\0');
  if (catalog_open(fa, cat, dir + "FILES.CAT", CATALOG_EXISTING)) catalog_update(fa, cat, dir, name, description);
  cat.close();
  t.hooks.menu_return(1);
  return 1;
}

int file_download(TransferContext t, const std::string& area_dir, const std::string& protocol_menu,
                  const std::string& name, DownloadCount count) {
  SessionState& s = t.session;
  FileAreas fa = t.areas();
  s.last_exit_code = -1;

  std::string dir = transfer_dir(t, area_dir, t.config.system.download_area);
  s.area_path = dir;
  s.file_name = name;
  const std::string full = dir + name;
  // A download without a name is a batch whose program chooses the files:
  // its area directory must be there.
  bool there = name.empty() ? is_directory(area_host_path(fa, dir)) : is_regular_file(area_host_path(fa, full));
  if (!there) {
    report(t, "File not found\n");
    return 0;
  }

  int code = choose_protocol(t, protocol_menu);
  if (code == MENU_RETURN_CODE) {
    t.hooks.dispatch(code);
    show(t, "\n\n");
    report(t, "** DOWNLOAD ABORTED **\n");
    return 0;
  }

  if (!name.empty()) file_info_show(t, area_host_path(fa, full), name);
  show(t, "Starting file transfer:\n");
  run_protocol(t, code);

  if (s.last_exit_code != 0) {
    explain_failure(t);
    show(t, "\n\n");
    report(t, "** DOWNLOAD ABORTED **\n");
    show(t, "\n");
    t.hooks.menu_return(1);
    return 0;
  }
  show(t, "\n\n");
  if (name.empty()) {
    show(t, "** DOWNLOAD COMPLETE **\n");
  } else {
    term_printf(t.io, "** DOWNLOAD COMPLETE: %s **\n", name.c_str());
  }
  if (count == DownloadCount::counted) {
    t.user.set_files_downloaded(static_cast<uint16_t>(t.user.files_downloaded() + 1));
    t.hooks.save_user();
  }
  t.hooks.menu_return(1);
  return 1;
}

void ascii_upload(TransferContext t, const std::string& area_dir, const std::string& name) {
  Io& io = t.io;
  plain_input(io);
  show(t, "\nSend ASCII text. Send <CTRL-A> at End or <CTRL-X> to Cancel\n\n");

  FileAreas fa = t.areas();
  std::string dir = transfer_dir(t, area_dir, t.config.system.upload_area);
  std::string path = area_host_path(fa, dir + name);
  // Written as it arrives: a call cut off in the middle keeps its lines.
  File f(name.empty() ? std::string() : path, "wb");
  if (!f) {
    t.session.last_exit_code = 1;
    return;
  }
  bool written = true;
  show(t, "\n>");
  char line[TEXT_LINE_MAX + 1];
  for (;;) {
    int n = input_text_line(io, line, TEXT_LINE_MAX);
    if (n == -1) {
      // A last line sent without its line end is part of the text.
      if (line[0] != '\0' && (std::fputs(line, f.get()) < 0 || std::fputs("\r\n", f.get()) < 0)) written = false;
      if (std::fflush(f.get()) != 0) written = false;
      f.close();
      show(t, "\n\n** END OF FILE **\n\n");
      // A text that could not be kept whole is no success.
      t.session.last_exit_code = written ? 0 : 1;
      return;
    }
    if (n == -2) {
      f.close();
      t.session.last_exit_code = 1;
      return;
    }
    show(t, ">");
    if (std::fputs(line, f.get()) < 0 || std::fputs("\r\n", f.get()) < 0) written = false;
  }
}

}  // namespace marlin
