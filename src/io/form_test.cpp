/*
 * Checks the form engine from the inside out: first the two one-key editors on bare strings, then
 * flag strings and field padding, and last whole runs of form_run on a window of a fake console.
 * The editor tables feed keys straight in as engine codes, while the run tests queue them on the
 * console, so that they also pass through kit_read_key and form_key. A run has to be given a key
 * that ends the form, since form_run goes on asking for keys until it gets one.
 */
#include "io/form.h"

#include <gtest/gtest.h>

#include "io/io_testing.h"

namespace marlin {
namespace {

// Keys as the engine sees them, typed one by one into an editor.
struct EditCase {
  const char* name;
  const char* start;
  int p;
  // Read by the text field table only; the flags editor has no insert mode.
  bool insert;
  std::vector<int> keys;
  const char* text;
  int p_after;
};

// Each row starts from a fresh copy of its text, and each key in it must return false, so a key
// that ends the editing has no place here. The text keeps its length throughout: Ctrl-Right at 1
// in "abcd" copies the 'b', pushes "c" right and drops the 'd', giving "abbc" with p at 2.
TEST(TextField, KeysTable) {
  const EditCase cases[] = {
      {"fourth digit is ignored", "   ", 0, false, {'1', '2', '3', '4'}, "123", 3},
      {"insert pushes the rest right", "12 ", 0, true, {'9'}, "912", 1},
      {"insert drops the last character", "123", 1, true, {'9'}, "192", 2},
      {"overwrite", "123", 1, false, {'9'}, "193", 2},
      {"control characters are stored", "   ", 0, false, {1}, "\x01  ", 1},
      {"right stops past the end", "ab", 1, false, {FORM_KEY_RIGHT, FORM_KEY_RIGHT}, "ab", 2},
      {"left stops at 0", "ab", 1, false, {FORM_KEY_LEFT, FORM_KEY_LEFT}, "ab", 0},
      {"end after the last non-space", "ab  ", 0, false, {FORM_KEY_END}, "ab  ", 2},
      {"end of a full field", "abcd", 0, false, {FORM_KEY_END}, "abcd", 4},
      {"home", "abcd", 3, false, {FORM_KEY_HOME}, "abcd", 0},
      {"backspace deletes before", "abcd", 2, false, {8}, "acd ", 1},
      {"DEL (127) as backspace", "abcd", 4, false, {127}, "abc ", 3},
      {"backspace at 0 does nothing", "abcd", 0, false, {8}, "abcd", 0},
      {"Del deletes under", "abcd", 1, false, {FORM_KEY_DEL}, "acd ", 1},
      {"Del past the end does nothing", "abcd", 4, false, {FORM_KEY_DEL}, "abcd", 4},
      {"Ctrl-Y blanks, p stays", "abcd", 2, false, {25}, "    ", 2},
      {"Ctrl-Right doubles the character", "abcd", 1, false, {FORM_KEY_CTRL_RIGHT}, "abbc", 2},
      {"Ctrl-Right past the end does nothing", "ab", 2, false, {FORM_KEY_CTRL_RIGHT}, "ab", 2},
      {"other extended keys are ignored", "ab", 0, false, {256 + 71 + 100}, "ab", 0},
  };
  for (const auto& c : cases) {
    std::string text = c.start;
    int p = c.p;
    bool insert = c.insert;
    for (int k : c.keys) EXPECT_FALSE(text_field_key(text, p, insert, k)) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(p, c.p_after) << c.name;
  }
}

TEST(TextField, InsToggleAndExitKeys) {
  std::string text = "ab";
  int p = 0;
  bool insert = false;
  text_field_key(text, p, insert, FORM_KEY_INS);
  EXPECT_TRUE(insert);
  text_field_key(text, p, insert, FORM_KEY_INS);
  EXPECT_FALSE(insert);
  // Takes in edges of the scan code ranges, such as 16, 38, 50 and 68, beside the plain ending
  // keys.
  for (int k : {9, 10, 13, 27, FORM_KEY_UP, FORM_KEY_DOWN, FORM_KEY_PGUP, FORM_KEY_PGDN, FORM_KEY_F1,
                256 + 68, 256 + 16, 256 + 38, 256 + 50})
    EXPECT_TRUE(text_field_key(text, p, insert, k)) << k;
  EXPECT_EQ(text, "ab");
  // Codes one step outside the ranges: 15 and 26 around 16-25, 51 after 44-50 and 69 after 59-68.
  for (int k : {256 + 15, 256 + 26, 256 + 51, 256 + 69}) EXPECT_FALSE(is_exit_key(k)) << k;
}

// Ins and Del act as set and clear here and move on: from "-X--", Ins at 0 gives "XX--", then Del
// at 1 gives "X---" with p at 2. Backspace only moves, and 127 is ignored, though the text editor
// takes it as a backspace.
TEST(FlagsField, KeysTable) {
  const EditCase cases[] = {
      {"x and X set, p moves", "----", 0, false, {'x', 'X'}, "XX--", 2},
      {"- clears", "XXXX", 1, false, {'-'}, "X-XX", 2},
      {"Ins sets, Del clears", "-X--", 0, false, {FORM_KEY_INS, FORM_KEY_DEL}, "X---", 2},
      {"space and right move", "----", 0, false, {' ', FORM_KEY_RIGHT}, "----", 2},
      {"backspace moves left without clearing", "XXXX", 2, false, {8}, "XXXX", 1},
      {"nothing past the end", "----", 4, false, {'X', ' '}, "----", 4},
      {"end goes past the last", "X---", 0, false, {FORM_KEY_END}, "X---", 4},
      {"Ctrl-Y clears all", "XXXX", 2, false, {25}, "----", 2},
      {"other keys are ignored", "----", 0, false, {'a', '1', 127}, "----", 0},
  };
  for (const auto& c : cases) {
    std::string text = c.start;
    int p = c.p;
    for (int k : c.keys) EXPECT_FALSE(flags_field_key(text, p, k)) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(p, c.p_after) << c.name;
  }
}

TEST(FlagString, BothWays) {
  EXPECT_EQ(flag_string_value("X-X-------------"), 5);
  EXPECT_EQ(flag_string(5), "X-X-------------");
  EXPECT_EQ(flag_string(0x8000), "---------------X");
  EXPECT_EQ(flag_string_value("ab"), 3);  // anything but '-' sets its bit
  // The length is given because a string built from the literal alone would stop at the NUL and
  // never test the character after it.
  EXPECT_EQ(flag_string_value(std::string("X\0X", 3)), 1);
  EXPECT_EQ(flag_string_value(std::string(20, 'X')), 0xFFFF);  // 16 characters at most
  EXPECT_EQ(flag_string_value(""), 0);
}

TEST(FormField, SetAndGet) {
  FormField f;
  f.length = 3;
  field_set("25", f);
  EXPECT_EQ(f.text, "25 ");
  EXPECT_EQ(field_get(f), "25");
  field_set("12345", f);
  EXPECT_EQ(field_get(f), "123");
  field_set("", f);
  EXPECT_EQ(field_get(f), "");
}

// A form in a shown window over the rig's console; keys are typed as the
// local keyboard gives them.
struct FormRig : IoRig {
  FormRig() : kit(console) {
    // Shown at row 5, column 20 with a border, the inside starts at row 6, column 21, so field
    // position (1, 20) is console cell (7, 41). The attribute 0x17 equals the form's rest colours,
    // which is what edit_field leaves in the window.
    window = kit.window_create(8, 40, 0x17);
    kit.window_show(window, 5, 20, BORDER_SINGLE, 0x17, " T ");
    form_init(kit, window, form);
  }
  // The reverse of form_key: 328 is queued as character 0 with scan 72 and comes back from it as
  // 328.
  void type(std::initializer_list<int> keys) {
    for (int k : keys) console.push_key(k >= 256 ? Key{0, static_cast<uint8_t>(k - 256)}
                                                 : Key{static_cast<uint8_t>(k), 0});
  }
  void text(const std::string& s) {
    for (char ch : s) console.push_key(Key{static_cast<uint8_t>(ch), 0});
  }
  Kit kit;
  Window* window;
  Form form;
};

// Ctrl-Y (0x19) blanks the "1" and leaves p at 0, so '2' lands first; x sets bit 0 of the flags;
// the second Enter wraps to the first field, where '7' overwrites the '2'. The key string is split
// after \x19 because the digit 2 would otherwise be read as part of the hex escape.
TEST(FormRun, EnterWrapsEscEndsAndIsReturned) {
  FormRig r;
  FormField* a = form_add_field(r.form, 1, 20, 3, FIELD_TEXT);
  FormField* b = form_add_field(r.form, 2, 20, 16, FIELD_FLAGS);
  ASSERT_TRUE(a && b);
  field_set("1", *a);
  field_set(flag_string(0), *b);
  form_show(r.form);
  // First field, Enter, second, Enter: back to the first, which gets a 7.
  r.text("\x19" "2\r" "x\r" "7");
  r.type({27});
  EXPECT_EQ(form_run(r.io, r.form), 27);
  EXPECT_EQ(field_get(*a), "7");
  EXPECT_EQ(field_get(*b), "X---------------");
  // At rest again: light grey on blue, the window's colour given back, the
  // cursor hidden.
  EXPECT_EQ(r.console.cell(7, 41).attr, 0x17);
  EXPECT_EQ(r.window->attr, 0x17);
  EXPECT_TRUE(r.console.cursor_hidden());
}

TEST(FormRun, WithoutWrapTheLastFieldEndsAndUpStaysOnTheFirst) {
  FormRig r;
  FormField* a = form_add_field(r.form, 1, 20, 3, FIELD_TEXT);
  FormField* b = form_add_field(r.form, 2, 20, 3, FIELD_TEXT);
  r.form.wrap = 0;
  form_show(r.form);
  // Up stays on the first field, which takes '1'; Tab moves to the second, which takes '2'; Up
  // goes back, and '3' overwrites the '1' at position 0. The first Down moves to the last field
  // and the second ends the form.
  r.type({FORM_KEY_UP, '1', '\t', '2', FORM_KEY_UP, '3', FORM_KEY_DOWN, FORM_KEY_DOWN});
  EXPECT_EQ(form_run(r.io, r.form), FORM_KEY_DOWN);
  EXPECT_EQ(field_get(*a), "3");  // the field is entered again at its start
  EXPECT_EQ(field_get(*b), "2");
}

// Wrapping is on from form_init, so Up goes from index 0 to 1 and the '9' lands in the second
// field. F1 ends the form there and leaves the first untouched.
TEST(FormRun, UpFromTheFirstGoesToTheLastAndFKeysEnd) {
  FormRig r;
  FormField* a = form_add_field(r.form, 1, 20, 3, FIELD_TEXT);
  FormField* b = form_add_field(r.form, 4, 20, 3, FIELD_TEXT);
  form_show(r.form);
  r.type({FORM_KEY_UP, '9', FORM_KEY_F1});
  EXPECT_EQ(form_run(r.io, r.form), FORM_KEY_F1);
  EXPECT_EQ(field_get(*a), "");
  EXPECT_EQ(field_get(*b), "9");
}

TEST(FormRun, EditedFieldColoursAndCursorShapes) {
  FormRig r;
  FormField* a = form_add_field(r.form, 1, 20, 3, FIELD_TEXT);
  field_set("12", *a);
  form_show(r.form);
  // Watch the screen while the field is being edited: the key reader is
  // asked for the next key while nothing waits.
  std::vector<std::pair<int, int>> shapes;
  uint8_t edited_attr = 0, window_attr = 0;
  int cursor_col = -1;
  int step = 0;
  // No key is queued before the run, so the first wait comes with the field already drawn and the
  // cursor placed. Each step records the state and then queues one key, which lets the editor go
  // on to the next wait: overwrite, insert after Ins, overwrite again, then Esc.
  r.clock.on_wait = [&] {
    if (step == 0) {
      edited_attr = r.console.cell(7, 41).attr;
      window_attr = r.window->attr;
      cursor_col = r.console.cursor_col();
      shapes.emplace_back(r.console.cursor_first_line(), r.console.cursor_last_line());
      r.type({FORM_KEY_INS});
    } else if (step == 1) {
      shapes.emplace_back(r.console.cursor_first_line(), r.console.cursor_last_line());
      r.type({FORM_KEY_INS});
    } else if (step == 2) {
      shapes.emplace_back(r.console.cursor_first_line(), r.console.cursor_last_line());
      r.type({27});
    }
    ++step;
  };
  EXPECT_EQ(form_run(r.io, r.form), 27);
  EXPECT_EQ(edited_attr, 0x70);
  EXPECT_EQ(window_attr, 0x70);
  EXPECT_EQ(cursor_col, 41);  // window inside at column 21, field at 20
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(shapes[0], std::make_pair(12, 13));
  EXPECT_EQ(shapes[1], std::make_pair(8, 13));
  EXPECT_EQ(shapes[2], std::make_pair(12, 13));
  // Ins was pressed twice, so the mode is back where it began.
  EXPECT_FALSE(r.io.keyboard.form_insert_mode);
}

// The second run never presses Ins, yet '9' pushes "12" right to give "912"; in overwrite mode it
// would give "92".
TEST(FormRun, InsertModeOutlivesTheForm) {
  FormRig r;
  FormField* a = form_add_field(r.form, 1, 20, 3, FIELD_TEXT);
  field_set("12", *a);
  r.type({FORM_KEY_INS, 27});
  form_run(r.io, r.form);
  EXPECT_TRUE(r.io.keyboard.form_insert_mode);
  r.type({'9', 13, 27});
  form_run(r.io, r.form);  // one field, wrapping: Enter comes back to it
  EXPECT_EQ(field_get(*a), "912");
}

TEST(FormRun, LabelsClearAndFree) {
  FormRig r;
  form_label(r.form, 1, 1, "PRIVILEGE LEVEL..:");
  // Label position (1, 1) is console row 7, column 22, and the label is 18 characters long.
  EXPECT_EQ(r.console.row_text(7).substr(22, 18), "PRIVILEGE LEVEL..:");
  EXPECT_EQ(r.console.cell(7, 22).attr, 0x17);
  FormField* a = form_add_field(r.form, 1, 20, 3, FIELD_TEXT);
  field_set("abc", *a);
  form_clear(r.form);
  EXPECT_EQ(a->text, "   ");
  EXPECT_EQ(form_add_field(r.form, 1, 1, 0, FIELD_TEXT), nullptr);
  // This frees the field behind a, so the pointer must not be used from here on.
  form_free(r.form);
  EXPECT_TRUE(r.form.fields.empty());
  EXPECT_EQ(form_run(r.io, r.form), 0);  // nothing to edit
}

}  // namespace
}  // namespace marlin
