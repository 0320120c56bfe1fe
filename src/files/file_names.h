// The file-name questions of uploads, downloads and the text display, and
// the checks every name a caller types must pass before it names a file of
// an area.
#pragma once

#include <string>

#include "files/file_context.h"

namespace marlin {

// The field mask of every file-name question: 8 characters, a dot, 3.
constexpr const char* FILE_NAME_MASK = "uuuuuuuu.uuu";

// True when the extension (the text after the last dot) is MSG, CAT or CTL,
// in any letter case: the system's own files, which only the sysop may fetch.
bool is_system_file_name(const std::string& name);

// True when the name can only ever name a file directly inside an area
// directory and reaches a transfer program as one plain argument: not empty,
// no drive or directory part (colon, backslash, slash), not "." or "..", no
// blank or control character, not starting with '-'.
bool is_area_file_name(const std::string& name);

// The questions. Each reads the answer under FILE_NAME_MASK and returns it,
// or "" when the answer is empty or refused. A name with a drive or
// directory part ends the operation without a word. ask_download_name and
// ask_file_name refuse a system file to anyone but the sysop: the log gets
// "REQUESTED SYSTEM FILE: <name>" and the caller "** ACCESS DENIED **".
std::string ask_upload_name(FileContext f);
std::string ask_download_name(FileContext f);
std::string ask_file_name(FileContext f);

}  // namespace marlin
