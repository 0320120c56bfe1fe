/*
 * Reads and changes the process's own variables through the C library, copying values into strings
 * so that callers keep no pointer into the environment.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <cstring>

extern char** environ;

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

EnvironmentEntries SystemEnvironment::entries() {
  EnvironmentEntries all;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    // Skips entries with no name. The first = divides the rest, so A=B=C gives A and B=C.
    if (!eq || eq == *e) continue;
    all.emplace_back(std::string(*e, static_cast<size_t>(eq - *e)), std::string(eq + 1));
  }
  return all;
}

}  // namespace marlin
