// Everything one run of the host holds: the injected platform (clock, console,
// environment, the opener of the caller's line), the session I/O core, the
// session state, the configuration, the current user record and the state of
// each subsystem. The session's own operations take it as their first
// argument; each subsystem takes a context of references it defines itself
// (LogContext, UserContext, MenuContext, MessageContext, FileContext), which
// is built from the members of this name, so that a Bbs is passed where one
// is asked for.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/config.h"
#include "data/user_record.h"
#include "io/io.h"
#include "io/session_state.h"
#include "io/serial.h"
#include "files/transfer.h"
#include "menus/menu_engine.h"
#include "menus/menu_stack.h"
#include "messages/msgbase.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"
#include "scl/scl_run.h"
#include "session/caller_statistics.h"
#include "session/dispatch.h"
#include "session/sysop_console.h"
#include "session/tasks.h"
#include "users/user_log.h"

namespace marlin {

struct Bbs {
  // Wires the I/O layer's log lines to the system log and the menu engine's
  // hooks to the macros and the status line.
  Bbs(Clock& clock, Console& console, Environment& env);
  Bbs(const Bbs&) = delete;
  Bbs& operator=(const Bbs&) = delete;

  Clock& clock;
  Console& console;
  Environment& env;
  // Opens the line of COM port n (1 or 2); null when it cannot be opened.
  // Set by main from MARLIN_COM1/MARLIN_COM2, by tests to a fake line.
  std::function<std::unique_ptr<Line>(int com_port)> open_line;

  Io io;
  SessionState session;
  Config config;
  UserRecord user;  // the current user record
  UserLog userlog;
  MsgBase msgbase;
  MenuStack menus;
  MenuHooks menu_hooks;
  TransferHooks transfer_hooks;
  Operations operations;             // what each function code runs
  TaskSchedule tasks;                // the next scheduled task
  PreviousCall previous_call;        // the caller's last call before this one
  // The fatal error the run ended on, shown on standard error once the
  // console has closed (the log may be off, the screen is cleared).
  std::string fatal_message;
  SysopConsole sysop{console};       // the sysop console's windows and state
  SclState scl;                      // the scripts running now
  UniqueFd who_on;                   // this node's who-is-on file, held while a caller is on
  // The run's waits for other nodes' locks, logged at its end; set by main.
  LockStats* lock_stats = nullptr;
};

// A data file of the system directory, resolved on this disk.
std::string home_path(const Bbs& bbs, const std::string& dos_name);

}  // namespace marlin
