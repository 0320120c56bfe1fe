#include "session/waiting.h"

#include <string_view>

#include "io/io.h"
#include "io/modem.h"
#include "io/serial.h"
#include "platform/datetime.h"
#include "log/syslog.h"
#include "platform/text_utils.h"
#include "session/bbs.h"
#include "data/config.h"
#include "session/fatal.h"
#include "session/port.h"
#include "session/tasks.h"
#include "session/waiting_screen.h"

namespace marlin {

namespace {

// Connect replies in the order they are tried; the first found decides.
// Longer texts come first, and a speed counts only where no digit follows,
// so that "CONNECT 12000" is not taken for 1200; whatever follows the
// speed ("/ARQ", " V42BIS") is the modem's business.
struct ConnectReply {
  const char* text;
  int speed;
};
constexpr ConnectReply CONNECT_REPLIES[] = {
    {"CONNECT 115200", 115200}, {"CONNECT 57600", 57600}, {"CONNECT 38400", 38400},
    {"CONNECT 33600", 33600},   {"CONNECT 31200", 31200}, {"CONNECT 28800", 28800},
    {"CONNECT 26400", 26400},   {"CONNECT 24000", 24000}, {"CONNECT 21600", 21600},
    {"CONNECT 19200", 19200},   {"CONNECT 16800", 16800}, {"CONNECT 14400", 14400},
    {"CONNECT 12000", 12000},   {"CONNECT 9600", 9600},   {"CONNECT 2400", 2400},
    {"CONNECT 1200", 1200},     {"CONNECT\r", 300},
};

// Characters of the modem's reply read after carrier came up.
constexpr int CONNECT_REPLY_MAX = 30;

bool preset_speed(int baud) { return baud == 300 || baud == 1200 || baud == 2400 || baud == 9600; }

// A modem line whose modem has gone (restarted, or refused this host) is
// opened again, first after a quarter of a second, then at longer spaces up
// to two seconds; the outage is logged once.
constexpr uint32_t LINE_RETRY_FIRST_TICKS = 5;
constexpr uint32_t LINE_RETRY_MAX_TICKS = 36;

struct LineRetry {
  bool waiting = false;
  uint32_t space = LINE_RETRY_FIRST_TICKS;
  TickTimer timer;
};

void line_options(Bbs& bbs) {
  set_switch(bbs.io, IN_CHECK_CARRIER, false);
  set_switch(bbs.io, IN_UPPER_CASE, true);
}

// One step of waiting for a lost line; true once it is back.
bool reconnect_line(Bbs& bbs, LineRetry& r) {
  if (!r.waiting) {
    r.waiting = true;
    r.space = LINE_RETRY_FIRST_TICKS;
    tick_timer_start(bbs.clock, r.timer, r.space);
    local_bottom_line(bbs.io, "WAITING FOR THE MODEM");
    syslog_printf(bbs, "** MODEM LINE LOST, RECONNECTING **\n");
    return false;
  }
  if (!tick_timer_expired(bbs.clock, r.timer)) return false;
  port_close(bbs);
  port_open(bbs);
  line_options(bbs);
  if (serial_line_lost(bbs.io.port.get())) {
    r.space = r.space * 2 > LINE_RETRY_MAX_TICKS ? LINE_RETRY_MAX_TICKS : r.space * 2;
    tick_timer_start(bbs.clock, r.timer, r.space);
    return false;
  }
  r.waiting = false;
  return true;
}

// Screen, port and modem made ready for a call (steps before the loop).
void prepare_line(Bbs& bbs) {
  SerialPort* port = bbs.io.port.get();
  if (serial_carrier(port)) {
    local_bottom_line(bbs.io, "CONNECT DURING START UP");
    syslog_printf(bbs, "** CONNECT DURING START UP **\n");
    hang_up(bbs);
  }
  if (int speed = modem_init_speed(bbs.config.system)) serial_set_speed(port, speed);
  serial_set_control(port, MODEM_CONTROL, CONTROL_DTR | CONTROL_RTS);

  int result = modem_command(bbs.io, port, bbs.config.system.modem_init_string.c_str(), 10,
                             bbs.session.verbose_modem);
  // A modem that went away meanwhile is not "not responding": the waiting
  // loop reconnects and sets it up again, and the system is ready then.
  if (serial_line_lost(port)) return;
  const std::string date = today_text(bbs.clock), time = now_text(bbs.clock);
  waiting_screen_ready(bbs, date.c_str(), time.c_str());
  syslog_printf(bbs, "SYSTEM READY FOR ACCESS ON %s AT %s\n", date.c_str(), time.c_str());
  switch (result) {
    case MODEM_SILENT:
      local_bottom_line(bbs.io, "MODEM NOT RESPONDING");
      syslog_printf(bbs, "** MODEM NOT RESPONDING **\n");
      break;
    case MODEM_NO_OK:
      local_bottom_line(bbs.io, "MODEM INITIALIZATION FAILED");
      syslog_printf(bbs, "** MODEM INIT FAILED **\n");
      break;
    default:
      local_bottom_line(bbs.io, "MODEM READY");
      break;
  }
}

// Carrier came: read the modem's connect reply and take the call's speed
// from it.
WaitResult answer_call(Bbs& bbs) {
  local_clear(bbs.io);
  local_bottom_line(bbs.io, "CARRIER");
  set_switch(bbs.io, IN_CHECK_CARRIER, true);
  // The connect message may come in pieces, and after the carrier: it is
  // read until it is whole or its time is up.
  std::string reply = modem_collect_reply(bbs.io, bbs.io.port.get(), CONNECT_REPLY_MAX,
                                          MODEM_REPLY_TICKS, false);
  if (!reply.empty()) {
    if (bbs.session.verbose_modem) syslog_printf(bbs, "MODEM CONNECT REPLY: %s\n", reply.c_str());
    if (int speed = connect_speed(reply)) {
      serial_set_speed(bbs.io.port.get(), speed);
      bbs.session.session_baud = speed;
      return {WaitEnd::connected, 0};
    }
  }
  syslog_printf(bbs, "** CONNECT WITH NO LINKUP **\n");
  local_bottom_line(bbs.io, "CONNECT WITH NO LINKUP");
  hang_up(bbs);
  port_close(bbs);
  bbs.session.session_baud = 0;
  return {WaitEnd::no_link, 0};
}

}  // namespace

int connect_speed(const std::string& reply) {
  for (const ConnectReply& c : CONNECT_REPLIES) {
    std::string_view text = c.text;
    for (size_t at = reply.find(text); at != std::string::npos; at = reply.find(text, at + 1)) {
      size_t after = at + text.size();
      if (after >= reply.size() || !is_digit(static_cast<unsigned char>(reply[after])))
        return c.speed;
    }
  }
  return 0;
}

WaitResult wait_for_call(Bbs& bbs) {
  waiting_screen_draw(bbs);
  port_open(bbs);
  line_options(bbs);

  // A caller already on the line at a known speed (-B): the modem is left alone.
  if (preset_speed(bbs.session.session_baud)) {
    serial_set_speed(bbs.io.port.get(), bbs.session.session_baud);
    set_switch(bbs.io, IN_CHECK_CARRIER, true);
    return {WaitEnd::connected, 0};
  }

  if (!serial_line_lost(bbs.io.port.get())) prepare_line(bbs);
  LineRetry retry;

  TickTimer idle;
  tick_timer_start(bbs.clock, idle, IDLE_TICKS);
  while (local_key_waiting(bbs.io)) local_read_key(bbs.io);
  serial_flush(bbs.io.port.get());

  for (;;) {
    if (task_minutes_left(bbs) < TASK_NO_TASK_MINUTES) {
      if (task_due(bbs)) {
        hang_up(bbs);
        port_close(bbs);
        return {WaitEnd::task_due, 0};
      }
      // No call is answered in the last minutes before a task.
      if (task_minutes_left(bbs) < TASK_QUIET_MINUTES) hang_up(bbs);
    }
    if (local_key_waiting(bbs.io)) {
      hang_up(bbs);
      bbs.session.session_baud = 0;
      port_close(bbs);
      return {WaitEnd::key, local_read_key(bbs.io)};
    }
    if (tick_timer_expired(bbs.clock, idle)) {
      tick_timer_start(bbs.clock, idle, IDLE_TICKS);
      if (bbs.config.system.option_flags & OPT_BLANK_IDLE) local_clear(bbs.io);
    }
    // Asleep until a key, the line, or the next thing due here.
    uint64_t next = tick_timer_left(bbs.clock, idle);
    uint64_t task = task_ticks_to_change(bbs);
    if (task < next) next = task;
    if (serial_line_lost(bbs.io.port.get())) {
      if (reconnect_line(bbs, retry)) {
        prepare_line(bbs);
        serial_flush(bbs.io.port.get());
      }
      // A lost line has nothing to wake the wait: the next try must.
      uint64_t again = retry.waiting ? tick_timer_left(bbs.clock, retry.timer) : 1;
      if (again < next) next = again;
    } else if (serial_carrier(bbs.io.port.get())) {
      return answer_call(bbs);
    }
    io_idle(bbs.io, next > 0 ? static_cast<uint32_t>(next) : 1);
  }
}

int wait_and_logon(Bbs& bbs, const LogonFunction& logon) {
  SessionState& s = bbs.session;
  s.caller_online = false;
  TaskSchedule& schedule = task_schedule(bbs);
  schedule.chosen = false;
  schedule.time.clear();
  schedule.code.clear();

  if (s.task_minutes == 0) {
    // One look at the clock for choosing the task and counting to it, so
    // that a minute turning in between cannot lose the task.
    DateTime now = bbs.clock.now();
    int r = task_list_read(bbs, now);
    if (r == TASK_LIST_BAD) fatal_error(bbs, "Can't read task control file");
    if (r == TASK_LIST_READ && schedule.chosen) s.task_minutes = task_minutes_until(schedule, now);
  }
  task_timer_start(bbs, s.task_minutes);

  for (;;) {
    WaitResult w = wait_for_call(bbs);
    switch (w.end) {
      case WaitEnd::connected:
        return logon(bbs, LOGON_REMOTE);
      case WaitEnd::task_due:
        local_clear(bbs.io);
        syslog_printf(bbs, "** EXIT WITH CODE %d FOR SCHEDULED TASK **\n", task_exit_code(schedule));
        program_exit(bbs, task_exit_code(schedule));
      case WaitEnd::key: {
        local_clear(bbs.io);
        int key = ascii_upper(w.key);
        if (key == 'E') {
          syslog_printf(bbs, "** EXIT WITH CODE 0 BY SYSOP **\n");
          program_exit(bbs, 0);
        }
        if (key == 'L') {
          s.session_baud = 0;
          return logon(bbs, LOGON_LOCAL);
        }
        break;
      }
      case WaitEnd::no_link:
        break;
    }
  }
}

}  // namespace marlin
