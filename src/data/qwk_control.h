// The small text files of a QWK packet: CONTROL.DAT (the system, the caller
// and the conferences, every line in the order readers expect), DOOR.ID
// (what the producing system takes from a reader) and TOREADER.EXT (the
// QWKE flags of each conference). DOS text: lines end in CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace marlin {

struct QwkConference {
  int number = 0;      // the board slot
  std::string name;
  bool writable = false;     // the caller may post replies there
  bool private_only = false; // a mail board: every message private
};

struct QwkControl {
  std::string system_name, place, phone, sysop;
  std::string bbsid;
  std::string date;  // MM-DD-YYYY
  std::string time;  // HH:MM:SS
  std::string user_name;
  uint32_t messages = 0;
  std::vector<QwkConference> conferences;
};

// CONTROL.DAT: system name, place, phone, "SYSOP, Sysop", "0,BBSID", the
// packet's date and time, the caller's name, an empty menu name, "0", the
// message count, the conference count less one, each conference's number
// and name, then the HELLO, NEWS and GOODBYE file names.
std::string qwk_control_dat(const QwkControl& control);

// DOOR.ID: the producer and its version; the system takes replies only, so
// it names no control commands.
std::string qwk_door_id(const std::string& version);

// TOREADER.EXT: "AREA n flags" for each conference: 'a' (all its messages
// come), 'O' where the caller may not post, 'P' where every message is
// private.
std::string qwk_toreader_ext(const std::vector<QwkConference>& conferences);

}  // namespace marlin
