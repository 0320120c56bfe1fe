// The session I/O core (every character to and from the caller and the local
// screen, with the supervision of carrier, time limit and inactivity), the
// terminal output on top of it, and the BIOS-tick timers.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/terminal_settings.h"
#include "io/caller_keys.h"
#include "io/end_call.h"
#include "io/switches.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace marlin {

struct SerialPort;

constexpr int TIME_LIMIT_SENTINEL = 1400;
// How long after a single-key answer an ENTER still belongs to it: less
// than anyone takes to read the next question and answer it.
constexpr uint32_t ENTER_AFTER_CHOICE_TICKS = 10;
constexpr int KEY_F1 = 187;  // 128 + scan code 59
constexpr int KEY_F2 = 188;

// A countdown on the tick count. `seen` is the count at the last look: when
// the count has gone down since, midnight has passed and the wrap is over,
// even if nobody looked between midnight and the expiry.
struct TickTimer {
  uint32_t expiry = 0;
  uint16_t wrapped = 0;
  uint32_t seen = 0;
};

// A countdown that may span days (a time limit of 12000 minutes): the ticks
// left, less what has passed at each look. The wait between looks is short
// (the idle waits are bounded), so one midnight at most lies between two.
struct Countdown {
  uint64_t left = 0;
  uint32_t last_look = 0;
};

// Where the renderer is in an escape sequence from the caller's output.
enum class AnsiStatus {
  idle,         // plain text
  in_sequence,  // inside a sequence: its bytes are not shown
  completed,    // a sequence has just ended: it may be passed on to the caller
};

struct AnsiParser {
  uint8_t last = 0;
  bool in_sequence = false;
  char text[32] = {};
  int count = 0;
  AnsiStatus status = AnsiStatus::idle;
  int saved_row = 0, saved_col = 0;
};

struct Hook {
  std::function<void()> run;
  bool busy = false;
};

// The key a caller (or the sysop) pressed while output went out, as the
// output calls (session_putc, term_putc, term_puts, term_printf) return it:
// 0 when none came, the key check (OUTPUT_KEY_CHECK) is off, or a pause
// took it; else the key after the input conversions and filter, or 'S'
// answered at a page pause. A listing stops on it; a prompt takes it as its
// answer.
using OutputKey = int;

// Supervision of a call: the time limit, the inactivity time-out, the logon limit.
struct Supervision {
  bool limit_running = false;
  bool two_minute_warning_given = false;  // once a run
  Countdown limit_timer;
  TickTimer inactivity_timer;
  int inactivity_count = 0;
  bool logon_limit_running = false;  // the time allowed from connect to the end of logon
  TickTimer logon_timer;
};

// The caller's side of the keys: which side a key wait and a key check look
// at first (they alternate), the caller's escape sequences, UTF-8.
struct CallerSide {
  bool output_poll_port = false;
  bool input_poll_port = false;
  CallerKeys keys;     // escape sequences from the caller's terminal
  bool utf8 = false;   // the caller's terminal speaks UTF-8 (TERM_UTF8)
  // The last key a wait or poll gave was a decoded key (an arrow, a function
  // key: 128 + scan code), not a typed character: from 128 up the two share
  // their codes, and only a typed one is text.
  bool last_key_extended = false;
  // A single-key question took a key other than ENTER at this tick, with
  // nothing typed after it yet, and no field or line has taken a key since.
  // An ENTER that follows within ENTER_AFTER_CHOICE_TICKS ended that answer
  // (a caller used to lines presses it after every answer) and answers no
  // field or line after it.
  bool choice_answered = false;
  uint32_t choice_answer_tick = 0;
};

// The sysop's keyboard: the F1 and F2 hot keys and the escape key.
struct LocalKeyboard {
  Hook services_hook;
  Hook chat_hook;
  // How many times F1 or F2 gave a key wait its empty answer: a prompt can
  // tell the sysop's hot key from a caller who typed nothing.
  unsigned hot_key_answers = 0;
  int local_escape_pressed = 0;  // the last local key read was ESC
  bool form_insert_mode = false;  // insert mode of the form engine's text fields
};

// The screens: the ANSI renderer, the colours, the caller's line width.
struct Screens {
  AnsiParser ansi;
  int fg = 7, bg = 0, bright = 0, blink = 0;
  int local_fg = 7, local_bg = 1;  // configured local colours
  int line_width = 79;
};

// The page pause.
struct PagePause {
  bool on = false;
  int length = 0, line_count = 1;
  bool busy = false;   // showing its prompt or waiting for its key
  std::string prompt;  // from the configuration
};

// Flushing and refreshing while output streams.
struct OutputPacing {
  // Whether output stands on the caller's screen that came after the last
  // key taken, on a line of its own (the echo of the key and the rest of its
  // line do not count): a result the caller has not had time to read, which
  // the menu does not clear before an ENTER (`output_unseen`).
  bool line_since_key = false;
  bool unseen_output = false;

  uint32_t last_refresh_tick = 0;
  // The console's terminal is to be read at the next key check during
  // output; set at every flush (once a tick while output streams), so that
  // a listing does not read the terminal once every other character.
  bool console_look = true;
  int chars_since_tick_check = 0;  // output characters since the clock was read
  size_t run_chars_since_tick_check = 0;  // the same for characters sent in runs
};

// The session I/O state: one for the run, in named parts. Code outside io/
// reads the parts and changes them only through io's operations (and IoScope
// for a stretch of work); scripts/check_layers.sh holds it to that.
struct Io {
  Io(Clock& clock, Console& console);
  ~Io();

  Clock& clock;
  Console& console;
  // The caller's serial port while one is open; its one owner
  // (session_set_port).
  std::unique_ptr<SerialPort> port;

  InputSwitches in;
  OutputSwitches out;
  Supervision supervision;
  CallerSide caller;
  LocalKeyboard keyboard;
  Screens screen;
  PagePause page;
  OutputPacing pacing;

  // Where this layer's log lines go (the system log, wired by the session
  // through set_log_hook); the text carries its own line end. May be empty.
  std::function<void(const char* text)> syslog;
  // The system log's: a printer that could not be opened has been logged
  // (once a run, not at every line; first_printer_failure).
  bool printer_failure_logged = false;
};

// The caller's port (none: a local session from here on); the old one, if
// any, is closed by going.
void session_set_port(Io& io, std::unique_ptr<SerialPort> port);
// The operations the F1 and F2 keys of the local keyboard run.
void set_hot_keys(Io& io, std::function<void()> services, std::function<void()> chat);
// Forgets an ESC pressed at the local keyboard before now.
void forget_local_escape(Io& io);
// The configured local colours (foreground, background).
void set_local_colours(Io& io, int fg, int bg);
// Where the log lines go from here on (the system log's writer; a test's own).
void set_log_hook(Io& io, std::function<void(const char* text)> hook);
// True the first time a run it is asked: a printer that cannot be opened is
// logged once, not at every line.
bool first_printer_failure(Io& io);

// ---- characters ----------------------------------------------------------
OutputKey session_putc(Io& io, int ch);
void session_puts(Io& io, const char* text);
int session_wait_key(Io& io);
int session_get_key(Io& io);
int session_poll_key(Io& io);
// A key has been taken: what was on the screen before it counts as seen.
void output_seen(Io& io);
// Whether output stands on the screen that no key has followed yet (see
// `Io::pacing.unseen_output`).
bool output_unseen(const Io& io);

// ---- supervision and time ------------------------------------------------
void time_limit_start(Io& io, int minutes);
int time_left_warn(Io& io);
int time_left(Io& io);
void session_supervise(Io& io);
// The time a caller has from connect to the end of logon (name, password and
// registration together); when it is up the call ends as an input time-out
// does. 0 minutes: no limit.
void logon_limit_start(Io& io, int minutes);
void logon_limit_stop(Io& io);
void inactivity_arm(Io& io, bool one_minute);
void inactivity_check(Io& io);

void tick_timer_start(Clock& clock, TickTimer& t, uint32_t ticks);
bool tick_timer_expired(Clock& clock, TickTimer& t);
uint32_t tick_timer_left(Clock& clock, TickTimer& t);
void countdown_start(Clock& clock, Countdown& c, uint64_t ticks);
uint64_t countdown_left(Clock& clock, Countdown& c);
// Ticks left of the running time limit (0 when none runs).
uint64_t time_limit_ticks_left(Io& io);
// Returns after n ticks, blocking (not spinning) on the console and line.
void tick_wait(Io& io, uint32_t ticks);
// The longest single wait of an idle host: whatever is due further ahead is
// looked at again after it.
constexpr uint32_t IDLE_MAX_TICKS = TICKS_PER_MINUTE;
// Blocks until input may have arrived on the console or the line, or for
// `ticks` (one by default: the caller looks again after it); flushes output
// to the line and the screen first. A caller that knows when the next thing
// it watches falls due passes the ticks until then.
void io_idle(Io& io, uint32_t ticks = 1);
// The same, watching only the console.
void io_idle_console(Io& io, uint32_t ticks);
// Ticks until the supervision of a key wait can next act by itself (the
// time limit's minutes change, the inactivity timer runs out); at most
// IDLE_MAX_TICKS.
uint32_t supervision_ticks(Io& io);
// Flushes output to the line and redraws the local screen.
void io_flush(Io& io);

// ---- local keyboard ------------------------------------------------------
int local_key_waiting(Io& io);  // scan * 256 + character, 0 when none
int local_read_key(Io& io);     // extended keys as 128 + scan code

// ---- terminal output -----------------------------------------------------
int ansi_render(Io& io, int ch);
// The local text colour as the renderer draws it: foreground | bright | blink.
int current_foreground(const Io& io);
void term_set_colour(Io& io, int fg, int bg);
// The clear of the clear-screen function: the caller's own clear sequence
// (a user's terminal code, sent while there is carrier), then the screen
// cleared in the configured local colours and the page count started again.
void term_clear_in_local_colours(Io& io, std::string_view caller_clear);
// The caller's terminal back to its own colours (ANSI callers): the last
// thing a call sends, so that a light terminal does not keep the board's.
void term_reset_attributes(Io& io);
void term_clear_screen(Io& io);
OutputKey term_putc(Io& io, int ch);
OutputKey term_puts(Io& io, const char* text);
// A long text (a text file; NULs included) as term_putc of each character
// would show it, but in runs: plain characters and escape sequences go to
// the screen and the caller in pieces, with the key check once a piece, so
// a key typed meanwhile stops it within a run (at most 128 characters).
OutputKey term_write(Io& io, std::string_view text);
// The same to the end of the text, whatever keys come back (each is echoed
// as term_putc echoes it): text whose keys are not looked at.
void term_write_through(Io& io, std::string_view text);
OutputKey term_printf(Io& io, const char* format, ...) __attribute__((format(printf, 2, 3)));
OutputKey term_vprintf(Io& io, const char* format, va_list args);
void term_erase_line(Io& io);
void more_set_lines(Io& io, int n);
void more_set_prompt(Io& io, const std::string& prompt);
void more_off(Io& io);
void more_reset(Io& io);
OutputKey more_check(Io& io);
void apply_terminal_settings(Io& io, const TerminalSettings& settings);

// ---- local screen layout -------------------------------------------------
void local_session_window(Io& io);
void local_full_window(Io& io);
void local_status_line(Io& io, const char* text);
void local_bottom_line(Io& io, const char* text);
void local_clear(Io& io);
void local_screen_save(Io& io, std::vector<uint8_t>& buffer);
void local_screen_restore(Io& io, const std::vector<uint8_t>& buffer);

}  // namespace marlin
