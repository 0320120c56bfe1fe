/*
 * Moves stored messages from the echo and netmail directories into the message base and deletes
 * the files once their content is synced to disk. A directory is read in number order; `take`
 * turns a file into an Item or sets it aside, `directory` drops dupes and gathers the rest, and
 * `commit` writes them in batches. A commit notes the keys, appends to the base, adds side
 * records, marks the keys as in the base, syncs and only then unlinks. The dupe index, loaded at
 * the start, tells a later run what a stopped one had already done. A failed commit ends the whole
 * run.
 */
#include "messages/ftn_import.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "data/config.h"
#include "data/ftn_side.h"
#include "data/ftn_stored_msg.h"
#include "data/ftn_text.h"
#include "data/user_record.h"
#include "messages/ftn_base.h"
#include "messages/ftn_dupes.h"
#include "platform/caller_text.h"
#include "platform/charset.h"
#include "platform/dos_path.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace marlin {

namespace {

// Messages taken into the base under one hold of its write lock: a node
// waits for a batch at most a few milliseconds.
constexpr size_t BATCH = 64;
// Longest sender, addressee and subject the import puts in the base header; the side record gets
// them uncut.
constexpr size_t HEADER_NAME = 31;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// The stored messages of a directory ("N.msg", any case), by number.
std::vector<std::pair<uint32_t, std::string>> stored_files(const std::string& dir) {
  std::vector<std::pair<uint32_t, std::string>> files;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return files;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    const size_t dot = name.find('.');
    // Nine digits at most, so the sum below cannot overflow 32 bits: 999999999 is under
    // 4294967295.
    if (dot == 0 || dot == std::string::npos || dot > 9 || lower(name.substr(dot)) != ".msg") continue;
    uint32_t n = 0;
    bool digits = true;
    for (size_t i = 0; i < dot; ++i) {
      if (name[i] < '0' || name[i] > '9') digits = false;
      else n = n * 10 + static_cast<uint32_t>(name[i] - '0');
    }
    // 1.msg is the tosser's own (where it keeps its highwater mark).
    if (digits && n != 1) files.emplace_back(n, name);
  }
  ::closedir(d);
  std::sort(files.begin(), files.end());
  return files;
}

// A file of at most `most` bytes; nothing (with `too_long`) for a longer one.
std::optional<std::string> read_bounded_file(const std::string& path, size_t most, bool& too_long) {
  too_long = false;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > most) {
      too_long = true;
      return std::nullopt;
    }
  }
  return bytes;
}

// One stored message on its way in.
struct Item {
  std::string path;
  uint64_t key = 0;
  std::string msgid, reply;
  FtnNewMessage message;
  FtnSide side;
  uint16_t found = 0;  // already in the base (a run killed after writing it): its number
};

// Compared on the fields as the header holds them. The addressee is left out; for netmail it
// depends on USERLOG.DAT at the time of the run and may differ between two runs.
bool same_message(const MsgHeader& a, const MsgHeader& b) {
  return a.board == b.board && a.msg_from == b.msg_from && a.subject == b.subject && a.msg_date == b.msg_date &&
         a.msg_time == b.msg_time;
}

class Importer {
 public:
  Importer(const std::string& home, const FtnSystem& system, const BoardSettings& boards, Clock& clock, int wait_ms)
      : home_(home), system_(system), boards_(boards), clock_(clock), wait_ms_(wait_ms) {}

  FtnImportResult run();

 private:
  bool load(std::string* error);
  void directory(const std::string& dir, const std::string& name, int board, bool netmail);
  std::optional<Item> take(const std::string& path, const std::string& shown, int board, bool netmail);
  bool commit(std::vector<Item>& batch);
  uint16_t in_base(const DupeEntry& e, const MsgHeader& h);
  void skip(const std::string& path, const std::string& shown, const std::string& why);
  std::string addressee(const std::string& to) const;

  const std::string& home_;
  const FtnSystem& system_;
  const BoardSettings& boards_;
  Clock& clock_;
  int wait_ms_;
  FtnImportResult r_;
  FtnBase base_;
  FtnDupes dupes_;
  Config config_;
  std::map<std::string, uint16_t> msgids_;  // MSGID -> message number
  std::vector<std::string> users_;          // names of USERLOG.DAT, record 1 first
  bool failed_ = false;
};

bool Importer::load(std::string* error) {
  config_load(config_, dos_resolve(home_, "CONFIG.DAT"));
  if (!dupes_.load(ftn_state_dir(system_.dir) + "/dupes.idx", error)) return false;
  // Lets a reply find its parent among messages of earlier runs. Where two carry the same MSGID,
  // the higher number stands.
  for (const auto& [n, s] : ftn_side_read(home_))
    if (!s.msgid.empty()) msgids_[s.msgid] = n;
  File users(dos_resolve(home_, "USERLOG.DAT"), "rb");
  if (users) {
    uint8_t rec[USER_RECORD_SIZE];
    while (std::fread(rec, 1, USER_RECORD_SIZE, users.get()) == USER_RECORD_SIZE) {
      UserRecord u;
      u.image = ByteImage(rec, USER_RECORD_SIZE, USER_RECORD_SIZE);
      users_.push_back(u.name());
    }
  }
  return true;
}

// Compares without case or outer blanks but returns the name as the user file spells it. With no
// match the message goes to the first user, or to SYSOP when the file has none. Blank names are
// passed over, so an empty addressee does not match one of them.
std::string Importer::addressee(const std::string& to) const {
  const std::string want = lower(trimmed(to));
  for (const std::string& u : users_)
    if (!u.empty() && lower(trimmed(u)) == want) return u;
  return users_.empty() ? std::string("SYSOP") : users_.front();
}

// Moving the file away keeps it from being met and counted again on the next run.
// "LINUX.BBS/12.msg" becomes "LINUX.BBS.12.msg.bad", then "LINUX.BBS.12.msg.1.bad" when that name
// is taken.
void Importer::skip(const std::string& path, const std::string& shown, const std::string& why) {
  ++r_.skipped;
  ftn_log(home_, clock_, "Network message " + shown + " skipped: " + why);
  // Kept for the sysop under a name no tosser or import reads again.
  const std::string bad = system_.dir + "/bad";
  ::mkdir(bad.c_str(), 0755);
  std::string name = shown;
  std::replace(name.begin(), name.end(), '/', '.');
  std::string to = bad + "/" + name + ".bad";
  for (int i = 1; i < 1000 && ::access(to.c_str(), F_OK) == 0; ++i) to = bad + "/" + name + "." + std::to_string(i) + ".bad";
  if (::rename(path.c_str(), to.c_str()) != 0)
    ftn_log(home_, clock_, "Network message " + shown + " could not be moved aside: " + std::strerror(errno));
}

std::optional<Item> Importer::take(const std::string& path, const std::string& shown, int board, bool netmail) {
  bool too_long = false;
  std::optional<std::string> bytes = read_bounded_file(path, FTN_MSG_HEADER_SIZE + FTN_MSG_MAX_TEXT + 1, too_long);
  if (!bytes) {
    if (too_long) skip(path, shown, "the text is longer than " + std::to_string(FTN_MSG_MAX_TEXT) + " bytes");
    // A file that could not be read stays where it is for the next run; only one that is too long
    // is set aside.
    return std::nullopt;
  }
  std::string why;
  std::optional<FtnStoredMsg> m = FtnStoredMsg::decode(*bytes, &why);
  if (!m) {
    skip(path, shown, why);
    return std::nullopt;
  }
  if (m->attribute & FTN_LOCAL) {
    // Written here for the tosser: gone once it has been sent, else left to it.
    if (m->attribute & FTN_SENT) ::unlink(path.c_str());
    return std::nullopt;
  }
  std::optional<FtnDate> date = parse_ftn_date(m->date_time);
  if (!date) {
    skip(path, shown, "the date '" + caller_line(m->date_time) + "' is not one");
    return std::nullopt;
  }
  FtnText text = split_ftn_text(m->text);
  Item item;
  item.path = path;
  // Uses the fields as stored, before conversion and cutting, as the export does, so both sides
  // reach the same key for a message.
  item.key = ftn_dupe_key(text, m->from, m->date_time);
  item.msgid = text.msgid;
  item.reply = text.reply;
  std::string_view chrs = text.chrs;
  const std::string source = charset_source_name(chrs.substr(0, chrs.find(' ')));
  auto field = [&](const std::string& s) { return caller_line(to_cp437(s, source)); };

  MsgHeader& h = item.message.header;
  h.board = static_cast<uint8_t>(board);
  h.msg_date = date->date;
  h.msg_time = date->time;
  const std::string from = field(m->from), to = field(m->to), subject = field(m->subject);
  h.msg_from = from.substr(0, HEADER_NAME);
  h.msg_to = (netmail ? addressee(to) : to).substr(0, HEADER_NAME);
  h.subject = subject.substr(0, HEADER_NAME);
  h.msg_flags = netmail ? MSG_PRIVATE : 0;
  item.message.text = ftn_visible_cp437(text);

  FtnSide& s = item.side;
  s.flags = SIDE_FROM_NETWORK | (netmail ? SIDE_NETMAIL : 0);
  s.from = from;
  s.to = to;
  s.subject = subject;
  s.msgid = text.msgid.substr(0, ftnside::ID_WIDTH);
  s.reply = text.reply.substr(0, ftnside::ID_WIDTH);
  if (netmail) {
    // A point on a FMPT or TOPT line goes before the header's; 0 means the header's is used.
    s.orig = {m->orig_zone, m->orig_net, m->orig_node, text.fmpt ? text.fmpt : m->orig_point};
    s.dest = {m->dest_zone, m->dest_net, m->dest_node, text.topt ? text.topt : m->dest_point};
    // INTL "dest orig" names the zones the header may leave out.
    const size_t blank = text.intl.find(' ');
    if (blank != std::string::npos) {
      std::optional<FtnAddress> d = parse_ftn_address(text.intl.substr(0, blank));
      std::optional<FtnAddress> o = parse_ftn_address(text.intl.substr(blank + 1));
      // INTL carries no point, so the one found above is kept: "1:2/3" with TOPT 4 gives 1:2/3.4.
      if (d) s.dest = {d->zone, d->net, d->node, s.dest.point};
      if (o) s.orig = {o->zone, o->net, o->node, s.orig.point};
    }
  } else if (text.origin) {
    // Echo mail names its sender in the origin line; failing that, the address in the MSGID is
    // used.
    s.orig = *text.origin;
  } else if (std::optional<FtnAddress> a = ftn_id_address(text.msgid)) {
    s.orig = *a;
  }
  return item;
}

// Gives the number of the message a noted key led to, or 0 when the base does not hold it. In the
// same numbering the number alone is no proof: a run stopped before its append leaves it free for
// another message, so the header is compared as well.
uint16_t Importer::in_base(const DupeEntry& e, const MsgHeader& want) {
  MsgHeader h;
  if (e.generation == base_.generation()) {
    int p = base_.find(e.number);
    return p > 0 && base_.read(static_cast<uint32_t>(p), h) && same_message(h, want) ? e.number : 0;
  }
  // A pack came between: the numbers are others now.
  for (uint32_t p = base_.count(); p >= 1; --p)
    if (base_.read(p, h) && same_message(h, want)) return h.msg_number;
  return 0;
}

// Writes a batch in the order a restart depends on. Items with `found` set are in the base already
// and skip the append, but still get their side record, their new state in the index and the
// removal of their file.
bool Importer::commit(std::vector<Item>& batch) {
  std::string error;
  std::vector<FtnNewMessage> fresh;
  std::vector<Item*> fresh_items;
  for (Item& item : batch)
    if (!item.found) {
      fresh.push_back(item.message);
      fresh_items.push_back(&item);
    }
  if (!fresh.empty()) {
    // Noted with the numbers they are about to get before the base holds
    // them, so that a kill after this is found out by the next run.
    auto prepare = [&](uint16_t first, std::vector<uint16_t>& parents) {
      // With `first` at 41, three messages get 41, 42 and 43.
      for (size_t i = 0; i < fresh.size(); ++i) {
        const uint16_t number = static_cast<uint16_t>(first + i);
        Item& item = *fresh_items[i];
        item.found = number;
        if (!item.reply.empty()) {
          auto parent = msgids_.find(item.reply);
          if (parent != msgids_.end() && parent->second != number) {
            fresh[i].header.reply_to = parent->second;
            parents.push_back(parent->second);
          }
        }
        // Entered in order, so a reply further on in the same batch already finds this parent.
        if (!item.msgid.empty()) msgids_[item.msgid] = number;
        dupes_.put({item.key, DupeState::noted, number, 0, base_.generation()});
      }
      // Not synced: written data outlives a killed process, and the sync comes before the files
      // are removed.
      return dupes_.flush(false, &error);
    };
    if (!base_.append(fresh, prepare, MSG_HAS_REPLIES, FILE_LOCK_WAIT_MS * 2, &error)) {
      r_.error = error;
      // The text of the error decides: one with "held" in it reports the run as busy as well as
      // failed.
      r_.busy = error.find("held") != std::string::npos;
      return false;
    }
  }
  std::vector<FtnSide> sides;
  for (Item& item : batch) {
    item.side.number = item.found;
    sides.push_back(item.side);
  }
  if (!ftn_side_append(home_, sides, &error)) {
    r_.error = error;
    return false;
  }
  // Replaces the noted state, so that later runs drop the file without looking in the base.
  for (Item& item : batch) dupes_.put({item.key, DupeState::in_base, item.found, 0, base_.generation()});
  // On the disk before any stored file goes.
  const std::string side_path = dos_resolve(home_, FTN_SIDE_FILE);
  // Opened only to be synced: fdatasync writes out the file's data whichever descriptor it came
  // through.
  UniqueFd side(::open(side_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!base_.sync() || (side && ::fdatasync(side.get()) != 0) || !dupes_.flush(true, &error)) {
    r_.error = error.empty() ? "cannot sync the message base" : error;
    return false;
  }
  // Last, because a message has no other synced copy before this point. A stop part way leaves
  // files whose keys are already in the index, and the next run removes those as dupes.
  for (Item& item : batch) {
    ::unlink(item.path.c_str());
    ++r_.imported;
  }
  batch.clear();
  return true;
}

void Importer::directory(const std::string& dir, const std::string& name, int board, bool netmail) {
  std::vector<Item> batch;
  for (const auto& [n, file] : stored_files(dir)) {
    if (failed_) return;
    const std::string path = dir + "/" + file;
    std::optional<Item> item = take(path, name + "/" + file, board, netmail);
    if (!item) continue;
    if (const DupeEntry* e = dupes_.find(item->key)) {
      // A noted key is open: the message may or may not have reached the base. With a number found
      // it goes through the batch only to finish the remaining steps; with 0 it is taken afresh.
      // `in_base` and `sent` are settled, so the file is dropped.
      if (e->state == DupeState::noted) {
        item->found = in_base(*e, item->message.header);
        if (item->found && !item->msgid.empty()) msgids_[item->msgid] = item->found;
      } else {
        ::unlink(path.c_str());
        ++r_.dupes;
        continue;
      }
    }
    // The same message twice in one delivery.
    bool twice = false;
    // The index learns of a key only at commit, so the batch itself must be searched; earlier
    // batches are already covered above.
    for (const Item& other : batch) twice = twice || other.key == item->key;
    if (twice) {
      ::unlink(path.c_str());
      ++r_.dupes;
      continue;
    }
    batch.push_back(std::move(*item));
    if (batch.size() >= BATCH && !commit(batch)) failed_ = true;
  }
  if (!failed_ && !batch.empty() && !commit(batch)) failed_ = true;
}

FtnImportResult Importer::run() {
  UniqueFd lock;
  // Import and export take the same state lock, so the dupe index has one writer at a time; the
  // base is opened after it.
  if (!ftn_held(ftn_state_lock(ftn_state_dir(system_.dir), lock, wait_ms_, &r_.error), r_.busy) ||
      !ftn_held(base_.open(home_, wait_ms_, &r_.error), r_.busy))
    return r_;
  if (!load(&r_.error)) return r_;
  for (const auto& [board, n] : boards_.networks) {
    if (n.echo.empty()) continue;
    const BoardDef* def = config_board(config_, board);
    const std::string dir = ftn_echo_dir(system_.dir, n.echo);
    if (!def) {
      if (!stored_files(dir).empty())
        ftn_log(home_, clock_, "Echo " + n.echo + " left waiting: board " + std::to_string(board) +
                                   " is not in CONFIG.DAT");
      continue;
    }
    directory(dir, n.echo, board, false);
  }
  int netmail = boards_.netmail_board();
  if (!netmail)
    for (int b = 1; b <= config_.board_count && !netmail; ++b) {
      const BoardDef* def = config_board(config_, b);
      if (def && (def->board_flags & BOARD_ACTIVE) && (def->board_flags & BOARD_MAIL)) netmail = b;
    }
  const std::string netmail_dir = ftn_netmail_dir(system_.dir);
  if (!failed_ && netmail)
    directory(netmail_dir, "NETMAIL", netmail, true);
  else if (!failed_ && !stored_files(netmail_dir).empty())
    ftn_log(home_, clock_, "Netmail left waiting: there is no mail board");
  // Skipped messages leave the run a success; a failed commit does not.
  r_.ok = !failed_;
  r_.longest_lock_wait_us = base_.longest_wait_us();
  return r_;
}

}  // namespace

FtnImportResult ftn_import(const std::string& home, const FtnSystem& system, const BoardSettings& boards,
                           Clock& clock, int wait_ms) {
  return Importer(home, system, boards, clock, wait_ms).run();
}

std::string ftn_import_summary(const FtnImportResult& r) {
  return "import: " + std::to_string(r.imported) + " messages (" + std::to_string(r.dupes) + " dupes, " +
         std::to_string(r.skipped) + " skipped)";
}

}  // namespace marlin
