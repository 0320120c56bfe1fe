// The callers log as it grows over years of calls: appending one record at
// logon, and listing the whole log (each line reads its user record) to a
// caller, for logs of 1,000 and 100,000 calls. Also a whole text file shown
// through the paged, stoppable display.
#include <benchmark/benchmark.h>

#include <string>

#include "files/text_show.h"
#include "session/callers_log.h"
#include "session/logoff.h"
#include "session/testing.h"
#include "data/user_record.h"

namespace marlin {
namespace {

std::string user_log(int users) {
  std::string bytes;
  UserRecord r;
  for (int i = 0; i < users; ++i) {
    r.set_name("CALLER " + std::to_string(i));
    r.set_city_state("SOMEWHERE, ST");
    bytes.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
  }
  return bytes;
}

std::string callers_log(int calls, int users) {
  std::string bytes;
  for (int i = 0; i < calls; ++i) {
    CallerRecord r;
    r.set_user_number(static_cast<uint16_t>(1 + i % users));
    r.set_date(PackedDate{3, 15, 24});
    r.set_time(PackedTime{10, 30, 0});
    bytes.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
  }
  return bytes;
}

void BM_CallersAppend(benchmark::State& state) {
  TestSystem t;
  t.dir.write("CALLERS.DAT", callers_log(static_cast<int>(state.range(0)), 100));
  t.bbs.userlog.current = 7;
  for (auto _ : state) benchmark::DoNotOptimize(callers_append(t.bbs));
}
BENCHMARK(BM_CallersAppend)->Arg(1000)->Arg(100000);

void BM_ListCallers(benchmark::State& state) {
  const int calls = static_cast<int>(state.range(0));
  TestSystem t;
  t.dir.write("USERLOG.DAT", user_log(500));
  t.dir.write("CALLERS.DAT", callers_log(calls, 500));
  FakeLine& line = t.attach_line();
  // ENTER once the listing waits for it (keys typed during it are taken).
  t.clock.on_wait = [&line] {
    if (line.input.empty()) line.input.push_back('\r');
  };
  for (auto _ : state) {
    line.output.clear();
    list_callers(t.bbs);
    io_flush(t.bbs.io);
  }
  state.SetItemsProcessed(state.iterations() * calls);
}
BENCHMARK(BM_ListCallers)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TextFileShow(benchmark::State& state) {
  TestSystem t;
  std::string text;
  while (text.size() < 64 * 1024) text += "A line of a bulletin, as long as most lines of text are.\r\n";
  t.dir.write("NEWS.TXT", text);
  FakeLine& line = t.attach_line();
  // ENTER once the listing waits for it (keys typed during it are taken).
  t.clock.on_wait = [&line] {
    if (line.input.empty()) line.input.push_back('\r');
  };
  for (auto _ : state) {
    line.output.clear();
    text_file_show(t.bbs, "NEWS.TXT");
    io_flush(t.bbs.io);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TextFileShow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marlin

BENCHMARK_MAIN();
