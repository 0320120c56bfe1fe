// The telnet codec: decoding arbitrary caller bytes in any chunking never
// misbehaves and is the same as decoding them whole; and decode(encode(x))
// gives x back in both modes for any chunking.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "telnet_codec.h"

using marlin::TelnetCodec;

namespace {

std::string decode_chunked(TelnetCodec codec, const std::string& wire, const uint8_t* cuts,
                           size_t ncuts, std::string* replies) {
  std::string host, caller;
  size_t pos = 0, k = 0;
  while (pos < wire.size()) {
    size_t len = ncuts ? 1 + cuts[k++ % ncuts] % 16 : wire.size();
    if (len > wire.size() - pos) len = wire.size() - pos;
    codec.decode(reinterpret_cast<const uint8_t*>(wire.data()) + pos, len, host, caller);
    pos += len;
  }
  if (replies) *replies = caller;
  return host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first bytes choose the mode and the chunking; the rest is the data.
  bool binary = data[0] & 1;
  size_t ncuts = size > 1 ? data[1] % 8 : 0;
  if (2 + ncuts > size) ncuts = 0;
  const uint8_t* cuts = data + 2;
  size_t off = size > 1 ? 2 + ncuts : 1;
  std::string x(reinterpret_cast<const char*>(data + off), size - off);

  // Arbitrary input from a caller, whole and in pieces.
  TelnetCodec fresh;
  if (binary) fresh.force_binary(true, true);
  std::string r1, r2;
  std::string whole = decode_chunked(fresh, x, nullptr, 0, &r1);
  std::string pieces = decode_chunked(fresh, x, cuts, ncuts, &r2);
  if (whole != pieces || r1 != r2) std::abort();
  if (whole.size() > x.size()) std::abort();

  // The round trip.
  TelnetCodec sender, receiver;
  sender.force_binary(binary, binary);
  receiver.force_binary(binary, binary);
  std::string wire;
  sender.encode(reinterpret_cast<const uint8_t*>(x.data()), x.size(), wire);
  std::string replies;
  if (decode_chunked(receiver, wire, cuts, ncuts, &replies) != x || !replies.empty()) std::abort();
  return 0;
}
