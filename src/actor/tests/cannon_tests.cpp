// The cannon extender and the gun crew's orders, on a gun with the places
// "gunner", "commander", "driver1", "driver2", "seat1" and "seat2" (each on
// its own bone, all joined through the boarding node "hub"), a revolute
// carriage bone "basis" carrying the barrel, the switch animation "close",
// the obstacle zones "spades" (deployed) and "wheels", and interaction
// rules with the fire events "gun" and "mgun" and the aim bone's begin and
// end events. The crew are soldiers with brains; the gun's chassis is a
// vehicle's whose velocity and steering the tests set.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/cannon_extender.h"
#include "actor/cannon_orders.h"
#include "actor/play_animation_order.h"
#include "actor/play_animations_order.h"
#include "actor/services.h"
#include "actor/tests/blocks_fixtures.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "bone/animation.h"
#include "bone/animation_system.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "bone/tests/anm_writer.h"
#include "core/quant_control.h"
#include "core/tags.h"
#include "dda/server.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "interaction/context.h"
#include "interaction/entity_info.h"
#include "interaction/event.h"
#include "io/repository.h"
#include "mission/commands/services.h"
#include "order/complex_order.h"
#include "order/order_registry.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"
#include "testsupport/temp_folder.h"

namespace CannonTests {

namespace {

using Entity::eCannonExtender;
using eState = Entity::eCannonExtender::eState;

// Turns degrees into radians for the carriage turn: 30 degrees is 30 * kPi / 180, about 0.5236.
constexpr float kPi = 3.14159265358979f;

// The gun with the extender's block.
std::string GunText(const std::string& extender) {
  // The text leaves the extender block open, so `extender` supplies the inner blocks, such as
  // {state "move"}, and the braces added after it close the extender and the actor. The carriage
  // sits 10 off the gun's origin and the barrel 30 further out; that offset makes a turn of the
  // whole gun differ from a turn of the carriage alone.
  return R"({actor
  {Skeleton {Bone "gun"
      {Bone revolute "basis" {Position 10 0 0} {Bone "barrel" {Position 30 0 5}}}
      {Bone "pivot_front" {Position -20 0 0}}
      {Bone "gunner" {Position 0 -10 0}} {Bone "commander" {Position 0 10 0}}
      {Bone "driver1" {Position -20 -10 0}} {Bone "driver2" {Position -20 10 0}}
      {Bone "seat1" {Position -30 -10 0}} {Bone "seat2" {Position -30 10 0}} {Bone "hub"}}
    {Animation {sequence "close" {file "/cannon_tests/close.anm"} {speed 0.1}}}}
  {Obstacle "spades" {Circle2 {Center 0 0} {Radius 20}}}
  {Obstacle "wheels" {Circle2 {Center 0 0} {Radius 15}}}
  {Placer {Place "gunner" {LinkBone "gunner"}} {Place "commander" {LinkBone "commander"}}
          {Place "driver1" {LinkBone "driver1"}} {Place "driver2" {LinkBone "driver2"}}
          {Place "seat1" {LinkBone "seat1"}} {Place "seat2" {LinkBone "seat2"}}}
  {Boarder {Node "hub"} {Link "hub" "gunner"} {Link "hub" "commander"} {Link "hub" "driver1"}
           {Link "hub" "driver2"} {Link "hub" "seat1"} {Link "hub" "seat2"}}
  {Brain "actor"}
  {Extender "cannon" )" +
         extender + "}}";
}

// No {state} is given here, so a gun with this text starts in Fire, and a test that needs another
// state puts the block in front. No {workers} are listed either, so the places are the extender's
// defaults. In each pair the first name goes to the soldier in the state's first place: "fire1" to
// the gunner, "push1" to driver1.
constexpr char kCrewed[] = R"({animation {move "push1" "push2"} {fire "fire1" "fire2"} {aim "aim1" "aim2"}
                                          {reload "load1" "load2"}}
                               {move {obstacle "wheels"}} {attack {obstacle "spades"}})";

// The carriage closing in two frames.
std::string CloseAnimation() {
  // Just "pivot_front" is animated, rising from its rest height 0 to 4. The carriage bone "basis"
  // is left out, so the switch animation does not disturb the barrel matrices that the limbering
  // test compares.
  BoneTests::eAnmWriter close;
  close.Header(2, {"pivot_front"});
  close.Compact(0, 1).Record(0, 0x1).Position(Vec3(-20, 0, 0));
  close.Compact(1, 1).Record(0, 0x1).Position(Vec3(-20, 0, 4));
  return close.Bytes();
}

// What the test sets of the gun's chassis.
struct eVehicle {
  // The bound calls read these fields each time they are asked, so a test may change them between
  // two quants without binding again.
  bool vehicle = true;
  // In units per millisecond: 0.02 is 1 m/s and gives this gun's push animations the speed 1.00.
  Vec3 velocity;
  // Added to the push speed of one side's driver and taken from that of the other.
  float steering = 0.0f;
  // Filled from the extender's side through setDriverPlaceList; it holds the list handed over
  // last.
  std::vector<eTag> drivers;
};

// Builds one gun at a time: SetUp installs what the gun's description refers to and what the
// extender asks of its chassis, Gun() spawns the gun with its crew, and TearDown takes it all
// apart. Tests that go through several extender texts call TearDown and SetUp by hand after each
// one, because Gun() appends to crew_ and counts on a fresh fixture.
class Cannon : public testing::Test {
 protected:
  void SetUp() override {
    // The animation must be in the mounted folder and the rules must be read before Gun() runs:
    // the description names the file, and Gun() fetches the rules table through GetEntityInfo.
    folder_.Write("close.anm", CloseAnimation());
    IO::Repository::MountFolder(folder_.Path() + "/", "resource/cannon_tests/");
    // The handlers list no actions of their own, so what the crew do when one of them is run comes
    // from the extender.
    IoTests::eTextReader rules(R"({"" {on fire "gun"} {on fire "mgun"} {on ik begin "basis"} {on ik end "basis"}})");
    Interaction::ReadEntityBlocks(*rules);
    Actor::eChassisCalls& chassis = Actor::ChassisCalls();
    // The lambdas ignore which resource asks, which is enough with one vehicle in the test. They
    // hold the fixture's address, so each new fixture has to bind them again.
    chassis.isVehicle.Bind([this](const eResource*) { return vehicle_.vehicle; });
    chassis.velocity.Bind([this](const eResource*) { return vehicle_.velocity; });
    chassis.steering.Bind([this](const eResource*) { return vehicle_.steering; });
    chassis.setDriverPlaceList.Bind(
        [this](eResource*, const std::vector<eTag>& places) { vehicle_.drivers = places; });
  }
  void TearDown() override {
    // The queues are emptied first, while the soldiers and the gun still exist, because markers in
    // them lower the extender's count as they go. Then crew, gun and prototype are released, and
    // after them the entity infos, to which the prototype holds a plain pointer. The check on gun_
    // matters: after a loop's last SetUp this runs once more with no gun built.
    for (const tRef<eActor>& soldier : crew_) soldier->GetBrain()->Reset(0x7);
    crew_.clear();
    if (gun_) gun_->GetBrain()->Reset(0x7);
    gun_ = nullptr;
    prototype_ = nullptr;
    Interaction::ClearEntityInfos();
    IO::Repository::Remove(eResourceName("/cannon_tests/"));
  }

  // A spawned gun of the extender's block with its crew in the places.
  eCannonExtender& Gun(const std::string& extender, std::initializer_list<const char*> crewed) {
    prototype_ = ActorTests::ReadDescription(GunText(extender));
    // Set on the prototype before the spawn, so the gun has its interaction rules from the moment
    // it exists.
    prototype_->GetGeneric()->interactionType = Interaction::GetEntityInfo(eTags());
    gun_ = ActorTests::Spawn(*prototype_);
    chassis_ = world_.GiveChassis(*gun_);
    for (const char* place : crewed) {
      // Soldiers are numbered by their position in `crewed`: with {"driver1", "driver2"}, crew_[0]
      // sits in driver1. They sit down before the spawned state is set below, so the crew is
      // already in place when the gun enters it.
      const tRef<eActor> soldier = world_.NewActor();
      EXPECT_TRUE(gun_->GetPlacer().TakePlace(soldier.Get(), Index(place))) << place;
      crew_.push_back(soldier);
    }
    gun_->SetState(eEntity::StateSpawned, true);
    gun_->Refresh();
    eCannonExtender* cannon = eCannonExtender::Of(gun_.Get());
    EXPECT_NE(cannon, nullptr);
    return *cannon;
  }
  // The name must be one of the six places in the gun's text, since Place() uses the result
  // directly as an index.
  int16_t Index(const char* place) const { return gun_->GetPlacer().FindPlaceIndexByTag(eTag(place)); }
  const Entity::ePlacer::ePlace& Place(const char* place) const {
    return gun_->GetPlacer().GetPlaces()[static_cast<size_t>(Index(place))];
  }
  // Who sits in the place: "crew<i>" for crew_[i], "" for nobody.
  std::string Occupant(const char* place) const {
    // "?" marks an occupant who is not of the crew, so a stranger in a place cannot pass for an
    // empty one.
    const eGameEntity* occupant = Place(place).GetOccupant();
    for (size_t i = 0; i < crew_.size(); ++i) {
      if (crew_[i].Get() == occupant) return "crew" + std::to_string(i);
    }
    return occupant ? "?" : "";
  }
  // The enabled places, in the placer's order.
  std::string EnabledPlaces() const {
    std::string names;
    for (const Entity::ePlacer::ePlace& place : gun_->GetPlacer().GetPlaces()) {
      // A space goes before each name but the first, so the result compares directly with a text
      // such as "driver1 driver2".
      if (!place.Has(Entity::ePlacer::FlagDisabled)) names += (names.empty() ? "" : " ") + place.name.GetText();
    }
    return names;
  }
  // The name must be that of a zone in the gun's text, "spades" or "wheels".
  bool ZoneEnabled(const char* name) const { return gun_->FindZone(eTag(name))->IsEnabled(); }
  // The soldier's queued orders: class and, for animations, name and speed.
  static std::vector<std::string> Queue(eActor& soldier) {
    std::vector<std::string> orders;
    const Order::eComplexOrder& queue = soldier.GetBrain()->GetQueue();
    for (size_t i = 0; i < queue.Count(); ++i) {
      const Order::eOrder* order = queue.GetChild(i);
      std::string text = order->GetClassName();
      if (const auto* play = dynamic_cast<const Order::ePlayAnimation*>(order)) {
        // std::to_string writes six decimals and the cut keeps four characters, the minus sign
        // included: 1 gives "1.00", -0.25 gives "-0.2" and -0.75 gives "-0.7".
        text += " " + play->GetName() + " " + std::to_string(play->GetSpeed()).substr(0, 4);
      } else if (dynamic_cast<const Order::ePlayAnimations*>(order)) {
        // Its saved form begins with the names and the speed.
        const std::string saved = IoTests::Written([&](eSDLWriter& writer) { order->Save(writer); });
        // Reading word by word keeps the quotes of the saved text, so "fire1" at speed 1 comes out
        // as ePlayAnimations "fire1" 1. This suits a single name without spaces, as the gun's text
        // has them.
        std::istringstream words(saved);
        std::string names;
        std::string speed;
        words >> names >> speed;
        text += " " + names + " " + speed;
      }
      orders.push_back(text);
    }
    return orders;
  }
  eRevoluteBone& Basis() const {
    return *dynamic_cast<eRevoluteBone*>(gun_->GetSkeleton()->FindBone(eTag("basis")));
  }
  const Bone::eAnimator* Switch() const { return gun_->GetAnimationSystem().FindAnimator(eTag("close")); }

  // Members are destroyed in reverse order, so crew, chassis, gun and prototype are released
  // before the folder and the world they were made in.
  ActorTests::eFakeWorld world_;
  TestSupport::eTempFolder folder_;
  eVehicle vehicle_;
  tRef<eActor> prototype_;
  tRef<eActor> gun_;
  tRef<ActorTests::eScriptedChassis> chassis_;
  std::vector<tRef<eActor>> crew_;
};

TEST_F(Cannon, EachStateAppliesItsPlacesObstaclesAndQuants) {
  struct eCase {
    const char* state;
    bool deployed;
    const char* places;
    bool quantable;
  };
  // Each state enables its own zone and disables the other. kCrewed names no zone for trailing,
  // yet "wheels" is expected there too, so a towed gun shares the obstacle of the move block.
  // Trailing is also the one state without EventQuant.
  const eCase cases[] = {{"fire", true, "gunner commander", true},
                         {"move", false, "driver1 driver2", true},
                         {"trailing", false, "seat1 seat2", false}};
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.state);
    const eCannonExtender& cannon = Gun(std::string("{state \"") + c.state + "\"} " + kCrewed, {});
    EXPECT_EQ(gun_->HasFlag(eGameEntity::FlagCannonObstacles), c.deployed);
    EXPECT_EQ(EnabledPlaces(), c.places);
    EXPECT_EQ(ZoneEnabled("spades"), c.deployed);
    EXPECT_EQ(ZoneEnabled("wheels"), !c.deployed);
    EXPECT_EQ(cannon.HasMaskBit(Entity::eExtender::EventQuant), c.quantable);
    // The drivers move the gun: the chassis' driver places.
    ASSERT_EQ(vehicle_.drivers.size(), 2u);
    // The chassis gets the drivers in all three states, fire and trailing included, and in the
    // order of the crew list.
    EXPECT_EQ(vehicle_.drivers[1], eTag("driver2"));
    // Removes this gun so that the next case starts from a fresh spawn. The SetUp after the last
    // case is undone by the framework's own TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(Cannon, AnEmptyObstacleTextLeavesEveryZoneAsItWas) {
  // The move block names no zone here, so the switch to Move does not even turn off "spades",
  // which the attack block names. With kCrewed the same switch disables it.
  eCannonExtender& cannon = Gun("{attack {obstacle \"spades\"}}", {});
  EXPECT_TRUE(ZoneEnabled("spades"));
  EXPECT_TRUE(ZoneEnabled("wheels"));
  cannon.SetState(eState::Move);
  EXPECT_TRUE(ZoneEnabled("spades"));
  EXPECT_TRUE(ZoneEnabled("wheels"));
}

// The state is checked after EventLink, which the test sends itself following each SetLink. The
// crew keep their order: driver1 goes to seat1 and driver2 to seat2, and unhitching takes them
// back the same way.
TEST_F(Cannon, TowedTheCrewRidesInTheSeatsAndUnhitchedItPushesAgain) {
  eCannonExtender& cannon = Gun(std::string("{state \"move\"} ") + kCrewed, {"driver1", "driver2"});
  const tRef<eActor> tractor = world_.NewActor();
  gun_->CreateLinker().SetLink(tractor.Get(), Entity::eLinker::LinkHitched);
  gun_->SendExtenderEvent(Entity::eExtender::EventLink);
  EXPECT_EQ(cannon.GetState(), eState::Trailing);
  EXPECT_EQ(Occupant("seat1"), "crew0");
  EXPECT_EQ(Occupant("seat2"), "crew1");
  EXPECT_EQ(Occupant("driver1"), "");
  EXPECT_FALSE(cannon.HasMaskBit(Entity::eExtender::EventQuant));
  EXPECT_FALSE(cannon.CanMove());

  gun_->GetLinker().SetLink(nullptr, 0);
  gun_->SendExtenderEvent(Entity::eExtender::EventLink);
  EXPECT_EQ(cannon.GetState(), eState::Move);
  EXPECT_EQ(Occupant("driver1"), "crew0");
  EXPECT_EQ(Occupant("driver2"), "crew1");
}

// The gun must both turn and shift for the barrel to stay put. Seen from the gun's starting
// position, a carriage turned by 30 degrees holds the barrel at (10 + 30 cos 30, 30 sin 30, 5),
// about (35.98, 15, 5). Turning the whole gun about its origin instead would give (34.64, 20, 5),
// so the gun also has to move by about (1.34, -5, 0) when the carriage goes back to 0.
TEST_F(Cannon, LimberingFoldsTheCarriageTurnIntoTheGunAndDeployingPlaysTheSwitchBack) {
  eCannonExtender& cannon = Gun(kCrewed, {"gunner", "commander"});
  Basis().SetValueAndInvalidate(30.0f * kPi / 180.0f);
  eBone* barrel = gun_->GetSkeleton()->FindBone(eTag("barrel"));
  // A copy, because the switch below changes the matrix; `after` can be a reference, as nothing
  // moves while it is read.
  const Mat34 before = barrel->GetWorldMatrix();
  // sin 30 is 0.5, so 0.4 leaves room for rounding. If the turn did not reach the barrel, the
  // comparison below would prove nothing.
  ASSERT_GT(std::fabs(before.R0.y), 0.4f) << "the barrel points off the gun's axis";

  cannon.SetState(eState::Move);
  const Mat34& after = barrel->GetWorldMatrix();
  // Steps through the three floats of each vector from the address of x. Positions get ten times
  // the tolerance of directions, as their values run to tens of units.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR((&after.R0.x)[i], (&before.R0.x)[i], 1e-5f) << "barrel direction " << i;
    EXPECT_NEAR((&after.T.x)[i], (&before.T.x)[i], 1e-4f) << "barrel position " << i;
  }
  EXPECT_EQ(Basis().GetValue(), 0.0f);
  EXPECT_EQ(Basis().GetIkMode(), 3) << "locked while limbered";
  EXPECT_NEAR(gun_->GetWorldMatrix().R0.y, std::sin(30.0f * kPi / 180.0f), 1e-5f);
  ASSERT_NE(Switch(), nullptr);
  EXPECT_TRUE(Switch()->IsActive());
  EXPECT_GT(Switch()->GetSpeed(), 0.0f) << "forwards";
  EXPECT_TRUE(cannon.IsSwitching());
  EXPECT_EQ(Occupant("driver1"), "crew0");
  EXPECT_EQ(Occupant("driver2"), "crew1");

  // No quant has passed since the limbering began, so the closing is still under way, and SetState
  // turns the switch round at once. Waiting for an earlier switch is the business of the state
  // order, not of SetState.
  cannon.SetState(eState::Fire);
  EXPECT_LT(Switch()->GetSpeed(), 0.0f) << "backwards";
  EXPECT_EQ(Basis().GetIkMode(), 0);
  EXPECT_EQ(Occupant("gunner"), "crew0");
  EXPECT_EQ(Occupant("commander"), "crew1");
}

TEST_F(Cannon, OnlyAnEnabledGunWithDriversThatIsNotTowedMoves) {
  struct eCase {
    const char* extender;
    bool moves;
  };
  // Being deployed does not stop a gun from moving. An empty {workers} replaces the default
  // drivers with nobody, and that alone keeps the gun where it is.
  const eCase cases[] = {{"{state \"fire\"}", true},
                         {"{state \"move\"}", true},
                         {"{state \"trailing\"}", false},
                         {"{disable}", false},
                         {"{move {workers}}", false}};
  for (const eCase& c : cases) {
    EXPECT_EQ(Gun(c.extender, {}).CanMove(), c.moves) << c.extender;
    TearDown();
    SetUp();
  }
}

TEST_F(Cannon, CrewListsOfUnequalLengthMoveAsFarAsBothReachAndWarnOnce) {
  // The capture begins before the gun is built, so the one warning counted below is the total for
  // the spawn and the switch together.
  CoreTests::eWarnings warnings;
  // Places are paired by their position in the two lists: the gunner goes to driver1, "nosuch" has
  // nobody to send to driver2, and seat1 has no partner. The commander is in neither list, so he
  // keeps his place.
  eCannonExtender& cannon = Gun("{move {workers \"driver1\" \"driver2\" \"seat1\"}} {attack {workers \"gunner\" \"nosuch\"}}",
                                {"gunner", "commander"});
  cannon.SetState(eState::Move);
  EXPECT_EQ(Occupant("driver1"), "crew0");
  EXPECT_EQ(Occupant("driver2"), "") << "a place the placer lacks is skipped";
  EXPECT_EQ(Occupant("commander"), "crew1");
  EXPECT_EQ(warnings.Count("cannon crew lists 2 and 3 differ in length"), 1u)
      << testing::PrintToString(warnings.Lines());
}

TEST_F(Cannon, TheStatePropertyTakesAStateByNameAndRefusesANameThatIsNone) {
  eCannonExtender& cannon = Gun(kCrewed, {});
  {
    // Case does not matter in the name: "Trailing" is read here and written back as "trailing". An
    // unknown name becomes -1, which is warned about and leaves the state as it was.
    IoTests::eTextReader text("{state \"Trailing\"}");
    DDA::Unpack(cannon, *text);
  }
  EXPECT_EQ(cannon.GetState(), eState::Trailing);
  EXPECT_EQ(EnabledPlaces(), "seat1 seat2");
  CoreTests::eWarnings warnings;
  {
    IoTests::eTextReader text("{state \"bogus\"}");
    DDA::Unpack(cannon, *text);
  }
  EXPECT_EQ(warnings.Count("Invalid cannon state -1"), 1u) << testing::PrintToString(warnings.Lines());
  EXPECT_EQ(cannon.GetState(), eState::Trailing);
  // Written back by name, and read before the spawn only stored.
  const std::string written = IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(cannon, writer); });
  EXPECT_NE(written.find("{state trailing}"), std::string::npos) << written;
  const tRef<eActor> unspawned = ActorTests::ReadDescription(GunText("{state \"move\"}"));
  EXPECT_EQ(eCannonExtender::Of(unspawned.Get())->GetState(), eState::Move);
  // The first place is the gunner's, which a spawned gun disables in Move. Finding it enabled
  // shows that the state has not been applied yet.
  EXPECT_FALSE(unspawned->GetPlacer().GetPlaces()[0].Has(Entity::ePlacer::FlagDisabled));
}

// These calls pass the states as plain numbers: 0 is Fire, 1 Move and 2 Trailing. An actor without
// a cannon answers -1 for the state and null for the bone, so a caller need not test for a cannon
// first.
TEST_F(Cannon, TheLowerLibrariesReachTheGunThroughItsBindings) {
  eCannonExtender& cannon = Gun(kCrewed, {});
  EXPECT_EQ(Entity::ActorCalls().getCannonBone(gun_.Get()), &Basis());
  Helper::eActorControlCalls& control = Helper::ActorControlCalls();
  EXPECT_EQ(control.getCannonState(gun_.Get()), 0);
  control.setCannonState(gun_.Get(), 1);
  EXPECT_EQ(cannon.GetState(), eState::Move);
  const tRef<eActor> soldier = world_.NewActor();
  EXPECT_EQ(control.getCannonState(soldier.Get()), -1);
  EXPECT_EQ(Entity::ActorCalls().getCannonBone(soldier.Get()), nullptr);
  // kAdoptRef takes over the reference that the maker returns instead of adding one, so the order
  // goes when `order` does.
  const tRef<Order::eOrder> order(Helper::OrderMakerCalls().newCannonState(2), kAdoptRef);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(static_cast<const Order::eCannonState&>(*order).GetTargetState(), 2);
}

TEST_F(Cannon, ThePushAnimationsFollowChangesOfMoreThanTwoPercent) {
  eCannonExtender& cannon = Gun(std::string("{state \"move\"} ") + kCrewed, {"driver1", "driver2"});
  // With the gun's forward axis along the world's x, a velocity on x is all forward speed, and the
  // expected numbers need no projection.
  const float forward = gun_->GetWorldMatrix().R0.x;
  ASSERT_GT(forward, 0.99f);
  // 1 m/s forwards: 1/50 of a unit per ms.
  vehicle_.velocity = Vec3(0.02f, 0.0f, 0.0f);
  // The extender looks at the speed again after a pause: in these checks 200 ms is long enough and
  // 100 ms is not.
  world_.Advance(200);
  gun_->SendExtenderEvent(Entity::eExtender::EventQuant);
  EXPECT_NEAR(cannon.GetSpeed(), 0.02f, 1e-7f);
  EXPECT_EQ(Queue(*crew_[0]), (std::vector<std::string>{"ePlayAnimation push1 1.00"}));
  EXPECT_EQ(Queue(*crew_[1]), (std::vector<std::string>{"ePlayAnimation push2 1.00"}));

  struct eCase {
    float factor;
    int32_t after;
    bool refreshed;
  };
  // The first case fails by the size of the change, the second by the time, and the third passes
  // both. The second comes 300 ms after the animations last started but 100 ms after the last
  // quant, and still starts nothing, so the pause does not run from the last start.
  const eCase cases[] = {{1.01f, 200, false}, {1.03f, 100, false}, {1.03f, 200, true}};
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.factor);
    // Emptied first, so the size of the queue shows what this quant alone added.
    for (const tRef<eActor>& soldier : crew_) soldier->GetBrain()->Reset(0x7);
    vehicle_.velocity = Vec3(cannon.GetSpeed() * c.factor, 0.0f, 0.0f);
    world_.Advance(c.after);
    gun_->SendExtenderEvent(Entity::eExtender::EventQuant);
    EXPECT_EQ(Queue(*crew_[0]).size(), c.refreshed ? 1u : 0u);
  }
  // Turning while backing: the sides differ by the turn.
  for (const tRef<eActor>& soldier : crew_) soldier->GetBrain()->Reset(0x7);
  // Backing at 0.01, half of 0.02, gives both sides -0.5, and the steering of 0.25 splits them
  // into -0.25 and -0.75.
  vehicle_.velocity = Vec3(-0.01f, 0.0f, 0.0f);
  vehicle_.steering = 0.25f;
  world_.Advance(200);
  gun_->SendExtenderEvent(Entity::eExtender::EventQuant);
  EXPECT_EQ(Queue(*crew_[0]), (std::vector<std::string>{"ePlayAnimation push1 -0.2"})) << "right: -0.5 + 0.25";
  EXPECT_EQ(Queue(*crew_[1]), (std::vector<std::string>{"ePlayAnimation push2 -0.7"})) << "left: -0.5 - 0.25";
  EXPECT_EQ(eCannonExtender::PushAnimationSpeed(1.0f, 1.0f, 0.0f, 1.0f), 2.0f);
  EXPECT_EQ(eCannonExtender::PushAnimationSpeed(1.0f, -1.0f, 0.0f, 1.0f), -2.0f);
}

TEST_F(Cannon, FireEventsPlayTheGunnersAnimationsAndAimingStartsAndStopsTheirAim) {
  eCannonExtender& cannon = Gun(kCrewed, {"gunner", "commander"});
  const Interaction::eEntityInfo* table = prototype_->GetGeneric()->interactionType;
  ASSERT_NE(cannon.GetGunHandler(), eCannonExtender::kNoHandler);
  uint8_t begin = eCannonExtender::kNoHandler;
  uint8_t end = eCannonExtender::kNoHandler;
  // The fire handlers have getters on the extender, while the aim handlers are picked from the
  // table, where kNoHandler stands for an event without one. The rules name a single aim bone, so
  // there is no second candidate.
  for (const Interaction::eEntityInfo::eIKEntry& entry : table->GetIKEntries()) {
    if (entry.begin != eCannonExtender::kNoHandler) begin = entry.begin;
    if (entry.end != eCannonExtender::kNoHandler) end = entry.end;
  }
  ASSERT_NE(begin, eCannonExtender::kNoHandler);
  ASSERT_NE(end, eCannonExtender::kNoHandler);
  // Runs the handler of one event column on the gun, so the extender is reached through the
  // interaction table and not by a direct call.
  const auto run = [&](uint8_t column) {
    Interaction::eInfo info(gun_.Get());
    info.RunIfValid(column);
  };

  run(begin);
  EXPECT_EQ(cannon.GetAimers(), 1);
  EXPECT_EQ(Queue(*crew_[0]), (std::vector<std::string>{"ePlayAnimation aim1 1.00"}));
  EXPECT_EQ(Queue(*crew_[1]), (std::vector<std::string>{"ePlayAnimation aim2 1.00"}));
  // Reasons to aim are counted: two begins need two ends to bring the count back to 0, and the
  // step from 0 to 1 is what starts the animations.
  run(begin);
  EXPECT_EQ(Queue(*crew_[0]).size(), 1u) << "a second reason starts nothing";
  run(end);
  run(end);
  EXPECT_EQ(cannon.GetAimers(), 0);

  for (const tRef<eActor>& soldier : crew_) soldier->GetBrain()->Reset(0x7);
  // Each soldier gets the animation and behind it an eAnimationCompleted marker. The extender
  // counts one pending animation per soldier, so the two of them make 2, and an aim begun
  // meanwhile queues nothing.
  run(cannon.GetMachineGunHandler());
  EXPECT_EQ(Queue(*crew_[0]), (std::vector<std::string>{"ePlayAnimations \"fire1\" 1", "eAnimationCompleted"}));
  EXPECT_EQ(Queue(*crew_[1]), (std::vector<std::string>{"ePlayAnimations \"fire2\" 1", "eAnimationCompleted"}));
  EXPECT_EQ(cannon.GetRunningAnimations(), 2);
  run(begin);
  EXPECT_EQ(Queue(*crew_[0]).size(), 2u) << "no aim while a crew animation is pending";
  // Loading the ammunition plays the reload backwards, after what is queued.
  gun_->SendExtenderEvent(Entity::eExtender::EventActorFirst, 0x4);
  EXPECT_EQ(Queue(*crew_[0]), (std::vector<std::string>{"ePlayAnimations \"fire1\" 1", "eAnimationCompleted",
                                                        "ePlayAnimations \"load1\" -1", "eAnimationCompleted"}));
  // The markers are thrown away unplayed here and the count still falls to 0, so a reset crew does
  // not leave the aim blocked.
  for (const tRef<eActor>& soldier : crew_) soldier->GetBrain()->Reset(0x7);
  EXPECT_EQ(cannon.GetRunningAnimations(), 0) << "the markers count down as they go";
}

// --- The state order ----------------------------------------------------------------------------

TEST_F(Cannon, TheStateOrderSwitchesAndWaitsASecondOrFailsWithoutAGun) {
  eCannonExtender& cannon = Gun(kCrewed, {});
  struct eCase {
    const char* name;
    int32_t target;
    bool switching;
    int32_t first;
  };
  // Target 1 doubles as the sign for the case without an extender, where a soldier owns the order
  // instead of the gun. Target 5 is no state and fails. Target 0 is Fire, in which each case
  // starts, so the order is done at once.
  const eCase cases[] = {{"no extender", 1, false, Order::eOrder::Failed},
                         {"the current state", 0, false, Order::eOrder::Done},
                         {"no state", 5, false, Order::eOrder::Failed},
                         {"another state", 2, false, Order::eOrder::Running},
                         {"while switching", 2, true, Order::eOrder::Running}};
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one gun, so each first goes back to Fire. That may start the switch
    // animation, which is stopped so that a switch is under way just in the case that asks for it.
    cannon.SetState(eState::Fire);
    gun_->GetAnimationSystem().Stop(eTag("close"));
    const tRef<eActor> soldier = world_.NewActor();
    const tRef<Order::eCannonState> order = Order::eCannonState::Create(c.target);
    order->SetOwner(c.target == 1 ? soldier.Get() : gun_.Get());
    // Starts the animation without touching the state: the order then meets a switch in progress
    // while the gun is still in Fire.
    if (c.switching) gun_->GetAnimationSystem().Animate(eTag("close"), Bone::ANM_START, 1.0f, 0);
    EXPECT_EQ(order->Update(), c.first);
    if (c.first != Order::eOrder::Running) continue;
    if (c.switching) {
      EXPECT_TRUE(order->IsWaiting());
      EXPECT_EQ(cannon.GetState(), eState::Fire) << "the earlier switch is waited out first";
      int32_t result = Order::eOrder::Running;
      // On the pass in which the animation ends, Update itself makes the switch, so the state is
      // checked before that call. The bound of 100 passes keeps an animation that does not end
      // from hanging the test.
      for (int i = 0; i < 100 && cannon.IsSwitching(); ++i) {
        gun_->GetAnimationSystem().NextQuant();
        world_.Advance(Core::GetQuantControl().GetQuantStep());
        EXPECT_EQ(cannon.GetState(), eState::Fire);
        result = order->Update();
      }
      ASSERT_FALSE(cannon.IsSwitching());
      EXPECT_EQ(result, Order::eOrder::Running);
      EXPECT_FALSE(order->IsWaiting());
    }
    // Switched in this update, done one second of quanta later.
    EXPECT_EQ(cannon.GetState(), eState::Trailing);
    // The update that made the switch counts as the first. With a quant step of 50 ms, for
    // example, the order would be done on update 20, as 20 * 50 is 1000. The bound ends the loop
    // for an order that stays Running, and the check on Done then fails.
    int32_t updates = 1;
    int32_t result = Order::eOrder::Running;
    while (result == Order::eOrder::Running && updates < 100) {
      world_.Advance(Core::GetQuantControl().GetQuantStep());
      result = order->Update();
      ++updates;
    }
    EXPECT_EQ(result, Order::eOrder::Done);
    EXPECT_EQ(updates * Core::GetQuantControl().GetQuantStep(), 1000);
  }
}

TEST(CannonOrders, SavedStateOrdersReadBackAsTheyWereWritten) {
  ActorTests::eFakeWorld world;
  ActorTests::eBlocksFixtures files;
  const ActorTests::eSaveFlags save(0x2F);
  const tRef<eActor> first = ActorTests::Spawn(ActorTests::eBlocksFixtures::Prototype("tank"));
  // 5 is no state, and an order for it fails once it is updated, but reading and writing do not
  // check the number. It has to come through the round trip unchanged.
  ActorTests::eBlocksFixtures::ReadBrainText(*first, "{Orders {eCannonState 2} {eCannonState 5} {eAnimationCompleted}}");
  const std::string text = ActorTests::eBlocksFixtures::WriteBrain(*first);
  EXPECT_NE(text.find("{eCannonState 2}"), std::string::npos) << text;
  EXPECT_NE(text.find("{eCannonState 5}"), std::string::npos) << text;
  EXPECT_NE(text.find("{eAnimationCompleted}"), std::string::npos) << text;
  const tRef<eActor> second = ActorTests::Spawn(ActorTests::eBlocksFixtures::Prototype("tank"));
  ActorTests::eBlocksFixtures::ReadBrainText(*second, text);
  // The whole brain text is compared, so a loss outside the orders shows up here as well.
  EXPECT_EQ(ActorTests::eBlocksFixtures::WriteBrain(*second), text);
  const Order::eComplexOrder& queue = second->GetBrain()->GetQueue();
  ASSERT_EQ(queue.Count(), 3u);
  EXPECT_EQ(static_cast<const Order::eCannonState*>(queue.GetChild(1))->GetTargetState(), 5);
  first->GetBrain()->Reset(0x7);
  second->GetBrain()->Reset(0x7);
}

}  // namespace

}  // namespace CannonTests
