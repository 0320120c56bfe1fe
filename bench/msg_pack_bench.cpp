// The message base pack on a base that has used nearly every number:
// 65,000 headers (40,000 of them deleted or past their board's retention),
// about 20 MB of text and 60,000 users, against a plain copy of the same
// three files (each synced and renamed into place, as the pack's are) in the
// same run. Each side runs in a child process of its own, so its peak memory
// is its own; a second base with half the text shows that the pack's memory
// does not grow with the texts.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "data/msg_header.h"
#include "data/user_record.h"
#include "messages/msg_pack.h"
#include "platform/file_ops.h"
#include "platform/temp_dir.h"

namespace marlin {
namespace {

constexpr int HEADERS = 65000;
constexpr int USERS = 60000;

// Every 13 messages: 6 deleted, 2 on board 2 past its 30 days, 5 kept.
void write_base(const TempDir& dir, size_t text_bytes) {
  std::string hdrs, txt, users;
  const size_t each = text_bytes / HEADERS;
  for (int n = 1; n <= HEADERS; ++n) {
    MsgHeader h;
    h.msg_number = static_cast<uint16_t>(n);
    const int k = n % 13;
    h.board = static_cast<uint8_t>(k < 8 ? (k >= 6 ? 2 : 1) : 1);
    h.msg_date = k >= 6 && k < 8 ? PackedDate{1, 1, 24} : PackedDate{6, 1, 24};
    h.msg_flags = k < 6 ? MSG_DELETED : 0;
    h.msg_from = "SOME WRITER";
    h.msg_to = "ALL";
    h.subject = "Subject " + std::to_string(n);
    h.reply_to = n > 1 ? static_cast<uint16_t>(n - 1) : 0;
    h.text_offset = static_cast<int32_t>(txt.size());
    std::string body;
    while (body.size() + 64 < each) body += "A line of a message that fills the base with text\r\n";
    txt += body;
    txt.push_back('\0');
    ByteImage img = h.encode();
    hdrs.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  for (int u = 1; u <= USERS; ++u) {
    UserRecord r;
    r.set_name("USER " + std::to_string(u));
    r.set_high_msg_read(static_cast<uint16_t>(u % HEADERS));
    users.append(reinterpret_cast<const char*>(r.image.data()), USER_RECORD_SIZE);
  }
  dir.write("MSGHDR.MSG", hdrs);
  dir.write("MSGTXT.MSG", txt);
  dir.write("USERLOG.DAT", users);
}

struct Run {
  double seconds = 0;
  long peak_kb = 0;
  bool ok = false;
};

// `work` in a child process: its time and its peak resident memory.
Run in_child(const std::function<bool()>& work) {
  const auto began = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  r.peak_kb = usage.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

void BM_PackAgainstCopy(benchmark::State& state) {
  const size_t text_bytes = static_cast<size_t>(state.range(0)) << 20;
  TempDir source;
  write_base(source, text_bytes);
  Run copy, pack;
  for (auto _ : state) {
    state.PauseTiming();
    TempDir work, copied;
    for (const char* f : {"MSGHDR.MSG", "MSGTXT.MSG", "USERLOG.DAT"}) copy_file(source.file(f), work.file(f));
    state.ResumeTiming();
    copy = in_child([&] {
      for (const char* f : {"MSGHDR.MSG", "MSGTXT.MSG", "USERLOG.DAT"})
        if (copy_file(work.file(f), copied.file(f)) != 0) return false;
      return true;
    });
    pack = in_child([&] {
      PackOptions o;
      o.renumber = true;
      o.today = {6, 15, 24};
      o.settings.boards[2].max_days = 30;
      return msg_pack(work.path(), o).ok;
    });
    if (!copy.ok || !pack.ok) state.SkipWithError("the copy or the pack failed");
  }
  state.counters["copy_s"] = copy.seconds;
  state.counters["pack_s"] = pack.seconds;
  state.counters["pack_to_copy"] = copy.seconds > 0 ? pack.seconds / copy.seconds : 0;
  state.counters["copy_peak_MB"] = copy.peak_kb / 1024.0;
  state.counters["pack_peak_MB"] = pack.peak_kb / 1024.0;
}
BENCHMARK(BM_PackAgainstCopy)->Arg(20)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace marlin

BENCHMARK_MAIN();
