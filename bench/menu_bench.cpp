// Figures for the menu engine: reading a full menu file, building what the
// caller sees, one whole display and choice, and storing a count.
#include <benchmark/benchmark.h>

#include "io/io.h"
#include "menus/menu_engine.h"
#include "data/menu_file.h"
#include "menus/menu_view.h"
#include "data/config.h"
#include "session/testing.h"

namespace marlin {
namespace {

// A line that swallows what is sent and types one key whenever asked.
class TypingLine : public FakeLine {
 public:
  void write(const uint8_t*, size_t n) override { bytes += n; }
  size_t bytes = 0;
};

void write_full_menu(TestSystem& ts) {
  std::vector<MenuEntry> t(MENU_MAX_ENTRIES);
  for (size_t i = 0; i < t.size(); ++i) {
    MenuEntry& e = t[i];
    e.set_key(static_cast<char>('0' + i));
    e.set_function_code(i < 2 ? MENU_TEXT_LINE : 121);
    e.set_text("~[1;33m" + std::to_string(i) + ") A menu entry of a typical length ~[0m");
    e.set_arguments("ARG" + std::to_string(i) + ";SECOND");
    if (i % 5 == 0) e.set_min_level(5);
    if (i % 7 == 0) e.set_start_hour(8), e.set_end_hour(22);
  }
  std::string name = "MENU0000";
  menu_file_write(ts.dir.path(), name, t);
}

void BM_MenuFileRead(benchmark::State& state) {
  TestSystem ts;
  write_full_menu(ts);
  std::vector<MenuEntry> table;
  for (auto _ : state) {
    std::string name = "menu0000";
    benchmark::DoNotOptimize(menu_file_read(ts.dir.path(), name, table));
  }
}
BENCHMARK(BM_MenuFileRead);

void BM_MenuBuildView(benchmark::State& state) {
  TestSystem ts;
  write_full_menu(ts);
  ts.bbs.user.set_privilege_level(10);
  ts.clock.set(1994, 3, 15, 12, 0);
  menu_start(ts.bbs);
  for (auto _ : state) benchmark::DoNotOptimize(menu_build_view(ts.bbs));
}
BENCHMARK(BM_MenuBuildView);

// One full display of 49 entries to a remote caller and the choice.
void BM_MenuSelect(benchmark::State& state) {
  TestSystem ts;
  write_full_menu(ts);
  ts.bbs.user.set_privilege_level(10);
  ts.clock.set(1994, 3, 15, 12, 0);
  TypingLine line;
  session_set_port(ts.bbs.io, serial_open_line(ts.clock, line, 1));
  ts.clock.on_wait = [&line] {
    if (line.input.empty()) line.input = "9";
  };
  menu_start(ts.bbs);
  for (auto _ : state) benchmark::DoNotOptimize(menu_select(ts.bbs));
  state.counters["bytes_per_display"] =
      benchmark::Counter(static_cast<double>(line.bytes) / static_cast<double>(state.iterations()));
  session_set_port(ts.bbs.io, nullptr);  // the line goes before the system that holds the port
}
BENCHMARK(BM_MenuSelect);

void BM_MenuFlush(benchmark::State& state) {
  TestSystem ts;
  write_full_menu(ts);
  ts.bbs.config.system.system_flags = SYS_MENU_USAGE;
  menu_start(ts.bbs);
  for (auto _ : state) {
    ts.bbs.menus.menu_dirty = true;
    menu_flush(ts.bbs);
  }
}
BENCHMARK(BM_MenuFlush);

}  // namespace
}  // namespace marlin

BENCHMARK_MAIN();
