// Where an upload arrives before it is an area's file. The transfer program
// receives into a private directory of the node, UPLOAD<n> in the system
// directory, which the host makes and empties; only a file that arrived
// whole and passed the name rules is moved into the area, so a failed or
// refused transfer never touches the area and an existing file is replaced
// only by a complete new one. The move into the area and the check that the
// name is free are one step (a rename that does not replace, or a link), so
// of two callers uploading one new name at once one gets it and the other
// is told.
#pragma once

#include <string>
#include <vector>

namespace marlin {

// The work directory of node `node`: a path on this disk, and the DOS prefix
// (relative to the system directory) the protocol entry's macros see.
std::string upload_work_dir(const std::string& home_dir, int node);
std::string upload_work_prefix(int node);

// Makes the directory (owner only) or empties it of whatever an earlier run
// left; false with `error` when it cannot be had empty.
bool upload_work_prepare(const std::string& dir, std::string& error);
// Removes everything in the directory (not the directory itself).
void upload_work_empty(const std::string& dir);
// The names of the directory's entries, of every kind, in name order.
std::vector<std::string> upload_work_entries(const std::string& dir);

enum class PlaceResult { placed, taken, failed };

// Moves the arrived file `from` to `to` in an area, synced to the disk
// first. With `replace` an existing `to` is replaced in one rename (the
// caller agreed to it); without, an existing `to` (also one that appeared
// just now) is left alone and the answer is `taken`. Across file systems the
// file is copied beside `to` first and then moved the same way. `from` is
// gone after `placed`; `error` says what failed.
PlaceResult place_upload(const std::string& from, const std::string& to, bool replace, std::string& error);

}  // namespace marlin
