/*
 * Maps `$n` words to slot numbers and reads, replaces or empties those slots. Get and set check
 * the range again, so a -1 from scl_var_number is refused there.
 */
#include "scl/scl_vars.h"

#include "platform/leading_int.h"

namespace marlin {

int scl_var_number(std::string_view word) {
  if (word.empty() || word[0] != '$') return -1;
  // The cap is the last index, 9, so `$12` comes back as over.
  LeadingInt n = leading_int(word.substr(1), {.blanks = "", .signs = "-", .cap = SCL_VARIABLES - 1});
  if (n.over || n.value < 0) return -1;
  return static_cast<int>(n.value);
}

bool scl_var_get(const SclVars& vars, int n, std::string& text) {
  if (n < 0 || n >= SCL_VARIABLES) return false;
  text = vars.values[static_cast<size_t>(n)];
  return true;
}

bool scl_var_set(SclVars& vars, int n, std::string_view text) {
  if (n < 0 || n >= SCL_VARIABLES) return false;
  vars.values[static_cast<size_t>(n)].assign(text);
  return true;
}

void scl_clear(SclVars& vars) {
  for (std::string& v : vars.values) v.clear();
}

}  // namespace marlin
