#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/shared_buffer.h"
#include "dda/path.h"
#include "dda/value.h"
#include "dda/value_list.h"
#include "mission/search.h"
#include "mission/terms/condition.h"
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
  auto* term = static_cast<eTestTerm*>(condition.FindOrCreate(name.c_str(), nullptr));
  term->value = value;
  return term;
}

eTestTerm* ConditionTermAt(const eCondition& condition, size_t index) {
  return static_cast<eTestTerm*>(condition[index]);
}

void LoadCondition(eCondition& condition, const std::string& text) {
  IoTests::eTextReader reader(text);
  condition.Load(*reader);
  reader->Close();
}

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

TEST(ConditionExpression, OperatorsGroupFromTheRightNotWaitsForItsParenthesisAndMalformedTextsAreInvalid) {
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
  condition.SetExpression("3 | 1 & 2 & 1");
  condition.SetType(eCondition::TypeExpression);
  eTestTerm::Journal().clear();
  EXPECT_TRUE(condition.Evaluate("door"));
  EXPECT_EQ(eTestTerm::Journal(), (std::vector<std::string>{"check 3", "check 1", "check 2"}));
  // A new evaluation clears the caches and tests again.
  EXPECT_TRUE(condition.Evaluate("door"));
  EXPECT_EQ(ConditionTermAt(condition, 0)->checks, 2);
}

TEST(ConditionExpression, ForcedTermsAnswerWithoutBeingTested) {
  eCondition condition;
  eTestTerm* first = AddConditionTerm(condition, "test", true);
  eTestTerm* second = AddConditionTerm(condition, "test", false);
  condition.SetType(eCondition::TypeAny);
  condition.UpdateExpression();
  ASSERT_EQ(condition.GetExpression(), "1 | 2");

  first->SetMode(Helper::eTerm::ModeOff);
  for (bool value : {false, true}) {
    second->value = value;
    EXPECT_EQ(condition.Evaluate(), value);
  }
  EXPECT_EQ(first->checks, 0);

  first->SetMode(Helper::eTerm::ModeOn);
  second->value = false;
  const int secondChecks = second->checks;
  EXPECT_TRUE(condition.Evaluate());
  EXPECT_EQ(first->checks, 0);
  EXPECT_EQ(second->checks, secondChecks + 1);  // no short circuit: named, so tested
}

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
  condition.SetExpression("1 & 4");
  EXPECT_FALSE(condition.Evaluate("door"));
  EXPECT_TRUE(condition.IsInvalid());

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
  EXPECT_EQ(AddConditionTerm(condition, "TEST")->GetNumber(), 3);
  EXPECT_EQ(condition.ItemName(condition[3]), "3.test");
  // A number given is taken even when another term has it; the expression
  // then means the first of them.
  AddConditionTerm(condition, "4.test", true);
  EXPECT_EQ(condition.size(), 5u);
  EXPECT_EQ(condition.FindTerm(4), 2);
  EXPECT_EQ(condition.FindTerm(6), -1);

  eCondition full;
  for (int i = 0; i < 99; ++i) AddConditionTerm(full, "test");
  EXPECT_EQ(full[98]->GetNumber(), 99);
  EXPECT_EQ(AddConditionTerm(full, "test")->GetNumber(), 100);
}

TEST(Condition, TheEditorReachesTermsByItemNameAndOffersEveryRegisteredKind) {
  eCondition condition;
  AddConditionTerm(condition, "3.test");
  // The number is a property too; a term keeps its low 16 bits.
  DDA::eValue value;
  value.Set(65536 + 4);
  ASSERT_TRUE(DDA::Set(condition, DDA::ePath("3.test/no"), value, &typeid(int)));
  EXPECT_EQ(condition[0]->GetNumber(), 4);
  EXPECT_EQ(condition.ItemName(condition[0]), "4.test");

  DDA::eBrowseItems kinds;
  condition.ListNewItemNames(kinds);
  ASSERT_EQ(kinds.Size(), Helper::TermKinds().size());
  for (size_t i = 0; i < kinds.Size(); ++i) EXPECT_STREQ(kinds.Text(i), Helper::TermKinds()[i].name);
  EXPECT_GE(DDA::FindValueListEntry(kinds, "test"), 0);
}

TEST(Condition, TermsAreMadeByKindNameWithoutRegardToCaseAndAnUnknownKindIsFatal) {
  std::unique_ptr<Helper::eTerm> term = Helper::CreateTerm("TeSt");
  ASSERT_NE(term, nullptr);
  EXPECT_STREQ(term->GetClassName(), "test");
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)Helper::CreateTerm("tset"); }), "Unknown condition term \"tset\"");

  eCondition condition;
  EXPECT_EQ(CoreTests::FatalMessage([&] { LoadCondition(condition, R"({terms {"1.bogus"}})"); }),
            "Unknown condition term \"bogus\"");
}

TEST(Condition, StartAndResetReachEveryTermInOrder) {
  eCondition condition;
  for (const char* name : {"2.test", "1.test"}) AddConditionTerm(condition, name);
  eTestTerm::Journal().clear();
  condition.Start();
  condition.Reset();
  EXPECT_EQ(eTestTerm::Journal(), (std::vector<std::string>{"start 2", "start 1", "reset 2", "reset 1"}));
}

// Records the contexts and command visits it receives, in order.
class eConditionSearchRecorder : public Helper::eSearch {
 public:
  void VisitCommand(std::string_view name) override { seen.push_back(std::string(name)); }
  void PushContext(int32_t context) override { seen.push_back("push " + std::to_string(context)); }
  void PopContext() override { seen.push_back("pop"); }

  std::vector<std::string> seen;
};

TEST(Condition, ASearchSeesEveryTermsKindInsideATermContext) {
  eCondition condition;
  eConditionSearchRecorder empty;
  condition.Search(empty);
  EXPECT_EQ(empty.seen, (std::vector<std::string>{"push 1", "pop"}));

  AddConditionTerm(condition, "2.test");
  AddConditionTerm(condition, "1.test");
  eConditionSearchRecorder recorder;
  condition.Search(recorder);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"push 1", "test", "test", "pop"}));
}

TEST(ConditionBlock, AConditionReadsAndWritesItsTypeExpressionAndTermsAndWritesTheSameTextTwice) {
  eCondition condition;
  LoadCondition(condition, R"({type 1} {terms {"3.test" {mode off}} {"7.test" {value}}})");
  ASSERT_EQ(condition.size(), 2u);
  EXPECT_EQ(condition.GetType(), eCondition::TypeAny);
  EXPECT_EQ(condition.GetExpression(), "3 | 7");
  EXPECT_EQ(condition[0]->GetMode(), Helper::eTerm::ModeOff);
  EXPECT_TRUE(ConditionTermAt(condition, 1)->value);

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
  delete condition[0];
  condition.EraseItem(0);
  eCondition copy;
  LoadCondition(copy, WrittenCondition(condition));
  EXPECT_EQ(copy.GetExpression(), "2");
}

TEST(ConditionBlock, TheObsoleteTermFormIsReadWithAWarningAndWrittenAsTerms) {
  CoreTests::eWarnings warnings;
  eCondition condition;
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
  EXPECT_EQ(CoreTests::FatalMessage([&] { LoadCondition(condition, R"({terms {"1.test"}} {types 1})"); }),
            "unexpected token");
}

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

}  // namespace
