/*
 * Connects the script interpreter to the running session by filling a host with callbacks for file
 * names, error reports, macros, function codes, the screen and the printer. Code 127 reaches the
 * same function from a menu, and a script's own function calls go back through the dispatcher.
 */
#include "session/scripts.h"

#include "log/syslog.h"
#include "platform/dos_path.h"
#include "scl/scl_run.h"
#include "session/bbs.h"
#include "session/code_table.h"
#include "session/dispatch.h"
#include "session/macros.h"

namespace marlin {

void run_script(Bbs& bbs, const std::string& file) {
  SclHost host{bbs.io, bbs.scl, bbs.session.home_dir, {}, {}, {}, {}, {}, {}};
  host.resolve = [&bbs](const std::string& name) { return dos_resolve(bbs.env, bbs.session.home_dir, name); };
  host.report = [&bbs](const std::string& text) { report_printf(bbs, "%s", text.c_str()); };
  host.expand = [&bbs](std::string& line) { expand_macros(bbs, line, FUNCTION_ARG_MAX); };
  // The dispatcher takes its arguments from the session, so both are set before the call; they
  // replace those of the code that started the script.
  host.function = [&bbs](int code, const std::string& arg1, const std::string& arg2) {
    bbs.session.function_arg1 = arg1;
    bbs.session.function_arg2 = arg2;
    dispatch(bbs, code);
  };
  host.clear_screen = [&bbs] { dispatch_clear_screen(bbs); };
  host.print = [&bbs](const std::string& text) { return printer_write(bbs, text); };
  scl_run(host, file);
}

namespace {

// The dispatcher logs the script's name before and draws the status line after.
const CodeEntry SCRIPT_CODES[] = {
    {127, "script", CODE_LOG_ARG | CODE_STATUS_AFTER,
     [](Bbs& bbs, const CodeCall& call) { run_script(bbs, call.arg1); }, "SCL FILE"},
};

}  // namespace

std::span<const CodeEntry> script_code_entries() { return SCRIPT_CODES; }

}  // namespace marlin
