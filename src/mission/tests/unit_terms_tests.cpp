/*
 * Evaluates the mission terms on units against a small world of actors and checks three things
 * about them: the answer, the descriptive text and the block they write. A test makes its actors,
 * points the term's selectors at their mission ids, sets the term's fields and asks for a fresh
 * answer. What the terms learn from sensors and inventories comes from calls that the test binds
 * to lambdas. Those bindings are global, so the tear-down takes them off again. Blocks are read
 * and written through small owner objects, which lets a test compare the packed text literally.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/shared_buffer.h"
#include "entity/placement/placer.h"
#include "mission/command_context.h"
#include "mission/objects/vars.h"
#include "mission/selection/selection_standard.h"
#include "mission/squad_services.h"
#include "mission/terms/unit_terms.h"
#include "mission/tests/unit_selection_fixture.h"
#include "mission/unit_services.h"
#include "testsupport/core/log_capture.h"

namespace {

using Helper::eSelector;
using Helper::Selection::eASE_Standart;
using MissionTests::eActorEntity;

// Points a standard selection at the actors of the ids.
void Pick(eSelector& selector, const Helper::eMids& ids) {
  // The cast is unchecked, so the selector must still have its standard engine; one whose block
  // chose the advanced source must not come here. The assignment replaces the whole id list and
  // leaves the engine's other properties, such as the amount, as they were.
  static_cast<eASE_Standart*>(selector.GetEngine())->mids = ids;
}

// A buffer whose c_str() is null becomes an empty string, because building a std::string from a
// null pointer is undefined.
std::string TextOf(Helper::eTerm& term) {
  SharedBuffer text;
  term.GetDescription(text);
  return text.c_str() ? text.c_str() : "";
}

// The cache is cleared first because the tests change fields, positions and sensor memory between
// calls on the same term; a kept answer could otherwise hide the change. The default context names
// no unit.
bool Holds(Helper::eTerm& term, const Helper::eCommandContext& context = {}) {
  term.ClearCache();
  return term.Evaluate(context);
}

class UnitTerms : public MissionTests::eUnitWorld {
 protected:
  // The bound lambdas capture actor pointers of the running test, so they have to go before the
  // next test starts. This runs after every test of the fixture, including those that bound none
  // of these calls, and the fixture's own tear-down follows last.
  void TearDown() override {
    Helper::SensorCalls().getMemory.Unbind();
    Helper::InventoryCalls().getBoxItems.Unbind();
    Helper::InventoryCalls().getHolderItem.Unbind();
    Helper::InventoryCalls().getHolderItems.Unbind();
    eUnitWorld::TearDown();
  }
  // A vehicle (actor) with two inside places.
  eActorEntity* Vehicle(uint16_t mid) {
    // A soldier becomes a vehicle here simply by getting a placer. The places are added in the
    // order of the list, and the crew test takes and frees the one with index 0.
    eActorEntity* vehicle = Soldier(mid, 0, 0);
    Entity::ePlacer& placer = vehicle->CreatePlacer();
    for (const char* name : {"driver", "gunner"}) {
      Entity::ePlacer::ePlace place;
      place.name = eTag(name);
      placer.AddPlace(place);
    }
    return vehicle;
  }
};

TEST_F(UnitTerms, EntitiesComparesTheCountWithAVariableValue) {
  Soldier(1, 0, 0);
  Soldier(2, 0, 0);
  Helper::eTerm_entities term;
  const struct {
    Helper::eMids ids;
    int32_t op;
    const char* value;
    bool holds;
  } cases[] = {
      {{1, 2}, Helper::eVar::CmpGreater, "0", true},      {{9}, Helper::eVar::CmpGreater, "0", false},
      {{9}, Helper::eVar::CmpEqual, "0", true},           {{1}, Helper::eVar::CmpEqual, "0", false},
      {{1, 2}, Helper::eVar::CmpGreaterEqual, "2", true}, {{9}, Helper::eVar::CmpEqual, "ghost$", false},
  };
  // Ids 1 and 2 exist, so they count 2, while 9 names no actor and counts 0. The last case shows
  // that a missing variable is not read as zero: 0 == 0 would hold, yet the comparison with
  // "ghost$" is false.
  for (const auto& c : cases) {
    Pick(term.selector, c.ids);
    term.op = c.op;
    term.value = c.value;
    EXPECT_EQ(Holds(term), c.holds) << c.value << " " << c.op;
  }

  // The selection's amount is hidden: neither shown nor written, but applied.
  MissionTests::eBlockOwner<Helper::eTerm_entities> owner;
  Pick(owner.held.selector, {1, 2});
  // Two ids are picked but the amount is one, so the count the term compares is 1. The "== 1"
  // check below passes only because the amount is applied.
  static_cast<eASE_Standart*>(owner.held.selector.GetEngine())->amount.value = eRandomParameter(1, 0);
  // The default comparison, "> 0", appears in the description but not in the block; the count part
  // is written once operator and value have been changed.
  EXPECT_EQ(owner.Packed(), "{selector{mids 1 2}}");
  EXPECT_EQ(TextOf(owner.held), "[1 2] > 0");
  owner.held.op = Helper::eVar::CmpEqual;
  owner.held.value = "1";
  EXPECT_TRUE(Holds(owner.held));
  EXPECT_EQ(owner.Packed(), "{selector{mids 1 2}}{count{op \"==\"}{value 1}}");
  // Older files hold the selection's properties in the term's own block.
  MissionTests::eBlockOwner<Helper::eTerm_entities> old;
  // Reading accepts the flat form, but writing nests the ids under "selector", so such a file
  // changes its form when it is saved again.
  old.Unpacked("{mids 2}{count{op \"==\"}{value \"1\"}}");
  EXPECT_TRUE(Holds(old.held));
  EXPECT_EQ(old.Packed(), "{selector{mids 2}}{count{op \"==\"}{value 1}}");
}

TEST_F(UnitTerms, NearMeasuresBetweenBoundingSpheres) {
  Soldier(1, 0, 0);
  eActorEntity* other = Soldier(2, 0, 0);
  Helper::eTerm_near term;
  Pick(term.units, {1});
  Pick(term.nearTo, {2});
  // Both radii are 10; a metre is 20 units.
  const struct {
    float metres;
    float apart;
    bool holds;
  } cases[] = {{0, 19, true}, {0, 20, false}, {0, 35, false}, {1, 39, true}, {1, 40, false}};
  // The gap is the distance between the centres less both radii, and it must be strictly below the
  // limit. At 1 m the limit is 20 units: 39 apart leaves a gap of 19 and holds, 40 leaves 20 and
  // does not. At 0 m the spheres must overlap, so 19 holds and 20 fails.
  for (const auto& c : cases) {
    Mat34 world = Mat34::Identity;
    world.T = Vec3(c.apart, 0, 0);
    other->MoveOwner(world);
    term.distance = c.metres;
    EXPECT_EQ(Holds(term), c.holds) << c.metres << " m, " << c.apart << " apart";
  }
  // Without collision volumes nothing is near with high precision.
  term.highPrecision = true;
  EXPECT_FALSE(Holds(term));
  // The trailing 1 is the distance left over from the last case of the table.
  EXPECT_EQ(TextOf(term), "[1] [2] 1");
  Pick(term.nearTo, {9});
  term.highPrecision = false;
  EXPECT_FALSE(Holds(term));
}

TEST_F(UnitTerms, CrewCountsSelectedUnitsInTheCrewPlaces) {
  eActorEntity* vehicle = Vehicle(10);
  eActorEntity* aboard = Human(1, 0, 0);
  Human(2, 0, 0);
  // The rest of the test rests on unit 1 sitting in the vehicle, so a failure here ends it at
  // once. Unit 2 stays outside throughout.
  ASSERT_TRUE(vehicle->GetPlacer().TakePlace(aboard, 0));
  // A unit inside is inactive; the standard engine still picks it by its
  // mission id, and so does the advanced one.
  EXPECT_TRUE(aboard->HasState(eEntity::StateHidden));
  MissionTests::eBlockOwner<Helper::eTerm_crew> standard;
  standard.Unpacked("{vehicle 10}{units {mids 1}}");
  EXPECT_TRUE(Holds(standard.held));
  MissionTests::eBlockOwner<Helper::eTerm_linked> linkedByMid;
  linkedByMid.Unpacked("{source {mids 1}}{destination {mids 10}}");
  EXPECT_TRUE(Holds(linkedByMid.held));
  MissionTests::eBlockOwner<Helper::eTerm_crew> both;
  // By default every selected unit has to be aboard: 1 is and 2 is not, so the term is false. With
  // atLeastOne set, unit 1 alone is enough.
  both.Unpacked("{vehicle 10}{units {source advanced}{group {select {mids {mids 1 2}}}}}");
  EXPECT_FALSE(Holds(both.held));
  both.held.atLeastOne = true;
  EXPECT_TRUE(Holds(both.held));
  MissionTests::eBlockOwner<Helper::eTerm_crew> one;
  one.Unpacked("{vehicle 10}{units {source advanced}{group {select {mids {mids 1}}}}}");
  EXPECT_TRUE(Holds(one.held));
  EXPECT_EQ(TextOf(one.held), "V[10] [*1]");
  // A vehicle id that names no actor (destroyed and gone) is false.
  one.held.vehicle = {99};
  EXPECT_FALSE(Holds(one.held));
  // The vehicle by its selection.
  one.held.vehicle.clear();
  Pick(one.held.vehicleSelector, {10});
  EXPECT_TRUE(Holds(one.held));
  EXPECT_EQ(TextOf(one.held), "[10] [*1]");

  // Linked: the rider's parent is the vehicle; a default selection is false.
  MissionTests::eBlockOwner<Helper::eTerm_linked> linked;
  linked.Unpacked("{source {source advanced}{group {select {mids {mids 1}}}}}");
  EXPECT_FALSE(Holds(linked.held));
  Pick(linked.held.destination, {10});
  EXPECT_TRUE(Holds(linked.held));
  MissionTests::eBlockOwner<Helper::eTerm_linked> walker;
  walker.Unpacked("{source {mids 2}}{destination {mids 10}}");
  EXPECT_FALSE(Holds(walker.held));
  // Undoes the TakePlace above, so that the place no longer holds the rider when the tear-down
  // begins.
  vehicle->GetPlacer().FreePlace(0);
}

TEST_F(UnitTerms, SightingsAreReadFromTheSensorsMemory) {
  eActorEntity* watcher = Soldier(1, 0, 0);
  eActorEntity* seen = Soldier(2, 1000, 0);  // 50 m away
  static std::vector<Helper::eSensorEntry> s_memory[4];
  // The lists are static, which lets the lambda below use them while capturing only the watcher.
  // They would also keep their entries if the test ran twice in one process, hence the clearing.
  for (auto& list : s_memory) list.clear();
  Helper::SensorCalls().getMemory.Bind([watcher](const eGameEntity* unit, int32_t list) {
    return unit == watcher ? s_memory[list] : std::vector<Helper::eSensorEntry>{};
  });
  // The sighting goes into list 2, the one the see_actors term reads here; see_enemy looks at list
  // 1 further down.
  s_memory[2].push_back({seen->AsActor(), Helper::eSensorCalls::StatePerceived, Helper::eSensorCalls::FlagUnit});

  Helper::eTerm_see_actors term;
  Pick(term.selector, {1});
  Pick(term.enemy, {2});
  const struct {
    Helper::eTerm_see_actors::eDistance mode;
    float lower, upper;
    bool holds;
  } cases[] = {
      {Helper::eTerm_see_actors::DistanceNone, 0, 0, true},
      {Helper::eTerm_see_actors::DistanceFarThan, 0, 50, true},
      {Helper::eTerm_see_actors::DistanceFarThan, 0, 51, false},
      {Helper::eTerm_see_actors::DistanceNearThan, 50, 0, true},
      {Helper::eTerm_see_actors::DistanceNearThan, 49, 0, false},
      {Helper::eTerm_see_actors::DistanceInRange, 50, 60, true},
      {Helper::eTerm_see_actors::DistanceInRange, 51, 60, false},
  };
  // The far mode takes its metres from upper and the near mode from lower. Limits are inclusive:
  // the unit is 1000 / 20 = 50 m away, so far than 50 and near than 50 both hold, while 51 and 49
  // fail. The range 50 to 60 holds for the same reason and 51 to 60 does not.
  for (const auto& c : cases) {
    term.mode = c.mode;
    term.lower = c.lower;
    term.upper = c.upper;
    EXPECT_EQ(Holds(term), c.holds) << c.mode << " " << c.lower << " " << c.upper;
  }
  EXPECT_EQ(TextOf(term), "A [2] [1]");
  // Only units of the second selection count.
  Pick(term.enemy, {1});
  EXPECT_FALSE(Holds(term));

  // An enemy is one perceived as hostile in the second list.
  Helper::eTerm_see_enemy enemy;
  Pick(enemy.selector, {1});
  // List 1 is still empty, and the sighting in list 2 does not count for this term.
  EXPECT_FALSE(Holds(enemy));
  s_memory[1].push_back({seen->AsActor(), Helper::eSensorCalls::StatePerceived, Helper::eSensorCalls::FlagUnit});
  EXPECT_FALSE(Holds(enemy));
  s_memory[1].back().state |= Helper::eSensorCalls::StateEnemy;
  EXPECT_TRUE(Holds(enemy));
  // The entry is still perceived and hostile, but without the unit flag it no longer counts; both
  // the state and the flag are needed.
  s_memory[1].back().flags = 0;
  EXPECT_FALSE(Holds(enemy));
}

TEST_F(UnitTerms, SightDistancesAreWrittenByMode) {
  MissionTests::eBlockOwner<Helper::eTerm_see_actors> owner;
  owner.held.mode = Helper::eTerm_see_actors::DistanceFarThan;
  owner.held.upper = 50;
  EXPECT_EQ(owner.Packed(), "{distance{mode far_than}{meters 50}}");
  MissionTests::eBlockOwner<Helper::eTerm_see_actors> read;
  // The single "meters" value lands in a field chosen by the mode, so reading far_than must fill
  // upper and leave lower at zero.
  read.Unpacked(owner.Packed());
  EXPECT_EQ(read.held.upper, 50.0f);
  EXPECT_EQ(read.held.lower, 0.0f);
  read.Unpacked("{distance{mode in_range}{min 5}{max 7}}");
  EXPECT_EQ(read.Packed(), "{distance{mode in_range}{min 5}{max 7}}");
}

TEST_F(UnitTerms, InventoryComparesWhatUnitsCarry) {
  eActorEntity* carrier = Soldier(1, 0, 0);
  // The carrier's box holds three grenades and a rifle with amount -1. The cases below expect that
  // negative amount to count as one piece, which gives 3 + 1 = 4 for an empty item name.
  Helper::InventoryCalls().getBoxItems.Bind([carrier](const eGameEntity* unit) {
    std::vector<Helper::eBoxItem> items(2);
    items[0].stuffTags.AddName("grenade");
    items[0].amount = 3;
    items[1].stuffTags.AddName("rifle");
    items[1].amount = -1;
    return unit == carrier ? items : std::vector<Helper::eBoxItem>{};
  });
  Helper::InventoryCalls().getHolderItem.Bind(
      [carrier](const eGameEntity* unit, const char* holder, Helper::eBoxItem& item) {
        if (unit != carrier || std::string(holder) != "hand_right") return false;
        item.stuffTags.AddName("pistol");
        item.amount = 1;
        return true;
      });
  // This goes through the getHolderItem binding when it is called, so both calls must be bound for
  // the all-holders cases.
  Helper::InventoryCalls().getHolderItems.Bind([carrier](const eGameEntity* unit) {
    std::vector<Helper::eBoxItem> items;
    Helper::eBoxItem item;
    if (unit != carrier || !Helper::InventoryCalls().getHolderItem(unit, "hand_right", item)) return items;
    items.push_back(item);
    return items;
  });
  Helper::eTerm_inventory term;
  Pick(term.selector, {1});
  using T = Helper::eTerm_inventory;
  const struct {
    T::eWhere where;
    const char* item;
    T::eCompare compare;
    int32_t amount;
    bool holds;
  } cases[] = {
      {T::WhereBox, "grenade", T::CompareLess, 3, true},        {T::WhereBox, "grenade", T::CompareLess, 2, false},
      {T::WhereBox, "grenade", T::CompareEqual, 3, true},       {T::WhereBox, "grenade", T::CompareGreater, 3, false},
      {T::WhereBox, "rifle", T::CompareEqual, 1, true},         {T::WhereBox, "", T::CompareEqual, 4, true},
      {T::WhereRightHand, "pistol", T::CompareEqual, 1, true},  {T::WhereRightHand, "rifle", T::CompareLess, 5, false},
      {T::WhereAllHolders, "pistol", T::CompareEqual, 1, true}, {T::WhereAllHolders, "", T::CompareEqual, 5, false},
  };
  // Less includes the limit, so three grenades pass at 3 and fail at 2, whereas greater is strict
  // and fails at 3. An item that is not found makes the term false even for less: no rifle in the
  // right hand fails against 5, although 0 is below it.
  for (const auto& c : cases) {
    term.where = c.where;
    term.item.FromString(c.item, ' ');
    term.compare = c.compare;
    term.amount = c.amount;
    EXPECT_EQ(Holds(term), c.holds) << c.where << " " << c.item << " " << c.compare << " " << c.amount;
  }
  EXPECT_EQ(TextOf(term), "[1]");
  // The space separates tags, so this sets two of them, and they come before the selection in the
  // description. An empty item, as the last case left it, adds nothing.
  term.item.FromString("rifle scope", ' ');
  EXPECT_EQ(TextOf(term), "rifle scope [1]");

  MissionTests::eBlockOwner<Helper::eTerm_inventory> owner;
  owner.held.where = T::WhereRightHand;
  owner.held.item.FromString("pistol", ' ');
  owner.held.compare = T::CompareLess;
  owner.held.amount = 2;
  const std::string packed = owner.Packed();
  EXPECT_EQ(packed, "{where \"right hand\"}{item \"pistol\"}{compare less}{amount 2}");
  MissionTests::eBlockOwner<Helper::eTerm_inventory> read;
  read.Unpacked(packed);
  EXPECT_EQ(read.Packed(), packed);
}

TEST_F(UnitTerms, AMissingSquadWarnsOnEveryTest) {
  // The capture has to exist before the first evaluation, since both warnings are counted at the
  // end.
  CoreTests::eConsoleLines lines({"con_warnings"});
  Helper::eTerm_waypoint_canmove term;
  term.who.type = Helper::eWaypointSelector::TypeSquad;
  term.who.squad = eTag("alpha");
  EXPECT_FALSE(Holds(term));
  EXPECT_FALSE(Holds(term));
  EXPECT_EQ(lines.Count("Squad \"alpha\" not found"), 2u);
  // Units without a route cannot move.
  Soldier(1, 0, 0);
  term.who.type = Helper::eWaypointSelector::TypeActor;
  Pick(term.who.selector, {1});
  EXPECT_FALSE(Holds(term));
}

TEST_F(UnitTerms, ArrivalTestsTheUnitOfTheContextAgainstItsFilter) {
  eActorEntity* arrived = Soldier(1, 0, 0);
  eActorEntity* other = Soldier(2, 0, 0);
  Helper::eTerm_arrival term;
  // A trigger's condition has no unit.
  EXPECT_FALSE(Holds(term));
  Helper::eCommandContext context;
  context.actor = other->AsActor();
  // An empty filter lets any unit of the context through.
  EXPECT_TRUE(Holds(term, context));
  auto* mids = new Helper::Selection::eSF_Mids;
  mids->mids = {1};
  term.filter.include.push_back(mids);
  EXPECT_FALSE(Holds(term, context));
  context.actor = arrived->AsActor();
  EXPECT_TRUE(Holds(term, context));
  EXPECT_EQ(TextOf(term), "+ " + mids->Describe());
  auto* excluded = new Helper::Selection::eSF_Mids;
  excluded->mids = {1};
  // Unit 1 is now in both lists, and the exclusion wins.
  term.filter.exclude.push_back(excluded);
  EXPECT_FALSE(Holds(term, context));
  EXPECT_EQ(TextOf(term), "+ " + mids->Describe() + " - " + excluded->Describe());
}

TEST_F(UnitTerms, KindsAreMadeByNameAndRoundTrip) {
  const struct {
    const char* kind;
    const char* block;
  } cases[] = {
      {"entities", "{selector{tag scout}}{count{op \"<<\"}{value \"n$\"}}"},
      {"near", "{units{mids 1}}{near_to{zone \"camp\"}}{distance 2.5}{high_precision}"},
      {"crew", "{vehicle 10 11}{units{mids 1 2}}{at_least_one}"},
      {"linked", "{source{mids 1}}{destination{source advanced}}"},
      {"see_enemy", "{mode off}{selector{player \"3\"}{relation enemy}}"},
      {"see_actors", "{selector{mids 1}}{enemy{type human}}{distance{mode near_than}{meters 20}}"},
      {"inventory", "{selector{state dead}}{where fuel}{item \"diesel\"}{amount 5}"},
      {"waypoint_canmove", "{who{type squad}{squad alpha}}"},
  };
  // Each block is input and expected output at once, so it must be spelled exactly as the writer
  // does it: same order of properties, same quoting, no blanks between them.
  for (const auto& c : cases) {
    std::unique_ptr<Helper::eTerm> term = Helper::CreateTerm(c.kind);
    ASSERT_NE(term, nullptr) << c.kind;
    EXPECT_STREQ(term->GetClassName(), c.kind);
    // The term's type is known only at run time, so this owner forwards to a pointer instead of
    // holding the object. The unique_ptr keeps ownership and outlives it.
    struct eTermOwner : DDA::eServer {
      void DDA_Handle() override { term->DDA_Handle(); }
      Helper::eTerm* term = nullptr;
    } owner;
    owner.term = term.get();
    IoTests::eTextReader reader(c.block);
    DDA::Unpack(owner, *reader);
    reader->Close();
    std::string packed = IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(owner, writer); });
    std::string flat;
    for (char ch : packed) {
      if (ch != '\r' && ch != '\n' && ch != '\t') flat += ch;
    }
    EXPECT_EQ(flat, c.block) << c.kind;
  }
  // Kinds are found regardless of case, and the term reports the name in its registered spelling.
  EXPECT_STREQ(Helper::CreateTerm("See_Actors")->GetClassName(), "see_actors");
  // The editor offers them in this order.
  const std::vector<std::string> order = {"entities",   "near",    "crew",      "linked",          "see_enemy",
                                          "see_actors", "arrival", "inventory", "waypoint_canmove"};
  std::vector<std::string> kinds;
  // Kinds outside the list above are skipped, so only the relative order of these nine is fixed. A
  // missing or repeated one still fails the comparison.
  for (const Helper::eTermKind& kind : Helper::TermKinds()) {
    if (std::find(order.begin(), order.end(), kind.name) != order.end()) kinds.push_back(kind.name);
  }
  EXPECT_EQ(kinds, order);
}

}  // namespace
