// The field table of a binary record: every field's name, offset, width and
// kind, in layout order and covering every byte (reserved stretches are
// fields of kind `bytes`). Each record of data/ has one table; the record's
// own decoding and encoding and the sysop's text form (tools/marlin-sysop)
// both read it, so a layout is written down once.
#pragma once

#include <cstddef>
#include <vector>

namespace marlin {

enum class FieldKind {
  u8,       // decimal
  u16,
  i16,
  u32,
  i32,
  flags8,   // hex, with the decimal value and the bit numbers in a comment
  flags16,
  chr,      // one byte, written as a one-character string
  str,      // NUL-terminated within `width`
  bytes,    // raw bytes in hex (terminal codes, reserved stretches)
  date,     // PackedDate as MM/DD/YY
  time,     // PackedTime as HH:MM:SS
  dos_date, // DOS packed date (16 bits) as MM/DD/YYYY
  dos_time, // DOS packed time (16 bits) as HH:MM:SS
};

struct Field {
  const char* name;
  size_t offset;
  size_t width;
  FieldKind kind;
};

struct Layout {
  const char* label;  // block label of the text form: "record", "system", "terminal", "board"
  bool numbered;      // blocks are "[label N]"
  size_t size;
  std::vector<Field> fields;  // in layout order, covering every byte
};

}  // namespace marlin
