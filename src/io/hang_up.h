// Hanging up the caller's line. DTR is dropped and held down for half a
// second, long enough for any modem, also one that looks at DTR only now and
// then, to see it. A modem that keeps the call all the same (it ignores DTR,
// or a bridge never sees it) is taken back to command mode with the escape
// sequence, the guard times of silence around it, and told ATH0; nothing but
// the escape characters is ever sent while the call may still be up.
#pragma once

#include <cstdint>

#include "io/io.h"
#include "io/serial.h"

namespace marlin {

// How long DTR is held down: half a second.
constexpr uint32_t HANG_UP_DTR_TICKS = 9;
// Silence before and after the escape characters: a little more than the
// usual guard time of one second (register 12 at 50).
constexpr uint32_t HANG_UP_GUARD_TICKS = 22;

enum class HangUp {
  idle,     // there was no call
  dtr,      // the modem dropped the call when DTR fell
  escape,   // it did only after the escape sequence and ATH0
  failed,   // the call is still up
};

// A break, DTR and RTS off, and, while carrier stays up, the rest. DTR and
// RTS are left off. The first time the escape sequence is needed on a port,
// and the first time even that fails, it is logged.
HangUp modem_hang_up(Io& io, SerialPort* port);

}  // namespace marlin
