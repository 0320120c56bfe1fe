#include "scl/scl_vars.h"

namespace marlin {

int scl_var_number(std::string_view word) {
  if (word.empty() || word[0] != '$') return -1;
  size_t i = 1;
  bool negative = false;
  if (i < word.size() && word[i] == '-') {
    negative = true;
    ++i;
  }
  int n = 0;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
    n = n * 10 + (word[i] - '0');
    if (n >= SCL_VARIABLES) return -1;  // already too big; no overflow on long runs
  }
  if (negative && n != 0) return -1;
  return n;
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
