#include "messages/ftn_import.h"

namespace marlin {

FtnImportResult ftn_import(const std::string&, const FtnSystem&, const BoardSettings&, Clock&) {
  FtnImportResult r;
  r.ok = true;
  return r;
}

std::string ftn_import_summary(const FtnImportResult& r) {
  return "import: " + std::to_string(r.imported) + " messages (" + std::to_string(r.dupes) + " dupes, " +
         std::to_string(r.skipped) + " skipped)";
}

}  // namespace marlin
