// The mailer's and the tosser's configuration of a system in a message
// network: binkd.cfg (binkd moves the packets over TCP) and crashmail.prefs
// (crashmail tosses them into one directory of stored messages per echo and
// packs what is to go out), both written whole from one plan. The system is a
// leaf behind one hub, or a hub of its own downlinks, or both: everything it
// does not deliver itself is routed to the uplink, so no nodelist is needed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/ftn_address.h"

namespace marlin {

// A system the mail is exchanged with.
struct FtnLink {
  FtnAddress address;
  // Where binkd calls it (HOST:PORT); empty for a downlink, which calls in to
  // collect its mail (the mail waits for it on hold).
  std::string host;
  bool uplink() const { return !host.empty(); }
};

// An echo of a board: its area tag and the address its mail leaves from.
struct FtnArea {
  std::string tag;
  FtnAddress aka;
};

struct FtnNetworkPlan {
  std::string dir;                // the network directory, absolute
  std::vector<FtnAddress> akas;   // this system's addresses, its main one first
  std::vector<FtnLink> links;     // the uplink (at most one) and the downlinks
  std::string password;           // session and packet password of every link
  std::vector<FtnArea> areas;
  std::string listen;             // ADDR:PORT binkd listens on; empty: binkd's default
  std::string domain = "fidonet";
  std::string system_name;
  std::string sysop;
  // Run by binkd after a session that brought mail (the cycle); empty: none.
  std::string after_session;
};

// The files under the network directory that the two programs use beside
// the agreed ones (msg/, inbound/, outbound/, bad/, state/).
struct FtnPaths {
  std::string dir;
  std::string binkd_cfg() const { return dir + "/binkd.cfg"; }
  std::string crashmail_prefs() const { return dir + "/crashmail.prefs"; }
  std::string inbound() const { return dir + "/inbound"; }
  // Files of sessions without the password: binkd drops them (see skip),
  // and nothing is ever tossed from here.
  std::string inbound_unsecure() const { return dir + "/inbound/unsecure"; }
  std::string outbound() const { return dir + "/outbound"; }
  std::string bad() const { return dir + "/bad"; }
  std::string log() const { return dir + "/log"; }
  std::string binkd() const { return dir + "/binkd"; }
  std::string crashmail() const { return dir + "/crashmail"; }
  std::string packets() const { return dir + "/crashmail/packets"; }
  std::string cycle_lock() const { return dir + "/cycle.lock"; }
  // Every directory the programs expect to find.
  std::vector<std::string> directories() const;
};

std::string binkd_config_text(const FtnNetworkPlan& plan);
std::string crashmail_prefs_text(const FtnNetworkPlan& plan);

// What an earlier setup wrote into binkd.cfg that FTN.CFG does not hold
// (the password, the downlinks, the listening address, the domain), read
// back so that running the setup again needs none of it retyped.
struct FtnEarlierSetup {
  std::string password;
  std::vector<FtnAddress> downlinks;
  std::string listen;
  std::string domain;
};
FtnEarlierSetup read_earlier_setup(std::string_view binkd_cfg);

// Checks of what goes into the two files, where a blank, a quote or a
// comment sign would change what they say. Empty when fine, else why not.
std::string check_ftn_password(std::string_view password);
std::string check_ftn_path(std::string_view path);
// HOST:PORT (a host name or IPv4 address, a port 1..65535).
bool parse_host_port(std::string_view text, std::string& host, int& port);

}  // namespace marlin
