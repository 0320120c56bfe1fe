// The sysop's text editor when neither VISUAL nor EDITOR names one.
#pragma once

#include <string>

namespace marlin {

// The first of `editor` (the system's default editor, an alternative on
// Debian), nano and vi found along `path` (a PATH value); empty when there is
// none. Debian's sensible-editor is passed over: on a new system it stops to
// ask which editor to use, a question nobody at the console expects there.
std::string fallback_text_editor(const std::string& path);

}  // namespace marlin
