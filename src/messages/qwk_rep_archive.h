// Taking the replies out of a reply packet: the ZIP is opened with its
// consistency checked and every entry looked at before anything is read. Only
// BBSID.MSG and the extension files readers add (TODOOR.EXT) may be there,
// each a plain name (no directory, no drive, no "..", printable, 8.3), none
// encrypted; BBSID.MSG is read to at most a bounded size, counted as it is
// read whatever the archive claims, into a file whose name and directory the
// caller gives. So a name like "../x" or a ZIP bomb does nothing but refuse
// the packet.
#pragma once

#include <cstdint>
#include <string>

namespace marlin {

constexpr uint64_t REP_MAX_BYTES = 4u * 1024 * 1024;  // of BBSID.MSG
constexpr int REP_MAX_ENTRIES = 16;

// Writes BBSID.MSG of the packet at `rep_path` as `into` (a new file; one in
// the way is replaced). Empty on success, else the caller's text saying why
// the packet is refused; `into` is then not left behind.
std::string rep_extract(const std::string& rep_path, const std::string& bbsid, const std::string& into,
                        uint64_t max_bytes = REP_MAX_BYTES);

}  // namespace marlin
