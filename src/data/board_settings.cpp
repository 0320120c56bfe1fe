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
  LeadingInt n = leading_int(word, {.blanks = "", .signs = "", .cap = most});
  if (!n.digits || n.end != word.size() || n.over || n.value < 1) return std::nullopt;
  return static_cast<uint32_t>(n.value);
}

bool fail(std::string* error, size_t line, const std::string& what) {
  if (error) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

}  // namespace

BoardRetention BoardSettings::of(int board) const {
  auto at = boards.find(board);
  return at == boards.end() ? BoardRetention{} : at->second;
}

std::optional<BoardSettings> parse_board_settings(std::string_view text, std::string* error) {
  if (text.size() > BOARD_SETTINGS_MAX_BYTES) {
    if (error) *error = "longer than " + std::to_string(BOARD_SETTINGS_MAX_BYTES) + " bytes";
    return std::nullopt;
  }
  text = dos_text_body(text);
  BoardSettings settings;
  BoardRetention* section = nullptr;
  std::map<int, unsigned> seen_keys;  // bit k: KEYS[k] given in that section
  int board = 0;
  size_t pos = 0, number = 0;
  std::string line;
  while (dos_text_line(text, pos, line)) {
    ++number;
    if (line.size() > BOARD_SETTINGS_MAX_LINE) {
      fail(error, number, "longer than " + std::to_string(BOARD_SETTINGS_MAX_LINE) + " characters");
      return std::nullopt;
    }
    std::vector<std::string_view> words = words_of(line);
    if (words.empty()) continue;
    if (words.size() != 2) {
      fail(error, number, "a line is one key and one number");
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
      section = &settings.boards[board];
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

std::string board_settings_text(const BoardSettings& settings) {
  std::string text;
  for (const auto& [board, r] : settings.boards) {
    text += "board " + std::to_string(board) + "\n";
    for (const Key& k : KEYS)
      if (r.*(k.field)) text += "  " + std::string(k.name) + " " + std::to_string(r.*(k.field)) + "\n";
  }
  return text;
}

std::optional<BoardSettings> read_board_settings(const std::string& home, std::string* error) {
  const std::string path = dos_resolve(home, BOARD_SETTINGS_FILE);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return BoardSettings{};
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = std::string(BOARD_SETTINGS_FILE) + ": cannot be read";
    return std::nullopt;
  }
  std::string bytes;
  char buffer[4096];
  while (bytes.size() <= BOARD_SETTINGS_MAX_BYTES && f.read(buffer, sizeof buffer).gcount() > 0)
    bytes.append(buffer, static_cast<size_t>(f.gcount()));
  std::string why;
  std::optional<BoardSettings> settings = parse_board_settings(bytes, &why);
  if (!settings && error) *error = std::string(BOARD_SETTINGS_FILE) + " " + why;
  return settings;
}

}  // namespace marlin
