/*
 * Runs a script as a loop over its lines: each is read raw, unescaped, macro-expanded and handed
 * to scl_statement. The loop ends at the end of the file, at a line too long, at a failed
 * statement or when run.stop is set. The helpers for arguments, paths and reports work on the same
 * SclRun, while the nesting count lives in the host's state, shared by nested scripts.
 */
#include "scl/scl_run.h"

#include <cstdio>

#include "platform/dos_path.h"
#include "platform/text_utils.h"
#include "scl/scl_interp.h"
#include "scl/scl_word.h"

namespace marlin {

namespace {

// Counts the scripts running, on every way out of one.
class Nesting {
 public:
  explicit Nesting(SclState& s) : s_(s) { ++s_.depth; }
  ~Nesting() {
    // Only the end of the outermost script lifts the block.
    if (--s_.depth == 0) s_.runaway = false;
  }
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  SclState& s_;
};

}  // namespace

const SclStatement* scl_statement_of(const std::string& line) {
  size_t pos = 0;
  while (pos < line.size() && is_space(line[pos])) ++pos;
  size_t end = pos;
  while (end < line.size() && !is_space(line[end])) ++end;
  std::string word = upper(line.substr(pos, end - pos));
  for (const SclStatement* s : scl_statements())
    if (word == s->keyword) return s;
  return nullptr;
}

SclLine scl_next_raw_line(SclRun& run, std::string& line) {
  SclLine r = scl_read_line(run.script.get(), line);
  if (r == SclLine::END) return r;
  ++run.line_number;
  if (r == SclLine::TOO_LONG) scl_report(run, "Input line too long\n");
  return r;
}

// `ok` is never set to true here, so the caller must do that first; it tells a bad variable number
// from a missing word.
std::optional<std::string> scl_item(SclRun& run, bool& ok) {
  std::optional<std::string> word = scl_word(run.line, run.pos);
  if (word && !word->empty() && (*word)[0] == '$') {
    std::string value;
    if (!scl_var_get(run.vars, scl_var_number(*word), value)) {
      ok = false;
      return std::nullopt;
    }
    return value;
  }
  return word;
}

std::string scl_path(const SclRun& run, const std::string& name) {
  return run.host.resolve ? run.host.resolve(name) : dos_resolve(run.host.dir, name);
}

void scl_report(SclRun& run, const char* format, ...) {
  // A longer report is cut to 255 characters.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (run.host.report) run.host.report(text);
}

void scl_run(SclHost& host, const std::string& file) {
  // With the depth limit alone, a script starting itself twice could run 1 + 2 + ... + 128 = 255
  // times.
  if (host.state.depth >= SCL_NESTING_MAX || (host.state.depth > 0 && host.state.runaway)) {
    host.state.runaway = true;
    if (host.report) host.report("Scripts nested too deeply: " + upper(file) + "\n");
    return;
  }
  // Everything of the run lives here, so the call ending inside a script
  // (carrier lost, time out) closes its files on the way out, and a script
  // started from inside a script leaves the outer one's state alone.
  SclRun run(host);
  run.name = upper(file);
  run.script = File(scl_path(run, file), "rb");
  if (!run.script) return;
  // Counted only once the file is open, so a missing script leaves the depth alone.
  Nesting nesting(host.state);

  std::string raw;
  for (;;) {
    SclLine r = scl_next_raw_line(run, raw);
    if (r == SclLine::END || r == SclLine::TOO_LONG) break;
    if (raw.empty()) continue;
    // Unescaping comes before expansion, so backslashes in text a macro inserts stay as they are.
    run.line = scl_unescape(raw);
    if (host.expand) host.expand(run.line);
    if (!scl_statement(run)) {
      scl_report(run, "Error in %s at line %d\n", run.name.c_str(), run.line_number);
      break;
    }
    if (run.stop) break;
  }
}

}  // namespace marlin
