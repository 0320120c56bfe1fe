// The sample scripts of a new system, on its menu of votes and
// questionnaires: a questionnaire whose answers go to QUIZ.TXT, and a poll
// with its tally in POLL.TXT and a script that only shows the tally.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace marlin {

// File name and its DOS text (CR LF line ends).
std::vector<std::pair<std::string, std::string>> init_scripts();

}  // namespace marlin
