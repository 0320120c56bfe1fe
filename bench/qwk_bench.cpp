// The offline-mail packet of one caller: 5,000 new messages over 20 boards
// from a base of 65,000 (and 500 from the same base, beside it), built in a
// child process of its own. Prints the seconds of the build, how far the
// child's resident memory grew at its peak (which should not grow with the
// packet: MESSAGES.DAT is streamed to its file and from there into the ZIP)
// and the packet's size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <string>

#include "messages/msg_test_support.h"
#include "messages/qwk_packet.h"

namespace marlin {
namespace {

constexpr int BASE_MESSAGES = 65000;
constexpr int BOARDS = 20;

struct Run {
  double seconds = 0;
  long grown_kb = 0;  // the child's peak resident memory above what it started with
  bool ok = false;
};

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

// `work` in a child process: its time and how far its resident memory grew
// (the peak is reset at the start, so the parent's pages do not count).
Run in_child(const std::function<bool()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const auto began = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long start = status_kb("VmRSS:");
    bool ok = work();
    long grown = status_kb("VmHWM:") - start;
    ssize_t w = ::write(fds[1], &grown, sizeof grown);
    ::_exit(ok && w == sizeof grown ? 0 : 1);
  }
  ::close(fds[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (::read(fds[0], &r.grown_kb, sizeof r.grown_kb) != sizeof r.grown_kb) r.grown_kb = -1;
  ::close(fds[0]);
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// The base: every message on board p % 20 + 1, with a text of eight lines of
// words drawn at random (so that the ZIP has to work as on real texts).
void write_base(MsgSystem& s) {
  for (int b = 1; b <= BOARDS; ++b) s.add_board(b, "BOARD" + std::to_string(b), BOARD_ACTIVE);
  s.bbs.config.board_count = BOARDS;
  static const char* const WORDS[] = {"the", "modem", "caller", "board", "message", "reply", "file",
                                      "sysop", "night", "packet", "reader", "upload", "line", "baud"};
  uint32_t seed = 12345;
  std::string hdrs, txt;
  for (int p = 1; p <= BASE_MESSAGES; ++p) {
    MsgHeader h;
    h.msg_number = static_cast<uint16_t>(p);
    h.board = static_cast<uint8_t>(p % BOARDS + 1);
    h.msg_from = "SOME WRITER WITH A LONG NAME";
    h.msg_to = "ALL";
    h.subject = "Subject of message " + std::to_string(p);
    h.text_offset = static_cast<int32_t>(txt.size());
    for (int line = 0; line < 8; ++line) {
      for (int w = 0; w < 10; ++w) {
        seed = seed * 1103515245u + 12345u;
        txt += WORDS[(seed >> 16) % 14];
        txt += ' ';
      }
      txt += "\r\n";
    }
    txt.push_back('\0');
    ByteImage img = h.encode();
    hdrs.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  s.dir.write("MSGHDR.MSG", hdrs);
  s.dir.write("MSGTXT.MSG", txt);
  msgbase_free(s.bbs);
  msgbase_init(s.bbs);
}

void BM_QwkPacket(benchmark::State& state) {
  const int fresh = static_cast<int>(state.range(0));
  MsgSystem s;
  write_base(s);
  s.bbs.user.set_high_msg_read(static_cast<uint16_t>(BASE_MESSAGES - fresh));
  QwkOptions o;
  o.max_messages = 100000;
  o.max_bytes = 1u << 30;
  const std::string packet = s.dir.file("MARLIN.QWK");
  Run run;
  for (auto _ : state) {
    run = in_child([&] {
      MsgRun r = s.view();
      QwkPacketResult q = build_qwk_packet(r, o, packet);
      return q.ok && q.messages == static_cast<uint32_t>(fresh);
    });
    if (!run.ok) state.SkipWithError("the packet was not built whole");
  }
  state.counters["build_s"] = run.seconds;
  state.counters["grown_MB"] = run.grown_kb / 1024.0;
  state.counters["packet_MB"] = static_cast<double>(std::filesystem::file_size(packet)) / (1 << 20);
}
BENCHMARK(BM_QwkPacket)->Arg(5000)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace marlin

BENCHMARK_MAIN();
