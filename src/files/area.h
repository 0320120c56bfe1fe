// Naming file areas: AREA.CTL maps short names to directories, AREA.LST names
// the areas the file searches walk. A menu entry names an area either way,
// and area_resolve turns the text into the DOS directory prefix to which a
// file name is appended. The prefix stays in DOS form (backslashes, drive
// letters), as the files written elsewhere hold it; area_host_path turns it
// into a path on this disk.
#pragma once

#include <string>
#include <vector>

#include "data/area_line.h"
#include "files/file_areas.h"

namespace marlin {

// The directory prefix of an area name or directory: empty (the system
// directory) or a directory ending in exactly one backslash. A text with a
// dot is a file path, cut after its last backslash.
std::string area_resolve(FileAreas& fa, const std::string& area);
// The directory of the first AREA.CTL line whose name equals `name`, letter
// case ignored; false when there is none or AREA.CTL cannot be opened.
bool area_ctl_lookup(FileAreas& fa, const std::string& name, std::string& directory);
// Whether a file of the name exists in any area of AREA.LST (or, without an
// AREA.LST, in the system directory).
bool area_list_file_exists(FileAreas& fa, const std::string& file_name);

// The lines of an area file of the system directory; false when it cannot be
// opened.
bool area_file_read(FileAreas& fa, const std::string& dos_name, size_t third_max,
                    std::vector<AreaLine>& lines);

// Whether a caller may take `area` (typed at a question) as an area: the
// sysop may name any directory; other callers only the areas of AREA.CTL and
// AREA.LST, by name or by the very directory they stand for.
bool area_allowed(FileAreas& fa, const std::string& area);
// area_allowed for an area a caller typed at a question, with the refusal
// told: the log gets "REQUESTED AREA: <area>" and the caller "No such area"
// (the words of an area that is not there, so that a caller learns nothing
// of directories outside the areas). True when the area may be used.
bool area_typed_allowed(FileAreas& fa, const std::string& area);

}  // namespace marlin
