// The sysop's chat with the caller (F2) and the caller's page of the sysop
// (function code 123).
#include <algorithm>
#include <string>

#include "io/io.h"
#include "io/io_scope.h"
#include "io/prompt.h"
#include "log/syslog.h"
#include "messages/line_input_wrap.h"
#include "session/bbs.h"
#include "session/sysop_console.h"

namespace marlin {

namespace {

constexpr int PAGE_ROUNDS = 20;
constexpr int TONE1_MS = 200, TONE2_MS = 300;
constexpr const char* SUBJECT_MASK = "@u xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";

// Waits `ms`, the output sent first; keys are left where they are.
void pause_ms(Bbs& bbs, int ms) {
  io_flush(bbs.io);
  bbs.clock.sleep_ms(ms);
}

}  // namespace

void chat(Bbs& bbs) {
  if (!bbs.session.caller_online) return;
  ++bbs.sysop.chats;
  Io& io = bbs.io;
  const SystemConfig& sys = bbs.config.system;
  // What the chat switches off (the time limit, page pauses, the key check,
  // upper case and the filter), put back however it ends. The minutes left
  // are declared before the scope: a new limit set meanwhile replaces them.
  int minutes = time_left_warn(io);
  bool running = io.supervision.limit_running;
  IoScope switches(io);
  switches.on_exit([&io, &minutes, &running] { time_limit_start(io, running ? minutes : 0); });
  time_limit_start(io, 0);
  switches.paging_off().set(OUTPUT_KEY_CHECK, false).set(IN_UPPER_CASE, false).set(IN_FILTER, false);
  // Only a change made during this chat counts: one made in the form before
  // it is in the minutes just remembered.
  bbs.sysop.time_limit_changed = false;

  term_set_colour(io, sys.local_foreground, sys.local_background);
  syslog_printf(bbs, "%s\n", sys.chat_start_text.c_str());
  term_printf(io, "\n\n%s\n", sys.chat_start_text.c_str());

  // A width the caller's record cannot make useless.
  int terminal_width = bbs.user.terminal_width();
  if (terminal_width < 10 || terminal_width > 255) terminal_width = 80;
  const int width = terminal_width - 3;
  std::string carry;
  for (;;) {
    term_putc(io, '>');
    term_puts(io, carry.c_str());
    std::string line = carry;
    int n = line_input_wrap(io, line, width);
    if (bbs.sysop.time_limit_changed) {
      // The sysop set a new limit meanwhile: its minutes apply from now,
      // and the rest of the chat is not counted either.
      minutes = time_left(io);
      running = io.supervision.limit_running;
      time_limit_start(io, 0);
      bbs.sysop.time_limit_changed = false;
    }
    if (io.keyboard.local_escape_pressed) break;
    if (n >= width) line_wrap_word(io, line, carry);
    else carry.clear();
  }

  term_printf(io, "\n\n%s\n", sys.chat_end_text.c_str());
  syslog_printf(bbs, "%s\n", sys.chat_end_text.c_str());
}

void page_sysop(Bbs& bbs) {
  Io& io = bbs.io;
  const SystemConfig& sys = bbs.config.system;
  term_puts(io, "Enter Subject for Chat:\n>");
  char subject[64] = {};
  input_field(io, SUBJECT_MASK, subject);
  if (!subject[0]) return;
  syslog_printf(bbs, "Paged for Chat, Subj: %s\n", subject);
  term_puts(io, "\nPaging System Operator...\n");

  // No speaker here: the terminal's bell rings once a round for the tones.
  for (int round = 0; round < PAGE_ROUNDS; ++round) {
    if (local_key_waiting(io)) break;
    bool rang = false;
    if (sys.pager_tone1_hz != 0) {
      bbs.console.bell();
      rang = true;
    }
    pause_ms(bbs, TONE1_MS);
    if (local_key_waiting(io)) break;
    if (sys.pager_tone2_hz != 0 && !rang) bbs.console.bell();
    pause_ms(bbs, TONE2_MS);
  }
  // The sysop's key: F2 starts the chat through its hot key.
  const unsigned chats = bbs.sysop.chats;
  if (local_key_waiting(io)) local_read_key(io);
  else session_poll_key(io);
  // The page went unanswered (or the sysop waved it off): the caller is
  // told rather than left to wonder.
  if (bbs.sysop.chats == chats) term_puts(io, "\nThe sysop is not available just now. Please leave a message instead.\n");
}

}  // namespace marlin
