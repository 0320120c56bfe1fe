/*
 * Turns local posts into stored message files, board by board, and remembers how far it came. A
 * run takes the state lock, opens the base, loads marks, side records and dupe index, then walks
 * each linked board from its mark upwards. For a message that qualifies, the MSGID goes into the
 * side file first, then the N.msg file is written, then the mark is saved; that order lets a
 * stopped run be repeated. Errors travel up as false with the reason in the shared result, and the
 * dupe index is flushed at the end of a run that met none.
 */
#include "messages/ftn_export.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>

#include "data/config.h"
#include "data/ftn_side.h"
#include "data/ftn_stored_msg.h"
#include "data/ftn_text.h"
#include "data/msg_number_map.h"
#include "messages/ftn_dupes.h"
#include "platform/atomic_file.h"
#include "platform/atomic_litter.h"
#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/fake_clock.h"
#include "platform/leading_int.h"
#include "platform/version.h"

namespace marlin {

namespace {

constexpr size_t MOST_TEXT = 60000;    // what a stored message carries of a long text
constexpr size_t ORIGIN_LINE_MAX = 79;

std::string hex8(uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

// Seconds since 1970 of a local time, as near as the serial needs.
int64_t seconds_of(const DateTime& at) {
  return days_from_civil(at.year, at.month, at.day) * 86400 + at.hour * 3600 + at.minute * 60 + at.second;
}

// The local offset from UTC as the TZUTC line gives it: "0100", "-0500".
std::string tzutc() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // Whole minutes, with the sign taken off before the split into hours and minutes: -18000 seconds
  // are -300 minutes and give "-0500", 19800 give "0530".
  long off = local.tm_gmtoff / 60;
  char text[32];
  std::snprintf(text, sizeof text, "%s%02ld%02ld", off < 0 ? "-" : "", (off < 0 ? -off : off) / 60,
                (off < 0 ? -off : off) % 60);
  return text;
}

// Board marks: "BOARD NUMBER" a line, and "generation G" for the numbering
// they are in.
struct Marks {
  uint32_t generation = 0;
  std::map<int, uint16_t> last;  // the last message exported (or passed over) per board
};

// A file that is not there gives empty marks, and `board` then treats its board as new. Lines
// without a number at either place are passed over; "2 17" sets the mark of board 2 to 17.
std::optional<Marks> read_marks(const std::string& path) {
  Marks m;
  File f(path, "rb");
  if (!f) return m;
  char line[80];
  while (std::fgets(line, sizeof line, f.get())) {
    std::string_view l(line);
    if (l.substr(0, 11) == "generation ") {
      m.generation = static_cast<uint32_t>(leading_int(l.substr(11), {.cap = UINT32_MAX >> 1}).value);
      continue;
    }
    LeadingInt board = leading_int(l, {.signs = "", .cap = 255});
    if (!board.digits) continue;
    LeadingInt n = leading_int(l.substr(board.end), {.signs = "", .cap = 65535});
    if (n.digits) m.last[static_cast<int>(board.value)] = static_cast<uint16_t>(n.value);
  }
  return m;
}

std::string marks_text(const Marks& m) {
  std::string text = "generation " + std::to_string(m.generation) + "\n";
  for (const auto& [b, n] : m.last) text += std::to_string(b) + " " + std::to_string(n) + "\n";
  return text;
}

// The highest N of the N.msg files in a directory.
uint32_t highest_stored(const std::string& dir) {
  uint32_t high = 0;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    const size_t dot = name.find('.');
    // At most nine digits before the dot: 999999999 still fits 32 bits.
    if (dot == 0 || dot == std::string::npos || dot > 9) continue;
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".msg") continue;
    LeadingInt n = leading_int(name, {.blanks = "", .signs = "", .cap = UINT32_MAX >> 1});
    if (n.digits && n.end == dot && static_cast<uint32_t>(n.value) > high) high = static_cast<uint32_t>(n.value);
  }
  ::closedir(d);
  return high;
}

// Good for one run: the result, the marks and the next file numbers build up in the members. It
// keeps references to its arguments, which must outlive it.
class Exporter {
 public:
  Exporter(const std::string& home, const FtnSystem& system, const BoardSettings& boards, Clock& clock, int wait_ms)
      : home_(home), system_(system), boards_(boards), clock_(clock), wait_ms_(wait_ms) {}
  FtnExportResult run();

 private:
  bool board(int board, const std::string& dir, bool netmail);
  bool one(const MsgHeader& h, const FtnSide& side_in, const std::string& dir, bool netmail, FtnAddress from);
  std::optional<std::string> next_serial();
  bool save_marks();

  const std::string& home_;
  const FtnSystem& system_;
  const BoardSettings& boards_;
  Clock& clock_;
  int wait_ms_;
  FtnExportResult r_;
  FtnBase base_;
  FtnDupes dupes_;
  Config config_;
  // By message number; `one` updates it as it goes, so a reply exported later in the run finds its
  // parent's MSGID.
  std::map<uint16_t, FtnSide> side_;
  Marks marks_;
  std::string state_;
  std::string tz_;
  std::map<std::string, uint32_t> next_file_;  // per directory
};

std::optional<std::string> Exporter::next_serial() {
  // One past the last given, and never below the clock's seconds: unique for
  // years even when the counter file is lost.
  const std::string path = state_ + "/msgid.seq";
  File f(path, "rb");
  uint32_t last = 0;
  if (f) {
    char text[32] = {};
    if (std::fgets(text, sizeof text, f.get()))
      last = static_cast<uint32_t>(leading_int(text, {.signs = "", .cap = UINT32_MAX}).value);
  }
  f.close();
  const int64_t now = seconds_of(clock_.now());
  // With 100 in the file and a clock at 50 seconds the serial is 101; with a clock at 5000 it is
  // 5000.
  uint32_t serial = last + 1;
  if (now > 0 && now < UINT32_MAX && static_cast<uint32_t>(now) > serial) serial = static_cast<uint32_t>(now);
  // Saved before it is used: a run stopped right after this wastes a serial instead of giving it
  // twice.
  if (!write_file_atomic(path, std::to_string(serial) + "\n", &r_.error)) return std::nullopt;
  return hex8(serial);
}

bool Exporter::save_marks() {
  return write_file_atomic(state_ + "/export.marks", marks_text(marks_), &r_.error);
}

// Whether `dir` holds a stored message of ours with this MSGID: what a run
// killed after writing it, before moving the mark, left.
bool written_already(const std::string& dir, const std::string& msgid) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool found = false;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() < 5 || name.substr(name.size() - 4) != ".msg") continue;
    File f(dir + "/" + name, "rb");
    if (!f) continue;
    std::string bytes(FTN_MSG_HEADER_SIZE + 512, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f.get()));
    bytes.push_back('\0');  // only the control lines at the start are looked at
    std::optional<FtnStoredMsg> m = FtnStoredMsg::decode(bytes);
    if (m && (m->attribute & FTN_LOCAL) && split_ftn_text(m->text).msgid == msgid) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

bool Exporter::one(const MsgHeader& h, const FtnSide& side_in, const std::string& dir, bool netmail,
                   FtnAddress from) {
  FtnSide side = side_in;
  side.number = h.msg_number;
  // True without a new file lets `board` move the mark past the message, which is not counted
  // again. If the file is gone, it is written once more under the MSGID already kept.
  if (side.has(SIDE_EXPORTED) && !side.msgid.empty() && written_already(dir, side.msgid)) return true;
  if (!side.has(SIDE_EXPORTED) || side.msgid.empty()) {
    // The MSGID is kept before the file is written: a message written twice
    // after a kill carries the same one, which the dupe checks catch.
    std::optional<std::string> serial = next_serial();
    if (!serial) return false;
    side.flags |= SIDE_EXPORTED;
    side.msgid = format_ftn_address(from) + " " + *serial;
    side.orig = from;
    if (side.from.empty()) side.from = h.msg_from;
    if (side.subject.empty()) side.subject = h.subject;
    if (h.reply_to) {
      auto parent = side_.find(h.reply_to);
      if (parent != side_.end()) {
        side.reply = parent->second.msgid;
        // The answered writer's whole name, which the header had to cut.
        if (side.to.empty() && parent->second.from.substr(0, h.msg_to.size()) == h.msg_to &&
            h.msg_to.size() == std::min<size_t>(parent->second.from.size(), 31))
          side.to = parent->second.from;
      }
    }
    if (side.to.empty()) side.to = h.msg_to;
    if (!ftn_side_append(home_, {side}, &r_.error)) return false;
    side_[side.number] = side;
  }
  std::string body;
  if (!base_.text(h.text_offset, body, MOST_TEXT)) {
    r_.error = "cannot read the text of message " + std::to_string(h.msg_number);
    return false;
  }
  while (!body.empty() && body.back() == '\n') body.pop_back();

  FtnStoredMsg m;
  m.from = side.from.substr(0, 35);
  m.to = side.to.substr(0, 35);
  m.subject = side.subject.substr(0, 71);
  DateTime at;
  // Two-digit years turn at 80: 27 is 2027, 80 is 1980.
  at.year = h.msg_date.year < 80 ? 2000 + h.msg_date.year : 1900 + h.msg_date.year;
  at.month = h.msg_date.month;
  at.day = h.msg_date.day;
  at.hour = h.msg_time.hour;
  at.minute = h.msg_time.minute;
  at.second = h.msg_time.second;
  m.date_time = format_ftn_date(at);
  m.attribute = FTN_LOCAL;
  m.orig_zone = from.zone;
  m.orig_net = from.net;
  m.orig_node = from.node;
  m.orig_point = from.point;
  std::string text;
  if (netmail) {
    const FtnAddress& to = side.dest;
    m.attribute |= FTN_PRIVATE | FTN_KILL_SENT;
    m.dest_zone = to.zone;
    m.dest_net = to.net;
    m.dest_node = to.node;
    m.dest_point = to.point;
    // INTL has no place for points, so they follow on lines of their own: from 2:5020/1043.5 to
    // 1:2/3.4 gives "INTL 1:2/3 2:5020/1043", "FMPT 5" and "TOPT 4".
    text += "\x01INTL " + std::to_string(to.zone) + ":" + std::to_string(to.net) + "/" + std::to_string(to.node) +
            " " + std::to_string(from.zone) + ":" + std::to_string(from.net) + "/" + std::to_string(from.node) + "\r";
    // The literal is split because F is a hex digit: "\x01F" would be read as one escape. CHRS
    // below is split for the same reason.
    if (from.point) text += "\x01" "FMPT " + std::to_string(from.point) + "\r";
    if (to.point) text += "\x01TOPT " + std::to_string(to.point) + "\r";
  }
  text += "\x01MSGID: " + side.msgid + "\r";
  if (!side.reply.empty()) text += "\x01REPLY: " + side.reply + "\r";
  text += "\x01" "CHRS: CP437 2\r";
  text += "\x01TZUTC: " + tz_ + "\r";
  for (char c : body) text += c == '\n' ? '\r' : c;
  text += "\r--- Marlin " + std::string(project_version()) + "\r";
  if (!netmail) {
    const std::string address = " (" + format_ftn_address(from) + ")";
    std::string origin = system_.origin;
    // For " (2:5020/1043)", 14 characters, and the lead of 11, 54 are left for the origin text.
    const size_t room = ORIGIN_LINE_MAX - std::string(" * Origin: ").size() - address.size();
    if (origin.size() > room) origin.resize(room);
    text += " * Origin: " + origin + address + "\r";
  }
  m.text = text;
  const std::string bytes = m.encode();

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // A reference, so the count stays for the next message of this directory and the directory is
  // scanned once a run; 0 means not scanned yet.
  uint32_t& n = next_file_[dir];
  // 1.msg is the tosser's own (where it keeps its highwater mark).
  if (n == 0) n = std::max<uint32_t>(highest_stored(dir) + 1, 2);
  for (;; ++n) {
    AtomicWriteOptions o;
    o.create_only = true;
    std::string error;
    if (write_file_atomic(dir + "/" + std::to_string(n) + ".msg", bytes, &error, o)) break;
    // `create_only` leaves a file that is already there alone, such as one put in since the scan,
    // and the next number is tried. The test reads errno as the write left it, so no call may come
    // between.
    if (errno != EEXIST) {
      r_.error = error;
      return false;
    }
  }
  ++n;
  ++r_.exported;
  // Made from the sender and date as they stand in the file, since the import computes its key
  // from those; otherwise the message coming back would not be known.
  dupes_.put({ftn_dupe_key(split_ftn_text(text), m.from, m.date_time), DupeState::sent, h.msg_number, 0,
              base_.generation()});
  return true;
}

// Sends what lies above the mark of one board, in base order. False means a failure with the
// reason in `r_.error`, and the mark then stays before the message that failed.
bool Exporter::board(int b, const std::string& dir, bool netmail) {
  const BoardNetwork net = boards_.network_of(b);
  const FtnAddress from = net.address.value_or(system_.address);
  const uint32_t count = base_.count();
  MsgHeader h;
  auto at = marks_.last.find(b);
  if (at == marks_.last.end()) {
    // A board new to the network: what it held before is not sent out.
    uint16_t high = 0;
    if (count > 0 && base_.read(count, h)) high = h.msg_number;
    marks_.last[b] = high;
    return save_marks();
  }
  const uint16_t mark = at->second;
  // No message above the mark gives a start past `count`, so the loop does not run.
  const int first = base_.first_above(mark);
  for (uint32_t p = first > 0 ? static_cast<uint32_t>(first) : count + 1; p <= count; ++p) {
    if (!base_.read(p, h) || h.msg_number <= mark) continue;
    if (h.board == b && !h.has(MSG_DELETED)) {
      auto s = side_.find(h.msg_number);
      const FtnSide side = s == side_.end() ? FtnSide{} : s->second;
      // Netmail needs a side record with the flag and a destination zone; without them a message
      // on the mail board stays here.
      const bool wanted = !side.has(SIDE_FROM_NETWORK) &&
                          (netmail ? side.has(SIDE_NETMAIL) && side.dest.zone != 0 : !h.has(MSG_PRIVATE));
      if (wanted && !one(h, side, dir, netmail, from)) return false;
    }
    // The mark moves once the file is whole under its name (or the message
    // is passed over).
    if (h.board == b) {
      marks_.last[b] = h.msg_number;
      if (!save_marks()) return false;
    }
  }
  return true;
}

FtnExportResult Exporter::run() {
  UniqueFd lock;
  state_ = ftn_state_dir(system_.dir);
  // The state lock comes first and is held to the end of the run, since the marks, serials and
  // dupe index are read and rewritten under it.
  if (!ftn_held(ftn_state_lock(state_, lock, wait_ms_, &r_.error), r_.busy) ||
      !ftn_held(base_.open(home_, wait_ms_, &r_.error), r_.busy))
    return r_;
  config_load(config_, dos_resolve(home_, "CONFIG.DAT"));
  if (!dupes_.load(state_ + "/dupes.idx", &r_.error)) return r_;
  side_ = ftn_side_read(home_);
  tz_ = tzutc();
  std::optional<Marks> marks = read_marks(state_ + "/export.marks");
  marks_ = marks.value_or(Marks{});
  if (marks_.generation != base_.generation()) {
    // A pack came between: the marks are brought to the new numbering.
    std::optional<MsgNumberMap> map = msg_map_read(dos_resolve(home_, MSG_NUMBER_MAP));
    for (auto& [b, n] : marks_.last) {
      std::optional<uint16_t> now = msg_map_follow(map, marks_.generation, n);
      // A mark that cannot be followed keeps its number.
      n = now.value_or(n);
    }
    // Saved at once along with the new generation, so that the next run does not translate the
    // marks a second time.
    marks_.generation = base_.generation();
    if (!save_marks()) return r_;
  }
  for (const auto& [b, net] : boards_.networks) {
    if (net.echo.empty() || !config_board(config_, b)) continue;
    const std::string dir = ftn_echo_dir(system_.dir, net.echo);
    sweep_atomic_litter(dir);
    if (!board(b, dir, false)) return r_;
  }
  // A netmail board named in the settings wins; otherwise the lowest active mail board of
  // CONFIG.DAT is taken.
  int netmail = boards_.netmail_board();
  if (!netmail)
    for (int b = 1; b <= config_.board_count && !netmail; ++b) {
      const BoardDef* def = config_board(config_, b);
      if (def && (def->board_flags & BOARD_ACTIVE) && (def->board_flags & BOARD_MAIL)) netmail = b;
    }
  if (netmail) {
    sweep_atomic_litter(ftn_netmail_dir(system_.dir));
    if (!board(netmail, ftn_netmail_dir(system_.dir), true)) return r_;
  }
  if (!dupes_.flush(true, &r_.error)) return r_;
  // Set only here, so an early return reads as a failure, though files written before it stay
  // counted.
  r_.ok = true;
  return r_;
}

}  // namespace

FtnExportResult ftn_export(const std::string& home, const FtnSystem& system, const BoardSettings& boards,
                           Clock& clock, int wait_ms) {
  return Exporter(home, system, boards, clock, wait_ms).run();
}

std::string ftn_export_summary(const FtnExportResult& r) {
  return "export: " + std::to_string(r.exported) + " messages";
}

}  // namespace marlin
