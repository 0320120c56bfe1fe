// Figures for the configuration and log paths that run at every call: loading
// CONFIG.DAT, writing a log line (file opened and closed per line) and a
// field typed under a mask.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "io/prompt.h"
#include "log/syslog.h"
#include "data/config.h"
#include "session/config_step.h"
#include "session/testing.h"

namespace marlin {
namespace {

void BM_ConfigLoad(benchmark::State& state) {
  TestSystem t;
  Config c;
  for (int i = 0; i < BOARD_SLOTS; ++i) c.boards[i].name = "BOARD" + std::to_string(i);
  for (int i = 0; i < TERMINAL_SLOTS; ++i) c.terminals[i].name = "TERM" + std::to_string(i);
  std::vector<uint8_t> bytes = config_encode(c);
  t.dir.write("CONFIG.DAT", std::string(bytes.begin(), bytes.end()));
  for (auto _ : state) benchmark::DoNotOptimize(config_load(t.bbs));
}
BENCHMARK(BM_ConfigLoad);

void BM_SyslogLine(benchmark::State& state) {
  TestSystem t;
  t.bbs.config.system.log_flags = LOG_TO_FILE;
  for (auto _ : state) benchmark::DoNotOptimize(syslog_printf(t.bbs, "MENU: %s\n", "MENU0000"));
}
BENCHMARK(BM_SyslogLine);

void BM_InputField(benchmark::State& state) {
  TestSystem t;
  char buffer[13];
  for (auto _ : state) {
    t.console.push_text("readme.txt\r");
    benchmark::DoNotOptimize(input_field(t.bbs.io, "uuuuuuuu.uuu", buffer));
  }
}
BENCHMARK(BM_InputField);

}  // namespace
}  // namespace marlin

BENCHMARK_MAIN();
