// Logon's name look-up and start-up's index build against user logs of 60
// and 60,000 records. Prints the time per look-up, the records read from the
// file per look-up, and the time to index the whole log.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "session/testing.h"
#include "users/user_log.h"

namespace marlin {
namespace {

// Names of two words of capital letters, from a fixed pseudo-random sequence.
std::vector<std::string> make_names(size_t n) {
  // The seed is constant and every call starts afresh, so the 60 names of the small log are also
  // the first 60 of the large one.
  uint32_t x = 12345;
  // The product wraps at 32 bits. Bits 16 to 30 are used because the low bits of such a generator
  // repeat after short periods.
  auto next = [&x] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7FFF; };
  std::vector<std::string> names;
  names.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    std::string s;
    // Three to eight letters, then four to ten: a draw of 11 gives a first word of 3 + 5 = 8.
    size_t first = 3 + next() % 6, last = 4 + next() % 7;
    for (size_t k = 0; k < first; ++k) s.push_back(static_cast<char>('A' + next() % 26));
    s.push_back(' ');
    for (size_t k = 0; k < last; ++k) s.push_back(static_cast<char>('A' + next() % 26));
    names.push_back(s);
  }
  return names;
}

struct Log {
  explicit Log(size_t records) : names(make_names(records)) {
    std::string bytes;
    bytes.reserve(records * USER_RECORD_SIZE);
    UserRecord r;
    for (const std::string& name : names) {
      r.set_name(name);
      bytes.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
    }
    // The file has to be written before the index is built from it.
    t.dir.write("USERLOG.DAT", bytes);
    user_index_build(t.bbs);
  }
  TestSystem t;
  std::vector<std::string> names;
};

Log& log_of(size_t records) {
  // Logs are kept until the program ends, so each size is built once and shared by all three
  // benchmarks, however often the library calls them.
  static std::map<size_t, std::unique_ptr<Log>> logs;
  auto& slot = logs[records];
  if (!slot) slot = std::make_unique<Log>(records);
  return *slot;
}

void BM_user_find(benchmark::State& state) {
  Log& log = log_of(static_cast<size_t>(state.range(0)));
  Bbs& bbs = log.t.bbs;
  // The count runs on across benchmarks, so only its growth from here belongs to this one.
  const uint64_t read_before = bbs.userlog.records_read;
  // The step 7919 shares no factor with 60 or 60,000, so every name is visited before one repeats:
  // with 60 names the order is 0, 59, 58. A new size must keep this property.
  size_t i = 0, lookups = 0, misses = 0;
  for (auto _ : state) {
    // Spread over the whole log, the last records included.
    const std::string& name = log.names[(i * 7919) % log.names.size()];
    ++i;
    ++lookups;
    // Every name comes from the log itself, so misses should stay at zero.
    if (!user_find(bbs, name)) ++misses;
  }
  state.counters["records_read_per_find"] =
      static_cast<double>(bbs.userlog.records_read - read_before) / static_cast<double>(lookups);
  state.counters["misses"] = static_cast<double>(misses);
}
BENCHMARK(BM_user_find)->Arg(60)->Arg(60000);

void BM_user_find_unknown(benchmark::State& state) {
  Log& log = log_of(static_cast<size_t>(state.range(0)));
  Bbs& bbs = log.t.bbs;
  const uint64_t read_before = bbs.userlog.records_read;
  size_t lookups = 0;
  for (auto _ : state) {
    ++lookups;
    // Generated names have exactly two words, so this one of three equals none of them.
    benchmark::DoNotOptimize(user_find(bbs, "NOT A MEMBER"));
  }
  state.counters["records_read_per_find"] =
      static_cast<double>(bbs.userlog.records_read - read_before) / static_cast<double>(lookups);
}
BENCHMARK(BM_user_find_unknown)->Arg(60)->Arg(60000);

void BM_user_index_build(benchmark::State& state) {
  Log& log = log_of(static_cast<size_t>(state.range(0)));
  // Each pass indexes the shared log again, with the file already written.
  for (auto _ : state) benchmark::DoNotOptimize(user_index_build(log.t.bbs));
  state.counters["records"] = static_cast<double>(log.t.bbs.userlog.index.filled());
}
BENCHMARK(BM_user_index_build)->Arg(60)->Arg(60000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marlin

BENCHMARK_MAIN();
