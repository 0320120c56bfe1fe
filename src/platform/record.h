// Fixed-size little-endian records kept as whole byte images: fields are read
// and written at their offsets, so bytes no field names (reserved stretches)
// come back unchanged when a record is rewritten. Every binary file of the
// system is built on this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace marlin {

class ByteImage {
 public:
  ByteImage() = default;
  explicit ByteImage(size_t size) : bytes_(size, 0) {}
  // Takes `data`, zero-filled or cut to `size`.
  ByteImage(const uint8_t* data, size_t n, size_t size);

  size_t size() const { return bytes_.size(); }
  const uint8_t* data() const { return bytes_.data(); }
  uint8_t* data() { return bytes_.data(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // Reads outside the image answer 0 / nothing; writes outside it are dropped.
  uint8_t u8(size_t off) const;
  uint16_t u16(size_t off) const;
  int16_t i16(size_t off) const { return static_cast<int16_t>(u16(off)); }
  uint32_t u32(size_t off) const;
  void set_u8(size_t off, uint8_t v);
  void set_u16(size_t off, uint16_t v);
  void set_i16(size_t off, int16_t v) { set_u16(off, static_cast<uint16_t>(v)); }
  void set_u32(size_t off, uint32_t v);

  // A NUL-terminated string in a field of `width` bytes; a field without a
  // terminator is read up to its width and no further.
  std::string str(size_t off, size_t width) const;
  // Stores at most width - 1 characters, NUL-padding the rest of the field.
  void set_str(size_t off, size_t width, const std::string& s);
  // Raw bytes (not terminated fields such as a terminal code).
  std::string raw(size_t off, size_t width) const;
  void set_raw(size_t off, size_t width, const std::string& s);

 private:
  std::vector<uint8_t> bytes_;
};

// ---- record files -----------------------------------------------------
// Byte offset of record n (numbered from 1).
inline uint32_t record_offset(uint32_t n, uint32_t size) { return n == 0 ? 0 : (n - 1) * size; }
// Transfers `size` bytes at `offset`; `size` on success, 0 otherwise (a short
// transfer is a failure).
size_t record_read(void* buffer, uint32_t offset, size_t size, std::FILE* file);
size_t record_write(const void* buffer, uint32_t offset, size_t size, std::FILE* file);
// File length / size; the file position is left where it was.
uint32_t record_count(std::FILE* file, size_t size);
bool file_exists(const std::string& path);

// Owns a FILE*; closes it when it goes, so an unwound call leaves no file open.
class File {
 public:
  File() = default;
  File(const std::string& path, const char* mode) : f_(std::fopen(path.c_str(), mode)) {}
  // Reads an open descriptor through a stream of its own (a copy of the
  // descriptor: `fd` stays the caller's).
  static File reading(int fd);
  ~File() { close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& o) noexcept : f_(o.f_) { o.f_ = nullptr; }
  File& operator=(File&& o) noexcept {
    if (this != &o) {
      close();
      f_ = o.f_;
      o.f_ = nullptr;
    }
    return *this;
  }
  explicit operator bool() const { return f_ != nullptr; }
  std::FILE* get() const { return f_; }
  // Closes now; false when fclose failed (buffered bytes that did not reach
  // the file). Closing nothing is no failure.
  bool close() {
    if (!f_) return true;
    std::FILE* f = f_;
    f_ = nullptr;
    return std::fclose(f) == 0;
  }

 private:
  std::FILE* f_ = nullptr;
};

}  // namespace marlin
