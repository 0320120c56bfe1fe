/*
 * Prints one screen of figures from the user record, the message base, the session and the call
 * before this one, then waits for ENTER.
 */
#include "session/caller_statistics.h"

#include "io/io.h"
#include "io/prompt.h"
#include "session/bbs.h"

namespace marlin {

void show_caller_statistics(Bbs& bbs) {
  Io& io = bbs.io;
  const UserRecord& u = bbs.user;
  const MsgBase& mb = bbs.msgbase;
  const std::string date = date_text(bbs.previous_call.date), time = time_text(bbs.previous_call.time);
  // A caller's base above the highest message gives 0, as the plain difference would wrap to a
  // huge unsigned number: highest 120 and base 100 give 20, base 130 gives 0.
  const unsigned new_messages = mb.new_msg_base > mb.high_msg ? 0u : unsigned(mb.high_msg - mb.new_msg_base);

  set_switch(io, OUT_PAUSE_MODE, PAUSE_ANY_KEY);
  // calls_to_date is shown one higher, so 70000 appears as 70001; the cast matches %lu whatever
  // the field's type.
  term_printf(io, "\nYou are Caller#..........: %lu\n", static_cast<unsigned long>(bbs.session.calls_to_date) + 1);
  term_printf(io, "Last Call Date...........: %s\n", date.c_str());
  term_printf(io, "Last Call Time...........: %s\n", time.c_str());
  // This line and the next show one less than the record holds, so a stored 1 appears as 0.
  term_printf(io, "Your Total Logons........: %d\n", u.total_logons() - 1);
  term_printf(io, "Times Called Today.......: %d\n", u.calls_today() - 1);
  term_printf(io, "Active Messages..........: %d\n", mb.msg_count);
  term_printf(io, "System Lowest Message#...: %u\n", unsigned(mb.low_msg));
  term_printf(io, "System Highest Message#..: %u\n", unsigned(mb.high_msg));
  term_printf(io, "Highest Message# Read....: %u\n", unsigned(mb.new_msg_base));
  term_printf(io, "New Messages.............: %u\n", new_messages);
  term_printf(io, "Messages Sent............: %u\n", unsigned(u.msgs_sent()));
  term_printf(io, "Messages Received........: %u\n", unsigned(u.msgs_received()));
  term_printf(io, "Files Uploaded...........: %u\n", unsigned(u.files_uploaded()));
  term_printf(io, "Files Downloaded.........: %u\n", unsigned(u.files_downloaded()));
  term_printf(io, "Privilege Level..........: %d %s\n", u.privilege_level(),
              u.privilege_level() == 255 ? "(SYSOP)" : "");
  term_printf(io, "Time Limit...............: %d mins %s\n", bbs.session.session_time_limit,
              bbs.session.session_time_limit == 0 ? "(No Limit)" : "");
  press_enter(io);
}

}  // namespace marlin
