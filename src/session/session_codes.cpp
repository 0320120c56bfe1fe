// The codes of the run itself: clearing the screen (126), the pause (128),
// a log line (129), an external program (140) and the exit with a code (141).
#include <string>

#include "io/io.h"
#include "io/prompt.h"
#include "io/serial.h"
#include "log/syslog.h"
#include "platform/leading_int.h"
#include "session/bbs.h"
#include "session/code_table.h"
#include "session/dispatch.h"
#include "session/external.h"
#include "session/fatal.h"
#include "session/port.h"

namespace marlin {

namespace {

// The decimal value of a text's leading digits; anything else reads as 0.
int leading_number(const std::string& text) {
  return leading_int_value(text, {.blanks = "", .signs = ""});
}

void exit_with_code(Bbs& bbs, const CodeCall& call) {
  local_clear(bbs.io);
  if (bbs.session.session_baud > 0 && bbs.io.port) {
    // The caller stays connected for whatever the batch file runs next.
    serial_set_control(bbs.io.port.get(), MODEM_CONTROL_AT_CLOSE, 3);
    port_close(bbs);
  }
  int code = leading_number(call.arg1);
  syslog_printf(bbs, "** EXIT WITH CODE %d BY MENU FUNCTION **\n", code);
  program_exit(bbs, code);
}

const CodeEntry SESSION_CODES[] = {
    {126, "clear screen", 0, [](Bbs& bbs, const CodeCall&) { dispatch_clear_screen(bbs); }},
    {128, "pause", 0, [](Bbs& bbs, const CodeCall&) { press_enter(bbs.io); }},
    // The text is the log line itself, never a format.
    {129, "log line", 0, [](Bbs& bbs, const CodeCall& call) { syslog_printf(bbs, "%s\n", call.arg1.c_str()); }},
    {140, "external program", CODE_COMMAND_LINE, [](Bbs& bbs, const CodeCall& call) { run_external(bbs, call.arg1); }},
    {141, "exit with code", 0, exit_with_code},
};

}  // namespace

std::span<const CodeEntry> session_code_entries() { return SESSION_CODES; }

}  // namespace marlin
