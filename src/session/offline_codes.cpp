#include "session/offline_codes.h"

#include <sys/stat.h>

#include <filesystem>

#include "files/transfer.h"
#include "files/upload_work.h"
#include "io/log_line.h"
#include "io/io.h"
#include "messages/qwk_reply.h"
#include "platform/leading_int.h"
#include "platform/text_utils.h"
#include "session/bbs.h"
#include "session/code_table.h"
#include "session/message_codes.h"
#include "session/save_user.h"

namespace marlin {

namespace {

constexpr long long MAX_MESSAGES_CAP = 65535;  // message numbers run to 65535
constexpr long long MAX_KB_CAP = 1024 * 1024;  // a gigabyte of MESSAGES.DAT

// A whole number from 1 up to `cap` in the variable, or `fallback`.
uint64_t setting_number(Environment& env, const char* name, uint64_t fallback, long long cap) {
  const std::string text = trim(env.get_or(name, ""));
  const LeadingInt n = leading_int(text, {.blanks = "", .signs = "", .cap = cap});
  if (!n.digits || n.over || n.end != text.size() || n.value < 1) return fallback;
  return static_cast<uint64_t>(n.value);
}

// A setting's text as one line of CONTROL.DAT: control characters dropped.
std::string one_line(const std::string& text) {
  std::string line;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20) line += c;
  return trim(line);
}

// The node's offline work directory for one command: made owner-only and
// empty, and removed with what it holds however the command ends.
class OfflineWork {
 public:
  explicit OfflineWork(const Bbs& bbs) : dir_(offline_work_dir(bbs.session.home_dir, bbs.session.node_number)) {}
  ~OfflineWork() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  OfflineWork(const OfflineWork&) = delete;
  OfflineWork& operator=(const OfflineWork&) = delete;

  bool prepare(std::string& error) {
    if (!upload_work_prepare(dir_, error)) return false;
    // An older directory of the name keeps no wider mode than a new one.
    ::chmod(dir_.c_str(), 0700);
    return true;
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// The node's upload work directory emptied when the scope ends: a reply
// packet stays there only while it is read.
struct ArrivalsEmptied {
  std::string dir;
  ~ArrivalsEmptied() { upload_work_empty(dir); }
};

bool work_ready(Bbs& bbs, OfflineWork& work) {
  std::string error;
  if (work.prepare(error)) return true;
  io_log(bbs.io, "OFFLINE MAIL: %s\n", error.c_str());
  io_report(bbs.io, "Offline mail is not available just now\n");
  return false;
}

// The caller's high-read mark moved to the packet's, which was found in the
// numbering `numbering`: within the same numbering it only goes up; when a
// pack renumbered the base meanwhile, the mark and its numbering are stored
// together and the user log brings them into the new numbering.
void move_high_read(UserRecord& user, uint16_t mark, uint32_t numbering) {
  if (user.numbering == numbering) {
    if (mark > user.high_msg_read()) user.set_high_msg_read(mark);
    return;
  }
  user.set_high_msg_read(mark);
  user.numbering = numbering;
}

// Code 80: the new messages packed into BBSID.QWK in the work directory and
// sent through the protocol menu of the first argument.
void download_packet(Bbs& bbs, const CodeCall& call) {
  SaveUserAfter save(bbs);
  MsgRun run = message_run(bbs, "");
  const std::string protocol_menu = call.arg1;
  msg_command(run, [&bbs, &protocol_menu](MsgRun& run) {
    Io& io = bbs.io;
    OfflineWork work(bbs);
    if (!work_ready(bbs, work)) return;
    const QwkOptions options = offline_options(bbs.env);
    const std::string name = qwk_bbsid_of(options, bbs.config) + ".QWK";

    term_puts(io, "\nPacking your new messages...\n");
    const QwkPacketResult packet = build_qwk_packet(run, options, work.dir() + "/" + name);
    if (!packet.ok) {
      io_report(io, "The offline packet could not be made: %s\n", packet.error.c_str());
      return;
    }
    if (packet.messages == 0) {
      term_puts(io, "No new messages to pack.\n");
      return;
    }
    term_puts(io, "\n");
    for (const QwkConferenceCount& c : packet.conferences)
      if (c.messages) term_printf(io, "%5d  %-25s %5u\n", c.board, c.name.c_str(), c.messages);
    term_printf(io, "\n%u new message%s in %s.\n", packet.messages, packet.messages == 1 ? "" : "s",
                name.c_str());
    if (packet.cut) term_puts(io, "That is as many as one packet holds: the next packet goes on from there.\n");

    const uint32_t numbering = bbs.msgbase.generation;
    if (!file_download(bbs, offline_work_prefix(bbs.session.node_number), protocol_menu, name,
                       DownloadCount::not_counted))
      return;  // the messages stay new
    move_high_read(bbs.user, packet.new_high_read, numbering);
    io_log(io, "QWK PACKET: %s, %u messages, read to %u\n", name.c_str(), packet.messages, packet.new_high_read);
    if (packet.cut) term_puts(io, "More new messages are waiting: download another packet to go on.\n");
  });
}

// Code 81: BBSID.REP received through the protocol menu of the first
// argument into the node's upload work directory, read in the offline work
// directory and its replies posted.
void upload_replies(Bbs& bbs, const CodeCall& call) {
  SaveUserAfter save(bbs);
  MsgRun run = message_run(bbs, "");
  const std::string protocol_menu = call.arg1;
  msg_command(run, [&bbs, &protocol_menu](MsgRun& run) {
    Io& io = bbs.io;
    ArrivalsEmptied arrivals{upload_work_dir(bbs.session.home_dir, bbs.session.node_number)};
    OfflineWork work(bbs);
    if (!work_ready(bbs, work)) return;
    const std::string bbsid = qwk_bbsid_of(offline_options(bbs.env), bbs.config);
    const std::string name = bbsid + ".REP";
    if (!file_upload(bbs, nullptr, protocol_menu, name)) return;

    term_puts(io, "\nReading your replies...\n");
    const RepResult r = post_rep_packet(run, bbsid, arrivals.dir + "/" + name, work.dir());
    if (!r.ok) {
      io_log(io, "REP PACKET REFUSED: %s\n", r.refused.c_str());
      term_printf(io, "%s\nNothing of the packet was posted.\n", r.refused.c_str());
      return;
    }
    for (const RepRefusal& refusal : r.refusals)
      term_printf(io, "Reply %u (conference %d) not posted: %s\n", refusal.reply, refusal.conference,
                  refusal.reason.c_str());
    term_printf(io, "%u repl%s posted.\n", r.posted, r.posted == 1 ? "y" : "ies");
    if (r.skipped) term_printf(io, "%u already posted from an earlier upload.\n", r.skipped);
    io_log(io, "REP PACKET: %u posted, %u already posted, %zu refused\n", r.posted, r.skipped, r.refusals.size());
  });
}

const CodeEntry OFFLINE_CODES[] = {
    {80, "offline packet download", 0, download_packet},
    {81, "reply packet upload", 0, upload_replies},
};

}  // namespace

std::span<const CodeEntry> offline_code_entries() { return OFFLINE_CODES; }

std::string offline_work_dir(const std::string& home_dir, int node) {
  return home_dir + "/QWK" + std::to_string(node);
}

std::string offline_work_prefix(int node) { return "QWK" + std::to_string(node) + "\\"; }

QwkOptions offline_options(Environment& env) {
  QwkOptions o;
  o.bbsid = trim(env.get_or("MARLIN_QWK_ID", ""));
  o.max_messages = static_cast<uint32_t>(setting_number(env, "MARLIN_QWK_MAX_MESSAGES", o.max_messages, MAX_MESSAGES_CAP));
  o.max_bytes = setting_number(env, "MARLIN_QWK_MAX_KB", o.max_bytes / 1024, MAX_KB_CAP) * 1024;
  o.place = one_line(env.get_or("MARLIN_QWK_PLACE", ""));
  o.phone = one_line(env.get_or("MARLIN_QWK_PHONE", ""));
  return o;
}

}  // namespace marlin
