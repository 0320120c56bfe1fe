#include "session/drop_files.h"

#include <sys/stat.h>

#include <cstdio>

#include "io/io.h"
#include "log/syslog.h"
#include "platform/atomic_file.h"
#include "platform/datetime.h"
#include "session/bbs.h"

namespace marlin {

namespace {

constexpr int NO_LIMIT_MINUTES = 1400;  // what a call without a time limit tells a door

std::string mmddyy(const PackedDate& d) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d/%02d/%02d", d.month % 100, d.day % 100, d.year % 100);
  return b;
}

std::string hhmm(const PackedTime& t) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d:%02d", t.hour % 100, t.minute % 100);
  return b;
}

std::string hhmm(int seconds_of_day) {
  return hhmm(PackedTime{static_cast<uint8_t>(seconds_of_day / 3600 % 24),
                         static_cast<uint8_t>(seconds_of_day / 60 % 60), 0});
}

// "HH:MM:SS" (the call's connect time) as seconds since midnight; 0 when
// there is none.
int seconds_of(const std::string& hms) {
  const PackedTime t = time_from_text(hms);
  return (t.hour * 60 + t.minute) * 60 + t.second;
}

struct Lines {
  std::string text;
  Lines& operator<<(const std::string& l) {
    text += l;
    text += "\r\n";
    return *this;
  }
  Lines& operator<<(int n) { return *this << std::to_string(n); }
};

std::string yn(bool b) { return b ? "Y" : "N"; }
std::string bit(bool b) { return b ? "1" : "0"; }

}  // namespace

DoorInfo door_info(Bbs& bbs) {
  const SessionState& s = bbs.session;
  const UserRecord& u = bbs.user;
  DoorInfo d;
  d.system_name = bbs.config.system.system_name;
  d.sysop_name = s.sysop_name;
  d.home_dir = s.home_dir;
  if (d.home_dir.empty() || d.home_dir.back() != '/') d.home_dir += '/';
  d.syslog = home_path(bbs, "SYSLOG.TXT");
  d.remote = s.session_baud > 0;
  d.com_port = d.remote ? s.com_port : 0;
  d.baud = d.remote ? s.session_baud : 0;
  d.node = s.node_number;
  d.record = bbs.userlog.current;
  d.name = u.name();
  d.city_state = u.city_state();
  d.phone = u.phone_number();
  d.privilege_level = u.privilege_level();
  d.is_sysop = s.user_is_sysop;
  d.expert = (u.user_flags() & USER_EXPERT) != 0;
  d.ansi = (u.terminal_flags() & TERM_ANSI_COLOR) != 0;
  if (u.terminal_lines() > 0) d.screen_lines = u.terminal_lines();
  if (u.terminal_width() > 0) d.screen_width = u.terminal_width();
  d.total_logons = u.total_logons();
  d.uploads = u.files_uploaded();
  d.downloads = u.files_downloaded();
  d.msgs_sent = u.msgs_sent();
  d.last_call_date = bbs.previous_call.date;
  d.last_call_time = bbs.previous_call.time;
  if (bbs.io.supervision.limit_running) {
    d.seconds_left = static_cast<int>(time_limit_ticks_left(bbs.io) * 60 / TICKS_PER_MINUTE);
  } else {
    d.seconds_left = NO_LIMIT_MINUTES * 60;
  }
  d.logon_seconds = seconds_of(s.connect_time);
  DateTime now = bbs.clock.now();
  int now_seconds = (now.hour * 60 + now.minute) * 60 + now.second;
  if (!s.connect_time.empty()) d.seconds_online = (now_seconds - d.logon_seconds + 86400) % 86400;
  if (bbs.tasks.chosen && !bbs.tasks.time.empty()) d.event_time = bbs.tasks.time.substr(0, 5);
  return d;
}

std::string door_sys_text(const DoorInfo& d) {
  Lines l;
  l << "COM" + std::to_string(d.com_port) + ":"  // 1 the line
    << d.baud                                    // 2 speed of the call
    << 8                                         // 3 data bits
    << d.node                                    // 4 node
    << d.baud                                    // 5 speed of the port
    << "Y"                                       // 6 shown on the local screen
    << "N"                                       // 7 printer
    << "Y"                                       // 8 page bell
    << "Y"                                       // 9 caller alarm
    << d.name                                    // 10
    << d.city_state                              // 11
    << d.phone                                   // 12 home phone
    << d.phone                                   // 13 data phone
    << ""                                        // 14 password: never handed out
    << d.privilege_level                         // 15
    << d.total_logons                            // 16
    << mmddyy(d.last_call_date)                  // 17
    << d.seconds_left                            // 18
    << d.seconds_left / 60                       // 19
    << (d.ansi ? "GR" : "NG")                    // 20 graphics mode
    << d.screen_lines                            // 21
    << yn(d.expert)                              // 22
    << "1"                                       // 23 conferences
    << "1"                                       // 24 conference the door is run from
    << "00/00/00"                                // 25 expiry: none
    << d.record                                  // 26
    << "Z"                                       // 27 default protocol
    << d.uploads                                 // 28
    << d.downloads                               // 29
    << 0                                         // 30 kilobytes downloaded today
    << 9999                                      // 31 daily kilobyte limit: none
    << "00/00/00"                                // 32 birth date: not kept
    << d.home_dir                                // 33 system directory
    << d.home_dir                                // 34 text files directory
    << d.sysop_name                              // 35
    << d.name                                    // 36 alias
    << d.event_time                              // 37 next scheduled task
    << yn(d.remote)                              // 38 error-free connection
    << "N"                                       // 39 ANSI offered to a no-graphics caller
    << "N"                                       // 40 record locking
    << 7                                         // 41 default colour
    << 0                                         // 42 time credits
    << mmddyy(d.last_call_date)                  // 43 last new-files scan
    << hhmm(d.logon_seconds)                     // 44 time of this call
    << hhmm(d.last_call_time)                    // 45 time of the last call
    << 9999                                      // 46 daily file limit: none
    << 0                                         // 47 files downloaded today
    << 0                                         // 48 kilobytes uploaded
    << 0                                         // 49 kilobytes downloaded
    << ""                                        // 50 comment
    << 0                                         // 51 doors opened
    << d.msgs_sent;                              // 52 messages left
  return l.text;
}

std::string door32_sys_text(const DoorInfo& d) {
  Lines l;
  l << (d.remote ? 2 : 0)     // 1 comm type: 0 local, 2 telnet/socket
    << 0                      // 2 handle: the line is standard input and output
    << d.baud                 // 3
    << "Marlin 3.0a"          // 4 host
    << d.record               // 5
    << d.name                 // 6 real name
    << d.name                 // 7 handle
    << d.privilege_level      // 8
    << d.seconds_left / 60    // 9 minutes left
    << (d.ansi ? 1 : 0)       // 10 emulation: 0 ASCII, 1 ANSI
    << d.node;                // 11
  return l.text;
}

std::string chain_txt_text(const DoorInfo& d) {
  Lines l;
  l << d.record                                  // 1
    << d.name                                    // 2 alias
    << d.name                                    // 3 real name
    << ""                                        // 4 call sign
    << 0                                         // 5 age: not kept
    << "U"                                       // 6 sex: not kept
    << 0                                         // 7 gold
    << mmddyy(d.last_call_date)                  // 8
    << d.screen_width                            // 9 columns
    << d.screen_lines                            // 10 lines
    << d.privilege_level                         // 11
    << bit(d.is_sysop)                           // 12 co-sysop
    << bit(d.is_sysop)                           // 13 sysop
    << bit(d.ansi)                               // 14
    << bit(d.remote)                             // 15
    << d.seconds_left                            // 16
    << d.home_dir                                // 17 text files directory
    << d.home_dir                                // 18 data directory
    << d.syslog                                  // 19 system log
    << (d.remote ? std::to_string(d.baud) : "KB")  // 20 speed, KB for the keyboard
    << d.com_port                                // 21
    << d.system_name                             // 22
    << d.sysop_name                              // 23
    << d.logon_seconds                           // 24 call began, seconds since midnight
    << d.seconds_online                          // 25 seconds on so far
    << 0                                         // 26 kilobytes uploaded
    << d.uploads                                 // 27
    << 0                                         // 28 kilobytes downloaded
    << d.downloads                               // 29
    << "8N1"                                     // 30
    << d.baud                                    // 31 speed of the port
    << d.node;                                   // 32
  return l.text;
}

std::string drop_file_dir(const Bbs& bbs) {
  return home_path(bbs, "NODE" + std::to_string(bbs.session.node_number)) + "/";
}

bool write_drop_files(Bbs& bbs) {
  DoorInfo d = door_info(bbs);
  const std::string dir = drop_file_dir(bbs);
  // A directory that cannot be made shows as the files that cannot be written.
  (void)::mkdir(dir.c_str(), 0777);
  const std::pair<const char*, std::string> files[] = {
      {"DOOR.SYS", door_sys_text(d)}, {"DOOR32.SYS", door32_sys_text(d)}, {"CHAIN.TXT", chain_txt_text(d)}};
  bool all = true;
  for (const auto& [name, text] : files) {
    if (write_file_atomic(dir + name, text)) continue;
    syslog_printf(bbs, "Can't create new %s file\n", name);
    all = false;
  }
  return all;
}

}  // namespace marlin
