/*
 * Lookups and changes go straight to the C library's environment; get copies the value, since a
 * later setenv may invalidate the pointer getenv returned.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace marlin {

std::optional<std::string> SystemEnvironment::get(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

void SystemEnvironment::set(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void SystemEnvironment::unset(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace marlin
