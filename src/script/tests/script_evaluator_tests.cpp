/*
 * Checks what script expressions evaluate to and which of them are refused. An expression is
 * wrapped in a "set" action, loaded, run on a fresh host and read back from the variable "$r", so
 * parsing, execution and storage are all passed through. The result keeps its type, and the tests
 * compare the type as well as the value. Errors are told apart by when they occur: a wrong
 * argument count of an evaluator at load, a wrong value type at run.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "script/tests/script_test_support.h"
#include "testsupport/core/raised_errors.h"

namespace ScriptEvaluatorTests {

namespace {

using testing::HasSubstr;
using namespace ScriptTests;
using CoreTests::RaisedMessage;

class ScriptEvaluators : public testing::Test, public eScriptFixture {
 protected:
  // The value of the expression, stored by "set" into "$r" and read back.
  DDA::eValue Eval(const std::string& expression) {
    // Hosts go before the core, which refuses to be cleared under a live host. Clearing at the
    // start instead of the end leaves the last host in hosts_ for a test to inspect.
    hosts_.clear();
    core_.Clear();
    Load(R"({on "go" {set "$r" )" + expression + "}}");
    Script::eHandler& host = Host();
    RunEffect(host, "go");
    return Variable(host, "r");
  }
  // Covers loading as well as running, so the message may come from either.
  std::string EvalError(const std::string& expression) {
    return RaisedMessage([&] { Eval(expression); });
  }
};

// Checks the stored type before unpacking, so an int result cannot pass where a float is expected.
// T must be a type that Unpack can copy by its size.
template <class T>
T As(const DDA::eValue& value) {
  T out{};
  EXPECT_TRUE(value.GetType() && *value.GetType() == typeid(T));
  value.Unpack(&out, &typeid(T), sizeof out);
  return out;
}

TEST_F(ScriptEvaluators, ConstantsKeepTheirTokensType) {
  EXPECT_EQ(Text(Eval(R"("12abc")")), "12abc");  // a digit does not make a number
  EXPECT_EQ(Text(Eval(R"("")")), "");
  EXPECT_EQ(As<int>(Eval("-3")), -3);
  EXPECT_EQ(As<int>(Eval("0x10")), 16);
  EXPECT_EQ(As<float>(Eval("2.5")), 2.5f);
}

// The first value picks the type that "add" works in: strings are joined, ints and floats are
// summed.
TEST_F(ScriptEvaluators, ItosAddAndEqFollowTheTypeOfTheirValues) {
  EXPECT_EQ(Text(Eval("{itos -12}")), "-12");
  EXPECT_EQ(Text(Eval(R"({add "A" "B" {itos 7}})")), "AB7");
  EXPECT_EQ(Text(Eval(R"({add "A"})")), "A");
  EXPECT_EQ(As<int>(Eval("{add 1 2 3}")), 6);
  // The int sum wraps around: 2147483647 + 1 gives INT_MIN.
  EXPECT_EQ(As<int>(Eval("{add 2147483647 1}")), INT_MIN);
  EXPECT_EQ(As<float>(Eval("{add 1.5 2.25}")), 3.75f);
  // A first value of another type is returned unchanged.
  EXPECT_EQ(Eval(R"({add "$unset" 1})").GetType(), nullptr);
  // The first value is a bool, so the 5 is ignored.
  EXPECT_EQ(As<bool>(Eval("{add {eq 1 1} 5}")), true);

  struct eCase {
    const char* expression;
    bool equal;
  };
  // Floats are equal within a small tolerance: a difference of 0.000005 passes, 0.0001 does not.
  // Values of different types are unequal, even 3 and 3.0, a single value equals itself, and two
  // unset variables are equal.
  const eCase cases[] = {
      {"{eq 1.0 1.000005}", true},    {"{eq 1.0 1.0001}", false},
      {"{eq 3 3.0}", false},          {"{eq 3}", true},
      {"{eq {eq 1 1} 1}", false},     {R"({eq "a" "a" "a"})", true},
      {R"({eq "a" "a" "b"})", false}, {R"({eq "a" "A"})", false},
      {R"({eq "$x" "$y"})", true},
  };
  for (const eCase& c : cases) EXPECT_EQ(As<bool>(Eval(c.expression)), c.equal) << c.expression;
}

// Later values are unpacked as the type of the first, without conversion, so mixing int and float
// fails in either order.
TEST_F(ScriptEvaluators, ValuesOfTheWrongTypeAreATypeMismatch) {
  EXPECT_THAT(EvalError("{add 3 3.0}"), HasSubstr("Type mismatch when Unpack"));
  EXPECT_THAT(EvalError("{add 3.0 3}"), HasSubstr("Type mismatch when Unpack"));
  EXPECT_THAT(EvalError(R"({add "a" 1})"), HasSubstr("Type mismatch when UnpackStr"));
  EXPECT_THAT(EvalError("{itos 1.5}"), HasSubstr("Type mismatch when Unpack"));
  EXPECT_THAT(EvalError(R"({itos "1"})"), HasSubstr("Type mismatch when Unpack"));
}

TEST_F(ScriptEvaluators, EvaluatorsWithoutArgumentsAreRefusedAtLoad) {
  for (const char* expression : {"{add}", "{eq}", "{itos}"}) {
    EXPECT_THAT(LoadError(R"({on "go" {set "$r" )" + std::string(expression) + "}}"), HasSubstr("unexpected token"))
        << expression;
  }
}

TEST_F(ScriptEvaluators, VariablesAreMadeEmptyOnFirstReadAndNamedWithoutCase) {
  DDA::eValue value = Eval(R"("$Never")");
  EXPECT_EQ(value.GetType(), nullptr);
  Script::eHandler& host = *hosts_.back();
  // Merely reading "$Never" has created the entry, under the lower-case key.
  EXPECT_EQ(host.variables.count(Script::VariableKey("never")), 1u);

  hosts_.clear();
  core_.Clear();
  // "$" alone is a variable with an empty name, stored under the bare prefix "var:".
  Load(R"({on "go" {set "$" 7} {set "$r" "$"}})");
  Script::eHandler& other = Host();
  RunEffect(other, "go");
  EXPECT_EQ(other.variables.count(eTag("var:")), 1u);
  EXPECT_EQ(Int(Variable(other, "r")), 7);
}

// Indexes count from 0 and may be hexadecimal: of "a" "b" "c", "#2" is "c" and "#0x1" is "b".
TEST_F(ScriptEvaluators, ArgumentReferencesReadTheCallsArguments) {
  Load(R"({on "go" {call "three" "a" "b" "c"}} {on "three" {set "$r" "#2"} {set "$h" "#0x1"}}
          {on "far" {call "three" "a"}})");
  Script::eHandler& host = Host();
  RunEffect(host, "go");
  EXPECT_EQ(Text(Variable(host, "r")), "c");
  EXPECT_EQ(Text(Variable(host, "h")), "b");
  // Started from outside there is no argument list; one argument is too few.
  EXPECT_THAT(RaisedMessage([&] { RunEffect(host, "three"); }), HasSubstr("Wrong arg number"));
  EXPECT_THAT(RaisedMessage([&] { RunEffect(host, "far"); }), HasSubstr("Wrong arg number"));
}

}  // namespace

}  // namespace ScriptEvaluatorTests
