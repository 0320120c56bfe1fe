// The local console's hot paths: text streaming onto the screen, working out
// what a redraw must send, decoding keys and converting the character set.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/kit.h"
#include "platform/screen_diff.h"

namespace marlin {
namespace {

std::string sample_text() {
  std::string s;
  // The space after \xDB ends the hex escape; a digit right behind it would be read as part of it.
  for (int i = 0; i < 50; ++i) s += "The quick brown fox jumps over the lazy dog \xB3\xC4\xDB 0123456789\r\n";
  return s;
}

void BM_TeletypeStream(benchmark::State& state) {
  Console con;
  con.set_text_window(1, 0, 24, 79);
  std::string text = sample_text();
  for (auto _ : state) {
    // Taken as unsigned char so that the CP437 bytes above 0x7F do not turn negative where char is
    // signed.
    for (unsigned char c : text) con.tty_write(c, 0x1F);
    benchmark::DoNotOptimize(con.cell(10, 10));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TeletypeStream);

void BM_RedrawNothingChanged(benchmark::State& state) {
  Console con;
  ScreenShadow shadow;
  // This untimed first pass brings the shadow level with the console, so the timed ones find
  // nothing to send.
  shadow.diff(con, 25, 80, [](int, int, const Cell&) {});
  for (auto _ : state) benchmark::DoNotOptimize(shadow.diff(con, 25, 80, [](int, int, const Cell&) {}));
}
BENCHMARK(BM_RedrawNothingChanged);

void BM_RedrawOneLineChanged(benchmark::State& state) {
  Console con;
  ScreenShadow shadow;
  int drawn = 0;
  uint8_t ch = 'a';
  for (auto _ : state) {
    for (int c = 0; c < 80; ++c) con.set_cell(12, c, ch, 7);
    // A new letter each pass, z going back to a; with the same one, every pass after the first
    // would find the row unchanged.
    ch = static_cast<uint8_t>(ch == 'z' ? 'a' : ch + 1);
    drawn += shadow.diff(con, 25, 80, [](int, int, const Cell&) {});
  }
  benchmark::DoNotOptimize(drawn);
}
BENCHMARK(BM_RedrawOneLineChanged);

void BM_DecodeKeys(benchmark::State& state) {
  std::string input;
  // One round is 20 bytes: plain letters, four escape sequences of different shapes and a CR, so a
  // pass decodes 400 bytes.
  for (int i = 0; i < 20; ++i) input += "hello\x1b[A\x1b[1;5D\x1bOP\x1bx\r";
  std::deque<Key> out;
  for (auto _ : state) {
    KeyDecoder d;
    for (unsigned char c : input) d.feed_char(c, out);
    // Hands over whatever the decoder still holds back at the end of the input.
    d.flush(out);
    out.clear();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_DecodeKeys);

void BM_Cp437RoundTrip(benchmark::State& state) {
  std::string text;
  // 7 shares no factor with 256, so each run of 256 steps gives every byte value once (i = 37
  // gives 259, stored as 3), 16 times over in all.
  for (int i = 0; i < 4096; ++i) text.push_back(static_cast<char>(i * 7));
  for (auto _ : state) {
    std::string utf8 = cp437_to_utf8(text);
    benchmark::DoNotOptimize(utf8_to_cp437(utf8));
  }
  // Counts the CP437 bytes, not the longer UTF-8 between the two conversions.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_Cp437RoundTrip);

void BM_PopupShowAndHide(benchmark::State& state) {
  Console con;
  Kit kit(con);
  Menu* m = kit.menu_create(7, 32, 0x70, 0x07);
  for (int i = 0; i < 7; ++i) kit.menu_add(m, i, 1, " X - SOMETHING OR OTHER      ", "xX");
  for (auto _ : state) {
    // Shown and hidden in pairs, so each pass starts with the menu off the screen.
    kit.menu_show(m, 5, 30, BORDER_DOUBLE, 0x70, " SYSOP SERVICES ", " Press ESC to Exit ");
    kit.menu_hide(m);
  }
}
BENCHMARK(BM_PopupShowAndHide);

}  // namespace
}  // namespace marlin

BENCHMARK_MAIN();
