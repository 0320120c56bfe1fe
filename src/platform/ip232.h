// The framing on the line between a modem and the host: data bytes pass as
// they are except 255, which is sent as 255 255 in both directions. Toward
// the host, 255 followed by another byte reports the modem's lines (bit 0
// carrier, bit 1 ring); toward the modem, 255 0 drops DTR and 255 1 raises it,
// and 255 2 says that the host closes the line keeping DTR up for a caller
// who stays for its next run (a connection that ends without it ends the
// call). Other escapes are ignored by both ends. The decoder keeps its state between
// calls, so input may be split at any byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace marlin {

constexpr uint8_t IP232_ESCAPE = 255;
constexpr uint8_t IP232_CARRIER = 0x01;
constexpr uint8_t IP232_RING = 0x02;
constexpr uint8_t IP232_DTR_DOWN = 0;
constexpr uint8_t IP232_DTR_UP = 1;
constexpr uint8_t IP232_KEEP_CALL = 2;

// Appends `n` data bytes to `out` with 255 doubled.
void ip232_encode(const uint8_t* data, size_t n, std::string& out);
// The two-byte control message 255, value.
std::string ip232_control(uint8_t value);

class Ip232Decoder {
 public:
  // Decodes `n` bytes: data goes to `data`; each control byte received is
  // passed to `on_control` (may be null).
  template <typename F>
  void feed(const uint8_t* in, size_t n, std::string& data, F&& on_control) {
    size_t i = 0;
    while (i < n) {
      if (escaped_) {
        escaped_ = false;
        uint8_t b = in[i++];
        if (b == IP232_ESCAPE) {
          data.push_back(static_cast<char>(b));
        } else {
          on_control(b);
        }
        continue;
      }
      // Copy the run up to the next escape in one piece.
      const void* hit = std::memchr(in + i, IP232_ESCAPE, n - i);
      size_t end = hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - in) : n;
      data.append(reinterpret_cast<const char*>(in + i), end - i);
      i = end;
      if (i < n) {
        escaped_ = true;
        ++i;
      }
    }
  }

 private:
  bool escaped_ = false;
};

}  // namespace marlin
