/*
 * Drives TelnetCodec with hand-built byte sequences and compares what reaches the host and what is
 * answered to the caller. Most inputs are fed in pieces of several sizes, because the decoder must
 * give the same result wherever a read happens to split. A new codec starts in text mode with
 * every option off; tests that need binary mode force it or negotiate it. Where one prepared codec
 * serves several runs, each run works on a copy, so leftover state cannot leak between them.
 */
#include "telnet_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace marlin {
namespace {

// Takes ints so that values such as 255 and character literals can share one list. Zero bytes are
// kept, which a plain C string would cut off at.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// The pointer is good only while `s` lives and is not changed.
const uint8_t* u8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Decodes `wire` split into pieces of `chunk` bytes.
std::string decode_in_chunks(TelnetCodec& codec, const std::string& wire, size_t chunk,
                             std::string* replies = nullptr) {
  std::string host, caller;
  // `chunk` must not be 0, or the loop would never advance. The last piece is cut to what remains.
  for (size_t i = 0; i < wire.size(); i += chunk) {
    codec.decode(u8(wire) + i, std::min(chunk, wire.size() - i), host, caller);
  }
  // Replaces the earlier content of `replies`, so a string used for several calls shows the latest
  // one.
  if (replies) *replies = caller;
  return host;
}

std::string all_bytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  // After each value once come the awkward neighbours: a pair of 255s, CR CR NUL, CR LF, and a 255
  // at the very end, where a lost second half would show.
  s += bytes({255, 255, 13, 13, 0, 13, 10, 255});
  return s;
}

TEST(TelnetCodec, EveryByteRoundTripsInBothModesAnyChunking) {
  std::string x = all_bytes();
  for (bool binary : {true, false}) {
    TelnetCodec sender, receiver;
    sender.force_binary(binary, binary);
    receiver.force_binary(binary, binary);
    std::string wire;
    sender.encode(u8(x), x.size(), wire);
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, wire.size()}) {
      TelnetCodec r = receiver;
      std::string replies;
      EXPECT_EQ(decode_in_chunks(r, wire, chunk, &replies), x)
          << "binary " << binary << " chunk " << chunk;
      EXPECT_EQ(replies, "");
    }
  }
}

// In text mode the LF after a CR is still sent: 13 10 becomes 13 0 10, so the receiver drops the
// NUL and keeps the LF.
TEST(TelnetCodec, EncodeDoublesIacAndSendsCrAsCrNulInTextMode) {
  TelnetCodec text, binary;
  binary.force_binary(true, true);
  std::string in = bytes({'a', 255, 13, 10, 13});
  std::string out;
  text.encode(u8(in), in.size(), out);
  EXPECT_EQ(out, bytes({'a', 255, 255, 13, 0, 10, 13, 0}));
  out.clear();
  binary.encode(u8(in), in.size(), out);
  EXPECT_EQ(out, bytes({'a', 255, 255, 13, 10, 13}));
}

TEST(TelnetCodec, CrVariantsBecomeOneCrWhereverTheReadsSplit) {
  struct Case {
    std::string wire, host;
  } cases[] = {
      {bytes({'a', 13, 0, 'b'}), "a\rb"},
      {bytes({'a', 13, 10, 'b'}), "a\rb"},
      {bytes({'a', 13, 'b'}), "a\rb"},
      {bytes({13, 13, 10, 13, 0}), "\r\r\r"},
      {bytes({10, 0, 'x'}), bytes({10, 0, 'x'})},  // LF and NUL alone are data
      {bytes({13, 255, 255}), bytes({13, 255})},
      {bytes({13, 255, 241, 10}), "\r"},  // a NOP between CR and LF changes nothing
  };
  for (const Case& c : cases) {
    // Both ends are included, so one of the two calls gets no bytes at all at split 0 and at the
    // full length.
    for (size_t split = 0; split <= c.wire.size(); ++split) {
      TelnetCodec codec;
      std::string host, caller;
      codec.decode(u8(c.wire), split, host, caller);
      codec.decode(u8(c.wire) + split, c.wire.size() - split, host, caller);
      EXPECT_EQ(host, c.host) << "split " << split;
    }
  }
  // In binary mode the caller's bytes are data and pass as sent.
  TelnetCodec binary;
  binary.force_binary(true, true);
  EXPECT_EQ(decode_in_chunks(binary, bytes({13, 10, 13, 0}), 1), bytes({13, 10, 13, 0}));
}

TEST(TelnetCodec, OffersAtConnectAndAcceptsTheCallersAgreement) {
  TelnetCodec codec;
  // In order: WILL ECHO, WILL SGA, DO SGA, WILL BINARY, DO BINARY. Clients see exactly this
  // sequence, so reordering the offers in start() breaks this check.
  EXPECT_EQ(codec.start(), bytes({255, 251, 1, 255, 251, 3, 255, 253, 3, 255, 251, 0, 255, 253, 0}));
  std::string replies;
  // A client agreeing to everything is not answered again.
  decode_in_chunks(codec, bytes({255, 253, 1, 255, 253, 3, 255, 251, 3, 255, 253, 0, 255, 251, 0}),
                   1, &replies);
  EXPECT_EQ(replies, "");
  // An offer alone does not switch the mode. Binary counts as in force once the caller's DO and
  // WILL for option 0 have arrived.
  EXPECT_TRUE(codec.sending_binary());
  EXPECT_TRUE(codec.receiving_binary());
  // Requests for states already in force get no reply.
  decode_in_chunks(codec, bytes({255, 253, 1, 255, 251, 0, 255, 253, 3}), 1, &replies);
  EXPECT_EQ(replies, "");
}

TEST(TelnetCodec, RefusesUnknownOptionsAndRemoteEcho) {
  struct Case {
    std::string request, reply;
  } cases[] = {
      {bytes({255, 251, 24}), bytes({255, 254, 24})},  // WILL TTYPE -> DONT
      {bytes({255, 253, 31}), bytes({255, 252, 31})},  // DO NAWS -> WONT
      {bytes({255, 251, 1}), bytes({255, 254, 1})},    // the caller may not echo
      {bytes({255, 252, 24}), ""},                     // WONT of a state in force
      {bytes({255, 254, 31}), ""},
  };
  for (const Case& c : cases) {
    // Each case needs a codec with every option off, since the reply depends on the option's
    // current state.
    TelnetCodec codec;
    std::string replies;
    EXPECT_EQ(decode_in_chunks(codec, c.request, 1, &replies), "");
    EXPECT_EQ(replies, c.reply);
  }
}

// Answers every option command with the same command back: the echoing peer
// that draws naive implementations into an endless exchange.
std::string mirror(const std::string& commands) {
  std::string out;
  // Steps by three because each command here is IAC, verb and option; an incomplete tail is
  // ignored.
  for (size_t i = 0; i + 3 <= commands.size(); i += 3) {
    if (static_cast<uint8_t>(commands[i]) == 255) out += commands.substr(i, 3);
  }
  return out;
}

// With the present rules start() sends 5 commands. Mirrored back, WILL ECHO draws one DONT ECHO
// and the other four merely confirm requests. The mirrored DONT then ends the echo offer silently,
// so the exchange stops after 2 rounds and 6 commands, well inside the limits below.
TEST(TelnetCodec, AnEchoingPeerGetsABoundedNumberOfReplies) {
  TelnetCodec codec;
  std::string to_peer = codec.start();
  size_t total = 0;
  int rounds = 0;
  while (!to_peer.empty() && rounds < 50) {
    total += to_peer.size() / 3;
    std::string from_peer = mirror(to_peer);
    std::string host;
    // decode appends its replies, so without this the old commands would be counted and mirrored
    // again.
    to_peer.clear();
    codec.decode(u8(from_peer), from_peer.size(), host, to_peer);
    EXPECT_EQ(host, "");
    ++rounds;
  }
  EXPECT_TRUE(to_peer.empty());
  EXPECT_LE(rounds, 4);
  EXPECT_LE(total, 12u);
}

TEST(TelnetCodec, SubnegotiationIsCappedAndKeepsIacDoubling) {
  TelnetCodec codec;
  std::string wire = bytes({'a', 255, 250, 24});
  // Each round adds an 'x' and a doubled 255, which is one data byte. The payload far exceeds the
  // cap, and the decoder must still find the real end.
  for (int i = 0; i < 10000; ++i) wire += bytes({'x', 255, 255});
  wire += bytes({255, 240, 'b', 255, 255});
  std::string replies;
  for (size_t chunk : {size_t{1}, size_t{5}, wire.size()}) {
    TelnetCodec c = codec;
    EXPECT_EQ(decode_in_chunks(c, wire, chunk, &replies), bytes({'a', 'b', 255}));
    EXPECT_EQ(replies, "");
    // The option byte 24 counts towards the cap, so 63 bytes of the payload follow it.
    EXPECT_EQ(c.last_subnegotiation().size(), TELNET_SUBNEG_MAX);
    EXPECT_EQ(c.last_subnegotiation().substr(0, 4), bytes({24, 'x', 255, 'x'}));
  }
  // A command in place of SE ends the subnegotiation and is obeyed.
  TelnetCodec c2;
  std::string r2;
  // DO arrives where SE was expected. The option byte 31 must be read as its argument and refused,
  // and 'z' must reach the host as ordinary data.
  EXPECT_EQ(decode_in_chunks(c2, bytes({255, 250, 24, 1, 255, 253, 31, 'z'}), 1, &r2), "z");
  EXPECT_EQ(r2, bytes({255, 252, 31}));
}

}  // namespace
}  // namespace marlin
