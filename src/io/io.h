// The session I/O core (every character to and from the caller and the local
// screen, with the supervision of carrier, time limit and inactivity), the
// terminal output on top of it, and the BIOS-tick timers.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/terminal_settings.h"
#include "io/caller_keys.h"
#include "io/end_call.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace marlin {

struct SerialPort;

// ---- option codes -------------------------------------------------------
constexpr int IN_CHECK_CARRIER = 3;
constexpr int IN_STRIP_HIGH_BIT = 5;
constexpr int IN_TIMEOUT = 6;
constexpr int IN_TIMEOUT_MINUTES = 7;
constexpr int IN_UPPER_CASE = 9;
constexpr int IN_FILTER = 12;

constexpr int OUT_LINE_FEEDS = 5;
constexpr int OUT_UPPER_CASE = 6;
constexpr int OUT_PAUSE_MODE = 7;
constexpr int OUT_RESUME_KEY = 8;
constexpr int OUT_PAUSE_KEY = 9;
constexpr int OUT_FILTER = 10;
constexpr int OUT_NULLS = 11;
constexpr int OUT_LINES = 12;
constexpr int OUT_MASK = 13;
constexpr int OUT_ANSI = 14;
constexpr int OUT_IBM_GRAPHICS = 15;

constexpr int OPTION_SET = 0;
constexpr int OPTION_GET = 1;
// The value of a flag option that is on (off is 0).
constexpr int FLAG_ON = 0xFF;

constexpr int TIME_LIMIT_SENTINEL = 1400;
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

// The session I/O state: one for the run.
struct Io {
  Io(Clock& clock, Console& console);
  ~Io();

  Clock& clock;
  Console& console;
  // The caller's serial port while one is open; its one owner.
  std::unique_ptr<SerialPort> port;

  // Option tables, indexed by code (flags hold 0 or 0xFF).
  uint8_t in_flags[16] = {};
  int in_timeout_minutes = 0;
  uint8_t out_flags[16] = {};
  int out_pause_mode = -1;
  int out_resume_key = 17;
  int out_pause_key = 19;
  int out_nulls = 0;
  int out_lines = 0;

  // Filters and the key check (what input accepts, what output sends, and
  // whether output looks at the keyboard for the pause and stop keys).
  const char* input_filter = nullptr;
  const char* output_filter = nullptr;
  bool output_key_check = false;
  int char_delay = 0;  // units of 2 ms

  // Supervision: the time limit, the inactivity time-out, the logon limit.
  bool limit_running = false;
  bool two_minute_warning_given = false;
  Countdown limit_timer;
  TickTimer inactivity_timer;
  int inactivity_count = 0;
  bool logon_limit_running = false;  // the time allowed from connect to the end of logon
  TickTimer logon_timer;

  // Which side a key wait and a key check look at first (they alternate).
  bool output_poll_port = false;
  bool input_poll_port = false;
  CallerKeys caller_keys;  // escape sequences from the caller's terminal
  bool caller_utf8 = false;  // the caller's terminal speaks UTF-8 (TERM_UTF8)

  // The sysop's keyboard: the F1 and F2 hot keys and the escape key.
  Hook services_hook;
  Hook chat_hook;
  // How many times F1 or F2 gave a key wait its empty answer: a prompt can
  // tell the sysop's hot key from a caller who typed nothing.
  unsigned hot_key_answers = 0;
  int local_escape_pressed = 0;
  bool form_insert_mode = false;  // insert mode of the form engine's text fields

  // The ANSI renderer and the colours.
  AnsiParser ansi;
  int fg = 7, bg = 0, bright = 0, blink = 0;
  int local_fg = 7, local_bg = 1;  // configured local colours
  int line_width = 79;

  // The page pause.
  int page_length = 0, line_count = 1;
  bool paging = false;
  bool more_busy = false;  // a page pause is showing its prompt or waiting for its key
  std::string more_prompt;   // from the configuration

  // Whether output stands on the caller's screen that came after the last
  // key taken, on a line of its own (the echo of the key and the rest of its
  // line do not count): a result the caller has not had time to read, which
  // the menu does not clear before an ENTER (`output_unseen`).
  bool line_since_key = false;
  bool unseen_output = false;

  // Flushing and refreshing while output streams.
  uint32_t last_refresh_tick = 0;
  // The console's terminal is to be read at the next key check during
  // output; set at every flush (once a tick while output streams), so that
  // a listing does not read the terminal once every other character.
  bool console_look = true;
  int chars_since_tick_check = 0;  // output characters since the clock was read

  // Where this layer's log lines go (the system log, wired by the session);
  // the text carries its own line end. May be empty.
  std::function<void(const char* text)> syslog;
  // The system log's: a printer that could not be opened has been logged
  // (once a run, not at every line).
  bool printer_failure_logged = false;
};

// ---- options (the session I/O core) ------------------------------------
int input_option(Io& io, int mode, int code, int value);
int output_option(Io& io, int mode, int code, int value);
void set_input_filter(Io& io, const char* set);
void set_output_filter(Io& io, const char* set);
void reset_options(Io& io);

// ---- characters ----------------------------------------------------------
int session_putc(Io& io, int ch);
void session_puts(Io& io, const char* text);
int session_wait_key(Io& io);
int session_get_key(Io& io);
int session_poll_key(Io& io);
// A key has been taken: what was on the screen before it counts as seen.
void output_seen(Io& io);
// Whether output stands on the screen that no key has followed yet (see
// `Io::unseen_output`).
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
// The caller's terminal back to its own colours (ANSI callers): the last
// thing a call sends, so that a light terminal does not keep the board's.
void term_reset_attributes(Io& io);
void term_clear_screen(Io& io);
int term_putc(Io& io, int ch);
int term_puts(Io& io, const char* text);
int term_printf(Io& io, const char* format, ...) __attribute__((format(printf, 2, 3)));
int term_vprintf(Io& io, const char* format, va_list args);
void term_erase_line(Io& io);
void more_set_lines(Io& io, int n);
void more_off(Io& io);
void more_reset(Io& io);
int more_check(Io& io);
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
