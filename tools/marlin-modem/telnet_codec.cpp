#include "telnet_codec.h"

namespace marlin {

namespace {

// Options we perform ourselves, and options we let the caller perform.
bool we_support(uint8_t option) {
  return option == TELOPT_BINARY || option == TELOPT_ECHO || option == TELOPT_SGA;
}
bool caller_may(uint8_t option) { return option == TELOPT_BINARY || option == TELOPT_SGA; }

}  // namespace

void TelnetCodec::send(std::string& out, uint8_t verb, uint8_t option) {
  out.push_back(static_cast<char>(TELNET_IAC));
  out.push_back(static_cast<char>(verb));
  out.push_back(static_cast<char>(option));
}

std::string TelnetCodec::start() {
  std::string out;
  auto offer = [&](uint8_t option) {
    if (us_[option] == NO) {
      us_[option] = WANTYES;
      send(out, TELNET_WILL, option);
    }
  };
  auto ask = [&](uint8_t option) {
    if (him_[option] == NO) {
      him_[option] = WANTYES;
      send(out, TELNET_DO, option);
    }
  };
  offer(TELOPT_ECHO);
  offer(TELOPT_SGA);
  ask(TELOPT_SGA);
  offer(TELOPT_BINARY);
  ask(TELOPT_BINARY);
  return out;
}

void TelnetCodec::force_binary(bool sending, bool receiving) {
  us_[TELOPT_BINARY] = sending ? YES : NO;
  him_[TELOPT_BINARY] = receiving ? YES : NO;
}

void TelnetCodec::decode(const uint8_t* in, size_t n, std::string& to_host,
                         std::string& to_caller) {
  size_t i = 0;
  while (i < n) {
    if (state_ == DATA && receiving_binary()) {
      // The common case: binary data with doubled IACs, copied in one pass.
      size_t base = to_host.size();
      to_host.resize(base + (n - i));
      char* w = to_host.data() + base;
      while (i < n) {
        uint8_t b = in[i];
        if (b != TELNET_IAC) {
          *w++ = static_cast<char>(b);
          ++i;
        } else if (i + 1 < n && in[i + 1] == TELNET_IAC) {
          *w++ = static_cast<char>(TELNET_IAC);
          i += 2;
        } else {
          break;
        }
      }
      to_host.resize(static_cast<size_t>(w - to_host.data()));
      after_cr_ = false;
      if (i == n) break;
    }
    uint8_t b = in[i++];
    switch (state_) {
      case DATA:
        if (b == TELNET_IAC) {
          state_ = IAC;
        } else {
          data_byte(b, to_host);
        }
        break;
      case IAC:
        state_ = DATA;
        if (b == TELNET_IAC) {
          data_byte(b, to_host);
        } else {
          command(b, to_caller);
        }
        break;
      case VERB:
        state_ = DATA;
        negotiate(verb_, b, to_caller);
        break;
      case SB_OPTION:
        state_ = SB;
        subneg_len_ = 0;
        subneg_.clear();
        subneg_.push_back(static_cast<char>(b));
        break;
      case SB:
        if (b == TELNET_IAC) {
          state_ = SB_IAC;
        } else if (subneg_.size() < TELNET_SUBNEG_MAX) {
          subneg_.push_back(static_cast<char>(b));
        }
        break;
      case SB_IAC:
        if (b == TELNET_IAC) {
          state_ = SB;
          if (subneg_.size() < TELNET_SUBNEG_MAX) subneg_.push_back(static_cast<char>(b));
        } else if (b == TELNET_SE) {
          state_ = DATA;
        } else {
          // A command inside a subnegotiation ends it; take the command.
          state_ = DATA;
          command(b, to_caller);
        }
        break;
    }
  }
}

// CR NUL, CR LF and a lone CR from a caller in text mode each reach the host
// as one CR. In binary mode the bytes are the caller's data and pass as sent,
// so file transfers are not corrupted.
void TelnetCodec::data_byte(uint8_t b, std::string& to_host) {
  if (receiving_binary()) {
    after_cr_ = false;
    to_host.push_back(static_cast<char>(b));
    return;
  }
  if (after_cr_) {
    after_cr_ = false;
    if (b == 0 || b == '\n') return;
  }
  to_host.push_back(static_cast<char>(b));
  if (b == '\r') after_cr_ = true;
}

void TelnetCodec::command(uint8_t b, std::string& /*to_caller*/) {
  switch (b) {
    case TELNET_WILL:
    case TELNET_WONT:
    case TELNET_DO:
    case TELNET_DONT:
      verb_ = b;
      state_ = VERB;
      break;
    case TELNET_SB:
      state_ = SB_OPTION;
      break;
    default:
      // NOP, GA, DM, BRK, IP, AYT and the rest carry nothing for the host.
      break;
  }
}

// Option negotiation in the manner of the Q method: a request for a state
// already in force is not answered, and an answer to our own request is not
// answered again, so no peer can draw us into a loop.
void TelnetCodec::negotiate(uint8_t verb, uint8_t option, std::string& out) {
  // WILL and WONT are about the caller's side of the option, DO and DONT
  // about ours; the same rules hold for both sides.
  const bool his = verb == TELNET_WILL || verb == TELNET_WONT;
  const bool enable = verb == TELNET_WILL || verb == TELNET_DO;
  Q& q = his ? him_[option] : us_[option];
  const uint8_t agree = his ? TELNET_DO : TELNET_WILL;
  const uint8_t refuse = his ? TELNET_DONT : TELNET_WONT;
  if (enable) {
    if (q == NO) {
      const bool allowed = his ? caller_may(option) : we_support(option);
      if (allowed) q = YES;
      send(out, allowed ? agree : refuse, option);
    } else if (q == WANTYES) {
      q = YES;
    } else if (q == WANTNO) {
      q = NO;
    }
  } else if (q == YES) {
    q = NO;
    send(out, refuse, option);
  } else if (q == WANTYES || q == WANTNO) {
    q = NO;
  }
}

// 0xFF is doubled in every mode. In text mode a CR goes as CR NUL, which the
// caller's side reads back as one CR whatever follows it.
void TelnetCodec::encode(const uint8_t* in, size_t n, std::string& out) const {
  bool binary = sending_binary();
  size_t base = out.size();
  out.resize(base + 2 * n);  // the most it can grow
  char* w = out.data() + base;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = in[i];
    *w++ = static_cast<char>(b);
    if (b == TELNET_IAC) {
      *w++ = static_cast<char>(TELNET_IAC);
    } else if (b == '\r' && !binary) {
      *w++ = '\0';
    }
  }
  out.resize(static_cast<size_t>(w - out.data()));
}

}  // namespace marlin
