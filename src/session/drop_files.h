// The door files that programs written for other hosts expect, written
// before every external program: DOOR.SYS (the 52-line form), DOOR32.SYS and
// CHAIN.TXT. All three are made from one set of values of the call, so a door
// gets the same caller, time left, terminal and node whichever file it reads.
// They go to a directory of the node's own, NODE<n>/ in the system directory,
// so that a door at one node never reads the caller of another.
#pragma once

#include <string>

#include "platform/datetime.h"

namespace marlin {

struct Bbs;

// What the drop files tell of the call.
struct DoorInfo {
  std::string system_name;
  std::string sysop_name;
  std::string home_dir;   // the system directory, ending in "/"
  std::string syslog;     // path of the system log
  bool remote = false;    // a caller on the line (not the sysop at the keyboard)
  int com_port = 0;       // 0 for a local session
  int baud = 0;           // 0 for a local session
  int node = 1;
  int record = 0;         // the caller's record number in the user log
  std::string name;       // as at logon
  std::string city_state;
  std::string phone;
  int privilege_level = 0;
  bool is_sysop = false;
  bool expert = false;
  bool ansi = false;
  int screen_lines = 24;
  int screen_width = 80;
  int total_logons = 0;
  int uploads = 0;
  int downloads = 0;
  int msgs_sent = 0;
  PackedDate last_call_date;  // the caller's call before this one
  PackedTime last_call_time;
  int seconds_left = 0;       // in the call; a call without a limit has 1400 minutes
  int logon_seconds = 0;      // time of day the call began, seconds since midnight
  int seconds_online = 0;     // seconds of this call so far
  std::string event_time = "00:00";  // next scheduled task, HH:MM; 00:00 = none
};

// The values of the current call.
DoorInfo door_info(Bbs& bbs);

// The texts of the three files, DOS text (CR LF after every line).
std::string door_sys_text(const DoorInfo& d);
std::string door32_sys_text(const DoorInfo& d);
std::string chain_txt_text(const DoorInfo& d);

// The node's directory of door files: NODE<n>/ in the system directory,
// ending in "/".
std::string drop_file_dir(const Bbs& bbs);

// Writes DOOR.SYS, DOOR32.SYS and CHAIN.TXT in drop_file_dir (made when
// missing), each replaced whole through write_file_atomic; a file that cannot
// be written is logged as "Can't create new <name> file". False when any of
// them failed.
bool write_drop_files(Bbs& bbs);

}  // namespace marlin
