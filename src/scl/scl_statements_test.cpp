#include "scl/scl_interp.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace marlin {
namespace {

// Every keyword of the language has exactly one statement, found in any
// letter case after white space; a longer word is no keyword.
TEST(SclStatements, EveryKeywordHasExactlyOneEntry) {
  std::map<std::string, int> expected;
  for (const char* k : {"#USE", "#ASSIGN", "#INPUT", "#PRINT", "#WRITE", "#GETKEY", "#TEXT", "#ENDTEXT", "#IF",
                        "#ELSE", "#ENDIF", "#FUNCTION", "#CLS", "#VOTE", "#RESULTS", "#REM", "#EXIT", "#LPRINT",
                        "#CLEAR"})
    expected[k] = 1;
  std::map<std::string, int> entries;
  for (const SclStatement* s : scl_statements()) {
    ++entries[s->keyword];
    EXPECT_NE(s->run, nullptr) << s->keyword;
    EXPECT_EQ(scl_statement_of(s->keyword), s);
  }
  EXPECT_EQ(entries, expected);

  const SclStatement* s = scl_statement_of(" \t#eNdIf trailing words");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(std::string(s->keyword), "#ENDIF");
  EXPECT_EQ(scl_statement_of("#ENDIFS"), nullptr);
  EXPECT_EQ(scl_statement_of("ENDIF"), nullptr);
  EXPECT_EQ(scl_statement_of(""), nullptr);
}

}  // namespace
}  // namespace marlin
