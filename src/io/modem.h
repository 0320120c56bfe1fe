// Talking to a Hayes-style modem through the serial port: sending a command,
// reading its reply, decoding the reply with the table of result codes, and
// the retrying command used to initialise the modem.
#pragma once

#include <optional>
#include <string>

#include "io/io.h"
#include "io/serial.h"

namespace marlin {

// One entry of the result table; the entry's value is the number of its
// numeric text. An entry with an empty verbal text is unused.
struct ModemResult {
  const char* verbal;
  const char* numeric;
  const char* numeric_cr;
};

constexpr int MODEM_RESULT_COUNT = 12;
extern const ModemResult MODEM_RESULTS[MODEM_RESULT_COUNT];

// A reply holds at most this many characters.
constexpr int MODEM_REPLY_MAX = 30;
// How long a reply may take to come: the second the modem is given before
// its reply is read, and the second the read waits for it.
constexpr uint32_t MODEM_REPLY_TICKS = 36;
// On a line without a pace (a socket to the modem, a pty), what the modem
// sent before a command is over once the line has been quiet this long: its
// output comes in whole writes, not a character at a time. A serial line
// keeps the wait of two ticks per character.
constexpr int MODEM_DRAIN_QUIET_MS = 5;

// Outcomes of modem_command.
constexpr int MODEM_OK = 0;
constexpr int MODEM_SILENT = 1;
constexpr int MODEM_NO_OK = 2;

// Sends the text and a CR as the line takes them (no pause per character).
void modem_send_command(Io& io, SerialPort* port, const char* text);
// Whether a line of a reply (without its end) is a final result: OK, ERROR,
// CONNECT with anything after it, NO CARRIER and the other failures, or a
// result number. RING is not: it comes by itself, not as an answer.
bool modem_final_result(const std::string& line);
// Collects the modem's reply as it arrives, until a final result line has
// ended (the line feed right after it is taken too), `maximum` characters
// have come or `ticks` have passed. With `keep_rings` false, rings at the
// front of a full reply make room, so that a connect message after any
// number of rings still fits. Empty when nothing came.
// `already` is what has been received of the reply before (it counts as
// the reply's start).
std::string modem_collect_reply(Io& io, SerialPort* port, int maximum, uint32_t ticks,
                                bool keep_rings, const std::string& already = "");
// Reads the reply to a command: up to `maximum` characters (at most 30),
// as soon as a final result has come, at the latest after about two seconds;
// none when nothing came.
std::optional<std::string> modem_read_reply(Io& io, SerialPort* port, int maximum);
// Drains what the modem sent, sends the command, drains its echo and reads
// the reply. What was drained in place of the echo (a modem with its echo
// off) is the start of the reply. `verbose` logs the command.
std::optional<std::string> modem_exchange(Io& io, SerialPort* port, const char* text, int maximum,
                                          bool verbose);
// The value of the first result text found in the reply; -1 when none is.
int modem_result_code(const std::string& reply);
// Sends the command until the modem answers OK, at most `tries` times:
// MODEM_OK, MODEM_SILENT (no reply at all, given up at once) or MODEM_NO_OK.
int modem_command(Io& io, SerialPort* port, const char* text, int tries, bool verbose);

}  // namespace marlin
