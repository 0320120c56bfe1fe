#include "io/caller_keys.h"

#include "io/io.h"
#include "io/serial.h"
#include "platform/key_decoder.h"

namespace marlin {

namespace {

constexpr int ESC = 27;
constexpr int MAX_SEQUENCE = 16;  // bytes after ESC; no key's sequence is longer

void add(CallerKeyDecoder::Result& r, int key, bool extended) {
  if (r.count < 2) {
    r.keys[r.count] = key;
    r.extended[r.count] = extended;
    ++r.count;
  }
}

// The next byte of the caller's text in the PC character set: the byte
// received or, from a UTF-8 terminal, the PC character of a whole UTF-8
// sequence (its rest is waited for as long as the rest of an escape
// sequence). Waits up to `ticks` for it (0: only what has come); -1 when
// none came.
int caller_text_byte(Io& io, CallerKeys& ck, uint32_t ticks) {
  if (ck.queued_text >= 0) {
    int c = ck.queued_text;
    ck.queued_text = -1;
    return c;
  }
  if (!io.caller.utf8 && ck.utf8.pending()) ck.utf8.flush();  // the terminal type changed meanwhile
  // Bounded: a UTF-8 sequence is complete or broken after four bytes.
  for (int i = 0; i < 4; ++i) {
    uint32_t wait = ck.utf8.pending() ? CALLER_ESCAPE_TICKS : ticks;
    int c;
    if (wait > 0) {
      c = serial_getc_timed(io.port.get(), wait);
    } else {
      c = serial_rx_ready(io.port.get()) ? serial_getc(io.port.get()) : -1;
    }
    if (c < 0) return ck.utf8.pending() ? ck.utf8.flush().chars[0] : -1;
    if (!io.caller.utf8) return c;
    Utf8Decoder::Result r = ck.utf8.feed(static_cast<uint8_t>(c));
    if (r.count == 0) continue;
    if (r.count > 1) ck.queued_text = r.chars[1];
    return r.chars[0];
  }
  return -1;
}

}  // namespace

CallerKeyDecoder::Result CallerKeyDecoder::feed(uint8_t byte) {
  Result r;
  if (state_ == State::Idle) {
    if (byte == ESC) {
      state_ = State::Escape;
      params_.clear();
      bracket_ = false;
      length_ = 0;
    } else {
      add(r, byte, false);
    }
    return r;
  }
  if (state_ == State::Csi && ++length_ > MAX_SEQUENCE) state_ = State::Skip;
  switch (state_) {
    case State::Skip:
      // Nobody's key: the rest of the sequence up to its final byte is dropped.
      if (byte < 0x20 || byte > 0x3F) state_ = State::Idle;
      break;
    case State::Escape:
      if (byte == '[') {
        state_ = State::Csi;
      } else if (byte == 'O') {
        state_ = State::Ss3;
      } else if (byte == ESC) {
        add(r, ESC, false);  // the first ESC was a plain one; this may start a sequence
        length_ = 0;
      } else {
        // ESC and then a character typed: both are keys.
        state_ = State::Idle;
        add(r, ESC, false);
        add(r, byte, false);
      }
      break;
    case State::Csi:
      if (byte == '[' && params_.empty() && !bracket_) {
        bracket_ = true;
      } else if (byte >= 0x20 && byte <= 0x3F) {
        params_.push_back(static_cast<char>(byte));
      } else {
        state_ = State::Idle;
        if (byte >= 0x40 && byte <= 0x7E) {
          uint8_t scan = sequence_scan(params_, bracket_, byte);
          if (scan) add(r, 128 + scan, true);
        }
        // Anything else cannot be inside a sequence: the sequence is dropped.
      }
      break;
    case State::Ss3:
      state_ = State::Idle;
      if (byte >= 0x40 && byte <= 0x7E) {
        uint8_t scan = sequence_scan("", false, byte);
        if (scan) add(r, 128 + scan, true);
      }
      break;
    case State::Idle:
      break;
  }
  return r;
}

CallerKeyDecoder::Result CallerKeyDecoder::time_out() {
  Result r;
  if (state_ == State::Escape) add(r, ESC, false);
  // An unfinished sequence is dropped.
  state_ = State::Idle;
  return r;
}

int caller_read_key(Io& io, bool* extended) {
  CallerKeys& ck = io.caller.keys;
  *extended = false;
  if (ck.queued) {
    int key = ck.queued;
    *extended = ck.queued_extended;
    ck.queued = 0;
    return key;
  }
  if (!io.port) return 0;
  // Bounded, so that a caller sending an endless sequence cannot keep the
  // supervision from running; the decoder goes on at the next read.
  for (int i = 0; i < 2 * MAX_SEQUENCE; ++i) {
    CallerKeyDecoder::Result r;
    const bool pending = ck.decoder.pending();
    int c = caller_text_byte(io, ck, pending ? CALLER_ESCAPE_TICKS : 0);
    if (c < 0) {
      if (!pending) return 0;
      r = ck.decoder.time_out();
    } else {
      r = ck.decoder.feed(static_cast<uint8_t>(c));
    }
    if (r.count > 0) {
      if (r.count > 1) {
        ck.queued = r.keys[1];
        ck.queued_extended = r.extended[1];
      }
      *extended = r.extended[0];
      return r.keys[0];
    }
    // Nothing came out: the sequence goes on, or it named no key and is
    // dropped. Either way on to the next byte: returning after a dropped one
    // would leave the keys the line has already taken in (a pasted text)
    // unread until the next wait ended, which only new bytes or a timer end.
  }
  return 0;
}

}  // namespace marlin
