// Where reading stands in the open message base: the board that board_next
// and board_prev keep to, whether a reply chain is being followed, and which
// position the header buffer holds. The base's reads and writes keep the
// held position true; the board and the chain are the reader's to change.
#pragma once

namespace marlin {

class ReadCursor {
 public:
  // The position whose header is in the buffer, as read from it or written
  // to it; 0 when the buffer stands for no stored header (nothing read, a
  // search, a failed read, a header being made for a new message).
  int held() const { return held_; }
  // The board followed; 0 = every board.
  int board() const { return board_; }
  bool in_chain() const { return in_chain_; }

  // The base's own reads and writes.
  void hold(int p) { held_ = p; }
  void release() { held_ = 0; }

  // The reader's operations. Every open of the base also ends a chain.
  void follow(int board) { board_ = board; }
  void start_chain() { in_chain_ = true; }
  void end_chain() { in_chain_ = false; }

 private:
  int held_ = 0;
  int board_ = 0;
  bool in_chain_ = false;
};

}  // namespace marlin
