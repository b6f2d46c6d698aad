/*
 * Exercises console variables, console commands and the ranking that completes command names.
 * Variables sit in one global list from construction to destruction, so a lookup by name finds the
 * log's own switches as well as the variables defined here. Commands are registered by the tests
 * and not removed again, so their names must not clash with names that other tests count on.
 * Completion runs through ePatternedText: Matches filters a name, Add stores it with a score, and
 * Sort puts the best first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "core/patterned_text.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/scripted_message_box.h"

namespace {

using ActiveTemplate::ePatternedText;
using Core::eConsoleVariable;

TEST(ConsoleVariables, TheLogAndErrorSwitchesAreRegisteredWithTheirDefaults) {
  struct Case {
    const char* name;
    int value;
  };
  const Case cases[] = {{"con_file", 1},     {"con_messages", 1}, {"con_debugs", 0},
                        {"con_warnings", 0}, {"con_errors", 0},   {"dbg_exceptions", 0}};
  for (const Case& c : cases) {
    const eConsoleVariable* variable = Core::FindVariable(c.name);
    ASSERT_NE(variable, nullptr) << c.name;
    EXPECT_STREQ(variable->Name(), c.name);
    EXPECT_EQ(variable->Type(), eConsoleVariable::eType::Int) << c.name;
    EXPECT_EQ(variable->GetInt(), c.value) << c.name;
  }
  // The log's switches are listed in the order they were registered.
  const eConsoleVariable* file = Core::FindVariable("con_file");
  std::vector<std::string> following;
  // Stops after four names, because other variables may follow con_errors in the list.
  for (const eConsoleVariable* v = file->Next(); v && following.size() < 4; v = v->Next()) {
    following.push_back(v->Name());
  }
  EXPECT_EQ(following, (std::vector<std::string>{"con_messages", "con_debugs", "con_warnings", "con_errors"}));
}

TEST(ConsoleVariables, AreFoundWithoutRegardToCase) {
  EXPECT_EQ(Core::FindVariable("CON_FILE"), Core::FindVariable("con_file"));
  EXPECT_STREQ(Core::FindVariable("Con_File")->Name(), "con_file");
  EXPECT_EQ(Core::FindVariable("con_fil"), nullptr);
  EXPECT_EQ(Core::FindVariable("con_file2"), nullptr);
  EXPECT_EQ(Core::FindVariable(nullptr), nullptr);
  EXPECT_EQ(Core::FindVariable("con_file", nullptr), nullptr);  // an empty list
}

// These register themselves during static initialization. The type comes from the second argument:
// bool, float or string.
eConsoleVariable g_testFlag("tst_flag", true);
eConsoleVariable g_testScale("tst_scale", 2.5f);
eConsoleVariable g_testName("tst_name", "default");

TEST(ConsoleVariables, HoldTypedValues) {
  // The guards span the whole test because it changes globals that the tests below use too.
  const CoreTests::eSavedVariable flag(g_testFlag), scale(g_testScale), name(g_testName);
  EXPECT_EQ(Core::FindVariable("TST_FLAG"), &g_testFlag);
  EXPECT_TRUE(g_testFlag.GetBool());
  g_testFlag.SetBool(false);
  EXPECT_FALSE(g_testFlag.IsOn());
  EXPECT_FLOAT_EQ(g_testScale.GetFloat(), 2.5f);
  g_testScale.SetFloat(-0.25f);
  EXPECT_FLOAT_EQ(g_testScale.GetFloat(), -0.25f);
  EXPECT_EQ(g_testName.GetString(), "default");
  g_testName.SetString("other");
  EXPECT_EQ(Core::FindVariable("tst_name")->GetString(), "other");
}

TEST(ConsoleVariables, UsingOneAsAnotherTypeIsAFatalErrorNamingIt) {
  const CoreTests::eErrorFlagsCleared clearedAfter;
  TestSupport::eScriptedMessageBox boxes;
  EXPECT_THROW(g_testScale.GetInt(), Error::eFatal);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the text begins with this prefix. The source position after the bracket is left open.
  EXPECT_EQ(boxes.Shown()[0].text.rfind("set access \"tst_scale\" failed: requested type int, set type float (", 0),
            0u);
}

TEST(ConsoleVariables, ADestroyedVariableLeavesTheList) {
  {
    // The lookup returns the address of this object, so the list links the variable itself. Its
    // destructor has to unlink it, or later walks over the list would reach a dead object.
    eConsoleVariable scoped("tst_scoped", 3);
    EXPECT_EQ(Core::FindVariable("tst_scoped"), &scoped);
  }
  EXPECT_EQ(Core::FindVariable("tst_scoped"), nullptr);
  EXPECT_NE(Core::FindVariable("tst_name"), nullptr);  // the rest of the list is intact
}

// Two separate functions, so that the address of a handler tells which registration was used.
void FirstHandler(ActiveTemplate::eParser&) {}
void SecondHandler(ActiveTemplate::eParser&) {}

TEST(ConsoleCommands, TheFirstOfTwoCommandsWithOneNameIsUsed) {
  Core::RegisterCommand("tst_twice", &FirstHandler, "tst_twice - first");
  Core::RegisterCommand("tst_twice", &SecondHandler, "tst_twice - second");
  const Core::eCommand* command = Core::FindCommand("tst_twice");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->help, "tst_twice - first");
  using Handler = void (*)(ActiveTemplate::eParser&);
  // target gives null unless the stored callable has exactly this type, hence the check before the
  // pointer is followed.
  ASSERT_NE(command->handler.target<Handler>(), nullptr);
  EXPECT_EQ(*command->handler.target<Handler>(), &FirstHandler);
  EXPECT_EQ(Core::FindCommand("TST_TWICE"), nullptr);  // command names keep their case
}

TEST(CommandCompletion, RanksTheCoreCommandsAsDocumented) {
  // The commands of the core and the resource layer, in registration order.
  const std::vector<std::string> commands = {"q", "exec", "s_select", "s_mods", "s_version", "ed_reloadInteractions"};
  struct Case {
    const char* pattern;
    // The expected scores and names, best first. A command that the pattern does not match is
    // absent, so "xyz" expects an empty list.
    std::vector<std::pair<int, std::string>> ranked;
  };
  const Case cases[] = {
      {"ss", {{3, "s_select"}, {2, "s_mods"}, {2, "s_version"}}},
      {"sm", {{3, "s_mods"}}},
      {"SV", {{3, "s_version"}}},
      {"ri", {{2, "ed_reloadInteractions"}, {0, "s_version"}}},  // 'I' starts a word by its case
      {"xyz", {}},
  };
  for (const Case& c : cases) {
    ePatternedText text(c.pattern);
    // Walks backwards to offer the newest name first, as CompleteCommands does. Equal scores still
    // have a fixed order: for "ss", s_mods is expected before s_version although it is added after
    // it.
    for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
      if (text.Matches(*it)) text.Add(*it);
    }
    text.Sort();
    std::vector<std::pair<int, std::string>> ranked;
    for (const auto& candidate : text.Candidates()) ranked.emplace_back(candidate.score, candidate.text);
    EXPECT_EQ(ranked, c.ranked) << c.pattern;
  }
}

TEST(CommandCompletion, MatchingNeedsThePatternInOrder) {
  // The letters must occur in the pattern's order but need not be adjacent. "sel" does not match
  // "les", where no l follows the e, nor "se", which has no l at all.
  ePatternedText text("sel");
  EXPECT_TRUE(text.Matches("s_select"));
  EXPECT_TRUE(text.Matches("S_SELECT"));
  EXPECT_FALSE(text.Matches("les"));
  EXPECT_FALSE(text.Matches("se"));
  EXPECT_TRUE(ePatternedText("").Matches("anything"));
  EXPECT_EQ(ePatternedText("").Score("anything"), 0);
}

TEST(CommandCompletion, OffersRegisteredNamesNewestFirstAndEachOnce) {
  Core::RegisterCommand("zz_beta", &FirstHandler, "");
  Core::RegisterCommand("zz_alpha", &FirstHandler, "");
  Core::RegisterCommand("zzother", &FirstHandler, "");
  // Registering zz_beta again makes it the newest name, so it is offered before zz_alpha, and its
  // older entry is skipped. zzother has no a and does not match "zza".
  Core::RegisterCommand("zz_beta", &SecondHandler, "");
  ePatternedText text("zza");
  Core::CompleteCommands(text);
  std::vector<std::string> offered;
  for (const auto& candidate : text.Candidates()) offered.push_back(candidate.text);
  EXPECT_EQ(offered, (std::vector<std::string>{"zz_beta", "zz_alpha"}));
  // The order of offering is not the ranking: zz_alpha was offered second but comes first with 5
  // against 4.
  text.Sort();
  EXPECT_EQ(text.Candidates()[0].text, "zz_alpha");
  EXPECT_EQ(text.Candidates()[0].score, 5);
  EXPECT_EQ(text.Candidates()[1].score, 4);
}

}  // namespace
