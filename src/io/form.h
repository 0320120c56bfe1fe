// The form engine of the sysop's windows: fields of a kit window that the
// sysop fills in at the local keyboard with the PC's editing keys (text
// fields and 16-character flag strings), moving between them until a key
// that ends the form. The caller sees nothing of it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "io/io.h"
#include "platform/kit.h"

namespace marlin {

constexpr int FIELD_TEXT = 1;
constexpr int FIELD_FLAGS = 3;

// Keys as the engine sees them: the character, or 256 + scan code for an
// extended key.
constexpr int FORM_KEY_HOME = 256 + 71;
constexpr int FORM_KEY_UP = 256 + 72;
constexpr int FORM_KEY_PGUP = 256 + 73;
constexpr int FORM_KEY_LEFT = 256 + 75;
constexpr int FORM_KEY_RIGHT = 256 + 77;
constexpr int FORM_KEY_END = 256 + 79;
constexpr int FORM_KEY_DOWN = 256 + 80;
constexpr int FORM_KEY_PGDN = 256 + 81;
constexpr int FORM_KEY_INS = 256 + 82;
constexpr int FORM_KEY_DEL = 256 + 83;
constexpr int FORM_KEY_CTRL_RIGHT = 256 + 116;
constexpr int FORM_KEY_F1 = 256 + 59;

struct FormField {
  int length = 0;
  std::string text;  // exactly `length` characters, padded with spaces
  int row = 0, column = 0;  // inside the window
  int type = FIELD_TEXT;
};

struct Form {
  Kit* kit = nullptr;
  Window* window = nullptr;
  int foreground = 7, background = 1;  // fields at rest and labels
  int wrap = 1;  // 1: past the last field to the first; 0: it ends the form
  std::vector<std::unique_ptr<FormField>> fields;
};

// The engine's view of a key from the kit's reader.
int form_key(Key key);
bool is_exit_key(int key);

void form_init(Kit& kit, Window* window, Form& form);
// A field of spaces; null when it cannot be made (or its length is not 1..80).
FormField* form_add_field(Form& form, int row, int column, int length, int type);
void form_label(Form& form, int row, int column, const std::string& text);
void form_clear(Form& form);
void field_set(const std::string& text, FormField& field);
// The text without its trailing spaces; the field is cut there too.
std::string field_get(FormField& field);
// Hides the cursor and draws every field at rest.
void form_show(Form& form);
// Lets the sysop edit the fields; returns the exit key that ended the form.
// Keys come from the local keyboard only, without the hot keys and without
// supervising the call: whatever happened meanwhile is seen after the form.
int form_run(Io& io, Form& form);
void form_free(Form& form);

// The kit's key reader: waits for a local key (blocking, not spinning) and
// returns it as the PC gives it. Hot keys are not acted on.
Key kit_read_key(Io& io);

// Flag strings: character i stands for bit i, "X" set, "-" clear.
std::string flag_string(uint16_t flags);
// Every character other than '-' sets its bit; at most 16 are read.
uint16_t flag_string_value(const std::string& text);

// The two field editors, on one key each: they change `text` and the
// position `p`, and return true when the key ends the editing. For tests and
// for form_run.
bool text_field_key(std::string& text, int& p, bool& insert_mode, int key);
bool flags_field_key(std::string& text, int& p, int key);

}  // namespace marlin
