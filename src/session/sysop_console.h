// The sysop console: the status line that names the caller, the F1 services
// menu (the session access window, the sysop's editor programs, a text
// editor, a shell), the F2 chat and the caller's page (function code 123).
//
// It lives in the session layer because what it does is the session's own
// business: it reloads the user record and runs the configuration step, reads
// the task timer, and changes the limits of the call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit.h"

namespace marlin {

struct Bbs;

// The console's own state for the run.
struct SysopConsole {
  explicit SysopConsole(Console& console) : kit(console) {}
  Kit kit;
  std::vector<uint8_t> saved_screen;
  int saved_row = 0, saved_col = 0;
  bool saved_hidden = false;
  int saved_first = 12, saved_last = 13;
  // Set when the session access window changed the time limit; the chat
  // reads it.
  bool time_limit_changed = false;
  // Chats held in this run: a page tells from it whether the sysop came.
  unsigned chats = 0;
};

constexpr uint8_t STATUS_SEPARATOR = 186;  // a double vertical bar

// The text of the status line for the current user.
std::string status_line_text(const Bbs& bbs);
void status_line(Bbs& bbs);

void sysop_services(Bbs& bbs);  // F1
void chat(Bbs& bbs);            // F2
void page_sysop(Bbs& bbs);      // function code 123

// The session access window: the current user's privilege, AUTH flags and
// time limit in a form.
void session_access(Bbs& bbs);

// A kit failure: a fatal error naming the kit's error and the source line.
[[noreturn]] void window_error(Bbs& bbs, int line, int error);

// How a sysop's program has the console.
struct ConsoleRun {
  std::string note;                 // shown above the program first, when not empty
  std::string* last_dir = nullptr;  // receives the directory it was working in when it ended
  // Wait for ENTER once it has ended, before the console draws its screen
  // over what the program said last (the editors' "written" or their fault).
  bool wait_after = false;
};

// The text of that wait.
extern const char* const CONSOLE_RETURN_TEXT;

// Runs one of the sysop's programs on the local console (never on the
// caller's line), in `dir`, with the terminal handed over and taken back.
// The exit code, or -1 when the program cannot be found or started.
int run_sysop_program(Bbs& bbs, const std::vector<std::string>& words, const std::string& dir,
                      const ConsoleRun& how = {});

// Installs the F1 and F2 hooks and the status line. The console's codes, 23
// (quotation) and 123 (sysop page), are its entries in sysop_console.cpp.
void sysop_console_install(Bbs& bbs);

}  // namespace marlin
