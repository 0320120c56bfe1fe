// Waiting for a call: the waiting screen, the port and the modem made ready,
// then a wait for an incoming call, a key of the sysop or the time of the
// next scheduled task; a call's speed comes from the modem's connect reply.
#pragma once

#include <functional>
#include <string>

#include "session/logon.h"

namespace marlin {

struct Bbs;

// Ticks after which the idle screen may be blanked (about 4 minutes).
constexpr unsigned IDLE_TICKS = 4320;
// In the last minutes before a task the line is kept dropped.
constexpr int TASK_QUIET_MINUTES = 6;

enum class WaitEnd {
  connected,  // a caller is on the line; session_baud is the speed
  key,        // the sysop pressed a key; the port is closed
  task_due,   // the next task's time has come; the port is closed
  no_link,    // carrier came without a recognised connect reply
};

struct WaitResult {
  WaitEnd end = WaitEnd::no_link;
  int key = 0;  // for WaitEnd::key, as local_read_key gives it
};

// The speed of a modem's connect reply, 0 when it holds none of the replies
// recognised.
int connect_speed(const std::string& reply);

// One wait: the screen, the port and the modem, then the wait itself.
WaitResult wait_for_call(Bbs& bbs);

// How a call is logged on once the wait has one: (bbs, kind) -> the result
// of the logon.
using LogonFunction = std::function<int(Bbs&, int kind)>;

// The waiting loop of the run: chooses the next task, waits until a call is
// logged on with `logon` and returns its result; a due task and the key "E"
// end the run instead.
int wait_and_logon(Bbs& bbs, const LogonFunction& logon);
// The same with the system's logon.
int wait_and_logon(Bbs& bbs);

}  // namespace marlin
