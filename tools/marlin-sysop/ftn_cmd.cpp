/*
 * Runs one import or export of network messages: both settings files are read first, the work is
 * done with them, and the result becomes one line of output and an exit code.
 */
#include "ftn_cmd.h"

#include "data/board_settings.h"
#include "data/ftn_settings.h"
#include "messages/ftn_export.h"
#include "messages/ftn_import.h"

namespace marlin {

namespace {

// Stops at the first file that fails; `system` and `boards` are filled only once both have been
// read.
bool read_settings(const std::string& home, FtnSystem& system, BoardSettings& boards, std::ostream& err) {
  std::string error;
  std::optional<FtnSystem> s = read_ftn_system(home, &error);
  if (!s) {
    err << "marlin-sysop: " << error << "\n";
    return false;
  }
  std::optional<BoardSettings> b = read_board_settings(home, &error);
  if (!b) {
    err << "marlin-sysop: " << error << "\n";
    return false;
  }
  system = *s;
  boards = *b;
  return true;
}

// Serves both result types, which share `ok`, `busy` and `error`. A busy base has its own code, so
// a script can tell it from other failures.
template <typename Result>
int finish(const Result& r, const std::string& summary, std::ostream& out, std::ostream& err) {
  if (!r.ok) {
    err << "marlin-sysop: " << r.error << "\n";
    return r.busy ? FTN_EXIT_BUSY : FTN_EXIT_SETTINGS;
  }
  out << summary << "\n";
  return FTN_EXIT_OK;
}

}  // namespace

int run_ftn_import(const std::string& home, Clock& clock, std::ostream& out, std::ostream& err, int wait_ms) {
  FtnSystem system;
  BoardSettings boards;
  if (!read_settings(home, system, boards, err)) return FTN_EXIT_SETTINGS;
  FtnImportResult r = ftn_import(home, system, boards, clock, wait_ms);
  // The summary is built even for a failed run, but finish prints it only on success.
  return finish(r, ftn_import_summary(r), out, err);
}

int run_ftn_export(const std::string& home, Clock& clock, std::ostream& out, std::ostream& err, int wait_ms) {
  FtnSystem system;
  BoardSettings boards;
  if (!read_settings(home, system, boards, err)) return FTN_EXIT_SETTINGS;
  FtnExportResult r = ftn_export(home, system, boards, clock, wait_ms);
  return finish(r, ftn_export_summary(r), out, err);
}

}  // namespace marlin
