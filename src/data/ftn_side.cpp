/*
 * Converts FtnSide records to and from a fixed-size byte image and keeps them in one file under
 * the home directory. ftn_side_append adds at the end under an exclusive lock and leaves older
 * whole records alone, so a number can occur more than once; for the readers the last valid record
 * wins. ftn_side_read gets this by overwriting map entries from front to back, ftn_side_find by
 * searching from the back.
 */
#include "data/ftn_side.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/dos_path.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace marlin {

namespace {

constexpr char MAGIC[] = "MFTN";

// Zone, net, node and point are four 16-bit words in a row, 8 bytes in all; set_address has to
// keep the same order.
FtnAddress address_at(const ByteImage& im, size_t off) {
  return {im.u16(off), im.u16(off + 2), im.u16(off + 4), im.u16(off + 6)};
}
void set_address(ByteImage& im, size_t off, const FtnAddress& a) {
  im.set_u16(off, a.zone);
  im.set_u16(off + 2, a.net);
  im.set_u16(off + 4, a.node);
  im.set_u16(off + 6, a.point);
}

// A field of `width` bytes holding up to `width` characters (NUL-padded;
// full without a NUL).
std::string field(const ByteImage& im, size_t off, size_t width) {
  std::string s = im.raw(off, width);
  return s.substr(0, s.find('\0'));
}
void set_field(ByteImage& im, size_t off, size_t width, const std::string& s) {
  // Without a NUL, find gives npos and the minimum falls to the width. The padding below then
  // clears whatever a longer old value left in the field.
  std::string v = s.substr(0, std::min(width, s.find('\0')));
  v.resize(width, '\0');
  im.set_raw(off, width, v);
}

}  // namespace

std::optional<FtnSide> FtnSide::decode(const uint8_t* data, size_t n) {
  // The length is tested first, since the comparison reads four bytes of `data`.
  if (n < FTN_SIDE_RECORD || std::memcmp(data, MAGIC, 4) != 0) return std::nullopt;
  FtnSide s;
  s.image = ByteImage(data, FTN_SIDE_RECORD, FTN_SIDE_RECORD);
  s.number = s.image.u16(ftnside::NUMBER);
  s.flags = s.image.u8(ftnside::FLAGS);
  s.orig = address_at(s.image, ftnside::ORIG);
  s.dest = address_at(s.image, ftnside::DEST);
  s.from = field(s.image, ftnside::FROM, ftnside::NAME_WIDTH);
  s.to = field(s.image, ftnside::TO, ftnside::NAME_WIDTH);
  s.subject = field(s.image, ftnside::SUBJECT, ftnside::SUBJECT_WIDTH);
  s.msgid = field(s.image, ftnside::MSGID, ftnside::ID_WIDTH);
  s.reply = field(s.image, ftnside::REPLY, ftnside::ID_WIDTH);
  return s;
}

ByteImage FtnSide::encode() const {
  // Starting from the kept image preserves bytes that belong to no field.
  ByteImage im = image;
  im.set_raw(ftnside::MAGIC, 4, std::string(MAGIC, 4));
  im.set_u16(ftnside::NUMBER, number);
  im.set_u8(ftnside::FLAGS, flags);
  set_address(im, ftnside::ORIG, orig);
  set_address(im, ftnside::DEST, dest);
  set_field(im, ftnside::FROM, ftnside::NAME_WIDTH, from);
  set_field(im, ftnside::TO, ftnside::NAME_WIDTH, to);
  set_field(im, ftnside::SUBJECT, ftnside::SUBJECT_WIDTH, subject);
  set_field(im, ftnside::MSGID, ftnside::ID_WIDTH, msgid);
  set_field(im, ftnside::REPLY, ftnside::ID_WIDTH, reply);
  return im;
}

std::map<uint16_t, FtnSide> ftn_side_parse(std::string_view bytes) {
  std::map<uint16_t, FtnSide> records;
  // A record with a wrong mark is skipped, and the next is still found at its fixed place. A
  // remainder shorter than a record ends the loop.
  for (size_t at = 0; at + FTN_SIDE_RECORD <= bytes.size(); at += FTN_SIDE_RECORD) {
    std::optional<FtnSide> s =
        FtnSide::decode(reinterpret_cast<const uint8_t*>(bytes.data() + at), FTN_SIDE_RECORD);
    if (s) records[s->number] = std::move(*s);
  }
  return records;
}

std::map<uint16_t, FtnSide> ftn_side_read(const std::string& home) {
  File f(dos_resolve(home, FTN_SIDE_FILE), "rb");
  if (!f) return {};
  std::string bytes;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) bytes.append(buffer, n);
  return ftn_side_parse(bytes);
}

std::optional<FtnSide> ftn_side_find(const std::string& home, uint16_t number) {
  UniqueFd fd(::open(dos_resolve(home, FTN_SIDE_FILE).c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) return std::nullopt;
  // A multiple of the record size, so that no record is split between two blocks. With 400 records
  // the reads cover records 230 to 399, then 60 to 229, then 0 to 59.
  constexpr size_t BLOCK = 170 * FTN_SIDE_RECORD;  // about 64 KB
  std::string block(BLOCK, '\0');
  // Whole records only: a torn one a crash left at the end is passed over.
  off_t end = st.st_size - st.st_size % static_cast<off_t>(FTN_SIDE_RECORD);
  while (end > 0) {
    const off_t start = end > static_cast<off_t>(BLOCK) ? end - static_cast<off_t>(BLOCK) : 0;
    const size_t want = static_cast<size_t>(end - start);
    if (::pread(fd.get(), block.data(), want, start) != static_cast<ssize_t>(want)) return std::nullopt;
    for (size_t at = want; at >= FTN_SIDE_RECORD; at -= FTN_SIDE_RECORD) {
      const uint8_t* r = reinterpret_cast<const uint8_t*>(block.data() + at - FTN_SIDE_RECORD);
      // The number is compared on the raw bytes, low byte first, so only a match costs a full
      // decode. If that decode fails, the search goes on to older records.
      if ((r[ftnside::NUMBER] | r[ftnside::NUMBER + 1] << 8) != number) continue;
      if (std::optional<FtnSide> s = FtnSide::decode(r, FTN_SIDE_RECORD)) return s;
    }
    end = start;
  }
  return std::nullopt;
}

bool ftn_side_append(const std::string& home, const std::vector<FtnSide>& records, std::string* error) {
  if (records.empty()) return true;
  const std::string path = dos_resolve(home, FTN_SIDE_FILE);
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  // Has to be called straight after the failing call, because the message is made from errno.
  auto fail = [&](const char* what) {
    if (error) *error = std::string(what) + " " + path + ": " + std::strerror(errno);
    return false;
  };
  if (!fd) return fail("cannot open");
  if (!file_lock(fd.get(), LockKind::exclusive)) return fail("cannot lock");
  // The size is taken only once the lock is held. Measured earlier, the end could be moved by
  // another writer, whose records would then be overwritten.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail("cannot read");
  off_t end = st.st_size - st.st_size % static_cast<off_t>(FTN_SIDE_RECORD);
  // Cuts off a torn record so that new ones start on a record boundary; otherwise readers, which
  // step by the fixed size, would find them out of place.
  if (end != st.st_size && ::ftruncate(fd.get(), end) != 0) return fail("cannot mend");
  std::string bytes;
  bytes.reserve(records.size() * FTN_SIDE_RECORD);
  for (const FtnSide& s : records) {
    ByteImage im = s.encode();
    bytes.append(reinterpret_cast<const char*>(im.data()), im.size());
  }
  if (::lseek(fd.get(), end, SEEK_SET) < 0 || !write_all(fd.get(), bytes.data(), bytes.size()))
    return fail("cannot write");
  return true;
}

// The map yields one record per key in ascending order. The number written is the record's own
// field, not the key, so the two must agree.
std::string ftn_side_bytes(const std::map<uint16_t, FtnSide>& records) {
  std::string bytes;
  for (const auto& [n, s] : records) {
    ByteImage im = s.encode();
    bytes.append(reinterpret_cast<const char*>(im.data()), im.size());
  }
  return bytes;
}

}  // namespace marlin
