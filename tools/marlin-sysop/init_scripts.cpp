/*
 * Holds the sample scripts and the starting tally as lists of lines and returns them as name and
 * text pairs; nothing is written to disk here. The scripts hang together by file name: the poll
 * and the results script both name POLL.TXT, which is supplied along with them, so a renamed file
 * must be changed in each place.
 */
#include "init_scripts.h"

namespace marlin {

namespace {

// Ends each line with CR LF, the last one too; an empty string gives a blank line. A \\n inside a
// literal reaches the script as backslash and n, not as a line end.
std::string dos_lines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

// The tally lines, shown after a vote and by the results script.
#define POLL_TALLY                                        \
  "#PRINT \"\\nThe votes so far:\\n\"",                   \
      "#PRINT \"  More message boards  \" $1 \"\\n\"",    \
      "#PRINT \"  A files section      \" $2 \"\\n\"",    \
      "#PRINT \"  Online games         \" $3 \"\\n\""

}  // namespace

// POLL_TALLY expands to four literals with commas between them, so it stands in a list like four
// ordinary lines. The choices must keep in step: the letters ABC of the vote, the values $1 to $3
// of the tally and the three rows of POLL.TXT.
std::vector<std::pair<std::string, std::string>> init_scripts() {
  return {
      {"QUIZ.SCL",
       dos_lines({
           "#REM A sample questionnaire: each caller's answers are added to QUIZ.TXT.",
           "#CLS",
           "#TEXT",
           "A FEW QUESTIONS",
           "",
           "Three short questions about this board. Your answers go to the sysop.",
           "#ENDTEXT",
           "#USE QUIZ.TXT",
           "#WRITE \"Caller: %U on %D at %T\\n\"",
           "#PRINT \"\\nWhere did you hear of this board? \"",
           "#INPUT $1 60",
           "#WRITE \"Heard of us: \" $1 \"\\n\"",
           "#PRINT \"What do you mostly call for (messages, files, games)? \"",
           "#INPUT $2 60",
           "#WRITE \"Calls for: \" $2 \"\\n\"",
           "#PRINT \"Would you like more message boards <Y,N>? \"",
           "#GETKEY YNyn",
           "#PRINT $0 \"\\n\"",
           "#IF $0 = \"Y\"",
           "#WRITE \"More boards: yes\\n\\n\"",
           "#ELSE",
           "#WRITE \"More boards: no\\n\\n\"",
           "#ENDIF",
           "#PRINT \"\\nThank you, %U. Your answers have been saved.\\n\"",
       })},
      {"POLL.SCL",
       dos_lines({
           "#REM A sample poll: the tally is kept in POLL.TXT, one line per choice.",
           "#CLS",
           "#TEXT",
           "TODAY'S POLL",
           "",
           "Which should this board add next?",
           "",
           "A) More message boards",
           "B) A files section",
           "C) Online games",
           "#ENDTEXT",
           "#PRINT \"\\nYour choice (A, B or C): \"",
           "#VOTE ABC POLL.TXT",
           "#REM One vote a caller: access flag 2 number 16 goes, and with it the",
           "#REM menu entry of this poll. For a new poll, the sysop gives it back.",
           "#FUNCTION 100 \"16\"",
           "#PRINT $0 \"\\n\"",
           POLL_TALLY,
           "#PRINT \"\\nThank you for your vote; one vote per caller.\\n\"",
       })},
      {"RESULTS.SCL",
       dos_lines({
           "#REM The tally of the sample poll, without voting.",
           "#RESULTS POLL.TXT",
           POLL_TALLY,
       })},
      // No votes yet: one line per choice.
      {"POLL.TXT", dos_lines({"  0    0%", "  0    0%", "  0    0%"})},
  };
}

}  // namespace marlin
