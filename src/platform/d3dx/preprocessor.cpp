/*
 * Resolves includes and conditionals in shader text, while macros in ordinary lines stay
 * unexpanded and their #define lines are passed on. ePreprocessor reads the caller's macros first
 * and then the source, both through Read, which takes logical lines from eLineReader and emits,
 * blanks or obeys them. Include calls Read again, so nested files share one macro table, output,
 * source list and set of budgets. Dropped lines leave their line breaks behind and markers are
 * written where the file changes, which keeps output lines traceable to their source. The first
 * error is kept and ends the whole run.
 */
#include "platform/d3dx/preprocessor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace D3DX {
namespace {

// Bounds that keep a hostile #if from running away: nesting of parentheses,
// unary operators and macros, and the tokens macro values may add to one
// line and to the whole text.
constexpr int kMaxExpressionDepth = 200;
// 65536 tokens for one condition; Evaluate starts this count afresh for each #if or #elif it is
// given.
constexpr size_t kMaxLineExpansion = size_t{1} << 16;
// 4194304 tokens for the whole run, as much as 64 lines that use up their own limit. It is not
// refilled between lines.
constexpr size_t kMaxTotalExpansion = size_t{1} << 22;

bool IsIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A newline is not a blank here, since it ends a logical line. A carriage return is, so text with
// CR LF endings trims like any other.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

void SkipBlanks(std::string_view text, size_t& at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
}

// Returns a view into `text` and leaves `at` just past the name. Where no name starts, the view is
// empty and `at` has not moved, which callers use to detect a missing name.
std::string_view Identifier(std::string_view text, size_t& at) {
  if (at >= text.size() || !IsIdentifierStart(text[at])) return {};
  const size_t start = at;
  while (at < text.size() && IsIdentifierChar(text[at])) ++at;
  return text.substr(start, at - start);
}

bool IsIdentifier(std::string_view text) {
  size_t at = 0;
  return !Identifier(text, at).empty() && at == text.size();
}

// A definition with its runs of blanks made one space, to tell a harmless
// repeated #define from a conflicting one.
std::string Normalized(std::string_view text) {
  // A run of blanks is held back until the next visible character. `a \t b` becomes `a b`, but
  // `a+b` and `a + b` stay different, so defining a macro both ways is a conflict.
  std::string out;
  bool blank = false;
  for (const char c : Trim(text)) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

// Splits text into logical lines: line continuations are joined, comments
// become one space each (a block comment may join physical lines), and a
// double-quoted string is read as it stands. Each line reports how many
// line breaks it consumed.
class eLineReader {
 public:
  // The text is viewed, not copied, so it must outlive the reader. firstLine is the number given
  // to the first physical line.
  eLineReader(std::string_view text, uint32_t firstLine) : text_(text), line_(firstLine) {}

  // Text that ends in a newline has no empty line after it: `a` and a newline make one line, and
  // empty text makes none.
  bool AtEnd() const { return at_ >= text_.size(); }
  uint32_t Line() const { return line_; }

  // False on an unterminated block comment (error names its line).
  bool Next(std::string& out, uint32_t& newlines, std::string& error) {
    out.clear();
    newlines = 0;
    const size_t n = text_.size();
    while (true) {
      at_ = SkipSplices(at_, newlines);
      if (at_ >= n) break;
      const char c = text_[at_];
      if (c == '\n') {
        ++at_;
        ++newlines;
        break;
      }
      if (c == '/') {
        // Breaks between the slash and the next character are counted apart. If no comment
        // follows, at_ moves past the slash alone and the next round of the loop counts them;
        // adding them here too would count them twice.
        uint32_t pending = 0;
        const size_t next = SkipSplices(at_ + 1, pending);
        if (next < n && text_[next] == '/') {
          newlines += pending;
          at_ = next + 1;
          // A spliced line comment runs on into the next physical line. The loop stops in front of
          // the newline, so the branch above ends the logical line and counts it.
          while (true) {
            at_ = SkipSplices(at_, newlines);
            if (at_ >= n || text_[at_] == '\n') break;
            ++at_;
          }
          out.push_back(' ');
          continue;
        }
        if (next < n && text_[next] == '*') {
          // Taken before `pending` is added, so the message names the line that holds the slash.
          const uint32_t startLine = line_ + newlines;
          newlines += pending;
          at_ = next + 1;
          if (!SkipBlockComment(newlines)) {
            error = "unterminated comment (opened on line " + std::to_string(startLine) + ")";
            return false;
          }
          out.push_back(' ');
          continue;
        }
        out.push_back(c);
        ++at_;
        continue;
      }
      if (c == '"') {
        ReadString(out, newlines);
        continue;
      }
      out.push_back(c);
      ++at_;
    }
    // line_ now names the first physical line of the next logical line, so a caller that wants the
    // number of this one must ask Line() before Next.
    line_ += newlines;
    while (!out.empty() && out.back() == '\r') out.pop_back();
    // A line that ends in a backslash would join the next one when read
    // again; the space keeps it as it was read here.
    if (!out.empty() && out.back() == '\\') out.push_back(' ');
    return true;
  }

 private:
  // Past any backslash-newline pairs (carriage returns allowed between).
  size_t SkipSplices(size_t at, uint32_t& newlines) const {
    while (at < text_.size() && text_[at] == '\\') {
      size_t next = at + 1;
      while (next < text_.size() && text_[next] == '\r') ++next;
      // A backslash with no line break behind it is ordinary text, and `at` stays on it.
      if (next >= text_.size() || text_[next] != '\n') break;
      at = next + 1;
      ++newlines;
    }
    return at;
  }

  bool SkipBlockComment(uint32_t& newlines) {
    const size_t n = text_.size();
    while (true) {
      at_ = SkipSplices(at_, newlines);
      if (at_ >= n) return false;
      const char c = text_[at_];
      if (c == '*') {
        uint32_t pending = 0;
        const size_t next = SkipSplices(at_ + 1, pending);
        if (next < n && text_[next] == '/') {
          newlines += pending;
          at_ = next + 1;
          return true;
        }
      } else if (c == '\n') {
        ++newlines;
      }
      ++at_;
    }
  }

  // A string runs to its closing quote or the end of the line; a backslash
  // keeps the next character inside it.
  void ReadString(std::string& out, uint32_t& newlines) {
    const size_t n = text_.size();
    out.push_back('"');
    ++at_;
    while (true) {
      at_ = SkipSplices(at_, newlines);
      // The newline is left for Next, so an unclosed string ends with its line and does not
      // swallow the following ones.
      if (at_ >= n || text_[at_] == '\n') return;
      const char c = text_[at_++];
      out.push_back(c);
      if (c == '"') return;
      // The escaped character is copied along with its backslash, so `\"` does not close the
      // string. Splices are skipped first, because the escaped character may stand on the next
      // physical line.
      if (c == '\\') {
        at_ = SkipSplices(at_, newlines);
        if (at_ < n && text_[at_] != '\n') out.push_back(text_[at_++]);
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
  // The physical line on which the next logical line starts.
  uint32_t line_;
};

// --- #if expressions ----------------------------------------------------------------

struct eToken {
  // `value` counts for Number tokens alone; operators are recognised by their text, which error
  // messages quote as well.
  enum class eKind : uint8_t { Number, Identifier, Punct };
  eKind kind = eKind::Punct;
  std::string text;
  int64_t value = 0;
};

// For a function-like macro `value` starts with the parameter list, so a changed parameter also
// counts as a different definition. File and line serve the message about a conflicting #define.
struct eMacroDefinition {
  bool functionLike = false;
  std::string value;
  std::string file;
  uint32_t line = 0;
};

using eMacroTable = std::unordered_map<std::string, eMacroDefinition>;

// Evaluates one condition in three steps: Tokenize cuts the text, Expand replaces macros and
// `defined`, and Binary with Unary computes the result by recursive descent. All steps report
// through error_, and the budget belongs to the caller so that spending outlasts this object.
class eExpression {
 public:
  eExpression(const eMacroTable& macros, size_t& budget) : macros_(macros), budget_(budget) {}

  // The value of the expression, or nothing with the reason in Error().
  std::optional<int64_t> Evaluate(std::string_view text) {
    std::vector<eToken> tokens;
    if (!Tokenize(text, tokens)) return std::nullopt;
    std::unordered_set<std::string> active;
    std::vector<eToken> expanded;
    size_t lineBudget = kMaxLineExpansion;
    if (!Expand(tokens, active, 0, lineBudget, expanded)) return std::nullopt;
    // Reached by a bare #if and also by `#if A` where A is defined with no value.
    if (expanded.empty()) return Failure("#if needs an expression");
    tokens_ = std::move(expanded);
    at_ = 0;
    const int64_t value = Binary(0, true, 0);
    if (!error_.empty()) return std::nullopt;
    // Binary stops at a token it cannot use. In `1 2` it returns 1 with the second number unread,
    // which must be an error and not a result.
    if (at_ < tokens_.size()) return Failure("unexpected '" + tokens_[at_].text + "' in #if");
    return value;
  }

  const std::string& Error() const { return error_; }

 private:
  // Later failures are often consequences of the first, so the first text is the one kept.
  std::nullopt_t Failure(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    return std::nullopt;
  }

  bool Tokenize(std::string_view text, std::vector<eToken>& tokens) {
    size_t at = 0;
    while (true) {
      SkipBlanks(text, at);
      if (at >= text.size()) return true;
      const char c = text[at];
      eToken token;
      if (IsIdentifierStart(c)) {
        token.kind = eToken::eKind::Identifier;
        token.text = std::string(Identifier(text, at));
      } else if (IsDigit(c)) {
        // Letters, digits and dots are all taken into the token, so `1.5` or `12ab` is refused as
        // one bad number instead of being split into parts.
        const size_t start = at;
        while (at < text.size() && (IsIdentifierChar(text[at]) || text[at] == '.')) ++at;
        token.kind = eToken::eKind::Number;
        token.text = std::string(text.substr(start, at - start));
        if (!ParseNumber(token.text, token.value)) return false;
      } else {
        // Pairs are tried before single characters, so `<=` does not fall apart into `<` and `=`.
        // A lone `=` is in neither list and is refused.
        static constexpr std::string_view kPairs[] = {"||", "&&", "==", "!=", "<=", ">=", "<<", ">>"};
        token.kind = eToken::eKind::Punct;
        for (const std::string_view pair : kPairs) {
          if (text.substr(at, 2) == pair) token.text = std::string(pair);
        }
        if (token.text.empty()) {
          if (std::string_view("()!~+-*/%<>&|^").find(c) == std::string_view::npos) {
            Failure(std::string("unexpected '") + c + "' in #if");
            return false;
          }
          token.text = std::string(1, c);
        }
        at += token.text.size();
      }
      tokens.push_back(std::move(token));
    }
  }

  // Suffix letters u and l are dropped, then the prefix picks the base: `0x1Fu` gives 31, `017`
  // gives 15, and a single `0` stays decimal. `0x` without digits lands in the octal branch, where
  // the `x` is refused.
  bool ParseNumber(const std::string& text, int64_t& value) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == 'u' || text[end - 1] == 'U' || text[end - 1] == 'l' || text[end - 1] == 'L')) {
      --end;
    }
    std::string_view digits(text.data(), end);
    uint32_t base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
      base = 16;
      digits.remove_prefix(2);
    } else if (digits.size() > 1 && digits[0] == '0') {
      base = 8;
      digits.remove_prefix(1);
    }
    uint64_t result = 0;
    for (const char c : digits) {
      // 99 is above every base, so a character that is no digit at all fails the same test as an 8
      // in an octal number.
      uint32_t digit = 99;
      if (IsDigit(c)) digit = static_cast<uint32_t>(c - '0');
      if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
      if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
      if (digit >= base) {
        Failure("'" + text + "' is not an integer");
        return false;
      }
      // Tested before multiplying, so the product cannot wrap. With 922337203685477580 read so
      // far, a last digit 7 just fits the signed maximum; for an 8 the limit drops to
      // 922337203685477579 and the number is refused.
      if (result > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - digit) / base) {
        Failure("'" + text + "' is too large");
        return false;
      }
      result = result * base + digit;
    }
    value = static_cast<int64_t>(result);
    return true;
  }

  // Replaces macros by their values and `defined X` by 0 or 1. A macro is
  // not expanded inside its own value (it stays a name, worth 0).
  bool Expand(const std::vector<eToken>& tokens, std::unordered_set<std::string>& active, int depth, size_t& lineBudget,
              std::vector<eToken>& out) {
    // Depth 0 is the line itself, and each macro value opened inside another adds one.
    if (depth > kMaxExpressionDepth) {
      Failure("macros nest too deeply in #if");
      return false;
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
      // The line's own tokens are bounded by the text; what macros make of
      // them is bounded here.
      if (depth > 0) {
        // Both budgets are charged per token visited inside macro values, so macros that double
        // each other run out soon instead of growing exponentially.
        if (lineBudget == 0 || budget_ == 0) {
          Failure("#if expands to too much text");
          return false;
        }
        --lineBudget;
        --budget_;
      }
      const eToken& token = tokens[i];
      if (token.kind != eToken::eKind::Identifier) {
        out.push_back(token);
        continue;
      }
      // The name after `defined` must be handled before macro lookup, or it would be replaced by
      // its value. For `defined(A)` at index 0 the name is at 2, and `i` is left on the closing
      // parenthesis at 3, which the loop then steps over.
      if (token.text == "defined") {
        const bool parenthesised = i + 1 < tokens.size() && tokens[i + 1].text == "(";
        const size_t name = i + (parenthesised ? 2 : 1);
        if (name >= tokens.size() || tokens[name].kind != eToken::eKind::Identifier ||
            (parenthesised && (name + 1 >= tokens.size() || tokens[name + 1].text != ")"))) {
          Failure("'defined' needs a macro name");
          return false;
        }
        eToken number;
        number.kind = eToken::eKind::Number;
        number.value = macros_.count(tokens[name].text) ? 1 : 0;
        number.text = std::to_string(number.value);
        out.push_back(std::move(number));
        i = name + (parenthesised ? 1 : 0);
        continue;
      }
      const auto found = macros_.find(token.text);
      // Names left standing here count as 0 in Unary. With A defined as `A + 1`, the inner A is
      // active and stays a name, so `#if A` computes 0 + 1.
      if (found == macros_.end() || active.count(token.text)) {
        out.push_back(token);
        continue;
      }
      if (found->second.functionLike) {
        Failure("function-like macro '" + token.text + "' cannot be used in #if");
        return false;
      }
      std::vector<eToken> value;
      // The value's tokens are spliced in without parentheses, as in C: with N defined as `1 + 2`,
      // `N * 2` is 1 + 2 * 2 = 5.
      if (!Tokenize(found->second.value, value)) return false;
      active.insert(token.text);
      if (!Expand(value, active, depth + 1, lineBudget, out)) return false;
      // The name is barred just while its own value is expanded, so both uses in `A + A` are
      // replaced.
      active.erase(token.text);
    }
    return true;
  }

  static int Precedence(const std::string& op) {
    if (op == "||") return 1;
    if (op == "&&") return 2;
    if (op == "|") return 3;
    if (op == "^") return 4;
    if (op == "&") return 5;
    if (op == "==" || op == "!=") return 6;
    if (op == "<" || op == "<=" || op == ">" || op == ">=") return 7;
    if (op == "<<" || op == ">>") return 8;
    if (op == "+" || op == "-") return 9;
    if (op == "*" || op == "/" || op == "%") return 10;
    // Not a binary operator. This covers `)`, at which Binary must stop so that Unary can match
    // it.
    return 0;
  }

  // Operators of at least `minimum` precedence, left to right. Division by
  // zero and shifts out of range are errors only where they are evaluated
  // (`0 && 1 / 0` is fine, as the short-circuit says).
  int64_t Binary(int minimum, bool evaluate, int depth) {
    // Precedence climbing: the right operand is read with a minimum one higher, so equal operators
    // group to the left. In `8 - 3 - 2` the right side of the first minus is just 3, giving 5 and
    // then 3; in `1 + 2 * 3` it takes in the product, giving 7. `depth` is passed on unchanged,
    // because the rising minimum already limits this recursion.
    int64_t left = Unary(evaluate, depth);
    while (error_.empty() && at_ < tokens_.size() && tokens_[at_].kind == eToken::eKind::Punct) {
      const std::string op = tokens_[at_].text;
      const int precedence = Precedence(op);
      // The operator stays unread, for an outer call with a lower minimum or for the check in
      // Evaluate.
      if (precedence == 0 || precedence < minimum) break;
      ++at_;
      if (op == "||") {
        // The right side is parsed even when the left decides the result, since its tokens must be
        // consumed; `evaluate` merely silences its arithmetic errors.
        const int64_t right = Binary(precedence + 1, evaluate && left == 0, depth);
        left = (left != 0 || right != 0) ? 1 : 0;
        continue;
      }
      if (op == "&&") {
        const int64_t right = Binary(precedence + 1, evaluate && left != 0, depth);
        left = (left != 0 && right != 0) ? 1 : 0;
        continue;
      }
      const int64_t right = Binary(precedence + 1, evaluate, depth);
      left = Apply(op, left, right, evaluate);
    }
    return left;
  }

  int64_t Apply(const std::string& op, int64_t a, int64_t b, bool evaluate) {
    // Sums, differences and products are computed unsigned, where overflow wraps; in signed
    // arithmetic it would be undefined.
    const auto ua = static_cast<uint64_t>(a);
    const auto ub = static_cast<uint64_t>(b);
    if (op == "+") return static_cast<int64_t>(ua + ub);
    if (op == "-") return static_cast<int64_t>(ua - ub);
    if (op == "*") return static_cast<int64_t>(ua * ub);
    if (op == "/" || op == "%") {
      if (b == 0) {
        if (evaluate) Failure("division by zero in #if");
        return 0;
      }
      // The quotient 2^63 does not fit a signed 64-bit value and the division would be undefined,
      // so the result wraps to the dividend and the remainder is 0.
      if (a == std::numeric_limits<int64_t>::min() && b == -1) return op == "/" ? a : 0;
      return op == "/" ? a / b : a % b;
    }
    if (op == "<<" || op == ">>") {
      // Shifting a 64-bit value by a negative count or by 64 and more is undefined in C++, so such
      // counts must not reach the shift.
      if (b < 0 || b > 63) {
        if (evaluate) Failure("shift by " + std::to_string(b) + " in #if");
        return 0;
      }
      return op == "<<" ? static_cast<int64_t>(ua << b) : (a >> b);
    }
    if (op == "&") return a & b;
    if (op == "|") return a | b;
    if (op == "^") return a ^ b;
    if (op == "==") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    return a >= b;
  }

  int64_t Unary(bool evaluate, int depth) {
    // Parentheses and unary operators recurse through here, so a long run of `(` or `!` ends in an
    // error and not in an exhausted stack.
    if (depth > kMaxExpressionDepth) {
      Failure("#if nests too deeply");
      return 0;
    }
    if (at_ >= tokens_.size()) {
      Failure("#if ends too early");
      return 0;
    }
    const eToken& token = tokens_[at_++];
    switch (token.kind) {
      case eToken::eKind::Number:
        return token.value;
      case eToken::eKind::Identifier:
        return 0;  // a name that is no macro
      case eToken::eKind::Punct:
        break;
    }
    if (token.text == "(") {
      // The minimum starts again at 0, so any operator may stand inside the parentheses.
      const int64_t value = Binary(0, evaluate, depth + 1);
      if (!error_.empty()) return 0;
      if (at_ >= tokens_.size() || tokens_[at_].text != ")") {
        Failure("missing ')' in #if");
        return 0;
      }
      ++at_;
      return value;
    }
    const std::string op = token.text;
    if (op != "!" && op != "~" && op != "-" && op != "+") {
      Failure("unexpected '" + op + "' in #if");
      return 0;
    }
    // The operand is another unary expression, not a binary one, so `!0 == 1` means `(!0) == 1`
    // and gives 1.
    const int64_t value = Unary(evaluate, depth + 1);
    if (op == "!") return value == 0 ? 1 : 0;
    if (op == "~") return ~value;
    // Negated as unsigned because the smallest 64-bit value has no positive counterpart.
    if (op == "-") return static_cast<int64_t>(0 - static_cast<uint64_t>(value));
    return value;
  }

  const eMacroTable& macros_;
  // Refers to the preprocessor's count for the whole run.
  size_t& budget_;
  std::vector<eToken> tokens_;
  size_t at_ = 0;
  std::string error_;
};

// --- The preprocessor -------------------------------------------------------------------

// Hands an opened include back to its handler however the reading ends: a
// handler may raise rather than answer (the program's raises its fatal
// error for a missing file), and every file opened around that one must
// still be closed.
class eOpenedInclude {
 public:
  eOpenedInclude(eInclude& include, const void* data) : include_(include), data_(data) {}
  // A copy would close the same data twice.
  eOpenedInclude(const eOpenedInclude&) = delete;
  eOpenedInclude& operator=(const eOpenedInclude&) = delete;
  ~eOpenedInclude() { (void)include_.Close(data_); }

 private:
  eInclude& include_;
  const void* data_;
};

// One entry per open #if. For `#if 0`, `#elif 1`, `#else`, `taken` is false after the first line;
// the second sets `taken` and `active`, and the third finds `taken` set and switches `active` off.
struct eCondition {
  // Whether the text around the #if was active; if not, none of its branches may be.
  bool parentActive = true;
  bool taken = false;  // a branch of this #if was chosen already
  bool active = true;
  bool sawElse = false;
  uint32_t line = 0;
};

// Holds the state of one run. Run moves the results out, so an object serves for one call.
class ePreprocessor {
 public:
  ePreprocessor(eInclude* include, eStartMarkers start) : include_(include), start_(start) {}

  ePreprocessed Run(std::string_view source, std::string_view sourceName, const std::vector<ePreprocessorMacro>& macros,
                    uint32_t firstLine) {
    ePreprocessed result;
    const std::string name(sourceName);
    // The order matters: the caller's macros must be defined before the source's conditions ask
    // for them, and the marker must come directly before the source's first line. The first step
    // to fail stops the rest, and then only the error is handed out.
    if (RunMacros(macros) && (start_ == eStartMarkers::Omit || Mark(firstLine, name, name, firstLine)) &&
        Read(source, name, nullptr, firstLine)) {
      result.ok = true;
      result.text = std::move(out_);
      result.entries = std::move(entries_);
      result.sources = std::move(sources_);
    } else {
      result.error = std::move(error_);
    }
    return result;
  }

 private:
  // Returns false so that callers can write `return Error(...)`; the functions with an optional
  // result return nullopt themselves.
  bool Error(const std::string& file, uint32_t line, const std::string& message) {
    if (error_.empty()) error_ = file + "(" + std::to_string(line) + "): " + message;
    return false;
  }

  bool Emit(std::string_view text, uint32_t newlines, const std::string& file, uint32_t line) {
    // Checked before appending, so the output does not pass the limit even briefly. The line
    // breaks count too, since skipped text still produces them.
    if (out_.size() + text.size() + newlines > kPreprocessorMaxBytes) {
      return Error(file, line, "the output grows past " + std::to_string(kPreprocessorMaxBytes >> 20) + " MB");
    }
    out_.append(text);
    out_.append(newlines, '\n');
    return true;
  }

  // The number that stands for a file in the markers, given out on first
  // use; 0 (no name) once kPreprocessorMaxSources are given out.
  uint32_t SourceNumber(const std::string& name) {
    // The search skips entry 0, which stands for no name.
    const auto found = std::find(sources_.begin() + 1, sources_.end(), name);
    if (found != sources_.end()) return static_cast<uint32_t>(found - sources_.begin());
    // The size includes entry 0, so it exceeds the limit exactly when that many names have
    // numbers.
    if (sources_.size() > kPreprocessorMaxSources) return 0;
    sources_.push_back(name);
    return static_cast<uint32_t>(sources_.size() - 1);
  }

  // A marker making the next line line `line` of `name`; file and errorLine
  // say where the marker is made, should the output grow too big.
  bool Mark(uint32_t line, const std::string& name, const std::string& file, uint32_t errorLine) {
    return Emit(LineMarker(line, SourceNumber(name)), 1, file, errorLine);
  }

  // The caller's macros go through the same reading as the text, so their
  // lines come out as a second run would read them.
  bool RunMacros(const std::vector<ePreprocessorMacro>& macros) {
    if (macros.empty()) return true;
    std::string lines;
    for (size_t i = 0; i < macros.size(); ++i) {
      const ePreprocessorMacro& macro = macros[i];
      // Each macro becomes one line of the made-up text, so a line number reported for `defines`
      // is the macro's place in the list, counted from 1.
      const auto line = static_cast<uint32_t>(i + 1);
      if (!IsIdentifier(macro.name) || macro.name == "defined") {
        return Error("defines", line, "'" + macro.name + "' is not a macro name");
      }
      // A line break would let the definition start directives of its own, and a final backslash
      // would join the next macro's #define to this one.
      if (macro.definition.find_first_of("\r\n") != std::string::npos ||
          (!macro.definition.empty() && macro.definition.back() == '\\')) {
        return Error("defines", line, "the definition of '" + macro.name + "' breaks its line");
      }
      lines += "#define " + macro.name;
      if (!macro.definition.empty()) lines += " " + macro.definition;
      lines += "\n";
    }
    return (start_ == eStartMarkers::Omit || Mark(1, "defines", "defines", 1)) && Read(lines, "defines", nullptr, 1);
  }

  // Reads one file (the top text or an include) into the output.
  bool Read(std::string_view text, const std::string& file, const void* data, uint32_t firstLine) {
    // A zero byte ends the text, so a buffer that counts its terminator reads the same as one that
    // does not.
    text = text.substr(0, text.find('\0'));
    // std::min keeps the unsigned subtraction from wrapping. Text is counted again at each
    // inclusion, which bounds the work of files included many times over.
    if (text.size() > kPreprocessorMaxBytes - std::min(read_, kPreprocessorMaxBytes)) {
      return Error(file, firstLine, "the text read grows past " + std::to_string(kPreprocessorMaxBytes >> 20) + " MB");
    }
    read_ += text.size();
    eLineReader reader(text, firstLine);
    // The list belongs to this one file, so a condition must close in the file that opened it; an
    // include cannot end its parent's #if.
    std::vector<eCondition> conditions;
    std::string line;
    std::string message;
    while (!reader.AtEnd()) {
      // Read before Next moves on, so errors name the line where the directive starts.
      const uint32_t number = reader.Line();
      uint32_t newlines = 0;
      if (!reader.Next(line, newlines, message)) return Error(file, number, message);
      const bool active = conditions.empty() || conditions.back().active;
      size_t at = 0;
      SkipBlanks(line, at);
      if (at >= line.size() || line[at] != '#') {
        // Skipped lines become empty but keep their breaks, so the lines after them hold their
        // numbers without a new marker.
        if (!Emit(active ? std::string_view(line) : std::string_view(), newlines, file, number)) return false;
        continue;
      }
      ++at;
      SkipBlanks(line, at);
      const std::string_view directive = Identifier(line, at);
      const std::string_view rest = Trim(std::string_view(line).substr(at));
      // Whether the directive's own line reaches the output; its line breaks are written either
      // way.
      bool keep = false;
      if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
        eCondition condition;
        condition.parentActive = active;
        condition.line = number;
        if (active) {
          std::optional<bool> value = Condition(directive, rest, file, number);
          if (!value) return false;
          condition.active = condition.taken = *value;
        } else {
          condition.active = false;
          // Inside skipped text the condition is not evaluated. Marking it taken keeps a later
          // #elif or #else from switching a branch on.
          condition.taken = true;
        }
        conditions.push_back(condition);
      } else if (directive == "elif") {
        if (conditions.empty()) return Error(file, number, "#elif without #if");
        eCondition& condition = conditions.back();
        if (condition.sawElse) return Error(file, number, "#elif after #else");
        // Once a branch was chosen, the expression of a later #elif is not even read, so a mistake
        // in it raises no error.
        if (!condition.parentActive || condition.taken) {
          condition.active = false;
        } else {
          std::optional<bool> value = Condition("if", rest, file, number);
          if (!value) return false;
          condition.active = condition.taken = *value;
        }
      } else if (directive == "else") {
        if (conditions.empty()) return Error(file, number, "#else without #if");
        eCondition& condition = conditions.back();
        if (condition.sawElse) return Error(file, number, "#else after #else");
        condition.sawElse = true;
        // Must be worked out before `taken` is set below, or the #else branch could not become
        // active.
        condition.active = condition.parentActive && !condition.taken;
        condition.taken = true;
      } else if (directive == "endif") {
        if (conditions.empty()) return Error(file, number, "#endif without #if");
        conditions.pop_back();
      } else if (!active) {
        // Anything else in a skipped part is skipped.
      } else if (directive == "include") {
        if (!Include(rest, file, number, data, newlines)) return false;
        // Include has written its own line break and marker, so the common Emit below must not add
        // the breaks again.
        continue;
      } else if (directive == "define") {
        if (!Define(rest, file, number)) return false;
        // Passed on as well as recorded: the table here serves conditions, while uses in ordinary
        // lines are left for the GLSL compiler to replace.
        keep = true;
      } else if (directive == "undef") {
        size_t nameAt = 0;
        const std::string_view name = Identifier(rest, nameAt);
        if (name.empty() || nameAt != rest.size()) return Error(file, number, "#undef needs one macro name");
        macros_.erase(std::string(name));
        keep = true;
      } else if (directive == "error") {
        return Error(file, number, rest.empty() ? "#error" : "#error " + std::string(rest));
      } else if (directive == "pragma") {
        std::optional<bool> entry = Pragma(rest, file, number);
        if (!entry) return false;
        keep = !*entry;
      } else {
        keep = true;  // #version, #extension, #line and the like are GLSL's
      }
      if (!Emit(keep ? std::string_view(line) : std::string_view(), newlines, file, number)) return false;
    }
    // Names the innermost #if still open.
    if (!conditions.empty()) return Error(file, conditions.back().line, "#if without #endif");
    return true;
  }

  // Nothing is returned on an error, which has then been recorded; a false condition is a real
  // value and must not be confused with it.
  std::optional<bool> Condition(std::string_view directive, std::string_view rest, const std::string& file,
                                uint32_t line) {
    if (directive != "if") {
      size_t at = 0;
      const std::string_view name = Identifier(rest, at);
      if (name.empty() || at != rest.size()) {
        Error(file, line, "#" + std::string(directive) + " needs one macro name");
        return std::nullopt;
      }
      const bool defined = macros_.count(std::string(name)) != 0;
      return directive == "ifdef" ? defined : !defined;
    }
    // The expression is new for each condition, but spends from the budget of the whole run.
    eExpression expression(macros_, expansionBudget_);
    const std::optional<int64_t> value = expression.Evaluate(rest);
    if (!value) {
      Error(file, line, expression.Error());
      return std::nullopt;
    }
    return *value != 0;
  }

  bool Define(std::string_view rest, const std::string& file, uint32_t line) {
    size_t at = 0;
    const std::string name(Identifier(rest, at));
    if (name.empty()) return Error(file, line, "#define needs a macro name");
    if (name == "defined") return Error(file, line, "'defined' cannot be a macro name");
    eMacroDefinition definition;
    // The parenthesis must touch the name: `F(x) x` is function-like, while `F (x)` defines F as
    // `(x)`.
    definition.functionLike = at < rest.size() && rest[at] == '(';
    definition.value = std::string(Trim(rest.substr(at)));
    definition.file = file;
    definition.line = line;
    const auto found = macros_.find(name);
    if (found != macros_.end()) {
      const eMacroDefinition& first = found->second;
      if (first.functionLike != definition.functionLike || Normalized(first.value) != Normalized(definition.value)) {
        return Error(file, line,
                     "'" + name + "' is defined again otherwise (first at " + first.file + "(" +
                         std::to_string(first.line) + "))");
      }
      // An equal definition changes nothing, and the place of the first one stays on record.
      return true;
    }
    macros_.emplace(name, std::move(definition));
    return true;
  }

  // True for an entry declaration (dropped from the output), false for a
  // pragma that GLSL gets.
  std::optional<bool> Pragma(std::string_view rest, const std::string& file, uint32_t line) {
    size_t at = 0;
    const std::string_view kind = Identifier(rest, at);
    if (kind != "vertex" && kind != "pixel") return false;
    SkipBlanks(rest, at);
    const std::string_view name = Identifier(rest, at);
    SkipBlanks(rest, at);
    if (name.empty() || at != rest.size()) {
      Error(file, line, "#pragma " + std::string(kind) + " needs one entry name");
      return std::nullopt;
    }
    eShaderEntry entry;
    entry.stage = kind == "vertex" ? eShaderStage::Vertex : eShaderStage::Pixel;
    entry.name = std::string(name);
    entry.file = file;
    entry.line = line;
    entries_.push_back(std::move(entry));
    return true;
  }

  bool Include(std::string_view rest, const std::string& file, uint32_t line, const void* parentData,
               uint32_t newlines) {
    const char open = rest.empty() ? '\0' : rest.front();
    const char close = open == '"' ? '"' : open == '<' ? '>' : '\0';
    const size_t end = close ? rest.find(close, 1) : std::string_view::npos;
    // Refuses a missing closing mark, an empty name (the mark found at 1), and anything but blanks
    // behind it. Comments are already spaces by now, so one after the name does no harm.
    if (end == std::string_view::npos || end == 1 || !Trim(rest.substr(end + 1)).empty()) {
      return Error(file, line, "#include needs one \"name\" or <name>");
    }
    const std::string name(rest.substr(1, end - 1));
    if (!include_) return Error(file, line, "cannot open '" + name + "': no include handler");
    // The stack holds the includes being read at the moment, by the name as written. Including a
    // file again after it has ended is therefore allowed.
    if (std::find(stack_.begin(), stack_.end(), name) != stack_.end()) {
      return Error(file, line, "'" + name + "' includes itself");
    }
    if (stack_.size() >= kPreprocessorMaxIncludeDepth) {
      return Error(file, line, "includes nest deeper than " + std::to_string(kPreprocessorMaxIncludeDepth));
    }
    const void* data = nullptr;
    uint32_t bytes = 0;
    const eIncludeType type = open == '"' ? INCLUDE_LOCAL : INCLUDE_SYSTEM;
    if (D3D9::Failed(include_->Open(type, name.c_str(), parentData, &data, &bytes))) {
      return Error(file, line, "cannot open '" + name + "'");
    }
    // Must follow Open directly, so that each return below, and an exception from a nested Open,
    // closes the data. It closes after Read has finished with its views; macros and entries hold
    // copies of their strings.
    const eOpenedInclude opened(*include_, data);
    // No data with a size of 0 is accepted as an empty file.
    if (!data && bytes != 0) return Error(file, line, "cannot open '" + name + "'");
    stack_.push_back(name);
    // `data` goes along so that includes inside this file can name it as their parent.
    const bool read =
        Mark(1, name, file, line) &&
        Read(data ? std::string_view(static_cast<const char*>(data), bytes) : std::string_view(), name, data, 1);
    stack_.pop_back();
    if (!read) return false;
    // The included text ends its last line, and the including file goes on
    // at the line after the directive (when anything follows it).
    if (out_.back() != '\n' && !Emit({}, 1, file, line)) return false;
    return newlines == 0 || Mark(line + newlines, file, file, line);
  }

  // May be null, in which case an active #include is an error.
  eInclude* include_;
  eStartMarkers start_;
  eMacroTable macros_;
  std::vector<std::string> stack_;
  std::string out_;
  std::vector<eShaderEntry> entries_;
  // Indexed by source number; the empty first entry keeps 0 free to mean no name.
  std::vector<std::string> sources_{std::string()};
  std::string error_;
  size_t read_ = 0;
  size_t expansionBudget_ = kMaxTotalExpansion;
};

}  // namespace

// Builds a new ePreprocessor for each call, so no macros, numbers or budgets carry over.
ePreprocessed Preprocess(std::string_view source, std::string_view sourceName,
                         const std::vector<ePreprocessorMacro>& macros, eInclude* include, uint32_t firstLine,
                         eStartMarkers start) {
  return ePreprocessor(include, start).Run(source, sourceName, macros, firstLine);
}

std::string LineMarker(uint32_t line, uint32_t number) {
  const uint64_t marked = uint64_t{number} * kPreprocessorSourceLines + line;
  return "#line " + std::to_string(marked) + " " + std::to_string(number);
}

std::vector<ePreprocessorMacro> MacroList(const eMacro* defines) {
  std::vector<ePreprocessorMacro> list;
  // The list ends at the first null name, and a null list gives an empty result. A null definition
  // becomes empty text, so the macro is defined without a value.
  for (const eMacro* macro = defines; macro && macro->name; ++macro) {
    if (macro->name[0] == '\0') continue;  // an unused slot of the caller's list
    list.push_back({macro->name, macro->definition ? macro->definition : ""});
  }
  return list;
}

}  // namespace D3DX
