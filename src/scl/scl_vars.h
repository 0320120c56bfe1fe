// The script language's ten text variables $0 to $9 and the rule that turns a
// `$n` word into a variable number.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace marlin {

constexpr int SCL_VARIABLES = 10;

// Each variable is empty or holds a text of its own; all start empty.
struct SclVars {
  std::array<std::string, SCL_VARIABLES> values;
};

// The number of a `$n` reference: the decimal number after the `$` (leading
// digits, an optional minus sign before them; no digits give 0). -1 when the
// number is outside 0..9 or the word does not start with `$`. So $1X is 1,
// $X is 0, $12 and $-1 are invalid.
int scl_var_number(std::string_view word);

// The text of variable n (the empty text for an empty one); false for an
// invalid n.
bool scl_var_get(const SclVars& vars, int n, std::string& text);
// Replaces variable n's text; the empty text empties it. False for an invalid n.
bool scl_var_set(SclVars& vars, int n, std::string_view text);
// Empties all ten.
void scl_clear(SclVars& vars);

}  // namespace marlin
