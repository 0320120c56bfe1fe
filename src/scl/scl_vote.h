// Polls: the result file of #VOTE and #RESULTS, one line per choice made
// with "%3d  %3d%c" from the choice's count, its percentage of all votes
// and '%'.
#pragma once

#include <string>
#include <string_view>

namespace marlin {

constexpr int SCL_VOTE_COUNT_MAX = 32767;  // counts are 16-bit signed numbers
constexpr int SCL_CHOICES_MAX = 9;         // one variable each, $1 to $9

std::string scl_result_line(int count, int percent);

// The count at the start of a result line (after white space); 0 when
// there is none, a negative count as 0, a larger one as SCL_VOTE_COUNT_MAX.
int scl_result_count(std::string_view line);

}  // namespace marlin
