/*
 * Turns the text of BOARDS.CFG into retention and network settings per board, and back into text.
 * A board line opens a section and the lines after it fill that section, numbers through the KEYS
 * table and text values through network_key. The first broken rule ends the parse with a numbered
 * message and no settings at all. Lookups answer with default values for a board that has no
 * entry, so callers need no separate test for it.
 */
#include "data/board_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/dos_path.h"
#include "platform/dos_text.h"
#include "platform/leading_int.h"

namespace marlin {

namespace {

constexpr int HIGHEST_BOARD = 255;
constexpr uint32_t MOST_MESSAGES = 65535;
constexpr uint32_t MOST_DAYS = 36500;

// One row serves the lookup of a numeric key, its upper bound, its duplicate check and its written
// form. The row's index is also its bit in seen_keys, so the table may not outgrow the bits of an
// unsigned.
struct Key {
  const char* name;
  uint32_t BoardRetention::*field;
  uint32_t most;
};
constexpr Key KEYS[] = {{"max_messages", &BoardRetention::max_messages, MOST_MESSAGES},
                        {"max_days", &BoardRetention::max_days, MOST_DAYS},
                        {"mail_days", &BoardRetention::mail_days, MOST_DAYS}};

bool blank(char c) { return c == ' ' || c == '\t'; }

// The words of a line without its comment.
std::vector<std::string_view> words_of(std::string_view line) {
  // Without a '#', find gives npos and the whole line stays. A '#' inside a word cuts it too:
  // "echo A#B" leaves the value "A". The views point into the caller's line and end with it.
  line = line.substr(0, line.find('#'));
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && blank(line[at])) ++at;
    size_t end = at;
    while (end < line.size() && !blank(line[end])) ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// A whole word of digits from 1 to `most`.
std::optional<uint32_t> number_of(std::string_view word, uint32_t most) {
  // With no blanks or signs allowed, "+3" has no leading digits; "4x" stops before the end of the
  // word; a value above `most` sets over. Zero is refused because a stored 0 means no limit.
  LeadingInt n = leading_int(word, {.blanks = "", .signs = "", .cap = most});
  if (!n.digits || n.end != word.size() || n.over || n.value < 1) return std::nullopt;
  return static_cast<uint32_t>(n.value);
}

// ASCII only, so the result does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The false result lets a bool function report and leave in one statement; a null `error` just
// drops the message.
bool fail(std::string* error, size_t line, const std::string& what) {
  if (error) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

}  // namespace

BoardRetention BoardSettings::of(int board) const {
  auto at = boards.find(board);
  return at == boards.end() ? BoardRetention{} : at->second;
}

BoardNetwork BoardSettings::network_of(int board) const {
  auto at = networks.find(board);
  return at == networks.end() ? BoardNetwork{} : at->second;
}

int BoardSettings::echo_board(std::string_view tag) const {
  // Local boards have an empty echo and are skipped, so an empty tag finds nothing. Parsed board
  // numbers start at 1, which leaves 0 free to mean none.
  for (const auto& [board, n] : networks)
    if (!n.echo.empty() && echo_tag_equal(n.echo, tag)) return board;
  return 0;
}

int BoardSettings::netmail_board() const {
  for (const auto& [board, n] : networks)
    if (n.netmail) return board;
  return 0;
}

bool echo_tag_valid(std::string_view tag) {
  if (tag.empty() || tag.size() > ECHO_TAG_MAX) return false;
  // The tag names a directory: "." and ".." name others, and the netmail's
  // has its own name.
  if (tag.find_first_not_of('.') == std::string_view::npos || echo_tag_equal(tag, "NETMAIL")) return false;
  // Slash, backslash and colon are not in the list, so a tag stays a single path component.
  // Neither is '#', which would start a comment when the written text is read back.
  for (char c : tag) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-' || c == '+' || c == '!';
    if (!ok) return false;
  }
  return true;
}

bool echo_tag_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

namespace {

// The network keys: a text value each. False, with `error`, for a bad value.
bool network_key(BoardSettings& settings, int board, std::string_view key, std::string_view value, size_t number,
                 std::string* error) {
  // Creates the entry at the board's first network key. It stays behind when the value is refused,
  // but the parser then discards the settings as a whole.
  BoardNetwork& n = settings.networks[board];
  if (key == "echo") {
    if (!n.echo.empty()) return fail(error, number, "echo is given twice for board " + std::to_string(board));
    if (!echo_tag_valid(value))
      return fail(error, number, "echo is an area tag of 1 to 40 of A-Z a-z 0-9 . _ - + ! (not dots alone, not NETMAIL)");
    // This board's own echo is still empty here, so a match belongs to another board.
    if (int other = settings.echo_board(value))
      return fail(error, number, "echo " + std::string(value) + " is board " + std::to_string(other) + "'s already");
    n.echo = std::string(value);
    return true;
  }
  if (key == "address") {
    if (n.address) return fail(error, number, "address is given twice for board " + std::to_string(board));
    n.address = parse_ftn_address(value);
    if (!n.address) return fail(error, number, "address is zone:net/node or zone:net/node.point");
    return true;
  }
  // netmail
  if (n.netmail) return fail(error, number, "netmail is given twice for board " + std::to_string(board));
  // The key can only be netmail by now, since the parser calls this just for names that
  // is_network_key accepts.
  if (value != "1") return fail(error, number, "netmail is 1");
  if (int other = settings.netmail_board())
    return fail(error, number, "netmail is board " + std::to_string(other) + "'s already");
  n.netmail = true;
  return true;
}

// Must agree with the tests in network_key: a name added only here would be handled there as
// netmail.
bool is_network_key(std::string_view key) { return key == "echo" || key == "address" || key == "netmail"; }

}  // namespace

std::optional<BoardSettings> parse_board_settings(std::string_view text, std::string* error) {
  // Measured before the text is cut at Ctrl-Z, so bytes after the Ctrl-Z count towards the limit
  // too.
  if (text.size() > BOARD_SETTINGS_MAX_BYTES) {
    if (error) *error = "longer than " + std::to_string(BOARD_SETTINGS_MAX_BYTES) + " bytes";
    return std::nullopt;
  }
  text = dos_text_body(text);
  BoardSettings settings;
  // Null until the first board line, which is how a key outside a section is noticed. It points
  // into a std::map, whose elements stay in place when later boards are inserted.
  BoardRetention* section = nullptr;
  std::map<int, unsigned> seen_keys;  // bit k: KEYS[k] given in that section
  int board = 0;
  size_t pos = 0, number = 0;
  std::string line;
  while (dos_text_line(text, pos, line)) {
    // Blank and comment lines are counted as well, so the number in a message matches the line in
    // an editor.
    ++number;
    // Tested before the comment is removed, so an overlong comment is refused as well.
    if (line.size() > BOARD_SETTINGS_MAX_LINE) {
      fail(error, number, "longer than " + std::to_string(BOARD_SETTINGS_MAX_LINE) + " characters");
      return std::nullopt;
    }
    std::vector<std::string_view> words = words_of(line);
    if (words.empty()) continue;
    if (words.size() != 2) {
      fail(error, number, "a line is one key and one value");
      return std::nullopt;
    }
    if (words[0] == "board") {
      std::optional<uint32_t> b = number_of(words[1], HIGHEST_BOARD);
      if (!b) {
        fail(error, number, "a board number is 1 to " + std::to_string(HIGHEST_BOARD));
        return std::nullopt;
      }
      board = static_cast<int>(*b);
      if (settings.boards.count(board)) {
        fail(error, number, "board " + std::to_string(board) + " has a section already");
        return std::nullopt;
      }
      // The entry is made even when no key follows; that is what lets a repeated board line be
      // caught and an empty section be written back.
      section = &settings.boards[board];
      continue;
    }
    if (is_network_key(words[0])) {
      if (!section) {
        fail(error, number, std::string(words[0]) + " comes before any board line");
        return std::nullopt;
      }
      if (!network_key(settings, board, words[0], words[1], number, error)) return std::nullopt;
      continue;
    }
    const Key* key = nullptr;
    for (const Key& k : KEYS)
      if (words[0] == k.name) key = &k;
    if (!key) {
      fail(error, number, "unknown setting '" + std::string(words[0]) + "'");
      return std::nullopt;
    }
    if (!section) {
      fail(error, number, std::string(key->name) + " comes before any board line");
      return std::nullopt;
    }
    // The bits are 1 for max_messages, 2 for max_days and 4 for mail_days. After the first two the
    // mask is 3, and a second max_days is caught by 3 & 2.
    const unsigned bit = 1u << (key - KEYS);
    if (seen_keys[board] & bit) {
      fail(error, number, std::string(key->name) + " is given twice for board " + std::to_string(board));
      return std::nullopt;
    }
    seen_keys[board] |= bit;
    std::optional<uint32_t> value = number_of(words[1], key->most);
    if (!value) {
      fail(error, number, std::string(key->name) + " is a number from 1 to " + std::to_string(key->most));
      return std::nullopt;
    }
    section->*(key->field) = *value;
  }
  return settings;
}

// Walks the boards map alone, so a board present only in networks is not written; the parser fills
// boards for every section. Zero limits are left out, as the parser would refuse them.
std::string board_settings_text(const BoardSettings& settings) {
  std::string text;
  for (const auto& [board, r] : settings.boards) {
    text += "board " + std::to_string(board) + "\n";
    for (const Key& k : KEYS)
      if (r.*(k.field)) text += "  " + std::string(k.name) + " " + std::to_string(r.*(k.field)) + "\n";
    const BoardNetwork n = settings.network_of(board);
    if (!n.echo.empty()) text += "  echo " + n.echo + "\n";
    if (n.address) text += "  address " + format_ftn_address(*n.address) + "\n";
    if (n.netmail) text += "  netmail 1\n";
  }
  return text;
}

std::optional<BoardSettings> read_board_settings(const std::string& home, std::string* error) {
  const std::string path = dos_resolve(home, BOARD_SETTINGS_FILE);
  struct stat st {};
  // Only a file that does not exist counts as empty settings. Any other stat failure goes on to
  // the open below, which decides whether an error is reported.
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return BoardSettings{};
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = std::string(BOARD_SETTINGS_FILE) + ": cannot be read";
    return std::nullopt;
  }
  std::string bytes;
  char buffer[4096];
  // Stops once the limit is passed, so at most 65536 + 4096 bytes are held, and the parser then
  // refuses the excess. The last, short read sets the stream's fail state but its bytes still
  // count through gcount.
  while (bytes.size() <= BOARD_SETTINGS_MAX_BYTES && f.read(buffer, sizeof buffer).gcount() > 0)
    bytes.append(buffer, static_cast<size_t>(f.gcount()));
  std::string why;
  std::optional<BoardSettings> settings = parse_board_settings(bytes, &why);
  // The parser's message already starts with "line N:" or the length complaint, so only the file
  // name is put before it.
  if (!settings && error) *error = std::string(BOARD_SETTINGS_FILE) + " " + why;
  return settings;
}

}  // namespace marlin
