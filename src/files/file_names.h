// The file-name questions of uploads, downloads and the text display, and
// the rules every name must pass before it names a file of an area: the one
// a caller types, the one a transfer program actually wrote, and the ones
// marlin-sysop catalog finds in an area directory.
#pragma once

#include <string>

#include "files/file_context.h"

namespace marlin {

// The field mask of every file-name question: 8 characters, a dot, 3.
constexpr const char* FILE_NAME_MASK = "uuuuuuuu.uuu";

// True for the system's own files, letter case ignored, which only the sysop
// may fetch or upload: the extensions MSG (message base, editor and upload
// work files), CAT (catalogs), CTL (menus, AREA.CTL), SCL and CMD (scripts,
// LOGON.CMD); and by name USERLOG.DAT, CONFIG.DAT, CALLERS.DAT,
// LASTCALL.DAT, WHOSON<n>.DAT, AREA.LST, TASK.LST, FILES.BAK, SYSLOG.TXT,
// DORINFO<n>.DEF, DOOR.SYS, DOOR32.SYS and CHAIN.TXT.
bool is_system_file_name(const std::string& name);

// True when the name can only ever name a file directly inside an area
// directory and reaches a transfer program as one plain argument: not empty,
// no drive or directory part (colon, backslash, slash), not "." or "..", no
// blank or control character, not starting with '-'.
bool is_area_file_name(const std::string& name);

// Why a file of this name may not be kept in an area and catalogued (an
// upload as its program wrote it, a file marlin-sysop catalog finds): a short
// reason for the log, or nullptr when it may. The rules: a plain name (no
// drive or directory part), printable ASCII only (no control character, no
// escape sequence, no byte of 128 or more), no leading '-', the catalog's
// 8.3 form with the characters a DOS name may hold, and no system file
// unless `sysop`.
const char* area_file_refusal(const std::string& name, bool sysop);

// The name as it may be shown and logged: bytes outside printable ASCII as
// <XX> in hex, cut after 64 characters.
std::string printable_name(const std::string& name);

// The questions. Each reads the answer under FILE_NAME_MASK and returns it,
// or "" when the answer is empty or refused. A name with a drive or
// directory part ends the operation without a word. All three refuse a
// system file to anyone but the sysop: the log gets "REQUESTED SYSTEM FILE:
// <name>" and the caller "** ACCESS DENIED **". ask_upload_name also
// refuses a name no catalog could hold, with "Upload refused: <name>, <why>"
// shown and logged.
std::string ask_upload_name(FileContext f);
std::string ask_download_name(FileContext f);
std::string ask_file_name(FileContext f);

}  // namespace marlin
