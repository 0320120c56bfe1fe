// Reading and scanning: the mail check, the reading and mail menus, the
// passes over the base (forward, marked, selective, reverse, individual), the
// display of one message with its action prompt, and reply chains.
#include <cstring>
#include <new>
#include <optional>
#include <span>

#include "io/io_scope.h"
#include "io/prompt.h"
#include "messages/msg_commands.h"
#include "messages/msg_common.h"
#include "messages/mail_scan.h"
#include "messages/msg_display.h"
#include "io/log_line.h"
#include "messages/msg_write.h"
#include "platform/text_utils.h"
#include "platform/datetime.h"

namespace marlin {

namespace {

// The command a reader serves: code 70, 71 or 72.
enum class ReadKind { mail_check, scan, read };

// What the passes read, as chosen by a key of the reading menu or the mail
// menu (the mail check uses new_messages, then marked).
enum class ReadMode {
  none,
  forward,       // F: from a number up
  reverse,       // R: from a number down
  selective,     // S: from a number up, the headers that match
  new_messages,  // N: from the first number above those read at logon
  marked,        // M: the marked positions; on a mail board those to the caller
  individual,    // I: one message at a time, by number
  mail_to,       // T on the mail menu: mail to the caller
  mail_from,     // F on the mail menu: mail from the caller
  mail_both,     // B on the mail menu: mail to or from the caller
};

struct ModeKey {
  int key;
  ReadMode mode;
};
constexpr ModeKey READING_MENU_MODES[] = {
    {'F', ReadMode::forward},      {'R', ReadMode::reverse},    {'S', ReadMode::selective},
    {'N', ReadMode::new_messages}, {'I', ReadMode::individual}, {'M', ReadMode::marked},
};
constexpr ModeKey MAIL_MENU_MODES[] = {
    {'T', ReadMode::mail_to}, {'F', ReadMode::mail_from}, {'B', ReadMode::mail_both}, {'M', ReadMode::marked},
};

// The mode of a menu key; none for A (abort) and anything else.
ReadMode mode_of(int key, std::span<const ModeKey> modes) {
  for (const ModeKey& m : modes)
    if (m.key == key) return m.mode;
  return ReadMode::none;
}

// What showing one message comes to; the passes go on from it.
enum class Shown {
  unknown_board,  // the command's board is gone: the pass ends
  replies,        // * at the action prompt: the reply chain from here
  parent,         // -: back to the message this one answers
  again,          // A, or after a reply or forward: the same message again
  next,           // the next message (N, ENTER, a key N during the display)
  stop,           // S: the pass, or the reply chain, ends
  skipped,        // not for this caller or this pass: passed over
};

// Which headers a forward pass shows outside a reply chain.
enum class Filter { all, marked, selective };

// What a selective pass compares with the text or date typed.
enum class FindBy { to, from, subject, date };

// The keys that end a display early (N, S), for the time of one display;
// the pause mode is any-key-resumes from then on.
void display_keys(IoScope& scope, Io& io) {
  scope.input_filter("NS", nullptr).set(IN_UPPER_CASE, true, false).set(OUTPUT_KEY_CHECK, true, false);
  set_switch(io, OUT_PAUSE_MODE, PAUSE_ANY_KEY);
}

// One command's reading: a menu key chooses the mode, the mode runs a pass,
// and a pass shows one position after another, going on from each by what
// showing it came to (forward_step). The board followed and the reply chain,
// kept in the base's cursor, change only through the operations below.
class Reader {
 public:
  Reader(MsgRun& run, ReadKind kind) : run_(run), io_(run.io), mb_(run.msgbase), read_kind_(kind) {}

  // Codes 71 and 72.
  void scan_or_read() {
    OpenBase base(run_);
    if (!base) return;
    set_switch(io_, OUTPUT_KEY_CHECK, false);
    set_switch(io_, OUT_PAUSE_MODE, PAUSE_KEYS_OFF);
    choose_board(board_find_name(run_, run_.arg1));
    board_mode_now_ = board_mode(run_, read_board_);
    if (board_mode_now_ == BOARD_MODE_UNKNOWN) io_report(io_, "Message board not found\n");
    term_puts(io_, "\nPress <P> to Pause, <S> to Stop or <N> for Next Message\n");
    set_switch(io_, OUT_PAUSE_MODE, PAUSE_ANY_KEY);
    switch (board_mode_now_) {
      case BOARD_MODE_MAIL: mail_menu(); break;
      case BOARD_MODE_STANDARD: reading_menu(); break;
      case BOARD_MODE_ALL:
        if (!mb_.combined_boards) combined_init(run_);
        reading_menu();
        break;
      default: break;
    }
    follow_every_board();
  }

  // Code 70.
  void mail_check() {
    read_mode_ = ReadMode::new_messages;
    board_mode_now_ = BOARD_MODE_ALL;
    board_from_argument_ = false;
    // A board named in the argument limits the check to that board.
    if (!trim(run_.arg1).empty()) {
      mail_board_ = board_find_name(run_, run_.arg1);
      if (mail_board_ <= 0) {
        io_report(io_, "Message board not found\n");
        return;
      }
    }
    term_puts(io_, "\nChecking messages...\n");
    OpenBase base(run_);
    if (!base) return;
    // One bit for every position there is now, new messages of this call too.
    try {
      mb_.marked_messages.emplace(static_cast<size_t>(mb_.msg_count));
    } catch (const std::bad_alloc&) {
      mb_.marked_messages.reset();
      io_report(io_, "Error: Bit map failure\n");
      return;
    }
    if (!mb_.combined_boards) combined_init(run_);
    choose_board(0);
    run_mode();
    if (found_any_) {
      term_puts(io_, "\nMessage(s) marked for later retrieval:\n");
      if (prompt_yes_no(io_, "Read now <Y,n>? ", 1) == 1) {
        read_kind_ = ReadKind::read;
        board_mode_now_ = BOARD_MODE_ALL;
        read_mode_ = ReadMode::marked;
        pause_flag_ = prompt_yes_no(io_, "Pause after each message <Y,n>? ", 1) == 1;
        run_mode();
      }
    }
    follow_every_board();
  }

 private:
  bool reading() const { return read_kind_ == ReadKind::read; }
  bool in_chain() const { return mb_.cursor.in_chain(); }

  void mail_menu() {
    int key;
    if (reading()) {
      key = prompt_choice(io_,
                          "\nRead EMAIL:\n<T>o you\n<F>rom you\n<B>oth To and From you\n<M>arked Mail"
                          "\n<A>bort Mail Read\n\nSelection? ",
                          "ATFBM");
    } else {
      key = prompt_choice(io_,
                          "\nScan EMAIL:\n<T>o you\n<F>rom you\n<B>oth To and From you\n<A>bort Mail Scan"
                          "\n\nSelection? ",
                          "ATFB");
    }
    ReadMode mode = mode_of(key, MAIL_MENU_MODES);
    if (mode == ReadMode::none) return;
    pause_flag_ = true;
    read_mode_ = mode;
    found_any_ = false;
    forward_pass(1, mode == ReadMode::marked ? Filter::marked : Filter::all);
  }

  void reading_menu() {
    int key;
    if (reading()) {
      key = prompt_choice(io_,
                          "\n<F>orward or <R>everse Read\n<N>ew Messages\n<M>arked Messages\n<S>elective Read"
                          "\n<I>ndividual Message\n<A>bort Read\n\nSelection? ",
                          "AFRSNIM");
    } else {
      key = prompt_choice(io_,
                          "\n<F>orward or <R>everse Scan\n<N>ew Messages\n<S>elective Scan\n<A>bort Scan"
                          "\n\nSelection? ",
                          "AFRSN");
    }
    ReadMode mode = mode_of(key, READING_MENU_MODES);
    if (mode == ReadMode::none) return;
    if (!reading())
      pause_flag_ = prompt_yes_no(io_, "\nMark messages for retrieval <Y,n>? ", 1) == 1;
    else if (run_.config.system.option_flags & OPT_ASK_PAUSE)
      pause_flag_ = prompt_yes_no(io_, "\nPause after each message <Y,n>? ", 1) == 1;
    else
      pause_flag_ = true;
    read_mode_ = mode;
    run_mode();
  }

  void run_mode() {
    found_any_ = false;
    int p;
    switch (read_mode_) {
      case ReadMode::forward:
        if ((p = ask_start_number(run_, NumberPrompt::first)) != 0) forward_pass(p, Filter::all);
        break;
      case ReadMode::reverse:
        if ((p = ask_start_number(run_, NumberPrompt::last)) != 0) reverse_pass(p);
        break;
      case ReadMode::selective:
        if ((p = ask_start_number(run_, NumberPrompt::first)) != 0) selective_pass(p);
        break;
      case ReadMode::new_messages:
        // A caller who has read the last number there can be has nothing new.
        p = mb_.new_msg_base == HIGHEST_MESSAGE_NUMBER
                ? -1
                : msg_find_number(run_, static_cast<uint16_t>(mb_.new_msg_base + 1), FIND_ABOVE);
        if (p == -1) end_of_pass();
        else forward_pass(p, Filter::all);
        break;
      case ReadMode::marked: forward_pass(1, Filter::marked); break;
      case ReadMode::individual:
        replies_offered_ = false;
        while ((p = ask_start_number(run_, NumberPrompt::exit)) != 0) {
          Shown r = show(p);
          last_shown_ = p;
          if (r == Shown::stop || r == Shown::unknown_board) break;
        }
        break;
      default: break;
    }
  }

  // ---- the passes ---------------------------------------------------------

  bool passes(int p, Filter filter) {
    if (in_chain()) return true;
    if (filter == Filter::marked) return mb_.marked_messages && mb_.marked_messages->test(static_cast<size_t>(p - 1));
    if (filter == Filter::selective) return matches();
    return true;
  }

  void forward_pass(int p, Filter filter) {
    try {
      shown_.emplace(2 * static_cast<size_t>(mb_.msg_count));
    } catch (const std::bad_alloc&) {
      return;
    }
    replies_offered_ = true;
    found_any_ = false;
    while (p <= mb_.msg_count && mb_.is_open()) {
      // The mail check goes over the headers that cannot be mail for the
      // caller in blocks, without reading each into the buffer.
      if (read_kind_ == ReadKind::mail_check && !board_from_argument_ && filter == Filter::all && !in_chain() &&
          back_to_ == 0) {
        p = mail_scan_.next_candidate(run_, p);
        if (p > mb_.msg_count) break;
      }
      p = board_next(run_, p);
      if (p == -1) break;
      // The message a back step went to is shown even where the pass would
      // pass it over (an unmarked or unmatched message answered by this one).
      if (p != back_to_ && !passes(p, filter)) {
        ++p;
        continue;
      }
      back_to_ = 0;
      p = forward_step(show_once(p), p);
    }
    end_of_pass();
    shown_.reset();
  }

  // Where a forward pass goes from position p on what showing it came to.
  int forward_step(Shown r, int p) {
    switch (r) {
      case Shown::replies: return next_reply(p);
      case Shown::parent: return back_to_ = back(p);
      case Shown::again: shown_->clear(static_cast<size_t>(p - 1)); return p;
      case Shown::next: return after_next(p);
      case Shown::stop: return stop();
      case Shown::skipped: return in_chain() ? next_reply(p) : p + 1;
      case Shown::unknown_board: break;
    }
    return mb_.msg_count + 1;
  }

  void reverse_pass(int p) {
    replies_offered_ = false;
    while (p > 0 && mb_.is_open()) {
      p = board_prev(run_, p);
      if (p == -1) break;
      Shown r = show(p);
      if (r == Shown::stop || r == Shown::unknown_board) break;
      if (r != Shown::again) --p;
    }
    end_of_pass();
  }

  void selective_pass(int p) {
    int key = prompt_choice(io_, "\nFind: <T>o, <F>rom, <S>ubj or <D>ate? ", "TFSD\r");
    switch (key) {
      case 'T': find_by_ = FindBy::to; break;
      case 'F': find_by_ = FindBy::from; break;
      case 'S': find_by_ = FindBy::subject; break;
      case 'D': find_by_ = FindBy::date; break;
      default: return;  // ENTER
    }
    if (find_by_ == FindBy::date) {
      std::string typed = ask_field(run_, "Message Date (MM/DD/YY)? ", "dd/dd/dd");
      if (typed.size() < 8) return;
      find_date_ = date_from_text(typed.substr(0, 15));
    } else {
      const char* prompt = find_by_ == FindBy::to     ? "Message To? "
                           : find_by_ == FindBy::from ? "Message From? "
                                                      : "Message Subject? ";
      find_text_ = ask_field(run_, prompt, NAME_MASK);
      if (find_text_.empty()) return;
    }
    forward_pass(p, Filter::selective);
  }

  bool matches() const {
    const MsgHeader& h = mb_.hdr;
    switch (find_by_) {
      case FindBy::to: return h.msg_to.find(find_text_) != std::string::npos;
      case FindBy::from: return h.msg_from.find(find_text_) != std::string::npos;
      case FindBy::subject: return h.subject.find(find_text_) != std::string::npos;
      case FindBy::date:
        return h.msg_date.month == find_date_.month && h.msg_date.day == find_date_.day &&
               h.msg_date.year == find_date_.year;
    }
    return false;
  }

  void end_of_pass() {
    term_putc(io_, '\n');
    if (found_any_) return;
    if (read_kind_ == ReadKind::mail_check) term_puts(io_, "No personal mail waiting\n\n");
    else term_printf(io_, "No%smessages found\n\n", read_mode_ == ReadMode::new_messages ? " new " : " ");
  }

  // ---- one message ----------------------------------------------------------

  Shown show_once(int p) {
    if (!in_chain() && shown_ && shown_->test(static_cast<size_t>(p - 1))) return Shown::next;
    Shown r = show(p);
    if (shown_) shown_->set(static_cast<size_t>(p - 1));
    last_shown_ = p;
    return r;
  }

  Shown show(int p) {
    if (board_from_argument_) {
      read_board_ = board_find_name(run_, run_.arg1);
      board_mode_now_ = board_mode(run_, read_board_);
      if (board_mode_now_ == BOARD_MODE_UNKNOWN) {
        io_report(io_, "Message board not found\n");
        return Shown::unknown_board;
      }
    }
    if (!hdr_load(run_, p)) return Shown::skipped;
    const MsgHeader& h = mb_.hdr;
    if (h.has(MSG_DELETED)) return Shown::skipped;
    if (h.has(MSG_HIDDEN) && !caller_is_sysop(run_)) return Shown::skipped;
    if (!(board_rights(run_, h.board) & BOARD_READ)) return Shown::skipped;
    to_me_ = to_caller(run_);
    from_me_ = from_caller(run_);
    if (read_kind_ == ReadKind::mail_check) {
      if (to_me_ && !h.has(MSG_RECEIVED) && (mail_board_ == 0 || h.board == mail_board_)) {
        if (mb_.marked_messages) mb_.marked_messages->set(static_cast<size_t>(p - 1));
        msg_show_header(run_);
        found_any_ = true;
      }
      return Shown::next;
    }
    if (board_mode_now_ == BOARD_MODE_ALL) {
      if (!mb_.combined_boards || !mb_.combined_boards->test(static_cast<size_t>(h.board) - 1)) return Shown::skipped;
    } else if (h.board != read_board_) {
      return Shown::skipped;
    }
    if (board_mode_now_ == BOARD_MODE_MAIL && !mail_wanted()) return Shown::skipped;
    if (h.has(MSG_PRIVATE) && !caller_is_sysop(run_) && !to_me_ && !from_me_) return Shown::skipped;
    found_any_ = true;
    int key;
    {
      IoScope keys(io_);
      display_keys(keys, io_);
      key = msg_show_header(run_);
      if (!key && reading()) key = msg_show_text(run_);
    }
    if (key == 'N') return Shown::next;
    if (key == 'S') return Shown::stop;
    return after_display(p);
  }

  // Whether a message on a mail board is one the mail menu's choice reads.
  bool mail_wanted() const {
    switch (read_mode_) {
      case ReadMode::mail_both: return to_me_ || from_me_;
      case ReadMode::mail_from: return from_me_;
      case ReadMode::mail_to:
      case ReadMode::marked: return to_me_;
      default: return false;
    }
  }

  Shown after_display(int p) {
    MsgHeader& h = mb_.hdr;
    if (!reading()) {
      if (pause_flag_ && prompt_yes_no(io_, "Mark this message <y,N>? ", 0) == 1 && mb_.marked_messages)
        mb_.marked_messages->set(static_cast<size_t>(p - 1));
      return Shown::next;
    }
    UserRecord& user = run_.user;
    if (!in_chain() && user.high_msg_read() < h.msg_number) user.set_high_msg_read(h.msg_number);
    if (to_me_ && !h.has(MSG_RECEIVED)) {
      user.set_msgs_received(static_cast<uint16_t>(user.msgs_received() + 1));
      h.msg_flags |= MSG_RECEIVED;
    }
    if (h.read_count < 0xFFFF) ++h.read_count;
    hdr_write(run_, p);
    if (!pause_flag_) return Shown::next;

    bool sysop = caller_is_sysop(run_);
    std::string prompt = "\n", keys;
    if (!in_chain() && h.has(MSG_HAS_REPLIES) && replies_offered_) {
      keys += '*';
      prompt += "<*>Replies\n";
    }
    if (h.reply_to != 0) {
      keys += '-';
      prompt += "<->, ";
    }
    if (to_me_ || from_me_ || sysop) {
      keys += 'F';
      prompt += "<F>wd, ";
    }
    if ((from_me_ || to_me_ || sysop) && !h.has(MSG_DELETED)) {
      keys += 'D';
      prompt += "<D>elete, ";
    }
    keys += "ANSR\r";
    prompt += "<A>gain, <N>ext, <S>top or <R>eply? ";
    int key = prompt_choice(io_, prompt.c_str(), keys.c_str());
    switch (key) {
      case '*':
        enter_chain(p);
        return Shown::replies;
      case '-': return Shown::parent;
      case 'A': return Shown::again;
      case 'F':
        forward_message(run_, p);
        after_write();
        return Shown::again;
      case 'R':
        reply_to_message(run_, p);
        after_write();
        return Shown::again;
      case 'D':
        delete_message_ask(run_, p);
        after_write();
        return Shown::next;
      case 'S': return Shown::stop;
      default: break;  // N or ENTER
    }
    bool mail = board_mode_now_ == BOARD_MODE_MAIL;
    if (to_me_ && ((run_.config.system.option_flags & OPT_REPLY_OFFER) || mail) &&
        prompt_yes_no(io_, "Reply to this message <y,N>? ", 0) == 1) {
      reply_to_message(run_, p);
      after_write();
      return Shown::again;
    }
    if ((((to_me_ || from_me_) && (run_.config.system.option_flags & OPT_DELETE_OFFER)) || mail) &&
        !h.has(MSG_DELETED)) {
      delete_message_ask(run_, p);
      after_write();
    }
    return Shown::next;
  }

  // ---- the board followed and the reply chain: changed only here ----------

  // The board the command reads, followed by the steps through the base.
  void choose_board(int board) {
    read_board_ = board;
    mb_.cursor.follow(board);
  }

  // The command is over: the next one starts on every board.
  void follow_every_board() { mb_.cursor.follow(0); }

  // After a reply, forward or delete: a saved reply has reopened the base,
  // which ends any chain, and the command's board is followed again.
  void after_write() {
    if (!in_chain()) mb_.cursor.follow(read_board_);
  }

  void enter_chain(int p) {
    mb_.cursor.start_chain();
    chain_start_ = p;
    if (!hdr_load(run_, p)) return;
    mb_.cursor.follow(mb_.hdr.board);
    if (mb_.reply_chain) {
      mb_.reply_chain->clear();
      mb_.reply_chain->append(mb_.hdr.msg_number);
    }
  }

  void leave_chain() {
    mb_.cursor.end_chain();
    mb_.cursor.follow(read_board_);
  }

  // ---- reply chains -------------------------------------------------------

  int after_next(int p) {
    if (in_chain()) return next_reply(p);
    if (p == last_shown_ && reading() && pause_flag_ && hdr_load(run_, p) && mb_.hdr.has(MSG_HAS_REPLIES) &&
        prompt_yes_no(io_, "\nMessage has replies, read now <y,N>? ", 0) == 1) {
      enter_chain(p);
      return next_reply(p);
    }
    return p + 1;
  }

  int next_reply(int p) {
    chain_forward_ = true;
    for (int q = p + 1; q <= mb_.msg_count;) {
      q = board_next(run_, q);
      if (q == -1) break;
      const MsgHeader& h = mb_.hdr;
      if (h.has(MSG_DELETED) || h.has(MSG_HIDDEN) || h.reply_to == 0 || !mb_.reply_chain ||
          mb_.reply_chain->find(h.reply_to) == 0) {
        ++q;
        continue;
      }
      if (!mb_.reply_chain->find(h.msg_number)) mb_.reply_chain->append(h.msg_number);
      return q;
    }
    leave_chain();
    if (prompt_yes_no(io_, "\nEnd of replies, add yours <y,N>? ", 0) == 1) {
      reply_to_message(run_, p);
      after_write();
    }
    return chain_start_ + 1;
  }

  void chain_error(int n) {
    term_puts(io_, "\n\n");
    io_report(io_, "Reply chain error detected at message #%d\n", n);
  }

  int back(int p) {
    if (in_chain()) {
      NumberList* chain = mb_.reply_chain ? &*mb_.reply_chain : nullptr;
      if (!chain || chain->count() == 0) {
        chain_error(0);
      } else {
        if (chain_forward_) chain->pop();
        uint16_t n = chain->pop();
        chain_forward_ = false;
        if (chain->count() == 0) leave_chain();
        int found = msg_find_number(run_, n, FIND_EXACT);
        if (found == -1) {
          chain_error(n);
        } else if (int q = board_prev(run_, found); q != -1) {
          if (shown_) shown_->clear(static_cast<size_t>(q - 1));
          return q;
        }
      }
    } else {
      if (shown_) shown_->clear(static_cast<size_t>(p - 1));
      if (hdr_load(run_, p)) {
        int found = msg_find_number(run_, mb_.hdr.reply_to, FIND_EXACT);
        if (found != -1) {
          if (int q = board_prev(run_, found); q != -1) {
            if (shown_) shown_->clear(static_cast<size_t>(q - 1));
            return q;
          }
        }
      }
    }
    // The current message stays, its header read again.
    hdr_read(run_, p);
    return p;
  }

  int stop() {
    if (!in_chain()) return mb_.msg_count + 1;
    term_puts(io_, "\n\n** REPLY CHAIN ABORTED **\n\n");
    leave_chain();
    return chain_start_ + 1;
  }

  MsgRun& run_;
  Io& io_;
  MsgBase& mb_;
  ReadKind read_kind_;
  int read_board_ = 0;
  int board_mode_now_ = 0;
  ReadMode read_mode_ = ReadMode::none;
  bool board_from_argument_ = true;
  int mail_board_ = 0;  // the mail check's board, 0 for every board
  bool pause_flag_ = false;
  bool replies_offered_ = false;
  int chain_start_ = 0;
  bool chain_forward_ = false;
  int last_shown_ = 0;
  bool found_any_ = false;
  bool to_me_ = false, from_me_ = false;
  int back_to_ = 0;  // where the last back step went
  std::optional<BitMap> shown_;
  MailScan mail_scan_;
  FindBy find_by_ = FindBy::to;
  std::string find_text_;
  PackedDate find_date_;
};

}  // namespace

void mail_check(MsgRun& run) { Reader(run, ReadKind::mail_check).mail_check(); }

void scan_command(MsgRun& run) { Reader(run, ReadKind::scan).scan_or_read(); }

void read_command(MsgRun& run) { Reader(run, ReadKind::read).scan_or_read(); }

}  // namespace marlin
