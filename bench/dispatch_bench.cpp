// Figures for the dispatcher's hot paths: macro expansion of a typical
// command line, and the bytes per second an external program can send to
// the caller through the pty relay (what a file transfer gets).
#include <benchmark/benchmark.h>

#include <fstream>

#include "platform/fake_line.h"
#include "platform/process.h"
#include "session/macros.h"
#include "session/testing.h"

namespace marlin {
namespace {

void BM_ExpandMacros(benchmark::State& state) {
  TestSystem ts;
  ts.bbs.user.set_name("JOHN SMITH");
  ts.bbs.session.file_name = "GAME.ZIP";
  ts.bbs.session.area_path = "/srv/bbs/areas/uploads/";
  ts.env.set("DOORS", "/srv/bbs/doors");
  for (auto _ : state) {
    std::string text = "%$DOORS%/sz -b %N %U at %T on %D, %L left, 100%% done";
    expand_macros(ts.bbs, text);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_ExpandMacros);

// A line that counts what reaches it and keeps nothing.
class CountingLine : public FakeLine {
 public:
  void write(const uint8_t*, size_t n) override { bytes += n; }
  size_t bytes = 0;
};

void BM_RelayToCaller(benchmark::State& state) {
  TempDir d;
  const size_t size = static_cast<size_t>(state.range(0));
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 131);
  d.write("data.bin", data);
  size_t total = 0;
  for (auto _ : state) {
    CountingLine line;
    ProcessOptions o;
    o.dir = d.path();
    o.line = &line;
    ProcessResult r = process_run("/bin/cat", {"cat", "data.bin"}, o);
    if (r.exit_code != 0 || line.bytes != size) state.SkipWithError("relay lost bytes");
    total += line.bytes;
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_RelayToCaller)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marlin

BENCHMARK_MAIN();
