// A file-name search over 20 areas of 5,000 catalog records each, against a
// plain sequential read of the same catalogs. The search reads each catalog
// once, front to back, in one sweep; the figures are records per second and
// the ratio of the two.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "files/file_list.h"
#include "files/files_test_support.h"

namespace marlin {
namespace {

constexpr int AREAS = 20;
constexpr int RECORDS = 5000;

struct Areas {
  Areas() {
    std::string list;
    for (int a = 0; a < AREAS; ++a) {
      std::string dir = "AREA" + std::to_string(a);
      list += std::to_string(a) + " " + dir + " P Area " + std::to_string(a) + "\r\n";
      std::vector<CatalogRecord> recs;
      recs.reserve(RECORDS);
      for (int i = 0; i < RECORDS; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%07d.ZIP", a * RECORDS + i);
        recs.push_back(cat_record(name, static_cast<uint32_t>(1000 + i), dos_date_of(1990 + i % 30, 1 + i % 12, 1),
                                  "A file for the search benchmark"));
      }
      f.write_catalog(dir, recs);
      paths.push_back(f.path(dir + "/FILES.CAT"));
    }
    f.write("AREA.LST", list);
  }
  FilesRig f;
  std::vector<std::string> paths;
};

Areas& areas() {
  static Areas a;
  return a;
}

double search_rate = 0, plain_rate = 0;

void BM_name_search(benchmark::State& state) {
  Areas& a = areas();
  auto start = std::chrono::steady_clock::now();
  int64_t records = 0;
  for (auto _ : state) {
    // A mask no record matches: every record is read and compared, and only
    // the area lines reach the caller.
    area_list_scan(a.f.fa, "", SEARCH_NAME, "G?.ZIP");
    a.f.clear_seen();
    records += AREAS * RECORDS;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  search_rate = static_cast<double>(records) / seconds;
  state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_name_search)->Unit(benchmark::kMillisecond);

void BM_plain_read(benchmark::State& state) {
  Areas& a = areas();
  std::vector<char> buffer(1 << 16);
  auto start = std::chrono::steady_clock::now();
  int64_t records = 0;
  for (auto _ : state) {
    for (const std::string& p : a.paths) {
      int fd = ::open(p.c_str(), O_RDONLY);
      ssize_t n;
      while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) benchmark::DoNotOptimize(buffer.data());
      ::close(fd);
    }
    records += AREAS * RECORDS;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  plain_rate = static_cast<double>(records) / seconds;
  state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_plain_read)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marlin

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (marlin::plain_rate > 0 && marlin::search_rate > 0)
    std::printf("name search %.0f records/s, plain read %.0f records/s: the search runs at %.2f of a plain read\n",
                marlin::search_rate, marlin::plain_rate, marlin::search_rate / marlin::plain_rate);
  benchmark::Shutdown();
  return 0;
}
