// Inside the interpreter: the state of one running script and the pieces
// the statements share. Not for use outside src/scl.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>

#include "platform/record.h"
#include "scl/scl_line.h"
#include "scl/scl_run.h"
#include "scl/scl_vars.h"

namespace marlin {

enum class SclKeyword {
  USE, ASSIGN, INPUT, PRINT, WRITE, GETKEY, TEXT, ENDTEXT, IF, ELSE, ENDIF, FUNCTION, CLS,
  VOTE, RESULTS, REM, EXIT, LPRINT, CLEAR, NONE
};

// One script while it runs.
struct SclRun {
  explicit SclRun(SclHost& h) : host(h) {}
  SclHost& host;
  std::string name;  // upper case, for error reports
  File script;
  int line_number = 0;
  File output;  // opened by #USE
  bool stop = false;
  SclVars vars;
  std::string line;  // the statement being executed
  size_t pos = 0;    // where its arguments are read from
};

// The keyword a line starts with (after white space, any letter case).
SclKeyword scl_keyword_of(const std::string& line);

// Executes run.line; false when the statement failed.
bool scl_statement(SclRun& run);
bool scl_vote(SclRun& run);
bool scl_results(SclRun& run);

// The next line of the script taken raw, counted; TOO_LONG is reported.
SclLine scl_next_raw_line(SclRun& run, std::string& line);

// The next argument word; a `$n` word is replaced by the variable's text.
// `ok` turns false for an invalid variable number.
std::optional<std::string> scl_item(SclRun& run, bool& ok);

// A file name of a script turned into a path on this disk.
std::string scl_path(const SclRun& run, const std::string& name);

void scl_report(SclRun& run, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace marlin
