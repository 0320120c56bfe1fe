// A forward read of one board of 1,000 messages in a base of 65,000, the
// caller answering N at every action prompt: the headers read for the pass
// (each of the board's headers once; the rest is the open and the search for
// the starting number) and the time per message shown.
#include <benchmark/benchmark.h>

#include <string>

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
    std::string hdrs, txt;
    hdrs.reserve(static_cast<size_t>(MESSAGES) * MSG_HEADER_SIZE);
    for (int p = 1; p <= MESSAGES; ++p) {
      MsgHeader h;
      h.msg_number = static_cast<uint16_t>(p);
      h.board = p % EVERY == 0 ? 3 : 1;
      h.msg_from = "SOME WRITER";
      h.msg_to = "ALL";
      h.subject = "Subject " + std::to_string(p);
      h.text_offset = static_cast<int32_t>(txt.size());
      txt += "A line of text\r\nand another\r\n";
      txt.push_back('\0');
      ByteImage img = h.encode();
      hdrs.append(reinterpret_cast<const char*>(img.data()), img.size());
    }
    t->dir.write("MSGHDR.MSG", hdrs);
    t->dir.write("MSGTXT.MSG", txt);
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
