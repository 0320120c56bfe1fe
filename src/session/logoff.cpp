/*
 * Ends a call and lists the earlier ones. end_of_call is the shared closing sequence, and its
 * steps depend on their order: whatever the caller must still receive goes out before the hang-up,
 * and the port closes after it. log_off wraps that sequence for a caller who chooses to leave,
 * then ends the run. The listing reads two record files side by side, taking call times from one
 * and names from the other. The table at the end ties these operations to their function codes.
 */
#include "session/logoff.h"

#include <string>
#include <vector>

#include "io/io.h"
#include "io/io_scope.h"
#include "io/prompt.h"
#include "io/serial.h"
#include "platform/datetime.h"
#include "log/syslog.h"
#include "menus/menu_engine.h"
#include "platform/record.h"
#include "session/bbs.h"
#include "session/caller_statistics.h"
#include "session/callers_log.h"
#include "session/code_table.h"
#include "session/dispatch.h"
#include "session/external.h"
#include "session/fatal.h"
#include "session/port.h"
#include "session/scripts.h"
#include "session/who_is_on.h"
#include "data/user_record.h"

namespace marlin {

namespace {

// Words of a command line; runs of spaces separate words.
std::vector<std::string> command_words(const std::string& line) {
  // A word is stored only once it has characters, so "touch  a b" gives three words and a blank
  // line gives none.
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  // The last word has no blank after it to end it.
  if (!word.empty()) words.push_back(word);
  return words;
}

const char* const LISTING_RULE =
    "==============================================================================\n";

}  // namespace

void restart_computer(Bbs& bbs) {
  syslog_printf(bbs, "** SYSTEM RESTART REQUESTED **\n");
  std::string command = bbs.env.get_or("MARLIN_REBOOT_COMMAND", "");
  // A program and its arguments apart by blanks, run without a shell: quotes
  // would reach the program as they stand, so a value with any is refused.
  if (command.find_first_of("\"'") != std::string::npos) {
    syslog_printf(bbs, "MARLIN_REBOOT_COMMAND not run: quotes are not understood; "
                       "give a program and its arguments apart by blanks\n");
    return;
  }
  std::vector<std::string> words = command_words(command);
  // An unset or blank command leaves only the logged request.
  if (words.empty()) return;
  // Only a negative result is logged; an exit code of the program itself is not.
  int code = run_program(bbs, words);
  if (code < 0) syslog_printf(bbs, "Can't run restart command %s\n", words[0].c_str());
}

void end_of_call(Bbs& bbs, bool run_script) {
  // A caller who has hung up gets no logoff script.
  bool carrier = bbs.io.port && serial_carrier(bbs.io.port.get());
  if (run_script && (!bbs.session.remote_session || carrier)) marlin::run_script(bbs, "LOGOFF.CMD");
  // Off before the output and hang-up below, which must run to their end even when the line is
  // already dead.
  set_switch(bbs.io, IN_CHECK_CARRIER, false);
  report_printf(bbs, "** CALL TERMINATED **\n");
  // Needs the line, so it comes before the hang-up.
  if (carrier) term_reset_attributes(bbs.io);
  who_clear(bbs);
  hang_up(bbs);
  local_full_window(bbs.io);
  // A baud rate of 0 marks a local session, whose port stays open.
  if (bbs.session.session_baud > 0) port_close(bbs);
  if (bbs.config.system.option_flags & OPT_REBOOT) restart_computer(bbs);
}

void log_off(Bbs& bbs) {
  // The status line operation is optional, so it is tested before the call.
  if (auto& status_line = dispatch_operations(bbs).status_line) status_line(bbs);
  end_of_call(bbs);
  menu_flush(bbs);
  local_clear(bbs.io);
  // Does not return, so the menu counts must be stored before it.
  program_exit(bbs, 1);
}

void list_callers(Bbs& bbs) {
  Io& io = bbs.io;
  File callers(home_path(bbs, "CALLERS.DAT"), "rb");
  File users(home_path(bbs, "USERLOG.DAT"), "rb");
  // Without either file nothing is shown, not even the hint.
  if (!callers || !users) return;
  const uint32_t n = record_count(callers.get(), CALLER_RECORD_SIZE);
  term_puts(io, LISTING_HINT);

  // Puts the listing's input and output settings back on each return below.
  IoScope listing(io);
  listing.stoppable_listing(bbs.user.terminal_lines());
  if (term_puts(io, "Date   Time   Name                      Location\n") || term_puts(io, LISTING_RULE))
    return;
  // The name and location of the last user record read: a record that names
  // no user of the log lists the previous line's.
  std::string name, location;
  // Record numbers start at 1 and new calls stand last: with three records the order is 3, 2, 1.
  // With none the loop is skipped.
  for (uint32_t i = n; i >= 1; --i) {
    uint8_t bytes[CALLER_RECORD_SIZE];
    if (!record_read(bytes, record_offset(i, CALLER_RECORD_SIZE), CALLER_RECORD_SIZE, callers.get())) continue;
    CallerRecord call = caller_record_from_bytes(bytes, sizeof bytes);
    const std::string date = date_text(call.date()).substr(0, 5), time = time_text(call.time()).substr(0, 5);
    uint8_t user[USER_RECORD_SIZE];
    // User number 0 has no record, and a number past the end of the log fails the read; both keep
    // the earlier name.
    if (call.user_number() != 0 &&
        record_read(user, record_offset(call.user_number(), USER_RECORD_SIZE), USER_RECORD_SIZE, users.get())) {
      UserRecord r = user_record_from_bytes(user, sizeof user);
      name = r.name();
      location = r.city_state();
    }
    // A true result means the caller stopped the listing, so the closing rule and the ENTER prompt
    // are left out.
    if (term_printf(io, "%-5s  %-5s  %-25s %s\n", date.c_str(), time.c_str(), name.c_str(), location.c_str())) return;
  }
  if (term_puts(io, LISTING_RULE)) return;
  more_off(io);
  press_enter(io);
}

namespace {

const CodeEntry LOGOFF_CODES[] = {
    {120, "log off", 0, [](Bbs& bbs, const CodeCall&) { log_off(bbs); }},
    {124, "caller statistics", 0, [](Bbs& bbs, const CodeCall&) { show_caller_statistics(bbs); }},
    {125, "callers list", 0, [](Bbs& bbs, const CodeCall&) { list_callers(bbs); }},
};

}  // namespace

std::span<const CodeEntry> logoff_code_entries() { return LOGOFF_CODES; }

}  // namespace marlin
