// The keys a caller's terminal sends as escape sequences (cursor, function,
// Home/End/Ins/Del/PgUp/PgDn, in the VT100/xterm and ANSI-BBS forms) turned
// into the extended key codes the local keyboard gives (128 + scan code), so
// that an arrow never arrives as ESC, '[' and a letter that a menu would take
// for a command. A lone ESC still arrives as ESC once the next byte is late;
// a sequence that names no key is dropped whole.
#pragma once

#include <cstdint>
#include <string>

#include "platform/utf8_decoder.h"

namespace marlin {

// The byte-level decoder, a pure state machine: feed it one received byte at
// a time; `time_out` says that no byte came within the wait for the rest of
// a sequence. Bounded: a sequence longer than a terminal would send is
// dropped.
class CallerKeyDecoder {
 public:
  struct Result {
    int keys[2] = {0, 0};  // up to two keys come out of one byte
    int count = 0;
    bool extended[2] = {false, false};  // a decoded key, not a typed character
  };
  Result feed(uint8_t byte);
  Result time_out();
  bool pending() const { return state_ != State::Idle; }

 private:
  enum class State { Idle, Escape, Csi, Ss3, Skip };
  State state_ = State::Idle;
  std::string params_;
  bool bracket_ = false;
  int length_ = 0;  // bytes after the ESC so far
};

}  // namespace marlin

namespace marlin {

struct Io;

// What the caller's side of the I/O core keeps between reads: the decoder and
// the second key of a result that gave two (ESC and the character after it).
struct CallerKeys {
  CallerKeyDecoder decoder;
  int queued = 0;
  bool queued_extended = false;
  // A UTF-8 caller's text on its way into the PC character set, and the
  // second character of a decoder result that gave two.
  Utf8Decoder utf8;
  int queued_text = -1;
};

// How long the rest of a sequence may take after its ESC, in ticks.
constexpr uint32_t CALLER_ESCAPE_TICKS = 3;

// The next key from the caller's line, or 0 when none waits. Waits at most
// CALLER_ESCAPE_TICKS for the rest of a sequence. `extended` tells a decoded
// key from a typed character.
int caller_read_key(Io& io, bool* extended);

}  // namespace marlin
