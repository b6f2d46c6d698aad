// The selector and the advanced engine: sources and their defaults, the
// pipeline of groups, sort and amount with the shared generator's draws,
// the texts, the stored form, the search visit and nested selections.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/random.h"
#include "entity/game_entity/linker.h"
#include "mission/command_context.h"
#include "mission/mission_command.h"
#include "mission/search.h"
#include "mission/selection/selection_advanced.h"
#include "mission/selection/selection_engine.h"
#include "mission/selection/selection_standard.h"
#include "mission/tests/selection_fixture.h"
#include "testsupport/core/log_capture.h"

namespace {

using Helper::eSelector;
using Helper::Selection::eASE_Custom;
using Helper::Selection::eSelectionList;
using MissionTests::eSelectorOwner;
using MissionTests::PackedText;
using MissionTests::ReadInto;

// Fixture of the selector tests. The tests turn rule text into a selector with Rule, run it with
// Selected and compare the mids of the result, so each expectation covers the reading as well as
// the run. Draws are counted on the random_ member, which the selections share; a test that
// depends on the drawn values seeds it first.
class Selector : public MissionTests::eSelectionWorld {
 protected:
  // The reference belongs to the engine the selector holds at that moment. A change of source
  // discards the engine's items, so call this again after SetSource instead of keeping the
  // reference.
  static eASE_Custom& Advanced(eSelector& selector) {
    auto* engine = dynamic_cast<eASE_Custom*>(selector.GetEngine());
    EXPECT_NE(engine, nullptr);
    return *engine;
  }
  static std::string Text(const eSelector& selector) {
    std::string text;
    selector.GetText(text);
    return text;
  }
  // Five soldiers 1-5 at x = 50, 40, 30, 20, 10 (so 5 is nearest the
  // origin).
  void FiveInALine() {
    // Ascending mids run against ascending distance from the origin, so a list left in gathering
    // order cannot pass for one sorted nearest first.
    for (uint16_t mid = 1; mid <= 5; ++mid) Soldier(mid, 60.0f - 10.0f * mid, 0.0f);
  }
};

// A command of the given kind and placement (the creation mode in bits 1-2).
class ePlacedCommand : public Helper::eCommand {
 public:
  ePlacedCommand(int32_t kind, uint32_t placement) : kind_(kind) {
    SetFlags(placement << Helper::eCommand::kPlacementShift);
  }
  const char* GetClassName() const override { return "placed"; }
  void Process(const Helper::eCommandContext&) override {}
  int32_t GetKind() const override { return kind_; }

 private:
  int32_t kind_;
};

// Follows one selector through its sources: the starting source is the default and writes no text,
// any other is written out, and the source alone decides whether there is an engine and of which
// class.
TEST_F(Selector, TheSourceDecidesTheEngineAndIsWrittenOnlyAwayFromTheDefault) {
  eSelectorOwner owner;
  EXPECT_NE(dynamic_cast<Helper::Selection::eASE_Standart*>(owner.selector.GetEngine()), nullptr);
  EXPECT_TRUE(owner.selector.IsDefault());
  EXPECT_EQ(PackedText(owner), "");

  // Names in any case; the engine exists before the items are read.
  ReadInto(owner, "{source ADVANCED} {group {select {mids {mids 1}}}}");
  EXPECT_EQ(owner.selector.GetSource(), Helper::SourceAdvanced);
  EXPECT_EQ(Advanced(owner.selector).items.size(), 1u);
  EXPECT_FALSE(owner.selector.IsDefault());
  EXPECT_NE(PackedText(owner).find("{source advanced}"), std::string::npos);

  // Back to the standard engine and again advanced: the items are gone.
  owner.selector.SetSource(Helper::SourceStandart);
  // Switching does not park the advanced engine for later. The second SetSource yields one without
  // items, although the group read above was there before the switch.
  owner.selector.SetSource(Helper::SourceAdvanced);
  EXPECT_TRUE(Advanced(owner.selector).items.empty());

  // "local" is the standard source; an unknown name leaves no engine.
  eSelectorOwner local(Helper::DomainEntities, Helper::SourceAdvanced);
  ReadInto(local, "{source local}");
  EXPECT_EQ(local.selector.GetSource(), Helper::SourceStandart);
  eSelectorOwner unknown;
  ReadInto(unknown, "{source sideways}");
  // The unknown name is stored as -1 rather than ignored, so the selector also stops being default
  // and does not fall back to the standard engine.
  EXPECT_EQ(unknown.selector.GetSource(), -1);
  EXPECT_EQ(unknown.selector.GetEngine(), nullptr);
  EXPECT_FALSE(unknown.selector.IsDefault());

  // Without a domain no engine is ever made.
  eSelector bare;
  bare.SetSource(Helper::SourceAdvanced);
  EXPECT_EQ(bare.GetEngine(), nullptr);
}

// InitFromCommand takes the domain from the command's kind and the source from its placement: 1
// gives the waypoint source, 2 the current one, 0 and 3 the standard one. The source so derived
// becomes the selector's own default, which is why IsDefault holds even for the waypoint and
// current rows.
TEST_F(Selector, ACommandsKindAndPlacementGiveTheDomainAndTheDefaultSource) {
  const struct {
    int32_t kind;
    uint32_t placement;
    int32_t domain;
    int32_t source;
    bool offersWaypoint;
  } cases[] = {
      {Helper::eCommand::KindGameEntity, 0, Helper::DomainEntities, Helper::SourceStandart, false},
      {Helper::eCommand::KindActor, 1, Helper::DomainActors, Helper::SourceWaypoint, true},
      {Helper::eCommand::KindActor, 2, Helper::DomainActors, Helper::SourceCurrent, false},
      {Helper::eCommand::KindOther, 3, 0, Helper::SourceStandart, false},
  };
  for (const auto& c : cases) {
    const ePlacedCommand command(c.kind, c.placement);
    eSelector selector;
    selector.InitFromCommand(&command);
    EXPECT_EQ(selector.GetDomain(), c.domain) << c.placement;
    EXPECT_EQ(selector.GetRequestedSource(), c.source) << c.placement;
    EXPECT_EQ(selector.GetSource(), c.source) << c.placement;
    // The offered sources form a bit mask indexed by the source's value. Waypoint is offered only
    // in the row with placement 1.
    EXPECT_EQ((selector.GetOfferedSources() & (1u << Helper::SourceWaypoint)) != 0, c.offersWaypoint);
    EXPECT_TRUE(selector.IsDefault()) << c.placement;
  }
  // A null command is accepted and leaves the selector with no source at all, not with the
  // standard one.
  eSelector untouched;
  untouched.InitFromCommand(nullptr);
  EXPECT_EQ(untouched.GetSource(), Helper::SourceNone);
}

// An engine with no items differs from one holding an empty group: the former selects nothing and
// reads "[Adv]", while "{group}" takes actors and reads "[]".
TEST_F(Selector, AnAdvancedEngineWithoutItemsSelectsNothing) {
  Soldier(1);
  auto owner = Rule("{source advanced}");
  EXPECT_TRUE(Selected(owner->selector).empty());
  EXPECT_EQ(Text(owner->selector), "[Adv]");
}

// An actor is left out only when it is both inactive and linked. Mid 9 is both and drops out; 11
// is merely inactive and 5 merely linked, so they stay. The soldiers are created as 7, 3, 9, 11,
// 5, so the expected 3, 5, 7, 11 can't be creation order.
TEST_F(Selector, AGroupWithoutGatherersTakesEveryActorButInactiveLinkedOnesInIdOrder) {
  Soldier(7);
  Soldier(3);
  eGameEntity* truck = Thing(0.0f, 0.0f);  // no actor: never gathered so
  MissionTests::eActorEntity* crew = Soldier(9);
  crew->SetInactive(true);
  crew->CreateLinker().SetLink(truck, Entity::eLinker::LinkInside);
  Soldier(11)->SetInactive(true);  // inactive but not linked: still there
  MissionTests::eActorEntity* towed = Soldier(5);
  towed->CreateLinker().SetLink(truck, Entity::eLinker::LinkHitched);  // linked but active

  auto owner = Rule("{source advanced} {group}");
  EXPECT_EQ(Mids(Selected(owner->selector)), (std::vector<int>{3, 5, 7, 11}));
}

// The first group gives 5, 3 and drops its repeated 3; the second adds 7 and skips the 3 already
// present. The result keeps the order of the rule's mids, not id order.
TEST_F(Selector, GroupsAndGatherersUniteWithoutDuplicatesAtTheFirstPosition) {
  for (uint16_t mid : {3, 5, 7}) Soldier(mid);
  auto owner = Rule("{source advanced} {group {select {mids {mids 5 3 3}}}} {group {select {mids {mids 7 3}}}}");
  EXPECT_EQ(Mids(Selected(owner->selector)), (std::vector<int>{5, 3, 7}));

  // What the list held before the run counts as gathered already.
  std::vector<eGameEntity*> out{Selected(owner->selector)[2]};
  // Select appends to the list it is given and does not clear it. The list starts with 7, so the
  // run adds 5 and 3 and passes over 7 when the second group offers it.
  owner->selector.Select(nullptr, out, false);
  EXPECT_EQ(Mids(out), (std::vector<int>{7, 5, 3}));
}

// Without a sort the amount shuffles first and then cuts, at one draw for each entry after the
// first: 4 for five entries. This holds even for amount 7, which cuts nothing. Amount 0 means no
// limit and draws nothing. A distance sort replaces the shuffle, so it costs no draws, and an
// explicit shuffle sort is not followed by a second one: 4 draws, not 8.
TEST_F(Selector, TheAmountKeepsARandomPartOrTheNearestWithTheDrawsOfAShuffle) {
  FiveInALine();
  const struct {
    const char* items;
    std::vector<int> kept;  // empty: the reference shuffle's first entries
    size_t size;
    uint32_t draws;
  } cases[] = {
      {"{amount 2}", {}, 2, 4},
      {"{amount 2} {sort {type entity} {entity {source advanced} {group {select {mids {mids 5}}}}}}", {5, 4}, 2, 0},
      {"{amount 2} {sort {type entity} {mode farthest} {entity {source advanced} {group {select {mids {mids 5}}}}}}",
       {1, 2},
       2,
       0},
      {"{amount 0}", {1, 2, 3, 4, 5}, 5, 0},
      {"{amount 7}", {}, 5, 4},
      {"{amount 2} {sort {type shuffle}}", {}, 2, 4},
  };
  for (const auto& c : cases) {
    auto owner = Rule(std::string("{source advanced} {group {select {mids {mids 1 2 3 4 5}}}} ") + c.items);
    // Seeded anew for every case, so each run begins at the same point as the reference generator
    // below. The draws are compared as a difference of counts, which leaves out whatever earlier
    // cases used.
    random_.SetSeed(777);
    const uint32_t before = random_.GetCount();
    const std::vector<int> mids = Mids(Selected(owner->selector));
    EXPECT_EQ(random_.GetCount() - before, c.draws) << c.items;
    ASSERT_EQ(mids.size(), c.size) << c.items;
    std::vector<int> expected = c.kept;
    if (expected.empty()) {
      // Position i swaps with (draw mod i), i from 1 up.
      eRandom reference;
      reference.SetSeed(777);
      std::vector<int> order{1, 2, 3, 4, 5};
      // The modulus is i, not i + 1, so an entry is never swapped with itself. The first step has
      // only index 0 to choose and always gives 2 1 3 4 5, yet it still uses up a draw. Changing
      // the modulus or skipping that step would shift the later results for the same seed.
      for (size_t i = 1; i < order.size(); ++i) std::swap(order[i], order[reference.Next() % i]);
      expected.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(c.size));
    }
    EXPECT_EQ(mids, expected) << c.items;
  }
}

// "{amount 3 2}" is a centre and a spread: 3 - 2 = 1 to 3 + 2 = 5, shown as (1 5). The upper end
// is exclusive, so 1 to 4 entries are kept. The 5 draws are one for the amount and 4 for shuffling
// five entries.
TEST_F(Selector, ASpreadAmountDrawsOnceAndNeverKeepsItsTop) {
  FiveInALine();
  auto owner = Rule("{source advanced} {group {select {mids {mids 1 2 3 4 5}}}} {amount 3 2}");
  EXPECT_EQ(Text(owner->selector), "[*1 2 3 4 5 ,(1 5)]");
  std::vector<int> seen(6, 0);
  for (uint32_t seed = 0; seed < 3000; ++seed) {
    // The multiplication wraps in 32 bits, and because the factor is odd, the 3000 seeds stay
    // distinct.
    random_.SetSeed(seed * 2654435761u);
    const uint32_t before = random_.GetCount();
    const size_t kept = Selected(owner->selector).size();
    EXPECT_EQ(random_.GetCount() - before, 5u);
    // Must stop the test, not just record a failure, since kept is the index into seen on the next
    // line.
    ASSERT_LT(kept, seen.size());
    ++seen[kept];
  }
  EXPECT_EQ(seen[0], 0);
  EXPECT_EQ(seen[5], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[4], 0);
}

// A selection holds at most one sort and one amount, while groups are separate entries. Reading
// another sort removes the old one and puts the new one last, after the amount, instead of taking
// over the old place.
TEST_F(Selector, ReadingASecondSortOrAmountReplacesTheFirst) {
  auto owner =
      Rule("{source advanced} {sort {type shuffle}} {group} {amount 2} {sort {type waypoint} {wpid \"gate\"}}");
  eASE_Custom& engine = Advanced(owner->selector);
  ASSERT_EQ(engine.items.size(), 3u);
  EXPECT_TRUE(engine.items[0]->IsGroup());
  EXPECT_EQ(engine.items[2], engine.items.GetSort());
  EXPECT_EQ(engine.items.GetSort()->type, Helper::Selection::eSort::TypeWaypoint);
  EXPECT_EQ(engine.items[1], engine.items.GetAmount());

  auto amounts = Rule("{source advanced} {amount 2} {amount {count 4}} {amount \"1 5\"}");
  eASE_Custom& counted = Advanced(amounts->selector);
  ASSERT_EQ(counted.items.size(), 1u);
  ASSERT_NE(counted.items.GetAmount(), nullptr);
  // The quoted "1 5" gives the two ends of the range, unlike the unquoted centre and spread: (1 +
  // 5) / 2 = 3 with 2 to either side.
  EXPECT_EQ(counted.items.GetAmount()->value, eRandomParameter(3.0f, 2.0f));

  DDA::eBrowseItems kinds;
  counted.items.ListNewItemNames(kinds);
  EXPECT_EQ(kinds.Size(), 2u);  // "group" and "sort": the amount exists
}

// Each of the four sorts lacks a point to measure from: an unknown waypoint, a nested selection
// that finds nobody, a waypoint source without a waypoint, and no type at all. The order 3 1 5
// puts x at 30, 50, 10, which is neither ascending nor descending, so any sorting would show.
TEST_F(Selector, AMissingSortTargetOrAnEmptyNestedResultLeavesTheOrder) {
  FiveInALine();
  LoadHelpers(R"({waypoints {"gate" {position 50 0 0}}})");
  for (const char* sort : {"{sort {type waypoint} {wpid \"nowhere\"}}",
                           "{sort {type entity} {entity {source advanced} {group {select {mids {mids 99}}}}}}",
                           "{sort {type entity} {entity {source waypoint}}}", "{sort}"}) {
    auto owner = Rule(std::string("{source advanced} {group {select {mids {mids 3 1 5}}}} ") + sort);
    EXPECT_EQ(Mids(Selected(owner->selector)), (std::vector<int>{3, 1, 5})) << sort;
  }
  auto gate = Rule("{source advanced} {group {select {mids {mids 3 5 1}}}} {sort {type WAYPOINT} {wpid \"gate\"}}");
  // With the gate at x = 50 the distances are 0 for mid 1, 20 for mid 3 and 40 for mid 5. The
  // type's name is read in any case.
  EXPECT_EQ(Mids(Selected(gate->selector)), (std::vector<int>{1, 3, 5}));
}

TEST_F(Selector, SortingByDistanceOrdersTiesTheSameWayForAnyComparison) {
  // 40 entities (parts above 16 are partitioned) on 8 distinct distances.
  std::vector<eGameEntity*> list;
  // Since 7 and 8 share no factor, i * 7 % 8 runs through all eight remainders, giving five
  // entities at each distance from 0 to 70.
  for (int i = 0; i < 40; ++i) list.push_back(Thing(static_cast<float>((i * 7) % 8) * 10.0f, 0.0f));
  auto distance = [](const eGameEntity* entity) { return entity->GetPosition().x; };

  eSelectionList nearest = list;
  Helper::Selection::SortByDistance(nearest, Vec3(0, 0, 0), Helper::Selection::SortNearest);
  EXPECT_TRUE(
      std::is_sorted(nearest.begin(), nearest.end(), [&](auto* a, auto* b) { return distance(a) < distance(b); }));
  eSelectionList farthest = list;
  Helper::Selection::SortByDistance(farthest, Vec3(0, 0, 0), Helper::Selection::SortFarthest);
  EXPECT_TRUE(
      std::is_sorted(farthest.begin(), farthest.end(), [&](auto* a, auto* b) { return distance(a) > distance(b); }));
  EXPECT_TRUE(std::is_permutation(nearest.begin(), nearest.end(), list.begin()));

  // An unknown mode compares nothing as smaller: the entries end as equal
  // distances would, wherever they stand.
  std::vector<eGameEntity*> same;
  for (int i = 0; i < 40; ++i) same.push_back(Thing(5.0f, 5.0f));
  eSelectionList unknown = list;
  Helper::Selection::SortByDistance(unknown, Vec3(0, 0, 0), 7);
  eSelectionList ties = same;
  Helper::Selection::SortByDistance(ties, Vec3(0, 0, 0), Helper::Selection::SortNearest);
  for (size_t i = 0; i < list.size(); ++i) {
    // The index an entry of ties had in same tells which starting position ended up at place i.
    // Applying that to list must reproduce the unknown mode's result, so the order of equals
    // depends on the positions alone and not on the entities.
    const auto at = std::find(same.begin(), same.end(), ties[i]) - same.begin();
    EXPECT_EQ(unknown[i], list[static_cast<size_t>(at)]) << i;
  }
}

// The waypoint source has no engine; the selector answers from the context itself. It yields
// nothing without a context or without a waypoint in it, the actor if one is set, and otherwise
// the squad in member order, here 2 before 1.
TEST_F(Selector, TheWaypointSourceAppendsTheContextsUnitOrSquadWithoutATest) {
  MissionTests::eActorEntity* a = Soldier(1);
  MissionTests::eActorEntity* b = Soldier(2);
  Actor::eSquad* squad = Squad("alpha", {b->AsActor(), a->AsActor()});
  eSelectorOwner owner(Helper::DomainActors, Helper::SourceWaypoint);
  EXPECT_EQ(owner.selector.GetEngine(), nullptr);
  EXPECT_EQ(Text(owner.selector), "[W]");

  Helper::eCommandContext context;
  EXPECT_TRUE(Selected(owner.selector, true, &context).empty()) << "no waypoint";
  // Serves only as a non-null pointer, as there is no waypoint object behind it. Code on this path
  // that began to read the waypoint's members would break here.
  context.waypoint = reinterpret_cast<Helper::eWaypoint*>(&context);
  context.squad = squad;
  EXPECT_EQ(Mids(Selected(owner.selector, true, &context)), (std::vector<int>{2, 1}));
  context.actor = a->AsActor();
  std::vector<eGameEntity*> out{a};
  owner.selector.Select(&context, out, true);
  // The list already held mid 1 and gets it again: this source does not look for duplicates as the
  // advanced engine does. Mid 2 is missing because the squad is not consulted once an actor is
  // set.
  EXPECT_EQ(Mids(out), (std::vector<int>{1, 1})) << "the unit before the squad, even twice";
  EXPECT_TRUE(Selected(owner.selector, true, nullptr).empty());
}

// Gatherers are marked *, included filters + and excluded ones -. Values appear in normalised
// form: the tag "Ammo" in lower case, the id "12" as 0x000c. The sort and the amount are shown
// after both groups even where the rule puts the sort between them.
TEST_F(Selector, DescriptionsOfSourcesGroupsSortsAndAmounts) {
  const struct {
    const char* rule;
    const char* text;
  } cases[] = {
      {"{source waypoint}", "[W]"},
      {"{source current}", "[C]"},
      {"{source advanced} {group}", "[]"},
      {"{source advanced} {amount 3}", "[(3)]"},
      {"{source advanced} {group {select {mids {mids 1 2}} {tag {tag \"Ammo\"}} {zone {zone \"z1\"}} {zone_ex {zone "
       "\"z2\"}} "
       "{squad {name \"alpha\"}} {id {id \"12\"}} {id} {inventory_items {from_entities {source waypoint}}}}}",
       "[*1 2 *\"ammo\" *Z:z1 *Z:z2 *Sq:alpha *0x000c * *[W]]"},
      {"{source advanced} {group {select {mids {mids 4}}} {include {zone {zone \"z1\"}}} {exclude {tag {tag \"x\"}}}} "
       "{sort {type shuffle}} {group {select {mids {mids 5}}}} {amount 3 2}",
       "[*4 +Z:z1 -\"x\" ,,*5 ,sort (1 5)]"},
  };
  for (const auto& c : cases) {
    auto owner = Rule(c.rule);
    EXPECT_EQ(Text(owner->selector), c.text) << c.rule;
  }
  eSelector none;
  EXPECT_EQ(Text(none), "");
}

// Compares the written text with a second writing of it, not with the rule, because writing
// normalises: "0x0C" becomes "0x000c" and "attack" loses its quotes.
TEST_F(Selector, TheStoredFormReadsBackTheSame) {
  LoadHelpers(R"({waypoints {"gate" {position 50 0 0}}})");
  const std::string rule =
      "{source advanced}"
      "{group {select {mids {mids 1 2}} {tag {tag \"ammo\"}} {zone {zone \"z1\"}} {zone_ex} {squad {name \"alpha\"}}"
      " {id {id \"0x0C\"}} {inventory_items {from_entities {source advanced} {group {select {id {id \"\"}}}}}}}"
      " {include {relation {relation enemy} {player \"3\"}} {state {state \"dead in_squad\"}}"
      " {with_item {type existance} {item \"rifle\" \"heavy\"} {filled}} {order \"attack\"} {discovered}}"
      " {exclude {broken_components {masks \"turret*\" \"gun\"}} {movement_type {type crawl}} {team {team \"red\"}}}}"
      "{group}"
      "{sort {type entity} {entity {source advanced} {group {select {mids {mids 4}}}}} {mode farthest}}"
      "{amount 3 2}";
  auto owner = Rule(rule);
  const std::string packed = PackedText(*owner);
  // The round trip alone would miss a property that is never written, as both texts would lack it
  // alike. Looking for each part closes that gap.
  for (const char* part :
       {"{mids 1 2}", "{id \"0x000c\"}", "{id \"\"}", "{relation enemy}", "{player \"3\"}", "{state \"dead in_squad\"}",
        "{type existance}", "{item \"rifle\" \"heavy\"}", "{filled}", "{order attack}", "{masks \"turret*\" \"gun\"}",
        "{type crawl}", "{team red}", "{mode farthest}", "{amount 3 2}", "{zone_ex}", "{group}"}) {
    EXPECT_NE(packed.find(part), std::string::npos) << part << "\n" << packed;
  }
  auto again = Rule(packed);
  EXPECT_EQ(PackedText(*again), packed);
  EXPECT_EQ(Text(again->selector), Text(owner->selector));
  // A clone carries every property.
  const std::unique_ptr<eSelector> copy = owner->selector.Clone();
  EXPECT_EQ(PackedText(*copy), packed);
  // The requested source is the default given at creation. Reading "{source advanced}" did not
  // alter it, and the clone keeps it apart from its actual source.
  EXPECT_EQ(copy->GetRequestedSource(), Helper::SourceStandart);
}

// Renames every zone "z1" and records what it was shown.
class eZoneRenamer : public Helper::eSearch {
 public:
  // The name comes by reference, so assigning to it changes the selector being visited. It is
  // recorded before the change, hence seen lists the old name.
  void VisitZone(Helper::eRemapableId& name) override {
    seen += "Z:" + name.GetText() + " ";
    if (name == Helper::eRemapableId("z1")) name = Helper::eRemapableId("moved");
  }
  // Records how many mids the list has, not which: the filter "2 3" shows up as M2.
  void VisitMids(Helper::eMids& mids) override { seen += "M" + std::to_string(mids.size()) + " "; }
  void VisitTag(eTag& tag) override { seen += "T:" + tag.GetText() + " "; }
  void VisitSquad(Helper::eRemapableId& name) override { seen += "S:" + name.GetText() + " "; }
  void VisitWaypoint(Helper::eRemapableId& name) override { seen += "W:" + name.GetText() + " "; }
  std::string seen;
};

// Names are visited gatherers first, then the include list, then the exclude list, and the sort's
// waypoint last. The zone occurs once in each of the three lists, and the text afterwards shows
// all three renamed.
TEST_F(Selector, TheSearchReachesGatherersBothFilterListsAndTheSort) {
  auto owner = Rule(
      "{source advanced}"
      "{group {select {mids {mids 1}} {zone {zone \"z1\"}} {squad {name \"alpha\"}} {inventory_items}}"
      " {include {zone {zone \"z1\"}} {tag {tag \"t\"}}} {exclude {zone {zone \"z1\"}} {mids {mids 2 3}}}}"
      "{sort {type waypoint} {wpid \"gate\"}}");
  eZoneRenamer search;
  owner->selector.VisitNames(search);
  EXPECT_EQ(search.seen, "M1 Z:z1 S:alpha Z:z1 T:t Z:z1 M2 W:gate ");
  EXPECT_EQ(Text(owner->selector), "[*1 *Z:moved *Sq:alpha *[] +Z:moved +\"t\" -Z:moved -2 3 ,sort]");
}

// Each running selection holds a list of its own by nesting depth. The nested one gathers 40
// entries against the outer 3; in a shared list that growth would replace, and could move, the
// entries the loop is walking over.
TEST_F(Selector, ANestedSelectionLeavesTheListItsCallerIteratesAlone) {
  for (uint16_t mid = 1; mid <= 40; ++mid) Soldier(mid);
  auto outer = Rule("{source advanced} {group {select {mids {mids 1 2 3}}}}");
  auto all = Rule("{source advanced} {group}");
  eSelectorOwner current(Helper::DomainEntities, Helper::SourceCurrent);
  Helper::eCommandContext context;
  context.selector = &outer->selector;

  std::vector<int> visited;
  const eSelectionList* outerList = nullptr;
  {
    // The result occupies its depth for as long as held lives, so the enclosing block matters:
    // only at its end can a later selection at the same depth take over the list.
    const auto held = outer->selector.SelectEntities(&context);
    outerList = &held.List();
    for (eGameEntity* entity : held) {
      visited.push_back(Mids({entity})[0]);
      // What the command runs selects again, more than the outer list holds.
      const auto nested = all->selector.SelectEntities(&context);
      EXPECT_NE(&nested.List(), outerList);
      EXPECT_EQ(nested.size(), 40u);
      // A selector with the current source runs the one named in the context, here the outer rule,
      // once more while both other results are still alive.
      const auto chained = current.selector.SelectActors(&context);
      EXPECT_EQ(Mids(chained), (std::vector<int>{1, 2, 3}));
    }
    EXPECT_EQ(Mids(held), (std::vector<int>{1, 2, 3}));
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 3}));
  // The depth is free again and keeps its storage.
  const auto reused = all->selector.SelectEntities(&context);
  // Only the address is compared. The list is the same object as before, but its contents now
  // belong to the new selection.
  EXPECT_EQ(&reused.List(), outerList);
  EXPECT_EQ(reused.size(), 40u);
}

// The selector's current source names the selector itself, so each level asks for the next. The
// depth limit breaks this off with an empty result and a single warning instead of one per level.
TEST_F(Selector, ASelfReferringCurrentChainEndsWithAWarning) {
  Soldier(1);
  eSelectorOwner current(Helper::DomainEntities, Helper::SourceCurrent);
  Helper::eCommandContext context;
  context.selector = &current.selector;
  const CoreTests::eFreshLog log;
  EXPECT_TRUE(current.selector.SelectEntities(&context).empty());
  const std::string content = log.Content();
  const std::string warning = "Selection source \"current\" nested too deep";
  const size_t first = content.find(warning);
  ASSERT_NE(first, std::string::npos) << content;
  EXPECT_EQ(content.find(warning, first + 1), std::string::npos) << "warned once";

  // A chain within the limit reaches the selector at its end.
  auto leaf = Rule("{source advanced} {group}");
  context.selector = &leaf->selector;
  // Runs after the failed chain on purpose: a correct result also shows that the levels taken
  // there were given back.
  EXPECT_EQ(Mids(current.selector.SelectActors(&context)), (std::vector<int>{1}));
}

}  // namespace
