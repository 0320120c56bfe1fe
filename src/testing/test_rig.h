// A whole system below the session for tests of the subsystems: fake clock,
// headless console, fake environment, a temporary system directory, and the
// state of a run under the names the session's Bbs gives it, so that each
// subsystem's context is built from it as from a Bbs. The I/O layer's log
// lines go to SYSLOG.TXT of the directory. A fake line can be attached as the
// caller's port.
#pragma once

#include <memory>

#include "data/config.h"
#include "data/user_record.h"
#include "io/io.h"
#include "io/serial.h"
#include "io/session_state.h"
#include "log/syslog.h"
#include "menus/menu_engine.h"
#include "menus/menu_stack.h"
#include "messages/msgbase.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/fake_clock.h"
#include "platform/fake_line.h"
#include "platform/temp_dir.h"
#include "users/user_log.h"

namespace marlin {

struct RigRun {
  RigRun(Clock& clock, Console& console, Environment& env)
      : clock(clock), console(console), env(env), io(clock, console) {
    syslog_attach(*this);
  }
  RigRun(const RigRun&) = delete;
  RigRun& operator=(const RigRun&) = delete;

  Clock& clock;
  Console& console;
  Environment& env;
  Io io;
  SessionState session;
  Config config;
  UserRecord user;
  UserLog userlog;
  MsgBase msgbase;
  MenuStack menus;
  MenuHooks menu_hooks;
  std::unique_ptr<SerialPort> port;
};

// The fixtures of a whole system for tests, over the run state `Run` (RigRun
// here; the session's tests use it with their Bbs).
template <class Run>
struct BasicTestSystem {
  BasicTestSystem() : bbs(clock, console, env) {
    bbs.session.home_dir = dir.path();
    bbs.session.work_dir = dir.path();
    bbs.session.area_path = dir.path();
  }
  // Makes a fake line the caller's port (a remote call with carrier).
  FakeLine& attach_line() {
    line = std::make_unique<FakeLine>();
    session_set_port(bbs.io, serial_open_line(clock, *line, 1));
    return *line;
  }

  FakeClock clock;
  Console console;
  FakeEnvironment env;
  TempDir dir;
  std::unique_ptr<FakeLine> line;
  Run bbs;
};

using TestRig = BasicTestSystem<RigRun>;

}  // namespace marlin
