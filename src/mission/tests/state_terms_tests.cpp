// The condition terms on mission state: what each kind reads of the mission
// objects, when "rand" draws, and the written form of each kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "core/shared_buffer.h"
#include "dda/vector_requests.h"
#include "math/box3.h"
#include "mission/command_context.h"
#include "mission/helper_block.h"
#include "mission/objects/events.h"
#include "mission/objects/tasks.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/objects/vars.h"
#include "mission/objects/zone.h"
#include "mission/objects/zones.h"
#include "mission/terms/state_terms.h"
#include "mission/tests/selection_fixture.h"
#include "mission/tests/unit_selection_fixture.h"
#include "scene/files/scene_manager.h"
#include "scene/scene_storage.h"

namespace {

// Evaluate keeps its answer until the cache is cleared, so clearing first makes each call a fresh
// test. Without it, a second call on the same term would return the old answer even after its
// fields or the mission objects had changed.
bool StateHolds(Helper::eTerm& term) {
  term.ClearCache();
  return term.Evaluate(Helper::eCommandContext{});
}

// The buffer's text pointer can be null when nothing was written, and a std::string must not be
// built from null, so that case becomes "".
std::string StateTermText(Helper::eTerm& term) {
  SharedBuffer text;
  term.GetDescription(text);
  return text.c_str() ? text.c_str() : "";
}

// Holds a term's properties directly in its block.
struct eStateTermOwner : DDA::eServer {
  // Only a reference is kept, so the term has to outlive this owner.
  explicit eStateTermOwner(Helper::eTerm& held) : term(held) {}
  void DDA_Handle() override { term.DDA_Handle(); }
  // Packs through DDA_Handle, so the result is what the term itself writes. Line breaks and tabs
  // are then dropped so that the expected text fits on one line, while spaces stay because they
  // separate names from values.
  std::string Packed() {
    std::string text = IoTests::Written([this](eSDLWriter& writer) { DDA::Pack(*this, writer); });
    std::string flat;
    for (char c : text) {
      if (c != '\r' && c != '\n' && c != '\t') flat += c;
    }
    return flat;
  }
  Helper::eTerm& term;
};

class StateTerms : public MissionTests::eSelectionWorld {};

TEST_F(StateTerms, EventTriggerAndTaskTermsReadTheMissionObjects) {
  LoadHelpers(R"({event "alarm"} {event "quiet"}
                 {tasks {hold {state completed}} {open} {lost {state failed}} {later {state hidden}}}
                 {triggers {"gate"} {"door"}})");
  // Only "alarm" is set. "quiet" is declared but not set and "nowhere" is not declared at all, and
  // both have to read as false without an error.
  Helper::Events().Set(Helper::eRemapableId("alarm"), 1, 0.0f);
  Helper::Triggers().Find(eTag("gate"))->SetFlag(Helper::eTrigger::FlagOn, true);

  Helper::eTerm_event event;
  // The first element spells out std::pair so that the list has a type to deduce; the braced ones
  // after it convert to that type.
  for (const auto& [name, holds] : {std::pair{"alarm", true}, {"quiet", false}, {"nowhere", false}}) {
    event.id = Helper::eRemapableId(name);
    EXPECT_EQ(StateHolds(event), holds) << name;
  }
  Helper::eTerm_trigger trigger;
  for (const auto& [name, holds] : {std::pair{"gate", true}, {"door", false}, {"nowhere", false}}) {
    trigger.name = Helper::eRemapableId(name);
    EXPECT_EQ(StateHolds(trigger), holds) << name;
  }

  using Task = Helper::eTerm_task;
  // The state has to match exactly: "hold" is completed, so asking for shown fails, and "later" is
  // hidden, so it does not count as shown. StateNone fails even for a task that exists, and an
  // empty or unknown name fails with any state listed here.
  const struct {
    const char* name;
    int32_t state;
    bool holds;
  } tasks[] = {
      {"hold", Task::StateCompleted, true},  {"hold", Task::StateShown, false}, {"open", Task::StateShown, true},
      {"open", Task::StateCompleted, false}, {"lost", Task::StateFailed, true}, {"later", Task::StateShown, false},
      {"hold", Task::StateNone, false},      {"", Task::StateCompleted, false}, {"gone", Task::StateShown, false},
  };
  Task task;
  for (const auto& c : tasks) {
    task.name = Helper::eRemapableId(c.name);
    task.state = c.state;
    EXPECT_EQ(StateHolds(task), c.holds) << c.name << " " << c.state;
  }
}

TEST_F(StateTerms, RandDrawsAtStartAndResetOnly) {
  Helper::eTerm_rand term;
  // The draw is still 0 here, so -1 fails and 0 passes: the term holds while the draw is not above
  // the value, equality included.
  term.value = -1.0f;
  EXPECT_FALSE(StateHolds(term));
  term.value = 0.0f;
  EXPECT_TRUE(StateHolds(term)) << "before its first start the draw is 0";
  term.value = 1.0f;
  int held = 0;
  term.value = 0.5f;
  for (int i = 0; i < 400; ++i) {
    // Odd rounds call Start and even rounds Reset, 200 of each, so a draw missing from either one
    // would upset the count below.
    i % 2 ? term.Start() : term.Reset();
    const bool first = StateHolds(term);
    // StateHolds clears the cache, so this second test really compares again. The same answer
    // shows that the drawn number stays put between starts.
    EXPECT_EQ(StateHolds(term), first) << "no draw between starts";
    EXPECT_GE(term.drawn, 0.0f);
    EXPECT_LT(term.drawn, 1.0f);
    held += first;
  }
  // With an even spread over 0 to 1, about 200 of the 400 draws fall at or below 0.5, with a
  // standard deviation of 10. The bounds lie five deviations away on either side, so a chance
  // failure is very unlikely.
  EXPECT_GT(held, 150);
  EXPECT_LT(held, 250);
  term.value = 1.0f;
  // The draw stays below 1, so a value of 1 holds whatever this start draws.
  term.Start();
  EXPECT_TRUE(StateHolds(term));
}

TEST_F(StateTerms, CmpIComparesResolvedIntegerValues) {
  LoadHelpers("{vars {kills}}");
  // A text ending in "$" names a variable and the plain digits are literals. "kills" has no value
  // set and reads as 0. "ghost$" is not declared and makes the term false on either side, even
  // against "0", so a missing variable is not the same as a zero one.
  const struct {
    const char* var;
    int32_t op;
    const char* value;
    bool holds;
  } cases[] = {
      {"5", Helper::eVar::CmpGreater, "3", true},      {"3", Helper::eVar::CmpGreater, "5", false},
      {"kills$", Helper::eVar::CmpEqual, "0", true},   {"kills$", Helper::eVar::CmpGreater, "3", false},
      {"3", Helper::eVar::CmpGreater, "kills$", true}, {"ghost$", Helper::eVar::CmpEqual, "0", false},
      {"4", Helper::eVar::CmpEqual, "ghost$", false},  {"0", Helper::eVar::CmpGreaterEqual, "kills$", true},
  };
  Helper::eTerm_cmp_i term;
  for (const auto& c : cases) {
    term.SetVar(c.var);
    term.op = c.op;
    term.SetValue(c.value);
    EXPECT_EQ(StateHolds(term), c.holds) << c.var << " " << c.op << " " << c.value;
  }
  // The term still carries the last row of the table, which is where this text comes from.
  EXPECT_EQ(StateTermText(term), "0 >= kills$");
}

TEST_F(StateTerms, CmpIFollowsVariablesThatComeGoAndAreRenamedBetweenTests) {
  Helper::eTerm_cmp_i term;
  term.SetVar("kills$");
  term.op = Helper::eVar::CmpEqual;
  term.SetValue("5");
  EXPECT_FALSE(StateHolds(term)) << "no such variable yet";
  // FindOrCreate hands back the base type, so the cast relies on the mission variables being
  // integers.
  auto* kills = static_cast<Helper::eVarInt*>(Helper::Vars().FindOrCreate("kills", nullptr));
  kills->SetValue(5);
  EXPECT_TRUE(StateHolds(term)) << "a variable added since the last test is found";
  kills->SetValue(4);
  EXPECT_FALSE(StateHolds(term)) << "the value is read at every test";

  DDA::ePath path;
  // "kills" is the only variable so far, hence index 0.
  path.Push("kills", 0);
  path.SetGroup(false);
  ASSERT_TRUE(DDA::RenameVectorItem(Helper::Vars(), path, "deaths", false));
  // The renamed variable keeps its value of 4 under "deaths", while the term still asks for
  // "kills$" and now finds nothing.
  EXPECT_FALSE(StateHolds(term)) << "renamed away";
  auto* again = static_cast<Helper::eVarInt*>(Helper::Vars().FindOrCreate("kills", nullptr));
  again->SetValue(5);
  EXPECT_TRUE(StateHolds(term));
  // "deaths$" is 4 and the other side is still "5", so this fails on the value and not on a
  // missing name. Setting the right side to "4" then makes it hold.
  term.SetVar("deaths$");
  EXPECT_FALSE(StateHolds(term)) << "a new text is read again";
  term.SetValue("4");
  EXPECT_TRUE(StateHolds(term));

  DDA::ePath deaths;
  deaths.Push("deaths", 0);
  deaths.SetGroup(false);
  ASSERT_TRUE(DDA::DeleteVectorItem(Helper::Vars(), deaths));
  // The test before this one found "deaths", so anything the term remembered about it is stale now
  // and must not be followed.
  EXPECT_FALSE(StateHolds(term)) << "a deleted variable is not read (under ASan: no use after free)";
}

TEST_F(StateTerms, MinedMeasuresAFieldOverTheZone) {
  // The field scans the area storage for mines.
  Scene::GetSpatialStorage(0).Init(Box3(Vec3(-1000, -1000, -100), Vec3(1000, 1000, 100)));
  LoadHelpers(R"({zone "circle" {Name "field"} {position 0 0 0} {Radius 100}})");
  Helper::eTerm_mined term;
  term.player = 1;
  // The infill is a percentage held as text, and the mined share must be strictly above it: the
  // empty field's 0 is more than -1 but not more than 50. An unknown zone fails even with -1.
  const struct {
    const char* zone;
    const char* infill;
    bool holds;
  } cases[] = {
      {"field", "", false},    // not every cell holds a mine
      {"field", "50", false},  // none is mined
      {"field", "-1", true},   // 0 % is more than -1 %
      {"nowhere", "-1", false},
  };
  for (const auto& c : cases) {
    term.zone = Helper::eRemapableId(c.zone);
    term.infill = c.infill;
    EXPECT_EQ(StateHolds(term), c.holds) << c.zone << " " << c.infill;
  }
  // The area storage is reached through a global call, so it is emptied here before other tests
  // use it.
  Scene::GetSpatialStorage(0).Clear();
}

TEST_F(StateTerms, SignalReadsTheZonesRecordAndClearsItWhole) {
  LoadHelpers(R"({zone "circle" {Name "yard"} {position 0 0 0} {Radius 100}})");
  Helper::eZone* yard = Helper::eZones::Instance().Find(Helper::eRemapableId("yard"));
  ASSERT_NE(yard, nullptr);
  Helper::eTerm_signal term;
  term.zone = Helper::eRemapableId("yard");
  // The unknown word "bogus" adds no bit and does not spoil the others, so the mask is 4 + 32 =
  // 36.
  term.signals = Helper::eTerm_signal::MaskOfText("shot bogus explosion");
  EXPECT_EQ(term.signals, (1u << 2) | (1u << 5));
  EXPECT_FALSE(StateHolds(term)) << "no zone before the start";
  // Start finds the zone and gives it the term's mask to listen for. Before that the term has no
  // zone to read, and its tests fail.
  term.Start();
  EXPECT_EQ(yard->listenMask, term.signals);
  yard->receivedMask = 1u << 1;  // movement only
  EXPECT_FALSE(StateHolds(term));
  // The record is 2 + 4 = 6, which shares bit 4 with the term's mask of 36, so the term holds.
  yard->receivedMask = (1u << 1) | (1u << 2);
  EXPECT_TRUE(StateHolds(term));
  EXPECT_EQ(yard->receivedMask, 0u) << "every kind is cleared, not only the term's";
  // With the reset off the record is left alone, so one signal satisfies two fresh tests in a row.
  term.resetSignals = false;
  yard->receivedMask = 1u << 5;
  EXPECT_TRUE(StateHolds(term));
  EXPECT_TRUE(StateHolds(term));
  EXPECT_EQ(StateTermText(term), "[shot explosion] Z:yard");
}

TEST_F(StateTerms, NoSideNeverHolds) {
  Helper::eTerm_side term;
  EXPECT_FALSE(StateHolds(term));
  term.side = 1;
  // A side is chosen now, but without a scene manager there is nothing to compare it with, so the
  // answer stays false.
  EXPECT_FALSE(StateHolds(term)) << "no scene manager";
}

TEST_F(StateTerms, DifficultyHoldsAtTheManagersLevelOnly) {
  Helper::eTerm_difficulty term;
  EXPECT_FALSE(StateHolds(term)) << "no scene manager";
  Scene::eManager* manager = Scene::CreateManager("editor", true);
  ASSERT_NE(manager, nullptr);
  const struct {
    const char* managers;
    const char* terms;
    bool holds;
  } cases[] = {
      {"", "", true}, {"", "hard", false}, {"hard", "hard", true}, {"hard", "", false}, {"hard", "easy", false}};
  // The two levels must be equal, and empty counts as a level of its own: it matches empty but not
  // "hard".
  for (const auto& c : cases) {
    manager->SetDifficulty(eTag(c.managers));
    term.level = eTag(c.terms);
    EXPECT_EQ(StateHolds(term), c.holds) << c.managers << " / " << c.terms;
  }
  // The manager is global, and other tests here expect none to be set.
  Scene::SetManager(nullptr);
}

TEST_F(StateTerms, EachKindWritesWhatDiffersFromItsDefaults) {
  // Each row gives the kind, the text read in, the text written back and the description. The rows
  // show that an event id comes back in lower case, signal names in a fixed order whatever order
  // they were read in, and the side "-" as nothing at all. "rand" writes its value and "cmp_i" its
  // operator even when the input left them out.
  const struct {
    const char* kind;
    const char* text;
    const char* packed;
    const char* shown;
  } cases[] = {
      {"event", "{id \"Alarm\"}", "{id \"alarm\"}", "alarm"},
      {"trigger", "{name \"gate\"}", "{name \"gate\"}", "\"gate\""},
      {"rand", "", "{value 1}", "<< 1"},
      {"rand", "{value 0.25}", "{value 0.25}", "<< 0.25"},
      {"task", "{name \"hold\"}", "{name \"hold\"}", "\"hold\" [C]"},
      {"task", "{name \"hold\"} {state \"shown\"}", "{name \"hold\"}{state shown}", "\"hold\" [S]"},
      {"cmp_i", "{var \"kills\"} {value \"3\"}", "{var kills}{op \">\"}{value 3}", "kills > 3"},
      {"signal", "{zone \"yard\"} {signals \"hit shot\"} {reset_signals 0}",
       "{zone \"yard\"}{signals \"shot hit\"}{reset_signals 0}", "[shot hit] Z:yard"},
      {"difficulty", "{level \"hard\"}", "{level hard}", "hard"},
      {"difficulty", "", "", ""},
      {"side", "{side \"germany\"}", "{side germany}", "germany"},
      {"side", "{side \"-\"}", "", ""},
      {"mined", "{type \"antipersonnel\"} {zone \"field\"} {infill \"50\"}",
       "{type antipersonnel}{zone \"field\"}{infill 50}", ""},
  };
  for (const auto& c : cases) {
    // The term is made by its kind name and declared before the owner that refers to it, so the
    // owner is destroyed first.
    std::unique_ptr<Helper::eTerm> term = Helper::CreateTerm(c.kind);
    eStateTermOwner owner(*term);
    MissionTests::ReadInto(owner, c.text);
    EXPECT_EQ(owner.Packed(), c.packed) << c.kind;
    EXPECT_EQ(StateTermText(*term), c.shown) << c.kind;
  }
}

}  // namespace
