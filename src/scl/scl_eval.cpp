/*
 * Splits a condition into tokens and evaluates them by recursive descent against the script's
 * variables. The parsing methods share one read position, and each moves it past the tokens it
 * takes. An error does not stop the evaluation: the part that failed counts as false, reading goes
 * on, and a later error replaces the earlier text. Any error makes the whole result ERROR,
 * whatever the value came to.
 */
#include "scl/scl_eval.h"


#include "platform/text_utils.h"
#include "scl/scl_word.h"

namespace marlin {

namespace {

bool is_operator_char(char c) {
  return c == ',' || c == '=' || c == '<' || c == '>' || c == '#' || c == '(' || c == ')';
}

// The variable's text as it is compared: without leading white space and
// trailing blanks, in upper case.
std::string comparable(const std::string& text) { return upper(trim(text)); }

// With ? or * in the literal, the part of the text the pattern takes stands
// for the literal (when it took any and met no mismatch).
std::string wildcard(const std::string& literal, const std::string& text) {
  if (literal.find_first_of("?*") == std::string::npos) return literal;
  size_t i = 0, j = 0;
  while (i < literal.size() && j < text.size()) {
    // The star takes all that remains, so what follows it in the literal is not checked.
    if (literal[i] == '*') {
      j = text.size();
      break;
    }
    if (literal[i] != '?' && literal[i] != text[j]) return literal;
    ++i;
    ++j;
  }
  // An empty text leaves j at 0 and the literal unchanged, so "*" does not equal an empty
  // variable.
  return j > 0 ? text.substr(0, j) : literal;
}

enum class Op { EQUAL, LESS, GREATER, LESS_EQUAL, GREATER_EQUAL, NOT_EQUAL, HAS, NONE };

// The words match in any letter case because scl_tokens has already put them in upper case.
Op operator_of(const std::string& t) {
  if (t == "=" || t == "==" || t == "IS") return Op::EQUAL;
  if (t == "<") return Op::LESS;
  if (t == ">") return Op::GREATER;
  if (t == "<=") return Op::LESS_EQUAL;
  if (t == ">=") return Op::GREATER_EQUAL;
  if (t == "<>" || t == "#" || t == "NOT") return Op::NOT_EQUAL;
  if (t == "HAS") return Op::HAS;
  return Op::NONE;
}

class Evaluator {
 public:
  Evaluator(const SclVars& vars, std::vector<std::string> tokens)
      : vars_(vars), tokens_(std::move(tokens)) {}

  SclCondition run(std::string& error) {
    bool value = expression();
    if (errors_ > 0) {
      error = error_;
      return SclCondition::ERROR;
    }
    return value ? SclCondition::TRUE : SclCondition::FALSE;
  }

 private:
  bool at_end() const { return pos_ >= tokens_.size(); }
  const std::string& peek() const {
    static const std::string none;
    return at_end() ? none : tokens_[pos_];
  }
  void fail(const char* text) {
    error_ = text;
    ++errors_;
  }

  // term, then optionally AND or OR and a whole expression: the two have the
  // same priority and group to the right. Both sides are always evaluated.
  bool expression() {
    bool left = term();
    if (at_end()) return left;
    const std::string& t = peek();
    if (t == "AND" || t == "OR") {
      bool is_and = t == "AND";
      ++pos_;
      bool right = expression();
      return is_and ? (left && right) : (left || right);
    }
    // A NOT here follows a complete term, where only AND or OR can join another.
    if (t == "NOT") {
      fail("Illegal operator");
      return false;
    }
    return left;  // anything else ends the condition; the rest is ignored
  }

  bool term() {
    bool invert = false;
    // NOT inverts just the next comparison or parenthesised group, not what an AND or OR adds
    // after it.
    if (peek() == "NOT") {
      invert = true;
      ++pos_;
    }
    bool value;
    if (peek() == "(") {
      ++pos_;
      value = expression();
      // The parenthesis must be a token of its own: "))" is one operator run and fails here.
      if (peek() != ")") {
        fail("Missing parenthesis");
        return false;
      }
      ++pos_;
    } else {
      value = comparison();
    }
    return invert ? !value : value;
  }

  // Three tokens: variable, operator, literal.
  bool comparison() {
    // All three tokens are taken before any check, so after an error the reading goes on behind
    // the comparison and a following AND or OR is still seen.
    std::string var = take(), op_token = take(), lit = take();
    int n = scl_var_number(var);
    if (n < 0) {
      fail("Bad string name");
      return false;
    }
    Op op = operator_of(op_token);
    if (op == Op::NONE) {
      fail("Illegal operator");
      return false;
    }
    std::string literal;
    // A literal without an opening quote stays empty. Without a closing quote the rest of the
    // token counts, so "TWO WORDS", split at its blank, compares as TWO.
    if (!lit.empty() && lit[0] == '"') {
      size_t end = lit.find('"', 1);
      literal = lit.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    std::string text;
    scl_var_get(vars_, n, text);
    text = comparable(text);
    literal = wildcard(upper(literal), text);
    switch (op) {
      case Op::EQUAL: return text == literal;
      case Op::NOT_EQUAL: return text != literal;
      // The order is that of characters, not of numbers: "10" is less than "9".
      case Op::LESS: return text < literal;
      case Op::GREATER: return text > literal;
      case Op::LESS_EQUAL: return text <= literal;
      case Op::GREATER_EQUAL: return text >= literal;
      case Op::HAS: return text.find(literal) != std::string::npos;
      case Op::NONE: break;
    }
    return false;
  }

  std::string take() {
    if (at_end()) return {};
    return tokens_[pos_++];
  }

  const SclVars& vars_;
  std::vector<std::string> tokens_;
  size_t pos_ = 0;
  int errors_ = 0;
  std::string error_;
};

}  // namespace

std::vector<std::string> scl_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  // The limit also bounds the recursion, since each deeper expression() has used up at least one
  // token.
  while (tokens.size() < SCL_TOKENS_MAX) {
    while (i < text.size() && is_space(text[i])) ++i;
    if (i >= text.size()) break;
    size_t start = i;
    if (is_operator_char(text[i])) {
      while (i < text.size() && is_operator_char(text[i])) ++i;
      tokens.emplace_back(text.substr(start, i - start));
    } else {
      while (i < text.size() && !is_operator_char(text[i]) && !is_space(text[i])) ++i;
      tokens.push_back(upper(text.substr(start, i - start)));
    }
  }
  return tokens;
}

SclCondition scl_eval(const SclVars& vars, std::string_view text, std::string& error) {
  return Evaluator(vars, scl_tokens(text)).run(error);
}

}  // namespace marlin
