// Inside the interpreter: the state of one running script and the pieces
// the statements share. Not for use outside src/scl.
#pragma once

#include <cstdarg>
#include <optional>
#include <span>
#include <string>

#include "platform/record.h"
#include "scl/scl_line.h"
#include "scl/scl_run.h"
#include "scl/scl_vars.h"

namespace marlin {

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

// A statement: its keyword, its flags and the operation that executes it,
// which reads its arguments from run.pos and returns false when it fails.
// Each is a constant beside its operation (scl_statements.cpp,
// scl_vote.cpp); scl_statements() lists them all.
struct SclStatement {
  const char* keyword;  // upper case, with its '#'
  unsigned flags;
  bool (*run)(SclRun& run);
};

// Flags: what a statement is to the lines skipped by #IF and #ELSE.
constexpr unsigned SCL_OPENS_IF = 0x01;    // #IF: starts a nested block
constexpr unsigned SCL_ELSE = 0x02;        // #ELSE: ends a false branch of this level
constexpr unsigned SCL_CLOSES_IF = 0x04;   // #ENDIF: ends a block
constexpr unsigned SCL_ENDS_TEXT = 0x08;   // #ENDTEXT: ends a #TEXT block

extern const SclStatement SCL_VOTE;
extern const SclStatement SCL_RESULTS;

// Every statement of the language.
std::span<const SclStatement* const> scl_statements();

// The statement a line starts with (after white space, any letter case);
// null for a word that is no keyword.
const SclStatement* scl_statement_of(const std::string& line);

// Executes run.line; false when the statement failed.
bool scl_statement(SclRun& run);

// The next line of the script taken raw, counted; TOO_LONG is reported.
SclLine scl_next_raw_line(SclRun& run, std::string& line);

// The next argument word; a `$n` word is replaced by the variable's text.
// `ok` turns false for an invalid variable number.
std::optional<std::string> scl_item(SclRun& run, bool& ok);

// A file name of a script turned into a path on this disk.
std::string scl_path(const SclRun& run, const std::string& name);

void scl_report(SclRun& run, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace marlin
