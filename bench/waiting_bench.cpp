// Figures for the wait for a call: reading TASK.LST at the start of a run,
// and one minute of the waiting loop on an idle line (modem set-up included),
// which is what the host costs while nobody calls.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/fake_line.h"
#include "session/tasks.h"
#include "session/testing.h"
#include "session/waiting.h"

namespace marlin {
namespace {

void BM_TaskListRead(benchmark::State& state) {
  TestSystem t;
  std::string text;
  const char* days[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT", "ALL"};
  for (int i = 0; i < state.range(0); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%02d:%02d %s %d nightly pack\r\n", i % 24, (i * 7) % 60,
                  days[i % 8], i % 250);
    text += line;
  }
  t.dir.write("TASK.LST", text);
  for (auto _ : state) benchmark::DoNotOptimize(task_list_read(t.bbs));
  task_schedule(t.bbs) = TaskSchedule{};
}
BENCHMARK(BM_TaskListRead)->Arg(10)->Arg(500);

void BM_WaitIdleMinute(benchmark::State& state) {
  TestSystem t;
  t.bbs.open_line = [](int) -> std::unique_ptr<Line> {
    auto line = std::make_unique<FakeLine>();
    line->carrier_on = false;
    return line;
  };
  // Each wait lets as much time pass as it asks for, as the real clock does.
  t.clock.max_wait_ms = 1 << 30;
  long passes = 0;
  for (auto _ : state) {
    long before = t.clock.waits;
    task_timer_start(t.bbs, 1);
    benchmark::DoNotOptimize(wait_for_call(t.bbs));
    passes += t.clock.waits - before;
  }
  state.counters["waits_per_minute"] =
      benchmark::Counter(static_cast<double>(passes) / static_cast<double>(state.iterations()));
  task_schedule(t.bbs) = TaskSchedule{};
}
BENCHMARK(BM_WaitIdleMinute)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace marlin

BENCHMARK_MAIN();
