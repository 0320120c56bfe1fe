/*
 * Opens the message base for an import or export and appends messages to it while nodes go on
 * using it. FtnBase::open() must succeed before the other methods, since it opens the header and
 * text files they work on and takes the shared lock kept between calls. append() then adds an
 * exclusive write lock for one batch only; the lookups and text() take no lock here, so their
 * answers can be outdated by a node's next write.
 */
#include "messages/ftn_base.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "data/msg_number_map.h"
#include "messages/msg_file.h"
#include "messages/msg_pack_switch.h"
#include "messages/msg_text.h"
#include "platform/datetime.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/file_lock.h"

namespace marlin {

namespace {

constexpr uint16_t HIGHEST_NUMBER = 65535;

// Reads errno, so it must be called before another system call can change it. It returns false for
// the caller to pass on, and a null error is accepted.
bool fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

// For "net/state" the parent is "net", and a failure to make it shows in the second mkdir. Without
// a slash the parent is the whole name, so the second mkdir meets EEXIST, which counts as success.
FtnHold ftn_state_lock(const std::string& state_dir, UniqueFd& lock, int wait_ms, std::string* error) {
  // The state directory and the network directory above it.
  const std::string parent = state_dir.substr(0, state_dir.rfind('/'));
  if (!parent.empty()) ::mkdir(parent.c_str(), 0755);
  if (::mkdir(state_dir.c_str(), 0755) != 0 && errno != EEXIST) {
    fail(error, "cannot make " + state_dir);
    return FtnHold::failed;
  }
  const std::string path = state_dir + "/glue.lock";
  lock.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!lock) {
    fail(error, "cannot open " + path);
    return FtnHold::failed;
  }
  if (!file_lock(lock.get(), LockKind::exclusive, 0, 0, wait_ms)) {
    if (error) *error = "another import or export holds " + path;
    // The descriptor is closed so that a caller never keeps an open lock file without its lock.
    lock.reset();
    return FtnHold::busy;
  }
  return FtnHold::held;
}

// A log that cannot be opened loses the line silently, and the run goes on.
void ftn_log(const std::string& home, Clock& clock, const std::string& text) {
  File f(dos_resolve(home, "SYSLOG.TXT"), "a");
  if (!f) return;
  const std::string line = dos_line_ends(now_text(clock) + " " + text + "\n");
  std::fwrite(line.data(), 1, line.size(), f.get());
}

FtnHold FtnBase::open(const std::string& home, int wait_ms, std::string* error) {
  home_ = home;
  const std::string path = dos_resolve(home, "MSGHDR.MSG");
  // Each round recovers from a leftover journal, takes the locks, then looks for a journal again.
  // Three rounds that all end with a journal report busy.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (msg_pack_journal_present(home) && msg_pack_recover(home, wait_ms, error) == PackRecovery::failed)
      return FtnHold::failed;
    // The gate lasts for one round and is let go at its end; command_lock_ is a member and
    // outlives open().
    UniqueFd gate;
    NamedLock passed = lock_named_file(path, O_RDONLY, LockKind::shared, gate, wait_ms, BASE_GATE_LOCK, 1);
    if (passed == NamedLock::held)
      passed = lock_named_file(path, O_RDONLY, LockKind::shared, command_lock_, wait_ms, BASE_COMMAND_LOCK, 1);
    if (passed == NamedLock::busy) {
      if (error) *error = "the message base is held by a pack";
      command_lock_.reset();
      return FtnHold::busy;
    }
    if (passed != NamedLock::held) {
      fail(error, "cannot open " + path);
      command_lock_.reset();
      return FtnHold::failed;
    }
    // A journal may have appeared between the first look and the locks. The command lock is then
    // dropped before the next round tries recovery.
    if (!msg_pack_journal_present(home)) break;
    command_lock_.reset();
  }
  if (!command_lock_) {
    if (error) *error = "the message base is held by a pack";
    return FtnHold::busy;
  }
  hdr_ = File(path, "r+b");
  txt_ = File(dos_resolve(home, "MSGTXT.MSG"), "r+b");
  if (!hdr_ || !txt_) {
    fail(error, "cannot open the message base");
    return FtnHold::failed;
  }
  // Read only once the base is held, so the generation belongs to the numbering this run will see.
  generation_ = msg_map_generation(dos_resolve(home, MSG_NUMBER_MAP));
  return FtnHold::held;
}

uint32_t FtnBase::count() { return hdr_count(hdr_.get()); }

bool FtnBase::read(uint32_t p, MsgHeader& h) { return hdr_read_at(hdr_.get(), p, h); }

int FtnBase::find(uint16_t n) {
  MsgHeader h;
  return msg_find_number(hdr_.get(), count(), n, FIND_EXACT, h);
}

int FtnBase::first_above(uint16_t n) {
  MsgHeader h;
  return msg_find_number(hdr_.get(), count(), n, FIND_ABOVE, h);
}

int32_t FtnBase::text_end() { return marlin::text_end(txt_.get()); }

bool FtnBase::append(std::vector<FtnNewMessage>& batch,
                     const std::function<bool(uint16_t first, std::vector<uint16_t>& parents)>& prepare,
                     uint8_t flag, int wait_ms, std::string* error) {
  const int fd = fileno(hdr_.get());
  const auto start = std::chrono::steady_clock::now();
  if (!file_lock(fd, LockKind::exclusive, 0, BASE_WRITE_END, wait_ms)) {
    if (error) *error = "the message base stayed held by a node";
    return false;
  }
  const long waited =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  if (waited > longest_wait_us_) longest_wait_us_ = waited;
  struct Unlock {
    int fd;
    ~Unlock() { file_unlock(fd, 0, BASE_WRITE_END); }
  } unlock{fd};
  // Positions count from 1, so p is both the count and the position of the last header. The
  // highest number is taken from that header.
  uint32_t p = count();
  MsgHeader last;
  uint16_t high = p > 0 && read(p, last) ? last.msg_number : 0;
  // With 65530 as the highest number, a batch of 5 ends at 65535 and fits; a batch of 6 is refused
  // before anything is written.
  if (high + batch.size() > HIGHEST_NUMBER) {
    if (error) *error = "the message base is full";
    return false;
  }
  std::vector<uint16_t> parents;
  if (prepare && !prepare(static_cast<uint16_t>(high + 1), parents)) {
    if (error && error->empty()) *error = "the import could not note what it writes";
    return false;
  }
  for (FtnNewMessage& m : batch) {
    // Asked anew for each message, because the text just copied has moved the end.
    const int32_t offset = text_end();
    if (offset < 0) return fail(error, "cannot write MSGTXT.MSG");
    // An empty text is read as its NUL alone.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> source(
        ::fmemopen(m.text.data(), m.text.empty() ? 1 : m.text.size(), "rb"), &std::fclose);
    if (!source || !text_copy(source.get(), txt_.get())) return fail(error, "cannot write MSGTXT.MSG");
    m.header.text_offset = offset;
    // If the highest number was 120, prepare was given 121 and a batch of three gets 121, 122 and
    // 123.
    m.header.msg_number = static_cast<uint16_t>(high + 1);
    if (!hdr_write_at(hdr_.get(), p + 1, m.header)) return fail(error, "cannot write MSGHDR.MSG");
    ++p;
    high = m.header.msg_number;
  }
  for (uint16_t n : parents) {
    int at = find(n);
    MsgHeader h;
    // Numbers no longer in the base and messages already flagged are skipped without failing the
    // batch.
    if (at < 1 || !read(static_cast<uint32_t>(at), h) || (h.msg_flags & flag)) continue;
    h.msg_flags |= flag;
    if (!hdr_write_at(hdr_.get(), static_cast<uint32_t>(at), h)) return fail(error, "cannot write MSGHDR.MSG");
  }
  return true;
}

bool FtnBase::text(int32_t offset, std::string& out, size_t most) {
  out.clear();
  std::FILE* f = txt_.get();
  if (!text_seek(f, offset)) return false;
  // The length is tested before a character is read, so "Hello there" with a limit of 5 gives
  // "Hello" and still returns true.
  for (int c; out.size() < most && (c = text_getc(f)) != 0 && c != TEXT_EOF;) out += static_cast<char>(c);
  return true;
}

bool FtnBase::sync() {
  // fflush hands stdio's buffers to the system and fdatasync puts them on the disk, so both are
  // needed; the first failure skips the rest.
  return std::fflush(txt_.get()) == 0 && std::fflush(hdr_.get()) == 0 && ::fdatasync(fileno(txt_.get())) == 0 &&
         ::fdatasync(fileno(hdr_.get())) == 0;
}

}  // namespace marlin
