#include "scl/scl_eval.h"

#include <gtest/gtest.h>

#include "scl/scl_vars.h"
#include "scl/scl_word.h"

namespace marlin {
namespace {

TEST(SclVars, ReferenceNumbers) {
  struct Case {
    const char* word;
    int n;
  } cases[] = {{"$0", 0}, {"$9", 9}, {"$1X", 1}, {"$X", 0}, {"$", 0}, {"$12", -1}, {"$10", -1},
               {"$-1", -1}, {"$-0", 0}, {"1", -1}, {"", -1}, {"$99999999999999999999", -1}};
  for (const Case& c : cases) EXPECT_EQ(scl_var_number(c.word), c.n) << c.word;
}

TEST(SclVars, GetSetAndClear) {
  SclVars v;
  std::string text = "x";
  EXPECT_TRUE(scl_var_get(v, 3, text));
  EXPECT_EQ(text, "");
  EXPECT_TRUE(scl_var_set(v, 3, "ABC"));
  EXPECT_FALSE(scl_var_set(v, 10, "ABC"));
  EXPECT_FALSE(scl_var_get(v, -1, text));
  scl_var_get(v, 3, text);
  EXPECT_EQ(text, "ABC");
  scl_clear(v);
  scl_var_get(v, 3, text);
  EXPECT_EQ(text, "");
}

TEST(SclWord, QuotedBareAndEmpty) {
  std::string line = "  \"Name: \" $1  bare \"\" \"open";
  size_t pos = 0;
  EXPECT_EQ(scl_word(line, pos), "Name: ");
  EXPECT_EQ(scl_word(line, pos), "$1");
  EXPECT_EQ(scl_word(line, pos), "bare");
  EXPECT_EQ(scl_word(line, pos), std::nullopt);  // the empty quoted text
  EXPECT_EQ(scl_word(line, pos), "open");          // runs to the end of the line
  EXPECT_EQ(scl_word(line, pos), std::nullopt);
  EXPECT_EQ(pos, line.size());
}

TEST(SclTokens, OperatorRunsAndUpperCase) {
  EXPECT_EQ(scl_tokens("$1==\"yes\""), (std::vector<std::string>{"$1", "==", "\"YES\""}));
  EXPECT_EQ(scl_tokens("(($1 = \"a\")"), (std::vector<std::string>{"((", "$1", "=", "\"A\"", ")"}));
  EXPECT_EQ(scl_tokens(std::string(300, '(') + " x").size(), 2u);
  std::string many;
  for (int i = 0; i < 200; ++i) many += "a ";
  EXPECT_EQ(scl_tokens(many).size(), SCL_TOKENS_MAX);
}

struct EvalCase {
  const char* condition;
  std::vector<std::pair<int, std::string>> vars;
  const char* want;  // "T", "F" or the error text
};

std::string eval(const EvalCase& c) {
  SclVars v;
  for (const auto& [n, text] : c.vars) scl_var_set(v, n, text);
  std::string error;
  SclCondition r = scl_eval(v, c.condition, error);
  if (r == SclCondition::ERROR) return error;
  return r == SclCondition::TRUE ? "T" : "F";
}

TEST(SclEval, Conditions) {
  const char* yes = "$1 = \"Y\" OR $1 = \"YES\"";
  const EvalCase cases[] = {
      // Letter case and surrounding blanks of the value do not count.
      {yes, {{1, "y"}}, "T"},
      {yes, {{1, "Y"}}, "T"},
      {yes, {{1, "  yes  "}}, "T"},
      {yes, {{1, "\tYes "}}, "T"},
      {yes, {{1, "no"}}, "F"},
      {"$1 = \"YES\"", {{1, "YES\t"}}, "F"},  // only trailing blanks go
      {"NOT $2 HAS \"BBS\"", {{2, "my bbs here"}}, "F"},
      {"NOT $2 HAS \"BBS\"", {{2, "a board"}}, "T"},
      {"$2 HAS \"\"", {}, "T"},
      {"(($1 = \"Y\") OR $1 = \"N\")", {{1, "Y"}}, "Bad string name"},
      {"( $1 = \"Y\" )", {{1, "Y"}}, "T"},
      {"( $1 = \"Y\"", {{1, "Y"}}, "Missing parenthesis"},
      {"$1 = \"TWO WORDS\"", {{1, "two"}}, "T"},  // the literal's first word only
      {"\"Y\" = $1", {{1, "Y"}}, "Bad string name"},
      {"", {}, "Bad string name"},
      {"$3 = \"\"", {}, "T"},
      {"$3 = \"\"", {{3, "x"}}, "F"},
      {"$1 = YES", {{1, "YES"}}, "F"},  // unquoted: the empty text
      {"$1 = YES", {}, "T"},
      {"$1 < \"M\"", {{1, "APPLE"}}, "T"},
      {"$1 < \"M\"", {{1, "ZEBRA"}}, "F"},
      {"$1 >= \"\"", {{1, "ANY"}}, "T"},
      {"$1 <= \"APPLE\"", {{1, "APP"}}, "T"},
      {"$1 > \"APP\"", {{1, "APPLE"}}, "T"},
      {"$1 <> \"A\"", {{1, "B"}}, "T"},
      {"$1 # \"A\"", {{1, "A"}}, "F"},
      {"$1 NOT \"A\"", {{1, "B"}}, "T"},
      {"$1 IS \"A\"", {{1, "a"}}, "T"},
      {"$1 == \"A\"", {{1, "a"}}, "T"},
      {"$1 LIKE \"A\"", {{1, "a"}}, "Illegal operator"},
      {"$1", {}, "Illegal operator"},
      {"$12 = \"A\"", {}, "Bad string name"},
      {"$1X = \"A\"", {{1, "A"}}, "T"},
      {"$X = \"K\"", {{0, "K"}}, "T"},
      // Wildcards: * takes the rest, ? one character, the taken part stands for the literal.
      {"$1 = \"A*\"", {{1, "apple"}}, "T"},
      {"$1 = \"A*\"", {{1, "A"}}, "T"},
      {"$1 = \"A*\"", {{1, "BANANA"}}, "F"},
      {"$1 = \"??\"", {{1, "X"}}, "T"},
      {"$1 = \"??\"", {{1, "XY"}}, "T"},
      {"$1 = \"??\"", {{1, "XYZ"}}, "F"},
      {"$1 = \"??\"", {}, "F"},
      {"$1 = \"A?C*Z\"", {{1, "ABCDEF"}}, "T"},
      // AND and OR group to the right: F AND (T OR T) is false, T OR (F AND F) true.
      {"$1 = \"X\" AND $2 = \"Y\" OR $2 = \"Y\"", {{2, "Y"}}, "F"},
      {"$2 = \"Y\" OR $1 = \"X\" AND $1 = \"X\"", {{2, "Y"}}, "T"},
      {"NOT ( $1 = \"A\" OR $1 = \"B\" )", {{1, "C"}}, "T"},
      {"$1 = \"A\" NOT $1 = \"A\"", {{1, "A"}}, "Illegal operator"},
      {"$1 = \"A\" THEN whatever", {{1, "A"}}, "T"},  // the rest is ignored
      // The last error is the one reported; both sides are evaluated.
      {"$1 LIKE \"A\" OR $12 = \"B\"", {}, "Bad string name"},
  };
  for (const EvalCase& c : cases) EXPECT_EQ(eval(c), c.want) << c.condition;
}

TEST(SclEval, DeepParenthesesAreBounded) {
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "( ";
  // 128 tokens of "(": the innermost comparison is missing, every level its ")".
  EXPECT_EQ(eval({deep.c_str(), {}, ""}), "Missing parenthesis");
  // 31 ORs make 127 tokens; with one more the 128th token is an OR whose
  // comparison is cut off.
  std::string chain = "$1 = \"A\"";
  for (int i = 0; i < 31; ++i) chain += " OR $1 = \"A\"";
  EXPECT_EQ(eval({chain.c_str(), {{1, "A"}}, ""}), "T");
  chain += " OR $1 = \"A\"";
  EXPECT_EQ(eval({chain.c_str(), {{1, "A"}}, ""}), "Bad string name");
}

}  // namespace
}  // namespace marlin
