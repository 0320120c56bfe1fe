// Command mode of the modem: the settings a host changes with AT commands
// (S-registers and the letter options), the assembly of command lines from
// the host's characters, their execution and the result codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marlin {

constexpr int MODEM_REGISTERS = 38;   // S0 .. S37
constexpr size_t AT_LINE_MAX = 60;    // characters of a command line after AT

// Registers with a meaning here.
constexpr int S_AUTO_ANSWER = 0;   // rings before answering, 0 = never
constexpr int S_RING_COUNT = 1;    // rings of the current call
constexpr int S_ESCAPE_CHAR = 2;   // '+'; above 127 disables the escape
constexpr int S_CR_CHAR = 3;
constexpr int S_LF_CHAR = 4;
constexpr int S_BS_CHAR = 5;
constexpr int S_GUARD_TIME = 12;   // escape guard time in fiftieths of a second

struct ModemSettings {
  uint8_t s[MODEM_REGISTERS] = {};
  bool echo = true;      // E
  bool verbose = true;   // V
  bool quiet = false;    // Q
  int extended = 4;      // X
  int carrier_mode = 1;  // &C: 0 carrier always reported, 1 carrier follows the call
  int dtr_mode = 2;      // &D: 0 ignore, 1 to command mode, 2 hang up, 3 hang up and reset
  int current_register = 0;

  static ModemSettings factory();
};

enum class ModemResult { OK, CONNECT, RING, NO_CARRIER, ERROR, NO_DIALTONE, BUSY, NO_ANSWER };

// A result framed as the settings ask: CR LF text CR LF in verbal mode, the
// number and CR in numeric mode, nothing when quiet. CONNECT carries `speed`
// and, in verbal mode, `suffix` after it (such as "/ARQ").
std::string format_result(const ModemSettings& settings, ModemResult result, long speed = 0,
                          std::string_view suffix = {});

// Collects a command line from the host's characters: waits for A then T (in
// either case) or A/, honours backspace, echoes when E1, and bounds the line.
class AtLineReader {
 public:
  struct Line {
    std::string body;      // what follows AT, spaces removed
    bool too_long = false;
  };
  // Takes one character; returns a line when one is complete. Echo goes to
  // `echo`.
  std::optional<Line> feed(uint8_t ch, const ModemSettings& settings, std::string& echo);
  void reset();

 private:
  enum State { WAIT_A, WAIT_T, BODY };
  State state_ = WAIT_A;
  std::string body_;
  bool too_long_ = false;
  std::string last_;  // the last complete line, for A/
};

// What executing a line asks of the modem beyond its settings.
struct AtOutcome {
  enum Action { NONE, ANSWER, ONLINE, DIAL };
  bool error = false;
  Action action = NONE;  // ends the line; the modem decides its result
  bool hang_up = false;  // H, or Z
  std::string info;      // replies of S?, I, framed, shown before the result
};

// Executes a command line against the settings. `stored` is the profile
// that Z restores and &W writes.
AtOutcome at_execute(std::string_view body, ModemSettings& settings, ModemSettings& stored);

}  // namespace marlin
