// The file areas of a new system: AREA.CTL and AREA.LST, two areas with a
// few files each and their catalogs, so that listing and searching work in
// the first call.
#pragma once

#include <string>

namespace marlin {

bool init_file_areas(const std::string& dir, std::string& error);

// Writes a ZIP holding `name` with `text` and a FILE_ID.DIZ of `diz`.
bool write_demo_zip(const std::string& path, const std::string& name, const std::string& text,
                    const std::string& diz);

}  // namespace marlin
