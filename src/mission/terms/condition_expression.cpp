// The expression evaluator of conditions.
//
// An expression is a text over term numbers, "!", "&", "|" and parentheses,
// read left to right by a shunting evaluator with three stacks: the values
// (0 or 1), the operators, and the parenthesis marks (the number of values
// there were when each "(" was read). Operators are only pushed when read; a
// number takes a "!" right before it at once; everything else waits for a
// reduction, which ")" and the end of the text make. A reduction pops
// operators from the top and applies them to the values above the innermost
// mark. This gives the language its particular rules, which saved missions
// rely on:
//   - "&" and "|" have the same precedence and group from the right:
//     1 & 2 | 3 is 1 & (2 | 3);
//   - "!" before "(" waits on the operator stack past the ")" and applies to
//     whatever value is on top at the next reduction that reaches it:
//     !(1) & 2 is !(1 & 2);
//   - every term named is tested, in text order and at most once (the
//     terms' caches): there is no short circuit, so terms with effects of
//     their own behave the same whatever the others answer.
// Only the blank (32) separates tokens; any other character, a number no term
// has, a missing operand or an unbalanced parenthesis makes the text invalid.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/string_helpers.h"
#include "mission/command_context.h"
#include "mission/terms/condition.h"

namespace {

// A trigger's terms are tested outside any thread: every word is empty.
const Helper::eCommandContext kConditionContext{};

bool IsExpressionDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The stacks are kept with a condition's compiled expression, so they are
// not the file's alone.
namespace Helper {

enum class eExpressionOperator : uint8_t { Not, And, Or, Open };

class eExpressionStacks {
 public:
  // Empty, keeping the storage for the next evaluation.
  void Clear() {
    values_.clear();
    operators_.clear();
    marks_.clear();
  }

  // A term's value; a "!" right before it applies at once.
  void PushValue(bool value) {
    if (!operators_.empty() && operators_.back() == eExpressionOperator::Not) {
      operators_.pop_back();
      value = !value;
    }
    values_.push_back(value ? 1 : 0);
  }

  void PushOperator(eExpressionOperator op) {
    if (op == eExpressionOperator::Open) marks_.push_back(values_.size());
    operators_.push_back(op);
  }

  bool HasOpenParenthesis() const { return !marks_.empty(); }

  // Applies the operators from the top. With `closing` the reduction ends at
  // the innermost "(", which it removes; without, a "(" left is unclosed.
  // False for a missing operand or an unclosed parenthesis.
  bool Reduce(bool closing) {
    while (!operators_.empty()) {
      const size_t floor = marks_.empty() ? 0 : marks_.back();
      switch (operators_.back()) {
        case eExpressionOperator::Open:
          if (!closing) return false;
          operators_.pop_back();
          marks_.pop_back();
          return true;
        case eExpressionOperator::Not:
          if (values_.size() <= floor) return false;
          values_.back() ^= 1;
          operators_.pop_back();
          break;
        case eExpressionOperator::And:
        case eExpressionOperator::Or: {
          if (values_.size() < floor + 2) return false;
          const uint8_t b = values_.back();
          values_.pop_back();
          const uint8_t a = values_.back();
          values_.back() = operators_.back() == eExpressionOperator::And ? (a & b) : (a | b);
          operators_.pop_back();
          break;
        }
      }
    }
    return true;
  }

  // After the final reduction: one value and nothing pending.
  int Result() const {
    if (!operators_.empty() || !marks_.empty() || values_.size() != 1) return eCondition::ResultInvalid;
    return values_.back() ? eCondition::ResultTrue : eCondition::ResultFalse;
  }

 private:
  std::vector<uint8_t> values_;
  std::vector<eExpressionOperator> operators_;
  std::vector<size_t> marks_;
};

// The text read once into tokens, with each term number found among the
// terms. A token list stops at the first thing that makes the text invalid,
// so running it tests exactly the terms the text names before that point,
// as reading the text while evaluating did.
enum class eTokenKind : uint8_t { Term, Not, And, Or, Open, Close, End, Invalid };

struct eExpressionToken {
  eTokenKind kind;
  uint32_t term = 0;  // Term: the position of the term
};

struct eCondition::eCompiled {
  // What the tokens were made from: the text, and the terms' numbers in
  // order (a term is found by number as the first with it).
  std::string text;
  std::vector<int16_t> numbers;
  std::vector<eExpressionToken> tokens;
  eExpressionStacks stacks;
};

namespace {

std::vector<eExpressionToken> Tokenize(const std::string& text, const eCondition& condition) {
  std::vector<eExpressionToken> tokens;
  const char* at = text.c_str();
  for (;;) {
    while (*at == ' ') ++at;
    const char c = *at;
    if (c == '\0') {
      tokens.push_back({eTokenKind::End});
      return tokens;
    }
    if (IsExpressionDigit(c)) {
      int number = 0;
      Core::StringToInt(number, at);
      while (IsExpressionDigit(*at)) ++at;
      const int index = condition.FindTerm(number);
      if (index < 0) {
        tokens.push_back({eTokenKind::Invalid});
        return tokens;
      }
      tokens.push_back({eTokenKind::Term, static_cast<uint32_t>(index)});
      continue;
    }
    ++at;
    switch (c) {
      case '!':
        tokens.push_back({eTokenKind::Not});
        break;
      case '&':
        tokens.push_back({eTokenKind::And});
        break;
      case '|':
        tokens.push_back({eTokenKind::Or});
        break;
      case '(':
        tokens.push_back({eTokenKind::Open});
        break;
      case ')':
        tokens.push_back({eTokenKind::Close});
        break;
      default:
        tokens.push_back({eTokenKind::Invalid});
        return tokens;
    }
  }
}

// Runs the tokens over the stacks: every term named is tested, in order.
int Run(eCondition& condition, const std::vector<eExpressionToken>& tokens, bool checkOnly,
        eExpressionStacks& stacks) {
  for (eTerm* term : condition) term->ClearCache();
  stacks.Clear();
  for (const eExpressionToken& token : tokens) {
    switch (token.kind) {
      case eTokenKind::Term:
        stacks.PushValue(checkOnly || condition[token.term]->Evaluate(kConditionContext));
        break;
      case eTokenKind::Not:
        stacks.PushOperator(eExpressionOperator::Not);
        break;
      case eTokenKind::And:
        stacks.PushOperator(eExpressionOperator::And);
        break;
      case eTokenKind::Or:
        stacks.PushOperator(eExpressionOperator::Or);
        break;
      case eTokenKind::Open:
        stacks.PushOperator(eExpressionOperator::Open);
        break;
      case eTokenKind::Close:
        if (!stacks.HasOpenParenthesis() || !stacks.Reduce(true)) return eCondition::ResultInvalid;
        break;
      case eTokenKind::End: {
        if (!stacks.Reduce(false)) return eCondition::ResultInvalid;
        const int result = stacks.Result();
        // A check asks only whether the text is well formed: "!1" is, though
        // its value with every term counted true is false.
        return checkOnly && result != eCondition::ResultInvalid ? eCondition::ResultTrue : result;
      }
      case eTokenKind::Invalid:
        return eCondition::ResultInvalid;
    }
  }
  return eCondition::ResultInvalid;
}

}  // namespace

void eCondition::eCompiledDeleter::operator()(eCompiled* compiled) const { delete compiled; }

int eCondition::EvaluateExpression(const std::string& text, bool checkOnly) {
  eExpressionStacks stacks;
  return Run(*this, Tokenize(text, *this), checkOnly, stacks);
}

int eCondition::EvaluateCompiled() {
  bool fresh = compiled_ && compiled_->text == expression_ && compiled_->numbers.size() == size();
  for (size_t i = 0; fresh && i < size(); ++i) fresh = compiled_->numbers[i] == (*this)[i]->GetNumber();
  if (!fresh) {
    if (!compiled_) compiled_.reset(new eCompiled);
    compiled_->text = expression_;
    compiled_->numbers.clear();
    for (const eTerm* term : *this) compiled_->numbers.push_back(term->GetNumber());
    compiled_->tokens = Tokenize(expression_, *this);
  }
  return Run(*this, compiled_->tokens, false, compiled_->stacks);
}

void eCondition::UpdateExpression() {
  if (type_ != TypeAll && type_ != TypeAny) return;
  const char* const joint = type_ == TypeAll ? " & " : " | ";
  expression_.clear();
  for (size_t i = 0; i < size(); ++i) {
    if (i > 0) expression_ += joint;
    expression_ += Core::IntToString((*this)[i]->GetNumber());
  }
}

}  // namespace Helper
