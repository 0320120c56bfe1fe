// FTN.CFG: how this system takes part in a message network, in a small text
// file in the system directory with the rules of BOARDS.CFG but no sections:
//
//   # comments run to the end of the line; blank lines are nothing
//   address 2:5020/1042.7     this system's address (needed)
//   uplink 2:5020/1042        the hub all mail goes through
//   hub hub.example.org:24554 where the mailer calls the hub
//   origin My Board           the Origin line's text (else the system name)
//   netmail_level 100         privilege level that may write netmail (else 255)
//   dir /srv/marlin/FTN       the network directory (else FTN in the system
//                             directory; a relative path is taken from there)
//
// Each key at most once. The hub's session password is not kept here: only
// the mailer's and the tosser's own files hold it, readable by their owner.
//
// The network directory:
//   msg/<TAG>/   one directory of stored messages per echo (the tag upper-cased)
//   msg/NETMAIL/ netmail
//   inbound/ outbound/ bad/  the mailer's and the tosser's
//   binkd.cfg crashmail.prefs
//   state/       Marlin's own: export marks, the serial counter, the dupe index
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/ftn_address.h"

namespace marlin {

constexpr const char* FTN_SETTINGS_FILE = "FTN.CFG";
constexpr size_t FTN_SETTINGS_MAX_BYTES = 16 * 1024;
constexpr size_t FTN_ORIGIN_MAX = 50;
// Who may write netmail when FTN.CFG does not say: the sysop.
constexpr int FTN_DEFAULT_NETMAIL_LEVEL = 255;

struct FtnSettings {
  std::optional<FtnAddress> address;
  std::optional<FtnAddress> uplink;
  std::string hub_host;  // empty: not given
  uint16_t hub_port = 0;
  std::string origin;            // empty: the system name
  std::optional<int> netmail_level;
  std::string dir;               // empty: FTN under the system directory
};

// The file's text (DOS text). Nothing, with `error` as "line N: ...", for a
// text that breaks a rule.
std::optional<FtnSettings> parse_ftn_settings(std::string_view text, std::string* error = nullptr);
std::string ftn_settings_text(const FtnSettings& settings);

// What the glue works with: FTN.CFG of `home` with every default filled in.
struct FtnSystem {
  FtnSettings file;        // as written
  FtnAddress address;      // this system
  std::string origin;      // the Origin line's text
  int netmail_level = FTN_DEFAULT_NETMAIL_LEVEL;
  std::string dir;         // the network directory, absolute when home is
};

// FTN.CFG of the system directory `home`, with the defaults from CONFIG.DAT.
// Nothing, with `error` ("FTN.CFG line N: ...", "FTN.CFG: ..."), when the
// file is missing, damaged or gives no address.
std::optional<FtnSystem> read_ftn_system(const std::string& home, std::string* error = nullptr);

// The directory of stored messages of an echo under the network directory
// (DIR/msg/TAG, the tag upper-cased), of netmail, and of Marlin's state.
std::string ftn_echo_dir(const std::string& dir, std::string_view tag);
std::string ftn_netmail_dir(const std::string& dir);
std::string ftn_state_dir(const std::string& dir);

}  // namespace marlin
