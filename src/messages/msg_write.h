// Writing to the message base: the header of a new message (board, addressee,
// subject, privacy, password, confirmation), the board list, saving a text
// typed in the editor, and the reply, forward and delete that the reading
// commands offer at their action prompt (with the base open).
#pragma once

#include <cstdint>

#include "messages/msg_commands.h"

namespace marlin {

// Set while a reply is written: the number of the message answered. The
// header buffer holds that message when prepare_header starts.
struct ReplyTo {
  bool active = false;
  uint16_t number = 0;
};

// Fills the header buffer for a new message; false when it is not to be
// written (unknown board, no write access, empty answer, not confirmed).
// `named_board` is set to the board the command's first argument names.
bool prepare_header(MsgRun& run, const ReplyTo& reply, int* named_board = nullptr);
// The active boards the caller may use, numbered; the board chosen or 0.
int board_choose(MsgRun& run);
// The editor on ED.MSG, then text and header appended; true when saved.
bool save_with_editor(MsgRun& run);

// For the message at position p, with the base open.
void reply_to_message(MsgRun& run, int p);
bool forward_message(MsgRun& run, int p);
void delete_message_ask(MsgRun& run, int p);

}  // namespace marlin
