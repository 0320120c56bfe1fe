// The mail check's way over the headers: blocks of raw headers are looked at
// field by field for mail that can be waiting for the caller, so that only
// those positions go through the header buffer and the full checks of the
// display. Every other header would be passed over without a word.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "messages/msg_commands.h"

namespace marlin {

class MailScan {
 public:
  // The first position from p to the base's count whose header may be mail
  // waiting for the caller: not deleted, not hidden from a caller who is no
  // sysop, on a board the caller may read, addressed to the caller by the
  // exact name and not received. A header that cannot be read here is
  // answered too, so that the pass meets it as before. count + 1 when there
  // is none.
  int next_candidate(MsgRun& run, int p);

 private:
  bool candidate(MsgRun& run, const uint8_t* header, const std::string& name);
  void read_block(MsgRun& run, int p);

  std::vector<uint8_t> block_;
  std::FILE* file_ = nullptr;  // the stream the block was read from
  int first_ = 0;              // the block's first position; 0: none read
  size_t headers_ = 0;         // whole headers in the block
  std::array<bool, 256> readable_{};  // the caller may read board b
  bool boards_known_ = false;
};

}  // namespace marlin
