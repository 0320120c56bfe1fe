// The field table of a binary record: every field's name, offset, width and
// kind, in layout order and covering every byte (reserved stretches are
// fields of kind `bytes`). Each record of data/ has one table; the record's
// own decoding and encoding and the sysop's text form (tools/marlin-sysop)
// both read it, so a layout is written down once.
#pragma once

#include <cstddef>
#include <span>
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

// A bit of a flag word that means something to the system, by the name of
// its constant.
struct FlagName {
  unsigned mask;
  const char* name;
};

struct Field {
  const char* name;
  size_t offset;
  size_t width;
  FieldKind kind;
  // A flag word's bits that have a meaning: the text form shows their names
  // beside the number and takes them in place of it.
  std::span<const FlagName> flag_names = {};
  // A number's values that have a meaning, when min < max: the text form
  // refuses others written in decimal (hex stands for the bits as they are,
  // so that any file comes back byte for byte).
  long long min = 0;
  long long max = 0;
};

struct Layout {
  const char* label;  // block label of the text form: "record", "system", "terminal", "board"
  bool numbered;      // blocks are "[label N]"
  size_t size;
  std::vector<Field> fields;  // in layout order, covering every byte
};

}  // namespace marlin
