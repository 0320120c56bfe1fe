// A forward read of one board of 1,000 messages in a base of 65,000, the
// caller answering N at every action prompt: the headers read for the pass
// (each of the board's headers once; the rest is the open and the search for
// the starting number) and the time per message shown.
#include <benchmark/benchmark.h>

#include <string>

#include "message_base_fixture.h"
#include "messages/msg_commands.h"
#include "messages/msg_test_support.h"

using namespace marlin;

namespace {

constexpr int MESSAGES = 65000;
constexpr int BOARD_MESSAGES = 1000;
constexpr int EVERY = MESSAGES / BOARD_MESSAGES;  // board 3 holds every 65th message

MsgSystem& base() {
  static MsgSystem* s = [] {
    auto* t = new MsgSystem;
    write_message_base(t->dir, MESSAGES, [](int p) { return p % EVERY == 0 ? 3 : 1; });
    msgbase_free(t->bbs);
    if (!msgbase_init(t->bbs)) std::abort();
    t->drop_when_typed = false;
    return t;
  }();
  return *s;
}

void BM_ForwardReadAnsweringNext(benchmark::State& state) {
  MsgSystem& s = base();
  s.arg1 = "CHOICE";
  std::string keys = "F\r" + std::string(BOARD_MESSAGES, 'N');
  uint32_t reads = 0;
  for (auto _ : state) {
    uint32_t before = s.bbs.msgbase.headers_read;
    s.run(72, keys);
    reads = s.bbs.msgbase.headers_read - before;
  }
  if (s.sent().find("Msg#: 65000 *CHOICE*") == std::string::npos) state.SkipWithError("the pass did not reach the end");
  state.counters["headers_read"] = reads;
  state.counters["board_messages"] = BOARD_MESSAGES;
  state.counters["other_reads"] = static_cast<double>(reads) - BOARD_MESSAGES;
  state.counters["per_message"] =
      benchmark::Counter(static_cast<double>(BOARD_MESSAGES) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ForwardReadAnsweringNext)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
