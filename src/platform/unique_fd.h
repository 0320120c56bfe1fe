// The owner of a file descriptor: closed when the owner goes, so that an
// unwound call leaves no descriptor open; close() closes it now and reports
// close's result, the last word on whether buffered writes reached the file.
#pragma once

#include <unistd.h>

#include <utility>

namespace marlin {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes the one held (its result unseen) and holds `fd`.
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now; false when close failed (the descriptor is gone either way,
  // so it is never retried) or nothing was open.
  bool close() {
    if (fd_ < 0) return false;
    return ::close(release()) == 0;
  }

 private:
  int fd_ = -1;
};

}  // namespace marlin
