// The message base as the network glue works on it beside the nodes: held
// against packs for the whole run, as a node holds it for one command, and
// written a short batch at a time under the nodes' write lock, so a node
// never waits long for it. Also the glue's small shared pieces: its log
// line and the lock that keeps two imports or exports apart.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/msg_header.h"
#include "platform/clock.h"
#include "platform/record.h"
#include "platform/unique_fd.h"

namespace marlin {

// How long the glue waits for a pack (or another import or export) to end.
constexpr int FTN_HOLD_WAIT_MS = 30000;

enum class FtnHold { held, busy, failed };
// True when the hold was had; `busy` says whether another run kept it.
inline bool ftn_held(FtnHold hold, bool& busy) {
  busy = hold == FtnHold::busy;
  return hold == FtnHold::held;
}

// The glue's lock in the state directory (made when missing): held from the
// start to the end of an import or an export.
FtnHold ftn_state_lock(const std::string& state_dir, UniqueFd& lock, int wait_ms, std::string* error);

// A line in SYSLOG.TXT of `home`, time-stamped as the host writes them.
void ftn_log(const std::string& home, Clock& clock, const std::string& text);

// One message to append: its header (number and text offset are given by
// the append) and its text in the PC's set, lines ended by LF.
struct FtnNewMessage {
  MsgHeader header;
  std::string text;
};

class FtnBase {
 public:
  // Holds the base of `home` against packs (waiting up to `wait_ms`).
  FtnHold open(const std::string& home, int wait_ms, std::string* error);

  uint32_t count();
  bool read(uint32_t p, MsgHeader& h);
  // The position of message number n, or -1.
  int find(uint16_t n);
  // The position of the first message numbered above n, or -1.
  int first_above(uint16_t n);
  // MSGNUM.MAP's generation: which numbering the base is in.
  uint32_t generation() const { return generation_; }
  // The offset the next text would be written at (a look, not held).
  int32_t text_end();

  // Under one hold of the write lock: each message's text, then its header
  // numbered one past the highest; then `flag` set on the messages at
  // `parents` (numbers). False on a failure (what was written stands: each
  // header commits its message).
  // `prepare` runs first, under the lock, with the number the first message
  // will get: it may note what is about to be written and change the
  // headers; it answers the numbers of the messages to flag (false stops).
  bool append(std::vector<FtnNewMessage>& batch,
              const std::function<bool(uint16_t first, std::vector<uint16_t>& parents)>& prepare, uint8_t flag,
              int wait_ms, std::string* error);
  // The stored text at `offset` as the program reads it (LF line ends), at
  // most `most` characters.
  bool text(int32_t offset, std::string& out, size_t most);
  // Flushed bytes to the disk.
  bool sync();

  // The longest wait for the write lock, in microseconds (for measurements).
  long longest_wait_us() const { return longest_wait_us_; }

 private:
  std::string home_;
  UniqueFd command_lock_;
  File hdr_, txt_;
  uint32_t generation_ = 0;
  long longest_wait_us_ = 0;
};

}  // namespace marlin
