// Any bytes as FILES.CAT: counting, reading every record, finding a name,
// the listing lines and a purge copy stay inside the records, whatever the
// fields hold (no terminators, months of 0 or 15, sizes near the limit).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/catalog.h"
#include "files/file_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marlin;
  static std::string dir = [] {
    char tmpl[] = "/tmp/marlin-catalog-fuzz-XXXXXX";
    char* p = ::mkdtemp(tmpl);
    return std::string(p ? p : "/tmp");
  }();
  const std::string cat_path = dir + "/FILES.CAT";
  const std::string bak_path = dir + "/FILES.BAK";
  if (std::FILE* f = std::fopen(cat_path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  std::remove(bak_path.c_str());
  Catalog cat, bak;
  if (!catalog_open_host(cat, cat_path, CATALOG_EXISTING)) return 0;
  uint32_t count = catalog_count(cat);
  if (count != size / CATALOG_RECORD_SIZE) std::abort();
  std::vector<CatalogRecord> all;
  if (!catalog_read_all(cat, all) || all.size() != count) std::abort();
  for (const CatalogRecord& r : all) {
    if (r.cat_name().size() > 13 || r.cat_description().size() > 41) std::abort();
    std::string line = catalog_listing_line(r);
    if (line.empty() || line.back() != '\n') std::abort();
    file_mask_match(r.cat_name(), "GAME?.*");
  }
  if (count > 0) catalog_find(cat, all.back().cat_name());
  if (!catalog_open_host(bak, bak_path, CATALOG_CREATE)) return 0;
  int kept = catalog_purge_copy(cat, bak);
  if (kept < 0 || static_cast<uint32_t>(kept) > count || catalog_count(bak) != static_cast<uint32_t>(kept))
    std::abort();
  return 0;
}
