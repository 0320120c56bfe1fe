// marlin-sysop ftn setup: joins the system to a message network. Writes
// FTN.CFG (no password in it) and, in the network directory, binkd.cfg and
// crashmail.prefs (readable by their owner only: they hold the password) with
// an area for every board BOARDS.CFG maps to an echo, and makes the
// directories the two programs use. Run again after a board is mapped: what
// was given before (in FTN.CFG and the two files) is kept.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/ftn_address.h"
#include "platform/clock.h"

namespace marlin {

struct FtnSetupCommand {
  std::string home;
  std::optional<FtnAddress> address;
  std::optional<FtnAddress> uplink;
  std::string uplink_host;  // HOST:PORT
  std::vector<FtnAddress> downlinks;
  std::optional<std::string> password;
  std::string dir;      // the network directory; empty: FTN.CFG's, else FTN under home
  std::string listen;   // ADDR:PORT for binkd; empty: as before, else binkd's default
  std::string domain;   // the network's name for binkd; empty: as before, else fidonet
  // The program binkd runs after a session that brought mail: this
  // marlin-sysop (empty: no hook).
  std::string program;
};

// Parses the command's arguments (after "ftn setup"); false with `error`.
bool parse_ftn_setup_args(const std::vector<std::string>& args, FtnSetupCommand& command, std::string& error);

// Writes everything; 0, or 1 with the reason on `err`. `out` says what was
// written and what to do next. A board mapped to an echo sends from here on:
// the export's mark of a board new to the network is set at once (by an
// export run), so what the board held before stays local and what callers
// write after the setup goes out with the first cycle.
int run_ftn_setup(const FtnSetupCommand& command, Clock& clock, std::ostream& out, std::ostream& err);

}  // namespace marlin
