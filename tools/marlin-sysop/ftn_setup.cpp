/*
 * Joins a system to a message network, or renews that setup, by merging three sources: the
 * arguments, the settings file in the system directory and the binkd configuration of an earlier
 * run. Parsing comes first and fills a command whose values are already checked for form. The run
 * then resolves the directories, builds one network plan and turns it into the text of both
 * programs' configurations. Missing or refused input ends the run before a directory or file is
 * made, so a refusal leaves the earlier setup as it was.
 */
#include "ftn_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "data/board_settings.h"
#include "data/config.h"
#include "data/ftn_settings.h"
#include "data/user_record.h"
#include "ftn_config.h"
#include "messages/ftn_export.h"
#include "platform/atomic_file.h"
#include "platform/caller_text.h"
#include "platform/dos_path.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

// The whole of a small file, or nothing when there is none.
std::optional<std::string> read_small(const std::string& path, size_t max) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  // One byte more than `max` is asked for, so a longer file comes back as max + 1 bytes and no
  // more than that is held in memory.
  std::string bytes(max + 1, '\0');
  f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(f.gcount()));
  return bytes;
}

// A name that goes between double quotes in both files.
std::string quoted_safe(std::string text, const std::string& fallback) {
  // A quote or backslash would end or bend the quoted string in the configuration, so both become
  // an apostrophe: Joe "Ace" turns into Joe 'Ace'. The fallback stands in when nothing is left
  // after trimming, and longer names are cut to 36 bytes.
  text = caller_line(text);
  for (char& c : text)
    if (c == '"' || c == '\\') c = '\'';
  text = trim(text);
  return text.empty() ? fallback : text.substr(0, 36);
}

// A directory that is already there counts as success, which lets setup be run again. mkdir makes
// no parents, so callers must pass a parent before its children.
bool make_dir(const std::string& path, std::string& error) {
  if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    error = path + " is there but is not a directory";
    return false;
  }
  error = "cannot make " + path + ": " + std::strerror(errno);
  return false;
}

}  // namespace

// A repeated option overrides the one before it, except --downlink, which adds to the list. On
// false, `c` may be partly filled and should not be used. A missing address or password is no
// error here, since an earlier run may supply it.
bool parse_ftn_setup_args(const std::vector<std::string>& args, FtnSetupCommand& c, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string value;
    // Takes the next argument whatever it looks like, so "--password -" works, and moves `i` on so
    // that the loop does not read the value as an option.
    auto need = [&]() {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    if (a == "--address") {
      if (!need()) return false;
      if (!(c.address = parse_ftn_address(value))) return error = "--address takes Z:N/F[.P], not " + value, false;
    } else if (a == "--uplink") {
      if (!need()) return false;
      size_t at = value.find('@');
      std::string host;
      int port = 0;
      if (at == std::string::npos || !(c.uplink = parse_ftn_address(value.substr(0, at))) ||
          !parse_host_port(value.substr(at + 1), host, port))
        return error = "--uplink takes Z:N/F[.P]@HOST:PORT, not " + value, false;
      // Put together again from the parsed parts, so the text surely ends in a colon and a port;
      // run_ftn_setup splits it at the last colon.
      c.uplink_host = host + ":" + std::to_string(port);
    } else if (a == "--downlink") {
      if (!need()) return false;
      std::optional<FtnAddress> d = parse_ftn_address(value);
      if (!d) return error = "--downlink takes Z:N/F[.P], not " + value, false;
      c.downlinks.push_back(*d);
    } else if (a == "--password") {
      if (!need()) return false;
      if (value == "-") {
        // Kept off the command line, where other users of the machine see it.
        if (!std::getline(std::cin, value)) return error = "no password on standard input", false;
        // A line piped in with DOS line ends keeps its carriage return after getline, and that
        // would become part of the password.
        if (!value.empty() && value.back() == '\r') value.pop_back();
      }
      if (std::string why = check_ftn_password(value); !why.empty()) return error = why, false;
      c.password = value;
    } else if (a == "--dir") {
      if (!need()) return false;
      c.dir = value;
    } else if (a == "--listen") {
      if (!need()) return false;
      std::string host;
      int port = 0;
      // Host and port are parsed only as a check; the text is kept as it was typed.
      if (!parse_host_port(value, host, port)) return error = "--listen takes ADDR:PORT, not " + value, false;
      c.listen = value;
    } else if (a == "--domain") {
      if (!need()) return false;
      bool ok = !value.empty() && value.size() <= 8;
      for (char ch : value) ok = ok && (is_alnum(ch) || ch == '_' || ch == '-');
      if (!ok) return error = "--domain takes a name of 1 to 8 letters and digits", false;
      c.domain = lower(value);
    } else if (!a.empty() && a[0] == '-') {
      return error = "unknown option " + a, false;
    } else if (c.home.empty()) {
      c.home = a;
    } else {
      return error = "more than one system directory given", false;
    }
  }
  if (c.home.empty()) return error = "no system directory given", false;
  return true;
}

int run_ftn_setup(const FtnSetupCommand& c, Clock& clock, std::ostream& out, std::ostream& err) {
  auto fail = [&](const std::string& why) {
    err << "marlin-sysop: " << why << "\n";
    return 1;
  };
  char real[PATH_MAX];
  if (!::realpath(c.home.c_str(), real)) return fail("no system directory " + c.home);
  // The absolute path goes into files that other programs read, perhaps from another working
  // directory, where a relative one would not resolve.
  const std::string home = real;
  if (::access(dos_resolve(home, "CONFIG.DAT").c_str(), R_OK) != 0) return fail(home + " has no CONFIG.DAT");

  // What FTN.CFG says already, with what was given now put over it.
  FtnSettings settings;
  const std::string cfg_path = dos_resolve(home, FTN_SETTINGS_FILE);
  if (std::optional<std::string> text = read_small(cfg_path, FTN_SETTINGS_MAX_BYTES)) {
    std::string why;
    std::optional<FtnSettings> s = parse_ftn_settings(*text, &why);
    // A settings file that does not parse stops the run, so it is not written over with defaults.
    if (!s) return fail(std::string(FTN_SETTINGS_FILE) + " " + why);
    settings = *s;
  }
  if (c.address) settings.address = c.address;
  if (c.uplink) {
    settings.uplink = c.uplink;
    settings.hub_host = c.uplink_host.substr(0, c.uplink_host.rfind(':'));
    settings.hub_port = static_cast<uint16_t>(std::atoi(c.uplink_host.c_str() + c.uplink_host.rfind(':') + 1));
  }
  if (!c.dir.empty()) settings.dir = c.dir;
  if (!settings.address) return fail("no address: give --address Z:N/F[.P]");
  // With home /srv/bbs, an empty setting gives /srv/bbs/FTN, "net" gives /srv/bbs/net and "/net"
  // stays. Only this local value is made absolute: FTN.CFG keeps the setting as given.
  std::string dir = settings.dir.empty() ? home + "/FTN" : settings.dir[0] == '/' ? settings.dir : home + "/" + settings.dir;
  if (std::string why = check_ftn_path(dir); !why.empty()) return fail(why);
  FtnPaths paths{dir};

  FtnEarlierSetup earlier;
  // The earlier values come from the directory chosen just now. A new --dir without a binkd.cfg
  // therefore needs the password and any downlinks given again.
  if (std::optional<std::string> text = read_small(paths.binkd_cfg(), 256 * 1024)) earlier = read_earlier_setup(*text);

  FtnNetworkPlan plan;
  plan.dir = dir;
  plan.password = c.password.value_or(earlier.password);
  plan.listen = !c.listen.empty() ? c.listen : earlier.listen;
  plan.domain = !c.domain.empty() ? c.domain : !earlier.domain.empty() ? earlier.domain : "fidonet";
  if (plan.password.empty()) return fail("no password: give --password (the one the hub gave)");
  // The password may come from the earlier file, which the argument parser never checked.
  if (std::string why = check_ftn_password(plan.password); !why.empty()) return fail(why);
  if (settings.uplink && !settings.hub_host.empty())
    plan.links.push_back({*settings.uplink, settings.hub_host + ":" + std::to_string(settings.hub_port)});
  // Downlinks given now replace the whole earlier list. An empty host is what marks a link as a
  // downlink.
  for (const FtnAddress& d : c.downlinks.empty() ? earlier.downlinks : c.downlinks) plan.links.push_back({d, ""});
  if (plan.links.empty()) return fail("no uplink: give --uplink Z:N/F[.P]@HOST:PORT (or --downlink for a hub)");

  std::string why;
  std::optional<BoardSettings> boards = read_board_settings(home, &why);
  if (!boards) return fail(why);
  // The system's own address comes first; a board's own address is added once, however many boards
  // share it.
  plan.akas.push_back(*settings.address);
  for (const auto& [board, network] : boards->networks) {
    if (network.echo.empty()) continue;
    FtnAddress aka = network.address.value_or(*settings.address);
    plan.areas.push_back({network.echo, aka});
    bool known = false;
    for (const FtnAddress& a : plan.akas) known = known || a == aka;
    if (!known) plan.akas.push_back(aka);
  }

  Config config;
  config_load(config, dos_resolve(home, "CONFIG.DAT"));
  plan.system_name = quoted_safe(config.system.system_name, "Marlin");
  std::string sysop = "Sysop";
  if (std::optional<std::string> users = read_small(dos_resolve(home, "USERLOG.DAT"), USER_RECORD_SIZE);
      users && users->size() == USER_RECORD_SIZE)
    sysop = user_record_from_bytes(reinterpret_cast<const uint8_t*>(users->data()), users->size()).name();
  plan.sysop = quoted_safe(sysop, "Sysop");
  // The hook is one command line made of both paths, so it is left out if either fails the path
  // check. Setup still succeeds without it.
  bool hook = !c.program.empty() && check_ftn_path(c.program).empty() && check_ftn_path(home).empty();
  if (hook) plan.after_session = c.program + " ftn cycle " + home;

  // The network's directories come before the echo directories, which lie below them.
  for (const std::string& d : paths.directories())
    if (!make_dir(d, why)) return fail(why);
  for (const FtnArea& a : plan.areas)
    if (!make_dir(ftn_echo_dir(dir, a.tag), why)) return fail(why);

  AtomicWriteOptions secret;
  secret.private_file = true;
  secret.mode = 0600;
  // The first failure ends the chain and leaves its reason in `why`. Each file is replaced as a
  // whole, but files already written stay. FTN.CFG holds no password and so keeps the default
  // mode.
  if (!write_file_atomic(paths.binkd_cfg(), binkd_config_text(plan), &why, secret) ||
      !write_file_atomic(paths.crashmail_prefs(), crashmail_prefs_text(plan), &why, secret) ||
      !write_file_atomic(cfg_path, ftn_settings_text(settings), &why))
    return fail(why);

  if (std::optional<FtnSystem> system = read_ftn_system(home, &why)) {
    FtnExportResult r = ftn_export(home, *system, *boards, clock);
    // A failed export is only reported: the configuration is already written, so the exit code
    // stays 0.
    if (!r.ok) out << "The boards' export marks are not set yet (" << r.error << "): the first cycle sets them\n";
  }

  out << "This system is " << format_ftn_address(*settings.address) << " in " << dir << "\n";
  for (const FtnLink& l : plan.links)
    out << (l.uplink() ? "  uplink   " : "  downlink ") << format_ftn_address(l.address)
        << (l.uplink() ? " at " + l.host : std::string(" (calls in for its mail)")) << "\n";
  for (const FtnArea& a : plan.areas) out << "  echo     " << a.tag << "\n";
  if (plan.areas.empty()) out << "  no board is an echo yet: map one in BOARDS.CFG (echo TAG), then run this again\n";
  out << "Wrote " << cfg_path << ", " << paths.binkd_cfg() << " and " << paths.crashmail_prefs()
      << " (the last two readable by their owner only)\n";
  if (!hook) out << "binkd will not run the cycle after its sessions: a blank or quote in a path\n";
  return 0;
}

}  // namespace marlin
