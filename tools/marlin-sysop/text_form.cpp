/*
 * Maps file names, type strings and slot indexes to the record layouts of the binary data files,
 * and spells raw bytes as text. A path or a type string gives a FileKind, file_slot turns that
 * kind and an index into a layout with its byte offset, and slot_header names the block from that
 * result. The two byte formatters stand apart and work on any buffer. Nothing here opens a file or
 * keeps state between calls.
 */
#include "text_form.h"

#include <cstdio>

#include "data/callers.h"
#include "data/catalog_record.h"
#include "data/config.h"
#include "data/menu_entry.h"
#include "data/msg_header.h"
#include "data/user_record.h"
#include "platform/cp437.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return upper(slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace

bool file_is_area_list(const std::string& path) { return base_name(path) == "AREA.CTL"; }

FileKind file_kind_from_name(const std::string& path) {
  std::string name = base_name(path);
  if (name == "CONFIG.DAT") return FileKind::config;
  if (name == "USERLOG.DAT") return FileKind::user_log;
  if (name == "MSGHDR.MSG") return FileKind::msg_header;
  if (name == "CALLERS.DAT") return FileKind::callers;
  if (name == "FILES.CAT" || name == "FILES.BAK") return FileKind::catalog;
  // Must come before the suffix test below, which would take AREA.CTL for a menu.
  if (file_is_area_list(name)) return FileKind::none;
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".CTL") == 0) return FileKind::menu;
  return FileKind::none;
}

const char* file_kind_type(FileKind kind) {
  switch (kind) {
    case FileKind::config: return "CONFIG.DAT";
    case FileKind::user_log: return "USERLOG.DAT";
    case FileKind::menu: return "*.CTL";
    case FileKind::msg_header: return "MSGHDR.MSG";
    case FileKind::callers: return "CALLERS.DAT";
    case FileKind::catalog: return "FILES.CAT";
    case FileKind::none: break;
  }
  return "";
}

// Compares with the strings of file_kind_type, so both directions share one spelling. The match is
// exact: "config.dat" in lower case gives none.
FileKind file_kind_from_type(std::string_view type) {
  for (FileKind k : {FileKind::config, FileKind::user_log, FileKind::menu, FileKind::msg_header,
                     FileKind::callers, FileKind::catalog})
    if (type == file_kind_type(k)) return k;
  return FileKind::none;
}

bool file_kind_holds_secrets(FileKind kind) {
  return kind == FileKind::user_log || kind == FileKind::msg_header;
}

bool file_slot(FileKind kind, size_t index, Slot& slot) {
  const Layout* flat = nullptr;
  switch (kind) {
    case FileKind::config:
      if (index == 0) {
        slot = {&system_config_layout(), 0, 0};
      } else if (index <= static_cast<size_t>(TERMINAL_SLOTS)) {
        slot = {&terminal_def_layout(), TERMINAL_TABLE_OFFSET + (index - 1) * TERMINAL_DEF_SIZE, index};
      } else if (index <= static_cast<size_t>(TERMINAL_SLOTS + BOARD_SLOTS)) {
        // Boards follow the terminals and count from 1 again: index TERMINAL_SLOTS + 1 is board 1,
        // at BOARD_TABLE_OFFSET itself.
        size_t n = index - TERMINAL_SLOTS;
        slot = {&board_def_layout(), BOARD_TABLE_OFFSET + (n - 1) * BOARD_DEF_SIZE, n};
      } else {
        return false;
      }
      return true;
    case FileKind::user_log: flat = &user_record_layout(); break;
    case FileKind::menu: flat = &menu_entry_layout(); break;
    case FileKind::msg_header: flat = &msg_header_layout(); break;
    case FileKind::callers: flat = &caller_record_layout(); break;
    case FileKind::catalog: flat = &catalog_record_layout(); break;
    case FileKind::none: return false;
  }
  // Records lie back to back with no file header: index 2 starts at twice the record size and is
  // number 3. The file's length is not checked here.
  slot = {flat, index * flat->size, index + 1};
  return true;
}

std::string slot_header(const Slot& slot) {
  std::string h = slot.layout->label;
  if (slot.layout->numbered) h += " " + std::to_string(slot.number);
  return h;
}

std::string hex_bytes(const uint8_t* data, size_t n) {
  static const char DIGITS[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(n * 3);
  size_t i = 0;
  while (i < n) {
    // Looks ahead for equal bytes: 01 01 and then eight FF come out as "01 01 FF*8".
    size_t run = 1;
    while (i + run < n && data[i + run] == data[i]) ++run;
    if (!out.empty()) out += ' ';
    out += DIGITS[data[i] >> 4];
    out += DIGITS[data[i] & 15];
    if (run >= 8) {
      out += '*';
      out += std::to_string(run);
      i += run;
    } else {
      // A run under 8 is written byte by byte; what remains of it is counted again and only gets
      // shorter, so it never turns into the starred form.
      ++i;
    }
  }
  return out;
}

std::string quote_bytes(const uint8_t* data, size_t n) {
  std::string out = "\"";
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = data[i];
    // Tested before the printable range, which would let both through bare and end the string
    // early or start a false escape.
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b < 0x20 || b == 0x7F) {
      char esc[5];
      // Two digits at all times, so a following character cannot blend in: byte 0x0A before a '1'
      // gives \x0A1. With the terminator this fills esc exactly.
      std::snprintf(esc, sizeof esc, "\\x%02X", b);
      out += esc;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      append_utf8(out, cp437_to_unicode(b));
    }
  }
  out += '"';
  return out;
}

}  // namespace marlin
