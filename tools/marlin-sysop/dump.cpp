/*
 * Turns the bytes of a data file into text that can be edited and loaded again. sysop_dump settles
 * the kind, reads the file whole and hands it to dump_text, which walks the image slot by slot;
 * each slot's layout tells dump_field where a field lies and how to write it. Bytes that do not
 * fit a field's usual form are still written, as raw hex, a ".tail" line or a final [partial]
 * section, so that they are not lost in the text.
 */
#include "dump.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "load.h"
#include "platform/record.h"

namespace marlin {

namespace {

// The hex number is the value; all after the # is a note for the reader. With two digits, 5 gives
// "0x05  # 5 = bits 1 3", followed by the names whose mask shares a bit with it.
std::string flags_value(unsigned v, int digits, std::span<const FlagName> names) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "0x%0*X  # %u", digits, v, v);
  std::string out = buf;
  // Flags are numbered from 1, as the menus' flag commands number them.
  if (v != 0) {
    out += " = bits";
    for (int bit = 0; bit < digits * 4; ++bit)
      if (v & (1u << bit)) out += " " + std::to_string(bit + 1);
    std::string named;
    for (const FlagName& n : names)
      if (v & n.mask) named += std::string(" ") + n.name;
    if (!named.empty()) out += " =" + named;
  }
  return out;
}

// A number as the text form writes it: decimal, or hex with a note when it
// lies outside the values the field may mean (load takes hex as it stands).
std::string number_value(const Field& f, long long v, unsigned bits, int digits) {
  // A field whose min is not below its max has no range, and its value is written in decimal
  // whatever it is.
  if (f.min >= f.max || (v >= f.min && v <= f.max)) return std::to_string(v);
  char buf[96];
  // `bits` is the stored pattern, passed apart from `v` so that a negative number keeps its width:
  // an out-of-range -5 in an i16 field is written as 0xFFFB.
  std::snprintf(buf, sizeof buf, "0x%0*X  # %lld, outside %lld..%lld: kept as it is", digits, bits, v, f.min,
                f.max);
  return buf;
}

void dump_field(std::string& out, const Field& f, const ByteImage& image, size_t name_width) {
  std::string value;
  std::string tail;
  const uint8_t* p = image.data() + f.offset;
  char buf[40];
  switch (f.kind) {
    case FieldKind::u8: value = number_value(f, image.u8(f.offset), image.u8(f.offset), 2); break;
    case FieldKind::u16: value = number_value(f, image.u16(f.offset), image.u16(f.offset), 4); break;
    case FieldKind::i16: value = number_value(f, image.i16(f.offset), image.u16(f.offset), 4); break;
    case FieldKind::u32: value = number_value(f, image.u32(f.offset), image.u32(f.offset), 8); break;
    case FieldKind::i32:
      value = number_value(f, static_cast<int32_t>(image.u32(f.offset)), image.u32(f.offset), 8);
      break;
    case FieldKind::flags8: value = flags_value(image.u8(f.offset), 2, f.flag_names); break;
    case FieldKind::flags16: value = flags_value(image.u16(f.offset), 4, f.flag_names); break;
    case FieldKind::chr: value = quote_bytes(p, 1); break;
    case FieldKind::str: {
      // The search stops at the field's width, as a full field may have no NUL. Such a field is
      // written whole and marked, which tells it apart from one that ends in a NUL.
      const void* nul = std::memchr(p, 0, f.width);
      if (!nul) {
        value = quote_bytes(p, f.width) + " unterminated";
        break;
      }
      size_t len = static_cast<size_t>(static_cast<const uint8_t*>(nul) - p);
      value = quote_bytes(p, len);
      const uint8_t* after = p + len + 1;
      size_t rest = f.width - len - 1;
      // Leftovers behind the NUL are kept only if one of them is not zero. In a field of 8 holding
      // "AB", NUL, "XY" and three zeros, the value is "AB" and the tail is the five bytes from "X"
      // on.
      for (size_t i = 0; i < rest; ++i)
        if (after[i] != 0) {
          tail = hex_bytes(after, rest);
          break;
        }
      break;
    }
    case FieldKind::bytes: value = hex_bytes(p, f.width); break;
    case FieldKind::date:
      std::snprintf(buf, sizeof buf, "%02u/%02u/%02u", p[0], p[1], p[2]);
      value = buf;
      break;
    case FieldKind::time:
      std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", p[0], p[1], p[2]);
      value = buf;
      break;
    case FieldKind::dos_date: {
      unsigned v = image.u16(f.offset);
      // Day in the low 5 bits, month in the next 4, years since 1980 above: 0x2867 gives
      // 03/07/2000.
      std::snprintf(buf, sizeof buf, "%02u/%02u/%04u", (v >> 5) & 0x0F, v & 0x1F, 1980 + (v >> 9));
      value = buf;
      break;
    }
    case FieldKind::dos_time: {
      unsigned v = image.u16(f.offset);
      // Seconds are stored halved, so 0xBF7D gives 23:59:58. A stored 30 or 31 prints as 60 or 62
      // and is not clamped.
      std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", v >> 11, (v >> 5) & 0x3F, (v & 0x1F) * 2);
      value = buf;
      break;
    }
  }
  std::string name = f.name;
  out += name;
  // The test keeps the unsigned subtraction from wrapping when a name is wider than the column, as
  // a ".tail" name below may be.
  out.append(name.size() < name_width ? name_width - name.size() : 0, ' ');
  out += " = ";
  out += value;
  out += '\n';
  if (!tail.empty()) {
    std::string tname = name + ".tail";
    out += tname;
    out.append(tname.size() < name_width ? name_width - tname.size() : 0, ' ');
    out += " = ";
    out += tail;
    out += '\n';
  }
}

}  // namespace

std::string dump_text(FileKind kind, const uint8_t* data, size_t n, const std::string& source,
                      const std::string& on_save) {
  std::string out;
  out += "# Text form of " + (source.empty() ? std::string(file_kind_type(kind)) : source) + ", " +
         std::to_string(n) + " bytes.";
  out += on_save.empty() ? " Edit the values, then rebuild the file with\n#   marlin-sysop load THIS-TEXT -o FILE\n"
                         : "\n" + on_save;
  out += "type = ";
  out += file_kind_type(kind);
  out += '\n';
  size_t pos = 0;
  Slot slot;
  const Layout* aligned_for = nullptr;
  size_t name_width = 0;
  for (size_t index = 0; pos < n; ++index) {
    // pos is below n here, so the subtraction cannot wrap. A file that ends on a record boundary
    // leaves the loop without a [partial] section, and an empty one gives only the opening lines.
    if (!file_slot(kind, index, slot) || n - pos < slot.layout->size) {
      // What follows the last whole record is kept as it is.
      out += "\n[partial]\nbytes = " + hex_bytes(data + pos, n - pos) + "\n";
      break;
    }
    const Layout& layout = *slot.layout;
    ByteImage image(data + pos, layout.size, layout.size);
    // Layouts are compared by address, so the width is measured again only when the kind of record
    // changes.
    if (&layout != aligned_for) {
      // Values line up in one column per kind of record.
      aligned_for = &layout;
      name_width = 0;
      for (const Field& f : layout.fields) name_width = std::max(name_width, std::strlen(f.name));
    }
    out += "\n[" + slot_header(slot) + "]\n";
    for (const Field& f : layout.fields) dump_field(out, f, image, name_width);
    pos += layout.size;
  }
  return out;
}

bool sysop_dump(const std::string& path, const std::string& out_path, std::ostream& out, std::string& error,
                FileKind kind) {
  // A kind given by the caller wins over the file's name.
  if (kind == FileKind::none) kind = file_kind_from_name(path);
  if (kind == FileKind::none) {
    error = path + ": not a data file with a text form (CONFIG.DAT, USERLOG.DAT, *.CTL, MSGHDR.MSG, CALLERS.DAT,"
                   " FILES.CAT); give --type TYPE for a file named otherwise";
    return false;
  }
  if (!out_path.empty() && (file_kind_from_name(out_path) != FileKind::none || file_is_area_list(out_path))) {
    // A slip of the keyboard must not put text over a data file.
    error = out_path + " is a data file; the text goes to a name of its own";
    return false;
  }
  std::string bytes;
  if (!read_whole_file(path, bytes, error)) return false;
  size_t slash = path.find_last_of('/');
  // Only the last part of the path goes into the opening comment.
  std::string text = dump_text(kind, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                               slash == std::string::npos ? path : path.substr(slash + 1));
  if (out_path.empty()) {
    out << text;
    // Flushed before the check, since a failed write may not show while the text is still
    // buffered.
    out.flush();
    if (!out) {
      error = "cannot write the text";
      return false;
    }
    return true;
  }
  // Kinds that hold secrets pass true here, which makes the text file readable by its owner alone.
  return write_file_replacing(out_path, text, file_kind_holds_secrets(kind), error);
}

}  // namespace marlin
