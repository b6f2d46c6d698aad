// Squads over the fake world: membership and the commander, the members'
// slots and moves, the quant's checks, waypoint routes with and without
// commands, the shared target and the squad look-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/move_order.h"
#include "actor/route.h"
#include "actor/squad.h"
#include "actor/squad_neighbours.h"
#include "actor/tests/blocks_fixtures.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "actor/vitality_extender.h"
#include "core/tags.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/spatial_storage.h"
#include "io/repository.h"
#include "items/delivery.h"
#include "items/stuff.h"
#include "items/targets/target.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "mission/helpers.h"
#include "mission/tests/helper_block_text.h"
#include "mission/tests/mission_test_commands.h"
#include "order/complex_order.h"
#include "scene/id_registries.h"
#include "scene/scene_record.h"
#include "scene/scene_storage.h"
#include "scene/terrain/territory.h"
#include "testsupport/io/game_folder.h"

namespace {

using ActorTests::eFakeWorld;
using ActorTests::eScriptedChassis;

// Builds squads from soldiers with scripted chassis, sets clock, positions and states by hand, and
// calls the squad's update to see what it does at that moment. Nothing moves by itself: a test
// that wants a soldier elsewhere writes its chassis position. Squads belong to a list shared by
// the whole process, so each fixture deletes them before it lets go of the members. Two further
// fixtures add what special cases need, one a territory with waypoints, the other a game folder
// with a real weapon.
class Squads : public testing::Test {
 protected:
  ~Squads() override {
    Actor::DeleteAllSquads();
    soldiers_.clear();
  }

  // An operatable soldier of player 0 standing at the point.
  eActor* Soldier(float x, float y) {
    tRef<eActor> soldier = ActorTests::Spawn(ActorTests::eBlocksFixtures::Prototype("soldier"));
    // The scripted chassis gives the soldier its place. Tests later write the same position to
    // move it.
    tRef<eScriptedChassis> chassis = world_.GiveChassis(*soldier);
    chassis->position = Vec3(x, y, 0);
    soldier->SetPlayer(0);
    soldier->SetActorState(eActor::StateOperatable, true);
    // This reference keeps the soldier alive, so the plain pointer returned is good until the
    // entry is removed.
    soldiers_.push_back(soldier);
    return soldier.Get();
  }
  // The cast holds for actors made by Soldier, which gives each of them a scripted chassis.
  static eScriptedChassis& ChassisOf(eActor* actor) { return *static_cast<eScriptedChassis*>(actor->GetChassis()); }
  static Actor::eBrain& BrainOf(eActor* actor) { return *actor->GetBrain(); }
  static Actor::eSquad* Squad(std::initializer_list<eActor*> members) {
    // The test never deletes the squad itself. It is in the shared list from its making and goes
    // with DeleteAllSquads. Members join in the order given, which matters for the election of a
    // commander.
    auto* squad = new Actor::eSquad();
    for (eActor* member : members) squad->AddMember(member);
    return squad;
  }

  eFakeWorld world_;
  ActorTests::eBlocksFixtures files_;
  std::vector<tRef<eActor>> soldiers_;
};

TEST_F(Squads, AMemberOfAnotherSquadMovesOverOnceAndAReleasedEntityNeverJoins) {
  eActor* a = Soldier(0, 0);
  eActor* b = Soldier(50, 0);
  eActor* released = Soldier(100, 0);
  Actor::eSquad* first = Squad({a, b});
  Actor::eSquad* second = Squad({});
  second->AddMember(b);
  // Adding a member a second time must leave a single entry.
  second->AddMember(b);
  EXPECT_EQ(first->GetMembers(), (std::vector<eActor*>{a}));
  EXPECT_EQ(second->GetMembers(), (std::vector<eActor*>{b}));
  EXPECT_EQ(BrainOf(b).GetSquad(), second);
  EXPECT_TRUE(BrainOf(b).HasStatus(Actor::eBrain::StatusKeepsFormation));

  released->SetState(eEntity::StateShutDown, true);
  second->AddMember(released);
  EXPECT_EQ(second->GetMembers().size(), 1u);
  EXPECT_EQ(BrainOf(released).GetSquad(), nullptr);

  // A member that goes away leaves the squad it was in.
  ASSERT_EQ(soldiers_[0].Get(), a);
  // Drops the test's reference to a, which must also take it out of the first squad without any
  // update.
  soldiers_.erase(soldiers_.begin());
  EXPECT_TRUE(first->GetMembers().empty());
}

TEST_F(Squads, TheNextUpdateElectsTheFirstOperableMemberAndHandsItThePendingDestination) {
  eActor* senseless = Soldier(0, 0);
  eActor* commander = Soldier(20, 0);
  eActor* second = Soldier(40, 0);
  eActor* third = Soldier(60, 0);
  Actor::eSquad* squad = Squad({senseless, commander, second, third});
  squad->SetCommander(commander);
  // The destination is kept by the squad, not by the commander, so it outlives the removal in the
  // next line.
  squad->SetCommanderDestination(Vec2(500, 500));
  squad->RemoveMember(commander);
  EXPECT_EQ(squad->GetCommander(), nullptr) << "none until the update";

  // The first in the list is now unable to lead, so the election has to pass over it and take the
  // next one, second.
  Actor::eVitalityExtender::Of(senseless)->SetSenseless(true, false);
  squad->Update();
  EXPECT_EQ(squad->GetCommander(), second);
  Order::eComplexOrder& queue = BrainOf(second).GetQueue();
  // Exactly one order: the kept destination was handed over as a move, and only to the new
  // commander.
  ASSERT_EQ(queue.Count(), 1u);
  EXPECT_STREQ(queue.Front()->GetClassName(), "eMoveTask");
  EXPECT_TRUE(squad->IsCommanderGoing());
  EXPECT_EQ(BrainOf(third).GetQueue().Count(), 0u);

  // While the commander stays operable nothing is elected or handed again.
  squad->Update();
  EXPECT_EQ(queue.Count(), 1u);

  // A commander that is not operable and nobody else who is: it stays, and
  // the election is tried again every quant.
  second->SetActorState(eActor::StateOperatable, false);
  // With senseless out as well, no member is left that could be elected.
  third->SetActorState(eActor::StateOperatable, false);
  squad->Update();
  EXPECT_EQ(squad->GetCommander(), second);
  EXPECT_FALSE(squad->IsCommanderGoing()) << "a commander that cannot go drops the destination";
  third->SetActorState(eActor::StateOperatable, true);
  squad->Update();
  EXPECT_EQ(squad->GetCommander(), third);
}

TEST_F(Squads, AnElectedCommanderIsSelectedOnlyWhenNoneOfItsPlayerIs) {
  world_.gameControl = true;
  for (const bool otherSelected : {false, true}) {
    eActor* a = Soldier(0, 0);
    eActor* b = Soldier(20, 0);
    eActor* other = Soldier(500, 500);
    // Each round registers its own outsider, so each gets its own id.
    other->SetMid(static_cast<uint16_t>(otherSelected ? 41 : 40));
    Scene::RegisterActor(other, true);
    other->SetActorState(eActor::StateSelected, otherSelected);
    // The first round leaves its commander in the selection, which would spoil the comparison in
    // the second.
    world_.selection.clear();
    Actor::eSquad* squad = Squad({a, b});
    squad->ElectCommander();
    EXPECT_EQ(squad->GetCommander(), a);
    EXPECT_EQ(a->HasActorState(eActor::StateSelected), !otherSelected);
    EXPECT_EQ(world_.selection, otherSelected ? std::vector<eActor*>{} : std::vector<eActor*>{a});
    // Takes the outsider out again, so that it cannot count as a selected actor in the next round.
    Scene::RegisterActor(other, false);
  }
}

TEST_F(Squads, ALostMemberLeavesByWhatItIsAndWhy) {
  struct eCase {
    bool vehicle;
    bool operatable;
    bool dead;
    // The change that is reported: 1 for a change of side or condition, 2 for leaving the scene.
    uint32_t bits;
    // Whether the member is expected to be in the squad still after the report.
    bool stays;
  };
  const eCase cases[] = {
      {true, false, false, 1, false},   // a vehicle out of action
      {true, true, false, 1, true},     // a working vehicle
      {false, true, true, 1, false},    // a dead soldier
      {false, true, false, 1, true},    // a living one that changed side
      {false, true, false, 2, false},   // a living one that left the scene
  };
  world_.gameControl = true;
  for (const eCase& c : cases) {
    eActor* member = Soldier(0, 0);
    eActor* other = Soldier(40, 0);
    Actor::eSquad* squad = Squad({member, other});
    if (c.vehicle) {
      eTags tags;
      tags.AddName("vehicle");
      member->SetTags(tags);
      // Selected beforehand, so that a deselection on leaving can be seen.
      member->SetActorState(eActor::StateSelected, true);
    }
    member->SetActorState(eActor::StateOperatable, c.operatable);
    if (c.dead) Actor::eVitalityExtender::Of(member)->Die();
    // The squad acts on the report itself. No update is needed before the check.
    Entity::Delivery::Notify(member, c.bits);
    EXPECT_EQ(squad->HasMember(member), c.stays) << c.vehicle << c.dead << c.bits;
    if (c.vehicle) {
      EXPECT_EQ(member->HasActorState(eActor::StateSelected), c.stays) << "deselected when it leaves";
    }
  }
}

TEST_F(Squads, SlotsLieRoundTheAnchorAheadOfTheCommander) {
  eActor* commander = Soldier(400, 400);
  Actor::eSquad* alone = Squad({commander});
  alone->SetCommander(commander);
  EXPECT_EQ(BrainOf(commander).SlotPoint().x, 0.0f) << "a squad of its commander only keeps no slots";

  // Three behind a commander moving east: its walk's cursor puts the
  // anchor 80 units ahead.
  eActor* a = Soldier(340, 380);
  eActor* b = Soldier(340, 420);
  eActor* c = Soldier(300, 400);
  alone->AddMember(a);
  alone->AddMember(b);
  alone->AddMember(c);
  alone->PlaceMembers();
  const Vec2 anchor = alone->GetAnchor();
  EXPECT_EQ(anchor.x, 400.0f) << "no walk: the anchor is the commander";
  std::vector<Vec2> slots;
  for (eActor* member : {a, b, c}) {
    const Vec2 slot = BrainOf(member).SlotPoint();
    slots.push_back(slot);
    EXPECT_LT(slot.x, anchor.x) << "behind the commander, who leads eastwards";
    // The slots need not keep strictly to the squad's radius, so the bound allows 30 percent more.
    EXPECT_LE(std::hypot(slot.x - anchor.x, slot.y - anchor.y), alone->GetRadius() * 1.3f);
  }
  for (size_t i = 0; i < slots.size(); ++i) {
    // Starts past i, so each pair is compared once and no slot with itself.
    for (size_t k = i + 1; k < slots.size(); ++k) {
      EXPECT_GE(std::hypot(slots[i].x - slots[k].x, slots[i].y - slots[k].y), 16.0f) << "apart";
    }
  }
  // Soldier a stood at y 380 and b at 420. Their slots keep that order, so the two need not cross.
  EXPECT_LT(slots[0].y, slots[1].y) << "the north one stays north";
}

TEST_F(Squads, TheAnchorLiesFourMetresAheadOnTheCommandersWalk) {
  eActor* commander = Soldier(500, 400);
  eActor* follower = Soldier(450, 400);
  Actor::eSquad* squad = Squad({commander, follower});
  squad->SetCommander(commander);
  // A walk east from (400, 400) to (800, 400), a quarter of it done.
  Actor::eRoute route;
  // Route points are stored from the goal back to the start, so the walk begins at the last entry.
  route.points = {Vec3(800, 400, 0), Vec3(400, 400, 0)};
  const tRef<Order::eMove> move = Order::eMove::Create(route, 0);
  // Segment 0, a quarter done: 100 of its 400 units, which is where the commander stands at x 500.
  move->GetCursor() = Actor::eRouteCursor{0, 0.25f, 100.0f, 400.0f};
  tRef<Order::eComplexOrder> walk(new Order::eComplexOrder(), kAdoptRef);
  walk->Push(move, 0);
  // The anchor is looked for on the walk in the commander's state order, so the move has to be put
  // there.
  BrainOf(commander).SetStateOrder(walk);
  squad->PlaceMembers();
  // Four metres are 80 units at 20 units to the metre: 500 + 80 = 580.
  EXPECT_EQ(squad->GetAnchor().x, 580.0f);
  EXPECT_EQ(squad->GetAnchor().y, 400.0f);
  const Vec2 slot = BrainOf(follower).SlotPoint();
  // One follower: the commander's circle is the followers' mean, so the
  // follower stands beside the anchor, kept apart by the gap.
  const float apart = std::hypot(slot.x - 580.0f, slot.y - 400.0f);
  // The smallest gap of 1.7 metres is measured between surfaces, so both radii are added to get
  // the distance of the centres. One unit is left as tolerance.
  EXPECT_GT(apart, 1.7f * 20.0f + 2 * commander->GetRadius() - 1.0f);
  EXPECT_LT(apart, squad->GetRadius());

  // A cursor past the walk's segments changes nothing.
  move->GetCursor().segment = 1;
  ChassisOf(commander).position = Vec3(600, 600, 0);
  squad->PlaceMembers();
  // The commander was moved to (600, 600), yet the anchor stays where it was last found.
  EXPECT_EQ(squad->GetAnchor().x, 580.0f);
  BrainOf(commander).SetStateOrder(nullptr);
}

TEST_F(Squads, ACommanderlessMoveKeepsEachMembersOffsetFromTheMean) {
  eActor* a = Soldier(100, 100);
  eActor* b = Soldier(110, 100);
  eActor* c = Soldier(120, 130);
  for (const bool relax : {false, true}) {
    // The second round takes the same three soldiers over from the first round's squad.
    Actor::eSquad* squad = Squad({a, b, c});
    squad->autoPlacer = relax;
    squad->MoveTo(Vec2(500, 500));
    EXPECT_TRUE(squad->IsMoving());
    const Vec2 pa = BrainOf(a).GetMovePoint();
    const Vec2 pb = BrainOf(b).GetMovePoint();
    const Vec2 pc = BrainOf(c).GetMovePoint();
    // The mean of the three must land on the goal in both rounds: relaxing may spread the members
    // but not shift the whole.
    EXPECT_NEAR((pa.x + pb.x + pc.x) / 3.0f, 500.0f, 1e-3f);
    EXPECT_NEAR((pa.y + pb.y + pc.y) / 3.0f, 500.0f, 1e-3f);
    if (!relax) {
      // The members' mean is (110, 110). Soldier a stands 10 west of it, b level with it in x, and
      // c 20 further along y, and these offsets are carried over to the goal.
      EXPECT_NEAR(pa.x, 500.0f - 10.0f, 1e-3f);
      EXPECT_NEAR(pb.x, 500.0f, 1e-3f);
      EXPECT_NEAR(pc.y, 500.0f + 20.0f, 1e-3f);
    } else {
      // They started 10 units apart, so more than 30 can only come from the relaxing.
      EXPECT_GT(std::hypot(pa.x - pb.x, pa.y - pb.y), 30.0f) << "relaxed apart";
    }
    EXPECT_TRUE(BrainOf(a).HasStatus(Actor::eBrain::StatusMoveTask));
    EXPECT_FALSE(BrainOf(a).HasStatus(Actor::eBrain::StatusSquadMovement)) << "no route";
    squad->Stop();
    EXPECT_FALSE(squad->IsMoving());
    // The chassis never moved, so stopping brings the move position back to the mean of the old
    // places, 110.
    EXPECT_NEAR(squad->GetMovePosition().x, 110.0f, 1e-3f) << "the members' mean";
  }
}

TEST_F(Squads, HaltingTheFollowersMakesTheAnchorCheckDueAndTheNextUpdateHaltsAndRegroups) {
  eActor* commander = Soldier(400, 400);
  eActor* follower = Soldier(360, 400);
  Actor::eSquad* squad = Squad({commander, follower});
  squad->SetCommander(commander);
  world_.SetTime(10000);
  squad->SetAnchorCheckDue(10260);
  // Keeps the stray check out of this test, so the return to the slot can only come from the
  // regrouping.
  squad->SetStrayCheckDue(99999);
  BrainOf(follower).MoveInFormation(Vec2(900, 900));
  squad->HaltFollowers();
  EXPECT_EQ(squad->GetAnchorCheckDue(), 9950) << "310 ms back: 50 ms before now";
  EXPECT_TRUE(squad->IsHaltPending());
  // Set again by hand after the halt was asked for, so that its absence below shows the update
  // doing the halting.
  BrainOf(follower).SetStatus(Actor::eBrain::StatusMoveTask, true);
  squad->Update();
  EXPECT_FALSE(squad->IsHaltPending());
  EXPECT_FALSE(BrainOf(follower).HasStatus(Actor::eBrain::StatusMoveTask)) << "halted";
  EXPECT_TRUE(BrainOf(follower).HasStatus(Actor::eBrain::StatusReturnToSlot)) << "regrouped";
}

TEST_F(Squads, TheReferenceFollowsTheAnchorAndStraysAreSentBack) {
  eActor* commander = Soldier(400, 400);
  eActor* follower = Soldier(360, 400);
  Actor::eSquad* squad = Squad({commander, follower});
  squad->SetCommander(commander);
  world_.SetTime(10000);
  squad->SetAnchorCheckDue(10000);
  squad->SetStrayCheckDue(10000);
  // Clears the return that forming the squad may have set, so that the next status seen is a new
  // one.
  BrainOf(follower).ReturnToSlot(false);
  // 50 units: no regroup; the stray check finds the follower near.
  ChassisOf(commander).position = Vec3(450, 400, 0);
  // The commander is 50 units from the reference at 400, too little to move it. The reference
  // stays and nobody is regrouped.
  squad->Update();
  EXPECT_EQ(squad->GetReference().x, 400.0f);
  EXPECT_FALSE(BrainOf(follower).HasStatus(Actor::eBrain::StatusReturnToSlot));
  // 100 units: the reference moves 80 % of the way.
  ChassisOf(commander).position = Vec3(500, 400, 0);
  // Late enough for the next anchor check after the one at 10000.
  world_.SetTime(10300);
  squad->Update();
  // 400 + 0.8 x 100 = 480. The reference trails the anchor and does not jump onto it.
  EXPECT_NEAR(squad->GetReference().x, 480.0f, 1e-3f);
  EXPECT_TRUE(BrainOf(follower).HasStatus(Actor::eBrain::StatusReturnToSlot));

  // A member beyond (7 + 3) x 20 of the reference is sent back at the
  // next stray check, 5 s on.
  BrainOf(follower).ReturnToSlot(false);
  // 201 units from the reference at 480, just over the limit of 200.
  ChassisOf(follower).position = Vec3(480 - 201, 400, 0);
  // Steps through the whole wait and stops short of 15000. The commander stands only 20 units from
  // the reference, so no regrouping can send the follower back in the meantime.
  for (int32_t t = 10350; t < 15000; t += 50) {
    world_.SetTime(t);
    squad->Update();
  }
  EXPECT_FALSE(BrainOf(follower).HasStatus(Actor::eBrain::StatusReturnToSlot));
  // 5000 ms after the stray check at 10000, so this update is the first that looks at the distance
  // again.
  world_.SetTime(15000);
  squad->Update();
  EXPECT_TRUE(BrainOf(follower).HasStatus(Actor::eBrain::StatusReturnToSlot));
}

TEST_F(Squads, TheSharedTargetExpiresTwoSecondsAfterItWasLastShared) {
  eActor* a = Soldier(0, 0);
  Actor::eSquad* squad = Squad({a});
  eTarget target;
  target.SetPoint(Vec3(5, 6, 7));
  world_.SetTime(10000);
  squad->SetTarget(target);
  world_.SetTime(11500);
  // Sharing again renews the time. From the first sharing alone the target would have run out at
  // 12000, now it lasts until 11500 + 2000 = 13500.
  squad->SetTarget(target);
  Vec3 at;
  // The last millisecond at which the target still holds. At 13500 itself it is gone.
  world_.SetTime(13499);
  squad->Update();
  EXPECT_TRUE(squad->GetSharedTarget(at));
  EXPECT_EQ(at.y, 6.0f);
  world_.SetTime(13500);
  squad->Update();
  EXPECT_FALSE(squad->GetSharedTarget(at));
  // An expiry of 0 stands for no shared target.
  EXPECT_EQ(squad->GetTargetExpiry(), 0);
}

// A soldier that keeps the entity events it hears.
class eListeningSoldier : public eActor {
 public:
  // Notes the event first and then passes it on, so the soldier still behaves like any other
  // actor.
  void HandleEvent(eEntityEvent& event) override {
    heard.push_back(std::to_string(event.kind) + " " + std::to_string(event.first) + " " + std::to_string(event.second));
    eActor::HandleEvent(event);
  }
  // Compares the whole text of kind and both values, so an event of the same kind with other
  // values does not count.
  size_t Count(const std::string& event) const { return static_cast<size_t>(std::count(heard.begin(), heard.end(), event)); }
  std::vector<std::string> heard;
};

TEST_F(Squads, ChoosingTheCommanderTellsEveryMemberWithEvent20) {
  std::vector<tRef<eListeningSoldier>> members;
  for (int i = 0; i < 3; ++i) {
    tRef<eListeningSoldier> soldier(new eListeningSoldier(), kAdoptRef);
    // Made directly and not copied from a prototype, so the prototype state is cleared and brain,
    // chassis and player are set by hand.
    soldier->SetState(eEntity::StatePrototype, false);
    soldier->SetBrain(tRef<Actor::eBrain>(new Actor::eBrain(), kAdoptRef));
    world_.GiveChassis(*soldier)->position = Vec3(100.0f + 30.0f * static_cast<float>(i), 100.0f, 0.0f);
    soldier->SetPlayer(0);
    soldier->SetActorState(eActor::StateOperatable, true);
    members.push_back(soldier);
  }
  // The third soldier is left out on purpose. It joins by being made commander.
  Actor::eSquad* squad = Squad({members[0].Get(), members[1].Get()});
  // The commander joins as it is chosen, and hears it too.
  for (eActor* commander : {static_cast<eActor*>(members[2].Get()), static_cast<eActor*>(nullptr)}) {
    // Emptied in each round, so joining and the earlier choice do not add to the count.
    for (const tRef<eListeningSoldier>& member : members) member->heard.clear();
    squad->SetCommander(commander);
    // Both choosing a commander and taking it away again must be told exactly once to each of the
    // three.
    for (size_t i = 0; i < members.size(); ++i) EXPECT_EQ(members[i]->Count("20 0 0"), 1u) << i << " " << commander;
  }
  // The soldiers are local to this test and go before the fixture's destructor runs, so the squads
  // are deleted while they still exist.
  Actor::DeleteAllSquads();
}

TEST_F(Squads, TheMembersObstacleAreasAreOffWhileTheirSlotsAreSoughtAndOnAfterwards) {
  const Box3 map(Vec3(-100.0f, -100.0f, -100.0f), Vec3(1200.0f, 1200.0f, 100.0f));
  // Both storages need their bounds before any entity with zones is registered.
  Scene::GetSpatialStorage(0).Init(map);
  Scene::GetSpatialStorage(1).Init(map);
  // The soldiers used elsewhere will not do here: the body needs a volume, so that an obstacle
  // area exists to be switched off.
  const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
      R"({actor {Brain "actor"} {Skeleton {Bone "body"}} {Volume "body" {Bone "body"} {Box 10 10 20}}})");
  ASSERT_NE(prototype, nullptr);
  std::vector<tRef<eGameEntity>> bodies;
  std::vector<eActor*> members;
  for (const Vec2 at : {Vec2(400, 400), Vec2(340, 380), Vec2(340, 420), Vec2(300, 400)}) {
    tRef<eGameEntity> body = EntityTests::GameCopyOf(*prototype);
    const Vec3 at3(at.x, at.y, 0.0f);
    body->SetPlacement(&at3, nullptr, eEntity::PlacePosition);
    body->NotifyTransform();
    body->Refresh();
    Scene::RegisterEntity(body.Get(), true);
    eActor* member = Actor::FromEntity(body.Get());
    ASSERT_NE(member, nullptr);
    world_.GiveChassis(*member)->position = at3;
    member->SetPlayer(0);
    member->SetActorState(eActor::StateOperatable, true);
    // Asserted for each member, because the counting below uses the area without a check.
    ASSERT_NE(member->GetObstacleArea(), nullptr);
    bodies.push_back(body);
    members.push_back(member);
  }
  // Counts the members whose area is switched on at the moment of the call, so it can be used in
  // the middle of a placement.
  const auto enabled = [&members]() {
    size_t count = 0;
    for (const eActor* member : members) count += member->GetObstacleArea()->GetHandle().IsEnabled() ? 1 : 0;
    return count;
  };
  ASSERT_EQ(enabled(), members.size());
  // While the scene runs every slot is asked of the pather, with no member
  // in the way of another.
  std::vector<size_t> enabledWhileAsked;
  Actor::PathfindingCalls().findReachablePoint.Bind([&](const Actor::ePatherUnit&, const Vec2&, const Vec2& to) {
    // Notes how many areas are on at each question and accepts the asked point unchanged.
    enabledWhileAsked.push_back(enabled());
    return to;
  });
  const int32_t state = Scene::Record().state;
  // Only a running scene has the pather asked, so the state is set for the placement and put back
  // right after it.
  Scene::Record().state = Scene::StateRunning;
  Actor::eSquad* squad = Squad({members[0], members[1], members[2], members[3]});
  squad->SetCommander(members[0]);
  // Making the commander may already have placed the members. Only the questions of the next call
  // are to count.
  enabledWhileAsked.clear();
  squad->PlaceMembers();
  Scene::Record().state = state;
  // The bound function refers to local variables of this test, so it must not stay bound.
  Actor::PathfindingCalls().findReachablePoint.Unbind();
  // Three questions, one for each follower and none for the commander, each with all four areas
  // off.
  EXPECT_EQ(enabledWhileAsked, (std::vector<size_t>{0, 0, 0}));
  EXPECT_EQ(enabled(), members.size()) << "on again afterwards";
  Actor::DeleteAllSquads();
  // Undone in reverse: squads first, then the registration, then the bodies, and the storages last
  // when nothing lies in them.
  for (const tRef<eGameEntity>& body : bodies) Scene::RegisterEntity(body.Get(), false);
  bodies.clear();
  Scene::GetSpatialStorage(0).Clear();
  Scene::GetSpatialStorage(1).Clear();
}

TEST_F(Squads, TheLookUpsAnswerOnlyForAWholeSquadOrEnoughOperableActors) {
  eActor* a = Soldier(0, 0);
  eActor* b = Soldier(20, 0);
  eActor* outsider = Soldier(40, 0);
  Actor::eSquad* squad = Squad({a, b});
  squad->SetName(eTag("alpha"));
  Actor::eSquad* unnamed = Squad({outsider});
  EXPECT_EQ(Actor::FindSquad(eTag("")), nullptr) << "unnamed squads exist, but the empty name finds none";
  EXPECT_EQ(Actor::FindSquad(eTag("alpha")), squad);
  EXPECT_EQ(Actor::FindSquadById(unnamed->GetId()), unnamed);

  EXPECT_EQ(Actor::FindWholeSquad({a, b}, false, 2), squad);
  // The two are the whole squad, but three were asked for.
  EXPECT_EQ(Actor::FindWholeSquad({b, a}, false, 3), nullptr) << "fewer than asked for";
  EXPECT_EQ(Actor::FindWholeSquad({a, outsider}, false, 2), nullptr) << "the counts match, one is outside";
  // One of two members is not the whole squad, even though one is all that was asked for.
  EXPECT_EQ(Actor::FindWholeSquad({a}, false, 1), nullptr);
  squad->SetCommander(a);
  // With the flag set, the commander alone stands for its squad of two, so the count asked for is
  // met by the squad and not by the list.
  EXPECT_EQ(Actor::FindWholeSquad({a}, true, 2), squad) << "a single commander";

  // FindOrCreateSquad counts only the operable.
  eActor* c = Soldier(60, 0);
  eActor* d = Soldier(80, 0);
  c->SetActorState(eActor::StateOperatable, false);
  const size_t before = Actor::GetSquadCount();
  // Only d is operable, and one is fewer than the two asked for. The count check after it shows
  // that no squad was left behind by the failed call.
  EXPECT_EQ(Actor::FindOrCreateSquad({c, d}, true, 2), nullptr);
  EXPECT_EQ(Actor::GetSquadCount(), before);
  c->SetActorState(eActor::StateOperatable, true);
  Actor::eSquad* made = Actor::FindOrCreateSquad({c, d}, true, 2);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetMembers(), (std::vector<eActor*>{c, d}));
  EXPECT_EQ(BrainOf(d).GetSquad(), made);

  // The selectable squad: its first member is the player's, user-controlled
  // and may be selected.
  c->SetTaggedFlag(eTag("select"), false);
  EXPECT_EQ(Actor::FindSelectableSquad(0), nullptr);
  // The conditions are met one at a time, so each null above and below is due to a single missing
  // one.
  BrainOf(c).SetControl(Actor::ControlUser);
  EXPECT_EQ(Actor::FindSelectableSquad(0), nullptr) << "no \"select\"";
  c->SetTaggedFlag(eTag("select"), true);
  EXPECT_EQ(Actor::FindSelectableSquad(0), made);
  EXPECT_EQ(Actor::FindSelectableSquad(1), nullptr);
}

TEST_F(Squads, TheListDropsEmptyUnnamedSquadsAndTellsOncePerQuant) {
  int events = 0;
  struct eListener : eEventable {
    int* count = nullptr;
    void HandleEvent(eEvent& event) override {
      if (event.id == Actor::kEventSquadsChanged) ++*count;
    }
  } listener;
  listener.count = &events;
  listener.Subscribe(Actor::kEventSquadsChanged);
  // Uses up changes still waiting from earlier, so that the counting starts from a quiet list.
  Actor::UpdateSquads();
  events = 0;
  Actor::UpdateSquads();
  EXPECT_EQ(events, 0) << "nothing changed";
  eActor* a = Soldier(0, 0);
  Squad({});
  Squad({});
  Actor::eSquad* named = Squad({});
  named->SetName(eTag("bravo"));
  Actor::eSquad* kept = Squad({a});
  // Counted with all four new squads in the list. The two empty unnamed ones then go, which gives
  // count - 2.
  const size_t count = Actor::GetSquadCount();
  Actor::UpdateSquads();
  EXPECT_EQ(events, 1) << "two made, two gone: one event";
  EXPECT_EQ(Actor::GetSquadCount(), count - 2);
  EXPECT_EQ(Actor::FindSquad(eTag("bravo")), named) << "a named squad stays";
  // The list keeps the order of making, so the squad made last has the last index.
  EXPECT_EQ(Actor::GetSquadByIndex(static_cast<int32_t>(Actor::GetSquadCount()) - 1), kept);
  EXPECT_EQ(Actor::GetSquadByIndex(-1), nullptr);
  EXPECT_EQ(Actor::GetSquadByIndex(static_cast<int32_t>(Actor::GetSquadCount())), nullptr);
  Actor::UpdateSquads();
  EXPECT_EQ(events, 1);
}

TEST_F(Squads, TheNeighboursSearchedAreTheActorThenItsSquadsNearLivingHumans) {
  eTags human;
  human.AddName("human");
  eActor* actor = Soldier(0, 0);
  // The limit is 2 x 140 = 280 units, so 279 is inside and 281 outside.
  eActor* near = Soldier(279, 0);
  eActor* far = Soldier(281, 0);
  eActor* dead = Soldier(10, 0);
  eActor* hidden = Soldier(20, 0);
  // Left without the tag "human", and so not searched although it stands close.
  eActor* machine = Soldier(30, 0);
  for (eActor* member : {actor, near, far, dead, hidden}) member->SetTags(human);
  Actor::eVitalityExtender::Of(dead)->Die();
  hidden->SetState(eEntity::StateHidden, true);
  // The actor is put near the end of the list on purpose: it must come first in the result all the
  // same.
  Squad({machine, far, near, dead, actor, hidden});
  Actor::eSquadNeighbours search;
  search.Build(actor, true);
  EXPECT_EQ(search.GetMembers(), (std::vector<eActor*>{actor, near})) << "within twice the radius of 140";
  search.Build(actor, false);
  // Without the squad only the actor itself is searched.
  EXPECT_EQ(search.GetMembers(), (std::vector<eActor*>{actor}));
  EXPECT_FALSE(search.FindNextInBox(human)) << "no boxes, nothing found";
}

// --- Waypoint routes ------------------------------------------------------------------------

class SquadRoutes : public Squads {
 protected:
  // The order counts: the world is announced, then the territory made, then the waypoints loaded
  // into it. The member commands_ is built before this body runs, so it is there when the block
  // with test_log is read.
  SquadRoutes() {
    eEvent setup;
    setup.id = Scene::kEventWorldSetup;
    eEvent::Send(setup);
    Scene::CreateTerritory();
    // "plain" has no commands; "busy" logs 1, then leads to "last".
    MissionTests::LoadHelperBlock(R"({waypoints
        {"plain" {position 100 100 0} {radius 20} {transition "last"}}
        {"busy" {position 300 100 0} {radius 20} {transition "last"} {commands {test_log {value 1}}}}
        {"last" {position 300 300 0} {radius 20} {commands {test_log {value 2}}}}})");
  }
  // Takes down in the reverse order. Squads and soldiers go first, since a squad's route refers to
  // waypoints that the destroying event is about to remove. The base destructor then finds nothing
  // left to delete.
  ~SquadRoutes() override {
    Actor::DeleteAllSquads();
    soldiers_.clear();
    eEvent destroying;
    destroying.id = Helper::kEventDestroying;
    eEvent::Send(destroying);
    Scene::ReleaseTerritory();
    eEvent destroyed;
    destroyed.id = Scene::kEventWorldDestroyed;
    eEvent::Send(destroyed);
  }
  static std::vector<int32_t> Logged() {
    std::vector<int32_t> values;
    for (const MissionTests::eLogged& entry : MissionTests::CommandLog()) values.push_back(entry.value);
    return values;
  }
  static std::string Current(const Actor::eSquad& squad) {
    const Helper::eWaypoint* waypoint = squad.GetRoute()->GetCurrent();
    // A route at its end has no current waypoint and gives an empty text.
    return waypoint ? squad.GetRoute()->GetTo().GetText() : "";
  }

  const MissionTests::eTestCommands commands_;
};

TEST_F(SquadRoutes, WithoutCommandsOneMemberInsideIsEnoughWithCommandsEveryMemberMustBeInOrStopped) {
  eActor* a = Soldier(0, 0);
  eActor* b = Soldier(0, 50);
  Actor::eSquad* squad = Squad({a, b});
  squad->FollowWaypoint(Helper::eRemapableId("plain"));
  EXPECT_EQ(Current(*squad), "plain");
  EXPECT_TRUE(BrainOf(a).HasStatus(Actor::eBrain::StatusSquadMovement)) << "the move follows a route";
  squad->Update();
  EXPECT_EQ(Current(*squad), "plain");
  // About 7 units from the waypoint at (100, 100), well inside its radius of 20, while b stays far
  // outside.
  ChassisOf(a).position = Vec3(105, 95, 0);
  squad->Update();
  EXPECT_EQ(Current(*squad), "last") << "one member inside a waypoint without commands";
  EXPECT_TRUE(Logged().empty());

  squad->FollowWaypoint(Helper::eRemapableId("busy"));
  // Soldier a is inside "busy" now, 10 units from its middle, but b is not, so its commands have
  // to wait.
  ChassisOf(a).position = Vec3(300, 110, 0);
  squad->Update();
  EXPECT_EQ(Current(*squad), "busy") << "b still moves towards it";
  // Ends b's part in the squad's move without bringing it any closer, so a stopped member must be
  // enough.
  BrainOf(b).ClearSquadMovement();
  squad->Update();
  EXPECT_EQ(Current(*squad), "last") << "b stopped";
  EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
  // The commands are told which squad reached the waypoint.
  EXPECT_EQ(MissionTests::CommandLog().back().context.squad, squad);
}

TEST_F(SquadRoutes, AStoppedRouteRunsItsWaypointsCommandsOnceAndStays) {
  eActor* a = Soldier(300, 100);
  Actor::eSquad* squad = Squad({a});
  squad->FollowWaypoint(Helper::eRemapableId("busy"));
  // Soldier a already stands on the waypoint, so only the suspended route keeps the squad from
  // going on.
  squad->GetRoute()->Suspend();
  // More than one update, to show that the commands are not run again in each quant.
  for (int i = 0; i < 3; ++i) squad->Update();
  EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
  EXPECT_TRUE(squad->IsWaypointExecuted());
  EXPECT_EQ(Current(*squad), "busy");
  squad->GetRoute()->Resume();
  squad->Update();
  EXPECT_EQ(Current(*squad), "last") << "resumed, it goes on without running the commands again";
  // Still only the 1: "last" is 200 units away, so its own command has not run.
  EXPECT_EQ(Logged(), (std::vector<int32_t>{1}));
}

// --- The target shared from a member's fire -----------------------------------------------

class SquadFire : public IoTests::GameFolderTest {
 protected:
  // The files are written before the resources are mounted, and the stuff is read before the
  // prototype, which names the carbine as its weapon.
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("set/ballistics.set", R"({ballistics {curve "rifle" {0 1} {2 0}}})");
    Write("set/stuff/dummy_checker", "{item}");
    Write("set/stuff/carbine", R"({weapon_bullet {Tag "rifle"} {Range 300 800} {Speed 700} {Foresight "sight"}
        {Gravity 0}})");
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    Stuff::Init();
    prototype_ = EntityTests::ParseGameEntity(R"({actor
      {Skeleton {Bone revolute "turret" {Terminator} {Speed2 100000} {Position 0 0 10}
        {Bone "sight" {Position 5 0 0}} {Bone "shooter00" {Position 6 0 0}}}}
      {Extender "weaponry" {Place "gun" {Weapon "carbine"}}}})");
    ASSERT_NE(prototype_, nullptr);
  }
  // Squads go first, then the actors and their prototype, and only then the stuff and descriptions
  // that they were built from.
  void TearDown() override {
    Actor::DeleteAllSquads();
    copies_.clear();
    others_.clear();
    prototype_ = tRef<eGameEntity>();
    Stuff::Deinit();
    Entity::Raw::eDescs::Clear(true);
    IoTests::GameFolderTest::TearDown();
  }
  eActor* Rifleman() {
    copies_.push_back(EntityTests::GameCopyOf(*prototype_));
    eActor* soldier = Actor::FromEntity(copies_.back().Get());
    soldier->SetBrain(tRef<Actor::eBrain>(new Actor::eBrain(), kAdoptRef));
    // The weaponry is told its actor by hand, as the copy is put together here and not by a scene.
    soldier->GetWeaponry()->SetActor(soldier);
    world_.GiveChassis(*soldier)->position = Vec3(100.0f, 100.0f, 0.0f);
    soldier->SetPlayer(0);
    soldier->SetActorState(eActor::StateOperatable, true);
    return soldier;
  }

  eFakeWorld world_;
  tRef<eGameEntity> prototype_;
  std::vector<tRef<eGameEntity>> copies_;
  // Keeps the second members alive, as the squads hold them by plain pointers.
  std::vector<tRef<eActor>> others_;
};

TEST_F(SquadFire, AMemberFiringByHandSharesItsWeaponsTargetForTwoSeconds) {
  struct eCase {
    bool manual;
    bool firing;
    bool shared;
  };
  // Both conditions are needed: firing without manual fire shares nothing, nor does manual fire
  // with a silent gun.
  const eCase cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const eCase& c : cases) {
    eActor* rifleman = Rifleman();
    tRef<eActor> other = world_.NewActor();
    world_.GiveChassis(*other)->position = Vec3(140.0f, 100.0f, 0.0f);
    others_.push_back(other);
    auto* squad = new Actor::eSquad();
    // The idle member is added first, so the squad has to look past it to find the one that fires.
    squad->AddMember(other.Get());
    squad->AddMember(rifleman);
    Actor::eWeapon* gun = rifleman->GetWeaponry()->GetCurrentWeapon();
    ASSERT_NE(gun, nullptr);
    eTarget target;
    target.SetPoint(Vec3(5.0f, 6.0f, 7.0f));
    gun->SetTarget(target);
    gun->SetFlag(Actor::eWeapon::Firing, c.firing);
    rifleman->GetWeaponry()->SetFlags(c.manual ? Actor::eWeaponry::FlagManualFire : 0u);
    world_.SetTime(10000);
    squad->Update();
    Vec3 at;
    EXPECT_EQ(squad->GetSharedTarget(at), c.shared) << c.manual << c.firing;
    if (c.shared) {
      EXPECT_EQ(at.x, 5.0f);
      EXPECT_EQ(at.y, 6.0f);
      // 10000 + 2000, the same two seconds as for a target set directly.
      EXPECT_EQ(squad->GetTargetExpiry(), 12000);
    }
    // Leaves no gun firing when the next round begins.
    gun->SetFlag(Actor::eWeapon::Firing, false);
    rifleman->GetWeaponry()->SetFlags(0u);
  }
}

}  // namespace
