// The two field editors of the form engine: free text with insert mode, and
// flag strings of 'X' and '-'.
#include "io/form.h"

namespace marlin {

namespace {

// Keeps the length: "abcd" at 1 becomes "acd ". A position at or past the end changes nothing,
// which Del relies on there.
void delete_at(std::string& text, int p) {
  if (p < 0 || p >= static_cast<int>(text.size())) return;
  text.erase(static_cast<size_t>(p), 1);
  text.push_back(' ');
}

// Puts `ch` in at p, the rest moving right and the last character dropping off.
void insert_at(std::string& text, int p, char ch) {
  text.insert(static_cast<size_t>(p), 1, ch);
  text.pop_back();
}

}  // namespace

// The text keeps its length and p stays within 0 to that length; at the end no character is taken.
// Exit keys return before anything changes.
bool text_field_key(std::string& text, int& p, bool& insert_mode, int key) {
  const int length = static_cast<int>(text.size());
  if (is_exit_key(key)) return true;
  switch (key) {
    case FORM_KEY_RIGHT:
      if (p < length) ++p;
      return false;
    case FORM_KEY_LEFT:
      if (p > 0) --p;
      return false;
    case FORM_KEY_HOME:
      p = 0;
      return false;
    case FORM_KEY_END: {
      // A zero byte ends the text if there is one; trailing spaces are then stepped over, so "ab
      // " gives 2.
      size_t nul = text.find('\0');
      p = nul == std::string::npos ? length : static_cast<int>(nul);
      while (p > 0 && text[static_cast<size_t>(p - 1)] == ' ') --p;
      return false;
    }
    case 8:
    case 127:
      if (p > 0) delete_at(text, --p);
      return false;
    case FORM_KEY_DEL:
      delete_at(text, p);
      return false;
    case 25:  // Ctrl-Y
      text.assign(static_cast<size_t>(length), ' ');
      return false;
    case FORM_KEY_INS:
      insert_mode = !insert_mode;
      return false;
    case FORM_KEY_CTRL_RIGHT:
      if (p < length) {
        // Doubling in "abcd" at 1 inserts a b at 2 and drops the d: "abbc". On the last character
        // the copy itself drops off and only p moves.
        insert_at(text, p + 1, text[static_cast<size_t>(p)]);
        ++p;
      }
      return false;
    default:
      break;
  }
  // Extended keys lie above 255 and are left out; control characters not handled above are stored
  // as they are.
  if (key >= 1 && key <= 255 && p < length) {
    if (insert_mode) insert_at(text, p, static_cast<char>(key));
    else text[static_cast<size_t>(p)] = static_cast<char>(key);
    ++p;
  }
  return false;
}

bool flags_field_key(std::string& text, int& p, int key) {
  const int length = static_cast<int>(text.size());
  if (is_exit_key(key)) return true;
  // Overwrites and steps on; insert mode plays no part in a flag string.
  auto put = [&](char ch) {
    if (p < length) text[static_cast<size_t>(p++)] = ch;
  };
  switch (key) {
    case FORM_KEY_RIGHT:
    case ' ':
      if (p < length) ++p;
      break;
    case FORM_KEY_LEFT:
    case 8:
      if (p > 0) --p;
      break;
    case FORM_KEY_HOME:
      p = 0;
      break;
    case FORM_KEY_END: {
      size_t nul = text.find('\0');
      // There is no stepping back from the end here: "X---" gives 4.
      p = nul == std::string::npos ? length : static_cast<int>(nul);
      break;
    }
    case 'X':
    case 'x':
    case FORM_KEY_INS:
      put('X');
      break;
    case '-':
    case FORM_KEY_DEL:
      put('-');
      break;
    case 25:  // Ctrl-Y
      text.assign(static_cast<size_t>(length), '-');
      break;
    default:
      break;
  }
  return false;
}

}  // namespace marlin
