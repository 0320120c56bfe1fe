// A large message base for the benchmarks: `messages` headers numbered from
// 1, each on the board `board_of` gives it, each with a short text of its own.
#pragma once

#include <cstdint>
#include <string>

#include "data/msg_header.h"
#include "platform/temp_dir.h"

namespace marlin {

template <class BoardOf>
void write_message_base(TempDir& dir, int messages, BoardOf board_of) {
  std::string hdrs, txt;
  hdrs.reserve(static_cast<size_t>(messages) * MSG_HEADER_SIZE);
  for (int p = 1; p <= messages; ++p) {
    MsgHeader h;
    h.msg_number = static_cast<uint16_t>(p);
    h.board = static_cast<uint8_t>(board_of(p));
    h.msg_from = "SOME WRITER";
    h.msg_to = "ALL";
    h.subject = "Subject " + std::to_string(p);
    h.text_offset = static_cast<int32_t>(txt.size());
    txt += "A line of text\r\nand another\r\n";
    txt.push_back('\0');
    ByteImage img = h.encode();
    hdrs.append(reinterpret_cast<const char*>(img.data()), img.size());
  }
  dir.write("MSGHDR.MSG", hdrs);
  dir.write("MSGTXT.MSG", txt);
}

}  // namespace marlin
