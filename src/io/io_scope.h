// Input and output options changed for one scope and put back when it ends,
// on every exit: a return, an ended call (EndCall), a fatal error. Each
// setter keeps the value it replaces the first time it touches a setting;
// the destructor (or restore()) puts them back in reverse order. So a
// listing inside a listing leaves the outer one as it was, and an input
// filter never outlives the text it points into when the filter's owner is
// declared before the scope.
//
//   IoScope scope(io);
//   scope.stoppable_listing(user.terminal_lines());   // P pauses, S stops
//   ... the listing ...
#pragma once

#include <functional>
#include <vector>

#include "io/io.h"

namespace marlin {

class IoScope {
 public:
  explicit IoScope(Io& io) : io_(io) {}
  ~IoScope() { restore(); }
  IoScope(const IoScope&) = delete;
  IoScope& operator=(const IoScope&) = delete;

  // input_option / output_option (OPTION_SET) for the scope.
  IoScope& input(int code, int value);
  IoScope& output(int code, int value);
  // The set of keys input accepts (null: any); the text must outlive the scope.
  IoScope& input_filter(const char* set);
  // Whether output looks at the keyboard (the pause and stop keys).
  IoScope& key_check(bool on);

  // The same for a switch that is turned on for a task and off after it,
  // whatever it was before (the waiting screen's upper case, for one, ends
  // with the name dialogue): the scope leaves `after` when it ends.
  IoScope& input(int code, int value, int after);
  IoScope& output(int code, int value, int after);
  IoScope& input_filter(const char* set, const char* after);
  IoScope& key_check(bool on, bool after);
  // Page pauses every `lines` lines (more_set_lines); put back as they were.
  IoScope& page_pause(int lines);

  // A listing the caller can pause (P) and stop (S): page pauses at the
  // caller's page length, the pause key, the input filter "S" with upper
  // case, and the key check of the output.
  IoScope& stoppable_listing(int page_lines);

  // Page pauses off for the scope (more_off); whether they were on comes back.
  IoScope& paging_off();
  // Any other step to undo when the scope ends, run in reverse order with the
  // rest (for state of the run that is not an option, such as a time limit).
  IoScope& on_exit(std::function<void()> undo);

  // Puts every setting back now (the scope may then be used again).
  void restore();

 private:
  Io& io_;
  std::vector<std::function<void()>> undo_;
};

}  // namespace marlin
