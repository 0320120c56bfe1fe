// The message base of the run: MSGHDR.MSG and MSGTXT.MSG while a command has
// them open, the header buffer every header goes through, the counts shown on
// the waiting screen and in the logon statistics, and the in-memory tables
// built over the base (the board of every position, the reply chain, the
// combined boards, the marked messages).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "messages/bit_map.h"
#include "messages/msg_file.h"
#include "data/msg_header.h"
#include "messages/msg_text.h"
#include "messages/number_list.h"
#include "messages/read_cursor.h"
#include <concepts>
#include <type_traits>

#include "data/config.h"
#include "data/user_record.h"
#include "io/io.h"
#include "io/session_state.h"
#include "platform/record.h"
#include "platform/unique_fd.h"

namespace marlin {

// What board_mode answers.
constexpr int BOARD_MODE_MAIL = 1;
constexpr int BOARD_MODE_STANDARD = 2;
constexpr int BOARD_MODE_ALL = 3;      // no board named
constexpr int BOARD_MODE_UNKNOWN = 4;  // a name that is no board

// Room in the board index for the messages of one run before it has to grow.
constexpr size_t BOARD_INDEX_SLACK = 200;
constexpr size_t COMBINED_BOARD_BITS = 128;

struct MsgBase {
  File hdr_file;  // MSGHDR.MSG, open during a message-base command
  File txt_file;  // MSGTXT.MSG
  MsgHeader hdr;  // the header buffer
  ReadCursor cursor;  // the board read, the reply chain, the position in the buffer

  // Counts as of the last open; the highest number goes up with every
  // message written. Positions run 1..msg_count.
  int msg_count = 0;
  uint16_t low_msg = 0;
  uint16_t high_msg = 0;
  // Messages numbered above this are new to the caller (set at logon).
  uint16_t new_msg_base = 0;

  // The board of each header position, built at start-up.
  std::optional<NumberList> board_index;
  // Message numbers of the reply chain being followed; emptied at every open.
  std::optional<NumberList> reply_chain;
  // Boards read when none is named: bit b - 1 for board b.
  std::optional<BitMap> combined_boards;
  // Positions marked for later retrieval: bit p - 1 for position p.
  std::optional<BitMap> marked_messages;

  // Headers read from the file since the run began (for tuning the search
  // and the board index).
  uint32_t headers_read = 0;
  int lock_wait_ms = 5000;  // how long another node's hold on the base is waited for
  // How long opening the base waits for a pack to end.
  int open_wait_ms = 60000;
  // Held (shared) from the open of a message command to its close, so that no
  // pack switches the base under it; a reopen inside the command keeps it.
  UniqueFd command_lock;
  // The numbering (MSGNUM.MAP's generation) of the positions and numbers this
  // run holds: the board index, the marked messages, new_msg_base.
  uint32_t generation = 0;
  bool generation_known = false;
  std::optional<uint32_t> new_base_generation;  // new_msg_base's, once known

  bool is_open() const { return hdr_file && txt_file; }
};

// What the message base reaches of the run: the terminal (for its reports),
// the configuration (the boards), the session state (the system directory),
// the current user record (board access) and the base itself. Built from
// anything that has these members under these names (the session's Bbs, a
// test's rig).
struct MessageContext {
  Io& io;
  const Config& config;
  const SessionState& session;
  const UserRecord& user;
  MsgBase& base;

  MessageContext(Io& io, const Config& config, const SessionState& session, const UserRecord& user,
                 MsgBase& base)
      : io(io), config(config), session(session), user(user), base(base) {}
  template <typename Run>
    requires(!std::same_as<std::remove_cvref_t<Run>, MessageContext>)
  MessageContext(Run& run) : MessageContext(run.io, run.config, run.session, run.user, run.msgbase) {}
};

// Opens both files (neither is created) and recomputes the counts; false,
// with "Can't open message base file(s)" reported, when either is missing.
// The first open of a command waits while a pack has the base (and finishes
// a pack that died in its switch), then holds the base against packs until
// the close; when a pack has run since the last open, the board index and
// the marked messages are built again for the new positions.
bool msgbase_open(MessageContext m);
void msgbase_close(MessageContext m);
// After an open: the caller's highest message read and new_msg_base brought
// to the numbering of the base as it now is (a pack may have renumbered it
// since they were read).
void msg_numbering_follow(MsgBase& base, UserRecord& user, const std::string& home);
// Start-up, before the base is first opened: finishes the switch of a pack
// that was killed after it committed, or removes what a pack killed before
// that left (messages/msg_pack_switch.h), and logs which it did.
void msgbase_settle_pack(MessageContext m);
// Start-up: builds the board index over every header. False when the base
// cannot be opened.
bool msgbase_init(MessageContext m);
// Program end: releases every table.
void msgbase_free(MessageContext m);

// Position p into / from the header buffer; p = msg_count + 1 appends. The
// cursor holds p after either (after a failed write too: the buffer is then
// what this run holds for p), and nothing after a failed read.
bool hdr_read(MessageContext m, int p);
bool hdr_write(MessageContext m, int p);
// The header at p in the buffer, read only when the cursor does not hold it.
bool hdr_load(MessageContext m, int p);
// The buffer, to be made into a header not stored yet: the cursor holds
// nothing from here on.
MsgHeader& hdr_compose(MessageContext m);

// Position of message number n, or -1 (modes FIND_EXACT, FIND_BELOW,
// FIND_ABOVE); the last header read stays in the buffer, held by no position.
int msg_find_number(MessageContext m, uint16_t n, int mode);

// The first position >= p (board_prev: <= p, down to 1) on the cursor's
// board, read into the buffer; -1 when there is none (position p is read
// again then).
int board_next(MessageContext m, int p);
int board_prev(MessageContext m, int p);

// 0 for an empty name, the first board of that exact name, or -1.
int board_find_name(MessageContext m, const std::string& name);
int board_mode(MessageContext m, int board);
// Every active board the current user may read or write on.
void combined_init(MessageContext m);
// MarkedMessages recreated empty, one bit per position there is now.
void marked_reset(MessageContext m);

// MSGTXT.MSG positioned at a stored text for text_getc, or null.
std::FILE* msg_text_at(MessageContext m, int32_t offset);

// Writing a new message, in the order that keeps the base whole after a
// crash at any point: the text first, then the header, which commits it.
// Appends a text (up to its NUL or end) at the end of MSGTXT.MSG and sets
// the buffer's text_offset to it (which no stored header has yet).
bool msg_save_text(MessageContext m, std::FILE* source);
// Appends the header buffer as a new message numbered high_msg + 1, with
// its board in the board index, and holds its position. Also makes a
// forwarded copy, which keeps the text_offset it has.
bool msg_save_header(MessageContext m);
// Both of the above.
bool msg_write_new(MessageContext m, std::FILE* source);

}  // namespace marlin
