/*
 * Ties mail written by a caller to the network: it decides whether a board is the netmail board,
 * gets the address by asking or from the answered message's side record, and appends a side record
 * with it. The address is settled before note_netmail runs, which takes the number and names from
 * the header buffer of the saved message.
 */
#include "messages/ftn_netmail.h"

#include "data/board_settings.h"
#include "data/ftn_settings.h"
#include "data/ftn_side.h"
#include "io/log_line.h"
#include "io/io.h"
#include "messages/msg_common.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

constexpr const char* ADDRESS_MASK = "xxxxxxxxxxxxxxxxxxxxxxx";  // 23: the longest address

// The netmail board of the system, or 0 when there is no network.
int netmail_board(const MsgRun& run, FtnSystem* system = nullptr) {
  std::optional<FtnSystem> s = read_ftn_system(run.session.home_dir);
  std::optional<BoardSettings> boards = read_board_settings(run.session.home_dir);
  if (!s || !boards) return 0;
  // Filled in before the board is chosen, so `system` is set even when the search below ends in 0.
  if (system) *system = *s;
  if (int b = boards->netmail_board()) return b;
  for (int b = 1; b <= run.config.board_count; ++b) {
    const BoardDef* def = config_board(run.config, b);
    if (def && (def->board_flags & BOARD_ACTIVE) && (def->board_flags & BOARD_MAIL)) return b;
  }
  return 0;
}

}  // namespace

NetmailAnswer ask_netmail_address(MsgRun& run, int board, FtnAddress& to) {
  FtnSystem system;
  // netmail_board must come first in this condition, for it fills in the `system` whose level is
  // then compared.
  if (netmail_board(run, &system) != board || run.user.privilege_level() < system.netmail_level)
    return NetmailAnswer::local;
  for (;;) {
    const std::string typed = trim(ask_field(run, NETMAIL_ADDRESS_PROMPT, ADDRESS_MASK));
    if (typed.empty()) return NetmailAnswer::cancelled;
    if (std::optional<FtnAddress> a = parse_ftn_address(typed)) {
      to = *a;
      return NetmailAnswer::address;
    }
    term_puts(run.io, NETMAIL_ADDRESS_BAD);
  }
}

std::optional<FtnAddress> netmail_reply_address(const MsgRun& run, int board, uint16_t number) {
  if (netmail_board(run) != board) return std::nullopt;
  const std::optional<FtnSide> side = ftn_side_find(run.session.home_dir, number);
  // An origin with zone 0 counts as no address.
  if (!side || !side->has(SIDE_NETMAIL) || side->orig.zone == 0) return std::nullopt;
  return side->orig;
}

void note_netmail(MsgRun& run, const FtnAddress& to) {
  const MsgHeader& h = run.msgbase.hdr;
  FtnSide s;
  s.number = h.msg_number;
  s.flags = SIDE_NETMAIL;
  s.dest = to;
  s.from = h.msg_from;
  s.to = h.msg_to;
  s.subject = h.subject;
  std::string error;
  // The message is already in the base at this point; a failure here leaves a log line and no
  // record.
  if (!ftn_side_append(run.session.home_dir, {s}, &error)) io_log(run.io, "Netmail not noted: %s\n", error.c_str());
  else io_log(run.io, "Netmail #%d to %s\n", h.msg_number, format_ftn_address(to).c_str());
}

}  // namespace marlin
