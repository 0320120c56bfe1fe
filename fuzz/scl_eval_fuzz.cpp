// Random conditions over random variables through the condition evaluator:
// never a read out of range, always one of the three results, and an error
// always names its text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scl/scl_eval.h"
#include "scl/scl_vars.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace marlin;
  std::string text(reinterpret_cast<const char*>(data), size);
  // The condition up to the first NUL; the parts after it are $0, $1, ...
  SclVars vars;
  size_t nul = text.find('\0');
  std::string condition = text.substr(0, nul);
  for (int n = 0; nul != std::string::npos && n < SCL_VARIABLES; ++n) {
    size_t next = text.find('\0', nul + 1);
    scl_var_set(vars, n, text.substr(nul + 1, next == std::string::npos ? std::string::npos : next - nul - 1));
    nul = next;
  }
  if (scl_tokens(condition).size() > SCL_TOKENS_MAX) __builtin_trap();
  std::string error;
  SclCondition r = scl_eval(vars, condition, error);
  if (r == SclCondition::ERROR && error.empty()) __builtin_trap();
  return 0;
}
