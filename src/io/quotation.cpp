// The quotation file is DOS text: quotations one after another, each ended by
// "%%"; a single '%' is ordinary text; the last may end at the end of the file
// (or at a Ctrl-Z). The index holds a byte offset as a decimal line.
#include "io/quotation.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/atomic_file.h"
#include "platform/file_lock.h"
#include "platform/leading_int.h"
#include "platform/record.h"

namespace marlin {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool read_all(std::FILE* f, std::string& out) {
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return !std::ferror(f);
}

// Other nodes show quotations too: the index is read and replaced whole
// under the lock of the file under its name, so no two calls take the same
// offset and a node killed while writing leaves the old index or the new.
// Without an index the rotation starts at 0, and the first index is made
// only where no other node made one meanwhile. `taken` is the offset to show
// from; `opened` says whether an index was there or could be made.
bool advance_index(const std::string& name, std::string_view text, uint32_t& taken, bool& opened) {
  opened = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    UniqueFd held;
    const NamedLock lock = lock_named_file(name, O_RDWR, LockKind::exclusive, held);
    if (lock == NamedLock::busy || lock == NamedLock::failed) return false;
    taken = 0;
    if (lock == NamedLock::held) {
      File f = File::reading(held.get());
      std::string digits;
      if (!f || !read_all(f.get(), digits)) return false;
      taken = quotation_offset(digits);
    }
    std::string unused;
    const uint32_t next = quotation_take(text, taken, unused);
    const std::string line = std::to_string(next) + "\r\n";
    if (write_file_atomic(name, line, nullptr, {.create_only = lock == NamedLock::missing})) {
      opened = true;
      return true;
    }
    if (lock == NamedLock::held) {
      opened = true;
      return false;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

// As "%lu" reads it, kept to 32 bits.
uint32_t quotation_offset(std::string_view text) {
  return static_cast<uint32_t>(leading_int(text, {.blanks = " \t\r\n", .signs = "", .cap = UINT32_MAX}).value);
}

uint32_t quotation_take(std::string_view text, uint32_t offset, std::string& shown) {
  const size_t end = text.size();
  uint32_t next = 0;
  size_t i = offset;
  while (i < end) {
    char ch = text[i++];
    if (ch == '%') {
      if (i < end && text[i] == '%') {
        ++i;
        // Past the CR that ends the separator line; at the end, round again.
        next = i < end ? static_cast<uint32_t>(i + 1) : 0;
        break;
      }
      shown += '%';
      continue;
    }
    if (ch == '\r' && i < end && text[i] == '\n') continue;  // CR LF reads as LF
    shown += ch;
  }
  return next;
}

std::string quotation_index_name(const std::string& path) {
  // Only the file's own name is cut: a '.' in a directory does not count.
  size_t base = path.find_last_of('/');
  base = base == std::string::npos ? 0 : base + 1;
  size_t dot = path.find('.', base);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + ".QIX";
}

int show_quotation(Io& io, const std::string& path) {
  std::string text;
  {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f || !read_all(f.get(), text)) return 0;
  }
  size_t end = text.find('\x1A');  // Ctrl-Z ends the text
  if (end == std::string::npos) end = text.size();

  const std::string_view body = std::string_view(text).substr(0, end);
  uint32_t offset = 0;
  bool opened = false;
  // The next offset is stored before the quotation goes out, so that the
  // lock is not held while a slow line takes it.
  const bool written = advance_index(quotation_index_name(path), body, offset, opened);
  if (!opened) return 0;

  std::string shown;
  quotation_take(body, offset, shown);
  term_putc(io, '\n');
  for (char ch : shown) term_putc(io, static_cast<unsigned char>(ch));
  term_putc(io, '\n');
  return written ? 1 : 0;
}

}  // namespace marlin
