#include "session/scripts.h"

#include <gtest/gtest.h>

#include "menus/menu_engine.h"
#include "menus/menu_test_support.h"
#include "session/menu_codes.h"
#include "session/testing.h"
#include "session/dispatch.h"

namespace marlin {
namespace {

struct ScriptsTest : ::testing::Test, MenuSystemOn<TestSystem> {
  ScriptsTest() {
    menu_codes_install(ts.bbs);
    ts.bbs.user.set_name("ANN LEE");
    ts.bbs.session.logon_name = "ANN LEE";
    write("MENU0000.CTL", {item('Q', 127, "Questionnaire", "QUIZ.SCL")});
    write("MENU0002.CTL", {item('B', 121, "Polls")});
    menu_start(ts.bbs);
  }
};

// A caller picks the questionnaire from the menu and answers it: the answers
// land in the output file, the macros and the printer are the session's, and
// a menu the script chooses is the one shown once the script is over.
TEST_F(ScriptsTest, QuestionnaireFromAMenuEntry) {
  ts.dir.write("printer", "");
  ts.env.set("MARLIN_PRINTER", ts.dir.file("printer"));
  ts.dir.write("QUIZ.SCL",
               "#USE ANSWERS.TXT\r\n"
               "#PRINT \"Hello %U. Your town? \"\r\n"
               "#INPUT $1 30\r\n"
               "#WRITE \"%U: \" $1 \"\\n\"\r\n"
               "#LPRINT \"%U answered\\n\"\r\n"
               "#FUNCTION 92 POLL.SCL\r\n"
               "#FUNCTION 61 MENU0002\r\n"
               "#PRINT \"Thank you.\\n\"\r\n");
  ASSERT_EQ(select("Q"), 127);
  pending = "Boston\r";
  dispatch(ts.bbs, 127);
  std::string out = output();
  // Each function code called is followed by its line break.
  EXPECT_NE(out.find("Hello ANN LEE. Your town? Boston\n\n\nThank you.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Polls"), std::string::npos) << out;  // not shown inside the script
  EXPECT_EQ(ts.dir.read("ANSWERS.TXT"), "ANN LEE: Boston\r\n");
  EXPECT_EQ(ts.dir.read("printer"), "ANN LEE answered\n");
  EXPECT_EQ(ts.bbs.user.logon_command(), "POLL.SCL");
  EXPECT_NE(syslog().find("SCL FILE: QUIZ.SCL\n"), std::string::npos);

  // What the script said last stays until the caller has read it.
  EXPECT_EQ(select("\rB"), 121);
  EXPECT_EQ(output().find("\nPress <ENTER> to Continue: "), 0u) << output();
  EXPECT_NE(output().find("Polls"), std::string::npos);
}

TEST_F(ScriptsTest, ErrorsAreShownAndLogged) {
  ts.dir.write("BAD.SCL", "#PRINT \"a\"\n#NONSENSE\n");
  run_script(ts.bbs, "bad.scl");
  EXPECT_NE(output().find("Error in BAD.SCL at line 2\n"), std::string::npos) << output();
  EXPECT_NE(syslog().find("Error in BAD.SCL at line 2\n"), std::string::npos);
}

TEST_F(ScriptsTest, ClearScreenSendsTheTerminalsOwnSequence) {
  ts.bbs.user.set_terminal_code(std::string("\x0c\0\0", 3));
  ts.dir.write("CLS.SCL", "#CLS\n");
  run_script(ts.bbs, "CLS.SCL");
  EXPECT_EQ(line->output.substr(0, 3), std::string("\x0c\0\0", 3));
}

}  // namespace
}  // namespace marlin
