// The writing commands: a new message (73), deleting (74) and changing (75)
// messages by number, a file stored as a message (76), and the choice and
// list of the combined boards (78, 79).
#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "io/prompt.h"
#include "messages/editor.h"
#include "messages/msg_commands.h"
#include "messages/msg_common.h"
#include "messages/msg_display.h"
#include "io/log_line.h"
#include "messages/msg_write.h"
#include "messages/msg_text.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "platform/record.h"

namespace marlin {

namespace {

// A plain DOS file name of the system directory: no drive, no directory, not
// "." or "..", so that a typed name can never reach another directory.
bool plain_file_name(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) return false;
  return true;
}

uint64_t file_size(std::FILE* f) {
  struct stat st;
  return ::fstat(fileno(f), &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

uint64_t disk_free(const FreeSpace& free_space, const std::string& path) {
  return free_space ? free_space(path) : free_disk_space(path);
}

// The directory part of a path ("." for a bare name).
std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The caller may change or delete by number: the writer or a sysop.
bool writer_or_sysop(const MsgRun& run) { return from_caller(run) || caller_is_sysop(run); }

}  // namespace

void enter_message(MsgRun& run) {
  bool saved = false;
  int named = 0;
  {
    OpenBase base(run);
    if (!base) return;
    saved = prepare_header(run, ReplyTo{}, &named) && save_with_editor(run);
  }
  if (saved && named == 1 && (run.config.system.system_flags & SYS_LOGOFF_OFFER) &&
      prompt_yes_no(run.io, "\nDo you want to log off now <y,N>? ", 0) == 1 && run.log_off) {
    run.log_off();
  }
}

void delete_by_number(MsgRun& run) {
  OpenBase base(run);
  if (!base) return;
  for (;;) {
    int p = ask_start_number(run, NumberPrompt::exit);
    if (p == 0 || !writer_or_sysop(run)) return;
    msg_show_header(run);
    delete_message_ask(run, p);
  }
}

void edit_message(MsgRun& run) {
  OpenBase base(run);
  if (!base) return;
  MsgBase& mb = run.msgbase;
  int p = ask_start_number(run, NumberPrompt::exit);
  if (p == 0 || !writer_or_sysop(run)) return;
  msg_show_header(run);
  if (prompt_yes_no(run.io, "Edit this message <Y,n>? ", 1) != 1) return;
  WorkFile work(work_file_path(run));
  {
    File out(work.path(), "wb");
    if (!out) return;
    std::FILE* text = msg_text_at(run, mb.hdr.text_offset);
    bool ok = text ? text_copy(text, out.get()) : std::fputc(0, out.get()) != EOF;
    ok = out.close() && ok;
    if (!ok) return;
  }
  if (editor_run(run.io, run.io.screen.line_width, work.path(), work.path()) != EDITOR_SAVED) return;
  File in(work.path(), "rb");
  if (!in) {
    io_report(run.io, "Error: Can't open edit file\n");
    return;
  }
  // The header again: the number stays, the text moves to the end.
  bool ok = hdr_read(run, p);
  if (ok) {
    term_puts(run.io, "Updating message...");
    ok = msg_save_text(run, in.get());
  }
  in.close();
  work.remove();
  if (!ok || !hdr_write(run, p)) {
    io_report(run.io, "Error: Disk read/write error during update\n");
    return;
  }
  term_printf(run.io, "#%d saved.\n", mb.hdr.msg_number);
  io_log(run.io, "Edited Msg# %d To: %s Subj: %s\n", mb.hdr.msg_number, mb.hdr.msg_to.c_str(),
          mb.hdr.subject.c_str());
}

bool message_from_file(MsgRun& run, const std::string& path, const std::string& shown_name, bool uploaded) {
  OpenBase base(run);
  if (!base) return false;
  MsgBase& mb = run.msgbase;
  if (!prepare_header(run, ReplyTo{}) || base_full(run)) return false;
  File f(path, "rb");
  if (!f) {
    if (uploaded) io_report(run.io, "File not found: %s\n", path.c_str());
    else term_puts(run.io, "File not found\n");
    return false;
  }
  if (disk_free(run.free_space, directory_of(work_file_path(run))) < file_size(f.get())) {
    io_report(run.io, "Error: Not enough disk space to merge\n");
    return false;
  }
  term_puts(run.io, "Merging...");
  bool ok = msg_save_text(run, f.get());
  f.close();
  if (!ok) {
    io_report(run.io, "Error: Disk read/write error during merge\n");
    return false;
  }
  if (!msg_save_header(run)) return false;
  run.user.set_msgs_sent(static_cast<uint16_t>(run.user.msgs_sent() + 1));
  term_printf(run.io, "#%d saved.\n", mb.hdr.msg_number);
  if (uploaded) {
    std::remove(path.c_str());
    io_log(run.io, "Uploaded Msg# %d To: %s Subj: %s\n", mb.hdr.msg_number, mb.hdr.msg_to.c_str(),
            mb.hdr.subject.c_str());
  } else {
    io_log(run.io, "File: %s merged as Msg# %d To: %s Subj: %s\n", shown_name.c_str(), mb.hdr.msg_number,
            mb.hdr.msg_to.c_str(), mb.hdr.subject.c_str());
  }
  return true;
}

void merge_file_message(MsgRun& run) {
  std::string name = ask_field(run, "\nEnter Merge File Name: ", "@u xxxxxxxx.xxx");
  if (name.empty()) return;
  // A name with a directory in it names no file of the system directory.
  std::string path = plain_file_name(name) ? dos_resolve(run.session.home_dir, name) : std::string();
  message_from_file(run, path, name, false);
}

// The combined-boards screen: its heading, then `row` for each active board
// the caller may read, with its place in the combined set. False when there
// is no combined set to show.
template <typename Row>
bool combined_rows(MsgRun& run, Row row) {
  MsgBase& mb = run.msgbase;
  if (!mb.combined_boards) combined_init(run);
  if (!mb.combined_boards) return false;
  term_puts(run.io, "Board Name        Read Mode\n----------------  ---------\n");
  for (int b = 1; b <= run.config.board_count; ++b) {
    const BoardDef* def = config_board(run.config, b);
    if (!def || !(def->board_flags & BOARD_ACTIVE) || board_rights(run, b) == 0) continue;
    row(*def, static_cast<size_t>(b - 1));
  }
  return true;
}

void combined_settings(MsgRun& run) {
  bool shown = combined_rows(run, [&](const BoardDef& def, size_t bit) {
    BitMap& combined = *run.msgbase.combined_boards;
    term_printf(run.io, "%-16s  %-8s   : ", def.name.c_str(), combined.test(bit) ? "Combined" : "STANDARD");
    if (prompt_yes_no(run.io, "Combined Read <Y,n>? ", 1) == 1) combined.set(bit);
    else combined.clear(bit);
  });
  if (shown) term_puts(run.io, "\n\n");
}

void combined_list(MsgRun& run) {
  bool shown = combined_rows(run, [&](const BoardDef& def, size_t bit) {
    term_printf(run.io, "%-16s  %-8s\n", def.name.c_str(),
                run.msgbase.combined_boards->test(bit) ? "Combined" : "STANDARD");
  });
  if (!shown) return;
  press_enter(run.io);
  term_puts(run.io, "\n\n");
}

void msg_command(MsgRun& run, const std::function<void(MsgRun&)>& command) {
  more_off(run.io);
  command(run);
}

}  // namespace marlin
