/*
 * These tests cover the lists of choices that parameter hints describe: a string table, a callback
 * or a function registered by name. GetValueList fills one list per thread and returns a reference
 * to it, so the next call on that thread replaces what an earlier reference shows. List functions
 * are registered for the whole process, which is why the tests use names of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dda/param_hints.h"
#include "dda/value.h"
#include "dda/value_list.h"
#include "reflection_test_support.h"
#include "testsupport/core/log_capture.h"

namespace {

using DDA::eParamHints;

// The copied strings stay valid when the shared list is rebuilt, which the list's own texts do
// not.
std::vector<std::string> Texts(const DDA::eBrowseItems& list) {
  std::vector<std::string> texts;
  for (size_t i = 0; i < list.Size(); ++i) texts.emplace_back(list.Text(i));
  return texts;
}

using DDATests::kQualities;

TEST(ValueList, AStringTableGivesItsTextsInOrderAndLookupComparesBytes) {
  eParamHints hints;
  hints.SetStringTable(kQualities);
  DDA::eBrowseItems& list = DDA::GetValueList(hints, 0);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"low", "medium", "high"}));
  EXPECT_EQ(DDA::FindValueListEntry(list, "high"), 2);
  EXPECT_EQ(DDA::FindValueListEntry(list, "High"), -1);
  EXPECT_EQ(DDA::FindValueListEntry(list, ""), -1);
}

TEST(ValueList, TheListIsRebuiltOnEveryCallAndIsEmptyWithoutASource) {
  eParamHints table;
  table.SetStringTable(kQualities);
  DDA::eBrowseItems& first = DDA::GetValueList(table, 0);
  // Default hints name no source, so this call empties the list that `first` refers to as well.
  DDA::eBrowseItems& second = DDA::GetValueList(eParamHints::Default(), 0);
  EXPECT_EQ(&first, &second);  // one list per thread, reused
  EXPECT_TRUE(second.Empty());

  eParamHints browser;
  DDA::MakeBrowserHints(browser, "color_browser");
  EXPECT_TRUE(DDA::GetValueList(browser, 0).Empty());
}

TEST(ValueList, CallbacksReceiveTheArgumentAndTheExtraNumber) {
  eParamHints hints;
  // The argument 41 is stored with the hints, while the extra number 3 comes from the GetValueList
  // call. A null text is added as an empty entry, so positions are kept.
  hints.SetListCallback(
      [](DDA::eBrowseItems& list, intptr_t argument, int extra) {
        list.Add(std::to_string(argument).c_str());
        list.Add(std::to_string(extra).c_str());
        list.Add(nullptr);
      },
      41);
  EXPECT_EQ(Texts(DDA::GetValueList(hints, 3)), (std::vector<std::string>{"41", "3", ""}));
}

TEST(ValueList, EveryThreadHasItsOwnList) {
  eParamHints hints;
  hints.SetStringTable(kQualities);
  DDA::eBrowseItems& mine = DDA::GetValueList(hints, 0);
  // If the list were shared, this call would clear the three words held by `mine`. Joining first
  // ensures it has run before the size is checked.
  std::thread([] { EXPECT_TRUE(DDA::GetValueList(eParamHints::Default(), 0).Empty()); }).join();
  EXPECT_EQ(mine.Size(), 3u);
}

TEST(ValueList, SortingOrdersByBytes) {
  DDA::eBrowseItems list;
  // In byte order capitals come before the underscore, and the underscore before small letters: A
  // is 65, Z is 90, _ is 95 and a is 97.
  for (const char* text : {"beta", "Zulu", "alpha", "_x", "Alpha"}) list.Add(text);
  DDA::SortValueList(list);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"Alpha", "Zulu", "_x", "alpha", "beta"}));
}

TEST(ValueList, NamedListFunctionsAreFoundWithoutRegardToCase) {
  DDA::RegisterListFunction("gih_test_relation", [](DDA::eBrowseItems& list, intptr_t argument, int) {
    list.Add("-");
    if (argument) list.Add("ally");
  });
  eParamHints hints;
  // The argument 1 is what makes the function add "ally"; with 0 the list would hold just "-".
  hints.SetListFunction("GIH_Test_Relation", 1);
  EXPECT_EQ(Texts(DDA::GetValueList(hints, 0)), (std::vector<std::string>{"-", "ally"}));

  // A later registration of the name replaces the earlier one.
  DDA::RegisterListFunction("gih_test_relation", [](DDA::eBrowseItems& list, intptr_t, int) { list.Add("neutral"); });
  EXPECT_EQ(Texts(DDA::GetValueList(hints, 0)), (std::vector<std::string>{"neutral"}));
}

TEST(ValueList, AnUnregisteredListFunctionWarnsAndGivesAnEmptyList) {
  // The warning comes once per name in the whole process: each run of this
  // test (a repeated run) asks for names of its own.
  static int runs = 0;
  const std::string run = std::to_string(++runs);
  const std::string name = "gih_nobody_registered_this_" + run;
  const std::string otherName = "gih_nor_this_" + run;
  // The log is opened before the first lookup, because the only warning for that name comes then.
  CoreTests::eFreshLog log;
  eParamHints hints;
  hints.SetListFunction(name.c_str(), 0);
  EXPECT_TRUE(DDA::GetValueList(hints, 0).Empty());
  EXPECT_NE(log.Content().find("List function \"" + name + "\" is not registered"), std::string::npos);
  EXPECT_EQ(DDA::FindListFunction(name.c_str()), nullptr);

  // Once per name, not once per value shown.
  const std::string upper = "GIH_Nobody_Registered_This_" + run;
  // Names differ here by case alone and count as one, so these three lookups add no warning.
  hints.SetListFunction(upper.c_str(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(DDA::GetValueList(hints, 0).Empty());
  eParamHints other;
  other.SetListFunction(otherName.c_str(), 0);
  DDA::GetValueList(other, 0);
  DDA::GetValueList(other, 0);
  const std::string content = log.Content();
  size_t lines = 0;
  for (size_t at = content.find("is not registered"); at != std::string::npos;
       at = content.find("is not registered", at + 1)) {
    ++lines;
  }
  // One warning belongs to `name` and one to `otherName`; the repeated lookups of either add none.
  EXPECT_EQ(lines, 2u);
}

}  // namespace
