/*
 * Builds a QWK mail packet, a zip archive of the messages above the caller's highest message read.
 * It first lists the boards the caller has rights on as conferences, then walks the headers
 * upwards from the mark and writes each wanted message as a header block and padded text blocks to
 * a work file beside the packet. The limits on size and count end the walk early, and the result
 * carries the number up to which messages were dealt with. The work file is flushed before libzip
 * is given its path, and it has to exist until the archive is closed, because libzip reads it only
 * then.
 */
#include "messages/qwk_packet.h"

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "data/qwk_block.h"
#include "data/qwk_control.h"
#include "messages/msg_common.h"
#include "messages/msg_file.h"
#include "platform/atomic_file.h"
#include "platform/datetime.h"
#include "platform/text_utils.h"
#include "platform/unique_fd.h"
#include "platform/version.h"

namespace marlin {

namespace {

// Text of the first block of MESSAGES.DAT, which comes before any message.
constexpr const char* PRODUCER = "Produced by Marlin";

// MESSAGES.DAT while it is made: a file beside the packet, written in large
// pieces and removed when the packet is done, whatever way it ends.
class MessagesFile {
 public:
  // A file left under this name by an earlier run is removed first, because O_EXCL refuses a name
  // that exists. When the open fails the object converts to false.
  explicit MessagesFile(std::string path) : path_(std::move(path)) {
    ::unlink(path_.c_str());
    fd_ = UniqueFd(::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    buffer_.reserve(BUFFER);
  }
  ~MessagesFile() { ::unlink(path_.c_str()); }
  MessagesFile(const MessagesFile&) = delete;
  MessagesFile& operator=(const MessagesFile&) = delete;

  explicit operator bool() const { return fd_.get() >= 0; }
  const std::string& path() const { return path_; }
  // Counts the bytes still in the buffer as well, so the size limit can be checked without a
  // flush.
  uint64_t size() const { return written_ + buffer_.size(); }

  // Bytes reach the file only once 256 KB have gathered, so true does not mean they are written.
  // The last piece needs a flush by the caller.
  bool add(const uint8_t* data, size_t n) {
    buffer_.insert(buffer_.end(), data, data + n);
    return buffer_.size() < BUFFER || flush();
  }
  bool flush() {
    if (!write_all(fd_.get(), buffer_.data(), buffer_.size())) return false;
    written_ += buffer_.size();
    buffer_.clear();
    return true;
  }

 private:
  static constexpr size_t BUFFER = 256 * 1024;
  std::string path_;
  UniqueFd fd_;
  std::vector<uint8_t> buffer_;
  uint64_t written_ = 0;
};

std::string dashed(std::string text) {
  for (char& c : text)
    if (c == '/') c = '-';
  return text;
}

// A message's packet text: the QWKE lines, then its stored text with 0xE3
// line ends, at most `room` bytes. False when the text is longer than that.
bool packet_text(MsgRun& run, const MsgHeader& h, uint64_t room, std::string& out) {
  out = qwke_lines(h.msg_to, h.msg_from, h.subject);
  std::FILE* f = msg_text_at(run, h.text_offset);
  // A message without a readable text still goes into the packet, with its QWKE lines alone.
  if (!f) return true;
  for (int c = text_getc(f); c != TEXT_EOF && c != 0; c = text_getc(f)) {
    int b = qwk_text_char(c);
    // A negative value marks a character that has no place in a packet, and it is left out.
    if (b < 0) continue;
    // Checked before each byte is added, so on false the text holds what fitted, which the caller
    // uses for a first message that is too long.
    if (out.size() >= room) return false;
    out.push_back(static_cast<char>(b));
  }
  // The last line ends too, as readers show the text line by line.
  if (!out.empty() && static_cast<uint8_t>(out.back()) != QWK_LINE_END) {
    if (out.size() >= room) return false;
    out.push_back(static_cast<char>(QWK_LINE_END));
  }
  return true;
}

// Which messages a packet takes: not deleted, hidden only to sysops, on a
// board chosen for combined reading that the caller may read, private only
// for its addressee, none with a password.
bool packet_wants(MsgRun& run, const MsgHeader& h, const std::array<bool, 256>& wanted, const std::string& name) {
  if (h.has(MSG_DELETED)) return false;
  if (h.has(MSG_HIDDEN) && !caller_is_sysop(run)) return false;
  if (!wanted[h.board]) return false;
  if (h.has(MSG_PRIVATE) && h.msg_to != name) return false;
  return h.msg_password.empty();
}

// std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. The -1 leaves
// it to mktime to find out whether summer time applies.
time_t local_time(const DateTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// The last two digits with a leading zero: 5 gives "05".
std::string two(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n % 100);
  return b;
}

// The archive, discarded unless it was closed whole.
struct Archive {
  // Every early return discards the archive through this. After a successful zip_close the handle
  // is gone, so it has to be set to null by then.
  zip_t* z = nullptr;
  ~Archive() {
    if (z) zip_discard(z);
  }
};

// libzip does not copy the text, as the last argument of 0 leaves it with the caller. The string
// must therefore live until zip_close.
bool add_text(zip_t* z, const char* name, const std::string& text, time_t when) {
  zip_source_t* src = zip_source_buffer(z, text.data(), text.size(), 0);
  if (!src) return false;
  zip_int64_t i = zip_file_add(z, name, src, ZIP_FL_OVERWRITE);
  if (i < 0) {
    // The archive takes over the source only when the add succeeds; after a failure it has to be
    // freed here.
    zip_source_free(src);
    return false;
  }
  zip_file_set_mtime(z, static_cast<zip_uint64_t>(i), when, 0);
  return true;
}

}  // namespace

// Takes the first eight letters and digits in capitals: "The Marlin BBS" gives "THEMARLI".
std::string qwk_bbsid(const std::string& system_name) {
  std::string id;
  for (char c : system_name) {
    if (id.size() == 8) break;
    if (is_alnum(static_cast<unsigned char>(c))) id += upper_char(c);
  }
  return id.empty() ? "MARLIN" : id;
}

// A configured id goes through the same filter. One without a letter or digit, such as "--", gives
// "MARLIN" and not the system's name.
std::string qwk_bbsid_of(const QwkOptions& options, const Config& config) {
  return options.bbsid.empty() ? qwk_bbsid(config.system.system_name) : qwk_bbsid(options.bbsid);
}

// The new mark is only reported in new_high_read; the user record is not changed here. The ok flag
// is set only after the archive has been closed whole.
QwkPacketResult build_qwk_packet(MsgRun& run, const QwkOptions& options, const std::string& path) {
  QwkPacketResult r;
  OpenBase open(run);
  if (!open) {
    r.error = "Can't open message base file(s)";
    return r;
  }
  MsgBase& mb = run.msgbase;
  // An existing choice of boards is kept; the full set is built only when there is none.
  if (!mb.combined_boards) combined_init(run);
  const std::string name = run.user.name();
  const uint16_t mark = run.user.high_msg_read();
  r.new_high_read = mark;

  // The conferences: every board the caller may use, by its slot.
  std::vector<QwkConference> conferences;
  std::array<bool, 256> wanted{};
  // From a board's number to its index in both conference lists. They differ once a board is
  // skipped: with rights on boards 1 and 3 only, board 3 has index 1.
  std::array<int, 256> conference_of{};
  for (int b = 1; b <= run.config.board_count && b < 256; ++b) {
    const BoardDef* def = config_board(run.config, b);
    const int rights = def && !def->name.empty() ? board_rights(run, b) : 0;
    if (!rights) continue;
    conference_of[static_cast<size_t>(b)] = static_cast<int>(conferences.size());
    conferences.push_back({b, def->name, (rights & BOARD_WRITE) != 0, (def->board_flags & BOARD_MAIL) != 0});
    r.conferences.push_back({b, def->name, 0});
    // A board the caller may only write on is listed as a conference, but its messages are not
    // taken.
    wanted[static_cast<size_t>(b)] = (rights & BOARD_READ) && mb.combined_boards &&
                                     mb.combined_boards->test(static_cast<size_t>(b - 1));
  }
  if (conferences.empty()) {
    r.error = "No message boards to read";
    return r;
  }

  MessagesFile messages(path + ".MESSAGES.DAT");
  if (!messages) {
    r.error = "Can't write the packet";
    return r;
  }
  {
    std::string producer = PRODUCER;
    producer.resize(QWK_BLOCK_SIZE, ' ');
    messages.add(reinterpret_cast<const uint8_t*>(producer.data()), producer.size());
  }

  // At least two blocks, the producer block and one message header. Text has room only beyond
  // that: with a limit of 1024 and blocks of 128 bytes, the first message gets 1024 - 256 = 768.
  const uint64_t cap = std::max<uint64_t>(options.max_bytes, 2 * QWK_BLOCK_SIZE);
  const uint32_t max_messages = std::max<uint32_t>(options.max_messages, 1);
  std::string text;
  MsgHeader h;
  // With nothing above the mark the walk is skipped. That also covers a mark of 65535, where mark
  // + 1 would wrap to 0.
  int p = mark >= mb.high_msg || mb.msg_count == 0 ? -1 : msg_find_number(run, static_cast<uint16_t>(mark + 1), FIND_ABOVE);
  uint16_t last_seen = mark;
  for (; p > 0 && p <= mb.msg_count; ++p) {
    // Reads into a local header, so the base's own buffer and cursor stay as they were.
    if (!hdr_read_at(mb.hdr_file.get(), static_cast<uint32_t>(p), h)) break;
    ++mb.headers_read;
    if (h.msg_number <= mark) continue;
    if (packet_wants(run, h, wanted, name)) {
      // Room for the header and the text's padded blocks.
      const uint64_t used = messages.size() + QWK_BLOCK_SIZE;
      const uint64_t room = cap > used ? cap - used : 0;
      // At the count limit packet_text is not called and text is still that of the message before.
      // It is not used, because the limit is at least 1 and the branch below then ends the walk.
      bool whole = r.messages < max_messages && packet_text(run, h, room, text);
      if (!whole && r.messages > 0) {
        // The message that did not fit is not counted in last_seen, so the next packet starts with
        // it.
        r.cut = true;
        break;
      }
      // The first message always goes, cut to the room, so that every packet
      // moves the mark on.
      const uint32_t blocks = qwk_text_blocks(text.size());
      text.resize(static_cast<size_t>(blocks) * QWK_BLOCK_SIZE, ' ');
      QwkHeader q;
      q.status = h.has(MSG_PRIVATE) ? (h.has(MSG_RECEIVED) ? QWK_PRIVATE_READ : QWK_PRIVATE) : QWK_PUBLIC;
      q.number = h.msg_number;
      q.date = dashed(date_text(h.msg_date));
      q.time = time_text(h.msg_time).substr(0, 5);
      q.to = h.msg_to;
      q.from = h.msg_from;
      q.subject = h.subject;
      q.reference = h.reply_to;
      // The header's own block counts too: a text of 200 bytes fills two blocks of 128 and gives
      // 3.
      q.blocks = blocks + 1;
      q.conference = h.board;
      q.logical = static_cast<uint16_t>(r.messages + 1);
      ByteImage block = q.encode();
      if (!messages.add(block.data(), block.size()) ||
          !messages.add(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
        r.error = "Can't write the packet";
        return r;
      }
      ++r.messages;
      ++r.conferences[static_cast<size_t>(conference_of[h.board])].messages;
    }
    // Reached for messages the packet does not want as well, so the mark moves past them and they
    // are not looked at again.
    last_seen = h.msg_number;
  }
  r.new_high_read = last_seen;
  // Must come before the archive is made, since libzip reads the file by its path and would miss
  // bytes still in the buffer.
  if (!messages.flush()) {
    r.error = "Can't write the packet";
    return r;
  }

  const DateTime now = run.io.clock.now();
  const time_t when = local_time(now);
  QwkControl control;
  control.system_name = run.config.system.system_name;
  control.place = options.place;
  control.phone = options.phone;
  control.sysop = run.session.sysop_name;
  control.bbsid = qwk_bbsid_of(options, run.config);
  control.date = two(now.month) + "-" + two(now.day) + "-" + std::to_string(now.year);
  control.time = two(now.hour) + ":" + two(now.minute) + ":" + two(now.second);
  control.user_name = name;
  control.messages = r.messages;
  control.conferences = conferences;
  const std::string control_dat = qwk_control_dat(control);
  const std::string door_id = qwk_door_id(project_version());
  const std::string toreader = qwk_toreader_ext(conferences);

  int err = 0;
  Archive zip;
  zip.z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!zip.z) {
    r.error = "Can't write the packet";
    return r;
  }
  // Start 0 and length -1 take the whole file, which libzip opens again when the archive is
  // closed.
  zip_source_t* src = zip_source_file(zip.z, messages.path().c_str(), 0, -1);
  zip_int64_t i = src ? zip_file_add(zip.z, "MESSAGES.DAT", src, ZIP_FL_OVERWRITE) : -1;
  if (src && i < 0) zip_source_free(src);
  // The chain stops at the first step that fails. zip_close is last because it is the step that
  // writes the packet.
  if (i < 0 || zip_file_set_mtime(zip.z, static_cast<zip_uint64_t>(i), when, 0) != 0 ||
      !add_text(zip.z, "CONTROL.DAT", control_dat, when) || !add_text(zip.z, "DOOR.ID", door_id, when) ||
      !add_text(zip.z, "TOREADER.EXT", toreader, when) || zip_close(zip.z) != 0) {
    r.error = "Can't write the packet";
    return r;
  }
  // zip_close has freed the handle, so the destructor must not discard it again.
  zip.z = nullptr;
  r.ok = true;
  return r;
}

}  // namespace marlin
