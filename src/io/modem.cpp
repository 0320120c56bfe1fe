#include "io/modem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "io/hang_up.h"
#include "platform/leading_int.h"

namespace marlin {

const ModemResult MODEM_RESULTS[MODEM_RESULT_COUNT] = {
    {"OK\r", "0", "0\r"},
    {"CONNECT\r", "1", "1\r"},
    {"RING\r", "2", "2\r"},
    {"NO CARRIER\r", "3", "3\r"},
    {"ERROR\r", "4", "4\r"},
    {"CONNECT 1200\r", "5", "5\r"},
    {"NO DIALTONE\r", "6", "6\r"},
    {"NO DIAL TONE\r", "6", "6\r"},
    {"BUSY\r", "7", "7\r"},
    {"NO ANSWER\r", "8", "8\r"},
    {"", "", ""},
    {"CONNECT 2400\r", "10", "10\r"},
};

namespace {

void log_line(Io& io, const char* text) {
  if (io.syslog) io.syslog(text);
}

// Throws away whatever the modem has sent, waiting only as long as it takes
// to see that nothing more is coming.
void drain_earlier_output(SerialPort* port) {
  if (port && port->line && port->line->output_limit() == 0) {
    serial_drain_quiet(port, 40, MODEM_DRAIN_QUIET_MS);
  } else {
    serial_drain(port, 40);
  }
}

}  // namespace

void modem_send_command(Io&, SerialPort* port, const char* text) {
  if (!port || !text) return;
  // The command goes out as the line takes it, with no pause per character:
  // a modem takes its commands at the line's speed.
  serial_puts(port, text);
  serial_putc(port, '\r');
  serial_pump(port);
}

bool modem_final_result(const std::string& line) {
  if (line.empty()) return false;
  if (line.size() <= 2 && line.find_first_not_of("0123456789") == std::string::npos)
    return line != "2";  // the number of RING
  static const char* const FINAL[] = {"OK",          "ERROR", "NO CARRIER", "NO DIALTONE",
                                      "NO DIAL TONE", "BUSY",  "NO ANSWER"};
  for (const char* f : FINAL)
    if (line == f) return true;
  return line.rfind("CONNECT", 0) == 0 && (line.size() == 7 || line[7] == ' ' || line[7] == '/');
}

std::string modem_collect_reply(Io& io, SerialPort* port, int maximum, uint32_t ticks,
                                bool keep_rings, const std::string& already) {
  std::string reply;
  if (!port || maximum <= 0) return reply;
  TickTimer t;
  tick_timer_start(io.clock, t, ticks);
  size_t line_start = 0;    // where the line being received begins in `reply`
  size_t ring_end = 0;      // the reply up to here is rings and empty lines only
  std::string line;         // the text of the line being received, bounded
  size_t given = 0;         // characters of `already` taken
  for (;;) {
    if (static_cast<int>(reply.size()) >= maximum) {
      // Full: rings at the front make room for what follows them.
      if (keep_rings || ring_end == 0) break;
      reply.erase(0, ring_end);
      line_start -= ring_end;
      ring_end = 0;
    }
    int c = given < already.size() ? static_cast<unsigned char>(already[given++]) : serial_getc(port);
    if (c < 0) {
      if (tick_timer_expired(io.clock, t)) break;
      c = serial_getc_timed(port, 1);
      if (c < 0) continue;
    }
    reply.push_back(static_cast<char>(c));
    if (c != '\r' && c != '\n') {
      if (line.size() < MODEM_REPLY_MAX) line.push_back(static_cast<char>(c));
      continue;
    }
    bool final_line = modem_final_result(line);
    bool ring = line.empty() || line == "RING" || line == "2";
    if (ring && line_start == ring_end) ring_end = reply.size();
    line.clear();
    line_start = reply.size();
    if (final_line) {
      // The line feed that ends a verbal result belongs to it.
      if (c == '\r' && given < already.size()) {
        if (already[given] == '\n') {
          reply.push_back('\n');
          ++given;
        }
      } else if (c == '\r') {
        int next = serial_getc_timed(port, 1);
        if (next == '\n') {
          reply.push_back('\n');
        } else if (next >= 0) {
          serial_unget(port, next);
        }
      }
      break;
    }
  }
  return reply;
}

std::optional<std::string> modem_read_reply(Io& io, SerialPort* port, int maximum) {
  if (maximum > MODEM_REPLY_MAX) maximum = MODEM_REPLY_MAX;
  std::string reply = modem_collect_reply(io, port, maximum, MODEM_REPLY_TICKS, true);
  if (reply.empty()) return std::nullopt;
  return reply;
}

std::optional<std::string> modem_exchange(Io& io, SerialPort* port, const char* text, int maximum,
                                          bool verbose) {
  if (!text) text = "";
  drain_earlier_output(port);
  if (verbose) {
    std::string line = std::string("MODEM INIT STRING: ") + text + "\n";
    log_line(io, line.c_str());
  }
  modem_send_command(io, port, text);
  // The echo of the command is drained unread; but a modem whose echo is
  // off has sent its reply in its place, and that must not be lost.
  std::string echo = std::string(text) + "\r";
  std::string drained;
  for (size_t i = 0; i < echo.size(); ++i) {
    int c = serial_getc_timed(port, 2);
    if (c < 0) break;
    drained.push_back(static_cast<char>(c));
  }
  if (echo.compare(0, drained.size(), drained) == 0) return modem_read_reply(io, port, maximum);
  if (maximum > MODEM_REPLY_MAX) maximum = MODEM_REPLY_MAX;
  std::string reply = modem_collect_reply(io, port, maximum, MODEM_REPLY_TICKS, true, drained);
  if (reply.empty()) return std::nullopt;
  return reply;
}

int modem_result_code(const std::string& reply) {
  // Three passes, each from the last entry to the first, so that "10" wins
  // over "1" and "0" and "CONNECT 2400" over the shorter texts.
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = MODEM_RESULT_COUNT - 1; i >= 0; --i) {
      const ModemResult& r = MODEM_RESULTS[i];
      const char* text = pass == 0 ? r.verbal : pass == 1 ? r.numeric : r.numeric_cr;
      if (!*text) continue;
      if (reply.find(text) != std::string::npos) return leading_int_value(r.numeric);
    }
  }
  return -1;
}

int modem_command(Io& io, SerialPort* port, const char* text, int tries, bool verbose) {
  for (int attempt = 1; attempt <= tries; ++attempt) {
    if (serial_carrier(port)) {
      local_bottom_line(io, "CARRIER DURING MODEM COMMAND");
      if (verbose) log_line(io, "** CARRIER DURING MODEM COMMAND **\n");
      modem_hang_up(io, port);
      serial_set_control(port, MODEM_CONTROL, CONTROL_DTR | CONTROL_RTS);
      io.clock.sleep_ms(36);
      // A command sent now would reach the caller as text.
      if (serial_carrier(port)) return MODEM_NO_OK;
    }
    std::optional<std::string> reply = modem_exchange(io, port, text, MODEM_REPLY_MAX, verbose);
    if (!reply) return MODEM_SILENT;
    if (modem_result_code(*reply) == 0) return MODEM_OK;
    char notice[40];
    std::snprintf(notice, sizeof notice, "MODEM COMMAND RETRY: %02d", attempt);
    local_bottom_line(io, notice);
    if (verbose) {
      std::string line = "MODEM INIT REPLY #" + std::to_string(attempt) + ": " + *reply + "\n";
      log_line(io, line.c_str());
    }
  }
  return MODEM_NO_OK;
}

}  // namespace marlin
