/*
 * Exercises a mission condition: numbered terms joined by a written or derived expression, from
 * evaluation through editing and searching to loading and writing its text. The tests build
 * conditions from terms that count their checks and record calls in a journal, so they can verify
 * which terms were asked and in what order as well as the answer. The journal and the variable
 * list are shared between tests, so code that compares them clears them first. The last test
 * drives random conditions through many changes and compares them with a plain evaluator that
 * reads the text afresh at each step.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/shared_buffer.h"
#include "core/string_helpers.h"
#include "dda/path.h"
#include "dda/value.h"
#include "dda/value_list.h"
#include "dda/vector_requests.h"
#include "mission/command_context.h"
#include "mission/objects/vars.h"
#include "mission/search.h"
#include "mission/terms/condition.h"
#include "mission/terms/state_terms.h"
#include "mission/terms/var_reference.h"
#include "mission/tests/test_term.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::eCondition;
using MissionTests::eTestTerm;

// Adds a term by item name ("test" or "<number>.test") as the editor and the
// "terms" block do, with its value.
eTestTerm* AddConditionTerm(eCondition& condition, const std::string& name, bool value = false) {
  // The cast is unchecked, so the name must be of kind "test". A name already present still adds a
  // further term, which the tests of duplicate numbers rely on.
  auto* term = static_cast<eTestTerm*>(condition.FindOrCreate(name.c_str(), nullptr));
  term->value = value;
  return term;
}

// The index is the position in the condition, not the term's number: with "3.test" added first,
// position 0 holds number 3.
eTestTerm* ConditionTermAt(const eCondition& condition, size_t index) {
  return static_cast<eTestTerm*>(condition[index]);
}

void LoadCondition(eCondition& condition, const std::string& text) {
  IoTests::eTextReader reader(text);
  condition.Load(*reader);
  reader->Close();
}

// Returned as a string so that a test can compare it or load it into a second condition for a
// round trip.
std::string WrittenCondition(eCondition& condition) {
  return IoTests::Written([&](eSDLWriter& writer) { condition.Write(writer, 0); });
}

struct eExpressionCase {
  const char* text;
  bool term1;
  bool term2;
  bool term3;
  int expected;  // 0 false, 1 true, 2 invalid
};

// A fresh condition per case keeps the check counts separate. The cases choose values for which
// the grouping used here and the customary precedence give different answers wherever the two
// could be confused.
TEST(ConditionExpression, OperatorsGroupFromTheRightNotWaitsForItsParenthesisAndMalformedTextsAreInvalid) {
  // With terms 0, 0, 1 the first text is 0 & (0 | 1) = 0, where grouping from the left would give
  // 1. A "!" before "(" waits until everything to its right is reduced: "!(1) & 2" with 1, 0 is
  // !(1 & 0) = 1, not (!1) & 0 = 0. Likewise "1 & !(2) | 3" with 1, 0, 1 is 1 & !(0 | 1) = 0.
  const eExpressionCase cases[] = {
      // "&" and "|" share one precedence and group from the right.
      {"1 & 2 | 3", false, false, true, 0},
      {"1 | 2 & 3", true, false, false, 1},
      {"(1 | 2) & 3", false, true, true, 1},
      {"1&2", true, true, false, 1},
      {"  3  ", false, false, true, 1},
      // "!" before a number applies at once; before "(" at the next reduction.
      {"!!1", true, false, false, 1},
      {"!!1", false, false, false, 0},
      {"!(!1)", false, false, false, 0},
      {"!(1) & 2", true, false, false, 1},
      {"!(1) & 2", true, true, false, 0},
      {"1 & !(2) | 3", true, false, true, 0},
      {"1 & !2", true, false, false, 1},
      // Malformed texts and numbers no term has.
      {"1 2", true, true, true, 2},
      {"()", true, true, true, 2},
      {"1 &", true, true, true, 2},
      {"& 1", true, true, true, 2},
      {"(1", true, true, true, 2},
      {"1)", true, true, true, 2},
      {"(!)", true, true, true, 2},
      {"1\t& 2", true, true, true, 2},
      {"0x1", true, true, true, 2},
      {"1 + 2", true, true, true, 2},
      {"", true, true, true, 2},
      {"4", true, true, true, 2},
      {"1 & 12", true, true, true, 2},
  };
  for (const eExpressionCase& c : cases) {
    SCOPED_TRACE(c.text);
    eCondition condition;
    AddConditionTerm(condition, "1.test", c.term1);
    AddConditionTerm(condition, "2.test", c.term2);
    AddConditionTerm(condition, "3.test", c.term3);
    EXPECT_EQ(condition.EvaluateExpression(c.text, false), c.expected);
    // Checking alone tests no term and answers whether the text is well formed.
    const int checks = ConditionTermAt(condition, 0)->checks + ConditionTermAt(condition, 1)->checks +
                       ConditionTermAt(condition, 2)->checks;
    // Checking answers 1 even for a text whose value is 0; only the invalid result 2 is the same
    // in both modes.
    EXPECT_EQ(condition.EvaluateExpression(c.text, true), c.expected == 2 ? 2 : 1);
    EXPECT_EQ(ConditionTermAt(condition, 0)->checks + ConditionTermAt(condition, 1)->checks +
                  ConditionTermAt(condition, 2)->checks,
              checks);
  }
}

TEST(ConditionExpression, EveryNamedTermIsTestedOnceInTextOrderWithoutShortCircuit) {
  eCondition condition;
  AddConditionTerm(condition, "1.test", false);
  AddConditionTerm(condition, "2.test", true);
  AddConditionTerm(condition, "3.test", true);
  // With terms 0, 1, 1 this is 1 | (0 & (1 & 0)) = 1. Term 3 alone settles it, yet 1 and 2 must
  // still be asked, and the second mention of 1 must use its cached answer.
  condition.SetExpression("3 | 1 & 2 & 1");
  condition.SetType(eCondition::TypeExpression);
  // Other tests write to the same journal, so it has to be emptied before the calls to be
  // compared.
  eTestTerm::Journal().clear();
  EXPECT_TRUE(condition.Evaluate("door"));
  EXPECT_EQ(eTestTerm::Journal(), (std::vector<std::string>{"check 3", "check 1", "check 2"}));
  // A new evaluation clears the caches and tests again.
  EXPECT_TRUE(condition.Evaluate("door"));
  // Two evaluations give two checks, although the text names term 1 twice.
  EXPECT_EQ(ConditionTermAt(condition, 0)->checks, 2);
}

TEST(ConditionExpression, ForcedTermsAnswerWithoutBeingTested) {
  eCondition condition;
  // Names without a number take the free numbers 1 and 2, hence the expression asserted below.
  eTestTerm* first = AddConditionTerm(condition, "test", true);
  eTestTerm* second = AddConditionTerm(condition, "test", false);
  condition.SetType(eCondition::TypeAny);
  condition.UpdateExpression();
  ASSERT_EQ(condition.GetExpression(), "1 | 2");

  // A term switched off counts as false, so "1 | 2" follows the second term alone, even though the
  // first one's own value is true.
  first->SetMode(Helper::eTerm::ModeOff);
  for (bool value : {false, true}) {
    second->value = value;
    EXPECT_EQ(condition.Evaluate(), value);
  }
  EXPECT_EQ(first->checks, 0);

  first->SetMode(Helper::eTerm::ModeOn);
  second->value = false;
  // The loop above has already tested the second term, so only the increase from here on is
  // compared.
  const int secondChecks = second->checks;
  EXPECT_TRUE(condition.Evaluate());
  EXPECT_EQ(first->checks, 0);
  EXPECT_EQ(second->checks, secondChecks + 1);  // no short circuit: named, so tested
}

// With no terms the expression is not judged at all: even the unclosed "(1 &" leaves the condition
// true and does not mark it invalid.
TEST(Condition, AnEmptyConditionIsTrueWhateverItsTypeAndExpression) {
  eCondition condition;
  EXPECT_TRUE(condition.Evaluate());
  condition.SetType(eCondition::TypeExpression);
  condition.SetExpression("(1 &");
  EXPECT_TRUE(condition.Evaluate());
  EXPECT_FALSE(condition.IsInvalid());
}

TEST(Condition, AFailedExpressionStaysFalseForGoodAndIsReportedOnce) {
  CoreTests::eWarnings warnings;
  eCondition condition;
  for (const char* name : {"1.test", "2.test", "3.test"}) AddConditionTerm(condition, name, true);
  condition.SetType(eCondition::TypeExpression);
  // No term has number 4 yet, which makes the text invalid although it is well formed.
  condition.SetExpression("1 & 4");
  EXPECT_FALSE(condition.Evaluate("door"));
  EXPECT_TRUE(condition.IsInvalid());

  // Supplying the missing term makes the same text evaluate to true when asked directly, but
  // Evaluate still answers false: the failure is remembered by the condition and not worked out
  // again.
  AddConditionTerm(condition, "4.test", true);
  EXPECT_EQ(condition.EvaluateExpression("1 & 4", false), eCondition::ResultTrue);
  EXPECT_FALSE(condition.Evaluate("door"));
  EXPECT_EQ(warnings.Count("Condition of trigger door is invalid: \"1 & 4\""), 1u);

  // A term list with an empty expression is invalid too.
  eCondition unwritten;
  AddConditionTerm(unwritten, "test", true);
  unwritten.SetType(eCondition::TypeExpression);
  EXPECT_FALSE(unwritten.Evaluate("gate"));
  EXPECT_EQ(warnings.Count("Condition of trigger gate is invalid: \"\""), 1u);
}

TEST(Condition, AllAndAnyDeriveTheExpressionFromTheTermNumbersInVectorOrder) {
  eCondition condition;
  condition.UpdateExpression();
  EXPECT_EQ(condition.GetExpression(), "");
  for (const char* name : {"1.test", "2.test", "5.test"}) AddConditionTerm(condition, name);
  condition.UpdateExpression();
  EXPECT_EQ(condition.GetExpression(), "1 & 2 & 5");

  // The derived text follows the order of adding, not the numbers, so 7 comes before 3.
  eCondition any;
  any.SetType(eCondition::TypeAny);
  AddConditionTerm(any, "7.test");
  AddConditionTerm(any, "3.test");
  any.UpdateExpression();
  EXPECT_EQ(any.GetExpression(), "7 | 3");

  // A designer's expression is left alone.
  any.SetType(eCondition::TypeExpression);
  any.SetExpression("!7");
  any.UpdateExpression();
  EXPECT_EQ(any.GetExpression(), "!7");
}

TEST(Condition, NewTermsTakeTheNumberOfTheirNameOrTheLowestFreeOne) {
  eCondition condition;
  for (const char* name : {"1.test", "2.test", "4.test"}) AddConditionTerm(condition, name);
  // Numbers 1, 2 and 4 are taken, so the gap at 3 is filled before 5 is considered. The kind is
  // matched in any case, while the item name shows its registered spelling.
  EXPECT_EQ(AddConditionTerm(condition, "TEST")->GetNumber(), 3);
  EXPECT_EQ(condition.ItemName(condition[3]), "3.test");
  // A number given is taken even when another term has it; the expression
  // then means the first of them.
  AddConditionTerm(condition, "4.test", true);
  EXPECT_EQ(condition.size(), 5u);
  // FindTerm answers with a position: the first "4.test" sits at 2, its duplicate at 4. A missing
  // number gives -1.
  EXPECT_EQ(condition.FindTerm(4), 2);
  EXPECT_EQ(condition.FindTerm(6), -1);

  eCondition full;
  // The unnumbered terms fill 1 to 99 in turn, and the next one simply gets 100, so numbering does
  // not stop at two digits.
  for (int i = 0; i < 99; ++i) AddConditionTerm(full, "test");
  EXPECT_EQ(full[98]->GetNumber(), 99);
  EXPECT_EQ(AddConditionTerm(full, "test")->GetNumber(), 100);
}

TEST(Condition, TheEditorReachesTermsByItemNameAndOffersEveryRegisteredKind) {
  eCondition condition;
  AddConditionTerm(condition, "3.test");
  // The number is a property too; a term keeps its low 16 bits.
  DDA::eValue value;
  // 65540 is 0x10004, whose low 16 bits are 4.
  value.Set(65536 + 4);
  ASSERT_TRUE(DDA::Set(condition, DDA::ePath("3.test/no"), value, &typeid(int)));
  EXPECT_EQ(condition[0]->GetNumber(), 4);
  // The item name is built from the current number, so changing the number property also changes
  // the name the editor shows.
  EXPECT_EQ(condition.ItemName(condition[0]), "4.test");

  DDA::eBrowseItems kinds;
  condition.ListNewItemNames(kinds);
  ASSERT_EQ(kinds.Size(), Helper::TermKinds().size());
  // The offered names must match the registry entry by entry, in the same order.
  for (size_t i = 0; i < kinds.Size(); ++i) EXPECT_STREQ(kinds.Text(i), Helper::TermKinds()[i].name);
  EXPECT_GE(DDA::FindValueListEntry(kinds, "test"), 0);
}

TEST(Condition, TermsAreMadeByKindNameWithoutRegardToCaseAndAnUnknownKindIsFatal) {
  std::unique_ptr<Helper::eTerm> term = Helper::CreateTerm("TeSt");
  ASSERT_NE(term, nullptr);
  EXPECT_STREQ(term->GetClassName(), "test");
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)Helper::CreateTerm("tset"); }), "Unknown condition term \"tset\"");

  eCondition condition;
  // The number is split off before the kind is looked up, so the message names "bogus" and not
  // "1.bogus".
  EXPECT_EQ(CoreTests::FatalMessage([&] { LoadCondition(condition, R"({terms {"1.bogus"}})"); }),
            "Unknown condition term \"bogus\"");
}

TEST(Condition, StartAndResetReachEveryTermInOrder) {
  eCondition condition;
  // Added out of numeric order, so that the journal distinguishes vector order from number order.
  for (const char* name : {"2.test", "1.test"}) AddConditionTerm(condition, name);
  eTestTerm::Journal().clear();
  condition.Start();
  condition.Reset();
  EXPECT_EQ(eTestTerm::Journal(), (std::vector<std::string>{"start 2", "start 1", "reset 2", "reset 1"}));
}

// Records the contexts and command visits it receives, in order.
class eConditionSearchRecorder : public Helper::eSearch {
 public:
  // The view is copied into a string because it owns no characters and the record is read after
  // the search has ended.
  void VisitCommand(std::string_view name) override { seen.push_back(std::string(name)); }
  void PushContext(int32_t context) override { seen.push_back("push " + std::to_string(context)); }
  void PopContext() override { seen.push_back("pop"); }

  std::vector<std::string> seen;
};

TEST(Condition, ASearchSeesEveryTermsKindInsideATermContext) {
  eCondition condition;
  eConditionSearchRecorder empty;
  condition.Search(empty);
  // The context is pushed and popped even when there is no term to visit, so the two calls stay
  // paired.
  EXPECT_EQ(empty.seen, (std::vector<std::string>{"push 1", "pop"}));

  AddConditionTerm(condition, "2.test");
  AddConditionTerm(condition, "1.test");
  eConditionSearchRecorder recorder;
  condition.Search(recorder);
  // A visit carries only the kind, so terms 2 and 1 look alike here.
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"push 1", "test", "test", "pop"}));
}

TEST(ConditionBlock, AConditionReadsAndWritesItsTypeExpressionAndTermsAndWritesTheSameTextTwice) {
  eCondition condition;
  // Loading derives the expression from type and terms by itself; no UpdateExpression call is
  // needed before reading it.
  LoadCondition(condition, R"({type 1} {terms {"3.test" {mode off}} {"7.test" {value}}})");
  ASSERT_EQ(condition.size(), 2u);
  EXPECT_EQ(condition.GetType(), eCondition::TypeAny);
  EXPECT_EQ(condition.GetExpression(), "3 | 7");
  EXPECT_EQ(condition[0]->GetMode(), Helper::eTerm::ModeOff);
  EXPECT_TRUE(ConditionTermAt(condition, 1)->value);

  // The derived "3 | 7" is absent from the output because type and terms are enough to rebuild it.
  // Line ends and tabs are compared exactly.
  const std::string text = WrittenCondition(condition);
  EXPECT_EQ(text,
            "{type 1}\r\n"
            "{terms\r\n"
            "\t{\"3.test\"\r\n\t\t{mode off}\r\n\t}\r\n"
            "\t{\"7.test\"\r\n\t\t{value}\r\n\t}\r\n"
            "}\r\n");
  eCondition copy;
  LoadCondition(copy, text);
  EXPECT_EQ(WrittenCondition(copy), text);
}

TEST(ConditionBlock, WhatIsWrittenDependsOnTheType) {
  struct eCase {
    const char* read;
    eCondition::eType type;  // after reading back what was written
    const char* expression;
  };
  // An expression with text selects the expression type even without a type block. Type 2 without
  // an expression does not survive writing and comes back as "all", while type 1 is kept even when
  // there are no terms.
  const eCase cases[] = {
      {R"({expression "!(1) & 2"} {terms {"1.test"} {"2.test"}})", eCondition::TypeExpression, "!(1) & 2"},
      // An expression given with no text is not written: it reads back as "all".
      {R"({expression ""} {terms {"1.test"} {"2.test"}})", eCondition::TypeAll, "1 & 2"},
      {R"({type 2} {terms {"1.test"} {"2.test"}})", eCondition::TypeAll, "1 & 2"},
      {R"({terms {"2.test"} {"1.test"}})", eCondition::TypeAll, "2 & 1"},
      {R"({type 1})", eCondition::TypeAny, ""},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.read);
    eCondition condition;
    LoadCondition(condition, c.read);
    // The checks look at this second condition, so they cover what was written as well as what was
    // read.
    eCondition copy;
    LoadCondition(copy, WrittenCondition(condition));
    EXPECT_EQ(copy.GetType(), c.type);
    EXPECT_EQ(copy.GetExpression(), c.expression);
  }
  eCondition empty;
  EXPECT_EQ(WrittenCondition(empty), "");
}

TEST(ConditionBlock, ATermDeletedFromAllLeavesTheOthersInTheExpressionAfterReading) {
  eCondition condition;
  LoadCondition(condition, R"({terms {"1.test"} {"2.test"}})");
  ASSERT_EQ(condition.GetExpression(), "1 & 2");
  // The term is deleted by hand, then its slot is erased, so that writing does not meet a dangling
  // pointer.
  delete condition[0];
  condition.EraseItem(0);
  eCondition copy;
  LoadCondition(copy, WrittenCondition(condition));
  // The remaining term keeps its number 2; nothing is renumbered to close the gap.
  EXPECT_EQ(copy.GetExpression(), "2");
}

TEST(ConditionBlock, TheObsoleteTermFormIsReadWithAWarningAndWrittenAsTerms) {
  CoreTests::eWarnings warnings;
  eCondition condition;
  // The old form gives number and kind as separate words, and the kind may be unquoted and in
  // capitals. The warning comes once per term, hence two.
  LoadCondition(condition, R"({term 2 "test" {value}} {term 5 TEST {mode on}})");
  EXPECT_EQ(warnings.Count("Obsolete term format. Resave mission"), 2u);
  ASSERT_EQ(condition.size(), 2u);
  EXPECT_EQ(condition[0]->GetNumber(), 2);
  EXPECT_TRUE(ConditionTermAt(condition, 0)->value);
  EXPECT_EQ(condition[1]->GetNumber(), 5);
  EXPECT_EQ(condition[1]->GetMode(), Helper::eTerm::ModeOn);
  EXPECT_EQ(condition.GetExpression(), "2 & 5");
  EXPECT_EQ(WrittenCondition(condition),
            "{terms\r\n\t{\"2.test\"\r\n\t\t{value}\r\n\t}\r\n\t{\"5.test\"\r\n\t\t{mode on}\r\n\t}\r\n}\r\n");
}

TEST(ConditionBlock, AnUnknownWordInTheBlockIsFatal) {
  eCondition condition;
  // "types" differs from the known "type" by one letter, and loading stops there instead of
  // skipping the block.
  EXPECT_EQ(CoreTests::FatalMessage([&] { LoadCondition(condition, R"({terms {"1.test"}} {types 1})"); }),
            "unexpected token");
}

// Only a working term shows its bare words; the comparison includes the two spaces after the
// opening parenthesis.
TEST(ConditionTerm, ForcedTermsWrapTheirWordsInTheModesName) {
  eTestTerm term;
  struct eCase {
    Helper::eTerm::eMode mode;
    const char* text;
  };
  const eCase cases[] = {{Helper::eTerm::ModeWork, "true"},
                         {Helper::eTerm::ModeOff, "OFF (  true )"},
                         {Helper::eTerm::ModeOn, "ON (  true )"}};
  term.value = true;
  for (const eCase& c : cases) {
    term.SetMode(c.mode);
    SharedBuffer text;
    term.GetDescription(text);
    EXPECT_STREQ(text.c_str(), c.text);
  }
}

// --- The reading of an expression and of a reference once, held to reading them at every test ---

// The evaluation as it was when the text was read at every test: the same
// three stacks driven straight from the characters. `value` answers a term's
// test by position (each at most once per evaluation).
int ReadEveryTime(const eCondition& condition, const std::string& text, const std::function<bool(size_t)>& value) {
  // Values are held as 0 or 1. A mark is the number of values present when its "(" was read, and
  // is removed together with that "(".
  std::vector<uint8_t> values;
  std::vector<char> operators;
  std::vector<size_t> marks;
  // Applies waiting operators from the top of the stack, which is what groups them from the right.
  // When closing it stops at the matching "("; at the end of the text a "(" still waiting means it
  // was never closed, so it fails.
  const auto reduce = [&](bool closing) {
    while (!operators.empty()) {
      // Operators inside parentheses may not take values from outside them. In "1 & (!)" one value
      // exists but the floor is 1, so "!" finds nothing and the text is invalid instead of
      // flipping the 1.
      const size_t floor = marks.empty() ? 0 : marks.back();
      const char op = operators.back();
      if (op == '(') {
        if (!closing) return false;
        operators.pop_back();
        marks.pop_back();
        return true;
      }
      if (op == '!') {
        if (values.size() <= floor) return false;
        values.back() ^= 1;
      } else {
        if (values.size() < floor + 2) return false;
        const uint8_t b = values.back();
        values.pop_back();
        values.back() = op == '&' ? (values.back() & b) : (values.back() | b);
      }
      operators.pop_back();
    }
    return true;
  };
  // -1 means not yet asked. The cache goes by position, so repeated mentions of a number share one
  // test.
  std::vector<int> cached(condition.size(), -1);
  const char* at = text.c_str();
  for (;;) {
    while (*at == ' ') ++at;
    const char c = *at;
    if (c == '\0') {
      // Exactly one value must remain: "1 2" leaves two, "()" and an empty text leave none.
      if (!reduce(false) || !operators.empty() || !marks.empty() || values.size() != 1) return 2;
      return values.back();
    }
    if (c >= '0' && c <= '9') {
      int number = 0;
      Core::StringToInt(number, at);
      while (*at >= '0' && *at <= '9') ++at;
      const int index = condition.FindTerm(number);
      // An unknown number ends the reading at once, after the terms named before it have already
      // been tested.
      if (index < 0) return 2;
      int& known = cached[static_cast<size_t>(index)];
      if (known < 0) known = value(static_cast<size_t>(index)) ? 1 : 0;
      bool v = known != 0;
      // Only the nearest "!" is applied here; in "!!1" the first waits for the next reduction.
      // This is why "!1 & 2" negates just term 1, unlike "!(1) & 2".
      if (!operators.empty() && operators.back() == '!') {
        operators.pop_back();
        v = !v;
      }
      values.push_back(v ? 1 : 0);
      continue;
    }
    ++at;
    if (c == '!' || c == '&' || c == '|' || c == '(') {
      if (c == '(') marks.push_back(values.size());
      operators.push_back(c);
    } else if (c == ')') {
      // A ")" with no open mark is refused before any reduction, as in "1)".
      if (marks.empty() || !reduce(true)) return 2;
    } else {
      // Only the space is skipped between symbols, so a tab lands here like any unknown character.
      return 2;
    }
  }
}

// cmp_i as it was: both texts read and the variable searched at every test.
bool CmpAsItWas(const Helper::eTerm_cmp_i& term) {
  const Helper::eVar* left = Helper::eVarReference(term.GetVar()).Resolve();
  // If either side does not resolve, the answer is false whatever the operator.
  if (!left) return false;
  // The left value is copied before the right side is resolved, so the comparison does not depend
  // on what the second lookup does to the object behind the first.
  Helper::eVarInt kept;
  kept.SetValue(static_cast<const Helper::eVarInt*>(left)->GetValue());
  const Helper::eVar* right = Helper::eVarReference(term.GetValue()).Resolve();
  if (!right) return false;
  return kept.Compare(term.op, right);
}

TEST(ConditionExpression, ReadingOnceAnswersAsReadingAtEveryTestOnRandomExpressionsOverRandomVariables) {
  CoreTests::eWarnings warnings;
  const std::vector<std::string> names = {"alpha", "beta", "Gamma", "delta"};
  // The operands include names in another case than the variables and "ghost$", which no step
  // creates, so unresolved references occur too.
  const std::vector<std::string> operands = {"alpha$", "BETA$", "gamma$", "delta$", "ghost$", "7",
                                             "-2",     "0x10",  "players:count@", "nope@", "x"};
  const char* const pieces[] = {"1", "2", "3", "4", "5", "12", "!", "&", "|", "(", ")", " ", "  ", "#"};
  // The fixed seed and the plain remainder in pick repeat the same draws in each run, so the round
  // and step printed on failure can be reached again. The argument of pick must not be zero.
  std::mt19937 random(2024);
  const auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  int evaluated = 0;
  int invalid = 0;
  for (int round = 0; round < 300; ++round) {
    Helper::Vars().Clear();
    for (const std::string& name : names) {
      if (pick(3) != 0) {
        auto* var = static_cast<Helper::eVarInt*>(Helper::Vars().FindOrCreate(name.c_str(), nullptr));
        // Values from -4 to 4 are few enough that equal operands come up.
        var->SetValue(static_cast<int32_t>(pick(9)) - 4);
      }
    }
    eCondition condition;
    const size_t terms = 1 + pick(5);
    for (size_t i = 0; i < terms; ++i) {
      // Numbers may repeat among the terms, which exercises the rule that the first one found is
      // meant.
      const std::string number = std::to_string(1 + pick(5));
      if (pick(2) == 0) {
        AddConditionTerm(condition, number + ".test", pick(2) == 0);
      } else {
        auto* term = static_cast<Helper::eTerm_cmp_i*>(condition.FindOrCreate((number + ".cmp_i").c_str(), nullptr));
        term->SetVar(operands[pick(operands.size())]);
        term->op = static_cast<int32_t>(pick(7));
        term->SetValue(operands[pick(operands.size())]);
      }
      // Each pass appends one term, so position i is the one just made.
      if (pick(6) == 0) condition[i]->SetMode(static_cast<Helper::eTerm::eMode>(pick(3)));
    }
    // Mostly well-formed texts over numbers some term has, now and then one
    // spoilt by a piece put anywhere.
    const std::function<std::string(int)> expression = [&](int depth) {
      std::string made;
      for (size_t i = 0, n = 1 + pick(3); i < n; ++i) {
        if (i > 0) made += pick(2) == 0 ? " & " : "|";
        if (pick(3) == 0) made += "!";
        // The depth limit allows at most two nested levels of parentheses and so ends the
        // recursion. Numbers are drawn without looking at the terms, so even an unspoilt text may
        // name none and be invalid.
        made += depth < 2 && pick(3) == 0 ? "(" + expression(depth + 1) + ")" : std::to_string(1 + pick(5));
      }
      return made;
    };
    const auto newText = [&] {
      std::string made = expression(0);
      if (pick(4) == 0) made.insert(pick(made.size() + 1), pieces[pick(std::size(pieces))]);
      return made;
    };
    std::string text = newText();
    condition.SetType(eCondition::TypeExpression);
    condition.SetExpression(text);

    // A failed condition stays false for good while the reference evaluator remembers nothing, so
    // a round ends at its first invalid answer.
    for (int step = 0; step < 6 && !condition.IsInvalid(); ++step) {
      // Between tests: variables change value, come, go or are renamed;
      // terms change numbers or texts; the expression changes.
      switch (pick(7)) {
        case 0:
          for (Helper::eVarInt* var : Helper::Vars()) var->SetValue(static_cast<int32_t>(pick(9)) - 4);
          break;
        case 1:
          Helper::Vars().FindOrCreate(names[pick(names.size())].c_str(), nullptr);
          break;
        case 2:
          // The list may have been emptied by earlier deletions, and picking from zero items would
          // divide by zero.
          if (!Helper::Vars().empty()) {
            const size_t at = pick(Helper::Vars().size());
            DDA::ePath path;
            path.Push(Helper::Vars()[at]->GetName(), static_cast<int32_t>(at));
            path.SetGroup(false);
            // A deletion must succeed, but the answer to a rename is dropped: whether or not it
            // took place, both evaluators read the names that result.
            if (pick(2) == 0) {
              ASSERT_TRUE(DDA::DeleteVectorItem(Helper::Vars(), path));
            } else {
              (void)DDA::RenameVectorItem(Helper::Vars(), path, names[pick(names.size())].c_str(), false);
            }
          }
          break;
        case 3:
          condition[pick(condition.size())]->SetNumber(static_cast<int16_t>(1 + pick(5)));
          break;
        case 4:
          // The term picked may be of the other kind, in which case this step changes nothing.
          if (auto* cmp = dynamic_cast<Helper::eTerm_cmp_i*>(condition[pick(condition.size())])) {
            cmp->SetVar(operands[pick(operands.size())]);
          }
          break;
        case 5:
          // The reference evaluator reads this local text, so it has to change together with the
          // condition's expression.
          text = newText();
          condition.SetExpression(text);
          break;
        // A draw of 6 changes nothing, so evaluating twice over the same state is covered as well.
        default:
          break;
      }
      std::vector<std::string> expectedJournal;
      eTestTerm::Journal().clear();
      const int expected = ReadEveryTime(condition, text, [&](size_t index) {
        Helper::eTerm* term = condition[index];
        // Forced terms answer from their mode without a check, so they leave no entry in the
        // expected journal.
        if (term->GetMode() != Helper::eTerm::ModeWork) return term->GetMode() == Helper::eTerm::ModeOn;
        if (auto* cmp = dynamic_cast<Helper::eTerm_cmp_i*>(term)) return CmpAsItWas(*cmp);
        return static_cast<eTestTerm*>(term)->Check(Helper::eCommandContext{});
      });
      // Takes the reference run's entries away and leaves the journal empty for the evaluation
      // that follows.
      expectedJournal.swap(eTestTerm::Journal());
      const bool answer = condition.Evaluate("random");
      // An invalid text must answer false, so the reference result 2 is compared as false here and
      // told apart by IsInvalid below.
      ASSERT_EQ(answer, expected == 1) << "round " << round << " step " << step << " \"" << text << "\"";
      ASSERT_EQ(condition.IsInvalid(), expected == 2) << "round " << round << " \"" << text << "\"";
      // On an invalid text the reference may stop after testing only some of the terms, so
      // journals are compared only for valid ones.
      if (expected != 2) {
        EXPECT_EQ(eTestTerm::Journal(), expectedJournal) << "the same terms, tested in the same order";
      }
      ++evaluated;
      invalid += expected == 2 ? 1 : 0;
    }
  }
  // The variables outlive the test, so they are removed for whatever runs next.
  Helper::Vars().Clear();
  // Both answers came up often enough to mean something.
  EXPECT_GT(evaluated - invalid, 100);
  // Each round adds at most one invalid answer, so the most this count could reach is 300.
  EXPECT_GT(invalid, 50);
}

}  // namespace
