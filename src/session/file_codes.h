// Wires the file-area operations to their function codes (1 to 10): each
// call builds the operations' view of the run from the Bbs.
#pragma once

namespace marlin {

struct Bbs;
struct FileAreas;

void file_register_operations(Bbs& bbs);

}  // namespace marlin
