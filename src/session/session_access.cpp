// The session access window: the sysop changes the caller's privilege level,
// AUTH flags and time limit for this call in a form on the local screen.
#include <algorithm>
#include <cstdio>

#include "io/form.h"
#include "io/io.h"
#include "session/bbs.h"
#include "session/sysop_console.h"
#include "session/tasks.h"
#include "platform/leading_int.h"

namespace marlin {

namespace {

// The window is 40 columns inside. Labels start at column 1 and fields at column 20, so a 16
// character flag field ends at column 35 and still fits.
constexpr int WINDOW_ROWS = 8, WINDOW_COLS = 40;
constexpr int WINDOW_ROW = 5, WINDOW_COL = 20;
constexpr uint8_t WINDOW_ATTR = 0x1F;  // white on blue
constexpr int FIELD_COL = 20, LABEL_COL = 1;

// The leading digits of a field as a number, kept within 0..most.
int field_number(const std::string& text, int most) {
  // A value past the cap becomes the cap and text without leading digits becomes 0: with most =
  // 255, "999" gives 255 and "ab" gives 0.
  return leading_int_value(text, {.blanks = " ", .signs = "", .cap = most});
}

std::string number_text(int n) { return std::to_string(n); }

// The window, freed however the form ends.
struct AccessWindow {
  explicit AccessWindow(Kit& kit) : kit(kit) {}
  ~AccessWindow() {
    // The pointer is still null when window_create failed and window_error unwound the stack.
    if (window) kit.window_destroy(window);
  }
  Kit& kit;
  Window* window = nullptr;
};

}  // namespace

void session_access(Bbs& bbs) {
  Kit& kit = bbs.sysop.kit;
  UserRecord& u = bbs.user;
  SessionState& s = bbs.session;

  AccessWindow w(kit);
  w.window = kit.window_create(WINDOW_ROWS, WINDOW_COLS, WINDOW_ATTR);
  if (!w.window) window_error(bbs, __LINE__, kit.error());
  if (kit.window_show(w.window, WINDOW_ROW, WINDOW_COL, BORDER_SINGLE, WINDOW_ATTR, " SESSION ACCESS ") != KIT_OK)
    window_error(bbs, __LINE__, kit.error());

  Form form;
  form_init(kit, w.window, form);
  FormField* level = form_add_field(form, 1, FIELD_COL, 3, FIELD_TEXT);
  FormField* auth1 = form_add_field(form, 2, FIELD_COL, 16, FIELD_FLAGS);
  FormField* auth2 = form_add_field(form, 3, FIELD_COL, 16, FIELD_FLAGS);
  FormField* limit = form_add_field(form, 4, FIELD_COL, 3, FIELD_TEXT);
  if (!level || !auth1 || !auth2 || !limit) window_error(bbs, __LINE__, kit.error());
  form_label(form, 1, LABEL_COL, "PRIVILEGE LEVEL..:");
  form_label(form, 2, LABEL_COL, "AUTH1 FLAGS......:");
  form_label(form, 3, LABEL_COL, "AUTH2 FLAGS......:");
  form_label(form, 4, LABEL_COL, "TIME LIMIT.......:");
  form_label(form, 5, 0, std::string(WINDOW_COLS, '\xC4'));
  char left[48];
  // This is a label, not a field: the minutes are read once, when the form opens.
  std::snprintf(left, sizeof left, "TIME LEFT........: %d MINS", time_left(bbs.io));
  form_label(form, 6, LABEL_COL, left);

  field_set(number_text(u.privilege_level()), *level);
  field_set(flag_string(u.auth1_flags()), *auth1);
  field_set(flag_string(u.auth2_flags()), *auth2);
  field_set(number_text(u.time_limit()), *limit);
  form_show(form);
  // Whatever key ends the form, the fields are read back below; leaving with ESC keeps what was
  // typed.
  form_run(bbs.io, form);

  u.set_privilege_level(static_cast<int16_t>(field_number(field_get(*level), 255)));
  u.set_auth1_flags(flag_string_value(field_get(*auth1)));
  u.set_auth2_flags(flag_string_value(field_get(*auth2)));
  int minutes = field_number(field_get(*limit), 999);
  // The typed limit is compared with the limit of this call, not with the record's. With 30
  // minutes to the next task, 0 and 90 both become 30, while 45 with 60 minutes to go stays 45.
  if (minutes != s.session_time_limit) {
    int to_task = task_minutes_left(bbs);
    if (minutes == 0 || minutes > to_task) minutes = to_task;
    s.session_time_limit = minutes;
    time_limit_start(bbs.io, minutes);
    bbs.sysop.time_limit_changed = true;
  }
  // The record takes the limit in force, so a cut value replaces the typed one here too.
  u.set_time_limit(static_cast<int16_t>(s.session_time_limit));
  form_free(form);
}

}  // namespace marlin
