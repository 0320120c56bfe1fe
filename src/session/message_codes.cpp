/*
 * Runs each message command over a view built for that one call, while a scope guard writes the
 * caller's record back.
 */
#include "session/message_codes.h"

#include "messages/msg_commands.h"
#include "platform/file_ops.h"
#include "session/bbs.h"
#include "session/dispatch.h"
#include "session/logoff.h"
#include "session/save_user.h"
#include "users/user_log.h"

namespace marlin {

// The log-off callback keeps a reference to the session, so the view must not outlive it.
MsgRun message_run(Bbs& bbs, const std::string& arg1) {
  MsgRun run{bbs.io, bbs.config, bbs.session, bbs.user, bbs.msgbase, arg1, {}, {}};
  run.log_off = [&bbs] { log_off(bbs); };
  run.free_space = [](const std::string& path) { return free_disk_space(path); };
  return run;
}

void message_register_operations(Bbs& bbs) {
  for (int code : {70, 71, 72, 73, 74, 75, 76, 78, 79}) {
    dispatch_register(bbs, code, [](Bbs& bbs, const CodeCall& call) {
      // Declared before the view, so it is destroyed last and saves once the command has finished
      // with the record.
      SaveUserAfter save(bbs);  // after every message command, whatever it did
      MsgRun run = message_run(bbs, call.arg1);
      msg_command(run, call.code);
    });
  }
}

}  // namespace marlin
