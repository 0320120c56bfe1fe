// The scans that go through a whole file for one caller: the user search over
// 60,000 users, the mail check of a caller who has never read over 65,000
// headers, and the first page of a catalog listing and of a file-name search
// over 1,000 and 100,000 catalog records. Prints the CPU time of each (the
// cpu column), the heap bytes the catalog cases held at their peak, and, as
// the reference from the same run, a plain read of the same file in 64 KB
// blocks.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "files/file_list.h"
#include "files/files_test_support.h"
#include "io/end_call.h"
#include "message_base_fixture.h"
#include "messages/msg_commands.h"
#include "messages/msg_test_support.h"
#include "users/user_search.h"

// Heap bytes in use and their peak, counted by this program's own operator
// new and delete.
namespace {
std::atomic<size_t> heap_now{0}, heap_peak{0};

void* counted_alloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  size_t now = heap_now.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void counted_free(void* p) {
  if (!p) return;
  heap_now.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(size_t n) { return counted_alloc(n); }
void* operator new[](size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }

namespace marlin {
namespace {

constexpr int USERS = 60000;
constexpr int HEADERS = 65000;

// A plain sequential read of a file in 64 KB blocks: the floor for a scan.
void plain_read(benchmark::State& state, const std::string& path) {
  std::vector<char> buffer(1 << 16);
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) benchmark::DoNotOptimize(buffer.data());
    ::close(fd);
  }
}

// ---- the user search --------------------------------------------------------

MsgSystem& users() {
  static MsgSystem* s = [] {
    auto* t = new MsgSystem;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(USERS) * USER_RECORD_SIZE);
    UserRecord r;
    for (int i = 1; i <= USERS; ++i) {
      r.set_name("MEMBER NUMBER " + std::to_string(i));
      r.set_city_state("SPRINGFIELD, IL");
      bytes.append(reinterpret_cast<const char*>(r.image.data()), r.image.size());
    }
    t->dir.write("USERLOG.DAT", bytes);
    t->drop_when_typed = false;
    return t;
  }();
  return *s;
}

// A search that matches a handful of records, so that nearly all the time
// is the pass over the file.
void BM_user_search(benchmark::State& state) {
  MsgSystem& s = users();
  int listed = 0;
  for (auto _ : state) {
    s.fake.output.clear();
    caller_script(s.clock, s.fake, {{"Enter Name", "NUMBER 5999\r"}, {"Press <ENTER>", "\r"}});
    user_search(s.bbs);
    listed = static_cast<int>(s.sent().find("Matching record(s) = 11") != std::string::npos);
  }
  if (!listed) state.SkipWithError("the search did not list its 11 matches");
  state.counters["records"] = USERS;
}
BENCHMARK(BM_user_search)->Unit(benchmark::kMillisecond);

void BM_user_log_plain_read(benchmark::State& state) {
  plain_read(state, users().dir.file("USERLOG.DAT"));
}
BENCHMARK(BM_user_log_plain_read)->Unit(benchmark::kMillisecond);

// ---- the mail check ---------------------------------------------------------

MsgSystem& base() {
  static MsgSystem* s = [] {
    auto* t = new MsgSystem;
    write_message_base(t->dir, HEADERS, [](int p) { return 1 + p % 3; });
    msgbase_free(t->bbs);
    if (!msgbase_init(t->bbs)) std::abort();
    t->drop_when_typed = false;
    return t;
  }();
  return *s;
}

// The caller has never read (new_msg_base 0) and has no mail: every header
// is gone through once.
void BM_mail_check_never_read(benchmark::State& state) {
  MsgSystem& s = base();
  s.bbs.msgbase.new_msg_base = 0;
  bool none = false;
  for (auto _ : state) {
    s.run(70, "");
    none = s.sent().find("No personal mail waiting") != std::string::npos;
  }
  if (!none) state.SkipWithError("the mail check did not finish");
  state.counters["headers"] = HEADERS;
}
BENCHMARK(BM_mail_check_never_read)->Unit(benchmark::kMillisecond);

void BM_msghdr_plain_read(benchmark::State& state) {
  plain_read(state, base().dir.file("MSGHDR.MSG"));
}
BENCHMARK(BM_msghdr_plain_read)->Unit(benchmark::kMillisecond);

// ---- the catalog's first page -----------------------------------------------

FilesRig& catalog_of(int records) {
  static std::map<int, std::unique_ptr<FilesRig>> rigs;
  auto& slot = rigs[records];
  if (!slot) {
    slot = std::make_unique<FilesRig>();
    std::vector<CatalogRecord> recs;
    recs.reserve(static_cast<size_t>(records));
    for (int i = 0; i < records; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "F%07d.ZIP", i);
      recs.push_back(cat_record(name, static_cast<uint32_t>(1000 + i), dos_date_of(1990 + i % 30, 1 + i % 12, 1),
                                "A file for the listing benchmark"));
    }
    slot->write_catalog("AREA", recs);
    slot->write("AREA.LST", "1 AREA P The one area\r\n");
    slot->fa.terminal_lines = 24;
    more_set_prompt(slot->rig.io, "More? ");
  }
  return *slot;
}

// Runs `scan` once per iteration, the caller stopping it with S at the first
// page pause; the peak heap bytes above those held before go out as a counter.
template <class Scan>
void first_page(benchmark::State& state, Scan scan) {
  FilesRig& f = catalog_of(static_cast<int>(state.range(0)));
  size_t peak = 0;
  bool paused = false;
  for (auto _ : state) {
    f.clear_seen();
    f.script({{"More? ", "s"}});
    heap_peak = heap_now.load();
    const size_t before = heap_now.load();
    scan(f);
    peak = std::max(peak, heap_peak.load() - before);
    paused = f.seen().find("More? ") != std::string::npos;
  }
  if (!paused) state.SkipWithError("the listing did not reach a page pause");
  state.counters["records"] = static_cast<double>(state.range(0));
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
}

void BM_catalog_list_first_page(benchmark::State& state) {
  first_page(state, [](FilesRig& f) { file_list(f.fa, "AREA"); });
}
BENCHMARK(BM_catalog_list_first_page)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A mask that every record matches: the first page of the search's table.
void BM_catalog_search_first_page(benchmark::State& state) {
  first_page(state, [](FilesRig& f) { area_list_scan(f.fa, "", SEARCH_NAME, "F*.ZIP"); });
}
BENCHMARK(BM_catalog_search_first_page)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_catalog_plain_read(benchmark::State& state) {
  plain_read(state, catalog_of(static_cast<int>(state.range(0))).path("AREA/FILES.CAT"));
}
BENCHMARK(BM_catalog_plain_read)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace marlin

BENCHMARK_MAIN();
