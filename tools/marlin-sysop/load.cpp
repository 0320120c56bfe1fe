/*
 * Turns the text description of a data file into its binary image and writes that image to disk. A
 * type line picks the file kind, each record header must name the next slot of that kind, and the
 * field lines below it are parsed by the slot's layout into bytes. A block is checked and appended
 * to the image when the next header or the end of the text closes it. Value parsers throw a Fault
 * without a position; the line loop makes it an Error with line and field, which ends as the
 * caller's message.
 */
#include "load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/atomic_file.h"
#include "platform/cp437.h"
#include "platform/leading_int.h"
#include "platform/record.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

// The most bytes a trailing block after the last slot of CONFIG.DAT may hold.
constexpr size_t PARTIAL_MAX = size_t{1} << 26;

// Thrown by the value parsers, which do not know where their text stands. load_lines catches it
// and puts the line number and the field name in front.
struct Fault {
  std::string text;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Without blanks and tabs around it, nor a CR at its end.
std::string_view trim(std::string_view s) { return strip_right(strip_left(s, " \t"), " \t\r"); }

// What may follow a value: blanks and a comment.
bool only_comment(std::string_view rest) {
  rest = trim(rest);
  return rest.empty() || rest.front() == '#';
}

// Hex bytes "41 42 00*9" up to the end or a comment; at most `max` bytes.
std::string parse_hex(std::string_view s, size_t max) {
  // Example: "41 42 00*9" gives 11 bytes, the two letters and nine zeros. Empty text gives an
  // empty string, so a caller that needs bytes checks the length itself.
  std::string out;
  size_t i = 0;
  while (true) {
    while (i < s.size() && is_blank(s[i])) ++i;
    if (i >= s.size() || s[i] == '#') break;
    int hi = hex_digit(s[i]);
    // A single digit at the end of the text has no partner; -1 makes it fail like any other bad
    // digit.
    int lo = i + 1 < s.size() ? hex_digit(s[i + 1]) : -1;
    if (hi < 0 || lo < 0) throw Fault{"\"" + std::string(s.substr(i, 8)) + "\" is not a hex byte"};
    i += 2;
    uint64_t count = 1;
    if (i < s.size() && s[i] == '*') {
      ++i;
      LeadingInt n = leading_int(s.substr(i), {.blanks = "", .signs = "", .cap = static_cast<long long>(max)});
      if (n.over) throw Fault{"more than " + std::to_string(max) + " bytes"};
      i += n.end;
      count = static_cast<uint64_t>(n.value);
      if (!n.digits || count == 0) throw Fault{"a repeat count must be a number from 1"};
    }
    // Digits run together, as in "4142", are refused here: after the byte 41 the next character is
    // neither a blank nor a comment.
    if (i < s.size() && !is_blank(s[i]) && s[i] != '#') throw Fault{"hex bytes must be separated by blanks"};
    // Tested before the append, so a large repeat count cannot grow the string past `max`.
    if (out.size() + count > max) throw Fault{"more than " + std::to_string(max) + " bytes"};
    out.append(static_cast<size_t>(count), static_cast<char>(hi << 4 | lo));
  }
  return out;
}

// One UTF-8 character at s[i]; -1 for a malformed sequence.
long decode_utf8(std::string_view s, size_t& i) {
  // The lead byte gives the length and the first bits, and each following byte adds six more: C3
  // A9 starts with 3, then 3 << 6 | 0x29 is E9. `i` moves on only when the whole character is
  // good.
  auto b = static_cast<uint8_t>(s[i]);
  size_t len;
  char32_t ch;
  if (b < 0x80) {
    ++i;
    return b;
  } else if ((b & 0xE0) == 0xC0) {
    len = 2;
    ch = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3;
    ch = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4;
    ch = b & 0x07;
  } else {
    return -1;
  }
  if (i + len > s.size()) return -1;
  for (size_t k = 1; k < len; ++k) {
    auto c = static_cast<uint8_t>(s[i + k]);
    if ((c & 0xC0) != 0x80) return -1;
    ch = ch << 6 | (c & 0x3F);
  }
  // The smallest code point that needs each length, indexed by the length. It refuses overlong
  // forms: C0 80 decodes to 0, which is below 0x80. Surrogates and values above 10FFFF are refused
  // as well.
  static const char32_t MIN[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < MIN[len] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return -1;
  i += len;
  return static_cast<long>(ch);
}

// A quoted string at the start of `s` as PC bytes; `s` is left after the
// closing quote. NUL may be written only where `allow_nul`.
std::string parse_quoted(std::string_view& s, bool allow_nul) {
  // Works on the raw text up to the closing quote, so a # or = inside the quotes is part of the
  // string. What follows the quote is left in `s` for the caller to check.
  if (s.empty() || s.front() != '"') throw Fault{"a string must be in double quotes"};
  std::string out;
  size_t i = 1;
  while (true) {
    if (i >= s.size()) throw Fault{"the string has no closing quote"};
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    int byte;
    if (c == '\\') {
      if (i + 1 >= s.size()) throw Fault{"the string has no closing quote"};
      char e = s[i + 1];
      if (e == '\\' || e == '"') {
        byte = static_cast<uint8_t>(e);
        i += 2;
      } else if (e == 'x' && i + 3 < s.size() && hex_digit(s[i + 2]) >= 0 && hex_digit(s[i + 3]) >= 0) {
        byte = hex_digit(s[i + 2]) << 4 | hex_digit(s[i + 3]);
        i += 4;
      } else {
        throw Fault{"unknown escape \\" + std::string(1, e) + " (use \\\\, \\\" or \\xNN)"};
      }
    } else {
      long ch = decode_utf8(s, i);
      if (ch < 0) throw Fault{"the text is not valid UTF-8"};
      // NUL is kept away from the table lookup, so that a raw NUL and \x00 both reach the one
      // check below. A negative result stands for a character without a PC byte.
      byte = ch == 0 ? 0 : unicode_to_cp437(static_cast<char32_t>(ch));
      if (byte < 0) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "U+%04lX is not in the PC character set", ch);
        throw Fault{buf};
      }
    }
    // A NUL inside a string field would end the string early when the record is read; a single
    // character field may hold one.
    if (byte == 0 && !allow_nul)
      throw Fault{"a string cannot hold a NUL (bytes after the terminator go in a .tail line)"};
    out += static_cast<char>(byte);
  }
}

// A whole number, decimal or 0x hex, within [lo, hi]; hex is also taken up
// to `hex_hi` (the bits of a signed field).
int64_t parse_integer(std::string_view s, int64_t lo, int64_t hi, int64_t hex_hi) {
  // The number ends at the first blank or #, and only a comment may come after it. For a signed
  // field `hex_hi` is larger than `hi`, which lets hex spell out the stored bits.
  std::string_view v = s;
  size_t end = 0;
  while (end < v.size() && !is_blank(v[end]) && v[end] != '#') ++end;
  std::string_view tok = v.substr(0, end);
  if (!only_comment(v.substr(end))) throw Fault{"unexpected text after the number"};
  auto range = [&] {
    return Fault{"not a number from " + std::to_string(lo) + " to " + std::to_string(hi)};
  };
  if (tok.empty()) throw range();
  int64_t value = 0;
  if (tok.size() > 2 && tok[0] == '0' && (tok[1] == 'x' || tok[1] == 'X')) {
    for (size_t i = 2; i < tok.size(); ++i) {
      int d = hex_digit(tok[i]);
      if (d < 0) throw range();
      value = value * 16 + d;
      // Checked after each digit, so the value is small again before the next multiplication and
      // cannot overflow, however many digits are given.
      if (value > hex_hi) throw range();
    }
    // For a 16-bit signed field 0xFFFE is 65534, above 32767, and becomes 65534 - 65536 = -2.
    // Where `hi` equals `hex_hi` the subtraction does not occur.
    return value > hi ? value - (hex_hi + 1) : value;  // the bits of a negative number
  }
  LeadingInt n = leading_int(tok, {.blanks = "", .signs = "-", .cap = int64_t{1} << 33});
  // The number must use up the whole token: "12x" stops after 12 and is refused, as is a bare
  // "0x".
  if (n.end != tok.size() || n.over) throw range();
  value = n.value;
  if (value < lo || value > hi) throw range();
  return value;
}

// A number of field `f`: within its type's range, and within the field's own
// range when written in decimal (hex stands for the bits as they are).
int64_t parse_number(const Field& f, std::string_view s, int64_t lo, int64_t hi, int64_t hex_hi) {
  int64_t v = parse_integer(s, lo, hi, hex_hi);
  std::string_view t = trim(s);
  bool hex = t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  // A field whose `min` is not below its `max` has no range of its own. Hex passes by this check,
  // so that an image with an out-of-range value can still be described and loaded.
  if (!hex && f.min < f.max && (v < f.min || v > f.max))
    throw Fault{"not a number from " + std::to_string(f.min) + " to " + std::to_string(f.max)};
  return v;
}

// A flag word: numbers and the names of its bits, apart by blanks or "|",
// all set together.
int64_t parse_flags(const Field& f, std::string_view s, int64_t max) {
  // The comment is cut off first, which is why no flag name can contain a #.
  std::string_view v = s.substr(0, s.find('#'));
  int64_t value = 0;
  bool any = false;
  size_t i = 0;
  while (true) {
    while (i < v.size() && (is_blank(v[i]) || v[i] == '|' || v[i] == '\r')) ++i;
    if (i >= v.size()) break;
    size_t start = i;
    while (i < v.size() && !is_blank(v[i]) && v[i] != '|' && v[i] != '\r') ++i;
    std::string_view tok = v.substr(start, i - start);
    any = true;
    // A token that begins with a digit is a number and is combined with the named bits, so bits
    // without a name can still be set: "UTF8 | 0x40" sets both.
    if (tok[0] >= '0' && tok[0] <= '9') {
      value |= parse_integer(tok, 0, max, max);
      continue;
    }
    // The constant's name, or the same without its prefix (UTF8 for TERM_UTF8).
    const FlagName* found = nullptr;
    for (const FlagName& n : f.flag_names) {
      std::string_view full = n.name;
      size_t under = full.find('_');
      if (tok == full || (under != std::string_view::npos && tok == full.substr(under + 1))) found = &n;
    }
    if (!found) {
      std::string known;
      for (const FlagName& n : f.flag_names) known += std::string(known.empty() ? "" : " ") + n.name;
      throw Fault{"unknown flag \"" + std::string(tok.substr(0, 40)) + "\"" +
                  (known.empty() ? std::string(" (this word has no named bits)") : " (named bits: " + known + ")")};
    }
    value |= found->mask;
  }
  // An empty value is an error; a word with no bits set must be written as 0.
  if (!any) throw Fault{"not a number from 0 to " + std::to_string(max) + " or names of its bits"};
  return value;
}

// "MM/DD/YY" or "HH:MM:SS": three numbers 0..255 apart by `sep`.
std::string parse_triple(std::string_view s, char sep) {
  std::string out;
  size_t i = 0;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (i >= s.size() || s[i] != sep) throw Fault{std::string("three numbers apart by ") + sep + " expected"};
      ++i;
    }
    // At most three characters are read for each part. In "12/31/1994" the last part takes 199 and
    // the 4 left over is refused below, so a four-digit year is not cut short unnoticed.
    LeadingInt n = leading_int(s.substr(i, 3), {.blanks = "", .signs = "", .cap = 999});
    i += n.end;
    unsigned v = static_cast<unsigned>(n.value);
    if (!n.digits || v > 255) throw Fault{std::string("three numbers from 0 to 255 apart by ") + sep + " expected"};
    // The bytes keep the order of the text: "12/31/94" is stored as 12, 31, 94.
    out += static_cast<char>(v);
  }
  if (!only_comment(s.substr(i))) throw Fault{"unexpected text after the value"};
  return out;
}

// "MM/DD/YYYY" or "HH:MM:SS" as the three numbers, each within its range.
std::array<unsigned, 3> parse_ranged_triple(std::string_view s, char sep, const std::array<unsigned, 3>& lo,
                                             const std::array<unsigned, 3>& hi, const char* form) {
  // Differs from parse_triple in taking up to four digits a part, which a full year needs, and in
  // returning numbers for the caller to pack.
  std::array<unsigned, 3> out{};
  size_t i = 0;
  for (size_t part = 0; part < 3; ++part) {
    if (part > 0) {
      if (i >= s.size() || s[i] != sep) throw Fault{std::string(form) + " expected"};
      ++i;
    }
    LeadingInt n = leading_int(s.substr(i, 4), {.blanks = "", .signs = ""});
    i += n.end;
    unsigned v = static_cast<unsigned>(n.value);
    if (!n.digits || v < lo[part] || v > hi[part]) throw Fault{std::string(form) + " expected, each part in its range"};
    out[part] = v;
  }
  if (!only_comment(s.substr(i))) throw Fault{"unexpected text after the value"};
  return out;
}

// A DOS packed date (month 0-15, day 0-31, year 1980-2107: every 16-bit value
// has its text) or time (hours 0-31, minutes 0-63, even seconds 0-62); a
// plain number is taken as the raw 16 bits.
uint16_t parse_dos_stamp(std::string_view s, bool date) {
  std::string_view t = trim(s);
  // Just the first word decides between the two forms, so a slash or colon in a comment after a
  // plain number does not count.
  size_t end = t.find_first_of(" \t#");
  if (t.substr(0, end).find(date ? '/' : ':') == std::string_view::npos)
    return static_cast<uint16_t>(parse_integer(s, 0, 0xFFFF, 0xFFFF));
  if (date) {
    auto d = parse_ranged_triple(t, '/', {0, 0, 1980}, {15, 31, 2107}, "MM/DD/YYYY");
    // Year from 1980 in the top seven bits, then four for the month and five for the day:
    // 12/31/1994 is 14 << 9 | 12 << 5 | 31, or 0x1D9F.
    return static_cast<uint16_t>((d[2] - 1980) << 9 | d[0] << 5 | d[1]);
  }
  auto h = parse_ranged_triple(t, ':', {0, 0, 0}, {31, 63, 62}, "HH:MM:SS");
  // The format counts seconds in steps of two, so an odd value could not be stored and is refused
  // instead of rounded. 13:45:30 packs as 13 << 11 | 45 << 5 | 15, or 0x6DAF.
  if (h[2] % 2) throw Fault{"DOS times keep even seconds only"};
  return static_cast<uint16_t>(h[0] << 11 | h[1] << 5 | h[2] / 2);
}

// One field value of a record as its bytes (little-endian).
struct Value {
  std::string bytes;
  // Set for a string that fills its field to the last byte, with no room for a terminator.
  bool unterminated = false;
  // Where the value was given, for messages about a second one or a tail that does not fit.
  size_t line = 0;
};

// The cast to unsigned keeps the two's complement bits, so negative numbers need no case of their
// own: -2 in two bytes is FE FF.
std::string le_bytes(int64_t v, size_t width) {
  std::string out;
  auto u = static_cast<uint64_t>(v);
  for (size_t i = 0; i < width; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
  return out;
}

// Each kind yields exactly its stored size, except `str`, which yields the characters alone;
// finish_block places them and checks any tail.
Value parse_value(const Field& f, std::string_view s) {
  Value v;
  switch (f.kind) {
    case FieldKind::u8: v.bytes = le_bytes(parse_number(f, s, 0, 0xFF, 0xFF), 1); break;
    case FieldKind::flags8: v.bytes = le_bytes(parse_flags(f, s, 0xFF), 1); break;
    case FieldKind::u16: v.bytes = le_bytes(parse_number(f, s, 0, 0xFFFF, 0xFFFF), 2); break;
    case FieldKind::flags16: v.bytes = le_bytes(parse_flags(f, s, 0xFFFF), 2); break;
    case FieldKind::i16: v.bytes = le_bytes(parse_number(f, s, -32768, 32767, 0xFFFF), 2); break;
    case FieldKind::u32: v.bytes = le_bytes(parse_number(f, s, 0, 0xFFFFFFFFll, 0xFFFFFFFFll), 4); break;
    case FieldKind::i32:
      v.bytes = le_bytes(parse_number(f, s, -2147483648ll, 2147483647ll, 0xFFFFFFFFll), 4);
      break;
    case FieldKind::chr: {
      v.bytes = parse_quoted(s, true);
      // Counted in PC bytes after conversion, so an accented letter of several UTF-8 bytes is one
      // character here.
      if (v.bytes.size() != 1) throw Fault{"one character expected"};
      if (!only_comment(s)) throw Fault{"unexpected text after the value"};
      break;
    }
    case FieldKind::str: {
      v.bytes = parse_quoted(s, false);
      std::string_view rest = trim(s);
      constexpr std::string_view MARK = "unterminated";
      // The word is matched as a prefix and the check below sees to its end: "unterminatedx"
      // leaves an x, which is no comment, and fails.
      if (rest.substr(0, MARK.size()) == MARK) {
        v.unterminated = true;
        rest.remove_prefix(MARK.size());
      }
      if (!only_comment(rest)) throw Fault{"unexpected text after the string"};
      // A field of 9 bytes takes up to 8 characters with a terminator, or exactly 9 when marked
      // unterminated. A shorter string with the mark would contradict itself.
      if (v.unterminated && v.bytes.size() != f.width)
        throw Fault{"an unterminated string fills all " + std::to_string(f.width) + " bytes"};
      if (!v.unterminated && v.bytes.size() > f.width - 1)
        throw Fault{"longer than " + std::to_string(f.width - 1) + " characters"};
      break;
    }
    case FieldKind::bytes: {
      v.bytes = parse_hex(s, f.width);
      // Too many bytes already failed in parse_hex, so what is caught here is too few.
      if (v.bytes.size() != f.width)
        throw Fault{std::to_string(v.bytes.size()) + " bytes where " + std::to_string(f.width) + " are needed"};
      break;
    }
    case FieldKind::date: v.bytes = parse_triple(s, '/'); break;
    case FieldKind::time: v.bytes = parse_triple(s, ':'); break;
    case FieldKind::dos_date: v.bytes = le_bytes(parse_dos_stamp(s, true), 2); break;
    case FieldKind::dos_time: v.bytes = le_bytes(parse_dos_stamp(s, false), 2); break;
  }
  return v;
}

// The record being read: its slot and the values given so far.
struct Block {
  Slot slot;
  bool partial = false;
  size_t line = 0;
  std::vector<std::optional<Value>> values;
  std::vector<std::optional<Value>> tails;
  std::optional<Value> partial_bytes;
};

std::string at(size_t line, std::string_view field = {}) {
  std::string s = "line " + std::to_string(line) + ": ";
  if (!field.empty()) s += std::string(field) + ": ";
  return s;
}

// Carries a finished message. It is unrelated to Fault, so it passes through the handler in
// load_lines without getting a second line number.
struct Error {
  std::string text;
};

// The bytes of a finished block appended to `image`.
void finish_block(const Block& b, std::vector<uint8_t>& image) {
  // Copied as it stands, since an incomplete record has no fields to check.
  if (b.partial) {
    if (!b.partial_bytes) throw Error{at(b.line) + "the partial block has no bytes line"};
    image.insert(image.end(), b.partial_bytes->bytes.begin(), b.partial_bytes->bytes.end());
    return;
  }
  const Layout& layout = *b.slot.layout;
  ByteImage rec(layout.size);
  for (size_t k = 0; k < layout.fields.size(); ++k) {
    const Field& f = layout.fields[k];
    // There are no defaults: each field of the layout must have its line, or the whole load fails.
    if (!b.values[k]) throw Error{at(b.line) + "[" + slot_header(b.slot) + "] has no " + f.name + " line"};
    const Value& v = *b.values[k];
    std::memcpy(rec.data() + f.offset, v.bytes.data(), v.bytes.size());
    if (!b.tails[k]) continue;
    const Value& t = *b.tails[k];
    // The bytes left after the characters and the terminator: "ABC" in a field of 9 leaves 9 - 3 -
    // 1 = 5. An unterminated string leaves none. The tail must match exactly, so a string that was
    // edited without its tail is reported and not silently shifted.
    size_t room = v.unterminated ? 0 : f.width - v.bytes.size() - 1;
    if (t.bytes.size() != room)
      throw Error{at(t.line, std::string(f.name) + ".tail") + std::to_string(t.bytes.size()) + " bytes, but " +
                  std::to_string(room) + " follow the terminator of the string on line " +
                  std::to_string(v.line) + " (fix or remove the tail)"};
    if (room > 0) std::memcpy(rec.data() + f.offset + v.bytes.size() + 1, t.bytes.data(), room);
  }
  image.insert(image.end(), rec.bytes().begin(), rec.bytes().end());
}

// `next_index` is the slot the next header must name, which makes the order of blocks in the text
// the order of records in the image. A text with a type line and no blocks is valid and gives an
// empty image.
void load_lines(std::string_view text, std::vector<uint8_t>& image, FileKind& kind) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte order mark
  kind = FileKind::none;
  std::optional<Block> block;
  size_t next_index = 0;
  bool after_partial = false;
  size_t line_no = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = trim(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++line_no;
    // Skipped after counting, so that messages give the line number an editor shows.
    if (line.empty() || line.front() == '#') continue;

    if (line.front() == '[') {
      if (kind == FileKind::none) throw Error{at(line_no) + "the text must begin with a type line"};
      if (line.back() != ']') throw Error{at(line_no) + "a block header ends with ]"};
      std::string_view name = trim(line.substr(1, line.size() - 2));
      // The previous block is complete only now. It must be appended before the new one replaces
      // it, and a field it lacks is reported with the line of its own header.
      if (block) finish_block(*block, image);
      if (after_partial) throw Error{at(line_no) + "nothing may follow the partial block"};
      block.emplace();
      block->line = line_no;
      if (name == "partial") {
        block->partial = true;
        // Remembered outside the block, so that any later header is refused: bytes after an
        // incomplete record would no longer lie on a record boundary.
        after_partial = true;
        continue;
      }
      Slot slot;
      if (!file_slot(kind, next_index, slot))
        throw Error{at(line_no) + "a " + file_kind_type(kind) + " has no more records"};
      std::string want = slot_header(slot);
      // The header must match the expected slot exactly, so a record that is left out, doubled or
      // moved is found here instead of shifting those after it.
      if (name != want)
        throw Error{at(line_no) + "[" + want + "] expected here, not [" + std::string(name) + "]"};
      block->slot = slot;
      block->values.assign(slot.layout->fields.size(), std::nullopt);
      block->tails.assign(slot.layout->fields.size(), std::nullopt);
      ++next_index;
      continue;
    }

    // The first = divides the line, so later ones belong to the value.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) throw Error{at(line_no) + "a \"name = value\" line expected"};
    std::string_view key = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));
    try {
      if (kind == FileKind::none) {
        if (key != "type") throw Error{at(line_no) + "the text must begin with a type line"};
        std::string_view type = value.substr(0, value.find('#'));
        kind = file_kind_from_type(trim(type));
        if (kind == FileKind::none) throw Error{at(line_no, "type") + "unknown type " + std::string(trim(type))};
        continue;
      }
      if (!block) throw Error{at(line_no, key) + "a field before the first record"};
      if (block->partial) {
        if (key != "bytes") throw Error{at(line_no, key) + "a partial block has only a bytes line"};
        if (block->partial_bytes) throw Error{at(line_no, key) + "given twice"};
        size_t max = PARTIAL_MAX;
        Slot slot;
        // When another record could follow, the partial one must be shorter than it, or it would
        // be a whole record. When the slots are used up, the trailing block has just the general
        // limit of 67108864 bytes.
        if (file_slot(kind, next_index, slot)) max = slot.layout->size - 1;
        Value v;
        v.bytes = parse_hex(value, max);
        v.line = line_no;
        if (v.bytes.empty()) throw Fault{"a partial record holds at least one byte"};
        block->partial_bytes = std::move(v);
        continue;
      }
      const Layout& layout = *block->slot.layout;
      std::string_view base = key;
      bool tail = false;
      constexpr std::string_view TAIL = ".tail";
      if (key.size() > TAIL.size() && key.substr(key.size() - TAIL.size()) == TAIL) {
        base = key.substr(0, key.size() - TAIL.size());
        tail = true;
      }
      size_t k = 0;
      while (k < layout.fields.size() && base != layout.fields[k].name) ++k;
      // A tail describes the bytes after a terminator, so it exists for string fields alone.
      if (k == layout.fields.size() || (tail && layout.fields[k].kind != FieldKind::str))
        throw Error{at(line_no, key) + "no such field in [" + slot_header(block->slot) + "]"};
      // One reference for both cases: a field and its tail are each allowed once, and giving one
      // does not count against the other.
      auto& slot_value = tail ? block->tails[k] : block->values[k];
      if (slot_value)
        throw Error{at(line_no, key) + "given twice (first on line " + std::to_string(slot_value->line) + ")"};
      Value v;
      if (tail) {
        // The field width is a loose limit for now. The exact length depends on the string, whose
        // line may come later, so finish_block checks it.
        v.bytes = parse_hex(value, layout.fields[k].width);
      } else {
        v = parse_value(layout.fields[k], value);
      }
      v.line = line_no;
      slot_value = std::move(v);
    } catch (const Fault& f) {
      throw Error{at(line_no, key) + f.text};
    }
  }
  if (kind == FileKind::none) throw Error{"the text has no type line"};
  // No header follows the last block, so it is closed here.
  if (block) finish_block(*block, image);
}

}  // namespace

// On failure the image is empty and `error` is set; `kind` is written only on success and may be
// null.
bool load_text(std::string_view text, std::vector<uint8_t>& image, std::string& error, FileKind* kind) {
  image.clear();
  FileKind k = FileKind::none;
  try {
    load_lines(text, image, k);
  } catch (const Error& e) {
    error = e.text;
    image.clear();
    return false;
  }
  if (kind) *kind = k;
  return true;
}

bool read_whole_file(const std::string& path, std::string& bytes, std::string& error) {
  File f(path, "rb");
  if (!f) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes.clear();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.append(buf, n);
  // fread returns 0 at the end and on an error alike, so the stream is asked which it was. After
  // an error `bytes` holds the part read so far.
  if (std::ferror(f.get())) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool write_file_replacing(const std::string& path, std::string_view bytes, bool private_file,
                          std::string& error) {
  return write_file_atomic(path, bytes, &error, {.private_file = private_file});
}

// The whole text is parsed and the target checked before anything is written, so a text that fails
// to load leaves an existing output file as it was.
bool sysop_load(const std::string& text_path, const std::string& out_path, std::string& error) {
  std::string text;
  if (!read_whole_file(text_path, text, error)) return false;
  std::vector<uint8_t> image;
  FileKind kind = FileKind::none;
  if (!load_text(text, image, error, &kind)) {
    error = text_path + ": " + error;
    return false;
  }
  struct stat in_st{}, out_st{};
  // Device and inode are compared, not the paths, so the same file is recognised through a link or
  // another spelling. An output that does not exist yet fails its stat and passes.
  if (::stat(text_path.c_str(), &in_st) == 0 && ::stat(out_path.c_str(), &out_st) == 0 &&
      in_st.st_dev == out_st.st_dev && in_st.st_ino == out_st.st_ino) {
    error = "the text " + text_path + " would be written over by the file it describes";
    return false;
  }
  FileKind named = file_kind_from_name(out_path);
  if (named == FileKind::none && file_is_area_list(out_path)) {
    error = out_path + " is the area list, a text file of its own";
    return false;
  }
  // A name that stands for a known kind must fit the type line; a name of no known kind is
  // accepted for any type.
  if (named != FileKind::none && named != kind) {
    error = text_path + " is the text of a " + file_kind_type(kind) + ", not of " + out_path;
    return false;
  }
  // Privacy follows the kind given in the text and not the output name, so a file with secrets is
  // written as private under any name.
  return write_file_replacing(
      out_path, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()),
      file_kind_holds_secrets(kind), error);
}

}  // namespace marlin
