// Wires the file-area operations to their function codes (1 to 10): each
// call builds the operations' view of the run from the Bbs.
#pragma once

namespace marlin {

struct Bbs;
struct FileAreas;

void file_register_operations(Bbs& bbs);

// At start-up: the temporary files that killed nodes left beside the shared
// files they were replacing, removed from the system directory and from the
// directory of every area of AREA.CTL (where the catalogs are). Only files
// whose writing process is gone; one directory listing each.
void sweep_litter(Bbs& bbs);

}  // namespace marlin
