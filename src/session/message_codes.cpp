/*
 * Connects the message commands to the dispatcher: each table entry is one instance of a template,
 * which builds the command's view of the run and passes both to msg_command. The offline mail
 * codes build the same view through message_run, with an empty argument.
 */
#include "session/message_codes.h"

#include "messages/msg_commands.h"
#include "platform/file_ops.h"
#include "session/bbs.h"
#include "session/code_table.h"
#include "session/logoff.h"
#include "session/save_user.h"
#include "users/user_log.h"

namespace marlin {

MsgRun message_run(Bbs& bbs, const std::string& arg1) {
  MsgRun run{bbs.io, bbs.config, bbs.session, bbs.user, bbs.msgbase, arg1, {}, {}, {}};
  // Holds a reference to bbs, which must therefore outlive the returned run.
  run.log_off = [&bbs] { log_off(bbs); };
  run.free_space = [](const std::string& path) { return free_disk_space(path); };
  return run;
}

namespace {

// The entry's message command on the board of the first argument.
template <MsgCommand command>
void message_code(Bbs& bbs, const CodeCall& call) {
  // Being a local object, it also saves when an EndCall leaves the command; declared first, it is
  // destroyed after the run.
  SaveUserAfter save(bbs);  // after every message command, whatever it did
  MsgRun run = message_run(bbs, call.arg1);
  msg_command(run, command);
}

const CodeEntry MESSAGE_CODES[] = {
    {70, "mail check", 0, message_code<mail_check>},
    {71, "message scan", 0, message_code<scan_command>},
    {72, "message read", 0, message_code<read_command>},
    {73, "message entry", 0, message_code<enter_message>},
    {74, "message delete", 0, message_code<delete_by_number>},
    {75, "message edit", 0, message_code<edit_message>},
    {76, "file merged as a message", 0, message_code<merge_file_message>},
    {78, "combined boards choice", 0, message_code<combined_settings>},
    {79, "combined boards list", 0, message_code<combined_list>},
};

}  // namespace

std::span<const CodeEntry> message_code_entries() { return MESSAGE_CODES; }

}  // namespace marlin
