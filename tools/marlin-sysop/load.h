// marlin-sysop load: the text form of a data file (see text_form.h) back into
// the file's exact bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text_form.h"

namespace marlin {

// Parses a text form into the file image. On the first fault returns false
// with `error` naming the line and the field ("line 12: privilege_level:
// ..."). `kind`, when given, receives the type the text names.
bool load_text(std::string_view text, std::vector<uint8_t>& image, std::string& error,
               FileKind* kind = nullptr);

// Reads the text at `text_path` and writes the file `out_path` through a
// temporary name and a rename: on any fault nothing is written and an old
// file stays as it was. An `out_path` whose name is of another kind than the
// text's type is refused.
bool sysop_load(const std::string& text_path, const std::string& out_path, std::string& error);

// ---- file helpers shared by dump and load ---------------------------------
bool read_whole_file(const std::string& path, std::string& bytes, std::string& error);
// Replaces `path` with `bytes` only once they are complete on disk. A file
// that is replaced keeps its permissions; a new one is made readable by its
// owner alone when `private_file`, else with the usual permissions.
bool write_file_replacing(const std::string& path, std::string_view bytes, bool private_file,
                          std::string& error);

}  // namespace marlin
