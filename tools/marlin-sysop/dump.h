// marlin-sysop dump: a binary data file as its editable text form (see
// text_form.h for the form itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "text_form.h"

namespace marlin {

// The text form of a file image of this kind; `source` names the file in the
// opening comment. `on_save`, when given, is the comment that tells what
// happens to the edited text (each line a "# " comment); without it the
// comment names `marlin-sysop load`.
std::string dump_text(FileKind kind, const uint8_t* data, size_t n, const std::string& source = "",
                      const std::string& on_save = "");

// Reads `path` (its kind from its name, or `kind` when given: a copy named
// otherwise) and writes its text form to `out_path`, or to `out` when
// `out_path` is empty. The text file replaces an old one only when complete;
// for files that hold passwords it is made readable by its owner alone. False
// with `error` set on failure.
bool sysop_dump(const std::string& path, const std::string& out_path, std::ostream& out, std::string& error,
                FileKind kind = FileKind::none);

}  // namespace marlin
