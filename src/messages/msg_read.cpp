// Reading and scanning: the mail check, the reading and mail menus, the
// passes over the base (forward, marked, selective, reverse, individual), the
// display of one message with its action prompt, and reply chains.
#include <cstring>
#include <new>
#include <optional>

#include "io/io_scope.h"
#include "io/prompt.h"
#include "messages/msg_commands.h"
#include "messages/msg_common.h"
#include "messages/msg_display.h"
#include "io/log_line.h"
#include "messages/msg_write.h"
#include "platform/datetime.h"

namespace marlin {

namespace {

constexpr int READ_MAIL_CHECK = 1;
constexpr int READ_SCAN = 2;
constexpr int READ_READ = 3;

enum Shown {
  SHOW_UNKNOWN_BOARD = 0,
  SHOW_REPLIES = 1,
  SHOW_PARENT = 2,
  SHOW_AGAIN = 3,
  SHOW_NEXT = 4,
  SHOW_STOP = 5,
  SHOW_SKIPPED = 6,
};

// Which headers a forward pass shows outside a reply chain.
enum class Filter { all, marked, selective };

// The keys that end a display early (N, S), for the time of one display;
// the pause mode is any-key-resumes from then on.
void display_keys(IoScope& scope, Io& io) {
  scope.input_filter("NS", nullptr).set(IN_UPPER_CASE, true, false).set(OUTPUT_KEY_CHECK, true, false);
  set_switch(io, OUT_PAUSE_MODE, PAUSE_ANY_KEY);
}

class Reader {
 public:
  Reader(MsgRun& run, int kind) : run_(run), io_(run.io), mb_(run.msgbase), read_kind_(kind) {}

  // Codes 71 and 72.
  void scan_or_read() {
    OpenBase base(run_);
    if (!base) return;
    set_switch(io_, OUTPUT_KEY_CHECK, false);
    set_switch(io_, OUT_PAUSE_MODE, PAUSE_KEYS_OFF);
    read_board_ = board_find_name(run_, run_.arg1);
    mb_.current_board = read_board_;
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
    mb_.current_board = 0;
  }

  // Code 70.
  void mail_check() {
    read_mode_ = 'N';
    board_mode_now_ = BOARD_MODE_ALL;
    board_from_argument_ = false;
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
    read_board_ = 0;
    mb_.current_board = 0;
    run_mode();
    if (found_any_) {
      term_puts(io_, "\nMessage(s) marked for later retrieval:\n");
      if (prompt_yes_no(io_, "Read now <Y,n>? ", 1) == 1) {
        read_kind_ = READ_READ;
        board_mode_now_ = BOARD_MODE_ALL;
        read_mode_ = 'M';
        pause_flag_ = prompt_yes_no(io_, "Pause after each message <Y,n>? ", 1) == 1;
        run_mode();
      }
    }
    mb_.current_board = 0;
  }

 private:
  bool reading() const { return read_kind_ == READ_READ; }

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
    if (key == 'A' || key < 'B') return;
    pause_flag_ = true;
    read_mode_ = static_cast<char>(key);
    found_any_ = false;
    forward_pass(1, key == 'M' ? Filter::marked : Filter::all);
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
    if (key == 'A' || key < 'B') return;
    if (!reading())
      pause_flag_ = prompt_yes_no(io_, "\nMark messages for retrieval <Y,n>? ", 1) == 1;
    else if (run_.config.system.option_flags & OPT_ASK_PAUSE)
      pause_flag_ = prompt_yes_no(io_, "\nPause after each message <Y,n>? ", 1) == 1;
    else
      pause_flag_ = true;
    read_mode_ = static_cast<char>(key);
    run_mode();
  }

  void run_mode() {
    found_any_ = false;
    int p;
    switch (read_mode_) {
      case 'F':
        if ((p = ask_start_number(run_, NumberPrompt::first)) != 0) forward_pass(p, Filter::all);
        break;
      case 'R':
        if ((p = ask_start_number(run_, NumberPrompt::last)) != 0) reverse_pass(p);
        break;
      case 'S':
        if ((p = ask_start_number(run_, NumberPrompt::first)) != 0) selective_pass(p);
        break;
      case 'N':
        // A caller who has read the last number there can be has nothing new.
        p = mb_.new_msg_base == HIGHEST_MESSAGE_NUMBER
                ? -1
                : msg_find_number(run_, static_cast<uint16_t>(mb_.new_msg_base + 1), FIND_ABOVE);
        if (p == -1) end_of_pass();
        else forward_pass(p, Filter::all);
        break;
      case 'M': forward_pass(1, Filter::marked); break;
      case 'I':
        replies_offered_ = false;
        while ((p = ask_start_number(run_, NumberPrompt::exit)) != 0) {
          buffered_ = p;
          int r = show(p);
          last_shown_ = p;
          if (r == SHOW_STOP || r == SHOW_UNKNOWN_BOARD) break;
        }
        break;
      default: break;
    }
  }

  // ---- the passes ---------------------------------------------------------

  bool passes(int p, Filter filter) {
    if (mb_.chain_mode) return true;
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
      p = board_next(run_, p);
      if (p == -1) break;
      buffered_ = p;
      // The message a back step went to is shown even where the pass would
      // pass it over (an unmarked or unmatched message answered by this one).
      if (p != back_to_ && !passes(p, filter)) {
        ++p;
        continue;
      }
      back_to_ = 0;
      switch (show_once(p)) {
        case SHOW_REPLIES: p = next_reply(p); break;
        case SHOW_PARENT: back_to_ = p = back(p); break;
        case SHOW_AGAIN: shown_->clear(static_cast<size_t>(p - 1)); break;
        case SHOW_NEXT: p = after_next(p); break;
        case SHOW_STOP: p = stop(); break;
        case SHOW_SKIPPED: p = mb_.chain_mode ? next_reply(p) : p + 1; break;
        default: p = mb_.msg_count + 1; break;
      }
    }
    end_of_pass();
    shown_.reset();
  }

  void reverse_pass(int p) {
    replies_offered_ = false;
    while (p > 0 && mb_.is_open()) {
      p = board_prev(run_, p);
      if (p == -1) break;
      buffered_ = p;
      int r = show(p);
      if (r == SHOW_STOP || r == SHOW_UNKNOWN_BOARD) break;
      if (r != SHOW_AGAIN) --p;
    }
    end_of_pass();
  }

  void selective_pass(int p) {
    int key = prompt_choice(io_, "\nFind: <T>o, <F>rom, <S>ubj or <D>ate? ", "TFSD\r");
    if (key != 'T' && key != 'F' && key != 'S' && key != 'D') return;
    find_by_ = static_cast<char>(key);
    if (key == 'D') {
      std::string typed = ask_field(run_, "Message Date (MM/DD/YY)? ", "dd/dd/dd");
      if (typed.size() < 8) return;
      find_date_ = date_from_text(typed.substr(0, 15));
    } else {
      const char* prompt = key == 'T' ? "Message To? " : key == 'F' ? "Message From? " : "Message Subject? ";
      find_text_ = ask_field(run_, prompt, NAME_MASK);
      if (find_text_.empty()) return;
    }
    forward_pass(p, Filter::selective);
  }

  bool matches() const {
    const MsgHeader& h = mb_.hdr;
    switch (find_by_) {
      case 'T': return h.msg_to.find(find_text_) != std::string::npos;
      case 'F': return h.msg_from.find(find_text_) != std::string::npos;
      case 'S': return h.subject.find(find_text_) != std::string::npos;
      case 'D':
        return h.msg_date.month == find_date_.month && h.msg_date.day == find_date_.day &&
               h.msg_date.year == find_date_.year;
      default: return false;
    }
  }

  void end_of_pass() {
    term_putc(io_, '\n');
    if (found_any_) return;
    if (read_kind_ == READ_MAIL_CHECK) term_puts(io_, "No personal mail waiting\n\n");
    else term_printf(io_, "No%smessages found\n\n", read_mode_ == 'N' ? " new " : " ");
  }

  // ---- one message ----------------------------------------------------------

  int show_once(int p) {
    if (!mb_.chain_mode && shown_ && shown_->test(static_cast<size_t>(p - 1))) return SHOW_NEXT;
    int r = show(p);
    if (shown_) shown_->set(static_cast<size_t>(p - 1));
    last_shown_ = p;
    return r;
  }

  // The header at p into the buffer, unless the step that found p left it there.
  bool load(int p) {
    if (buffered_ == p) return true;
    buffered_ = hdr_read(run_, p) ? p : 0;
    return buffered_ == p;
  }

  int show(int p) {
    if (board_from_argument_) {
      read_board_ = board_find_name(run_, run_.arg1);
      board_mode_now_ = board_mode(run_, read_board_);
      if (board_mode_now_ == BOARD_MODE_UNKNOWN) {
        io_report(io_, "Message board not found\n");
        return SHOW_UNKNOWN_BOARD;
      }
    }
    if (!load(p)) return SHOW_SKIPPED;
    const MsgHeader& h = mb_.hdr;
    if (h.has(MSG_DELETED)) return SHOW_SKIPPED;
    if (h.has(MSG_HIDDEN) && !caller_is_sysop(run_)) return SHOW_SKIPPED;
    if (!(board_rights(run_, h.board) & BOARD_READ)) return SHOW_SKIPPED;
    to_me_ = to_caller(run_);
    from_me_ = from_caller(run_);
    if (read_kind_ == READ_MAIL_CHECK) {
      if (to_me_ && !h.has(MSG_RECEIVED)) {
        if (mb_.marked_messages) mb_.marked_messages->set(static_cast<size_t>(p - 1));
        msg_show_header(run_);
        found_any_ = true;
      }
      return SHOW_NEXT;
    }
    if (board_mode_now_ == BOARD_MODE_ALL) {
      if (!mb_.combined_boards || !mb_.combined_boards->test(static_cast<size_t>(h.board) - 1)) return SHOW_SKIPPED;
    } else if (h.board != read_board_) {
      return SHOW_SKIPPED;
    }
    if (board_mode_now_ == BOARD_MODE_MAIL) {
      bool wanted = read_mode_ == 'B'                       ? (to_me_ || from_me_)
                    : read_mode_ == 'F'                     ? from_me_
                    : (read_mode_ == 'T' || read_mode_ == 'M') ? to_me_
                                                            : false;
      if (!wanted) return SHOW_SKIPPED;
    }
    if (h.has(MSG_PRIVATE) && !caller_is_sysop(run_) && !to_me_ && !from_me_) return SHOW_SKIPPED;
    found_any_ = true;
    int key;
    {
      IoScope keys(io_);
      display_keys(keys, io_);
      key = msg_show_header(run_);
      if (!key && reading()) key = msg_show_text(run_);
    }
    if (key == 'N') return SHOW_NEXT;
    if (key == 'S') return SHOW_STOP;
    return after_display(p);
  }

  int after_display(int p) {
    MsgHeader& h = mb_.hdr;
    if (!reading()) {
      if (pause_flag_ && prompt_yes_no(io_, "Mark this message <y,N>? ", 0) == 1 && mb_.marked_messages)
        mb_.marked_messages->set(static_cast<size_t>(p - 1));
      return SHOW_NEXT;
    }
    UserRecord& user = run_.user;
    if (!mb_.chain_mode && user.high_msg_read() < h.msg_number) user.set_high_msg_read(h.msg_number);
    if (to_me_ && !h.has(MSG_RECEIVED)) {
      user.set_msgs_received(static_cast<uint16_t>(user.msgs_received() + 1));
      h.msg_flags |= MSG_RECEIVED;
    }
    if (h.read_count < 0xFFFF) ++h.read_count;
    hdr_write(run_, p);
    if (!pause_flag_) return SHOW_NEXT;

    bool sysop = caller_is_sysop(run_);
    std::string prompt = "\n", keys;
    if (!mb_.chain_mode && h.has(MSG_HAS_REPLIES) && replies_offered_) {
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
        chain_start_at(p);
        return SHOW_REPLIES;
      case '-': return SHOW_PARENT;
      case 'A': return SHOW_AGAIN;
      case 'F':
        forward_message(run_, p);
        after_write();
        return SHOW_AGAIN;
      case 'R':
        reply_to_message(run_, p);
        after_write();
        return SHOW_AGAIN;
      case 'D':
        delete_message_ask(run_, p);
        after_write();
        return SHOW_NEXT;
      case 'S': return SHOW_STOP;
      default: break;  // N or ENTER
    }
    bool mail = board_mode_now_ == BOARD_MODE_MAIL;
    if (to_me_ && ((run_.config.system.option_flags & OPT_REPLY_OFFER) || mail) &&
        prompt_yes_no(io_, "Reply to this message <y,N>? ", 0) == 1) {
      reply_to_message(run_, p);
      after_write();
      return SHOW_AGAIN;
    }
    if ((((to_me_ || from_me_) && (run_.config.system.option_flags & OPT_DELETE_OFFER)) || mail) &&
        !h.has(MSG_DELETED)) {
      delete_message_ask(run_, p);
      after_write();
    }
    return SHOW_NEXT;
  }

  // After a reply, forward or delete: the buffer holds what they left, and a
  // saved reply has reopened the base, which ends any chain.
  void after_write() {
    buffered_ = 0;
    if (!mb_.chain_mode) mb_.current_board = read_board_;
  }

  // ---- reply chains -------------------------------------------------------

  int after_next(int p) {
    if (mb_.chain_mode) return next_reply(p);
    if (p == last_shown_ && reading() && pause_flag_ && load(p) && mb_.hdr.has(MSG_HAS_REPLIES) &&
        prompt_yes_no(io_, "\nMessage has replies, read now <y,N>? ", 0) == 1) {
      chain_start_at(p);
      return next_reply(p);
    }
    return p + 1;
  }

  void chain_start_at(int p) {
    mb_.chain_mode = true;
    chain_start_ = p;
    if (!load(p)) return;
    mb_.current_board = mb_.hdr.board;
    if (mb_.reply_chain) {
      mb_.reply_chain->clear();
      mb_.reply_chain->append(mb_.hdr.msg_number);
    }
  }

  void chain_end() {
    mb_.chain_mode = false;
    mb_.current_board = read_board_;
  }

  int next_reply(int p) {
    chain_forward_ = true;
    for (int q = p + 1; q <= mb_.msg_count;) {
      q = board_next(run_, q);
      if (q == -1) break;
      buffered_ = q;
      const MsgHeader& h = mb_.hdr;
      if (h.has(MSG_DELETED) || h.has(MSG_HIDDEN) || h.reply_to == 0 || !mb_.reply_chain ||
          mb_.reply_chain->find(h.reply_to) == 0) {
        ++q;
        continue;
      }
      if (!mb_.reply_chain->find(h.msg_number)) mb_.reply_chain->append(h.msg_number);
      return q;
    }
    chain_end();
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
    if (mb_.chain_mode) {
      NumberList* chain = mb_.reply_chain ? &*mb_.reply_chain : nullptr;
      if (!chain || chain->count() == 0) {
        chain_error(0);
      } else {
        if (chain_forward_) chain->pop();
        uint16_t n = chain->pop();
        chain_forward_ = false;
        if (chain->count() == 0) chain_end();
        int found = msg_find_number(run_, n, FIND_EXACT);
        buffered_ = 0;
        if (found == -1) {
          chain_error(n);
        } else if (int q = board_prev(run_, found); q != -1) {
          buffered_ = q;
          if (shown_) shown_->clear(static_cast<size_t>(q - 1));
          return q;
        }
      }
    } else {
      if (shown_) shown_->clear(static_cast<size_t>(p - 1));
      if (load(p)) {
        int found = msg_find_number(run_, mb_.hdr.reply_to, FIND_EXACT);
        buffered_ = 0;
        if (found != -1) {
          if (int q = board_prev(run_, found); q != -1) {
            buffered_ = q;
            if (shown_) shown_->clear(static_cast<size_t>(q - 1));
            return q;
          }
        }
      }
    }
    buffered_ = 0;
    load(p);
    return p;
  }

  int stop() {
    if (!mb_.chain_mode) return mb_.msg_count + 1;
    term_puts(io_, "\n\n** REPLY CHAIN ABORTED **\n\n");
    chain_end();
    return chain_start_ + 1;
  }

  MsgRun& run_;
  Io& io_;
  MsgBase& mb_;
  int read_kind_;
  int read_board_ = 0;
  int board_mode_now_ = 0;
  char read_mode_ = 0;
  bool board_from_argument_ = true;
  bool pause_flag_ = false;
  bool replies_offered_ = false;
  int chain_start_ = 0;
  bool chain_forward_ = false;
  int last_shown_ = 0;
  bool found_any_ = false;
  bool to_me_ = false, from_me_ = false;
  int back_to_ = 0;   // where the last back step went
  int buffered_ = 0;  // the position whose header is in the buffer, 0 = not known
  std::optional<BitMap> shown_;
  char find_by_ = 0;
  std::string find_text_;
  PackedDate find_date_;
};

}  // namespace

void mail_check(MsgRun& run) { Reader(run, READ_MAIL_CHECK).mail_check(); }

void scan_command(MsgRun& run) { Reader(run, READ_SCAN).scan_or_read(); }

void read_command(MsgRun& run) { Reader(run, READ_READ).scan_or_read(); }

}  // namespace marlin
