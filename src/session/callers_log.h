// Writing and reading the two small files that record calls (their formats
// are in data/callers.h): a CALLERS.DAT record per logon, the LASTCALL.DAT line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/callers.h"

namespace marlin {

struct Bbs;

// Appends one record for the current user (record number, today, now) as
// record count + 1, so that a partial record left at the end of the file by
// an earlier fault is overwritten rather than shifting every later record.
// The record goes to the file in one write. False if nothing was written.
bool callers_append(Bbs& bbs);

// Creates LASTCALL.DAT anew with the one line "name text MM/DD/YY HH:MM:SS".
// Written to a temporary file and renamed into place, so that the file is
// never seen half written. On failure logs "Can't create new LASTCALL.DAT
// file" and returns false.
bool lastcall_write(Bbs& bbs, const std::string& name, const std::string& text);

// The first line of LASTCALL.DAT, at most 74 characters, cut at the first
// control character or character of code 127 or above. If the file cannot be
// opened, logs "Can't open LASTCALL.DAT file" and returns false with `line`
// unchanged.
bool lastcall_read(Bbs& bbs, std::string& line);

}  // namespace marlin
