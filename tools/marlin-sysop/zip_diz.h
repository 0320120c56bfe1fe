// The description a ZIP file carries for itself: its FILE_ID.DIZ, read
// through libzip, made into one catalog line.
#pragma once

#include <string>

namespace marlin {

// The FILE_ID.DIZ at the top of the ZIP at `path` (the name matched without
// regard to case) as a description of at most `width` characters: its lines trimmed
// and joined by one blank, terminal commands and other controls dropped
// (platform/caller_text.h). False when the file is not a
// ZIP or holds no FILE_ID.DIZ.
bool zip_description(const std::string& path, size_t width, std::string& description);

// The same for the text of a FILE_ID.DIZ already read.
std::string diz_description(const std::string& text, size_t width);

}  // namespace marlin
