/*
 * Reads and writes little-endian fields inside an in-memory byte image, and moves whole records
 * between a buffer and a stdio stream. The wider accessors are built from u8 and set_u8, so the
 * bounds check there covers them byte by byte, and a field write never changes the image's size.
 * The record functions seek to an absolute offset before each transfer, so they do not depend on
 * where the stream stood.
 */
#include "platform/record.h"

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marlin {

ByteImage::ByteImage(const uint8_t* data, size_t n, size_t size) : bytes_(size, 0) {
  if (data && n > 0 && size > 0) std::memcpy(bytes_.data(), data, std::min(n, size));
}

uint8_t ByteImage::u8(size_t off) const { return off < bytes_.size() ? bytes_[off] : 0; }

uint16_t ByteImage::u16(size_t off) const {
  return static_cast<uint16_t>(u8(off) | (u8(off + 1) << 8));
}

uint32_t ByteImage::u32(size_t off) const {
  // The upper half is widened before the shift: as a promoted int, a value of 0x8000 or more would
  // overflow when moved up 16 bits.
  return static_cast<uint32_t>(u16(off)) | (static_cast<uint32_t>(u16(off + 2)) << 16);
}

void ByteImage::set_u8(size_t off, uint8_t v) {
  if (off < bytes_.size()) bytes_[off] = v;
}

void ByteImage::set_u16(size_t off, uint16_t v) {
  set_u8(off, static_cast<uint8_t>(v & 0xFF));
  set_u8(off + 1, static_cast<uint8_t>(v >> 8));
}

void ByteImage::set_u32(size_t off, uint32_t v) {
  set_u16(off, static_cast<uint16_t>(v & 0xFFFF));
  set_u16(off + 2, static_cast<uint16_t>(v >> 16));
}

std::string ByteImage::str(size_t off, size_t width) const {
  std::string s;
  for (size_t i = 0; i < width && off + i < bytes_.size(); ++i) {
    uint8_t c = bytes_[off + i];
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

void ByteImage::set_str(size_t off, size_t width, const std::string& s) {
  if (width == 0) return;
  size_t n = std::min(s.size(), width - 1);
  // The whole field is written, so a shorter text leaves nothing of a longer old one behind.
  for (size_t i = 0; i < width; ++i) set_u8(off + i, i < n ? static_cast<uint8_t>(s[i]) : 0);
}

std::string ByteImage::raw(size_t off, size_t width) const {
  std::string s;
  for (size_t i = 0; i < width; ++i) s.push_back(static_cast<char>(u8(off + i)));
  return s;
}

void ByteImage::set_raw(size_t off, size_t width, const std::string& s) {
  for (size_t i = 0; i < width; ++i) set_u8(off + i, i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
}

size_t record_read(void* buffer, uint32_t offset, size_t size, std::FILE* file) {
  if (!file || std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return 0;
  // A short read may already have changed part of the buffer although the result is 0.
  return std::fread(buffer, 1, size, file) == size ? size : 0;
}

size_t record_write(const void* buffer, uint32_t offset, size_t size, std::FILE* file) {
  if (!file || std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return 0;
  if (std::fwrite(buffer, 1, size, file) != size) return 0;
  // Flushing here makes a failure to hand over the buffered bytes count against this record.
  return std::fflush(file) == 0 ? size : 0;
}

uint32_t record_count(std::FILE* file, size_t size) {
  if (!file || size == 0) return 0;
  long here = std::ftell(file);
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  long end = std::ftell(file);
  if (here >= 0) std::fseek(file, here, SEEK_SET);
  // A partial record at the end is not counted: 250 bytes at size 100 give 2.
  return end > 0 ? static_cast<uint32_t>(static_cast<unsigned long>(end) / size) : 0;
}

bool file_exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

File File::reading(int fd) {
  File file;
  // The copy is closed on exec, so started programs do not inherit it. It shares its file position
  // with `fd`, so reading through the stream moves the caller's position too.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return file;
  file.f_ = ::fdopen(copy, "rb");
  // Until fdopen succeeds no stream owns the copy, so it must be closed by hand.
  if (!file.f_) ::close(copy);
  return file;
}

}  // namespace marlin
