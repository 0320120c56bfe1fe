// Quotations: one short text of a file of them shown per call, the next one
// the next time, round and round in file order. Where the next quotation
// starts is kept between runs in an index file beside the quotation file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/io.h"

namespace marlin {

// The index file's name: the name cut at its first '.', plus ".QIX".
std::string quotation_index_name(const std::string& path);

// The quotation of `text` (the file's bytes) that starts at `offset`, as the
// characters to send, and the offset of the next one (0: round again).
uint32_t quotation_take(std::string_view text, uint32_t offset, std::string& shown);
// An index file's text as an offset: decimal digits after blanks, none as 0,
// more than 32 bits as the largest offset.
uint32_t quotation_offset(std::string_view text);

// Shows the quotation that starts at the offset kept in the index file and
// writes the offset of the next one. 1 when a quotation was shown and the
// index written; 0 when the quotation file cannot be read or the index file
// cannot be created or written.
int show_quotation(Io& io, const std::string& path);

}  // namespace marlin
