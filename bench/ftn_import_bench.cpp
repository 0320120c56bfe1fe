// The import of network mail beside running nodes: 10,000 echomail messages
// of typical size (kludges, a few paragraphs, SEEN-BY and PATH) into a base
// of 50,000, while two nodes work on the base: each opens it as a message
// command does, reads headers and now and then saves a message, which takes
// the base's write lock. Figures: messages imported per second, the longest
// a node waited for the write lock, and the longest the import waited.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "message_base_fixture.h"
#include "messages/ftn_base.h"
#include "messages/ftn_import.h"
#include "messages/ftn_test_support.h"

namespace marlin {
namespace {

constexpr int BASE = 50000;
constexpr int IMPORTED = 10000;

std::string typical_text(int i) {
  std::string t = "\x01MSGID: 2:5020/" + std::to_string(100 + i % 500) + " " + std::to_string(0x10000000 + i) + "\r";
  if (i % 3 == 0) t += "\x01REPLY: 2:5020/" + std::to_string(100 + (i - 1) % 500) + " " + std::to_string(0x10000000 + i - 1) + "\r";
  t += "\x01PID: Some Editor 1.0\r\x01TZUTC: 0100\r";
  for (int p = 0; p < 4 + i % 5; ++p)
    t += "A line of a message as people write them, about seventy characters long.\r";
  t += "\r--- Some Editor 1.0\r * Origin: A system somewhere (2:5020/" + std::to_string(100 + i % 500) + ")\r";
  t += "SEEN-BY: 5020/100 101 102 103 104 105 106 107 108 109 110 111 112 113\r\x01PATH: 5020/100 1042\r";
  return t;
}

struct Node {
  std::atomic<long> longest_us{0};
  std::atomic<long> writes{0};
  std::atomic<long> reads{0};
};

void node_loop(const std::string& home, std::atomic<bool>& stop, Node& n, unsigned seed) {
  std::mt19937 random(seed);
  while (!stop) {
    FtnBase base;
    if (base.open(home, 5000, nullptr) != FtnHold::held) continue;
    const uint32_t count = base.count();
    MsgHeader h;
    for (int k = 0; k < 50 && count > 0; ++k) {
      base.read(1 + random() % count, h);
      ++n.reads;
    }
    std::vector<FtnNewMessage> post(1);
    post[0].header.board = 3;
    post[0].header.msg_from = "A CALLER";
    post[0].header.msg_to = "ALL";
    post[0].header.subject = "Local";
    post[0].text = "typed at a node\n";
    if (base.append(post, nullptr, 0, 5000, nullptr)) ++n.writes;
    if (base.longest_wait_us() > n.longest_us) n.longest_us = base.longest_wait_us();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void BM_ImportBesideTwoNodes(benchmark::State& state) {
  double seconds = 0;
  long node_wait = 0, import_wait = 0;
  int imported = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FtnSystemDir s;
    write_message_base(s.dir, BASE, [](int p) { return 1 + p % 3; });
    for (int i = 0; i < IMPORTED; ++i)
      s.drop(s.echo_dir(), i + 2,
             FtnSystemDir::stored("Writer " + std::to_string(i % 40), "All", "Topic " + std::to_string(i / 3),
                                  typical_text(i)));
    std::atomic<bool> stop{false};
    Node a, b;
    std::thread ta(node_loop, s.dir.path(), std::ref(stop), std::ref(a), 1u);
    std::thread tb(node_loop, s.dir.path(), std::ref(stop), std::ref(b), 2u);
    state.ResumeTiming();
    const auto began = std::chrono::steady_clock::now();
    FtnImportResult r = ftn_import(s.dir.path(), s.system, s.boards, s.clock);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    state.PauseTiming();
    stop = true;
    ta.join();
    tb.join();
    if (!r.ok) state.SkipWithError(r.error.c_str());
    imported = r.imported;
    node_wait = std::max(a.longest_us.load(), b.longest_us.load());
    import_wait = r.longest_lock_wait_us;
    state.counters["node_writes"] = static_cast<double>(a.writes + b.writes);
    state.ResumeTiming();
  }
  state.counters["imported"] = imported;
  state.counters["msgs_per_s"] = seconds > 0 ? imported / seconds : 0;
  state.counters["node_longest_wait_ms"] = node_wait / 1000.0;
  state.counters["import_longest_wait_ms"] = import_wait / 1000.0;
}
BENCHMARK(BM_ImportBesideTwoNodes)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace marlin

BENCHMARK_MAIN();
