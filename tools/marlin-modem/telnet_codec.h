// The telnet side of a caller's connection: an incremental decoder of what
// the caller sends (data for the host plus option negotiation, which is
// answered here) and an encoder of what the host sends. Input may be split
// at any byte; state carries over between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace marlin {

constexpr uint8_t TELNET_IAC = 255;
constexpr uint8_t TELNET_DONT = 254;
constexpr uint8_t TELNET_DO = 253;
constexpr uint8_t TELNET_WONT = 252;
constexpr uint8_t TELNET_WILL = 251;
constexpr uint8_t TELNET_SB = 250;
constexpr uint8_t TELNET_SE = 240;

constexpr uint8_t TELOPT_BINARY = 0;
constexpr uint8_t TELOPT_ECHO = 1;
constexpr uint8_t TELOPT_SGA = 3;

// Longest subnegotiation payload taken in; the rest up to IAC SE is skipped.
constexpr size_t TELNET_SUBNEG_MAX = 64;

class TelnetCodec {
 public:
  // The offers made when the caller connects: we echo and suppress go-ahead,
  // we ask the caller to suppress go-ahead, and binary both ways.
  std::string start();

  // Decodes bytes from the caller: data goes to `to_host`, answers to the
  // caller's negotiation go to `to_caller`.
  void decode(const uint8_t* in, size_t n, std::string& to_host, std::string& to_caller);

  // Encodes data from the host for the caller.
  void encode(const uint8_t* in, size_t n, std::string& out) const;

  // Whether the caller sends, and we send, in binary mode.
  bool receiving_binary() const { return him_[TELOPT_BINARY] == YES; }
  bool sending_binary() const { return us_[TELOPT_BINARY] == YES; }
  // Puts binary mode in force without negotiation (tests, benchmarks).
  void force_binary(bool sending, bool receiving);

  // The payload of the last completed subnegotiation (capped).
  const std::string& last_subnegotiation() const { return subneg_; }

 private:
  enum Q : uint8_t { NO, YES, WANTNO, WANTYES };
  enum State : uint8_t { DATA, IAC, VERB, SB_OPTION, SB, SB_IAC };

  void data_byte(uint8_t b, std::string& to_host);
  void command(uint8_t b, std::string& to_caller);
  void negotiate(uint8_t verb, uint8_t option, std::string& to_caller);
  static void send(std::string& out, uint8_t verb, uint8_t option);

  Q us_[256] = {};
  Q him_[256] = {};
  State state_ = DATA;
  uint8_t verb_ = 0;
  bool after_cr_ = false;
  size_t subneg_len_ = 0;
  std::string subneg_;
};

}  // namespace marlin
