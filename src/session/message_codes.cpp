#include "session/message_codes.h"

#include "messages/msg_commands.h"
#include "platform/file_ops.h"
#include "session/bbs.h"
#include "session/dispatch.h"
#include "users/user_log.h"

namespace marlin {

void message_register_operations(Bbs& bbs) {
  for (int code : {70, 71, 72, 73, 74, 75, 76, 78, 79}) {
    dispatch_register(bbs, code, [](Bbs& bbs, int code) {
      MsgHooks hooks;
      hooks.log_off = [&bbs] { dispatch(bbs, 120); };
      hooks.free_space = [](const std::string& path) { return free_disk_space(path); };
      // The user record is saved whatever the command did, also when the
      // call ended inside it (the return point saves nothing of its own).
      struct SaveUser {
        Bbs& bbs;
        ~SaveUser() {
          try {
            user_save(bbs, bbs.userlog.current);
          } catch (...) {
          }
        }
      } save{bbs};
      msg_command(bbs, code, hooks);
    });
  }
}

}  // namespace marlin
