// The weapon orders on an armed actor whose aimer states the tests set by
// hand and whose chassis and cover answer as scripted: the burst and its
// ends, timed and swept aims, the body turned for the weapon, preparing and
// taking weapons, attacks by a selector, suppressing fire and the turn by
// the aiming chain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/cover_move_order.h"
#include "actor/move_task.h"
#include "actor/rotate_order.h"
#include "actor/services.h"
#include "actor/tests/fake_world.h"
#include "actor/weapon_orders.h"
#include "core/error.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/random_parameter.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "entity/game_entity/target_point.h"
#include "entity/tests/entity_test_support.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "items/box.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/operations/operation.h"
#include "items/services.h"
#include "items/stuff.h"
#include "items/stuff_object.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/aimer.h"
#include "items/weapons/shooter.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"
#include "mission/commands/services.h"
#include "mission/selection/selection_standard.h"
#include "mission/selection/selector.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/text_data.h"

namespace WeaponOrdersTests {

namespace {

using Actor::Weapon::eAimer;
using Order::eOrder;
using Order::eSingleOrder;

// The step in milliseconds for this fixture. SetUp gives it to the quant control and Quant moves
// the clock by the same amount, so the two must stay equal. The expected times below are whole
// multiples of it: 0.5 s is 5 quants and 2 s is 20.
constexpr int32_t kStep = 100;

// The path every predicted shot takes (set by a test; none by default).
std::vector<Vec3> g_shotPath;

// A shooter that never fires into the world; its shots follow g_shotPath.
class eQuietShooter : public Actor::Weapon::eShooter {
 public:
  // Copies the scripted path instead of computing one. With the default empty path the order gets
  // no points to test, so a test that needs a clear line of fire fills g_shotPath before its first
  // quant.
  bool PredictPath(std::vector<Vec3>& out, uint32_t) override {
    out = g_shotPath;
    return false;
  }
};

// An inventory operation that ends in its second pass.
class eUseItemDouble : public Inventory::eOperation {
 public:
  const char* GetName() const override { return "UseItem"; }
  // The count rises before the comparison: the first pass gives 1 and returns false, the second
  // gives 2 and returns true. The take test needs that one unfinished pass to see its order still
  // running.
  bool Run() override { return ++passes_ >= 2; }

 private:
  int passes_ = 0;
};

// The target carries a point and no entity, so no actor's death can end an order that fires at it.
eTarget PointAt(const Vec3& point) {
  eTarget target;
  target.SetPoint(point);
  return target;
}

// Reaches the protected kind setter through a pointer to member.
struct eKindSetter : eGameEntity {
  // A derived class may name the protected member through its own type, but the resulting pointer
  // belongs to the class that declares SetKind. That is why it can be applied to an eActor, which
  // is no eKindSetter.
  static constexpr auto kSetKind = &eKindSetter::SetKind;
};

// Adds the human bit to the kinds the actor already has, so it stays an actor. The cast is there
// because the bitwise or yields an int.
void MakeHuman(eActor& actor) { (actor.*eKindSetter::kSetKind)(static_cast<uint8_t>(actor.GetKind() | eEntity::KindHuman)); }

// The cast is unchecked, so the order passed in must derive from eSingleOrder. Having no child
// gives an empty string rather than a null, which lets tests compare the result directly.
std::string ChildClass(const eOrder& order) {
  const eOrder* child = static_cast<const eSingleOrder&>(order).GetChild();
  return child ? child->GetClassName() : "";
}

// Gives every test a fresh armed actor built from weapon files written to a game folder, with the
// world, chassis and shooters replaced by scripted ones. A test usually sets an aimer state or
// chassis answer, runs one Quant and checks the order's result. The chassis calls are shared
// outside the fixture and capture it, so TearDown has to unbind what SetUp bound.
class WeaponOrders : public IoTests::GameFolderTest {
 protected:
  // The order matters: the files are written first, then mounted, then the descriptions and stuff
  // are initialised, and only then is the actor parsed, because its places name those weapons. A
  // failed assertion here makes gtest skip the test body but still run TearDown.
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    g_shotPath.clear();
    Write("set/ballistics.set", R"({ballistics {curve "rifle" {0 1} {2 0}}})");
    Write("set/stuff/dummy_checker", "{item}");
    // Two values here are relied on below. The tag "rifle" is what the suppression tests ask for,
    // and RechargeTime 0.75 is the interval an attack falls back to when it is created with
    // interval 0.
    Write("set/stuff/carbine", R"({weapon_bullet {Tag "rifle"} {Range 300 800} {AimingTolerance 5} {Speed 700}
        {Foresight "sight"} {Burst {Short 3 0} {Long 10 0}} {Gravity 0} {RechargeTime 0.75}})");
    Write("set/stuff/mg", R"({weapon_bullet {Tag "mg"} {Range 300 800} {Speed 700} {Foresight "sight"} {Gravity 0}})");
    // The one weapon here with a Filling. It starts without rounds, which the out-of-ammo test
    // depends on.
    Write("set/stuff/magrifle", R"({weapon_bullet {Tag "magrifle"} {Range 300 800} {Speed 700} {Foresight "sight"}
        {Gravity 0} {Filling "round" 30}})");
    Write("set/stuff/thrower", R"({weapon_throwing {AimRange 5} {Foresight "sight"}})");
    // Cleared before mounting, so that files of an earlier test's folder cannot answer for this
    // one.
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    Stuff::Init();
    // Set after the fake world exists, because the world comes with a step of its own and this one
    // has to win.
    Core::GetQuantControl().SetQuantStep(kStep);
    // Starting at 10 s keeps real times apart from 0, which the attack order's end and next
    // decision use for "none".
    world_.SetTime(10000);
    // The places are addressed by index: gun 0, mg 1, hand 2, mag 3. Add new ones at the end or
    // PlaceWeapon(1) and PlaceWeapon(3) will name other weapons. The turret sits at height 10, so
    // targets with z 10 are level with the sight.
    prototype_ = EntityTests::ParseGameEntity(R"({actor
      {Skeleton {Bone revolute "turret" {Terminator} {Speed2 100000} {Position 0 0 10}
        {Bone "sight" {Position 5 0 0}} {Bone "shooter00" {Position 6 0 0}}}}
      {Extender "weaponry" {Place "gun" {Weapon "carbine"}} {Place "mg" {Weapon "mg"}}
        {Place "hand" {Weapon "thrower"}} {Place "mag" {Weapon "magrifle"}}}})");
    ASSERT_NE(prototype_, nullptr);
    copy_ = EntityTests::GameCopyOf(*prototype_);
    // A borrowed pointer into copy_, valid until TearDown drops that reference. The same goes for
    // weaponry_.
    actor_ = Actor::FromEntity(copy_.Get());
    ASSERT_NE(actor_, nullptr);
    actor_->SetBrain(tRef<Actor::eBrain>(new Actor::eBrain(), kAdoptRef));
    weaponry_ = actor_->GetWeaponry();
    ASSERT_NE(weaponry_, nullptr);
    weaponry_->SetActor(actor_);
    chassis_ = world_.GiveChassis(*actor_);
    // Reads the field at the time of the call, so a test can change chassisFlags_ between two
    // quants and the next update sees it.
    Actor::ChassisCalls().flagWord.Bind([this](const eResource*) { return chassisFlags_; });
    Actor::ChassisCalls().setAimingWeapon.Bind(
        [this](eResource*, Actor::eWeapon* weapon) { aimingWeapon_ = weapon; });
    Actor::ChassisCalls().reserveDriverPlaces.Bind([this](eResource*) { ++reserves_; });
    Actor::ChassisCalls().releaseDriverPlaces.Bind([this](eResource*) { ++releases_; });
    // Checked here because SetAimer and most tests use the current weapon without a null test of
    // their own.
    ASSERT_NE(Gun(), nullptr);
    ASSERT_TRUE(Gun()->IsReadyToAim());
  }
  void TearDown() override {
    // These lambdas hold the fixture's address, so they have to go before the fixture does;
    // otherwise a later test could call into a destroyed object.
    Actor::ChassisCalls().flagWord.Unbind();
    Actor::ChassisCalls().setAimingWeapon.Unbind();
    Actor::ChassisCalls().reserveDriverPlaces.Unbind();
    Actor::ChassisCalls().releaseDriverPlaces.Unbind();
    // The copy goes first, then its prototype, and both before the stuff and the descriptions that
    // their weapons were made from.
    copy_ = tRef<eGameEntity>();
    prototype_ = tRef<eGameEntity>();
    Stuff::Deinit();
    Entity::Raw::eDescs::Clear(true);
    IoTests::GameFolderTest::TearDown();
  }

  // Looked up anew on each call, so after SetCurrentPlace(3) it is the magazine rifle, and after
  // the weapons are deleted and the list rebuilt it is null.
  Actor::eWeapon* Gun() const { return weaponry_->GetCurrentWeapon(); }
  Actor::eWeapon* PlaceWeapon(int index) const { return weaponry_->GetPlaces()[static_cast<size_t>(index)]->GetWeapon(); }
  // Writes the state straight into the current weapon's aimer, without any real aiming. Call it
  // just before the quant whose branch is to be tested; the current weapon must not be null.
  void SetAimer(int32_t state) const { Gun()->GetAimer()->SetState(state); }
  template <class T>
  tRef<T> Own(tRef<T> order) {
    // Orders act on their owner, so this must come before the first update. Tests that use another
    // unit call SetOwner themselves.
    order->SetOwner(actor_);
    return order;
  }
  // One quant: the order's update, then the time moves on.
  int32_t Quant(eOrder& order) {
    const int32_t result = order.Update();
    // The clock moves after the update, so a time stamped inside the update equals GetTime() -
    // kStep once Quant has returned. Several expectations below subtract the step for this reason.
    world_.Advance(kStep);
    return result;
  }

  ActorTests::eFakeWorld world_;
  // Declared before the entity references, so it is in force when SetUp makes the weapons and
  // outlives them on destruction.
  Actor::Weapon::eShooterOverride shooters_{[]() -> Actor::Weapon::eShooter* { return new eQuietShooter(); }};
  tRef<eGameEntity> prototype_;
  tRef<eGameEntity> copy_;
  eActor* actor_ = nullptr;
  Actor::eWeaponry* weaponry_ = nullptr;
  // The test's handle on the scripted chassis: motion is what it reports, rotateAnswers and
  // moveAnswers are its replies, and rotateCommands collects what it was told.
  tRef<ActorTests::eScriptedChassis> chassis_;
  uint32_t chassisFlags_ = 0;
  // The last weapon handed to the chassis for aiming. It returns to null when the order gives the
  // drivers back.
  Actor::eWeapon* aimingWeapon_ = nullptr;
  // Counts of calls, not a balance: a reserve followed by a release leaves both at 1.
  int reserves_ = 0;
  int releases_ = 0;
};

TEST_F(WeaponOrders, FireStartsTheBurstAsAnOrderAndStopsTheBrainsFire) {
  // The machine gun fires for the brain; the order's weapon is the gun.
  PlaceWeapon(1)->Fire(PointAt(Vec3(100.0f, 0.0f, 10.0f)), Actor::eWeapon::ModeShortBurst,
                       Actor::eWeapon::SourceBrain);
  ASSERT_TRUE(PlaceWeapon(1)->IsAiming());
  // The brain's fire is started once, ahead of the loop, so the first pass is the one that sees it
  // stopped by the order. Both passes check that the order's last argument becomes the gun's
  // ForcedFire flag.
  for (const bool shooterFlag : {false, true}) {
    const tRef<Order::eWeaponFire> fire =
        Own(Order::eWeaponFire::Create(PointAt(Vec3(100.0f, 0.0f, 10.0f)), Actor::eWeapon::ModeLongBurst, shooterFlag));
    SetAimer(eAimer::StateAiming);
    EXPECT_EQ(Quant(*fire), eOrder::Running);
    EXPECT_FALSE(PlaceWeapon(1)->IsAiming()) << "fire from source 2 stops";
    EXPECT_EQ(Gun()->GetSource(), Actor::eWeapon::SourceOrder);
    EXPECT_EQ(Gun()->GetMode(), Actor::eWeapon::ModeLongBurst);
    EXPECT_EQ(Gun()->Has(Actor::eWeapon::ForcedFire), shooterFlag);
    EXPECT_EQ(ChildClass(*fire), "eWeaponAiming");
    // Stops the burst before the next pass creates its own order on the same gun.
    fire->Stop();
    EXPECT_FALSE(Gun()->IsAiming()) << "the stop ends the burst";
  }
}

// Each row runs two quants: the first starts the burst, the second sees the changes made in
// between. A target's death ends the order only if the target was alive at the start and the aimer
// has reached one of the aimed states; a target dead from the start is fired at until the burst
// ends.
TEST_F(WeaponOrders, FireEndsByTheAimerTheTargetAndTheBurst) {
  struct eCase {
    const char* why;
    bool deadAtStart;
    bool diesDuringBurst;
    bool burstEnds;
    int32_t state;
    int32_t result;
  };
  const eCase cases[] = {
      {"alive target dies, aimed", false, true, false, eAimer::StateAimed, eOrder::Done},
      {"alive target dies, aimed with the flag", false, true, false, eAimer::StateAimedFlag, eOrder::Done},
      {"alive target dies while still aiming", false, true, false, eAimer::StateAiming, eOrder::Running},
      {"dead from the start: keeps firing", true, false, false, eAimer::StateAimed, eOrder::Running},
      {"dead from the start, burst over", true, false, true, eAimer::StateAimed, eOrder::Done},
      {"alive, aimed", false, false, false, eAimer::StateAimed, eOrder::Running},
      {"turning the body", false, false, false, eAimer::StateRotate, eOrder::Running},
      {"state 8", false, false, false, 8, eOrder::Running},
      {"cannot aim", false, false, false, eAimer::StateAimingFlag, eOrder::Failed},
      {"state 2", false, false, false, 2, eOrder::Failed},
  };
  for (const eCase& c : cases) {
    const tRef<eActor> enemy = world_.NewActor();
    // Set before the order's first update, which is where the order can learn whether its target
    // was alive.
    enemy->SetActorState(eActor::StateOperatable, !c.deadAtStart);
    eTarget target;
    target.SetEntity(enemy.Get(), eTag());
    const tRef<Order::eWeaponFire> fire = Own(Order::eWeaponFire::Create(target, Actor::eWeapon::ModeLongBurst, false));
    ASSERT_EQ(Quant(*fire), eOrder::Running) << c.why;
    // Changed between the two quants, so the order has already seen the target alive. With
    // StateAimed the second quant is Done; with StateAiming the same death leaves it Running.
    if (c.diesDuringBurst) enemy->SetActorState(eActor::StateOperatable, false);
    if (c.burstEnds) Gun()->Stop(true);
    // Set after the optional stop, so the row's state is the one the second quant meets.
    SetAimer(c.state);
    EXPECT_EQ(Quant(*fire), c.result) << c.why;
    fire->Stop();
  }
}

// Time without rounds adds up by one step per continuing quant. For the user's unit one quant
// gives 100 ms, which is not yet over the limit, and two give 200 ms, which fails. A unit under AI
// control does not count at all and keeps running after five.
TEST_F(WeaponOrders, AUserControlledUnitWithoutRoundsStopsFiringAfterATenthOfASecond) {
  // The magazine rifle holds no rounds and is not loading.
  weaponry_->SetCurrentPlace(3);
  ASSERT_EQ(Gun(), PlaceWeapon(3));
  const struct {
    int32_t control;
    int32_t quants;  // continuing quants of 100 ms
    int32_t result;
  } cases[] = {{Actor::ControlUser, 1, eOrder::Running},
               {Actor::ControlUser, 2, eOrder::Failed},
               {Actor::ControlAI, 5, eOrder::Running}};
  for (const auto& c : cases) {
    actor_->GetBrain()->SetControl(c.control);
    const tRef<Order::eWeaponFire> fire = Own(Order::eWeaponFire::Create(PointAt(Vec3(100.0f, 0.0f, 10.0f)), 3, false));
    // This first quant starts the fire and adds nothing to the time without rounds, which is why
    // the expected total below is quants times step with no extra step.
    ASSERT_EQ(Quant(*fire), eOrder::Running);
    SetAimer(eAimer::StateAiming);
    int32_t result = eOrder::Running;
    for (int32_t i = 0; i < c.quants; ++i) result = Quant(*fire);
    EXPECT_EQ(result, c.result) << c.control << " " << c.quants;
    EXPECT_EQ(fire->GetOutOfAmmoTime(), c.control == Actor::ControlUser ? c.quants * kStep : 0);
    fire->Stop();
  }
}

// The order has to remember what kind of weapon it began with, because once the weapon is gone
// there is nothing left to ask. A vanished thrower means the throw took place; a vanished gun
// means failure.
TEST_F(WeaponOrders, FireWithoutAWeaponFailsUnlessItWasThrown) {
  // No weapon at all.
  const tRef<eActor> unarmed = world_.NewActor();
  const tRef<Order::eWeaponFire> none = Order::eWeaponFire::Create(PointAt(Vec3()), 0, false);
  none->SetOwner(unarmed.Get());
  EXPECT_EQ(none->Update(), eOrder::Failed);

  // A unit armed with the thrower alone, or the gun alone: once the weapon
  // is gone (thrown), the thrower's order is done and the gun's fails.
  for (const char* weapon : {"thrower", "carbine"}) {
    // The weapon's name is spliced between two raw strings. The unit has a single place, so
    // deleting its weapon leaves no other one to become current.
    const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
        std::string(R"({actor {Skeleton {Bone revolute "turret" {Terminator} {Position 0 0 10} {Bone "sight" {Position 5 0 0}}}}
        {Extender "weaponry" {Place "hand" {Weapon ")") + weapon + R"("}}}})");
    ASSERT_NE(prototype, nullptr);
    const tRef<eGameEntity> copy = EntityTests::GameCopyOf(*prototype);
    eActor* unit = Actor::FromEntity(copy.Get());
    unit->GetWeaponry()->SetActor(unit);
    Actor::eWeapon* held = Order::CurrentWeaponOf(unit);
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->IsReadyToAim()) << weapon;
    held->GetAimer()->SetState(eAimer::StateAiming);
    const tRef<Order::eWeaponFire> fire = Order::eWeaponFire::Create(PointAt(Vec3(3.0f, 0.0f, 10.0f)), 1, false);
    fire->SetOwner(unit);
    ASSERT_EQ(Quant(*fire), eOrder::Running) << weapon;
    unit->GetWeaponry()->GetPlaces()[0]->DeleteWeapon();
    // The list is rebuilt after the deletion so that the current weapon really is null at the next
    // quant.
    unit->GetWeaponry()->RebuildWeapons();
    ASSERT_EQ(Order::CurrentWeaponOf(unit), nullptr);
    EXPECT_EQ(Quant(*fire), std::string(weapon) == "thrower" ? eOrder::Done : eOrder::Failed) << weapon;
  }
}

// The first quant runs even when the duration is 0, so the end can show in the second at the
// earliest. When the order holds, motion bits 0 and 1 keep it going past its end time; bit 0x10
// does not.
TEST_F(WeaponOrders, AnAimedTargetEndsAtItsTimeOrHoldsWhileTheChassisMoves) {
  struct eCase {
    const char* why;
    int32_t duration;
    bool hold;
    uint32_t motion;
    int32_t second;  // the first continuing quant's result
  };
  const eCase cases[] = {
      {"0 ms: the first continuing quant", 0, false, 0, eOrder::Done},
      {"0 ms held, chassis idle", 0, true, 0, eOrder::Done},
      {"held while motion bit 0", 0, true, 0x1, eOrder::Running},
      {"held while motion bit 1", 0, true, 0x2, eOrder::Running},
      {"not held: the motion does not matter", 0, false, 0x3, eOrder::Done},
      {"held, only the moving bit", 0, true, 0x10, eOrder::Done},
      {"time not up", 500, false, 0, eOrder::Running},
  };
  for (const eCase& c : cases) {
    chassis_->motion = c.motion;
    const tRef<Order::eWeaponAimTarget> aim =
        Own(Order::eWeaponAimTarget::Create(PointAt(Vec3(100.0f, 0.0f, 10.0f)), c.duration, c.hold));
    // The end counts from creation, not from the first update. With 500 ms the second quant comes
    // 100 ms after creation and still runs; with 0 ms it is already past the end.
    EXPECT_EQ(aim->GetEndTime(), Core::GetQuantControl().GetTime() + c.duration);
    EXPECT_EQ(Quant(*aim), eOrder::Running) << c.why;
    EXPECT_EQ(Gun()->GetSource(), Actor::eWeapon::SourceOrder);
    EXPECT_EQ(Quant(*aim), c.second) << c.why;
    aim->Stop();
    EXPECT_FALSE(Gun()->IsAiming()) << c.why;
  }
}

TEST_F(WeaponOrders, ATrajectoryMovesByTheStepAndSpeedAndEndsOnItsEnd) {
  // The same point: done at the first continuing quant.
  const Vec3 start(100.0f, 0.0f, 10.0f);
  // Start and end coincide, so no distance is left, yet the order still uses its first quant to
  // aim and ends in the second.
  const tRef<Order::eWeaponAimTrajectory> still = Own(Order::eWeaponAimTrajectory::Create(start, start, 10.0f));
  EXPECT_EQ(Quant(*still), eOrder::Running);
  EXPECT_EQ(Quant(*still), eOrder::Done);

  // 10 m/s is 0.2 units a millisecond: 20 units a quant of 100 ms.
  const tRef<Order::eWeaponAimTrajectory> sweep =
      Own(Order::eWeaponAimTrajectory::Create(start, Vec3(100.0f, 50.0f, 10.0f), 10.0f));
  // One metre is 20 units here: 10 m/s is 200 units a second, or 0.2 a millisecond.
  EXPECT_FLOAT_EQ(sweep->GetSpeed(), 0.2f);
  EXPECT_EQ(Quant(*sweep), eOrder::Running);
  EXPECT_EQ(Gun()->GetTarget().GetPoint().y, 0.0f) << "phase 0 aims at the start";
  EXPECT_EQ(Quant(*sweep), eOrder::Running);
  EXPECT_FLOAT_EQ(sweep->GetCurrent().y, 20.0f);
  EXPECT_FLOAT_EQ(Gun()->GetTarget().GetPoint().y, 20.0f) << "aimed again at the new point";
  // The chassis under way holds the sweep.
  chassis_->motion = 0x1;
  // A held quant leaves the point where it was instead of catching up later: y stays at 20 and the
  // next free quant gives 40, not 60.
  EXPECT_EQ(Quant(*sweep), eOrder::Running);
  EXPECT_FLOAT_EQ(sweep->GetCurrent().y, 20.0f);
  chassis_->motion = 0;
  EXPECT_EQ(Quant(*sweep), eOrder::Running);
  EXPECT_FLOAT_EQ(sweep->GetCurrent().y, 40.0f);
  EXPECT_EQ(Quant(*sweep), eOrder::Running);
  // From 40 only 10 units are left and a step is 20, so the point is put on the end instead of
  // running past it to 60. Hence the exact comparison. Done follows one quant later, after the
  // weapon has been aimed at the end.
  EXPECT_EQ(sweep->GetCurrent().y, 50.0f) << "nearer than a step: onto the end";
  EXPECT_EQ(Quant(*sweep), eOrder::Done);
}

// Follows one aiming order through its phases, so the counters carry over from step to step. The
// drivers are reserved at the first turn, kept while turns come and go, released when the chassis
// moves, reserved again afterwards and released by the stop.
TEST_F(WeaponOrders, AimingTurnsTheBodyForStateSevenAndReleasesTheDriversOnStop) {
  // The aiming order guides a weapon that is already aiming and does not start one, so the fire is
  // begun directly on the gun.
  Gun()->Fire(PointAt(Vec3(-100.0f, 0.0f, 10.0f)), 0, Actor::eWeapon::SourceOrder);
  const tRef<Order::eWeaponAiming> aiming = Own(Order::eWeaponAiming::Create(false));
  SetAimer(eAimer::StateAiming);
  EXPECT_EQ(Quant(*aiming), eOrder::Running);
  EXPECT_EQ(ChildClass(*aiming), "");
  EXPECT_EQ(reserves_, 0);

  // State 7: the drivers reserved once, the weapon the chassis' aiming one,
  // and a turn.
  SetAimer(eAimer::StateRotate);
  chassisFlags_ = 0x1;  // busy: the turn child goes at once
  EXPECT_EQ(Quant(*aiming), eOrder::Running);
  EXPECT_EQ(reserves_, 1);
  EXPECT_EQ(aimingWeapon_, Gun());
  EXPECT_EQ(ChildClass(*aiming), "eRotate");
  // Kept to show that later turns do not move the time backwards.
  const int32_t turned = aiming->GetLastTurnTime();
  EXPECT_EQ(Quant(*aiming), eOrder::Running) << "a busy chassis drops the child";
  EXPECT_EQ(ChildClass(*aiming), "");
  EXPECT_EQ(Quant(*aiming), eOrder::Running);
  EXPECT_EQ(reserves_, 1) << "reserved once per order";
  EXPECT_TRUE(aiming->DriverPlacesReserved());

  // An idle chassis: the turn runs; it is renewed only after 0.2 s.
  chassisFlags_ = 0;
  chassis_->rotateAnswers = {2};
  const size_t before = chassis_->rotateCommands.size();
  // The quant just before made a fresh turn, so this is that quant's time. The next three come
  // 100, 200 and 300 ms after it; 200 is not more than 0.2 s, so the renewal falls on the third.
  const int32_t started = aiming->GetLastTurnTime();
  EXPECT_GE(started, turned);
  EXPECT_EQ(Quant(*aiming), eOrder::Running);
  EXPECT_EQ(aiming->GetLastTurnTime(), started) << "not 0.2 s yet";
  EXPECT_EQ(Quant(*aiming), eOrder::Running);
  EXPECT_EQ(aiming->GetLastTurnTime(), started);
  EXPECT_EQ(Quant(*aiming), eOrder::Running);
  EXPECT_EQ(aiming->GetLastTurnTime(), started + 3 * kStep) << "more than 0.2 s: a new turn";
  EXPECT_GT(chassis_->rotateCommands.size(), before);

  // Moving: no turn, the drivers given back.
  aiming->SetChild({});
  chassis_->motion = 0x10;
  EXPECT_EQ(Quant(*aiming), eOrder::Running);
  EXPECT_EQ(releases_, 1);
  EXPECT_EQ(aimingWeapon_, nullptr);
  chassis_->motion = 0;
  EXPECT_EQ(Quant(*aiming), eOrder::Running);
  // The release cleared the order's mark, so "once per order" starts over and the drivers are
  // reserved a second time.
  EXPECT_EQ(reserves_, 2);
  aiming->Stop();
  EXPECT_EQ(releases_, 2) << "released on stop";
  EXPECT_FALSE(aiming->DriverPlacesReserved());
}

TEST_F(WeaponOrders, AimingMovesInsideTheCoverToAPositionThatLetsItAim) {
  const tRef<ActorTests::eFakeCover> cover = world_.GiveCover(*actor_);
  Actor::eCoverCalls& calls = Actor::CoverCalls();
  // The position the fake cover reports. The lambdas capture it by reference, so assigning 4 later
  // stands for the soldier having arrived there.
  int32_t kind = 1;
  std::vector<int32_t> requested;
  calls.spotType.Bind([](const eResource*) { return 1; });
  calls.positionKind.Bind([&](const eResource*) { return kind; });
  calls.requestPositionKind.Bind([&](eResource*, int32_t k) { requested.push_back(k); });
  // Kind 1 (flag 0x1) cannot aim; kind 4 (flags 0x3) can.
  calls.aimPositions.Bind([](const eResource*, const Vec3&) { return 0x2u; });
  calls.positionFlags.Bind([](int32_t k) { return k == 4 ? 0x3u : 0x1u; });
  // Answers kind 4 for a mask that contains bit 1 and kind 0 otherwise. Both the search for an
  // aiming position and the restore on stop pass through here.
  calls.findPosition.Bind([](const eResource*, uint32_t mask) { return (mask & 0x2u) != 0 ? 4 : 0; });
  Gun()->Fire(PointAt(Vec3(100.0f, 0.0f, 10.0f)), 0, Actor::eWeapon::SourceOrder);
  SetAimer(eAimer::StateAiming);

  MakeHuman(*actor_);
  EXPECT_FALSE(Order::IsAimReady(*actor_)) << "another position would let it aim";
  // True is the may-restore argument, which makes the stop ask for a cover position again.
  const tRef<Order::eWeaponAiming> aiming = Own(Order::eWeaponAiming::Create(true));
  EXPECT_EQ(Quant(*aiming), eOrder::Running);
  ASSERT_EQ(ChildClass(*aiming), "eCoverMove");
  EXPECT_EQ(static_cast<const Order::eCoverMove*>(aiming->GetChild())->GetKind(), 4);
  EXPECT_TRUE(aiming->CoverMoved()) << "kind 4 has position flag bit 0";
  kind = 4;
  EXPECT_TRUE(Order::IsAimReady(*actor_));
  // Stopped with may-restore: the first kind with flag bit 1 is asked for.
  aiming->Stop();
  EXPECT_EQ(requested.back(), 4);
  for (auto* entry : {&calls.spotType}) entry->Unbind();
  calls.positionKind.Unbind();
  calls.requestPositionKind.Unbind();
  calls.aimPositions.Unbind();
  calls.positionFlags.Unbind();
  calls.findPosition.Unbind();
}

TEST_F(WeaponOrders, PrepareAndTakeFailWhereNothingCanBeDone) {
  // Not a human: prepare fails at once, for every form.
  for (const bool ready : {false, true}) {
    const tRef<Order::eWeaponPrepare> prepare = Own(Order::NewWeaponPrepare(ready, true));
    EXPECT_EQ(prepare->Update(), eOrder::Failed);
  }
  // A human with a brain that accepts the second time.
  MakeHuman(*actor_);
  int asked = 0;
  float timer = 0.0f;
  // Answers true on the second call and false on every other. The order asks in its first two
  // quants, is accepted in the second and ends in the third.
  Actor::HumanCalls().prepareWeapon.Bind([&](eActor*, bool) { return ++asked == 2; });
  Actor::HumanCalls().setWeaponTimer.Bind([&](eActor*, float seconds) { timer = seconds; });
  const tRef<Order::eWeaponPrepare> away = Own(Order::NewWeaponPrepare(false, false));
  EXPECT_EQ(Quant(*away), eOrder::Running);
  EXPECT_EQ(Quant(*away), eOrder::Running);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Quant(*away), eOrder::Done) << "accepted, no hand to wait for";
  const tRef<Order::eWeaponPrepare> ready = Own(Order::NewWeaponPrepare(true, false));
  // Ends in its first quant although the fake brain would refuse any further request, so making
  // the weapon ready does not wait for acceptance. It sets the weapon timer to 0.1 s instead.
  EXPECT_EQ(Quant(*ready), eOrder::Done);
  EXPECT_FLOAT_EQ(timer, 0.1f);
  // Both lambdas refer to locals of this test and have to be unbound before it returns.
  Actor::HumanCalls().prepareWeapon.Unbind();
  Actor::HumanCalls().setWeaponTimer.Unbind();

  // An empty location, and a hand whose holder somebody has reserved: the
  // take fails in its first step.
  const tRef<Order::eWeaponTake> take = Own(Order::eWeaponTake::Create(Inventory::eLocation()));
  EXPECT_EQ(take->Update(), eOrder::Failed);
  const tRef<eGameEntity> soldier = EntityTests::ParseGameEntity(
      R"({actor {Skeleton {Bone "right_hand"}} {Extender "inventory" {hand_right}}})");
  ASSERT_NE(soldier, nullptr);
  const tRef<eGameEntity> held = EntityTests::GameCopyOf(*soldier);
  Inventory::eHolder* hand = Inventory::GetRightHand(held.Get());
  ASSERT_NE(hand, nullptr);
  // Declared after the soldier's copy, so the item is destroyed before the hand it is attached to.
  const auto rifle = std::make_unique<Inventory::eItem>(eStuffObject{Gun()->GetStuff(), 1});
  rifle->AttachToHolder(hand);
  Inventory::eLocation inHand;
  inHand.InitHolder(hand);
  ASSERT_FALSE(inHand.IsEmpty());
  ASSERT_FALSE(inHand.IsReserved());
  // The fixture acts as the somebody else who holds the reservation. Releasing it below repeats
  // the same owner and type.
  hand->Reserve(this, typeid(*this), true);
  ASSERT_TRUE(inHand.IsReserved());
  const tRef<Order::eWeaponTake> reserved = Own(Order::eWeaponTake::Create(inHand));
  EXPECT_EQ(reserved->Update(), eOrder::Failed);
  hand->Reserve(this, typeid(*this), false);

  // Free again: "UseItem" runs from the hand, and the take ends with it.
  std::string used;
  // Records the operation's name only when the source holds this very rifle, so a single
  // comparison checks both the name and the item.
  Inventory::OperationCalls().create.Bind([&](const char* name, eGameEntity*, const Inventory::eLocation& source,
                                              const Inventory::eLocation&, Inventory::eParams*) {
    used = source.GetItem() == rifle.get() ? name : "another item";
    return static_cast<Inventory::eOperation*>(new eUseItemDouble());
  });
  eActor* owner = Actor::FromEntity(held.Get());
  ASSERT_NE(owner, nullptr);
  const tRef<Order::eWeaponTake> use = Order::eWeaponTake::Create(inHand);
  use->SetOwner(owner);
  EXPECT_EQ(use->Update(), eOrder::Running);
  EXPECT_EQ(used, "UseItem");
  EXPECT_GE(use->GetOperation(), 0);
  // Advances the operation by one pass, apart from the order's own update. After the first pass
  // the order still finds it running; after the second it finds it ended, reports Done and sets
  // its operation back to -1.
  Inventory::GetManager(owner).RunOperations();
  EXPECT_EQ(use->Update(), eOrder::Running) << "the operation still runs";
  Inventory::GetManager(owner).RunOperations();
  EXPECT_EQ(use->Update(), eOrder::Done);
  EXPECT_EQ(use->GetOperation(), -1);
  Inventory::OperationCalls().create.Unbind();
}

// With no one to shoot at, the order sets its next decision 500 ms ahead. Started at 10000 with an
// end at 12000, it decides at 10000, 10500, 11000 and 11500; at 12000 the end comes before a fifth
// decision.
TEST_F(WeaponOrders, AnAttackWithNothingVisibleRechecksEveryHalfSecondUntilItsEnd) {
  Helper::eSelector nobody;
  nobody.Init(Helper::DomainActors, Helper::SourceNone);
  const tRef<Order::eAttackBySelector> attack =
      Own(Order::eAttackBySelector::Create(nobody, 2, 0.0f, 0.0f, 2.0f, 0.0f));
  EXPECT_EQ(attack->GetEnd(), Core::GetQuantControl().GetTime() + 2000);
  int decisions = 0;
  int32_t result = eOrder::Running;
  int32_t lastNext = 0;
  // The limit of 40 quants is 4 s, twice the order's duration, so an order that fails to end shows
  // as a wrong result and not as a hang.
  for (int quant = 0; quant < 40 && result == eOrder::Running; ++quant) {
    result = Quant(*attack);
    // A decision is recognised by a changed next-decision time. The value 0 means none has been
    // set yet and is left out.
    if (attack->GetNextDecision() != lastNext && attack->GetNextDecision() != 0) {
      ++decisions;
      if (lastNext != 0) {
        EXPECT_EQ(attack->GetNextDecision() - lastNext, 500);
      }
      lastNext = attack->GetNextDecision();
    }
  }
  EXPECT_EQ(result, eOrder::Done);
  EXPECT_EQ(decisions, 4) << "at 0, 0.5, 1 and 1.5 s";
  // The order was created with interval 0, which makes it take the carbine's RechargeTime.
  EXPECT_FLOAT_EQ(attack->GetIntervalCentre(), 0.75f) << "the weapon's own interval";
  EXPECT_FALSE(actor_->GetBrain()->HasStatus(Actor::eBrain::StatusAttackingBySelector));

  // Without a duration it never ends by itself.
  const tRef<Order::eAttackBySelector> endless =
      Own(Order::eAttackBySelector::Create(nobody, 2, 1.0f, 0.0f, 0.0f, 0.0f));
  // An end of 0 means no end, not one that has already passed. The 100 quants below cover 10 s.
  EXPECT_EQ(endless->GetEnd(), 0);
  for (int quant = 0; quant < 100; ++quant) ASSERT_EQ(Quant(*endless), eOrder::Running);
  endless->Stop();
}

TEST_F(WeaponOrders, AnAttackPicksAVisibleUnitWithOneDrawAndMarksTheBrain) {
  // Three units tagged "foe" on the line of fire; the second is hidden.
  std::vector<tRef<eActor>> foes;
  eTags foe;
  foe.AddName("foe");
  for (int i = 0; i < 3; ++i) {
    foes.push_back(world_.NewActor());
    foes.back()->SetTags(foe);
    // Hides the unit in the middle, so the visible ones are the first and third. A pick by index
    // into all three units would then differ from a pick among the visible.
    foes.back()->SetState(eEntity::StateShown, i != 1);
    Entity::eVolume* hull = foes.back()->GetVolumeSet().Add(std::make_unique<Entity::eVolume>(eTag("hull")));
    hull->world.T = Vec3(100.0f * static_cast<float>(i + 1), 0.0f, 10.0f);
  }
  // A straight line along x at height 10 that passes through the hulls at 100, 200 and 300, so
  // none of the units is ruled out for lying off the shot's path.
  g_shotPath = {Vec3(0.0f, 0.0f, 10.0f), Vec3(1000.0f, 0.0f, 10.0f)};
  Helper::eSelector enemies;
  enemies.Init(Helper::DomainActors, Helper::SourceStandart);
  auto* standard = dynamic_cast<Helper::Selection::eASE_Standart*>(enemies.GetEngine());
  ASSERT_NE(standard, nullptr);
  standard->tag = eTag("foe");
  const tRef<Order::eAttackBySelector> attack =
      Own(Order::eAttackBySelector::Create(enemies, Actor::eWeapon::ModeShortBurst, 2.0f, 0.0f, 0.0f, 0.0f));
  // A copy of the generator foretells the draw without using it up. It is taken right before the
  // quant, since any draw in between would shift the result. With two visible units a remainder of
  // 0 means the first unit and 1 the third.
  eRandom copy = Core::g_GameRandom;
  const uint32_t pick = copy.Next() % 2u;
  const eActor* expected = foes[pick == 0 ? 0 : 2].Get();
  EXPECT_EQ(Quant(*attack), eOrder::Running);
  ASSERT_EQ(ChildClass(*attack), "eWeaponFire");
  const auto& fire = static_cast<const Order::eWeaponFire&>(*attack->GetChild());
  EXPECT_EQ(fire.GetTarget().GetActor(), expected) << "one draw modulo the visible count";
  EXPECT_EQ(fire.GetBurst(), Actor::eWeapon::ModeShortBurst);
  EXPECT_TRUE(actor_->GetBrain()->HasStatus(Actor::eBrain::StatusAttackingBySelector));
  // Interval 2 with no spread gives exactly 2000 ms, counted from the time the update ran at, one
  // step before the present clock.
  EXPECT_EQ(attack->GetNextDecision(), Core::GetQuantControl().GetTime() - kStep + 2000) << "after the interval";
  // The weapons lost before the stop: the brain's mark is cleared all the
  // same.
  for (const auto& place : weaponry_->GetPlaces()) place->DeleteWeapon();
  weaponry_->RebuildWeapons();
  ASSERT_EQ(Order::CurrentWeaponOf(actor_), nullptr);
  attack->Stop();
  EXPECT_FALSE(actor_->GetBrain()->HasStatus(Actor::eBrain::StatusAttackingBySelector));
  for (const tRef<eActor>& unit : foes) unit->SetTags(eTags());
}

// The order alternates between deciding and a child order. First it preloads a weapon with the
// wanted tags, then it aims into the area decision after decision until the duration is over.
TEST_F(WeaponOrders, SuppressionAimsAtTheEmptyAreaUntilItsEightSeconds) {
  eTags rifle;
  rifle.AddName("rifle");
  // The first decision preloads the weapon with the tags; the gun carries
  // them, so the next aims (nothing is sensed: at the centre, 0.5 s a
  // decision).
  const tRef<Order::eSuppressionFire> fire =
      Own(Order::eSuppressionFire::Create(rifle, Vec3(200.0f, 0.0f, 0.0f), 50.0f));
  EXPECT_EQ(Quant(*fire), eOrder::Running);
  EXPECT_EQ(fire->GetStage(), Order::eSuppressionFire::StageWeapon);
  EXPECT_EQ(fire->GetWeaponTries(), 1);
  EXPECT_EQ(ChildClass(*fire), "eWeaponPreload");
  SetAimer(eAimer::StateAiming);
  EXPECT_EQ(Quant(*fire), eOrder::Running);
  EXPECT_EQ(fire->GetWeaponTries(), 1) << "the weapon in hand: no second try";
  EXPECT_EQ(fire->GetStage(), Order::eSuppressionFire::StageAimArea);
  EXPECT_EQ(ChildClass(*fire), "eWeaponAimTarget");
  // The time of the second quant, when aiming began. The eight seconds count from here, so the
  // time spent on the preload is not taken off them.
  const int32_t begun = Core::GetQuantControl().GetTime() - kStep;
  EXPECT_EQ(fire->GetEnd(), begun + Order::eSuppressionFire::kDurationMs);
  int32_t result = eOrder::Running;
  int quants = 0;
  while (result == eOrder::Running && quants < 200) {
    result = Quant(*fire);
    ++quants;
    // Between two decisions there may be no child, so the child and the stage are checked only
    // when one is present.
    if (result == eOrder::Running && fire->GetChild()) {
      EXPECT_EQ(ChildClass(*fire), "eWeaponAimTarget");
      EXPECT_EQ(fire->GetStage(), Order::eSuppressionFire::StageAimArea);
    }
  }
  EXPECT_EQ(result, eOrder::Done);
  EXPECT_EQ(Core::GetQuantControl().GetTime() - kStep, begun + Order::eSuppressionFire::kDurationMs)
      << "ends at the 8 s";
  // At 0.5 s a decision, eight seconds leave room for about 16, so this lower bound does not
  // depend on the exact number of quants each aim takes.
  EXPECT_GT(fire->GetBursts(), 8);
}

// Both counters allow a number of attempts and fail on the next: one preload and then failure on
// the second weapon try, four moves and then failure on the fifth.
TEST_F(WeaponOrders, SuppressionFailsOnTheSecondWeaponTryAndTheFifthMoveTry) {
  // No weapon carries "sniper": the second try fails.
  eTags sniper;
  sniper.AddName("sniper");
  const tRef<Order::eSuppressionFire> wrong = Own(Order::eSuppressionFire::Create(sniper, Vec3(), 50.0f));
  EXPECT_EQ(Quant(*wrong), eOrder::Running);
  EXPECT_EQ(ChildClass(*wrong), "eWeaponPreload");
  int32_t tried = eOrder::Running;
  for (int quant = 0; quant < 10 && tried == eOrder::Running; ++quant) tried = Quant(*wrong);
  EXPECT_EQ(tried, eOrder::Failed) << "the preload found nothing: the second try fails";
  EXPECT_EQ(wrong->GetWeaponTries(), 2);

  // Out of reach: a move each decision, the fifth fails.
  eTags rifle;
  rifle.AddName("rifle");
  // The distance is taken from the gun's own range, so the point stays out of reach if the weapon
  // file changes.
  const tRef<Order::eSuppressionFire> far = Own(Order::eSuppressionFire::Create(rifle, Vec3(3.0f * Gun()->GetRange(), 0.0f, 0.0f), 50.0f));
  chassis_->moveAnswers = {6};
  int32_t result = eOrder::Running;
  int32_t seen = 0;
  for (int quant = 0; quant < 400 && result == eOrder::Running; ++quant) {
    result = Quant(*far);
    // Looks at the child only when the counter has risen. Tries 1 to 4 must each have started a
    // move; the fifth raises the counter to 5 and fails without one.
    if (seen < far->GetMoveTries()) {
      seen = far->GetMoveTries();
      if (seen <= 4) {
        EXPECT_EQ(ChildClass(*far), "eMoveTask") << seen;
      }
    }
  }
  EXPECT_EQ(result, eOrder::Failed);
  EXPECT_EQ(far->GetMoveTries(), 5);
}

// The first quant points the weapon at the target and the second judges the aimer. Unlike the fire
// order, which keeps running at an aimed living target, this one is finished as soon as the weapon
// is aimed.
TEST_F(WeaponOrders, TheTurnByTheChainEndsAimed) {
  const struct {
    int32_t state;
    int32_t result;
  } cases[] = {{eAimer::StateAimed, eOrder::Done},       {eAimer::StateAimedFlag, eOrder::Done},
               {eAimer::StateAiming, eOrder::Running},   {eAimer::StateRotate, eOrder::Running},
               {8, eOrder::Running},                     {eAimer::StateAimingFlag, eOrder::Failed}};
  for (const auto& c : cases) {
    const tRef<Order::eRotateByIK> turn = Own(Order::eRotateByIK::Create(PointAt(Vec3(0.0f, 100.0f, 10.0f))));
    EXPECT_EQ(Quant(*turn), eOrder::Running);
    EXPECT_EQ(Gun()->GetTarget().GetPoint().y, 100.0f);
    SetAimer(c.state);
    EXPECT_EQ(Quant(*turn), c.result) << c.state;
    turn->Stop();
  }
}

TEST_F(WeaponOrders, TheMissionCommandsMakeTheOrdersAndReachTheWeapons) {
  Helper::eOrderMakerCalls& makers = Helper::OrderMakerCalls();
  // The maker returns a raw pointer that comes with its reference, so it is adopted here and not
  // counted again.
  const tRef<eOrder> fire(makers.newWeaponFire(Vec3(1.0f, 2.0f, 3.0f), 2, 1), kAdoptRef);
  ASSERT_NE(fire, nullptr);
  // Asserted rather than expected, because the unchecked cast below is valid only for this class.
  ASSERT_STREQ(fire->GetClassName(), "eWeaponFire");
  const auto& made = static_cast<const Order::eWeaponFire&>(*fire);
  EXPECT_EQ(made.GetBurst(), 2);
  EXPECT_EQ(made.GetTarget().GetPoint().z, 3.0f);
  const tRef<eOrder> prepare(makers.newWeaponPrepare(true, 1), kAdoptRef);
  ASSERT_NE(prepare, nullptr);
  EXPECT_STREQ(prepare->GetClassName(), "eWeaponPrepare");
  Helper::eSelector enemies;
  enemies.Init(Helper::DomainActors, Helper::SourceNone);
  const tRef<eOrder> attack(makers.newAttackBySelector(enemies, 3, eRandomParameter(1.0f, 0.0f),
                                                       eRandomParameter(2.0f, 0.0f)),
                            kAdoptRef);
  ASSERT_NE(attack, nullptr);
  ASSERT_STREQ(attack->GetClassName(), "eAttackBySelector");
  // The duration parameter of 2 with no spread becomes 2000 ms. The clock has not moved since the
  // order was made, so no step is subtracted.
  EXPECT_EQ(static_cast<const Order::eAttackBySelector&>(*attack).GetEnd(), Core::GetQuantControl().GetTime() + 2000);
  EXPECT_FLOAT_EQ(static_cast<const Order::eAttackBySelector&>(*attack).GetIntervalCentre(), 1.0f);

  Helper::eWeaponControlCalls& weapons = Helper::WeaponControlCalls();
  EXPECT_EQ(weapons.getCurrentWeapon(actor_), Gun());
  EXPECT_EQ(weapons.findPlace(actor_, eTag("mg")), PlaceWeapon(1));
  // An unknown place gives null, so callers have to check before they use the weapon.
  EXPECT_EQ(weapons.findPlace(actor_, eTag("nowhere")), nullptr);
  Entity::eTargetPoint aim;
  aim.SetPoint(Vec3(50.0f, 0.0f, 10.0f));
  weapons.fire(Gun(), aim, Actor::eWeapon::ModeSingle, Actor::eWeapon::SourceOrder);
  EXPECT_TRUE(Gun()->IsAiming());
  EXPECT_EQ(Gun()->GetSource(), Actor::eWeapon::SourceOrder);
  EXPECT_EQ(Gun()->GetTarget().GetPoint().x, 50.0f);
  weapons.setFlag(Gun(), 3);
  EXPECT_TRUE(Gun()->Has(Actor::eWeapon::ForcedFire)) << "bit 3: fired by the mission";
  weapons.stopAll(actor_);
  EXPECT_FALSE(Gun()->IsAiming());
}

// Needs neither world nor actor, so it stands outside the fixture. The block's name differs from
// the expected one in a single letter, and RaisedMessage hands back the text of the error so that
// the test can look into it.
TEST(WeaponOrderBlocks, ASelectorBlockOfAnotherNameIsFatal) {
  IoTests::eTextReader reader(R"({selektor 2 1})");
  const std::string message = CoreTests::RaisedMessage([&] { (void)Order::LoadSelector(*reader); });
  EXPECT_NE(message.find("Invalid block"), std::string::npos) << message;
  EXPECT_NE(message.find("635"), std::string::npos) << message;
}

}  // namespace

}  // namespace WeaponOrdersTests
