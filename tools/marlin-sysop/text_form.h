// The editable text form of the system's binary data files: which files there
// are, the fields of their records at their offsets, and the spelling of each
// kind of value. `dump` writes this form and `load` reads it back into the
// exact bytes, so every byte of a record (reserved stretches, bytes behind a
// string's terminator, a trailing partial record) has a place in the text.
//
// The text looks like this:
//
//   type = USERLOG.DAT
//
//   [record 1]
//   name = "ADA SYSOP"
//   name.tail = 4B 00*9          (only when bytes follow the terminator)
//   first_call_date = 12/22/26
//   privilege_level = 255
//   auth1_flags = 0x0003         # 3 = bits 1 2
//   terminal_flags = 0x0148      # 328 = bits 4 7 9 (ANSI_COLOR LINE_FEEDS UTF8)
//   terminal_code = 0C 00 00
//   reserved = 00*70
//
//   [partial]
//   bytes = 41 42 43
//
// Strings are quoted; printable ASCII stands as itself, the PC's other
// characters as their Unicode look-alikes, and controls, `"` and `\` as
// \xNN, \" and \\. A string that fills its whole field with no terminator is
// marked `unterminated`. Hex runs may be written XX*N. `#` starts a comment.
//
// The terminal flag bits (a terminal definition's `flags`, a user's
// `terminal_flags`) are named in the comment: IBM_GRAPHICS 0x0004 (the PC's
// graphic characters are sent), ANSI_COLOR 0x0008, UPPER_CASE 0x0010,
// LINE_FEEDS 0x0040, BELL 0x0080, and UTF8 0x0100: the terminal takes UTF-8,
// so the PC's characters are sent as their Unicode look-alikes and what the
// caller types comes back into the PC's character set (with IBM_GRAPHICS
// also set; old definitions never have this bit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/field_table.h"

namespace marlin {

enum class FileKind { none, config, user_log, menu, msg_header, callers, catalog };

// The kind of data file a name stands for (the name part of a path, any
// case): CONFIG.DAT, USERLOG.DAT, *.CTL (but not AREA.CTL, a text file),
// MSGHDR.MSG, CALLERS.DAT, FILES.CAT (and its purge copy FILES.BAK).
FileKind file_kind_from_name(const std::string& path);
// AREA.CTL: named like a menu, but the area list, a DOS text.
bool file_is_area_list(const std::string& path);
// The `type` line of the text form, and back (none when unknown).
const char* file_kind_type(FileKind kind);
FileKind file_kind_from_type(std::string_view type);
// Whether records of the kind hold passwords (text forms are kept private).
bool file_kind_holds_secrets(FileKind kind);

// The record slot `index` (from 0) of a file of this kind: its layout, its
// byte offset and its block number. False when the kind has no such slot
// (CONFIG.DAT has 149 slots; record files have no end).
struct Slot {
  const Layout* layout = nullptr;
  size_t offset = 0;
  size_t number = 0;  // the N of "[label N]"
};
bool file_slot(FileKind kind, size_t index, Slot& slot);

// The block header of a slot, without brackets: "record 3", "system".
std::string slot_header(const Slot& slot);

// ---- values ---------------------------------------------------------------
// Hex bytes with runs of 8 or more equal bytes written XX*N.
std::string hex_bytes(const uint8_t* data, size_t n);
// A quoted string of PC bytes as described above.
std::string quote_bytes(const uint8_t* data, size_t n);

}  // namespace marlin
