#include "messages/msg_file.h"

namespace marlin {

uint32_t hdr_count(std::FILE* f) { return record_count(f, MSG_HEADER_SIZE); }

bool hdr_read_at(std::FILE* f, uint32_t p, MsgHeader& hdr) {
  if (!f || p == 0) return false;
  uint8_t buf[MSG_HEADER_SIZE];
  if (record_read(buf, record_offset(p, MSG_HEADER_SIZE), MSG_HEADER_SIZE, f) != MSG_HEADER_SIZE)
    return false;
  hdr = MsgHeader::decode(buf, MSG_HEADER_SIZE);
  return true;
}

bool hdr_write_at(std::FILE* f, uint32_t p, const MsgHeader& hdr) {
  if (!f || p == 0 || p > hdr_count(f) + 1) return false;
  ByteImage img = hdr.encode();
  return record_write(img.data(), record_offset(p, MSG_HEADER_SIZE), MSG_HEADER_SIZE, f) ==
         MSG_HEADER_SIZE;
}

int msg_find_number(std::FILE* f, uint32_t count, uint16_t n, int mode, MsgHeader& hdr,
                    uint32_t* reads) {
  // lo and hi bracket the answer; the neighbours are the closest headers
  // seen below and above n.
  uint32_t lo = 1, hi = count + 1;
  int lower = -1, higher = -1;
  for (;;) {
    uint32_t span = hi - lo;
    uint32_t mid = lo + span / 2;
    if (reads) ++*reads;
    if (!hdr_read_at(f, mid, hdr)) return -1;
    if (hdr.msg_number > n) {
      hi = mid;
      higher = static_cast<int>(mid);
    } else if (hdr.msg_number == n) {
      return static_cast<int>(mid);
    } else {
      lo = mid;
      lower = static_cast<int>(mid);
    }
    // A span of 0 only comes from a count that is wrong for the file; it
    // must end the search too.
    if (span <= 1) break;
  }
  if (mode == FIND_BELOW) return lower;
  if (mode == FIND_ABOVE) return higher;
  return -1;
}

}  // namespace marlin
