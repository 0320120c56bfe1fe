#include "messages/ftn_export.h"

namespace marlin {

FtnExportResult ftn_export(const std::string&, const FtnSystem&, const BoardSettings&, Clock&, int) {
  FtnExportResult r;
  r.ok = true;
  return r;
}

std::string ftn_export_summary(const FtnExportResult& r) {
  return "export: " + std::to_string(r.exported) + " messages";
}

}  // namespace marlin
