// How fast characters move through the serial layer over a modem line (a
// Unix socket with the ip232 framing), both ways, and how fast replies are
// decoded.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "io/modem.h"
#include "io/serial.h"
#include "platform/clock.h"
#include "platform/line_ip232.h"

using namespace marlin;

namespace {

// Output to the caller: serial_putc per character, a thread on the far end
// taking everything.
void BM_SerialPutsToModemLine(benchmark::State& state) {
  int sv[2];
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv);
  std::atomic<bool> done{false};
  std::thread sink([&] {
    char buf[65536];
    pollfd p{sv[1], POLLIN, 0};
    while (!done) {
      if (::poll(&p, 1, 10) == 1 && ::read(sv[1], buf, sizeof buf) <= 0) break;
    }
  });
  auto clock = make_system_clock("");
  auto port = serial_open_owned(*clock, std::make_unique<Ip232Line>(sv[0]), 1);
  std::string text(1000, 'x');
  for (int i = 0; i < 1000; i += 10) text[i] = static_cast<char>(255);  // some escapes
  for (auto _ : state) {
    serial_puts(port.get(), text.c_str());
    serial_pump(port.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  port->control_at_close = 3;
  serial_close(port);
  done = true;
  sink.join();
  ::close(sv[1]);
}
BENCHMARK(BM_SerialPutsToModemLine);

// Input from the caller: blocks of serial_read_block.
void BM_SerialReadFromModemLine(benchmark::State& state) {
  int sv[2];
  ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv);
  auto clock = make_system_clock("");
  auto port = serial_open_owned(*clock, std::make_unique<Ip232Line>(sv[0]), 1);
  std::string chunk(4096, 'y');
  chunk[100] = static_cast<char>(255);
  chunk[101] = static_cast<char>(255);
  uint8_t buf[512];
  for (auto _ : state) {
    if (::write(sv[1], chunk.data(), chunk.size()) < 0) break;
    size_t got = 0;
    while (got < chunk.size() - 1) got += static_cast<size_t>(serial_read_block(port.get(), buf, sizeof buf));
    benchmark::DoNotOptimize(buf[0]);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(chunk.size()));
  port->control_at_close = 3;
  serial_close(port);
  ::close(sv[1]);
}
BENCHMARK(BM_SerialReadFromModemLine);

void BM_ModemResultCode(benchmark::State& state) {
  std::string replies[] = {"\r\nOK\r\n", "CONNECT 9600\r", "\x01garbage\xfe", "RING\rOK\r"};
  for (auto _ : state) {
    for (const auto& r : replies) benchmark::DoNotOptimize(modem_result_code(r));
  }
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_ModemResultCode);

}  // namespace

BENCHMARK_MAIN();
