// The sysop's text form of a large user log (10,000 users) and of a callers
// log of 100,000 calls: dumping to text and loading the text back.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "dump.h"
#include "load.h"
#include "data/user_record.h"

namespace marlin {
namespace {

// Records are packed back to back with nothing between them. One UserRecord is reused, so only the
// name, level and flags change from user to user.
std::vector<uint8_t> user_log(int users) {
  std::vector<uint8_t> bytes;
  UserRecord r;
  for (int i = 0; i < users; ++i) {
    r.set_name("CALLER NUMBER " + std::to_string(i));
    r.set_city_state("SOMEWHERE, ST");
    r.set_password("SECRET");
    // The level wraps after 255: user 300 gets 44.
    r.set_privilege_level(static_cast<int16_t>(i % 256));
    r.set_user_flags(static_cast<uint16_t>(i));
    r.set_last_call_date({12, 22, 26});
    bytes.insert(bytes.end(), r.image.bytes().begin(), r.image.bytes().end());
  }
  return bytes;
}

// Eight bytes a call, starting with the call's index, low byte first. That index keeps 16 bits, so
// call 70000 is stored as 4464, the bytes 0x70 and 0x11.
std::vector<uint8_t> callers_log(int calls) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < calls; ++i)
    for (uint8_t b : {uint8_t(i), uint8_t(i >> 8), uint8_t(12), uint8_t(22), uint8_t(26), uint8_t(i % 24),
                      uint8_t(i % 60), uint8_t(i % 59)})
      bytes.push_back(b);
  return bytes;
}

void run_dump(benchmark::State& state, FileKind kind, const std::vector<uint8_t>& bytes) {
  size_t text_size = 0;
  for (auto _ : state) {
    std::string text = dump_text(kind, bytes.data(), bytes.size());
    // Kept outside the loop because each pass's text is gone by the time the counter is set.
    text_size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // This rate counts the binary bytes going in, while run_load counts text bytes, so the two rates
  // are on different scales.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.counters["text_bytes"] = static_cast<double>(text_size);
}

void run_load(benchmark::State& state, FileKind kind, const std::vector<uint8_t>& bytes) {
  // The text is made once, ahead of the loop, which keeps the cost of dumping out of the load
  // time.
  std::string text = dump_text(kind, bytes.data(), bytes.size());
  std::vector<uint8_t> out;
  std::string error;
  for (auto _ : state) {
    if (!load_text(text, out, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The log is built as an argument, before the timed loop starts.
void BM_DumpUserLog(benchmark::State& state) { run_dump(state, FileKind::user_log, user_log(10000)); }
void BM_LoadUserLog(benchmark::State& state) { run_load(state, FileKind::user_log, user_log(10000)); }
void BM_DumpCallers(benchmark::State& state) { run_dump(state, FileKind::callers, callers_log(100000)); }
void BM_LoadCallers(benchmark::State& state) { run_load(state, FileKind::callers, callers_log(100000)); }

BENCHMARK(BM_DumpUserLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUserLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpCallers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCallers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marlin

BENCHMARK_MAIN();
