// The keys of a fuzzed call, decoded from a sequence of events so that a
// few input bytes stand for what a caller does at the menus, the prompts and
// in the line editor. Each event begins with one byte:
//
//   0x00-0x3F  the next (b & 0x3F) + 1 bytes, typed as they are
//   0x40-0x7F  key or line (b & 0x3F) of TOKENS
//   0x80-0xBF  the previous event (b & 0x3F) + 1 times more
//   0xC0-0xFF  a typed line of ((b & 0x3F) + 1) * 32 characters, words of
//              letters and blanks chosen by the next byte, then ENTER
//
// Before the events one of LOGONS is typed. The keys never grow past
// MAX_KEYS, so that a long input costs no more than a long call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace marlin::fuzz {

constexpr size_t MAX_KEYS = 16384;

// Who is at the keyboard before the events: nobody yet (the events log on or
// not), the sysop declining the mail check, a new caller registering, the
// sysop taking the mail check.
inline const char* const LOGONS[4] = {
    "",
    "SYSOP;;SECRET\r\rN\r",
    "JOE\rBLOW\rYN\rY\rC123 MAIN ST\rSPRINGFIELD, IL\r555-123-4567\rPASS1\r\r\rN\r",
    "SYSOP;;SECRET\r\rY",
};

// What the menus of a new system, the message and file commands and the
// editor answer to.
inline const char* const TOKENS[64] = {
    "\r", "Y", "N", "M", "R", "S", "E", "F",  // 0-7
    "D", "P", "C", "L", "Q", "G", "U", "T",   // 8-15
    "A", "I", "B", "V", "X", "K", "H", "*",   // 16-23
    "-", "1", "2", "3", "4", "1\r", "2\r", "3\r",  // 24-31
    "0\r", "65535\r", "99999\r", "ALL\r", "JOE BLOW\r", "SYSOP\r", "SECRET\r", "PW\r",  // 32-39
    "Hello there\r",
    "A line typed into the message editor that is long enough to wrap at its end\r",
    "12/22/26\r", "*.*\r", "GAMES\r", "\x18", "\b", "\x7f",  // 40-47
    "\x1b", "\x1b[A", "\x03", "\x13", "\x11", " ", "\n", "\r\r\r",  // 48-55
    "EC1\rline\rLINE\r", "ED1\r", "EI1\rinserted\r", "ER1\rreplaced\r\r",  // 56-59
    "L\r\r", "\x1a", "..\\CONFIG.DAT\r", "\xe9",  // 60-63
};

inline std::string session_keys(unsigned logon, const uint8_t* data, size_t size) {
  std::string keys = LOGONS[logon & 3];
  std::string last;
  size_t at = 0;
  while (at < size && keys.size() < MAX_KEYS) {
    uint8_t op = data[at++];
    unsigned n = (op & 0x3Fu) + 1;
    std::string event;
    switch (op >> 6) {
      case 0: {
        size_t take = n < size - at ? n : size - at;
        event.assign(reinterpret_cast<const char*>(data + at), take);
        at += take;
        break;
      }
      case 1: event = TOKENS[op & 0x3F]; break;
      case 2:
        for (unsigned i = 0; i < n && event.size() < MAX_KEYS; ++i) event += last;
        break;
      default: {
        uint8_t seed = at < size ? data[at++] : 0;
        uint32_t x = seed * 2654435761u + 1;
        for (unsigned i = 0; i < n * 32; ++i) {
          x = x * 1103515245u + 12345u;
          unsigned r = (x >> 16) % 7;
          event += r == 0 ? ' ' : static_cast<char>('a' + (x >> 8) % 26);
        }
        event += '\r';
        break;
      }
    }
    keys += event;
    // A repeat stands for the event before it, never for itself, so that
    // runs of repeats add up instead of doubling.
    if ((op >> 6) != 2) last = event;
  }
  if (keys.size() > MAX_KEYS) keys.resize(MAX_KEYS);
  return keys;
}

}  // namespace marlin::fuzz
