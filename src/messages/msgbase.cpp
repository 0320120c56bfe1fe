#include "messages/msgbase.h"

#include <fcntl.h>

#include <new>

#include "io/log_line.h"
#include "platform/dos_path.h"
#include "platform/file_lock.h"
#include "data/msg_number_map.h"
#include "messages/msg_pack_switch.h"
#include "data/user_record.h"

namespace marlin {

namespace {

constexpr uint16_t HIGHEST_MSG_NUMBER = 65535;

// Adds the board of position p to the index, making room when a run has
// written more messages than the index was built for.
void index_append(NumberList& index, uint16_t board) {
  if (index.count() >= index.capacity()) index.grow(index.capacity() + BOARD_INDEX_SLACK);
  index.append(board);
}

// Brings the index up to position `upto`, so that headers the message base
// editor appended while it ran keep their own positions.
void index_extend(MsgBase& mb, int upto) {
  if (!mb.board_index || upto < 1 || mb.board_index->count() >= static_cast<size_t>(upto)) return;
  MsgHeader h;
  for (size_t p = mb.board_index->count() + 1; p <= static_cast<size_t>(upto); ++p) {
    index_append(*mb.board_index,
                 hdr_read_at(mb.hdr_file.get(), static_cast<uint32_t>(p), h) ? h.board : 0);
  }
}

// Held over one write of the base, as other nodes write the same files: the
// lock on MSGHDR.MSG stands for both files. Written bytes reach the files
// before it is let go.
class BaseWrite {
 public:
  explicit BaseWrite(MessageContext m) : m_(m) {
    if (!m.base.hdr_file) return;
    fd_ = fileno(m.base.hdr_file.get());
    held_ = file_lock(fd_, LockKind::exclusive, 0, BASE_WRITE_END, m.base.lock_wait_ms);
    if (!held_) io_log(m.io, "MSGHDR.MSG is held by another node\n");
  }
  ~BaseWrite() {
    if (!held_) return;
    if (m_.base.txt_file) std::fflush(m_.base.txt_file.get());
    std::fflush(m_.base.hdr_file.get());
    file_unlock(fd_, 0, BASE_WRITE_END);
  }
  BaseWrite(const BaseWrite&) = delete;
  BaseWrite& operator=(const BaseWrite&) = delete;
  explicit operator bool() const { return held_; }
  // Flushed while still held; false when a buffered write failed.
  bool flush() {
    bool ok = !m_.base.txt_file || std::fflush(m_.base.txt_file.get()) == 0;
    return std::fflush(m_.base.hdr_file.get()) == 0 && ok;
  }

 private:
  MessageContext m_;
  int fd_ = -1;
  bool held_ = false;
};

// Takes in headers other nodes appended since the base was opened, so that
// the next message gets the next number and the next place.
void refresh_counts(MessageContext m) {
  MsgBase& mb = m.base;
  int count = static_cast<int>(hdr_count(mb.hdr_file.get()));
  if (count <= mb.msg_count) return;
  MsgHeader h;
  if (hdr_read_at(mb.hdr_file.get(), static_cast<uint32_t>(count), h)) mb.high_msg = h.msg_number;
  if (mb.msg_count == 0 && hdr_read_at(mb.hdr_file.get(), 1, h)) mb.low_msg = h.msg_number;
  mb.msg_count = count;
  index_extend(mb, count);
}

bool on_current_board(const MsgBase& mb, int p) {
  const int board = mb.cursor.board();
  if (board == 0) return true;
  if (board < 0 || !mb.board_index) return false;
  // A position past the index belongs to no board.
  return mb.board_index->get(static_cast<size_t>(p)) == board;
}


// The board of every whole record, in one pass from the start.
std::optional<NumberList> build_index(MessageContext m) {
  MsgBase& mb = m.base;
  const size_t count = static_cast<size_t>(mb.msg_count);
  NumberList index(count + BOARD_INDEX_SLACK);
  std::FILE* f = mb.hdr_file.get();
  uint8_t rec[MSG_HEADER_SIZE];
  if (std::fseek(f, 0, SEEK_SET) != 0) return std::nullopt;
  for (size_t p = 1; p <= count; ++p) {
    if (std::fread(rec, 1, MSG_HEADER_SIZE, f) != MSG_HEADER_SIZE || !index.append(rec[msghdr::BOARD])) {
      io_log(m.io, "Board list is full, index = %d\n", static_cast<int>(p));
      return std::nullopt;
    }
  }
  return index;
}

// Waits while a pack has the base or wants it (its gate), then holds the
// base for the command. A pack that died in its switch is finished first.
bool hold_base(MessageContext m) {
  MsgBase& mb = m.base;
  const std::string& home = m.session.home_dir;
  const std::string path = dos_resolve(home, "MSGHDR.MSG");
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (msg_pack_journal_present(home)) {
      std::string error;
      if (msg_pack_recover(home, mb.open_wait_ms, &error) == PackRecovery::failed)
        io_log(m.io, "Message base pack not finished: %s\n", error.c_str());
    }
    UniqueFd gate;
    NamedLock passed = lock_named_file(path, O_RDONLY, LockKind::shared, gate, mb.open_wait_ms, BASE_GATE_LOCK, 1);
    if (passed == NamedLock::held)
      passed = lock_named_file(path, O_RDONLY, LockKind::shared, mb.command_lock, mb.open_wait_ms, BASE_COMMAND_LOCK, 1);
    if (passed != NamedLock::held) {
      if (passed == NamedLock::busy) io_log(m.io, "MSGHDR.MSG is held by a pack\n");
      mb.command_lock.reset();
      return false;
    }
    // Held, so no pack is running: a journal now is one a pack left dying.
    if (!msg_pack_journal_present(home)) return true;
    mb.command_lock.reset();
  }
  return false;
}

// Whether a pack has run since the run last looked (the first look only
// takes note).
bool pack_since(MessageContext m) {
  MsgBase& mb = m.base;
  const uint32_t g = msg_map_generation(dos_resolve(m.session.home_dir, MSG_NUMBER_MAP));
  if (!mb.generation_known) {
    mb.generation = g;
    mb.generation_known = true;
    return false;
  }
  return g != mb.generation;
}

// After a pack: positions are new, so the tables over them are built again.
void follow_pack(MessageContext m) {
  MsgBase& mb = m.base;
  mb.generation = msg_map_generation(dos_resolve(m.session.home_dir, MSG_NUMBER_MAP));
  if (mb.board_index) {
    std::optional<NumberList> index = build_index(m);
    mb.board_index = index ? std::move(*index) : NumberList(BOARD_INDEX_SLACK);
  }
  if (mb.marked_messages) mb.marked_messages.emplace(static_cast<size_t>(mb.msg_count));
  io_log(m.io, "Message base was packed: positions read again\n");
}

}  // namespace

bool msgbase_open(MessageContext m) {
  MsgBase& mb = m.base;
  mb.reply_chain.reset();
  mb.hdr_file.close();
  mb.txt_file.close();
  // A reopen inside a command keeps the hold it has: no pack came between.
  const bool fresh = !mb.command_lock;
  if (fresh && !hold_base(m)) {
    io_report(m.io, "Can't open message base file(s)\n");
    return false;
  }
  mb.hdr_file = File(dos_resolve(m.session.home_dir, "MSGHDR.MSG"), "r+b");
  mb.txt_file = File(dos_resolve(m.session.home_dir, "MSGTXT.MSG"), "r+b");
  if (!mb.is_open()) {
    msgbase_close(m);
    io_report(m.io, "Can't open message base file(s)\n");
    return false;
  }
  // Headers are read one at a time at scattered positions: a stream buffer
  // of one record keeps each read to the record itself.
  std::setvbuf(mb.hdr_file.get(), nullptr, _IOFBF, MSG_HEADER_SIZE);
  mb.cursor.end_chain();
  mb.msg_count = static_cast<int>(hdr_count(mb.hdr_file.get()));
  const bool packed = fresh && pack_since(m);
  if (mb.msg_count > 0) {
    if (hdr_read(m, mb.msg_count)) mb.high_msg = mb.hdr.msg_number;
    if (hdr_read(m, 1)) mb.low_msg = mb.hdr.msg_number;
  } else if (packed) {
    mb.low_msg = mb.high_msg = 0;  // packed empty: numbering starts again
  }
  if (packed) follow_pack(m);
  mb.reply_chain.emplace(static_cast<size_t>(mb.msg_count));
  index_extend(mb, mb.msg_count);
  return true;
}

void msgbase_close(MessageContext m) {
  MsgBase& mb = m.base;
  mb.reply_chain.reset();
  mb.cursor.release();
  mb.hdr_file.close();
  mb.txt_file.close();
  mb.command_lock.reset();
}

bool msgbase_init(MessageContext m) {
  if (!msgbase_open(m)) return false;
  MsgBase& mb = m.base;
  std::optional<NumberList> index = build_index(m);
  if (index) {
    mb.board_index = std::move(index);
    if (!mb.marked_messages) mb.marked_messages.emplace(static_cast<size_t>(mb.msg_count));
  }
  msgbase_close(m);
  return index.has_value();
}

void msgbase_settle_pack(MessageContext m) {
  std::string error;
  switch (msg_pack_recover(m.session.home_dir, m.base.open_wait_ms, &error)) {
    case PackRecovery::none:
      break;
    case PackRecovery::rolled_back:
      io_log(m.io, "Unfinished message base pack removed\n");
      break;
    case PackRecovery::finished:
      io_log(m.io, "Interrupted message base pack finished\n");
      break;
    case PackRecovery::failed:
      io_log(m.io, "Message base pack not settled: %s\n", error.c_str());
      break;
  }
}

void msgbase_free(MessageContext m) {
  MsgBase& mb = m.base;
  msgbase_close(m);
  mb.board_index.reset();
  mb.combined_boards.reset();
  mb.marked_messages.reset();
}

void msg_numbering_follow(MsgBase& mb, UserRecord& user, const std::string& home) {
  if (!mb.generation_known) return;
  // new_msg_base was taken from the record at logon, in its numbering.
  if (!mb.new_base_generation) mb.new_base_generation = user.numbering;
  if (user.numbering == mb.generation && *mb.new_base_generation == mb.generation) return;
  const std::optional<MsgNumberMap> map = msg_map_read(dos_resolve(home, MSG_NUMBER_MAP));
  // A pointer that cannot be followed (more than one pack since) becomes the
  // highest number: nothing old comes back as new.
  if (user.numbering != mb.generation) {
    user.set_high_msg_read(msg_map_follow(map, user.numbering, user.high_msg_read()).value_or(mb.high_msg));
    user.numbering = mb.generation;
  }
  if (*mb.new_base_generation != mb.generation) {
    mb.new_msg_base = msg_map_follow(map, *mb.new_base_generation, mb.new_msg_base).value_or(mb.high_msg);
    mb.new_base_generation = mb.generation;
  }
}

bool hdr_read(MessageContext m, int p) {
  ++m.base.headers_read;
  bool ok = p >= 1 && hdr_read_at(m.base.hdr_file.get(), static_cast<uint32_t>(p), m.base.hdr);
  if (ok) m.base.cursor.hold(p);
  else m.base.cursor.release();
  return ok;
}

bool hdr_write(MessageContext m, int p) {
  if (p < 1) return false;
  m.base.cursor.hold(p);
  BaseWrite lock(m);
  return lock && hdr_write_at(m.base.hdr_file.get(), static_cast<uint32_t>(p), m.base.hdr) && lock.flush();
}

bool hdr_load(MessageContext m, int p) {
  return (p >= 1 && m.base.cursor.held() == p) || hdr_read(m, p);
}

MsgHeader& hdr_compose(MessageContext m) {
  m.base.cursor.release();
  return m.base.hdr;
}

int msg_find_number(MessageContext m, uint16_t n, int mode) {
  MsgBase& mb = m.base;
  if (!mb.hdr_file) return -1;
  mb.cursor.release();
  return msg_find_number(mb.hdr_file.get(), static_cast<uint32_t>(mb.msg_count), n, mode, mb.hdr,
                         &mb.headers_read);
}

int board_next(MessageContext m, int p) {
  MsgBase& mb = m.base;
  for (int q = p < 1 ? 1 : p; q <= mb.msg_count; ++q) {
    if (!on_current_board(mb, q)) continue;
    if (hdr_read(m, q)) return q;
    break;
  }
  hdr_read(m, p);
  return -1;
}

int board_prev(MessageContext m, int p) {
  MsgBase& mb = m.base;
  for (int q = p > mb.msg_count ? mb.msg_count : p; q >= 1; --q) {
    if (!on_current_board(mb, q)) continue;
    if (hdr_read(m, q)) return q;
    break;
  }
  hdr_read(m, p);
  return -1;
}

int board_find_name(MessageContext m, const std::string& name) {
  if (name.empty()) return 0;
  for (int b = 1; b <= m.config.board_count; ++b) {
    const BoardDef* def = config_board(m.config, b);
    if (def && def->name == name) return b;
  }
  return -1;
}

int board_mode(MessageContext m, int board) {
  if (board == 0) return BOARD_MODE_ALL;
  const BoardDef* def = config_board(m.config, board);
  if (!def) return BOARD_MODE_UNKNOWN;
  return (def->board_flags & BOARD_MAIL) ? BOARD_MODE_MAIL : BOARD_MODE_STANDARD;
}

void combined_init(MessageContext m) {
  MsgBase& mb = m.base;
  try {
    mb.combined_boards.emplace(COMBINED_BOARD_BITS);
  } catch (const std::bad_alloc&) {
    mb.combined_boards.reset();
    io_report(m.io, "Error: Bit map failure\n");
    return;
  }
  for (int b = 1; b <= m.config.board_count; ++b) {
    const BoardDef* def = config_board(m.config, b);
    if (!def || !(def->board_flags & BOARD_ACTIVE)) continue;
    if (board_access(*def, m.user.privilege_level(), m.user.auth1_flags(), m.user.auth2_flags()) != 0)
      mb.combined_boards->set(static_cast<size_t>(b - 1));
  }
}

void marked_reset(MessageContext m) {
  m.base.marked_messages.emplace(static_cast<size_t>(m.base.msg_count));
}

std::FILE* msg_text_at(MessageContext m, int32_t offset) {
  std::FILE* f = m.base.txt_file.get();
  return text_seek(f, offset) ? f : nullptr;
}

bool msg_save_text(MessageContext m, std::FILE* source) {
  MsgBase& mb = m.base;
  BaseWrite lock(m);
  if (!lock) return false;
  int32_t end = text_end(mb.txt_file.get());
  if (end < 0) return false;
  hdr_compose(m).text_offset = end;
  return text_copy(source, mb.txt_file.get()) && lock.flush();
}

bool msg_save_header(MessageContext m) {
  MsgBase& mb = m.base;
  if (!mb.hdr_file) return false;
  BaseWrite lock(m);
  if (!lock) return false;
  refresh_counts(m);
  // Numbers are 16-bit and never reused: a base that has reached the last
  // number takes no more messages.
  if (mb.high_msg >= HIGHEST_MSG_NUMBER) {
    io_report(m.io, "Message base is full\n");
    return false;
  }
  hdr_compose(m).msg_number = static_cast<uint16_t>(mb.high_msg + 1);
  int p = mb.msg_count + 1;
  if (!hdr_write_at(mb.hdr_file.get(), static_cast<uint32_t>(p), mb.hdr) || !lock.flush()) return false;
  mb.cursor.hold(p);
  mb.msg_count = p;
  if (p == 1) mb.low_msg = mb.hdr.msg_number;
  mb.high_msg = mb.hdr.msg_number;
  if (mb.board_index) {
    index_extend(mb, p - 1);
    if (mb.board_index->count() == static_cast<size_t>(p) - 1) index_append(*mb.board_index, mb.hdr.board);
  }
  return true;
}

bool msg_write_new(MessageContext m, std::FILE* source) {
  return msg_save_text(m, source) && msg_save_header(m);
}

}  // namespace marlin
