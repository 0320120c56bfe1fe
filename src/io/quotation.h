// Quotations: one short text of a file of them shown per call, the next one
// the next time, round and round in file order. Where the next quotation
// starts is kept between runs in an index file beside the quotation file.
#pragma once

#include <cstdint>
#include <string>

#include "io/io.h"

namespace marlin {

// The index file's name: the name cut at its first '.', plus ".QIX".
std::string quotation_index_name(const std::string& path);

// Shows the quotation that starts at the offset kept in the index file and
// writes the offset of the next one. 1 when a quotation was shown and the
// index written; 0 when the quotation file cannot be read or the index file
// cannot be created or written.
int show_quotation(Io& io, const std::string& path);

}  // namespace marlin
