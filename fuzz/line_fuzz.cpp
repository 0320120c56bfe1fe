// Whatever a modem, a serial device or a caller sends: the ip232 framing of
// a modem line, the receive-error marks of a serial device, the result codes
// that carry carrier on a cable without it, and the reply decoding of the
// modem commands must take any bytes, split anywhere.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/modem.h"
#include "io/serial.h"
#include "platform/fake_clock.h"
#include "platform/line_ip232.h"
#include "platform/line_tty.h"

using namespace marlin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 60000) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  modem_result_code(bytes);

  // Split points come from the data itself.
  size_t step = size ? (data[0] % 7) + 1 : 1;
  ParmrkDecoder marks;
  std::string out;
  for (size_t i = 0; i < size; i += step) marks.feed(data + i, std::min(step, size - i), out);
  // Carrier from the modem's result codes (a cable without carrier detect),
  // fed in the same pieces.
  ResultCarrier results;
  for (size_t i = 0; i < size; i += step)
    results.feed(reinterpret_cast<const char*>(data) + i, std::min(step, size - i));

  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv) != 0) return 0;
  FakeClock clock;
  auto port = serial_open_owned(clock, std::make_unique<Ip232Line>(sv[0]), 1);
  uint8_t buf[64];
  for (size_t i = 0; i < size; i += step) {
    if (::write(sv[1], data + i, std::min(step, size - i)) < 0) break;
    serial_carrier(port.get());
    if (serial_rx_ready(port.get())) serial_read_block(port.get(), buf, sizeof buf);
    serial_putc(port.get(), data[i]);
  }
  ::close(sv[1]);
  while (serial_getc(port.get()) >= 0) {
  }
  serial_carrier(port.get());
  serial_close(port);
  return 0;
}
