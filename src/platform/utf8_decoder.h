// UTF-8 from a caller's terminal, byte by byte, into the PC character set:
// the rest of the system keeps working in CP437 whatever the caller types.
// Bounded and stateless beyond the one sequence under way; a broken
// sequence gives one replacement character, as utf8_to_cp437 does for a
// whole text, so feeding a text byte by byte gives the same characters.
#pragma once

#include <cstdint>

namespace marlin {

class Utf8Decoder {
 public:
  explicit Utf8Decoder(char replacement = '?') : replacement_(replacement) {}

  // What one byte completes: at most two PC characters (the replacement of a
  // sequence the byte broke off, and the byte itself when it is ASCII).
  struct Result {
    uint8_t chars[2] = {0, 0};
    int count = 0;
  };
  Result feed(uint8_t byte);
  // The rest of the sequence under way did not come: its replacement.
  Result flush();
  bool pending() const { return need_ > 0; }

 private:
  void start(uint8_t byte, Result& r);
  void put(Result& r, uint8_t ch) const { r.chars[r.count++] = ch; }

  char replacement_;
  int need_ = 0;  // continuation bytes still to come
  char32_t value_ = 0, min_ = 0;
};

}  // namespace marlin
