// Who may crew, board and select an actor, and its selection marker: the
// state words, the wait while commands replay and the colours.
#include <gtest/gtest.h>

#include <string>

#include "actor/actor.h"
#include "actor/tests/fake_world.h"
#include "actor/vitality.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placer.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_animation.h"
#include "scene/play_flag.h"
#include "view/sprite_view.h"

namespace ActorSelectionTests {

namespace {

using ActorTests::eFakeWorld;

// GoogleTest makes a new fixture for each test, so relations and selections end with their test.
// Process-wide state such as g_playing, the manager probe and the vitality reader does not, and a
// test that changes it must put it back.
class ActorSelection : public testing::Test {
 protected:
  eFakeWorld world_;
};

TEST_F(ActorSelection, WhoMayCrewAVehicle) {
  world_.SetRelation(1, 2, Scene::RelationAlly);
  world_.SetRelation(1, 3, Scene::RelationEnemy);
  struct eCase {
    const char* name;
    bool operatable;
    int able;  // -1 none
    uint8_t crew;
    bool accepted;
  };
  // The vehicle belongs to player 1, with 2 its ally and 3 its enemy. Without a working vehicle
  // even the enemy may crew; once it is operatable, an ally needs a flag as well, and ally_crew
  // lets in 2 but still refuses 3.
  const eCase cases[] = {
      {"an inoperatable vehicle, anyone", false, -1, 3, true},
      {"its own player", true, -1, 1, true},
      {"an ally without the flags", true, -1, 2, false},
      {"an enemy with any_crew", true, Actor::eAbles::AnyCrew, 3, true},
      {"an ally with ally_crew", true, Actor::eAbles::AllyCrew, 2, true},
      {"an enemy with ally_crew", true, Actor::eAbles::AllyCrew, 3, false},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new vehicle for each row, so an ability set by one row can't let in the crew of the next.
    const tRef<eActor> vehicle = world_.NewActor();
    vehicle->ChangePlayer(1);
    vehicle->SetActorState(eActor::StateOperatable, c.operatable);
    if (c.able >= 0) vehicle->SetAbility(c.able, true);
    EXPECT_EQ(vehicle->AcceptsCrewOf(c.crew), c.accepted);
    // The same question asked through a unit must give the same answer, since the unit counts by
    // its player.
    const tRef<eActor> unit = world_.NewActor();
    unit->ChangePlayer(c.crew);
    EXPECT_EQ(vehicle->AcceptsCrewOfUnit(unit.Get()), c.accepted);
  }
  // No unit is a refusal, even though the new vehicle was never made operatable.
  EXPECT_FALSE(world_.NewActor()->AcceptsCrewOfUnit(nullptr));
}

TEST_F(ActorSelection, AGunIsBoardedWithoutAskingItsChassisButAUnitAsksIt) {
  const tRef<eActor> gun = world_.NewActor();
  gun->ChangePlayer(1);
  const tRef<ActorTests::eScriptedChassis> chassis = world_.GiveChassis(*gun);
  // The chassis refuses drivers, so boarding by player number can succeed just because the chassis
  // is not consulted; the empty journal confirms it.
  chassis->takesDriver = false;
  eTags tags;
  tags.AddName("cannon");
  gun->SetTags(tags);
  world_.ClearJournal();
  EXPECT_TRUE(gun->CanBeBoardedBy(1));
  EXPECT_TRUE(world_.Journal({"Actor::eChassis::CanTakeDriver"}).empty());
  const tRef<eActor> unit = world_.NewActor();
  unit->ChangePlayer(1);
  EXPECT_FALSE(gun->CanBeBoardedByUnit(unit.Get()));
  // Exactly one question to the chassis, counted since the journal was cleared above.
  EXPECT_EQ(world_.Journal({"Actor::eChassis::CanTakeDriver"}).size(), 1u);
  chassis->takesDriver = true;
  EXPECT_TRUE(gun->CanBeBoardedByUnit(unit.Get()));
}

// At namespace scope because the probe's lambda captures nothing; the test sets it back to false
// at its end.
bool g_playing = false;

TEST_F(ActorSelection, WhoMaySelectAnActor) {
  Scene::SetManagerProbe([](Scene::eManagerFacts& facts) {
    facts.playing = g_playing;
    return true;
  });
  const tRef<eActor> tank = world_.NewActor();
  tank->ChangePlayer(1);
  tank->SetAbility(Actor::eAbles::Select, false);
  g_playing = false;
  EXPECT_TRUE(tank->IsSelectableBy(1)) << "the flag is not looked at outside play";
  g_playing = true;
  EXPECT_FALSE(tank->IsSelectableBy(1));
  tank->SetAbility(Actor::eAbles::Select, true);
  EXPECT_TRUE(tank->IsSelectableBy(1));
  EXPECT_FALSE(tank->IsSelectableBy(2));
  // A soldier of player 2 in one of its places.
  const tRef<eActor> soldier = world_.NewActor();
  soldier->ChangePlayer(2);
  Entity::ePlacer::ePlace place;
  place.name = eTag("driver");
  tank->CreatePlacer().AddPlace(place);
  // The occupant goes into the placer's own entry, found by its tag, and not into the local place,
  // which was just the template for it.
  tank->GetPlacer().FindPlace(eTag("driver"))->occupant.Set(soldier.Get());
  // The soldier's player may now select the tank although the tank belongs to player 1; player 3,
  // with nobody aboard, may not.
  EXPECT_TRUE(tank->IsSelectableBy(2));
  EXPECT_FALSE(tank->IsSelectableBy(3));
  // Removal outweighs ownership and the Select ability, which are both still in force here.
  tank->SetState(eEntity::StateRemoved, true);
  EXPECT_FALSE(tank->IsSelectableBy(1));
  Scene::SetManagerProbe(nullptr);
  g_playing = false;
}

// A bone tree with the four marker views (and a view of another name), the
// first of each name found depth first.
class SelectionMarker : public ActorSelection {
 protected:
  // Game control, the current player's ownership and the Select ability together let the marker
  // show. The marker views hang on the root, the body and the feet, so finding them takes a walk
  // down the whole tree.
  void SetUp() override {
    world_.gameControl = true;
    world_.SetCurrentPlayer(0);
    actor_ = world_.NewActor();
    actor_->ChangePlayer(0);
    actor_->SetAbility(Actor::eAbles::Select, true);
    eSkeleton& root = actor_->GetOrCreateSkeleton();
    tRef<eBone> body(new eBone(), kAdoptRef);
    body->SetTag(eTag("body"));
    body->AttachTo(&root);
    tRef<eBone> feet(new eBone(), kAdoptRef);
    feet->SetTag(eTag("feet"));
    feet->AttachTo(body.Get());
    Marker(root, "selection_active");
    Marker(*body, "selection_selected");
    Marker(*feet, "selection_selectable");
    Marker(*feet, "selection_linked");
    Marker(*body, "lamp");
  }
  // The view needs a sprite of its own, because Colour reads the tint from that sprite's animator.
  void Marker(eBone& bone, const char* name) {
    tRef<eSpriteView> view(new eSpriteView(), kAdoptRef);
    view->SetName(eTag(name));
    view->SetSprite(tRef<eSprite>(new eSprite(), kAdoptRef));
    bone.AttachView(view.Get(), 0, true);
  }
  // The shown marker's name; "-" for none; "hidden" when the chosen one is
  // hidden.
  std::string Shown() {
    eSpriteView* marker = actor_->GetSelectionMarker();
    if (!marker) return "-";
    return marker->HasFlag(eView::FlagHidden) ? "hidden" : marker->GetName().GetText();
  }
  // Has no check for a missing marker, so call it after Shown has named one.
  uint32_t Colour() { return actor_->GetSelectionMarker()->GetSprite()->GetAnimator()->baseColour; }

  tRef<eActor> actor_;
};

TEST_F(SelectionMarker, TheStateWordPicksTheMarker) {
  actor_->UpdateSelectionMarker();
  EXPECT_EQ(Shown(), "selection_selectable");
  EXPECT_EQ(Colour(), 0xFFFFFFFFu);
  world_.selection.push_back(actor_.Get());
  actor_->UpdateSelectionMarker();
  EXPECT_EQ(Shown(), "selection_selected");
  EXPECT_EQ(Colour(), 0xFF20E020u);
  // The actor is still in the selection, so this also shows that being active wins over being
  // selected.
  world_.activeUnit = actor_.Get();
  actor_->UpdateSelectionMarker();
  EXPECT_EQ(Shown(), "selection_active");
  // Both are undone so that the link cases below are judged by the link alone.
  world_.activeUnit = nullptr;
  world_.selection.clear();
  const tRef<eActor> truck = world_.NewActor();
  Entity::eLinkRequest request;
  request.entity = actor_.Get();
  request.parentBone = &truck->GetOrCreateSkeleton();
  request.kind = Entity::eLinker::LinkCarried;
  Entity::eLinker::Link(request);
  actor_->UpdateSelectionMarker();
  EXPECT_EQ(Shown(), "-") << "carried, it cannot be selected";
  // The same request is sent again with another kind: carried gives no marker, sitting in a place
  // gives the linked one.
  request.kind = Entity::eLinker::LinkPlace;
  Entity::eLinker::Link(request);
  actor_->UpdateSelectionMarker();
  EXPECT_EQ(Shown(), "selection_linked");
  // Unlinked first, so that the change of player is what removes the marker.
  actor_->GetLinker().Unlink();
  actor_->ChangePlayer(1);
  actor_->UpdateSelectionMarker();
  EXPECT_EQ(Shown(), "-") << "another player's actor shows none";
  // Every marker view but the one shown is hidden.
  std::vector<eView*> views;
  actor_->GetSkeleton()->CollectAllViews(views);
  for (eView* view : views) {
    // Searching backwards from position 0 can match at the start alone, so this is a test for the
    // prefix; it leaves out "lamp", which is no marker.
    if (view->GetName().GetText().rfind("selection_", 0) == 0) {
      EXPECT_TRUE(view->HasFlag(eView::FlagHidden));
    }
  }
}

TEST_F(SelectionMarker, TheMarkerWaitsWhileCommandsReplayAndSenselessColoursOverAll) {
  // During a replay the update chooses no marker but notes that one is owed; UpdateBones makes up
  // for it once the replay has ended and clears the note.
  world_.replaying = true;
  actor_->UpdateSelectionMarker();
  EXPECT_EQ(Shown(), "-");
  EXPECT_TRUE(actor_->HasActorState(eActor::StateMarkerPending));
  world_.replaying = false;
  actor_->UpdateBones();
  EXPECT_EQ(Shown(), "selection_selectable");
  EXPECT_FALSE(actor_->HasActorState(eActor::StateMarkerPending));

  // The reader is shared by the process, so the previous one is kept and put back below. Until
  // then every actor reads as senseless.
  const Actor::eVitalityReader saved =
      Actor::SetVitalityReader([](const eActor&) { return Actor::VitalitySenseless; });
  // Selected and active at once, so the grey has to win over the colours of both.
  world_.selection.push_back(actor_.Get());
  world_.activeUnit = actor_.Get();
  actor_->UpdateSelectionMarker();
  EXPECT_EQ(Colour(), 0xFF808080u);
  Actor::SetVitalityReader(saved);

  // A chassis state without a marker hides it.
  world_.GiveChassis(*actor_)->hidesMarker = true;
  // The answer is "hidden" and not "-": a marker is still chosen, but its view is not shown.
  actor_->UpdateSelectionMarker();
  EXPECT_EQ(Shown(), "hidden");
}

TEST_F(SelectionMarker, WithoutGameControlNothingHappens) {
  world_.gameControl = false;
  actor_->UpdateSelectionMarker();
  EXPECT_EQ(Shown(), "-");
  // Unlike during a replay nothing is owed, so a later bone update has no marker to make up for.
  EXPECT_FALSE(actor_->HasActorState(eActor::StateMarkerPending));
}

}  // namespace

}  // namespace ActorSelectionTests
