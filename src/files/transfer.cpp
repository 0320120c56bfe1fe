#include "files/transfer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "files/area.h"
#include "files/catalog.h"
#include "io/prompt.h"
#include "io/serial.h"
#include "platform/file_ops.h"
#include "platform/record.h"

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

// While a protocol entry runs: its program gets the line as a byte stream,
// and it runs wherever the entry puts it (rz in the area directory) while
// the directory later doors start in stays where it was.
class ProtocolScope {
 public:
  explicit ProtocolScope(SessionState& s) : s_(s), saved_(s.work_dir) { s_.transfer_running = true; }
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

void run_protocol(TransferContext& t, int code) {
  {
    ProtocolScope scope(t.session);
    t.hooks.dispatch(code);
  }
  settle_line(t.io);
}

// The protocol the caller picks from the pushed protocol menu.
int choose_protocol(TransferContext& t, const std::string& protocol_menu) {
  t.hooks.menu_push(protocol_menu);
  return t.hooks.menu_select();
}

}  // namespace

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

  std::string dir = transfer_dir(t, area_dir ? *area_dir : std::string(), t.config.system.upload_area);
  if (!free_space_ok(t, area_host_path(fa, dir))) return 0;
  s.area_path = dir;
  s.file_name = name;
  const std::string full = dir + name;

  if (is_regular_file(area_host_path(fa, full))) {
    file_info_show(t, area_host_path(fa, full), name);
    if (!prompt_yes_no(t.io, "File already exists, delete <y,N>? ", 0)) return 0;
  }

  int code = choose_protocol(t, protocol_menu);
  if (code == MENU_RETURN_CODE) {
    t.hooks.dispatch(code);
    show(t, "\n\n");
    report(t, "** UPLOAD ABORTED **\n");
    return 0;
  }

  term_printf(t.io, "\nFile Name: %s\n\n", name.c_str());
  show(t, "Starting file transfer:\n");
  // What is there now is the file the caller chose to replace.
  if (std::string old = area_host_path(fa, full); is_regular_file(old)) ::unlink(old.c_str());
  run_protocol(t, code);

  if (s.last_exit_code != 0) {
    show(t, "\n\n");
    report(t, "** UPLOAD ABORTED **\n");
    show(t, "\n");
    t.hooks.menu_return(1);
    return 0;
  }
  if (!area_dir || name.empty() || t.hooks.message_upload_active) {
    t.hooks.menu_return(1);
    return 1;
  }
  // Looked up again: the program may have spelt the name in another case.
  if (!is_regular_file(area_host_path(fa, full))) {
    report(t, "Upload file not found\n");
    t.hooks.menu_return(1);
    return 0;
  }

  Catalog cat;
  if (!catalog_open(fa, cat, dir + "FILES.CAT", CATALOG_CREATE)) {
    t.hooks.menu_return(1);
    return 0;
  }
  input_option(t.io, OPTION_SET, IN_UPPER_CASE, 0);
  char description[DESCRIPTION_MAX + 1];
  do {
    term_printf(t.io, "\nEnter description for %s:\n", name.c_str());
    show(t, ">");
    input_line(t.io, description, DESCRIPTION_MAX);
  } while (description[0] == '\0');
  catalog_add_or_update(fa, cat, dir, name, description);
  cat.close();

  t.user.set_files_uploaded(static_cast<uint16_t>(t.user.files_uploaded() + 1));
  t.hooks.save_user();
  t.hooks.menu_return(1);
  return 1;
}

int file_download(TransferContext t, const std::string& area_dir, const std::string& protocol_menu,
                  const std::string& name) {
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
    show(t, "\n\n");
    report(t, "** DOWNLOAD ABORTED **\n");
    show(t, "\n");
    t.hooks.menu_return(1);
    return 0;
  }
  t.user.set_files_downloaded(static_cast<uint16_t>(t.user.files_downloaded() + 1));
  t.hooks.save_user();
  t.hooks.menu_return(1);
  return 1;
}

void ascii_upload(TransferContext t, const std::string& area_dir, const std::string& name) {
  Io& io = t.io;
  io.output_key_check = false;
  set_input_filter(io, nullptr);
  input_option(io, OPTION_SET, IN_UPPER_CASE, 0);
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
