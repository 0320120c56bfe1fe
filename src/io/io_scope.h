// The one way to change the I/O switches for a stretch of work: changed for
// one scope and put back when it ends, on every exit: a return, an ended
// call (EndCall), a fatal error. Each setter keeps the value it replaces the
// first time it touches a setting; the destructor (or restore()) puts them
// back in reverse order. So a listing inside a listing leaves the outer one
// as it was, and an input filter never outlives the text it points into when
// the filter's owner is declared before the scope. A change that stays is
// set_switch's (io/switches.h).
//
//   IoScope scope(io);
//   scope.stoppable_listing(user.terminal_lines());   // P pauses, S stops
//   scope.set(IN_UPPER_CASE, false);
//   ... the listing ...
#pragma once

#include <functional>
#include <type_traits>
#include <vector>

#include "io/io.h"

namespace marlin {

class IoScope {
 public:
  explicit IoScope(Io& io) : io_(io) {}
  ~IoScope() { restore(); }
  IoScope(const IoScope&) = delete;
  IoScope& operator=(const IoScope&) = delete;

  // A switch of the table (io/switches.h) for the scope: put back as it was.
  template <class T>
  IoScope& set(const Switch<T>& sw, std::type_identity_t<T> value) {
    T& field = sw.field(io_);
    if (!holds(&field)) {
      const T before = field;
      undo_.push_back({&field, [&field, before] { field = before; }});
    }
    field = sw.keeps(value);
    return *this;
  }
  // The same for a switch that is turned on for a task and off after it,
  // whatever it was before (the waiting screen's upper case, for one, ends
  // with the name dialogue): the scope leaves `after` when it ends.
  template <class T>
  IoScope& set(const Switch<T>& sw, std::type_identity_t<T> value, std::type_identity_t<T> after) {
    T& field = sw.field(io_);
    const T left = sw.keeps(after);
    if (!holds(&field)) undo_.push_back({&field, [&field, left] { field = left; }});
    field = sw.keeps(value);
    return *this;
  }
  // The set of keys input accepts (null: any) and IN_FILTER with it; the
  // text must outlive the scope. Put back as it was, or left at `after`.
  IoScope& input_filter(const char* set);
  IoScope& input_filter(const char* set, const char* after);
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
  // One step of putting back; `field` names the switch it puts back (null
  // for the other steps), so a switch set again in the scope keeps the step
  // of its first setting.
  struct Undo {
    const void* field;
    std::function<void()> run;
  };
  bool holds(const void* field) const;

  Io& io_;
  std::vector<Undo> undo_;
};

}  // namespace marlin
