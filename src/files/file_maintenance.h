// The sysop's upkeep of the file areas from within a call: copying and
// moving a file between areas with its catalog entry, describing, deleting,
// and purging deleted entries from a catalog. The operations make no
// privilege check of their own (the menu entries that offer them do), but
// what a caller other than the sysop types stays inside the configured areas.
#pragma once

#include <string>

#include "files/file_areas.h"

namespace marlin {

// Code 6 and 7: source area, destination area (asked for when empty).
void file_copy(FileAreas& fa, const std::string& source, const std::string& destination);
void file_move(FileAreas& fa, const std::string& source, const std::string& destination);
// Code 8, 9 and 10: the area (asked for when empty).
void file_describe(FileAreas& fa, const std::string& area);
void file_delete(FileAreas& fa, const std::string& area);
void catalog_purge(FileAreas& fa, const std::string& area);

}  // namespace marlin
