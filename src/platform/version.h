// The one version of the project, for every program's --version and the
// manual pages. It is set once, in the build's project(... VERSION ...).
#pragma once

#include <string>
#include <string_view>

namespace marlin {

// The version number, such as "0.2.0".
const char* project_version();

// What `PROGRAM --version` prints: "PROGRAM 0.2.0" and a line end.
std::string version_line(std::string_view program);

}  // namespace marlin
