/*
 * Turns the argument list into a ModemOptions, starting from the struct's defaults and overwriting
 * them as options appear. Flags are handled first in the loop; anything else takes the following
 * argument as its value, with numbers going through one range-checking helper. Rules that involve
 * several options are checked after the loop, so the order of arguments does not matter to them.
 * The first problem found ends the parse with an error text and no options.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>

#include "platform/leading_int.h"

namespace marlin {

// The text contains a literal %d, so it has to be printed as data and not used as a printf format.
// The defaults it quotes repeat the initial values in ModemOptions and the name pattern set for
// several lines; change them together.
const char* const MODEM_USAGE =
    "usage: marlin-modem [--telnet ADDR:PORT] [--raw ADDR:PORT] [--line PATH] [--lines N]\n"
    "                    [--ip232 ADDR:PORT] [--speed N] [--hold SECONDS]\n"
    "                    [--connect-suffix TEXT] [--ignore-dtr] [--connect-delay MS]\n"
    "                    [--call-limit CALLS[/SECONDS]] [--limit-loopback] [--blocklist PATH]\n"
    "A virtual Hayes modem: callers arrive over TCP and ring the host's line.\n"
    "  --telnet ADDR:PORT  accept telnet callers here (default 127.0.0.1:2323)\n"
    "  --raw ADDR:PORT     accept raw TCP callers here, bytes passed unchanged\n"
    "  --line PATH         the host's line, a Unix-domain socket (default marlin-com1.sock)\n"
    "  --lines N           N host lines behind the one telnet port, a caller ringing the\n"
    "                      first free line whose host is ready (default 1); their sockets\n"
    "                      are PATH with %d replaced by 1 to N (default marlin-com%d.sock)\n"
    "  --ip232 ADDR:PORT   the host's line over TCP as well\n"
    "  --speed N           the speed reported in CONNECT (default 9600)\n"
    "  --hold SECONDS      how long a call the host kept for its next run waits for it\n"
    "                      (default 60); a host gone without keeping it hangs it up\n"
    "Callers who call too often, and callers the sysop refuses:\n"
    "  --call-limit CALLS[/SECONDS]  calls one address may make in SECONDS (default\n"
    "                      4/60); the rest hear the line is busy; 0 turns it off\n"
    "  --limit-loopback    limit loopback callers too (they are exempt: a gateway on\n"
    "                      this machine calls from there and applies its own limit)\n"
    "  --blocklist PATH    refuse the addresses and networks listed in PATH (one a\n"
    "                      line, ADDRESS[/PREFIX], # comments); read again when it changes\n"
    "Behaving like other modems and bridges, to try a host against them:\n"
    "  --connect-suffix TEXT  added after the speed in CONNECT, such as /ARQ\n"
    "  --ignore-dtr        DTR from the host changes nothing (a bridge without DTR)\n"
    "  --connect-delay MS  carrier is reported MS milliseconds before CONNECT\n"
    "  --help              show this text\n"
    "  --version           show the version\n";

namespace {

// Accepts plain digits only, with no sign or blanks, and both bounds are inclusive. Nine digits at
// most keep the number within a 32-bit long. `value` is written before the range check, so after a
// false return it may hold a number out of range; the parser then gives up the whole result.
bool parse_long(const std::string& text, long low, long high, long& value) {
  if (text.empty() || text.size() > 9) return false;
  LeadingInt n = leading_int(text, {.blanks = "", .signs = ""});
  if (n.end != text.size()) return false;
  value = static_cast<long>(n.value);
  return value >= low && value <= high;
}

}  // namespace

std::string line_path(const ModemOptions& options, long number) {
  std::string path = options.line;
  size_t at = path.find("%d");
  // Only the first "%d" is replaced, which is why the parser insists on a single one when there
  // are several lines.
  if (at != std::string::npos) path.replace(at, 2, std::to_string(number));
  return path;
}

std::optional<ModemOptions> parse_modem_options(const std::vector<std::string>& args,
                                                std::string& error) {
  ModemOptions o;
  // Tells a path the user chose from the default, which gives way to a numbered pattern when there
  // are several lines.
  bool line_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      // Only noted here: parsing goes on, so a bad argument after --help still makes the whole
      // parse fail.
      o.help = true;
      continue;
    }
    if (a == "--version") {
      o.version = true;
      continue;
    }
    if (a == "--ignore-dtr") {
      o.ignore_dtr = true;
      continue;
    }
    if (a == "--limit-loopback") {
      o.limit_loopback = true;
      continue;
    }
    if (i + 1 >= args.size()) {
      error = a.rfind("--", 0) == 0 ? "option " + a + " needs a value" : "unknown argument " + a;
      return std::nullopt;
    }
    // Advancing `i` here consumes the value, so the loop does not read it as an option of its own.
    const std::string& v = args[++i];
    if (a == "--telnet") {
      o.telnet = v;
    } else if (a == "--raw") {
      o.raw = v;
    } else if (a == "--line") {
      o.line = v;
      line_given = true;
    } else if (a == "--lines") {
      if (!parse_long(v, 1, 64, o.lines)) {
        error = "--lines needs a number from 1 to 64";
        return std::nullopt;
      }
    } else if (a == "--ip232") {
      o.ip232 = v;
    } else if (a == "--speed") {
      if (!parse_long(v, 1, 10000000, o.speed)) {
        error = "--speed needs a number from 1 to 10000000";
        return std::nullopt;
      }
    } else if (a == "--connect-suffix") {
      bool printable = v.size() <= 20;
      // A space is refused too, as the lower bound is exclusive. Bytes above 127 fail whether char
      // is signed or not: they are either negative or too large.
      for (char c : v) printable = printable && c > ' ' && c < 127;
      if (!printable) {
        error = "--connect-suffix needs up to 20 printable characters";
        return std::nullopt;
      }
      o.connect_suffix = v;
    } else if (a == "--connect-delay") {
      if (!parse_long(v, 0, 60000, o.connect_delay_ms)) {
        error = "--connect-delay needs milliseconds from 0 to 60000";
        return std::nullopt;
      }
    } else if (a == "--call-limit") {
      size_t slash = v.find('/');
      // Without a slash `slash` is npos and substr takes the whole value, so "2" sets the calls
      // and leaves the window as it was. With "2/10" the calls are 2 and the window 10 seconds;
      // "4/" fails because the part after the slash is empty.
      std::string calls = v.substr(0, slash);
      bool ok = parse_long(calls, 0, 100, o.call_limit);
      if (ok && slash != std::string::npos)
        ok = parse_long(v.substr(slash + 1), 1, 86400, o.call_window_seconds);
      if (!ok) {
        error = "--call-limit needs CALLS from 0 to 100, or CALLS/SECONDS with SECONDS from 1 to 86400";
        return std::nullopt;
      }
    } else if (a == "--blocklist") {
      if (v.empty()) {
        error = "--blocklist needs a file";
        return std::nullopt;
      }
      o.blocklist = v;
    } else if (a == "--hold") {
      if (!parse_long(v, 0, 86400, o.hold_seconds)) {
        error = "--hold needs a number of seconds from 0 to 86400";
        return std::nullopt;
      }
    } else {
      error = "unknown argument " + a;
      return std::nullopt;
    }
  }
  if (o.lines > 1) {
    if (!line_given) o.line = "marlin-com%d.sock";
    // The first "%" must be that of the first "%d", and no other may follow. In "com%s%d.sock" the
    // "%d" is at 5 but the first "%" at 3; in "com%d-%d.sock" a second one is found at 6. Both are
    // refused.
    size_t at = o.line.find("%d");
    if (at == std::string::npos || o.line.find('%', at + 2) != std::string::npos ||
        o.line.find('%') != at) {
      error = "with --lines, --line needs one %d where the line's number goes";
      return std::nullopt;
    }
    if (!o.ip232.empty()) {
      error = "--ip232 serves one line; it cannot be used with --lines";
      return std::nullopt;
    }
  }
  // An empty --line is allowed when --ip232 is given, leaving TCP as the only way in for the host.
  if (o.line.empty() && o.ip232.empty()) {
    error = "no host line: give --line or --ip232";
    return std::nullopt;
  }
  return o;
}

}  // namespace marlin
