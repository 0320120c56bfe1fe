/*
 * Each setter pushes an undo step onto undo_ and then makes its change, so a change that throws
 * midway is still undone. restore() runs the steps last to first: a setting changed from 0 to 0xFF
 * and then to 0 goes back through 0xFF to its first 0. The steps hold `this` and write through
 * io_, so the Io must outlive the scope.
 */
#include "io/io_scope.h"

namespace marlin {

IoScope& IoScope::input(int code, int value) {
  int before = input_option(io_, OPTION_GET, code, 0);
  undo_.push_back([this, code, before] { input_option(io_, OPTION_SET, code, before); });
  input_option(io_, OPTION_SET, code, value);
  return *this;
}

IoScope& IoScope::output(int code, int value) {
  int before = output_option(io_, OPTION_GET, code, 0);
  undo_.push_back([this, code, before] { output_option(io_, OPTION_SET, code, before); });
  output_option(io_, OPTION_SET, code, value);
  return *this;
}

IoScope& IoScope::input_filter(const char* set) {
  const char* before = io_.input_filter;
  undo_.push_back([this, before] { set_input_filter(io_, before); });
  set_input_filter(io_, set);
  return *this;
}

IoScope& IoScope::key_check(bool on) {
  bool before = io_.output_key_check;
  undo_.push_back([this, before] { io_.output_key_check = before; });
  io_.output_key_check = on;
  return *this;
}

// The old value is not read. Of two such calls for one code, the `after` of the first is what
// stays, since its step runs last.
IoScope& IoScope::input(int code, int value, int after) {
  undo_.push_back([this, code, after] { input_option(io_, OPTION_SET, code, after); });
  input_option(io_, OPTION_SET, code, value);
  return *this;
}

IoScope& IoScope::output(int code, int value, int after) {
  undo_.push_back([this, code, after] { output_option(io_, OPTION_SET, code, after); });
  output_option(io_, OPTION_SET, code, value);
  return *this;
}

IoScope& IoScope::input_filter(const char* set, const char* after) {
  undo_.push_back([this, after] { set_input_filter(io_, after); });
  set_input_filter(io_, set);
  return *this;
}

IoScope& IoScope::key_check(bool on, bool after) {
  undo_.push_back([this, after] { io_.output_key_check = after; });
  io_.output_key_check = on;
  return *this;
}

IoScope& IoScope::page_pause(int lines) {
  const bool paging = io_.paging;
  const int length = io_.page_length, count = io_.line_count;
  undo_.push_back([this, paging, length, count] {
    io_.paging = paging;
    io_.page_length = length;
    io_.line_count = count;
  });
  more_set_lines(io_, lines);
  return *this;
}

IoScope& IoScope::stoppable_listing(int page_lines) {
  return input_filter("S")
      .input(IN_UPPER_CASE, FLAG_ON)
      .output(OUT_PAUSE_MODE, -1)
      .key_check(true)
      .page_pause(page_lines);
}

IoScope& IoScope::paging_off() {
  const bool paging = io_.paging;
  undo_.push_back([this, paging] { io_.paging = paging; });
  more_off(io_);
  return *this;
}

IoScope& IoScope::on_exit(std::function<void()> undo) {
  undo_.push_back(std::move(undo));
  return *this;
}

void IoScope::restore() {
  while (!undo_.empty()) {
    // Taken off the list before it runs, so a step may add another one, and a step that throws is
    // not run twice.
    std::function<void()> undo = std::move(undo_.back());
    undo_.pop_back();
    undo();
  }
}

}  // namespace marlin
