#include "messages/msg_pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "data/ftn_side.h"
#include "data/msg_header.h"
#include "data/msg_number_map.h"
#include "data/user_record.h"
#include "platform/atomic_file.h"
#include "platform/atomic_litter.h"
#include "platform/file_lock.h"
#include "platform/record.h"

namespace marlin {

namespace {

constexpr size_t IO_CHUNK = 64 * 1024;
constexpr size_t USER_CHUNK_RECORDS = 256;

// Days since 1 March 2000 of a packed date (years of the century below 80
// are 20xx); nothing for a date that is no date.
std::optional<long> day_number(PackedDate d) {
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.year > 99) return std::nullopt;
  long y = d.year < 80 ? 2000 + d.year : 1900 + d.year;
  long m = d.month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  // Days of the proleptic Gregorian calendar from a March-based year.
  return 365 * y + y / 4 - y / 100 + y / 400 + (153 * (m - 3) + 2) / 5 + d.day;
}

long time_seconds(PackedTime t) { return t.hour * 3600L + t.minute * 60L + t.second; }

bool fail(PackResult& r, const std::string& what) {
  r.error = what;
  return false;
}

std::string errno_text() { return std::strerror(errno); }

// Reads a file at scattered but mostly rising offsets through one window.
class Reader {
 public:
  explicit Reader(int fd) : fd_(fd), buffer_(IO_CHUNK) {}
  // The byte at `at`, or -1 past the end (or on an error, with `failed`).
  int at(uint64_t pos) {
    if (pos < start_ || pos >= start_ + filled_) {
      start_ = pos;
      filled_ = 0;
      for (;;) {
        ssize_t n = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(pos));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n > 0) filled_ = static_cast<size_t>(n);
        break;
      }
      if (filled_ == 0) return -1;
    }
    return static_cast<uint8_t>(buffer_[pos - start_]);
  }
  bool failed = false;

 private:
  int fd_;
  std::vector<char> buffer_;
  uint64_t start_ = 0;
  size_t filled_ = 0;
};

// Output gathered into large writes.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) { buffer_.reserve(IO_CHUNK); }
  bool put(char c) {
    buffer_.push_back(c);
    return buffer_.size() < IO_CHUNK || flush();
  }
  bool put(const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    buffer_.insert(buffer_.end(), p, p + n);
    return buffer_.size() < IO_CHUNK || flush();
  }
  bool flush() {
    bool ok = buffer_.empty() || write_all(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
  }

 private:
  int fd_;
  std::vector<char> buffer_;
};

// The length of the stored text at `offset` as a reader sees it: up to its
// NUL, a Ctrl-Z or the end of the file.
uint64_t text_length(Reader& in, int64_t offset) {
  if (offset < 0) return 0;
  uint64_t n = 0;
  for (int c; (c = in.at(static_cast<uint64_t>(offset) + n)) > 0 && c != 0x1A;) ++n;
  return n;
}

struct Header {
  PackEntry entry;
  uint16_t reply_to = 0;
  int32_t text_offset = 0;
};

Header header_of(const uint8_t* rec) {
  ByteImage img(rec, MSG_HEADER_SIZE, MSG_HEADER_SIZE);
  Header h;
  h.entry.number = img.u16(msghdr::NUMBER);
  h.entry.board = img.u8(msghdr::BOARD);
  h.entry.date = {img.u8(msghdr::DATE), img.u8(msghdr::DATE + 1), img.u8(msghdr::DATE + 2)};
  h.entry.time = {img.u8(msghdr::TIME), img.u8(msghdr::TIME + 1), img.u8(msghdr::TIME + 2)};
  h.entry.flags = img.u8(msghdr::FLAGS);
  h.reply_to = img.u16(msghdr::REPLY_TO);
  h.text_offset = static_cast<int32_t>(img.u32(msghdr::TEXT_OFFSET));
  return h;
}

bool read_whole(int fd, std::string& out, uint64_t limit) {
  out.clear();
  char buffer[IO_CHUNK];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<size_t>(n));
    if (out.size() > limit) return false;
  }
}

int mode_of(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// The base held for the pack (a dry run only keeps writes out). False, with
// the result saying why, when it could not be had.
bool hold_base(const PackFiles& f, const PackOptions& o, UniqueFd& base, PackResult& r) {
  switch (hold_base_whole(f.hdr, o.dry_run, o.wait_ms, base)) {
    case BaseHold::held:
      return true;
    case BaseHold::missing:
      return fail(r, "there is no message base here (" + f.hdr + ")");
    case BaseHold::gated:
      r.busy = true;
      return fail(r, "another pack of the message base is running");
    case BaseHold::in_use:
      r.busy = true;
      return fail(r, "the message base stayed in use (a caller is inside a message command); nothing was packed");
    case BaseHold::failed:
      break;
  }
  return fail(r, errno == EAGAIN ? f.hdr + " keeps being replaced" : "cannot open " + f.hdr + ": " + errno_text());
}

}  // namespace

std::vector<bool> pack_keep(const std::vector<PackEntry>& entries, const BoardSettings& settings, PackedDate today,
                            PackedTime now) {
  std::vector<bool> keep(entries.size(), false);
  const std::optional<long> today_day = day_number(today);
  auto age_days = [&](const PackEntry& e) -> std::optional<long> {
    std::optional<long> d = day_number(e.date);
    if (!d || !today_day) return std::nullopt;
    return *today_day - *d;
  };
  // Written at or after the pack's start (or at no date this can tell): the
  // pack never takes it by its age or its board's count.
  auto fresh = [&](const PackEntry& e) {
    std::optional<long> age = age_days(e);
    return !age || *age < 0 || (*age == 0 && time_seconds(e.time) >= time_seconds(now));
  };
  std::map<int, uint32_t> public_kept;  // counted from the newest down
  for (size_t i = entries.size(); i-- > 0;) {
    const PackEntry& e = entries[i];
    if (e.flags & MSG_DELETED) continue;
    const BoardRetention r = settings.of(e.board);
    bool stays = true;
    if (!fresh(e)) {
      const long age = *age_days(e);
      if (e.flags & MSG_PRIVATE) {
        // Mail is kept until its addressee has read it, then for mail_days.
        stays = !(r.mail_days && (e.flags & MSG_RECEIVED) && age > static_cast<long>(r.mail_days));
      } else {
        if (r.max_days && age > static_cast<long>(r.max_days)) stays = false;
        if (stays && r.max_messages && public_kept[e.board] >= r.max_messages) stays = false;
      }
    }
    if (stays && !(e.flags & MSG_PRIVATE)) ++public_kept[e.board];
    keep[i] = stays;
  }
  return keep;
}

PackResult msg_pack(const std::string& home, const PackOptions& o) {
  PackResult r;
  const PackFiles f = PackFiles::in(home);
  if (!o.dry_run) {
    // What an earlier pack left is settled before anything is looked at.
    std::string error;
    r.recovered = msg_pack_recover(home, o.wait_ms, &error);
    if (r.recovered == PackRecovery::failed) {
      fail(r, "an earlier pack cannot be settled: " + error);
      return r;
    }
    sweep_atomic_litter(home);
  } else if (msg_pack_journal_present(home)) {
    fail(r, "an interrupted pack is waiting to be finished (by the next pack or host start)");
    return r;
  }
  UniqueFd base;
  if (!hold_base(f, o, base, r)) return r;

  // The headers, whole records only.
  std::string hdrs;
  if (!read_whole(base.get(), hdrs, uint64_t{65536} * MSG_HEADER_SIZE * 2)) {
    fail(r, "cannot read " + f.hdr + ": " + errno_text());
    return r;
  }
  r.hdr_before = hdrs.size();
  const size_t count = hdrs.size() / MSG_HEADER_SIZE;
  std::vector<Header> headers(count);
  std::vector<PackEntry> entries(count);
  for (size_t i = 0; i < count; ++i) {
    headers[i] = header_of(reinterpret_cast<const uint8_t*>(hdrs.data()) + i * MSG_HEADER_SIZE);
    entries[i] = headers[i].entry;
    if (headers[i].entry.number == 0 || (i > 0 && headers[i].entry.number <= headers[i - 1].entry.number)) {
      fail(r, "MSGHDR.MSG is out of order at header " + std::to_string(i + 1) + "; nothing was packed");
      return r;
    }
  }
  r.before = static_cast<int>(count);
  r.high_before = count ? headers.back().entry.number : 0;
  const std::vector<bool> keep = pack_keep(entries, o.settings, o.today, o.now);

  MsgNumberMap map;
  map.renumbered = o.renumber || r.high_before > RENUMBER_ABOVE;
  map.generation = msg_map_generation(f.map) + 1;
  for (size_t i = 0; i < count; ++i) {
    BoardFigures& b = r.boards[headers[i].entry.board];
    ++b.before;
    if (keep[i]) {
      map.kept.push_back(headers[i].entry.number);
      ++b.after;
    } else if (headers[i].entry.flags & MSG_DELETED) {
      ++r.deleted;
    } else {
      ++r.expired;
    }
  }
  r.after = static_cast<int>(map.kept.size());
  r.renumbered = map.renumbered;
  r.high_after = map.kept.empty() ? 0 : map.number(map.kept.back());
  r.hdr_after = map.kept.size() * MSG_HEADER_SIZE;
  r.generation = map.generation;

  UniqueFd txt(::open(f.txt.c_str(), O_RDONLY | O_CLOEXEC));
  if (!txt) {
    fail(r, "cannot open " + f.txt + ": " + errno_text());
    return r;
  }
  struct stat txt_stat {};
  ::fstat(txt.get(), &txt_stat);
  r.txt_before = static_cast<uint64_t>(txt_stat.st_size);

  // Each text once (a forwarded copy shares its original's), in the order
  // of the old file, so the old file is read from its start to its end.
  std::vector<int32_t> offsets;
  for (size_t i = 0; i < count; ++i)
    if (keep[i]) offsets.push_back(std::max<int32_t>(headers[i].text_offset, -1));
  std::sort(offsets.begin(), offsets.end());
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
  std::vector<int64_t> new_offset(offsets.size());
  std::vector<uint64_t> lengths(offsets.size());
  {
    Reader in(txt.get());
    uint64_t at = 0;
    for (size_t t = 0; t < offsets.size(); ++t) {
      lengths[t] = text_length(in, offsets[t]);
      new_offset[t] = static_cast<int64_t>(at);
      at += lengths[t] + 1;
    }
    if (in.failed) {
      fail(r, "cannot read " + f.txt + ": " + errno_text());
      return r;
    }
    r.txt_after = at;
  }
  if (r.txt_after > static_cast<uint64_t>(INT32_MAX)) {
    fail(r, "the kept texts are larger than a text offset can reach");
    return r;
  }
  auto text_index = [&](int32_t offset) {
    return static_cast<size_t>(std::lower_bound(offsets.begin(), offsets.end(), std::max<int32_t>(offset, -1)) -
                               offsets.begin());
  };
  for (size_t i = 0; i < count; ++i)
    if (keep[i]) r.boards[headers[i].entry.board].text_after += lengths[text_index(headers[i].text_offset)] + 1;
  if (o.dry_run) {
    r.ok = true;
    return r;
  }

  std::string why;
  // The texts: each up to what ends it for a reader, then its NUL.
  auto fill_texts = [&](int fd) {
    Reader in(txt.get());
    Writer out(fd);
    for (size_t t = 0; t < offsets.size(); ++t) {
      for (uint64_t k = 0; k < lengths[t]; ++k)
        if (!out.put(static_cast<char>(in.at(static_cast<uint64_t>(offsets[t]) + k)))) return false;
      if (!out.put('\0')) return false;
    }
    return out.flush() && !in.failed;
  };
  if (!write_file_atomic(f.txt_new, fill_texts, &why, {.mode = mode_of(txt.get())})) {
    fail(r, why);
    return r;
  }
  // The headers: the record as it was (reserved bytes, flags and all) with
  // its new number, its reply link and its text's new place.
  auto fill_headers = [&](int fd) {
    Writer out(fd);
    for (size_t i = 0; i < count; ++i) {
      if (!keep[i]) continue;
      ByteImage img(reinterpret_cast<const uint8_t*>(hdrs.data()) + i * MSG_HEADER_SIZE, MSG_HEADER_SIZE,
                    MSG_HEADER_SIZE);
      img.set_u16(msghdr::NUMBER, map.number(headers[i].entry.number));
      img.set_u16(msghdr::REPLY_TO, map.number(headers[i].reply_to));
      img.set_u32(msghdr::TEXT_OFFSET, static_cast<uint32_t>(new_offset[text_index(headers[i].text_offset)]));
      if (!out.put(img.data(), img.size())) return false;
    }
    return out.flush();
  };
  if (!write_file_atomic(f.hdr_new, fill_headers, &why, {.mode = mode_of(base.get())})) {
    fail(r, why);
    return r;
  }

  // The users' pointers, under the user log's lock until it is replaced.
  UniqueFd users;
  const NamedLock users_lock = lock_named_file(f.users, O_RDWR, LockKind::exclusive, users, o.wait_ms);
  if (users_lock == NamedLock::busy || users_lock == NamedLock::failed) {
    fail(r, "cannot hold " + f.users + ": " + errno_text());
    return r;
  }
  if (users) {
    auto fill_users = [&](int fd) {
      std::vector<uint8_t> chunk(USER_CHUNK_RECORDS * USER_RECORD_SIZE);
      Writer out(fd);
      for (off_t at = 0;;) {
        ssize_t n = ::pread(users.get(), chunk.data(), chunk.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        const size_t whole = static_cast<size_t>(n) / USER_RECORD_SIZE;
        for (size_t k = 0; k < whole; ++k) {
          UserRecord u;
          u.image = ByteImage(chunk.data() + k * USER_RECORD_SIZE, USER_RECORD_SIZE, USER_RECORD_SIZE);
          const uint16_t old = u.high_msg_read();
          const uint16_t moved = map.pointer(old);
          ++r.users;
          if (moved != old) {
            ++r.pointers_moved;
            u.set_high_msg_read(moved);
          }
          if (!out.put(u.image.data(), USER_RECORD_SIZE)) return false;
        }
        // A torn record at the end stays as it was, for the next append.
        if (!out.put(chunk.data() + whole * USER_RECORD_SIZE, static_cast<size_t>(n) - whole * USER_RECORD_SIZE))
          return false;
        at += n;
      }
      return out.flush();
    };
    if (!write_file_atomic(f.users_new, fill_users, &why, {.mode = mode_of(users.get())})) {
      fail(r, why);
      return r;
    }
  }
  if (!write_file_atomic(f.map_new, map.encode(), &why)) {
    fail(r, why);
    return r;
  }
  // The network details of the kept messages, under their new numbers.
  if (file_exists(f.side)) {
    std::map<uint16_t, FtnSide> side;
    for (auto& [old, record] : ftn_side_read(home)) {
      const uint16_t now = map.number(old);
      if (now == 0) continue;
      record.number = now;
      side[now] = record;
    }
    if (!write_file_atomic(f.side_new, ftn_side_bytes(side), &why)) {
      fail(r, why);
      return r;
    }
  }
  // The commit: from here on the new base is the base.
  if (!write_file_atomic(f.journal, "MARLIN MESSAGE BASE PACK: SWITCH TO THE NEW FILES\r\n", &why)) {
    fail(r, why);
    return r;
  }
  if (msg_pack_settle(f, true, o.wait_ms, &why) != PackRecovery::finished) {
    fail(r, "the switch is not finished (the next pack or host start finishes it): " + why);
    return r;
  }
  r.ok = true;
  return r;
}

std::string pack_log_line(const PackResult& r) {
  std::string line = "Message base packed: " + std::to_string(r.before) + " -> " + std::to_string(r.after) +
                     " messages (" + std::to_string(r.deleted) + " deleted, " + std::to_string(r.expired) +
                     " past retention), text " + std::to_string(r.txt_before) + " -> " + std::to_string(r.txt_after) +
                     " bytes";
  if (r.renumbered) line += ", renumbered 1-" + std::to_string(r.high_after);
  return line;
}

}  // namespace marlin
