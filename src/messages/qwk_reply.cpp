/*
 * Posts the replies of an uploaded packet into the message base. The message file is taken out
 * into the work directory, walked block by block into a list of replies, and its system ID
 * compared; a fault up to there refuses the whole packet. Then the message base is opened and the
 * list of posted keys locked, and each reply is checked and saved by itself, so that one refusal
 * does not stop the others. The keys of saved replies are written back at the end.
 */
#include "messages/qwk_reply.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "data/qwk_block.h"
#include "io/log_line.h"
#include "messages/msg_common.h"
#include "messages/qwk_packet.h"
#include "messages/qwk_posted.h"
#include "messages/qwk_rep_archive.h"
#include "platform/caller_text.h"
#include "platform/datetime.h"
#include "platform/record.h"
#include "platform/text_utils.h"
#include "platform/unique_fd.h"

namespace marlin {

namespace {

constexpr uint32_t REP_MAX_REPLIES = 2000;
constexpr size_t FIELD_MAX = 31;  // a header's name and subject fields

// What is taken out of the packet, removed on every way out.
class TakenOut {
 public:
  explicit TakenOut(std::string path) : path_(std::move(path)) {}
  ~TakenOut() { ::unlink(path_.c_str()); }
  TakenOut(const TakenOut&) = delete;
  TakenOut& operator=(const TakenOut&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A field as the editor's mask stores it: cleaned, upper case, 31 characters.
std::string header_field(const std::string& text) {
  std::string s = upper(trim(caller_line(text)));
  if (s.size() > FIELD_MAX) s.resize(FIELD_MAX);
  // Trimmed again because the cut can leave a blank at the end, as when character 31 is a space.
  return trim(s);
}

// True for empty text as well, so a reply that gets past this test has at least one byte for
// fmemopen.
bool blank(const std::string& text) {
  for (char c : text)
    if (!is_space(static_cast<unsigned char>(c))) return false;
  return true;
}

// The board a reply names: the number field holds it in a reply packet; the
// binary conference number when that field is blank.
int reply_board(const QwkHeader& h, const uint8_t* block) {
  // One digit anywhere in the field makes it count, so a written 0 stays 0 and is refused later,
  // while an all-blank field falls back to the binary number.
  bool digits = false;
  for (size_t i = 0; i < qwkhdr::NUMBER_WIDTH; ++i)
    if (is_digit(block[qwkhdr::NUMBER + i])) digits = true;
  return digits ? static_cast<int>(h.number) : h.conference;
}

struct Reply {
  QwkMessageAt at;
  int board = 0;
};

}  // namespace

// When `refused` is set, ok stays false and nothing was posted. Once ok is true, a reply that
// fails is listed in `refusals` with its index, board and reason, and a repeated one only adds to
// `skipped`.
RepResult post_rep_packet(MsgRun& run, const std::string& given_bbsid, const std::string& rep_path,
                          const std::string& work_dir) {
  RepResult r;
  // Letters and digits only, as it names a file in the work directory.
  const std::string bbsid = qwk_bbsid(given_bbsid);
  // Stands before the extraction, so each return below removes the file; the descriptor opened
  // later is closed first.
  TakenOut msg(work_dir + "/" + bbsid + ".MSG");
  r.refused = rep_extract(rep_path, bbsid, msg.path());
  if (!r.refused.empty()) return r;

  UniqueFd fd(::open(msg.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  off_t size = fd ? ::lseek(fd.get(), 0, SEEK_END) : -1;
  if (size < 0) {
    r.refused = "The reply packet cannot be taken in";
    return r;
  }
  // With QWK's 128-byte blocks, 384 bytes make three, while 300 leave 44 over and are refused. An
  // empty file passes here but has no system ID to match further down.
  if (size % static_cast<off_t>(QWK_BLOCK_SIZE) != 0) {
    r.refused = "The reply packet is damaged (it ends inside a block)";
    return r;
  }
  // A short read counts as a failure, so no block is handed on partly filled. The function refers
  // to fd and must not outlive it.
  QwkBlockReader read = [&fd](uint64_t block, uint8_t* out) {
    return ::pread(fd.get(), out, QWK_BLOCK_SIZE, static_cast<off_t>(block * QWK_BLOCK_SIZE)) ==
           static_cast<ssize_t>(QWK_BLOCK_SIZE);
  };

  // The whole packet is checked before the first reply is posted.
  std::string first_id;
  std::vector<Reply> replies;
  // The walk is stopped by returning false at reply 2001; this flag tells that stop from a walk
  // that reached the end.
  bool too_many = false;
  std::string damage = qwk_walk(
      static_cast<uint64_t>(size) / QWK_BLOCK_SIZE, read,
      [&](const uint8_t* b) { first_id = trim(std::string(reinterpret_cast<const char*>(b), 8)); },
      [&](const QwkMessageAt& at) {
        if (replies.size() == REP_MAX_REPLIES) {
          too_many = true;
          return false;
        }
        // The raw block is read again because the decoded number alone cannot tell a blank field
        // from a zero.
        uint8_t block[QWK_BLOCK_SIZE];
        read(at.first_block, block);
        replies.push_back({at, reply_board(at.header, block)});
        return true;
      });
  if (!damage.empty()) {
    r.refused = "The reply packet is damaged (" + damage + ")";
    return r;
  }
  if (too_many) {
    r.refused = "The reply packet holds too many replies";
    return r;
  }
  if (!same_ignoring_case(first_id, bbsid)) {
    r.refused = "The reply packet is for another system";
    return r;
  }

  OpenBase open(run);
  if (!open) {
    r.refused = "Can't open message base file(s)";
    return r;
  }
  // Its lock is held through the whole loop, so another node cannot post the same packet in the
  // meantime.
  PostedReplies posted(run.session.home_dir + "/" + QWK_POSTED_FILE);
  if (!posted.load()) {
    r.refused = "The reply packet cannot be posted now; please try again later";
    return r;
  }
  MsgBase& mb = run.msgbase;
  const std::string caller = run.user.name();
  const bool sysop = caller_is_sysop(run);
  r.ok = true;
  for (const Reply& reply : replies) {
    const QwkHeader& q = reply.at.header;
    // Such a reply is counted nowhere: neither posted, skipped nor refused.
    if (!q.active) continue;  // taken back in the reader
    auto refuse = [&](const char* reason) { r.refusals.push_back({reply.at.index, reply.board, reason}); };
    const BoardDef* def = config_board(run.config, reply.board);
    if (reply.board < 1 || !def || def->name.empty()) {
      refuse("Message board not found");
      continue;
    }
    if (!(board_rights(run, reply.board) & BOARD_WRITE)) {
      refuse("Write access denied for this message board");
      continue;
    }
    const bool mail = (def->board_flags & BOARD_MAIL) != 0;
    // A mail board takes private replies in any case; another board takes them only with
    // BOARD_ASK_PRIVATE.
    if (q.is_private() && !mail && !(def->board_flags & BOARD_ASK_PRIVATE)) {
      refuse("Private messages are not allowed on this message board");
      continue;
    }
    std::string text = caller_text(qwk_read_text(read, reply.at, REP_MAX_BYTES));
    QwkeFields extended = qwke_take(text);
    // The header has room for only 25 characters, so a longer name from the extended lines goes
    // first; the same holds for the subject.
    std::string to = header_field(extended.to.empty() ? q.to : extended.to);
    std::string subject = header_field(extended.subject.empty() ? q.subject : extended.subject);
    // Set before the addressee is tested and the key made, so on board 1 the addressee given in
    // the packet has no effect on either.
    if (reply.board == 1 && !sysop) to = run.session.sysop_name;  // as the editor addresses it
    if (to.empty()) {
      refuse("No addressee");
      continue;
    }
    if (subject.empty()) {
      refuse("No subject");
      continue;
    }
    if (blank(text)) {
      refuse("Message aborted");
      continue;
    }
    // Made from the cleaned fields as they will be stored, so a change in the cleaning also
    // changes the keys. A reply that stands twice in one packet is caught as well, since the first
    // one's key is added once it is saved.
    const uint64_t key = PostedReplies::key(caller, reply.board, to, subject, text);
    if (posted.contains(key)) {
      ++r.skipped;
      continue;
    }
    if (base_full(run)) {
      refuse("Message base is full");
      continue;
    }
    // The message answered, when it is still there on the same board.
    int answered = 0;
    // The range is tested before the number is narrowed to 16 bits; otherwise 65537 would become 1
    // and point at the wrong message.
    if (q.reference > 0 && q.reference <= HIGHEST_MESSAGE_NUMBER) {
      int p = msg_find_number(run, static_cast<uint16_t>(q.reference), FIND_EXACT);
      if (p > 0 && mb.hdr.board == reply.board && !mb.hdr.has(MSG_DELETED)) answered = p;
    }
    MsgHeader& h = hdr_compose(run);
    // Wipes what the reply before this one left in the header.
    h = MsgHeader{};
    h.board = static_cast<uint8_t>(reply.board);
    h.msg_date = today_packed(run.io.clock);
    h.msg_time = now_packed(run.io.clock);
    h.msg_from = caller;
    h.msg_to = to;
    h.subject = subject;
    h.reply_to = answered ? static_cast<uint16_t>(q.reference) : 0;
    h.msg_flags = mail || q.is_private() ? MSG_PRIVATE : 0;
    std::FILE* source = fmemopen(text.data(), text.size(), "rb");
    // The text goes first, and the header is written only if that worked, so no header is saved
    // for a text that failed.
    bool saved = source && msg_save_text(run, source) && msg_save_header(run);
    if (source) std::fclose(source);
    if (!saved) {
      refuse("Can't write the message base");
      continue;
    }
    const uint16_t number = mb.hdr.msg_number;
    // Added only after the save, so a refused reply can be sent again and still be posted.
    posted.add(key);
    ++r.posted;
    run.user.set_msgs_sent(static_cast<uint16_t>(run.user.msgs_sent() + 1));
    io_log(run.io, "QWK reply Msg# %d To: %s Subj: %s\n", number, to.c_str(), subject.c_str());
    // By now mb.hdr holds the new message, so the answered one is read again before its flag is
    // set; without that the flag would land on the wrong header.
    if (answered && hdr_read(run, answered)) {
      mb.hdr.msg_flags |= MSG_HAS_REPLIES;
      hdr_write(run, answered);
    }
  }
  // A failure here is only logged, as the replies are already in the message base and the result
  // must still say so.
  if (!posted.save()) io_log(run.io, "Can't write %s\n", QWK_POSTED_FILE);
  return r;
}

}  // namespace marlin
