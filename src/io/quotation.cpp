// The quotation file is DOS text: quotations one after another, each ended by
// "%%"; a single '%' is ordinary text; the last may end at the end of the file
// (or at a Ctrl-Z). The index holds a byte offset as a decimal line.
#include "io/quotation.h"

#include <cstdio>
#include <memory>

#include "platform/leading_int.h"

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

bool write_index(const std::string& name, uint32_t offset) {
  FilePtr f(std::fopen(name.c_str(), "wb"));
  if (!f) return false;
  bool ok = std::fprintf(f.get(), "%lu\r\n", static_cast<unsigned long>(offset)) > 0;
  return std::fclose(f.release()) == 0 && ok;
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

  const std::string index = quotation_index_name(path);
  uint32_t offset = 0;
  {
    FilePtr f(std::fopen(index.c_str(), "rb"));
    std::string digits;
    if (f && read_all(f.get(), digits)) {
      offset = quotation_offset(digits);
    } else if (!write_index(index, 0)) {
      return 0;
    }
  }

  std::string shown;
  uint32_t next = quotation_take(std::string_view(text).substr(0, end), offset, shown);
  term_putc(io, '\n');
  for (char ch : shown) term_putc(io, static_cast<unsigned char>(ch));
  term_putc(io, '\n');
  return write_index(index, next) ? 1 : 0;
}

}  // namespace marlin
