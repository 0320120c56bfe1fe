/*
 * Decodes the stored forms of the call records: raw bytes into a fixed-size record, and the
 * last-caller text into a printable line. A field table describes the same record by offset and
 * width.
 */
#include "data/callers.h"

namespace marlin {

CallerRecord caller_record_from_bytes(const uint8_t* data, size_t n) {
  CallerRecord r;
  r.image = ByteImage(data, n, CALLER_RECORD_SIZE);
  return r;
}

std::string lastcall_line_from_bytes(const uint8_t* data, size_t n) {
  std::string line;
  for (size_t i = 0; i < n && line.size() < LASTCALL_LINE_MAX; ++i) {
    uint8_t c = data[i];
    // The first byte outside printable ASCII, such as a CR, ends the line.
    if (c < 32 || c >= 127) break;
    line.push_back(static_cast<char>(c));
  }
  return line;
}

namespace {
using K = FieldKind;
}  // namespace

const Layout& caller_record_layout() {
  // The widths 2 + 3 + 3 fill the 8 bytes.
  static const Layout l{"record",
                        true,
                        CALLER_RECORD_SIZE,
                        {
                            {"user_number", CallerRecord::USER_NUMBER, 2, K::u16},
                            {"date", CallerRecord::DATE, 3, K::date},
                            {"time", CallerRecord::TIME, 3, K::time},
                        }};
  return l;
}

}  // namespace marlin
