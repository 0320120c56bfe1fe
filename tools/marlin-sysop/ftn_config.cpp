#include "ftn_config.h"

#include <sstream>

#include "platform/leading_int.h"
#include "platform/text_utils.h"

namespace marlin {

namespace {

std::string addr(const FtnAddress& a) { return format_ftn_address(a); }

// Crashmail's own form of a node in NODE and ROUTE lines: always with the point.
std::string addr4(const FtnAddress& a) {
  return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) + "." +
         std::to_string(a.point);
}

const char* const HEADER =
    "written by marlin-sysop ftn setup: run it again rather than editing this file\n";

// Bundles the hub sends: ZIP archives named by the day of the week.
const char* const BUNDLE_MASKS = "*.pkt *.PKT *.su? *.mo? *.tu? *.we? *.th? *.fr? *.sa? "
                                 "*.SU? *.MO? *.TU? *.WE? *.TH? *.FR? *.SA?";

}  // namespace

std::vector<std::string> FtnPaths::directories() const {
  return {dir,        dir + "/msg",     dir + "/msg/NETMAIL", inbound(),       inbound_unsecure(),
          outbound(), bad(),            dir + "/state",       log(),           binkd(),
          binkd() + "/partial",         crashmail(),          crashmail() + "/tmp",
          crashmail() + "/newpkt",      packets()};
}

std::string binkd_config_text(const FtnNetworkPlan& plan) {
  FtnPaths p{plan.dir};
  std::ostringstream o;
  o << "# binkd.cfg " << HEADER;
  o << "log " << p.log() << "/binkd.log\nloglevel 4\nconlog 0\n";
  o << "domain " << plan.domain << " " << p.outbound() << " " << plan.akas.front().zone << "\n";
  o << "address";
  for (const FtnAddress& a : plan.akas) o << " " << addr(a) << "@" << plan.domain;
  o << "\n";
  // binkd starts only with both names given.
  o << "sysname \"" << (plan.system_name.empty() ? "Marlin" : plan.system_name) << "\"\n";
  o << "sysop \"" << (plan.sysop.empty() ? "Sysop" : plan.sysop) << "\"\n";
  o << "location \"-\"\nnodeinfo 115200,TCP,BINKP\n";
  if (!plan.listen.empty()) o << "listen " << plan.listen << "\n";
  // The outbound is looked at every few seconds, so mail waiting for the
  // uplink (and a poll the cycle asked for) goes out soon.
  o << "rescan-delay 5\ncall-delay 5\ntry 10\nhold 10m\n";
  o << "pid-file " << p.binkd() << "/binkd.pid\n";
  o << "inbound " << p.inbound() << "\n";
  o << "inbound-nonsecure " << p.inbound_unsecure() << "\n";
  o << "temp-inbound " << p.binkd() << "/partial\n";
  o << "kill-dup-partial-files\nkill-old-partial-files 1d\nkill-old-bsy 12h\n";
  // Nothing from a system that did not give the password: no files sent to
  // it and every file it offers refused.
  o << "send-if-pwd\nskip unsecure !0 *\n";
  if (!plan.after_session.empty()) o << "exec \"" << plan.after_session << "\" " << BUNDLE_MASKS << "\n";
  for (const FtnLink& l : plan.links) {
    o << "# " << (l.uplink() ? "uplink" : "downlink") << "\n";
    o << "node " << addr(l.address) << "@" << plan.domain << " -md " << (l.uplink() ? l.host : "-") << " "
      << plan.password << "\n";
  }
  return o.str();
}

std::string crashmail_prefs_text(const FtnNetworkPlan& plan) {
  FtnPaths p{plan.dir};
  const FtnAddress& main = plan.akas.front();
  const FtnLink* uplink = nullptr;
  for (const FtnLink& l : plan.links)
    if (l.uplink()) uplink = &l;
  std::ostringstream o;
  o << "; crashmail.prefs " << HEADER;
  o << "SYSOP \"" << plan.sysop << "\"\n";
  o << "LOGFILE \"" << p.log() << "/crashmail.log\"\nLOGLEVEL 3\n";
  o << "DUPEFILE \"" << p.crashmail() << "/dupes\" 50000\nDUPEMODE KILL\nLOOPMODE LOG\n";
  o << "MAXPKTSIZE 50\nMAXBUNDLESIZE 100\n";
  o << "DEFAULTZONE " << main.zone << "\n";
  o << "INBOUND \"" << p.inbound() << "\"\n";
  o << "OUTBOUND \"" << p.outbound() << "\"\n";
  o << "TEMPDIR \"" << p.crashmail() << "/tmp\"\n";
  o << "CREATEPKTDIR \"" << p.crashmail() << "/newpkt\"\n";
  o << "PACKETDIR \"" << p.packets() << "\"\n";
  o << "STATSFILE \"" << p.crashmail() << "/stats\"\n";
  o << "FORCEINTL\nCHECKSEENBY\n";
  // The packer comes before the nodes that name it.
  o << "PACKER \"ZIP\" \"/usr/bin/zip -j -q %a %f\" \"/usr/bin/unzip -j -o -qq %a\" \"PK\"\n";
  for (const FtnAddress& a : plan.akas) o << "AKA " << addr4(a) << "\n";
  for (const FtnLink& l : plan.links) {
    o << "NODE " << addr4(l.address) << " \"ZIP\" \"" << plan.password << "\" PACKNETMAIL"
      << (l.uplink() ? "" : " HOLD") << "\n";
  }
  // Netmail for a downlink waits for its call; all other netmail goes
  // through the uplink.
  for (const FtnLink& l : plan.links) {
    if (l.uplink()) continue;
    o << "ROUTE \"" << addr4(l.address) << "\" \"" << addr4(l.address) << "\" " << addr4(main) << "\n";
    o << "CHANGE * " << addr4(l.address) << " Hold\n";
  }
  if (uplink) o << "ROUTE \"*:*/*.*\" \"" << addr4(uplink->address) << "\" " << addr4(main) << "\n";
  o << "NETMAIL \"NETMAIL\" " << addr4(main) << " MSG \"" << plan.dir << "/msg/NETMAIL\"\n";
  o << "AREA \"BAD\" " << addr4(main) << " MSG \"" << p.bad() << "\"\n";
  for (const FtnArea& a : plan.areas) {
    o << "AREA \"" << a.tag << "\" " << addr4(a.aka) << " MSG \"" << plan.dir << "/msg/" << upper(a.tag) << "\"\n";
    o << "EXPORT";
    for (const FtnLink& l : plan.links) o << " " << (l.uplink() ? "%" : "") << addr4(l.address);
    o << "\n";
  }
  return o.str();
}

FtnEarlierSetup read_earlier_setup(std::string_view text) {
  FtnEarlierSetup e;
  // Only the lines the setup writes itself, and none longer than it writes.
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() > 512) continue;
    std::istringstream words{std::string(line)};
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    if (w[0] == "listen" && w.size() == 2) e.listen = w[1];
    if (w[0] == "domain" && w.size() == 4) e.domain = w[1];
    if (w[0] == "node" && w.size() == 5 && w[2] == "-md") {
      e.password = w[4];
      if (w[3] == "-") {
        std::string a = w[1].substr(0, w[1].find('@'));
        if (std::optional<FtnAddress> d = parse_ftn_address(a)) e.downlinks.push_back(*d);
      }
    }
  }
  return e;
}

std::string check_ftn_password(std::string_view password) {
  // A packet holds eight characters of password; binkd reads a word and
  // splits it at commas; crashmail reads it between quotes.
  if (password.empty() || password.size() > 8) return "the password must be 1 to 8 characters";
  for (char c : password)
    if (c <= ' ' || c > '~' || c == '"' || c == ',' || c == '#' || c == ';' || c == '\\')
      return "the password may not hold blanks, quotes, commas, backslashes, # or ;";
  return {};
}

std::string check_ftn_path(std::string_view path) {
  if (path.empty() || path[0] != '/') return "the network directory must be an absolute path";
  for (char c : path)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'' || c == '#' || c == ';' || c == '\\' ||
        c == '%' || c == '*' || c == '?' || c == 0x7f)
      return "the path " + std::string(path) +
             " may not hold blanks, quotes, backslashes, #, ;, %, * or ? (binkd and crashmail read it)";
  return {};
}

bool parse_host_port(std::string_view text, std::string& host, int& port) {
  size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon > 253) return false;
  std::string_view h = text.substr(0, colon), n = text.substr(colon + 1);
  for (char c : h)
    if (!is_alnum(c) && c != '.' && c != '-') return false;
  LeadingInt v = leading_int(n, {.blanks = "", .signs = "", .cap = 65536});
  if (!v.digits || v.end != n.size() || v.value < 1 || v.value > 65535) return false;
  host = std::string(h);
  port = static_cast<int>(v.value);
  return true;
}

}  // namespace marlin
