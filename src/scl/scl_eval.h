// The condition language of #IF: comparisons of one variable with a quoted
// text, combined with AND, OR, NOT and parentheses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scl/scl_vars.h"

namespace marlin {

// A condition holds at most this many tokens; the rest of it is ignored.
constexpr size_t SCL_TOKENS_MAX = 128;

enum class SclCondition { FALSE, TRUE, ERROR };

// The tokens of a condition: runs of the operator characters , = < > # ( )
// and runs of other characters up to white space or an operator character,
// the latter in upper case.
std::vector<std::string> scl_tokens(std::string_view text);

// Evaluates a condition. On ERROR, `error` holds the text of the last error
// raised ("Illegal operator", "Missing parenthesis", "Bad string name");
// reporting it is the caller's business.
SclCondition scl_eval(const SclVars& vars, std::string_view text, std::string& error);

}  // namespace marlin
