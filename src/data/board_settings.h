// BOARDS.CFG: the sysop's settings per message board that CONFIG.DAT has no
// room for, in one small text file beside it: the retention of the nightly
// pack and the board's place in a message network. A board without a section
// keeps everything and stays local.
//
//   # comments run to the end of the line; blank lines are nothing
//   board 3              a section for board 3 (1..255, the slot in CONFIG.DAT)
//     max_messages 500   keep the newest 500 public messages
//     max_days 90        remove public messages written more than 90 days ago
//     mail_days 30       remove private mail that was read and was written
//                        more than 30 days ago (unread mail is kept)
//     echo LINUX.BBS     the board is the echo of this area tag (1-40 of
//                        A-Z a-z 0-9 . _ - + !, not dots alone nor NETMAIL;
//                        kept as given, matched without regard to case;
//                        one board an echo)
//     address 2:5020/1.3 the address the board's mail leaves from (else
//                        the system's, FTN.CFG)
//     netmail 1          this mail board takes and sends netmail (else the
//                        first active mail board; one board at most)
//
// One key and one value a line, the key in lower case; a board has one
// section; every key is inside a section, once. A line that breaks a rule
// is refused with its number, and the whole file with it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "data/ftn_address.h"

namespace marlin {

constexpr const char* BOARD_SETTINGS_FILE = "BOARDS.CFG";
// Bounds of what is read: a file this long holds every board many times over.
constexpr size_t BOARD_SETTINGS_MAX_BYTES = 64 * 1024;
constexpr size_t BOARD_SETTINGS_MAX_LINE = 200;

struct BoardRetention {
  uint32_t max_messages = 0;  // 0: no limit
  uint32_t max_days = 0;      // 0: no limit
  uint32_t mail_days = 0;     // 0: read mail is kept too
  bool any() const { return max_messages || max_days || mail_days; }
};

constexpr size_t ECHO_TAG_MAX = 40;

// A board's place in a message network; empty: a local board.
struct BoardNetwork {
  std::string echo;                    // the echo's area tag; empty: not an echo
  std::optional<FtnAddress> address;   // none: the system's address
  bool netmail = false;                // the board netmail arrives on
  bool any() const { return !echo.empty() || address || netmail; }
};

struct BoardSettings {
  std::map<int, BoardRetention> boards;    // by board number, one a section
  std::map<int, BoardNetwork> networks;    // by board number, boards with network keys
  // The settings of board b (none: keep everything).
  BoardRetention of(int board) const;
  BoardNetwork network_of(int board) const;
  // The board of an echo (its tag matched without regard to case), or 0.
  int echo_board(std::string_view tag) const;
  // The board marked `netmail 1`, or 0.
  int netmail_board() const;
};

// Whether `tag` may name an echo: 1 to ECHO_TAG_MAX of A-Z a-z 0-9 . _ - + !,
// not dots alone and not NETMAIL (the tag names the echo's directory).
bool echo_tag_valid(std::string_view tag);
// Two tags name the same echo (ASCII letters compared without case).
bool echo_tag_equal(std::string_view a, std::string_view b);

// The file's text (DOS text: CR LF or LF, a Ctrl-Z ends it). Nothing, with
// `error` as "line N: what is wrong", for a text that breaks a rule.
std::optional<BoardSettings> parse_board_settings(std::string_view text, std::string* error = nullptr);
// The settings as a file would hold them, boards in order, LF line ends.
std::string board_settings_text(const BoardSettings& settings);

// BOARDS.CFG of the system directory `home`: empty settings when there is
// no file; nothing, with `error` ("BOARDS.CFG line N: ..."), when it is
// damaged or cannot be read.
std::optional<BoardSettings> read_board_settings(const std::string& home, std::string* error = nullptr);

}  // namespace marlin
