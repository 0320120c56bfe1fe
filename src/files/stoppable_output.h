// The switches that make a listing pausable (P) and stoppable (S), set for
// one scope and undone when it ends, also when the call is cut off in the
// middle of it: page pauses at the caller's page length, the pause key, the
// input filter "S" with upper case, and the key check of the output.
#pragma once

#include "io/io.h"

namespace marlin {

class StoppableListing {
 public:
  StoppableListing(Io& io, int page_lines) : io_(io) {
    more_set_lines(io_, page_lines);
    output_option(io_, OPTION_SET, OUT_PAUSE_MODE, -1);
    set_input_filter(io_, "S");
    input_option(io_, OPTION_SET, IN_UPPER_CASE, 0xFF);
    io_.output_key_check = true;
  }
  ~StoppableListing() {
    more_off(io_);
    io_.output_key_check = false;
    set_input_filter(io_, nullptr);
    input_option(io_, OPTION_SET, IN_UPPER_CASE, 0);
  }
  StoppableListing(const StoppableListing&) = delete;
  StoppableListing& operator=(const StoppableListing&) = delete;

 private:
  Io& io_;
};

// IN_UPPER_CASE on for one question.
class UpperCaseInput {
 public:
  explicit UpperCaseInput(Io& io) : io_(io) { input_option(io_, OPTION_SET, IN_UPPER_CASE, 0xFF); }
  ~UpperCaseInput() { input_option(io_, OPTION_SET, IN_UPPER_CASE, 0); }
  UpperCaseInput(const UpperCaseInput&) = delete;
  UpperCaseInput& operator=(const UpperCaseInput&) = delete;

 private:
  Io& io_;
};

}  // namespace marlin
