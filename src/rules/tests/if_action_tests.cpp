// The if-action: how its branches are read (case, "not", "else", the flag
// test as a quoted string) and which branch runs, and its parse errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interaction/entity_handler.h"
#include "rules/conditions/condition_registry.h"
#include "rules/conditions/if_action.h"
#include "rules/tests/rules_world.h"
#include "testsupport/core/raised_errors.h"

namespace {

using RulesTests::Notes;

// The name only groups the tests; the entities and the Run, Holds and Actions helpers come from
// RulesWorld.
class IfAction : public RulesTests::RulesWorld {};

TEST_F(IfAction, TheFirstBranchWhoseGuardHoldsRunsAndNoOther) {
  struct eCase {
    const char* text;
    std::vector<std::string> notes;
  };
  // Each row pairs an action list with the notes it must leave, in order. A branch that ran
  // wrongly shows up as an extra or different note, and an empty list means that no branch was
  // chosen.
  const eCase cases[] = {
      {R"({if true {note "a"} {note "b"} else {note "c"}})", {"a", "b"}},
      {R"({if false {note "a"} else true {note "b"} else {note "c"}})", {"b"}},
      {R"({if false {note "a"} else false {note "b"} else {note "c"}})", {"c"}},
      {R"({if false {note "a"} else false {note "b"}})", {}},
      // Words, "not" and "else" in any case.
      {R"({IF NOT FALSE {note "a"} ELSE {note "b"}})", {"a"}},
      {R"({If Not True {note "a"} Else Not False {note "b"}})", {"b"}},
      // A first branch without a condition always runs; its else never.
      {R"({if {note "a"} else true {note "b"}})", {"a"}},
      // "else not" without a condition is never chosen.
      {R"({if false {note "a"} else not {note "b"}})", {}},
      {R"({if not {note "a"} else {note "b"}})", {"b"}},
      // An if inside a branch.
      {R"({if true {if false {note "a"} else {note "b"}} {note "c"}})", {"b", "c"}},
      // Long chains: every position can be the one chosen, past the sixth too.
      {R"({if false {note "1"} else false {note "2"} else false {note "3"} else false {note "4"}
           else false {note "5"} else "x" {note "6"} else false {note "7"} else true {note "8"} {note "8b"}
           else {note "9"}})",
       {"8", "8b"}},
      {R"({if false {note "1"} else false {note "2"} else false {note "3"} else false {note "4"}
           else false {note "5"} else true {note "6"} {note "6b"} else true {note "7"}})",
       {"6", "6b"}},
      {R"({if false {note "1"} else false {note "2"} else false {note "3"} else false {note "4"}
           else false {note "5"} else false {note "6"} else false {note "7"}})",
       {}},
  };
  for (const eCase& c : cases) {
    // Run only appends, so without clearing here the notes of the previous row would be compared
    // too.
    Notes().clear();
    Interaction::eInfo info(actor_);
    Run(c.text, info);
    EXPECT_EQ(Notes(), c.notes) << c.text;
  }
}

TEST_F(IfAction, AQuotedStringIsTheFlagTestEvenWhenItSpellsAWord) {
  Interaction::eEntityHandler& state = *actor_->CreateInteractionHandler();
  Interaction::eInfo info(actor_);
  // Unquoted, true is the condition that holds at once; quoted, it asks for a flag of that name,
  // which nobody has set yet.
  EXPECT_FALSE(Holds(R"("true")", info));
  EXPECT_FALSE(Holds(R"("Opened")", info));
  // The flag is set under the lower-case name and then found as "Opened" as well, so flag names
  // match in any case.
  state.SetFlag(Interaction::GetFlagIndex(eTag("opened")));
  EXPECT_TRUE(Holds(R"("Opened")", info));
  EXPECT_TRUE(Holds(R"("opened")", info));
  EXPECT_FALSE(Holds(R"(not "opened")", info));
  state.SetFlag(Interaction::GetFlagIndex(eTag("true")));
  EXPECT_TRUE(Holds(R"("true")", info));
  // An entity without an interaction state gets one, with every flag clear.
  Interaction::eInfo other(prop_);
  // This has to be checked before Holds, because evaluating the flag test is what creates the
  // handler.
  EXPECT_EQ(prop_->GetInteractionHandler(), nullptr);
  EXPECT_FALSE(Holds(R"("opened")", other));
  EXPECT_NE(prop_->GetInteractionHandler(), nullptr);
}

TEST_F(IfAction, ReadsItsBranchesAndLeavesTheBlockEnd) {
  // The list is only read, never run, so the random draw of rand 0.5 cannot affect the result.
  // Size 2 counts the if and the note "e" after it: the if must stop at its own closing brace and
  // not swallow what follows.
  auto list = Actions(R"({if not rand 0.5 {note "a"} {note "b"} else "x" {note "c"} else {note "d"}} {note "e"})");
  ASSERT_EQ(list->Size(), 2u);
  // The list keeps ownership; this pointer and the branches taken from it are valid only while
  // list lives.
  const auto* action = dynamic_cast<const Interaction::eAction_If*>(list->At(0));
  ASSERT_NE(action, nullptr);
  const std::vector<Interaction::eAction_If::eBranch>& branches = action->Branches();
  ASSERT_EQ(branches.size(), 3u);
  EXPECT_TRUE(branches[0].negate);
  EXPECT_NE(branches[0].condition, nullptr);
  EXPECT_EQ(branches[0].actions->Size(), 2u);
  EXPECT_FALSE(branches[1].negate);
  // The bare string "x" after else became a flag condition.
  EXPECT_NE(dynamic_cast<const Interaction::eCondition_Flag*>(branches[1].condition.get()), nullptr);
  // A plain else is stored as a branch with a null condition, not as a separate member.
  EXPECT_EQ(branches[2].condition, nullptr);
  EXPECT_EQ(branches[2].actions->Size(), 1u);
}

TEST_F(IfAction, DoesNothingOnTheDelayedPath) {
  auto list = Actions(R"({if true {note "a"}})");
  Interaction::eInfo info(actor_);
  // Calls the action directly, past the list. Its guard is true, so a delayed path that did any
  // work would leave the note "a".
  list->At(0)->ExecuteDelayed(info);
  EXPECT_TRUE(Notes().empty());
}

TEST_F(IfAction, BadBranchesAreFatalWithTheirMessage) {
  struct eCase {
    const char* text;
    const char* message;
  };
  // The rows cover an unknown condition word, a wrong word between branches, and conditions whose
  // parameters are missing or of the wrong kind.
  const eCase cases[] = {
      {R"({if nonsense {note "a"}})", "unknown condition"},
      {R"({if true {note "a"} elsif true {note "b"}})", "'else' expected"},
      {R"({if hit_side sideways {note "a"}})", "Unknown side"},
      {R"({if hit_side 3 {note "a"}})", "Identifier expected!"},
      {R"({if kill_flags fire {note "a"}})", "unexpected token"},
      {R"({if bone "arm" hidden {note "a"}})", "unexpected token"},
      {R"({if volume_bone_level "x" {note "a"}})", "Integer expected!"},
      {R"({if min_mass {note "a"}})", "Number expected!"},
      {R"({if tagged {note "a"}})", "String expected!"},
  };
  for (const eCase& c : cases) {
    // Actions only parses, so the fatal error has to come from reading the text and not from
    // running it. The message is matched as a substring, which leaves room for other text around
    // it.
    const std::string message = CoreTests::FatalMessage([&] { Actions(c.text); });
    EXPECT_NE(message.find(c.message), std::string::npos) << c.text << ": " << message;
  }
}

TEST_F(IfAction, EveryConditionWordIsRegisteredOnce) {
  const std::vector<std::string> words = Interaction::ConditionWords();
  // Adding or removing a condition word means changing this count. The loops below compare each
  // pair once, 60 * 59 / 2 = 1770 pairs.
  EXPECT_EQ(words.size(), 60u);
  for (size_t i = 0; i < words.size(); ++i) {
    for (size_t j = i + 1; j < words.size(); ++j) EXPECT_NE(words[i], words[j]);
  }
  EXPECT_TRUE(Interaction::IsActionWord("if"));
}

}  // namespace
