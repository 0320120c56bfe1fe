// What the file subsystem (text files, areas, transfers) reaches of the run:
// the terminal, the configuration, the session state (the system directory,
// the current area) and the current user record. Built from anything that has
// these members under these names (the session's Bbs, a test's rig).
#pragma once

#include <concepts>
#include <type_traits>

#include "data/config.h"
#include "data/user_record.h"
#include "io/io.h"
#include "io/session_state.h"
#include "platform/environment.h"

namespace marlin {

struct FileContext {
  Io& io;
  const Config& config;
  SessionState& session;
  UserRecord& user;
  Environment& env;  // the drive letters of the names it opens

  FileContext(Io& io, const Config& config, SessionState& session, UserRecord& user, Environment& env)
      : io(io), config(config), session(session), user(user), env(env) {}
  template <typename Run>
    requires(!std::same_as<std::remove_cvref_t<Run>, FileContext>)
  FileContext(Run& run) : FileContext(run.io, run.config, run.session, run.user, run.env) {}
};

}  // namespace marlin
