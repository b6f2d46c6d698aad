// Mission variables: the arithmetic with its wrap and refused divisions, the
// comparisons, the references by name, functor and constant, the editor's
// value lists, and the "vars" block in its value modes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dda/value_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/objects/vars.h"
#include "mission/search.h"
#include "mission/terms/var_reference.h"
#include "mission/tests/helper_block_text.h"
#include "mission/text_builder.h"
#include "scene/play_flag.h"
#include "scene/scene_record.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::eVar;
using Helper::eVarInt;
using Helper::eVarReference;

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

class Vars : public testing::Test {
 protected:
  // The variables and the manager probe are global; without this a test would start with the
  // previous one's variables and playing state.
  void TearDown() override {
    Helper::Vars().Clear();
    Scene::SetManagerProbe(nullptr);
  }

  // Sets the variable of that name, creating it if needed. The cast is unchecked and expects an
  // integer variable. The reference is good only until the variables are cleared.
  static eVarInt& Make(const char* name, int32_t value) {
    auto* var = static_cast<eVarInt*>(Helper::Vars().FindOrCreate(name, nullptr));
    var->SetValue(value);
    return *var;
  }
  // The probe captures nothing and reads the static flag each time it is asked, so the flag can
  // change without a new probe.
  static void Play(bool on) {
    g_playing = on;
    Scene::SetManagerProbe([](Scene::eManagerFacts& facts) {
      facts.playing = g_playing;
      return true;
    });
  }
  static std::string SaveMission() {
    return IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMission); });
  }
  static void LoadBlock(const std::string& text) { MissionTests::LoadHelperBlock(text); }

  static inline bool g_playing = false;
};

TEST_F(Vars, ArithmeticWrapsAtThirtyTwoBitsAndRefusesImpossibleDivisions) {
  struct eCase {
    int32_t op;
    int32_t v;
    int32_t w;
    int32_t result;
    bool warned;
  };
  const eCase cases[] = {
      {eVar::ModAssign, 4, 9, 9, false},    {eVar::ModAdd, kMax, 1, kMin, false},   {eVar::ModSub, 7, 10, -3, false},
      {eVar::ModSub, kMin, 1, kMax, false}, {eVar::ModMul, 65536, 65536, 0, false}, {eVar::ModDiv, -7, 2, -3, false},
      {eVar::ModDiv, 7, 0, 7, true},        {eVar::ModDiv, kMin, -1, kMin, true},   {9, 5, 3, 5, false},
  };
  eVarInt& v = Make("v", 0);
  eVarInt w;
  // Adding 1 to the maximum gives the minimum, and 65536 * 65536 is 2^32, which wraps to 0.
  // Division truncates towards zero, so -7 / 2 is -3. Dividing by zero, or the minimum by -1,
  // whose result 2^31 does not fit, warns and keeps the value. The unknown operator 9 keeps it
  // silently. Modify returns true in all these cases.
  for (const eCase& c : cases) {
    // A new capture for each case, so that the count covers that case alone.
    CoreTests::eWarnings warnings;
    v.SetValue(c.v);
    w.SetValue(c.w);
    EXPECT_TRUE(v.Modify(c.op, &w)) << c.op;
    EXPECT_EQ(v.GetValue(), c.result) << c.op << " " << c.v << " " << c.w;
    EXPECT_EQ(warnings.Count("Variable v: division not possible"), c.warned ? 1u : 0u) << c.v << " / " << c.w;
  }
  // No operand: refused, the value stays.
  v.SetValue(3);
  EXPECT_FALSE(v.Modify(eVar::ModAdd, nullptr));
  EXPECT_EQ(v.GetValue(), 3);
}

TEST_F(Vars, ComparisonsFollowTheirOperatorAndRefuseUnknownOnes) {
  eVarInt a;
  eVarInt b;
  a.SetValue(2);
  b.SetValue(5);
  // Indexed by operator number, for 2 on the left and 5 on the right.
  const bool expected[] = {false, true, true, true, false, false};
  for (int32_t op = 0; op < 6; ++op) EXPECT_EQ(a.Compare(op, &b), expected[op]) << eVar::kCmpOpNames[op];
  // Operator 6 lies just past the named ones and is false, as is a comparison without an operand.
  EXPECT_FALSE(a.Compare(6, &b));
  EXPECT_FALSE(a.Compare(eVar::CmpEqual, nullptr));
}

TEST_F(Vars, ReferencesNameVariablesFunctorsAndConstants) {
  eVarInt& count = Make("count", 41);
  // A variable may have a name made of digits; the "$" is what makes "12$" a reference to it and
  // not the constant 12.
  eVarInt& twelve = Make("12", 12);
  EXPECT_EQ(eVarReference("CoUnT$").Resolve(), &count);
  EXPECT_EQ(eVarReference("12$").Resolve(), &twelve);
  EXPECT_EQ(eVarReference("other$").Resolve(), nullptr);

  struct eConstant {
    const char* text;
    int32_t value;
  };
  // Text without a usable marker is a constant: hexadecimal and negative numbers are read, and
  // anything that is no number gives 0. So does a lone "$" or "@", which has no name before it.
  // The last entry is a functor, and it yields 0 here.
  for (const eConstant c : {eConstant{"0x10", 16}, eConstant{"-7", -7}, eConstant{"$", 0}, eConstant{"@", 0},
                            eConstant{"abc", 0}, eConstant{"players:count@", 0}}) {
    const eVar* var = eVarReference(c.text).Resolve();
    ASSERT_NE(var, nullptr) << c.text;
    EXPECT_EQ(static_cast<const eVarInt*>(var)->GetValue(), c.value) << c.text;
  }

  // Constants share one temporary: the first result now holds the second.
  const auto* five = static_cast<const eVarInt*>(eVarReference("5").Resolve());
  // A caller that needs two constants must copy the first value before resolving the second.
  eVarReference("6").Resolve();
  EXPECT_EQ(five->GetValue(), 6);

  CoreTests::eWarnings warnings;
  // Unlike plain text that is no number, an unknown functor gives no variable at all, and it
  // warns.
  EXPECT_EQ(eVarReference("nosuch@").Resolve(), nullptr);
  EXPECT_EQ(warnings.Count("Unknown var functor nosuch"), 1u);
}

TEST_F(Vars, TheVisitorSeesAndRenamesAReferenceAndTheEditorShowsIt) {
  struct eRename : Helper::eSearch {
    void VisitVar(Helper::eRemapableId& name) override {
      seen.push_back(name.GetText());
      name.SetText("total$");
    }
    std::vector<std::string> seen;
  } rename;
  eVarReference reference("Count$");
  // The visitor is handed the name in lower case with its "$", and the name it sets is written
  // back into the reference.
  reference.Visit(rename);
  EXPECT_EQ(rename.seen, std::vector<std::string>{"count$"});
  EXPECT_EQ(reference.GetText(), "total$");

  eTextBuilder text;
  text.Word("set");
  reference.AppendText(text);
  EXPECT_EQ(text.Text(), "set total$");

  // A visitor that only looks leaves the designer's text as it was.
  Helper::eSearch look;
  eVarReference kept("Count$");
  kept.Visit(look);
  EXPECT_EQ(kept.GetText(), "Count$");
}

TEST_F(Vars, TheEditorListsOfferVariablesAndFunctors) {
  Make("b", 0);
  Make("a", 0);
  DDA::eBrowseItems list;
  // An empty entry comes first, then the variables in order of creation, not sorted: b was made
  // before a. The operand list has one entry more, the functor, placed ahead of the variables.
  Helper::eVars::ListVariables(list, 0, 0);
  ASSERT_EQ(list.Size(), 3u);
  EXPECT_STREQ(list.Text(0), "");
  EXPECT_STREQ(list.Text(1), "b$");
  EXPECT_STREQ(list.Text(2), "a$");
  list.Clear();
  Helper::eVars::ListOperands(list, 0, 0);
  ASSERT_EQ(list.Size(), 4u);
  EXPECT_STREQ(list.Text(1), "players:count@");
  EXPECT_STREQ(list.Text(3), "a$");
}

TEST_F(Vars, TheBlockKeepsValuesOnlyWhileTheMissionRunsAndInASavedGame) {
  Make("hits", 3);
  Make("zero", 0);
  Play(false);
  EXPECT_EQ(SaveMission(), "\r\n{vars\r\n\t{hits}\r\n\t{zero}\r\n}\r\n");
  Play(true);
  const std::string running = SaveMission();
  // While the mission runs only values other than 0 are written, so "zero" keeps its bare form.
  EXPECT_EQ(running, "\r\n{vars\r\n\t{hits\r\n\t\t{value 3}\r\n\t}\r\n\t{zero}\r\n}\r\n");

  // A mission file names its variables: they start at 0.
  Helper::Vars().Clear();
  // The playing flag is still on and the text does carry "value 3", yet the value is dropped; on
  // reading, loadingGame decides.
  LoadBlock(running);
  ASSERT_EQ(Helper::Vars().size(), 2u);
  EXPECT_EQ(Helper::Vars().FindVar("hits")->GetValue(), 0);

  // A saved game keeps them, and writes them back the same.
  Helper::Vars().Clear();
  // This flag is global, so it is set just around the load and reset at once.
  Scene::Record().loadingGame = true;
  LoadBlock(running);
  Scene::Record().loadingGame = false;
  EXPECT_EQ(Helper::Vars().FindVar("hits")->GetValue(), 3);
  EXPECT_EQ(SaveMission(), running);
  // The mode used for the saved game does not outlast the load.
  EXPECT_EQ(Helper::Vars().GetValueMode(), Helper::eVars::ModeNames);

  // The scene's tear-down deletes them.
  eEvent gone;
  gone.id = Helper::kEventWorldGone;
  Helper::Vars().HandleEvent(gone);
  EXPECT_TRUE(Helper::Vars().empty());
}

}  // namespace
