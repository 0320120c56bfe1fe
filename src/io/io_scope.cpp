/*
 * Collects undo steps while switches are changed and runs them from the last to the first. A
 * setter pushes its step before it makes the change, because the step captures the value about to
 * be replaced or the one to leave behind. Steps with a field address are pushed once per field, so
 * holds() is asked first; steps with a null field pile up.
 */
#include "io/io_scope.h"

#include <algorithm>

namespace marlin {

bool IoScope::holds(const void* field) const {
  return std::any_of(undo_.begin(), undo_.end(), [field](const Undo& u) { return u.field == field; });
}

IoScope& IoScope::input_filter(const char* set) {
  if (!holds(&io_.in.filter_set)) {
    const char* before = io_.in.filter_set;
    undo_.push_back({&io_.in.filter_set, [this, before] { set_input_filter(io_, before); }});
  }
  set_input_filter(io_, set);
  return *this;
}

IoScope& IoScope::input_filter(const char* set, const char* after) {
  // A step already held wins over `after`: input_filter("S") and then input_filter("NS", nullptr)
  // ends with the filter from before "S".
  if (!holds(&io_.in.filter_set))
    undo_.push_back({&io_.in.filter_set, [this, after] { set_input_filter(io_, after); }});
  set_input_filter(io_, set);
  return *this;
}

IoScope& IoScope::page_pause(int lines) {
  const bool paging = io_.page.on;
  const int length = io_.page.length, count = io_.page.line_count;
  undo_.push_back({nullptr, [this, paging, length, count] {
                     io_.page.on = paging;
                     io_.page.length = length;
                     io_.page.line_count = count;
                   }});
  more_set_lines(io_, lines);
  return *this;
}

IoScope& IoScope::stoppable_listing(int page_lines) {
  return input_filter("S")
      .set(IN_UPPER_CASE, true)
      .set(OUT_PAUSE_MODE, PAUSE_ANY_KEY)
      .set(OUTPUT_KEY_CHECK, true)
      .page_pause(page_lines);
}

IoScope& IoScope::paging_off() {
  const bool paging = io_.page.on;
  undo_.push_back({nullptr, [this, paging] { io_.page.on = paging; }});
  more_off(io_);
  return *this;
}

IoScope& IoScope::on_exit(std::function<void()> undo) {
  undo_.push_back({nullptr, std::move(undo)});
  return *this;
}

void IoScope::restore() {
  while (!undo_.empty()) {
    // Moved out and popped before it runs, so a step that adds another does not disturb the
    // running one, and the loop takes the new step next.
    std::function<void()> undo = std::move(undo_.back().run);
    undo_.pop_back();
    undo();
  }
}

}  // namespace marlin
