// A base of 65,000 messages over 20 boards, board 20 holding 1 % of them:
// headers read and time for a search by number, for stepping through one
// board with the board index, and the start-up pass that builds the index.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "message_base_fixture.h"
#include "messages/msgbase.h"
#include "session/testing.h"

using namespace marlin;

namespace {

// Must stay at or below 65,535: the fixture and the search below both cast message numbers to
// uint16_t.
constexpr int MESSAGES = 65000;
constexpr int SMALL_BOARD = 20;

// Every hundredth message goes to board 20, 650 in all. The rest spread over boards 1 to 19, since
// 1 + p % 19 never reaches 20: message 200 is on board 20, message 201 on board 12.
uint8_t board_of(int p) { return p % 100 == 0 ? SMALL_BOARD : static_cast<uint8_t>(1 + p % 19); }

// Built on the first call, then shared by the benchmarks below and never deleted, so the costly
// write happens once.
TestSystem& base() {
  static TestSystem* ts = [] {
    auto* t = new TestSystem;
    write_message_base(t->dir, MESSAGES, board_of);
    if (!msgbase_init(t->bbs)) std::abort();
    return t;
  }();
  return *ts;
}

void BM_MsgFindNumber(benchmark::State& state) {
  Bbs& bbs = base().bbs;
  msgbase_open(bbs);
  // The fixed seed repeats the same picks each run, all of them numbers the base holds.
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> pick(1, MESSAGES);
  // The count runs on across benchmarks, so only the difference belongs to this one.
  uint32_t before = bbs.msgbase.headers_read;
  for (auto _ : state) benchmark::DoNotOptimize(msg_find_number(bbs, static_cast<uint16_t>(pick(rng)), FIND_EXACT));
  state.counters["headers_per_search"] =
      static_cast<double>(bbs.msgbase.headers_read - before) / static_cast<double>(state.iterations());
  msgbase_close(bbs);
}
BENCHMARK(BM_MsgFindNumber);

void BM_BoardNextOnePercent(benchmark::State& state) {
  Bbs& bbs = base().bbs;
  msgbase_open(bbs);
  bbs.msgbase.cursor.follow(SMALL_BOARD);
  uint32_t before = bbs.msgbase.headers_read;
  int found = 0;
  for (auto _ : state) {
    found = 0;
    // Resuming at p + 1 steps past the message just found; a result of zero or less ends the pass.
    for (int p = board_next(bbs, 1); p > 0; p = board_next(bbs, p + 1)) ++found;
  }
  double passes = static_cast<double>(state.iterations());
  state.counters["messages_on_board"] = found;
  state.counters["headers_per_pass"] = static_cast<double>(bbs.msgbase.headers_read - before) / passes;
  msgbase_close(bbs);
}
BENCHMARK(BM_BoardNextOnePercent)->Unit(benchmark::kMicrosecond);

void BM_MsgbaseInit(benchmark::State& state) {
  Bbs& bbs = base().bbs;
  for (auto _ : state) {
    // base() has already initialised once, so the old index is dropped before each timed pass.
    bbs.msgbase.board_index.reset();
    if (!msgbase_init(bbs)) state.SkipWithError("init failed");
  }
  state.counters["messages"] = bbs.msgbase.msg_count;
}
BENCHMARK(BM_MsgbaseInit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
