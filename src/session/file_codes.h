// The start's sweep of what killed writers left beside the shared files.
// (The file-area codes themselves are entries of file_codes.cpp, put
// together in code_table.)
#pragma once

namespace marlin {

struct Bbs;

// At start-up: the temporary files that killed nodes left beside the shared
// files they were replacing, removed from the system directory and from the
// directory of every area of AREA.CTL (where the catalogs are). Only files
// whose writing process is gone; one directory listing each. And the
// node's own offline work directory, which a killed node may have left
// holding a packet.
void sweep_litter(Bbs& bbs);

}  // namespace marlin
