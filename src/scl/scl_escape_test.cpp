// What a script keeps of a caller's answer (a questionnaire's output file,
// shown to others as a text file with the sysop's own ANSI intact) holds no
// terminal command the caller typed.
#include <gtest/gtest.h>

#include "platform/caller_text_cases.h"
#include "scl/scl_test_support.h"

namespace marlin {
namespace {

TEST(SclEscapes, AnAnswerWrittenToAnOutputFileCarriesNoCommand) {
  for (const EscapeCase& c : ESCAPE_CASES) {
    SclRig r;
    r.dir.write("ASK.SCL", "#INPUT $1 60\n#USE WALL.TXT\n#WRITE \"said: \" $1 \"\\n\"\n");
    r.type(escape_sample(c) + "\r");
    ASSERT_EQ(r.run("ASK.SCL"), 0) << c.name;
    std::string wall = r.dir.read("WALL.TXT");
    EXPECT_FALSE(terminal_command_in(wall)) << c.name;
    EXPECT_EQ(wall.rfind("said: SAFE", 0), 0u) << c.name << ": " << wall;
    EXPECT_NE(wall.find("TEXT"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace marlin
