#include "messages/mail_scan.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "messages/msg_common.h"

namespace marlin {

namespace {

constexpr size_t BLOCK_HEADERS = 256;

}  // namespace

void MailScan::read_block(MsgRun& run, int p) {
  MsgBase& mb = run.msgbase;
  block_.resize(BLOCK_HEADERS * MSG_HEADER_SIZE);
  file_ = mb.hdr_file.get();
  first_ = p;
  headers_ = 0;
  if (!file_) return;
  // Written headers reach the file before the write lock goes, so the
  // descriptor reads what the stream would.
  const int fd = fileno(file_);
  const size_t want = std::min<size_t>(BLOCK_HEADERS, static_cast<size_t>(mb.msg_count - p + 1)) * MSG_HEADER_SIZE;
  const off_t at = static_cast<off_t>(p - 1) * static_cast<off_t>(MSG_HEADER_SIZE);
  size_t done = 0;
  while (done < want) {
    ssize_t r = ::pread(fd, block_.data() + done, want - done, at + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  headers_ = done / MSG_HEADER_SIZE;
}

bool MailScan::candidate(MsgRun& run, const uint8_t* h, const std::string& name) {
  const uint8_t flags = h[msghdr::FLAGS];
  if (flags & (MSG_DELETED | MSG_RECEIVED)) return false;
  if ((flags & MSG_HIDDEN) && !caller_is_sysop(run)) return false;
  if (!readable_[h[msghdr::BOARD]]) return false;
  const char* to = reinterpret_cast<const char*>(h + msghdr::TO);
  return strnlen(to, msghdr::NAME_WIDTH) == name.size() && std::memcmp(to, name.data(), name.size()) == 0;
}

int MailScan::next_candidate(MsgRun& run, int p) {
  MsgBase& mb = run.msgbase;
  if (!boards_known_) {
    for (size_t b = 0; b < readable_.size(); ++b)
      readable_[b] = (board_rights(run, static_cast<int>(b)) & BOARD_READ) != 0;
    boards_known_ = true;
  }
  if (p < 1) p = 1;
  const std::string name = run.user.name();
  for (; p <= mb.msg_count; ++p) {
    if (first_ == 0 || file_ != mb.hdr_file.get() || p < first_ ||
        p >= first_ + static_cast<int>(BLOCK_HEADERS))
      read_block(run, p);
    const size_t i = static_cast<size_t>(p - first_);
    if (i >= headers_) return p;  // not read here: the pass reads it itself
    if (candidate(run, block_.data() + i * MSG_HEADER_SIZE, name)) return p;
  }
  return mb.msg_count + 1;
}

}  // namespace marlin
