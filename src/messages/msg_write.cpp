/*
 * Takes a caller through writing a message, answering or forwarding one, and deleting one. A new
 * message needs prepare_header first, which fills the header buffer and the netmail address in
 * run, and then save_with_editor, which collects the text and stores both. A reply starts from the
 * header of the message answered, so that header must already be in the buffer. The steps share
 * this one buffer, so several of them put it back or read it again after another step has
 * overwritten it.
 */
#include "messages/msg_write.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "io/prompt.h"
#include "messages/editor.h"
#include "messages/ftn_netmail.h"
#include "messages/msg_common.h"
#include "messages/msg_display.h"
#include "io/log_line.h"
#include "platform/datetime.h"
#include "platform/leading_int.h"
#include "platform/record.h"

namespace marlin {

namespace {

constexpr const char* PASSWORD_MASK = "@u xxxxxxxx";

}  // namespace

// The numbers offered are places in the list shown, not board numbers: with boards 1 and 3 usable
// and 2 inactive, board 3 is listed as 2, and typing 2 returns shown[1], which is 3. A number
// outside the list returns 0.
int board_choose(MsgRun& run) {
  if (!run.msgbase.combined_boards) combined_init(run);
  term_puts(run.io, "\nMessage Boards\n\n");
  std::vector<int> shown;
  for (int b = 1; b <= run.config.board_count; ++b) {
    const BoardDef* def = config_board(run.config, b);
    if (!def || !(def->board_flags & BOARD_ACTIVE) || board_rights(run, b) == 0) continue;
    shown.push_back(b);
    char end = shown.size() % 3 == 0 ? '\n' : ' ';
    term_printf(run.io, "%2d> %-16s %c", static_cast<int>(shown.size()), def->name.c_str(), end);
  }
  // Ends a row left part full: a fourth board stands alone on its row, while a third has already
  // had its line end.
  if (shown.size() % 3 != 0) term_putc(run.io, '\n');
  std::string typed = ask_field(run, "\nEnter Message Board Number or <ENTER> to Exit: ", "dd");
  int n = leading_int_value(typed);
  return n >= 1 && n <= static_cast<int>(shown.size()) ? shown[static_cast<size_t>(n - 1)] : 0;
}

// named_board receives the lookup result before any prompt, so it is set even when this returns
// false: -1 for an unknown name, 0 when the board has to be chosen. A reply takes its board from
// the header instead.
bool prepare_header(MsgRun& run, const ReplyTo& reply, int* named_board) {
  MsgBase& mb = run.msgbase;
  MsgHeader& h = hdr_compose(run);
  int board = board_find_name(run, run.arg1);
  if (named_board) *named_board = board;
  if (reply.active) {
    board = h.board;
  } else if (board == -1) {
    io_report(run.io, "Message board not found\n");
    return false;
  } else if (board == 0) {
    board = board_choose(run);
    if (board == 0) return false;
  }
  const BoardDef* def = config_board(run.config, board);
  if (!def || !(board_rights(run, board) & BOARD_WRITE)) {
    io_report(run.io, "Write access denied for this message board\n");
    return false;
  }

  // An address left from an earlier message would otherwise be noted for this one by
  // save_with_editor.
  run.netmail_to.reset();
  if (reply.active) run.netmail_to = netmail_reply_address(run, board, reply.number);
  // Taken here because the flags are rebuilt from zero further down.
  bool answered_private = h.has(MSG_PRIVATE);
  h.msg_date = today_packed(run.io.clock);
  h.msg_time = now_packed(run.io.clock);
  h.board = static_cast<uint8_t>(board);
  h.msg_number = static_cast<uint16_t>(mb.high_msg + 1);
  h.read_count = 0;
  h.reply_to = reply.active ? reply.number : 0;
  h.msg_password.clear();

  if (reply.active) {
    // Has to come before msg_from becomes the caller's name, or the reply would be addressed to
    // its own writer.
    h.msg_to = h.msg_from;
  } else {
    // On board 1 everyone but the sysop writes to the sysop, with no prompt for a name or a
    // netmail address.
    if (board == 1 && !caller_is_sysop(run)) {
      h.msg_to = run.session.sysop_name;
    } else {
      h.msg_to = ask_field(run, "Message To? ", NAME_MASK);
      if (h.msg_to.empty()) return false;
      FtnAddress address;
      const NetmailAnswer netmail = ask_netmail_address(run, board, address);
      if (netmail == NetmailAnswer::cancelled) return false;
      if (netmail == NetmailAnswer::address) run.netmail_to = address;
    }
    h.subject = ask_field(run, "Message Subject? ", NAME_MASK);
    if (h.subject.empty()) return false;
  }
  h.msg_from = run.user.name();

  if (reply.active) {
    // Only privacy carries over from the message answered; its other flags describe that message,
    // not the reply.
    h.msg_flags = answered_private ? MSG_PRIVATE : 0;
  } else {
    h.msg_flags = 0;
    if (def->board_flags & BOARD_MAIL)
      h.msg_flags = MSG_PRIVATE;
    else if ((def->board_flags & BOARD_ASK_PRIVATE) && prompt_yes_no(run.io, "Is this message private <y,N>? ", 0))
      h.msg_flags = MSG_PRIVATE;
  }
  if (!h.has(MSG_PRIVATE)) h.msg_password = ask_field(run, "Enter Message Password, <ENTER> for None: ", PASSWORD_MASK);

  term_puts(run.io, ("\nTo: " + h.msg_to + "\n").c_str());
  term_puts(run.io, ("Subject: " + h.subject + "\n").c_str());
  term_printf(run.io, "Status: %s\n", h.has(MSG_PRIVATE) ? "PRIVATE" : "OPEN");
  if (!h.msg_password.empty()) term_puts(run.io, ("Password: [" + h.msg_password + "]\n").c_str());
  if (reply.active) return true;
  return prompt_yes_no(run.io, "\nIs this correct <Y,n>? ", 1) == 1;
}

bool save_with_editor(MsgRun& run) {
  MsgBase& mb = run.msgbase;
  // A base without a number left refuses before anything is typed or written.
  if (base_full(run)) return false;
  WorkFile work(work_file_path(run));
  // The header buffer is kept while the caller types.
  MsgHeader header = mb.hdr;
  if (editor_run(run.io, run.io.screen.line_width, "", work.path()) != EDITOR_SAVED) return false;
  mb.hdr = header;
  File f(work.path(), "rb");
  if (!f) return false;
  term_puts(run.io, "Saving message...");
  // The text goes first, so a failure here leaves no header written for it.
  bool ok = msg_save_text(run, f.get());
  f.close();
  work.remove();
  if (!ok || !msg_save_header(run)) return false;
  // Kept in p so that each forwarding below starts from this message and not from the copy made
  // before it.
  int p = mb.msg_count;
  if (run.netmail_to) note_netmail(run, *run.netmail_to);
  term_printf(run.io, "#%d saved.\n", mb.hdr.msg_number);
  run.user.set_msgs_sent(static_cast<uint16_t>(run.user.msgs_sent() + 1));
  io_log(run.io, "Msg# %d To: %s Subj: %s\n", mb.hdr.msg_number, mb.hdr.msg_to.c_str(), mb.hdr.subject.c_str());
  while (forward_message(run, p)) {
  }
  return true;
}

void reply_to_message(MsgRun& run, int p) {
  MsgBase& mb = run.msgbase;
  if (!hdr_read(run, p)) return;
  ReplyTo reply{true, mb.hdr.msg_number};
  if (prompt_yes_no(run.io, "Change the subject <y,N>? ", 0) == 1) {
    std::string subject = ask_field(run, "Message Subject? ", NAME_MASK);
    if (subject.empty()) return;
    mb.hdr.subject = subject;
  }
  if (!prepare_header(run, reply) || !save_with_editor(run)) return;
  // The buffer holds the reply by now. Reading p again also drops a changed subject, so the
  // message answered keeps its own.
  if (hdr_read(run, p)) {
    mb.hdr.msg_flags |= MSG_HAS_REPLIES;
    hdr_write(run, p);
  }
  // Fresh counts and an empty reply chain for what follows.
  msgbase_open(run);
}

bool forward_message(MsgRun& run, int p) {
  MsgBase& mb = run.msgbase;
  if (!hdr_read(run, p)) return false;
  if (!to_caller(run) && !from_caller(run) && !caller_is_sysop(run)) return false;
  if (prompt_yes_no(run.io, "\nForward this message to another user <y,N>? ", 0) != 1) return false;
  std::string to = ask_field(run, "Message To? ", NAME_MASK);
  if (to.empty() || base_full(run)) return false;
  term_puts(run.io, "Forwarding message...");
  // The copy is unread and unanswered, so those two flags go while others such as MSG_PRIVATE
  // stay.
  mb.hdr.msg_flags = static_cast<uint8_t>((mb.hdr.msg_flags & ~(MSG_RECEIVED | MSG_HAS_REPLIES)) | MSG_FORWARDED);
  mb.hdr.msg_to = to;
  bool ok = msg_save_header(run);
  // Must be read before hdr_read brings the original's header, with its own number, back into the
  // buffer.
  uint16_t number = mb.hdr.msg_number;
  hdr_read(run, p);
  if (!ok) return false;
  term_printf(run.io, "#%d saved.\n", number);
  return true;
}

void delete_message_ask(MsgRun& run, int p) {
  MsgBase& mb = run.msgbase;
  if (prompt_yes_no(run.io, "Delete this message <y,N>? ", 0) != 1) return;
  if (!hdr_read(run, p)) return;
  bool to = to_caller(run), from = from_caller(run), sysop = caller_is_sysop(run);
  if (!to && !from && !sysop) {
    term_puts(run.io, "\nDelete access denied for this message\n");
    return;
  }
  // Only an addressee who is neither the writer nor the sysop has to give the password.
  if (to && !from && !sysop && !mb.hdr.msg_password.empty()) {
    term_puts(run.io, "\nMessage Password: ");
    char typed[16] = {};
    if (!input_password(run.io, mb.hdr.msg_password.c_str(), typed)) return;
  }
  mb.hdr.msg_flags |= MSG_DELETED;
  if (hdr_write(run, p)) term_puts(run.io, "\nMessage has been deleted\n");
}

}  // namespace marlin
