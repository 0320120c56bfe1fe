// The state of the run that every part of the system reads: how the caller
// came in, the limits of the call, the directories, the current function's
// arguments.
#pragma once

#include <cstdint>
#include <string>

namespace marlin {

constexpr int NO_TASK_MINUTES = 12000;

struct SessionState {
  // The command line (-B, -C, -E, -M, -N, -T).
  int session_baud = 0;      // 0 = local session
  int com_port = 1;
  int node_number = 1;
  int fixed_exit_code = 0;
  bool fixed_exit_code_given = false;
  bool verbose_modem = false;
  int task_minutes = 0;        // 0 = none

  // The directories.
  std::string home_dir;
  std::string work_dir;

  // The call: how the caller came in and who it is.
  bool remote_session = false;
  bool caller_online = false;
  bool user_is_sysop = false;
  uint32_t calls_to_date = 0;
  std::string connect_time;    // HH:MM:SS
  std::string sysop_name;
  std::string logon_name;      // the caller's name as it was at logon (%U)
  std::string last_caller_line;
  int last_exit_code = 0;
  // The caller's terminal where the line tells it (an SSH caller's
  // pseudo-terminal): type and window size; empty and 0 when not known.
  std::string caller_terminal_type;
  int caller_columns = 0;
  int caller_rows = 0;

  // The limits of the call.
  int session_time_limit = 0;  // minutes; 0 = no limit
  int minutes_to_task = NO_TASK_MINUTES;
  bool limit_cut_by_task = false;

  // The current function's arguments and the file it works on.
  std::string function_arg1;
  std::string function_arg2;
  // The text of the menu entry chosen last (a transfer names the protocol
  // it starts by it).
  std::string function_text;
  std::string area_path;
  std::string file_name;
  // Set while a transfer's protocol entry runs: its program gets the
  // caller's line as a plain byte stream, not a terminal.
  bool transfer_running = false;
  // Set when that program was ended because the caller's terminal never
  // answered it (the start watch of TRANSFER_START_SECONDS).
  bool transfer_not_started = false;
};

}  // namespace marlin
