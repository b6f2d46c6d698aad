#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/rgba_color.h"
#include "entity/placement/placer.h"
#include "mission/selection/selection_standard.h"
#include "mission/selection/selector.h"
#include "mission/tests/unit_selection_fixture.h"
#include "scene/players.h"
#include "testsupport/core/log_capture.h"

namespace {

using Helper::eSelector;
using Helper::Selection::eASE_Standart;
using Helper::Selection::eSelectionList;
using MissionTests::eActorEntity;

tRef<eEntity> CreateSelectionTestUnit() { return tRef<eEntity>(new MissionTests::eSelectionTestUnit(), kAdoptRef); }
const Entity::eClassRegistration g_selectionTestUnitClass("selection_test_unit", &CreateSelectionTestUnit);

class StandardEngine : public MissionTests::eUnitWorld {
 protected:
  void SetUp() override {
    eUnitWorld::SetUp();
    selector_.Init(Helper::DomainEntities, Helper::SourceStandart);
  }
  void TearDown() override {
    Scene::ResetPlayers();
    eUnitWorld::TearDown();
  }
  eASE_Standart& Engine() { return *static_cast<eASE_Standart*>(selector_.GetEngine()); }
  eSelectionList Entities() { return selector_.SelectEntities(nullptr).List(); }
  std::string Text() {
    std::string text;
    selector_.GetText(text);
    return text;
  }

  eSelector selector_;
};

TEST_F(StandardEngine, WithoutACriterionNothingIsSelectedWhateverTheAmount) {
  Soldier(1, 0, 0);
  Engine().amount.value = eRandomParameter(3, 0);
  EXPECT_FALSE(Engine().IsEmpty());
  EXPECT_TRUE(Entities().empty());
  EXPECT_EQ(random_.GetCount(), 0u);
}

TEST_F(StandardEngine, AnIdListedTwiceSelectsItsActorTwiceAndTheAmountCountsBoth) {
  eActorEntity* five = Soldier(5, 0, 0);
  eActorEntity* seven = Soldier(7, 0, 0);
  Engine().mids = {5, 5, 9};
  EXPECT_EQ(Entities(), (eSelectionList{five, five}));

  // Shuffled (two draws for three entries), then cut to two.
  Engine().mids = {5, 5, 7};
  Engine().amount.value = eRandomParameter(2, 0);
  const eSelectionList kept = Entities();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(random_.GetCount(), 2u);
  for (eGameEntity* entity : kept) EXPECT_TRUE(entity == five || entity == seven);
}

TEST_F(StandardEngine, CandidatesComeFromTheTagAndAreTestedAgainstTheZone) {
  LoadZones(R"({zone "circle" {Name "camp"} {position 0 0 0} {Radius 50}})");
  eActorEntity* far = Soldier(1, 500, 0);
  eActorEntity* inside = Soldier(2, 10, 0);
  eActorEntity* untagged = Soldier(3, 0, 10);
  eGameEntity* crate = Thing(20, 0);
  for (eGameEntity* entity : {static_cast<eGameEntity*>(far), static_cast<eGameEntity*>(inside), crate}) {
    Tag(entity, "scout");
  }
  Engine().zone = Helper::eRemapableId("camp");
  Engine().tag = eTag("scout");
  // The crate is no actor: the zone's test holds it all the same.
  EXPECT_EQ(Entities(), (eSelectionList{inside, crate}));
  EXPECT_TRUE(selector_.SelectActors(nullptr).List() == (eSelectionList{inside}));

  // The zone alone: the actors it held at its last refresh.
  Engine().tag = eTag();
  EXPECT_EQ(Entities(), (eSelectionList{inside, untagged}));
  // A zone of no name in the scene selects nothing.
  Engine().zone = Helper::eRemapableId("nowhere");
  EXPECT_TRUE(Entities().empty());
}

TEST_F(StandardEngine, APlayerWithARelationSelectsByDiplomacyAndMasks) {
  Scene::ePlayersState& players = Scene::Players();
  players.Cell(1, 2) = Scene::RelationEnemy;
  players.Cell(1, 3) = Scene::RelationAlly;
  eActorEntity* own = Soldier(1, 0, 0, 1);
  eActorEntity* enemy = Soldier(2, 0, 0, 2);
  eActorEntity* masked = Soldier(3, 0, 0, 2);
  MissionTests::eUnitWorld::FactsOf(masked).maskPlayer = 1;
  eActorEntity* ally = Soldier(4, 0, 0, 3);
  eActorEntity* beaten = Soldier(5, 0, 0, 2);
  MissionTests::eUnitWorld::FactsOf(beaten).operatable = false;
  eActorEntity* neutral = Soldier(6, 0, 0, 4);
  players.Cell(1, 4) = Scene::RelationNeutral;

  Engine().player = 1;
  EXPECT_EQ(Entities(), (eSelectionList{own}));
  Engine().relation = eASE_Standart::RelationEnemy;
  EXPECT_EQ(Entities(), (eSelectionList{enemy}));
  Engine().relation = eASE_Standart::RelationAlly;
  EXPECT_EQ(Entities(), (eSelectionList{own, masked, ally}));
  Engine().relation = eASE_Standart::RelationNeutral;
  EXPECT_EQ(Entities(), (eSelectionList{beaten, neutral}));

  // A relation without a player tests nothing, yet selects every active
  // actor that is not excluded (one leaving the world).
  Engine().player = eASE_Standart::kNoPlayer;
  enemy->SetInactive(true);
  EXPECT_FALSE(enemy->HasState(eEntity::StateShown)) << "an inactive unit is hidden";
  ally->SetState(eEntity::StateShutDown, true);
  EXPECT_EQ(Entities(), (eSelectionList{own, masked, beaten, neutral}));
  // An inactive unit is only left out of that scan: its mission id still
  // picks it; the one leaving the world is never picked.
  Engine().relation = 0;
  Engine().mids = {2, 4};
  EXPECT_EQ(Entities(), (eSelectionList{enemy}));
  ally->SetState(eEntity::StateShutDown, false);
}

TEST_F(StandardEngine, StatesAskTheUnitsParts) {
  eActorEntity* crewed = Soldier(1, 0, 0);
  eActorEntity* empty = Soldier(2, 0, 0);
  eActorEntity* walker = Soldier(3, 0, 0);
  eActorEntity* rider = Soldier(4, 0, 0);
  for (eActorEntity* vehicle : {crewed, empty}) {
    Entity::ePlacer& placer = vehicle->CreatePlacer();
    Entity::ePlacer::ePlace seat;
    seat.name = eTag("driver");
    placer.AddPlace(seat);
  }
  ASSERT_TRUE(crewed->GetPlacer().TakePlace(rider, 0));
  MissionTests::eUnitWorld::FactsOf(empty).dead = true;
  MissionTests::eUnitWorld::FactsOf(crewed).canDrive = true;
  MissionTests::eUnitWorld::FactsOf(walker).operatable = false;
  Engine().mids = {1, 2, 3};

  const struct {
    int32_t state;
    eSelectionList selected;
  } cases[] = {
      {eASE_Standart::StateDead, {empty}},
      {eASE_Standart::StateNotDead, {crewed, walker}},
      {eASE_Standart::StateOperatable, {crewed, empty}},
      {eASE_Standart::StateNotOperatable, {walker}},
      {eASE_Standart::StateMoveable, {crewed}},
      {eASE_Standart::StateNotMoveable, {empty, walker}},
      {eASE_Standart::StateInhabited, {crewed}},
      {eASE_Standart::StateNotInhabited, {empty, walker}},
      {-1, {crewed, empty, walker}},
  };
  for (const auto& c : cases) {
    Engine().state = c.state;
    EXPECT_EQ(Entities(), c.selected) << c.state;
  }
  // The rider sits inside, inactive: its mission id picks it, the scan of
  // every actor does not.
  Engine().state = eASE_Standart::StateNone;
  Engine().mids = {4};
  EXPECT_EQ(Entities(), (eSelectionList{rider}));
  Engine().mids.clear();
  Engine().type = -1;
  EXPECT_EQ(Entities(), (eSelectionList{crewed, empty, walker}));
  crewed->GetPlacer().FreePlace(0);
}

TEST_F(StandardEngine, TypesReadKindFlagsAndInteractionProps) {
  eActorEntity* soldier = Human(1, 0, 0);
  eActorEntity* plain = Soldier(2, 0, 0);
  Engine().mids = {1, 2};
  Engine().type = eASE_Standart::TypeHuman;
  EXPECT_EQ(Entities(), (eSelectionList{soldier}));
  Engine().type = eASE_Standart::TypeTank;
  EXPECT_TRUE(Entities().empty());
  Engine().type = -1;
  EXPECT_EQ(Entities(), (eSelectionList{soldier, plain}));
}

// An owner that holds the selector's properties in its block, as a
// command does.
struct eStandardOwner : MissionTests::eBlockOwner<eSelector> {
  eStandardOwner() { held.Init(Helper::DomainEntities, Helper::SourceStandart); }
  eASE_Standart& Engine() { return *static_cast<eASE_Standart*>(held.GetEngine()); }
};

TEST_F(StandardEngine, CriteriaRoundTripAndPlayersAboveTheCountReadBack) {
  eStandardOwner owner;
  EXPECT_EQ(owner.Packed(), "");
  eASE_Standart& engine = owner.Engine();
  engine.zone = Helper::eRemapableId("Camp");
  engine.mids = {5, 12};
  engine.tag = eTag("scout");
  engine.player = 10;
  engine.relation = eASE_Standart::RelationEnemy;
  engine.type = eASE_Standart::TypeVehicle;
  engine.state = eASE_Standart::StateNotInhabited;
  engine.amount.value = eRandomParameter(3, 2);
  const std::string packed = owner.Packed();
  EXPECT_EQ(packed,
            "{amount 3 2}{mids 5 12}{tag scout}{zone \"camp\"}{player \"10\"}{relation enemy}{type vehicle}"
            "{state \"not inhabited\"}");

  // Read while the count in force is 8: player 10 stays.
  ASSERT_EQ(Scene::GetPlayerCount(), 8);
  eStandardOwner read;
  read.Unpacked(packed);
  EXPECT_EQ(read.Engine().player, 10);
  EXPECT_EQ(read.Engine().mids, (Helper::eMids{5, 12}));
  EXPECT_EQ(read.Packed(), packed);

  // The relation is kept only with a player; an integer player is a list
  // position; a name outside the list names no player.
  eStandardOwner other;
  other.Unpacked("{player 1}{relation ally}");
  EXPECT_EQ(other.Engine().player, 0);
  EXPECT_EQ(other.Engine().relation, eASE_Standart::RelationAlly);
  other.Engine().player = eASE_Standart::kNoPlayer;
  EXPECT_EQ(other.Packed(), "");
  other.Unpacked("{player \"-\"}{type \"Human\"}");
  EXPECT_EQ(other.Engine().player, eASE_Standart::kNoPlayer);
  EXPECT_EQ(other.Engine().type, eASE_Standart::TypeHuman);
  other.Unpacked("{player \"18\"}{state sleepy}");
  EXPECT_EQ(other.Engine().player, eASE_Standart::kNoPlayer);
  EXPECT_EQ(other.Engine().state, -1);
  // Positions at the ends of the integers a file can hold: 0 is none, the
  // lowest one wraps to none too rather than overflowing.
  for (const char* text : {"{player 0}", "{player -2147483648}"}) {
    other.Engine().player = 3;
    other.Unpacked(text);
    EXPECT_EQ(other.Engine().player, eASE_Standart::kNoPlayer) << text;
  }
}

TEST_F(StandardEngine, TheObsoleteEntitiesBlockIsReadWithOneWarning) {
  CoreTests::eConsoleLines lines({"con_warnings"});
  eStandardOwner owner;
  owner.Unpacked("{entities {mids 5} {tag \"scout\"} {player \"2\"}}");
  EXPECT_EQ(owner.Engine().mids, (Helper::eMids{5}));
  EXPECT_EQ(owner.Engine().tag, eTag("scout"));
  EXPECT_EQ(owner.Engine().player, 2);
  EXPECT_EQ(lines.Count("Obsolete standart selector format. Resave mission"), 1u);
  EXPECT_EQ(owner.Packed(), "{mids 5}{tag scout}{player \"2\"}");
}

TEST_F(StandardEngine, TheTextNamesZonePlayerIdsTagAndAmount) {
  EXPECT_EQ(Text(), "[]");
  Engine().zone = Helper::eRemapableId("camp");
  Engine().player = 1;
  Engine().mids = {5, 7};
  Engine().tag = eTag("scout");
  Engine().amount.value = eRandomParameter(3, 0);
  const std::string colour = eRGBAColor(Scene::GetPlayerColor(1)).ToString();
  EXPECT_EQ(Text(), "[camp <c(" + colour + ")>P1</c> 5 7 \"scout\" (3)]");

  Engine().zone = Helper::eRemapableId();
  Engine().mids.clear();
  Engine().tag = eTag();
  Engine().amount.value = eRandomParameter(3, 2);
  const struct {
    int32_t relation;
    char letter;
  } letters[] = {{0, 'P'}, {1, 'N'}, {2, 'E'}, {3, 'A'}};
  for (const auto& c : letters) {
    Engine().relation = c.relation;
    EXPECT_EQ(Text(), std::string("[<c(") + colour + ")>" + c.letter + "1</c> (1 5)]");
  }
  // A hidden amount still applies but is not shown.
  Engine().EnableAmount(false);
  EXPECT_EQ(Text(), "[<c(" + colour + ")>A1</c>]");
}

TEST_F(StandardEngine, TheSearchVisitsZoneIdsAndTag) {
  struct eRenamer : Helper::eSearch {
    void VisitZone(Helper::eRemapableId& name) override {
      visits += "zone ";
      name = Helper::eRemapableId("field");
    }
    void VisitMids(Helper::eMids& mids) override {
      visits += "mids ";
      mids.push_back(9);
    }
    void VisitTag(eTag& tag) override {
      visits += "tag ";
      tag = eTag("guard");
    }
    std::string visits;
  } search;
  Engine().zone = Helper::eRemapableId("camp");
  selector_.VisitNames(search);
  EXPECT_EQ(search.visits, "zone mids tag ");
  EXPECT_EQ(Engine().zone.GetText(), "field");
  EXPECT_EQ(Engine().mids, (Helper::eMids{9}));
  EXPECT_EQ(Engine().tag, eTag("guard"));
}


// The zone's refresh keeps the scene's units and their actors between
// changes of the actor map, and the zone and player rule tests them in a
// loop of its own: both must answer as a walk of the actor map that asks
// every actor's entity, the zone's exact test and the engine's test would.
// Units crowd the outlines (some exactly touching), ride in holders inside
// and outside, go inactive, shut down, move, arrive and leave between
// refreshes, over zones of every shape.
TEST_F(StandardEngine, ZoneRulesSelectAsAWalkOfTheActorMapOnRandomScenes) {
  LoadZones(R"({zone "circle" {Name "round"} {position 100 -50 0} {Radius 300}}
               {zone "poly" {Name "square"} {position -400 200 0} {Point -150 -150} {Point 150 -150} {Point 150 150}
                {Point -150 150}}
               {zone "poly" {Name "clockwise"} {position 300 300 0} {Point 0 0} {Point 0 200} {Point 250 100}}
               {zone "poly" {Name "notch"} {position 0 0 0} {Point 0 0} {Point 200 0} {Point 100 50} {Point 200 100}
                {Point 0 100}})");
  std::mt19937 random(8585);
  std::uniform_real_distribution<float> spread(-700.0f, 700.0f);
  // Points on or just off the outlines: the circle's rim and the square's
  // sides pushed out by a unit's radius, 10, where touching is exact.
  const auto onAnEdge = [&]() -> Vec3 {
    switch (random() % 4) {
      case 0:
        return Vec3(100.0f + 310.0f, -50.0f, 0.0f);  // exactly touching the circle
      case 1:
        return Vec3(-400.0f - 160.0f, 200.0f + spread(random) / 5.0f, 0.0f);  // exactly touching the square
      case 2: {
        const float angle = spread(random);
        const float reach = 310.0f + spread(random) / 300.0f;
        return Vec3(100.0f + reach * std::cos(angle), -50.0f + reach * std::sin(angle), 0.0f);
      }
      default:
        return Vec3(-400.0f + 160.0f + spread(random) / 7000.0f, 200.0f + spread(random) / 5.0f, 0.0f);
    }
  };
  std::vector<eActorEntity*> units;
  std::vector<eGameEntity*> holders;
  uint16_t nextId = 1;
  const auto arrive = [&] {
    units.push_back(Soldier(nextId++, 0.0f, 0.0f, static_cast<uint8_t>(random() % 3)));
  };
  for (int i = 0; i < 300; ++i) arrive();
  // Holders that are no actors (a truck, a house), and actors that hold.
  for (int i = 0; i < 12; ++i) holders.push_back(i % 2 ? Thing(0.0f, 0.0f) : Soldier(nextId++, 0.0f, 0.0f, 1));

  // Player alone (the rule's own loop), player and state (the engine's
  // test), the zone alone.
  const uint32_t masks[] = {eASE_Standart::MaskPlayer, eASE_Standart::MaskPlayer | eASE_Standart::MaskState, 0};
  int32_t time = 1000;
  size_t heldSeen = 0;
  for (int round = 0; round < 12; ++round) {
    for (eGameEntity* holder : holders) {
      Mat34 world = Mat34::Identity;
      world.T = random() % 2 ? onAnEdge() : Vec3(spread(random), spread(random), 0.0f);
      holder->MoveOwner(world);
    }
    for (eActorEntity* unit : units) {
      if (unit->GetLinker().GetParent() != nullptr) unit->GetLinker().SetLink(nullptr, Entity::eLinker::LinkNone);
      unit->SetInactive(false);
      unit->SetState(eEntity::StateShutDown, false);
      Mat34 world = Mat34::Identity;
      world.T = random() % 2 ? onAnEdge() : Vec3(spread(random), spread(random), 0.0f);
      unit->MoveOwner(world);
      FactsOf(unit).player = static_cast<uint8_t>(random() % 3);
      FactsOf(unit).operatable = random() % 2 == 0;
      switch (random() % 10) {
        case 0:  // inside a holder, wherever that stands (and the holder perhaps in another)
          unit->SetInactive(true);
          unit->CreateLinker().SetLink(holders[random() % holders.size()], Entity::eLinker::LinkInside);
          break;
        case 1:  // inactive and linked to nothing: never inside
          unit->SetInactive(true);
          break;
        case 2:
          unit->SetState(eEntity::StateShutDown, true);
          break;
        default:
          break;
      }
    }
    // Chains of holders now and then.
    holders[0]->CreateLinker().SetLink(round % 2 ? holders[1] : nullptr,
                                       round % 2 ? Entity::eLinker::LinkInside : Entity::eLinker::LinkNone);
    // Actors arrive and leave between refreshes.
    if (round % 3 == 1) {
      for (int i = 0; i < 5; ++i) {
        Scene::RegisterEntity(units[random() % units.size()], false);
        arrive();
      }
    }
    time += 250;
    Core::GetQuantControl().SetTime(time);

    for (const char* name : {"round", "square", "clockwise", "notch"}) {
      Helper::eZone* zone = Helper::eZones::Instance().Find(Helper::eRemapableId(name));
      ASSERT_NE(zone, nullptr);
      Engine().zone = Helper::eRemapableId(name);
      for (const uint32_t rest : masks) {
        Engine().player = (rest & eASE_Standart::MaskPlayer) != 0 ? 1 : eASE_Standart::kNoPlayer;
        Engine().state =
            (rest & eASE_Standart::MaskState) != 0 ? eASE_Standart::StateOperatable : eASE_Standart::StateNone;
        ASSERT_EQ(Engine().GetMask(), rest | eASE_Standart::MaskZone);
        // The walk: every actor's entity asked now, the zone's exact test,
        // the engine's own test with the actor asked again.
        std::vector<eGameEntity*> inside;
        eSelectionList expected;
        for (const auto& [id, actor] : Scene::GetActorMap()) {
          eEntity* entity = Scene::ActorCalls().toEntity(actor);
          if ((entity->GetKind() & eEntity::KindGameEntity) == 0) continue;
          auto* unit = static_cast<eGameEntity*>(entity);
          if (!zone->Contains(unit)) continue;
          inside.push_back(unit);
          if (Engine().Test(unit, rest)) expected.push_back(unit);
          if (unit->GetLinker().GetParent() != nullptr) ++heldSeen;
        }
        EXPECT_EQ(Entities(), expected) << name << " round " << round << " mask " << rest;
        std::vector<eGameEntity*> listed;
        for (const SoftLink<eGameEntity>& entry : zone->GetInside()) listed.push_back(entry.Get());
        ASSERT_EQ(listed, inside) << name << " round " << round;
        ASSERT_EQ(zone->GetInsideActors().size(), inside.size());
        for (size_t i = 0; i < inside.size(); ++i) {
          EXPECT_EQ(zone->GetInsideActors()[i], Scene::ActorCalls().fromEntity(inside[i]));
        }
      }
    }
  }
  EXPECT_GT(heldSeen, 20u) << "held units were found inside zones";
}


// A game loaded during play brings its zones' inside lists back as they were
// saved, before any refresh: the zone and player rule reads them with their
// actors, the first of them no actor and the last an actor gone since.
TEST_F(StandardEngine, ZoneRulesReadAnInsideListLoadedFromASavedGame) {
  LoadZones(R"({zone "circle" {Name "camp"} {position 0 0 0} {Radius 100}})");
  eGameEntity* crate = Thing(0.0f, 0.0f);
  Scene::RegisterEntity(crate, true);
  eActorEntity* ours = Soldier(1, 10.0f, 0.0f, 1);
  eActorEntity* theirs = Soldier(2, 20.0f, 0.0f, 2);
  eActorEntity* alsoOurs = Soldier(3, 30.0f, 0.0f, 1);
  const uint16_t gone = static_cast<uint16_t>(alsoOurs->GetId() + 100);
  char text[160];
  std::snprintf(text, sizeof text, R"({zone "circle" {Name "camp"} {position 0 0 0} {Radius 100} {NextUpdate 200} {Inside %d %d %d %d %d}})",
                crate->GetId(), ours->GetId(), theirs->GetId(), alsoOurs->GetId(), gone);
  Helper::eZones::Instance().Clear();
  LoadZones(text);
  Helper::eZone* camp = Helper::eZones::Instance().Find(Helper::eRemapableId("camp"));
  ASSERT_NE(camp, nullptr);
  ASSERT_EQ(camp->GetInside().size(), 4u);
  ASSERT_EQ(camp->GetInsideActors().size(), 4u);
  EXPECT_EQ(camp->GetInsideActors()[0], nullptr);
  EXPECT_EQ(camp->GetInsideActors()[1], ours->AsActor());

  Engine().zone = Helper::eRemapableId("camp");
  Engine().player = 1;
  EXPECT_EQ(Entities(), (eSelectionList{ours, alsoOurs}));
  Engine().state = eASE_Standart::StateOperatable;
  FactsOf(alsoOurs).operatable = false;
  EXPECT_EQ(Entities(), (eSelectionList{ours}));
  Scene::RegisterEntity(crate, false);
}

}  // namespace
