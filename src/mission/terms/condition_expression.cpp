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
#include <string>
#include <vector>

#include "core/string_helpers.h"
#include "mission/command_context.h"
#include "mission/terms/condition.h"

namespace {

enum class eExpressionOperator : uint8_t { Not, And, Or, Open };

// A trigger's terms are tested outside any thread: every word is empty.
const Helper::eCommandContext kConditionContext{};

bool IsExpressionDigit(char c) { return c >= '0' && c <= '9'; }

class eExpressionStacks {
 public:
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
    if (!operators_.empty() || !marks_.empty() || values_.size() != 1) return Helper::eCondition::ResultInvalid;
    return values_.back() ? Helper::eCondition::ResultTrue : Helper::eCondition::ResultFalse;
  }

 private:
  std::vector<uint8_t> values_;
  std::vector<eExpressionOperator> operators_;
  std::vector<size_t> marks_;
};

}  // namespace

namespace Helper {

int eCondition::EvaluateExpression(const std::string& text, bool checkOnly) {
  for (eTerm* term : *this) term->ClearCache();
  eExpressionStacks stacks;
  const char* at = text.c_str();
  for (;;) {
    while (*at == ' ') ++at;
    const char c = *at;
    if (c == '\0') {
      if (!stacks.Reduce(false)) return ResultInvalid;
      const int result = stacks.Result();
      // A check asks only whether the text is well formed: "!1" is, though
      // its value with every term counted true is false.
      return checkOnly && result != ResultInvalid ? ResultTrue : result;
    }
    if (IsExpressionDigit(c)) {
      int number = 0;
      Core::StringToInt(number, at);
      while (IsExpressionDigit(*at)) ++at;
      const int index = FindTerm(number);
      if (index < 0) return ResultInvalid;
      stacks.PushValue(checkOnly || (*this)[static_cast<size_t>(index)]->Evaluate(kConditionContext));
      continue;
    }
    ++at;
    switch (c) {
      case '!':
        stacks.PushOperator(eExpressionOperator::Not);
        break;
      case '&':
        stacks.PushOperator(eExpressionOperator::And);
        break;
      case '|':
        stacks.PushOperator(eExpressionOperator::Or);
        break;
      case '(':
        stacks.PushOperator(eExpressionOperator::Open);
        break;
      case ')':
        if (!stacks.HasOpenParenthesis() || !stacks.Reduce(true)) return ResultInvalid;
        break;
      default:
        return ResultInvalid;
    }
  }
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
