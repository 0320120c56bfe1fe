#include "platform/version.h"

// Written by the build from the project's version; only this file sees it,
// so a new version rebuilds this file alone.
#include "marlin_version.h"

namespace marlin {

const char* project_version() { return MARLIN_PROJECT_VERSION; }

std::string version_line(std::string_view program) {
  std::string line(program);
  line += ' ';
  line += MARLIN_PROJECT_VERSION;
  line += '\n';
  return line;
}

}  // namespace marlin
