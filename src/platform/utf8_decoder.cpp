#include "platform/utf8_decoder.h"

#include "platform/cp437.h"

namespace marlin {

void Utf8Decoder::start(uint8_t b, Result& r) {
  if (b < 0x80) {
    put(r, b);
  } else if ((b & 0xE0) == 0xC0) {
    need_ = 1, value_ = b & 0x1F, min_ = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    need_ = 2, value_ = b & 0x0F, min_ = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    need_ = 3, value_ = b & 0x07, min_ = 0x10000;
  } else {
    put(r, static_cast<uint8_t>(replacement_));  // a stray continuation byte, or no UTF-8 at all
  }
}

Utf8Decoder::Result Utf8Decoder::feed(uint8_t b) {
  Result r;
  if (need_ == 0) {
    start(b, r);
    return r;
  }
  if ((b & 0xC0) != 0x80) {
    // The sequence broke off: one replacement, and the byte counts anew.
    need_ = 0;
    put(r, static_cast<uint8_t>(replacement_));
    start(b, r);
    return r;
  }
  value_ = (value_ << 6) | (b & 0x3F);
  if (--need_ > 0) return r;
  // Overlong forms, surrogates and values past Unicode are no characters.
  int ch = -1;
  if (value_ >= min_ && value_ <= 0x10FFFF && !(value_ >= 0xD800 && value_ <= 0xDFFF))
    ch = unicode_to_cp437(value_);
  put(r, ch < 0 ? static_cast<uint8_t>(replacement_) : static_cast<uint8_t>(ch));
  return r;
}

Utf8Decoder::Result Utf8Decoder::flush() {
  Result r;
  if (need_ > 0) {
    need_ = 0;
    put(r, static_cast<uint8_t>(replacement_));
  }
  return r;
}

}  // namespace marlin
