// The command line of marlin-modem.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace marlin {

struct ModemOptions {
  std::string telnet = "127.0.0.1:2323";  // telnet callers
  std::string raw;                        // raw TCP callers, off when empty
  std::string line = "marlin-com1.sock";  // the host's Unix-domain socket
  // How many host lines answer behind the one telnet port (a hunt group).
  // With more than one, `line` holds "%d" where each line's number goes.
  long lines = 1;
  std::string ip232;                      // the host over TCP, off when empty
  long speed = 9600;
  long hold_seconds = 60;
  // To try a host against the ways of other modems and bridges.
  std::string connect_suffix;  // after the speed in CONNECT, such as "/ARQ"
  bool ignore_dtr = false;
  long connect_delay_ms = 0;   // carrier this long before CONNECT
  // Calls one source address may make in a window; 0: no limit. Loopback
  // callers are exempt unless `limit_loopback`.
  long call_limit = 4;
  long call_window_seconds = 60;
  bool limit_loopback = false;
  std::string blocklist;       // the sysop's file of refused addresses, none when empty
  bool help = false;
  bool version = false;
};

extern const char* const MODEM_USAGE;

// The socket of line `number` (from 1): `line` with "%d" replaced by the
// number, or `line` itself when it has none.
std::string line_path(const ModemOptions& options, long number);

// Parses the arguments after the program name; an error text on failure.
std::optional<ModemOptions> parse_modem_options(const std::vector<std::string>& args,
                                                std::string& error);

}  // namespace marlin
