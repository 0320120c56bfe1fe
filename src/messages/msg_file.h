// MSGHDR.MSG as a file: positions from 1, a trailing partial record ignored,
// headers in ascending order of message number. Plain functions over an open
// stream, so that the file can be worked on without the rest of the run.
#pragma once

#include <cstdint>
#include <cstdio>

#include "data/msg_header.h"

namespace marlin {

// How msg_find_number answers when the number itself is not there.
constexpr int FIND_EXACT = 1;   // -1
constexpr int FIND_BELOW = 2;   // the last header with a smaller number
constexpr int FIND_ABOVE = 3;   // the first header with a larger number

// Number of whole records.
uint32_t hdr_count(std::FILE* f);
// Reads position p into `hdr`; false when p is 0 or fewer than 128 bytes are
// there (`hdr` is then unchanged).
bool hdr_read_at(std::FILE* f, uint32_t p, MsgHeader& hdr);
// Writes `hdr` as position p, flushed. p may be at most one past the last
// whole record (which appends, over a torn partial record if there is one);
// a write that would leave a gap is refused.
bool hdr_write_at(std::FILE* f, uint32_t p, const MsgHeader& hdr);

// Binary search over positions 1..count for message number n (compared as
// unsigned 16-bit values); position or -1. `hdr` holds the last header read;
// `reads`, when given, counts the headers read.
int msg_find_number(std::FILE* f, uint32_t count, uint16_t n, int mode, MsgHeader& hdr,
                    uint32_t* reads = nullptr);

}  // namespace marlin
