// The form engine: fields, drawing, and moving between fields.
#include "io/form.h"

#include <new>

namespace marlin {

namespace {

constexpr uint8_t FIELD_EDIT_ATTR = 0x70;  // black on light grey while edited

// Comes to 0x17 with the colours form_init sets, 7 on 1.
uint8_t rest_attr(const Form& form) { return make_attr(form.foreground, form.background); }

void draw_field(Form& form, const FormField& field, int fg, int bg) {
  form.kit->window_current(form.window);
  form.kit->window_write(field.row, field.column, field.text, fg, bg);
}

// p may equal the field's length, one place past its last character, so the column is held inside
// the window: with 40 columns, a 3-character field at column 37 and p at 3 give 40, and the cursor
// goes to 39.
void place_cursor(Form& form, const FormField& field, int p) {
  form.kit->window_current(form.window);
  int col = field.column + p;
  if (col >= form.window->cols) col = form.window->cols - 1;
  form.kit->window_goto(field.row, col);
}

// The cursor shape of a text field follows insert mode.
void text_cursor(Io& io, bool insert_mode) {
  if (insert_mode) io.console.set_cursor_shape(false, 8, 13);
  else io.console.set_cursor_shape(false, 12, 13);
}

// Edits one field, starting at position 0 each time it is entered, and returns the key that ended
// it. Insert mode is kept in io.keyboard, so it carries over to the next field and the next form.
// An ending key skips the redraw here because form_run draws the field at rest right after.
int edit_field(Io& io, Form& form, FormField& field) {
  draw_field(form, field, 0, 7);
  form.window->attr = FIELD_EDIT_ATTR;
  int p = 0;
  place_cursor(form, field, p);
  int key;
  for (;;) {
    // Set before each key, since the key before may have been Ins.
    if (field.type == FIELD_TEXT) text_cursor(io, io.keyboard.form_insert_mode);
    key = form_key(kit_read_key(io));
    std::string before = field.text;
    bool done = field.type == FIELD_FLAGS ? flags_field_key(field.text, p, key)
                                          : text_field_key(field.text, p, io.keyboard.form_insert_mode, key);
    if (done) break;
    if (field.text != before) draw_field(form, field, 0, 7);
    place_cursor(form, field, p);
  }
  // Goes back to the form's own colours; the attribute the window had before the edit is not
  // saved.
  form.window->attr = rest_attr(form);
  return key;
}

}  // namespace

// Characters stay below 256, so one int holds both kinds: Up (character 0, scan 72) becomes 328,
// while 'H' stays 72.
int form_key(Key key) { return key.ch != 0 ? key.ch : 256 + key.scan; }

bool is_exit_key(int key) {
  switch (key) {
    case 9: case 10: case 13: case 27:
    case FORM_KEY_UP: case FORM_KEY_PGUP: case FORM_KEY_DOWN: case FORM_KEY_PGDN:
      return true;
    default:
      break;
  }
  // Negative for a plain character, which therefore matches no range. The ranges are Alt with the
  // three letter rows (Q-P, A-L, Z-M) and F1 to F10.
  int scan = key - 256;
  return (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) || (scan >= 44 && scan <= 50) ||
         (scan >= 59 && scan <= 68);
}

void form_init(Kit& kit, Window* window, Form& form) {
  form.kit = &kit;
  form.window = window;
  form.foreground = 7;
  form.background = 1;
  form.wrap = 1;
  form.fields.clear();
}

FormField* form_add_field(Form& form, int row, int column, int length, int type) {
  if (length < 1 || length > WINDOW_MAX_COLS) return nullptr;
  std::unique_ptr<FormField> field(new (std::nothrow) FormField);
  if (!field) return nullptr;
  field->length = length;
  field->text.assign(static_cast<size_t>(length), ' ');
  field->row = row;
  field->column = column;
  field->type = type;
  // The form holds pointers, so the address returned stays good while later fields are added,
  // until form_free or form_init empties the list.
  form.fields.push_back(std::move(field));
  return form.fields.back().get();
}

void form_label(Form& form, int row, int column, const std::string& text) {
  form.kit->window_current(form.window);
  form.kit->window_write(row, column, text, form.foreground, form.background);
}

void form_clear(Form& form) {
  for (auto& f : form.fields) f->text.assign(static_cast<size_t>(f->length), ' ');
}

void field_set(const std::string& text, FormField& field) {
  field.text = text.substr(0, static_cast<size_t>(field.length));
  field.text.resize(static_cast<size_t>(field.length), ' ');
}

std::string field_get(FormField& field) {
  size_t end = field.text.find_last_not_of(' ');
  std::string out = end == std::string::npos ? std::string() : field.text.substr(0, end + 1);
  // The field keeps its length; what was cut reads as spaces.
  return out;
}

void form_show(Form& form) {
  form.kit->console().set_cursor_shape(true, 0, 13);
  for (auto& f : form.fields) draw_field(form, *f, form.foreground, form.background);
}

// The field count is read once, so the list must not change during the run. A form without fields
// returns 0 without waiting for a key.
int form_run(Io& io, Form& form) {
  const int n = static_cast<int>(form.fields.size());
  int key = 0;
  int i = 0;
  while (n > 0) {
    FormField& field = *form.fields[static_cast<size_t>(i)];
    io.console.set_cursor_shape(false, 12, 13);
    key = edit_field(io, form, field);
    io.console.set_cursor_shape(true, 0, 13);
    draw_field(form, field, form.foreground, form.background);
    if (key == 9 || key == 10 || key == 13 || key == FORM_KEY_DOWN) {
      if (i + 1 < n) ++i;
      else if (form.wrap) i = 0;
      else break;
    } else if (key == FORM_KEY_UP) {
      // Without wrap, Up on the first field just enters it again; only moving down past the last
      // one ends the form.
      if (i > 0) --i;
      else if (form.wrap) i = n - 1;
    } else {
      break;
    }
  }
  return key;
}

void form_free(Form& form) { form.fields.clear(); }

Key kit_read_key(Io& io) {
  while (!io.console.key_waiting(nullptr)) io_idle(io);
  return io.console.read_key();
}

std::string flag_string(uint16_t flags) {
  std::string s(16, '-');
  // Bit 0 is the leftmost character: 5 gives "X-X" and then 13 dashes.
  for (int i = 0; i < 16; ++i)
    if (flags & (1u << i)) s[static_cast<size_t>(i)] = 'X';
  return s;
}

uint16_t flag_string_value(const std::string& text) {
  uint16_t v = 0;
  for (size_t i = 0; i < text.size() && i < 16; ++i) {
    // A NUL ends the string early, so bits after it stay clear.
    if (text[i] == '\0') break;
    if (text[i] != '-') v = static_cast<uint16_t>(v | (1u << i));
  }
  return v;
}

}  // namespace marlin
