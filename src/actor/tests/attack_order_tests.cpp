// The attack orders over the soldier of the attack fixture and the tank of
// the vehicle fixture: bounded tries, the weapon shot's one take, the wait
// and the stuck limit of an actor that cannot hit, hand to hand only on the
// ground and near, the aimed shot's "body" volume first, a broken target
// volume replaced, and a vehicle's attack through its brain's weapon
// choice, again at once when the weapon runs dry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "actor/aimed_shot_order.h"
#include "actor/attack_basic_order.h"
#include "actor/attack_order.h"
#include "actor/components.h"
#include "actor/move_task.h"
#include "actor/path_task.h"
#include "actor/services.h"
#include "actor/tests/attack_fixture.h"
#include "actor/tests/fsm_test_support.h"
#include "actor/tests/vehicle_fixture.h"
#include "actor/weapon_shot_order.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/tags.h"
#include "entity/entity_type_tags.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/placement/placer.h"
#include "items/item.h"
#include "items/stuff.h"
#include "items/targets/target.h"
#include "math/vec2.h"
#include "items/weapons/aimer.h"
#include "items/weapons/ammo.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "mission/commands/enumerations.h"
#include "order/order.h"
#include "order/single_order.h"
#include "testsupport/core/state_guards.h"

namespace AttackOrderTests {

namespace {

using Order::eOrder;

eTarget PointAt(const Vec3& point) {
  eTarget target;
  target.SetPoint(point);
  return target;
}

// Leaves the volume unset: an order made with this target starts with no volume of its own, which
// the aimed shot test relies on when it expects GetVolume() to stay null.
eTarget EntityOf(eActor& actor) {
  eTarget target;
  target.SetEntity(&actor, eTag());
  return target;
}

// The text is split at spaces, so "shell he" yields two tags, while "sniper" yields one.
eTags TagsOf(const char* text) {
  eTags tags;
  tags.FromString(text, ' ');
  return tags;
}

// The fight the attack hands over to, as the fight order would be.
class eFightDouble : public Order::eSingleOrder {
 public:
  const char* GetClassName() const override { return "eFight"; }
  // It never ends by itself, so after an update in which the attack took it on it is still the
  // attack's child and its class name can be read.
  int32_t Step(int32_t) override { return Running; }
};

// The fight maker is one setting shared by all attacks. The scope swaps in the double and its
// destructor puts the former maker back, so a test that leaves early through an ASSERT restores it
// too. A copy would restore it a second time, hence the deleted copy operations.
class eFightMakerScope {
 public:
  eFightMakerScope() {
    // SetFightMaker hands back the maker it replaces, and that value is kept for the destructor.
    // The lambda ignores the actor, as the double needs nothing from it.
    previous_ =
        Order::eAttack::SetFightMaker([](eActor*) -> tRef<eOrder> { return tRef<eOrder>(new eFightDouble(), kAdoptRef); });
  }
  ~eFightMakerScope() { Order::eAttack::SetFightMaker(previous_); }
  eFightMakerScope(const eFightMakerScope&) = delete;
  eFightMakerScope& operator=(const eFightMakerScope&) = delete;

 private:
  Order::eAttack::eFightMaker previous_ = nullptr;
};

}  // namespace

class AttackOrders : public ActorTests::AttackFixture {};

// CountTry raises the counter it is given even when it refuses. With a limit of 3, ten calls
// return true three times and leave the counter at 10; with a limit of 0 the first call is refused
// already.
TEST(AttackTries, ACounterAllowsAsManyTriesAsItsLimit) {
  struct eCase {
    int32_t limit;
    int32_t allowed;
  };
  for (const eCase c : {eCase{1, 1}, eCase{3, 3}, eCase{0, 0}}) {
    int32_t counter = 0;
    int32_t allowed = 0;
    for (int32_t i = 0; i < 10; ++i) allowed += Order::CountTry(c.limit, counter) ? 1 : 0;
    EXPECT_EQ(allowed, c.allowed) << c.limit;
    EXPECT_EQ(counter, 10) << "every try is counted";
  }
}

TEST_F(AttackOrders, AWeaponShotWithTagsNobodyCarriesFailsAfterOneTakeAndDropsItsTag) {
  const tRef<Order::eWeaponShot> shot =
      Own(Order::NewWeaponShot(TagsOf("bazooka"), Actor::eWeapon::ModeSingle, PointAt(Vec3(300, 200, 10))));
  int32_t takes = 0;
  int32_t result = eOrder::Running;
  // The bound of 20 quants keeps an order that never ends from hanging the test; in that case
  // result is still Running and the check for Failed reports it.
  for (int32_t i = 0; i < 20 && result == eOrder::Running; ++i) {
    result = Quant(*shot);
    // Counts quants after which the take is the child, not takes started. A total of 1 therefore
    // also says that the take did not linger for a second quant.
    if (std::string(ChildClass(*shot)) == "eTakeItem") ++takes;
    // The tag is looked at only while the order runs, because the quant that fails it also drops
    // the tag, as the last check confirms.
    if (result == eOrder::Running) {
      EXPECT_TRUE(Soldier().GetTags().Contains(Entity::TypeTags().shooting)) << "while it runs";
    }
  }
  EXPECT_EQ(result, eOrder::Failed);
  EXPECT_EQ(takes, 1) << "one take attempt";
  EXPECT_EQ(shot->GetState(), Order::eAttackBasic::StateTaking);
  EXPECT_FALSE(Soldier().GetTags().Contains(Entity::TypeTags().shooting));
}

TEST_F(AttackOrders, AnAimedShotOutOfRangeMovesOnceIntoMostOfTheRangeAndFailsWhenStillOut) {
  // The rifle's range is 300; the target 400 away.
  struct eCase {
    const char* why;
    bool arrives;
    int32_t result;
    int32_t state;
  };
  const eCase cases[] = {
      {"the move brings it in range: it aims", true, eOrder::Running, Order::eAimedShot::StateAiming},
      {"the move fails: still out of range", false, eOrder::Failed, Order::eAimedShot::StateMoving},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.why);
    BuildSoldier("sniper");
    // Set after BuildSoldier, since each case works with a soldier built for it. One case gives
    // the chassis a speed so that the move can arrive; the other scripts its answer so that the
    // move fails.
    if (c.arrives) Chassis().speed = 20.0f;
    if (!c.arrives) Chassis().moveAnswers = {1};
    const tRef<Order::eAimedShot> shot = Own(Order::NewAimedShot(TagsOf("sniper"), PointAt(Vec3(600, 200, 0))));
    int32_t moves = 0;
    int32_t result = eOrder::Running;
    // Three things end the loop: the bound, a final result, and reaching the aiming state. The
    // last one matters for the case that arrives, where the order is still Running and would
    // otherwise go on for all 300 quants.
    for (int32_t i = 0; i < 300 && result == eOrder::Running && shot->GetState() != Order::eAimedShot::StateAiming;
         ++i) {
      result = Quant(*shot);
      if (const auto* move = dynamic_cast<const Order::eMoveTask*>(shot->GetChild())) {
        // Only the first sight of the move is examined. The counter then goes up for each quant in
        // which the move is the child, so it measures how long the walk is seen and is checked
        // with "at least 1" rather than an exact number.
        if (moves++ == 0) {
          const Actor::ePathTask& task = move->GetTask();
          // A fatal check, because the next two lines call through this pointer.
          ASSERT_NE(task.area, nullptr);
          // 0.95 x 300 is 285, so the edge of the area lies 285 units short of the target at x
          // 600. The two probes straddle it: 284 units away is inside, 286 is outside.
          EXPECT_TRUE(task.area->Contains2(Vec2(600.0f - 284.0f, 200.0f))) << "0.95 of the range";
          EXPECT_FALSE(task.area->Contains2(Vec2(600.0f - 286.0f, 200.0f)));
        }
      }
    }
    EXPECT_EQ(result, c.result);
    EXPECT_GE(moves, 1);
    EXPECT_EQ(shot->GetState(), c.state);
    // The sniping tag follows the order's life: the case that reached aiming still carries it, the
    // failed one has lost it. The Stop below then has to remove it in the first case and leave the
    // second as it is.
    EXPECT_EQ(Soldier().GetTags().Contains(Entity::TypeTags().sniping), result == eOrder::Running);
    shot->Stop();
    EXPECT_FALSE(Soldier().GetTags().Contains(Entity::TypeTags().sniping));
  }
}

TEST_F(AttackOrders, AnAimedShotFiresOneSingleShotFromTheOrderAndSaysSo) {
  const Vec3 aim(400, 200, 10);
  // The predicted path ends exactly at the aim point, so the shot counts as a hit. That lets the
  // first quant go straight to aiming, without a move.
  shotPath = {Vec3(206, 200, 10), aim};
  const tRef<Order::eAimedShot> shot = Own(Order::NewAimedShot(TagsOf("sniper"), PointAt(aim)));
  EXPECT_EQ(Quant(*shot), eOrder::Running);
  EXPECT_TRUE(Soldier().GetTags().Contains(Entity::TypeTags().sniping));
  EXPECT_EQ(shot->GetState(), Order::eAimedShot::StateAiming);
  EXPECT_TRUE(shot->CanHitTarget());
  EXPECT_STREQ(ChildClass(*shot), "eWeaponAimTarget");
  EXPECT_TRUE(world_.Journal({"Actor::RaiseTalkEvent"}).empty()) << "nothing said before the shot";
  // The aimer is put into its final state by hand, so the next quant fires without the turning
  // being played through. The talk event must still be absent before this line and present after
  // that quant.
  Weapon()->GetAimer()->SetState(Actor::Weapon::eAimer::StateAimed);
  EXPECT_EQ(Quant(*shot), eOrder::Running);
  EXPECT_EQ(shot->GetState(), Order::eAimedShot::StateFired);
  EXPECT_EQ(Weapon()->GetMode(), Actor::eWeapon::ModeSingle);
  EXPECT_EQ(Weapon()->GetSource(), Actor::eWeapon::SourceOrder);
  EXPECT_STREQ(ChildClass(*shot), "");
  EXPECT_EQ(world_.Journal({"Actor::RaiseTalkEvent"}), std::vector<std::string>{"Actor::RaiseTalkEvent 4"});
  // Ends the burst by hand. In StateFired the order stays Running until the weapon has stopped,
  // and the next quant turns that into Done.
  Weapon()->Stop(true);
  EXPECT_EQ(Quant(*shot), eOrder::Done) << "the burst is over";
  EXPECT_FALSE(Soldier().GetTags().Contains(Entity::TypeTags().sniping));
}

TEST_F(AttackOrders, ARocketLauncherShotSaysSoAndAnotherWeaponsDoesNot) {
  const Vec3 aim(400, 200, 10);
  shotPath = {Vec3(206, 200, 10), aim};
  for (const char* held : {"rocketlauncher", "sniper"}) {
    SCOPED_TRACE(held);
    // Both weapons run in one test and write to the same journal. Without clearing it, the
    // launcher's talk event would still be there when the rifle's count of 0 is checked.
    world_.ClearJournal();
    BuildSoldier(held);
    Soldier().GetWeaponry()->SetCurrentPlace(std::string(held) == "sniper" ? 0 : 1);
    const tRef<Order::eWeaponShot> shot =
        Own(Order::NewWeaponShot(TagsOf(held), Actor::eWeapon::ModeShortBurst, PointAt(aim)));
    EXPECT_EQ(Quant(*shot), eOrder::Running);
    // One quant is enough to get here: in contrast to the aimed shot, the firing child is already
    // in place and the aimer did not have to be set by hand.
    EXPECT_EQ(shot->GetState(), Order::eAttackBasic::StateFired);
    EXPECT_STREQ(ChildClass(*shot), "eWeaponFire");
    EXPECT_EQ(world_.Journal({"Actor::RaiseTalkEvent"}).size(), std::string(held) == "rocketlauncher" ? 1u : 0u);
    shot->Stop();
  }
}

TEST_F(AttackOrders, ANonHumanThatCannotHitWaitsBetweenAimsAndFailsAfterTwentyOneInOneSpot) {
  const CoreTests::eFreshRandom random;
  // Draws are compared as a difference, so whatever was drawn before the attack was made does not
  // count.
  const uint32_t drawsBefore = Core::g_CurrentRandom->GetCount();
  // In reach, every predicted shot misses.
  const tRef<Order::eAttack> attack = Own(Order::NewAttack(PointAt(Vec3(300, 200, 10))));
  int32_t aims = 0;
  int32_t rechoices = 0;
  int32_t lastWait = 0;
  int32_t lastRechoice = 0;
  int32_t result = eOrder::Running;
  for (int32_t i = 0; i < 400 && result == eOrder::Running; ++i) {
    // Read before the quant, so that a wait set during it is measured from the time at which the
    // quant began. The times are in milliseconds.
    const int32_t now = Core::GetQuantControl().GetTime();
    result = Quant(*attack);
    // Neither a re-choice nor a wait is announced, so each is recognised by its stored time
    // changing. Both trackers start at 0, which makes the first time set count as well.
    if (attack->GetRechoiceTime() != lastRechoice) {
      ++rechoices;
      lastRechoice = attack->GetRechoiceTime();
    }
    // The quant that fails the order is left out by the check for Running. That is why 21 waits
    // are counted although the attack gives up on the aim after them.
    if (attack->GetWaitUntil() != lastWait && result == eOrder::Running) {
      ++aims;
      lastWait = attack->GetWaitUntil();
      EXPECT_GE(lastWait - now, 200);
      EXPECT_LE(lastWait - now, 500);
    }
  }
  EXPECT_EQ(result, eOrder::Failed);
  EXPECT_EQ(aims, 21) << "the 22nd failed aim in the same spot ends it";
  EXPECT_EQ(attack->GetStuckTries(), Order::eAttackBasic::kStuckTries + 1);
  EXPECT_GE(rechoices, 2) << "the weapon is chosen again every 3 to 5 s";
  // Ties the order to its use of the shared generator: 21 waits and 2 re-choices, for example,
  // must add up to exactly 23 draws. One extra draw anywhere in the attack would break this check.
  EXPECT_EQ(Core::g_CurrentRandom->GetCount() - drawsBefore, static_cast<uint32_t>(aims + rechoices))
      << "one draw a wait and one a re-choice";
}

TEST_F(AttackOrders, AHumanWidensItsFiringPositionSearchAndWaitsMovingToTheTargetWhenNoneIsFound) {
  const CoreTests::eFreshRandom random;
  MakeHuman();
  std::vector<float> radii;
  // The double records the radius of each search and returns an empty firing position, which the
  // attack takes as nothing found. It refers to the local radii, so the attack is stopped while
  // that list still exists.
  Actor::HumanCalls().attackLocator.Bind([&radii](eActor*, const eTarget&, float radius) {
    radii.push_back(radius);
    return Actor::eHumanCalls::eFiringPosition{};
  });
  const Vec3 aim(300, 200, 10);
  const tRef<Order::eAttack> attack = Own(Order::NewAttack(PointAt(aim)));
  int32_t lastWait = 0;
  for (int32_t i = 0; i < 100 && radii.size() < 9; ++i) {
    const int32_t now = Core::GetQuantControl().GetTime();
    ASSERT_EQ(Quant(*attack), eOrder::Running);
    // Waits are looked at only once the locator has been asked, because it is the failed search
    // whose wait of 100 to 300 ms is under test.
    if (attack->GetWaitUntil() != lastWait && !radii.empty()) {
      lastWait = attack->GetWaitUntil();
      EXPECT_GE(lastWait - now, 100);
      EXPECT_LE(lastWait - now, 300);
      EXPECT_EQ(attack->GetState(), Order::eAttackBasic::StateWaiting);
      const auto* move = dynamic_cast<const Order::eMoveTask*>(attack->GetChild());
      ASSERT_NE(move, nullptr) << "it walks to the target meanwhile";
      // The walk goes to the aim point itself rather than to some position near it. Height is not
      // compared.
      EXPECT_EQ(move->GetTask().point.x, aim.x);
      EXPECT_EQ(move->GetTask().point.y, aim.y);
    }
  }
  // 20 x 1.4^n until the factor passes 12, which searches 12 and starts over.
  std::vector<float> expected;
  // The seven steps run from 20 x 1.4 = 28 up to 20 x 10.54, about 210.8. The eighth factor would
  // be 14.76, above 12, so 20 x 12 = 240 is searched instead, and the ninth search is back at 28.
  for (int32_t n = 1; n <= 7; ++n) expected.push_back(20.0f * std::pow(1.4f, static_cast<float>(n)));
  expected.push_back(240.0f);
  expected.push_back(28.0f);
  // Fatal, because the loop below uses the positions in radii to index expected.
  ASSERT_EQ(radii.size(), expected.size());
  for (size_t i = 0; i < radii.size(); ++i) EXPECT_NEAR(radii[i], expected[i], 0.001f) << i;
  attack->Stop();
}

TEST_F(AttackOrders, AHumanFightsAHumanOnlyWhenNearAndOnTheGround) {
  const eFightMakerScope fights;
  MakeHuman();
  struct eCase {
    const char* why;
    Vec3 at;
    bool fights;
  };
  // Twenty units make a metre and the soldier stands at x 200, so x 250 is 2.5 m away and x 320 is
  // 6 m. The second and third rows each change one thing against the first, the height or the
  // distance, so each limit is tested by itself.
  const eCase cases[] = {
      {"1 m above the ground, 2.5 m away", Vec3(250, 200, 20), true},
      {"on a roof 3 m up", Vec3(250, 200, 60), false},
      {"6 m away", Vec3(320, 200, 20), false},
  };
  for (const eCase& c : cases) {
    eActor& target = Target(c.at);
    const tRef<Order::eAttack> attack = Own(Order::NewAttack(EntityOf(target)));
    EXPECT_TRUE(attack->IsEntityTarget());
    EXPECT_EQ(Quant(*attack), eOrder::Running) << c.why;
    // One quant decides it. The attack is Running in all three cases, so the child's class is what
    // tells a fight from an ordinary attack.
    EXPECT_EQ(std::string(ChildClass(*attack)) == "eFight", c.fights) << c.why;
    attack->Stop();
  }
}

// A target with hit volumes one above the other at 4 m from the soldier:
// "legs" (z 0), "chest" (z 20, tagged "body" unless told otherwise), "head"
// (z 40), a "pack" tagged "no_target" (z 60) and a "flag" with no component
// (z 80); every volume but the flag's has a component of its name.
class AttackOnVolumes : public ActorTests::AttackFixture {
 protected:
  static constexpr float kX = 400.0f;
  // The target goes before the fixture's own teardown, because its chassis comes from the
  // fixture's world. It is null when the test never asked for a volume target, hence the check.
  void TearDown() override {
    if (target_) target_->Shutdown();
    target_ = tRef<eActor>();
    prototype_ = tRef<eActor>();
    ActorTests::AttackFixture::TearDown();
  }
  // Each call builds a new target and shuts the former one down, so every pass starts with
  // unbroken components. A reference from an earlier call must not be used afterwards, as target_
  // lets go of that actor here.
  eActor& VolumeTarget(bool bodyTag = true) {
    if (target_) target_->Shutdown();
    const std::string body = bodyTag ? R"({Tags "body"})" : "";
    prototype_ = ActorTests::ReadDescription(R"({actor
      {Skeleton {Bone "root" {Bone "legs"} {Bone "chest" {Position 0 0 20}} {Bone "head" {Position 0 0 40}}
        {Bone "pack" {Position 0 0 60}} {Bone "flag" {Position 0 0 80}}}}
      {Volume "legs" {Bone "legs"} {Box 4 4 4}}
      {Volume "chest" {Bone "chest"} {Box 4 4 4} )" + body + R"(}
      {Volume "head" {Bone "head"} {Box 4 4 4}}
      {Volume "pack" {Bone "pack"} {Box 4 4 4} {Tags "no_target"}}
      {Volume "flag" {Bone "flag"} {Box 4 4 4}}
      {Component "legs"} {Component "chest"} {Component "head"} {Component "pack"}})");
    target_ = ActorTests::Spawn(*prototype_);
    world_.GiveChassis(*target_);
    world_.Place(*target_, Vec3(kX, 200, 0));
    return *target_;
  }
  // A target without a volume gives an empty name, so the tests can compare names without a null
  // check of their own.
  static std::string VolumeOf(const eTarget& target) {
    const Entity::eVolume* volume = target.GetVolume();
    return volume ? volume->GetName().GetText() : "";
  }

 private:
  tRef<eActor> prototype_;
  tRef<eActor> target_;
};

TEST_F(AttackOnVolumes, AnAimedShotAimsAtTheBodyFirst) {
  // The predicted shot runs into the target, so every volume can be hit:
  // with a "body" volume the chest is aimed at; without one a volume drawn
  // at random among those that may be targeted (legs, chest, head, flag).
  shotPath = {Vec3(206, 200, 10), Vec3(kX, 200, 20)};
  // The order matters: the drawn number picks by index, so this list has to match the order in
  // which the target declares its volumes, with the "no_target" pack left out. A draw of 6 gives 6
  // % 4 = 2, the head.
  const char* const candidates[] = {"legs", "chest", "head", "flag"};
  // If each seed happened to draw the chest, the "body" cases would also pass with a purely random
  // choice. This flag proves that at least one seed would have picked another volume.
  bool drawnOtherThanChest = false;
  for (const bool bodyTag : {true, false}) {
    SCOPED_TRACE(bodyTag ? "a body volume" : "no body volume");
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
      // The current generator is about to point at a local of this pass, so the former state is
      // kept here and outlives that local, being declared before it.
      CoreTests::eRandomState saved;
      eRandom generator;
      generator.SetSeed(seed);
      Core::g_CurrentRandom = &generator;
      // A copy with the same state foretells the order's first draw without using it up. This
      // holds only as long as nothing between here and the choice of the volume, the spawning of
      // the target included, draws from the generator.
      eRandom next = generator;
      const std::string drawn = candidates[next.Next() % 4];
      drawnOtherThanChest = drawnOtherThanChest || drawn != "chest";
      eActor& target = VolumeTarget(bodyTag);
      const tRef<Order::eAimedShot> shot = Own(Order::NewAimedShot(TagsOf("sniper"), EntityOf(target)));
      EXPECT_EQ(Quant(*shot), eOrder::Running);
      EXPECT_EQ(shot->GetState(), Order::eAimedShot::StateAiming);
      EXPECT_TRUE(shot->CanHitTarget());
      const std::string aimed = VolumeOf(shot->GetWorkingTarget());
      EXPECT_EQ(aimed, bodyTag ? std::string("chest") : drawn) << seed;
      EXPECT_EQ(shot->GetTarget().GetVolume(), nullptr) << "the order's own target stays as given";
      // It fires at that volume.
      Weapon()->GetAimer()->SetState(Actor::Weapon::eAimer::StateAimed);
      EXPECT_EQ(Quant(*shot), eOrder::Running);
      EXPECT_EQ(shot->GetState(), Order::eAimedShot::StateFired);
      EXPECT_EQ(VolumeOf(Weapon()->GetTarget()), aimed);
      shot->Stop();
      // One soldier and one weapon serve all eight passes, so the burst is ended before the next
      // shot is ordered.
      Weapon()->Stop(true);
    }
  }
  EXPECT_TRUE(drawnOtherThanChest) << "the seeds show the body chosen over the draw";
}

TEST_F(AttackOnVolumes, ABrokenTargetVolumeIsReplacedByARandomIntactOneThatMayBeTargeted) {
  struct eCase {
    const char* why;
    std::vector<const char*> broken;
    // The volumes one of which it aims at next, by its first draw; empty:
    // the volume stays and nothing is drawn for it.
    std::vector<std::string> intact;
  };
  // The pack is missing from the lists because of its "no_target" tag. The flag is missing too:
  // having no component, it does not serve as a replacement here, although the aimed shot's draw
  // above does include it.
  const eCase cases[] = {
      {"the head intact", {}, {}},
      {"the head broken", {"head"}, {"legs", "chest"}},
      {"the head and the legs broken", {"head", "legs"}, {"chest"}},
      {"nothing else intact", {"head", "legs", "chest"}, {}},
  };
  std::vector<uint32_t> draws;
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.why);
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
      CoreTests::eRandomState saved;
      eRandom generator;
      generator.SetSeed(seed);
      Core::g_CurrentRandom = &generator;
      eRandom next = generator;
      eActor& target = VolumeTarget();
      eTarget aimed;
      aimed.SetEntity(&target, eTag("head"));
      // Broken before the attack exists, so its very first quant already finds the volume it was
      // given unusable.
      for (const char* name : c.broken) {
        Actor::eComponentGeneric::SetState(*target.GetComponents().Find(eTag(name)), Actor::ComponentBroken);
      }
      const tRef<Order::eAttack> attack = Own(Order::NewAttack(aimed));
      EXPECT_EQ(Quant(*attack), eOrder::Running);
      // With the head broken and a draw of 5, 5 % 2 = 1 picks the chest. When no intact volume is
      // left, the target keeps its head although that is broken.
      const std::string expected = c.intact.empty() ? "head" : c.intact[next.Next() % c.intact.size()];
      EXPECT_EQ(VolumeOf(attack->GetTarget()), expected) << seed;
      // One count for each case is enough. All are taken with seed 1 and a fresh generator, so the
      // totals can be compared directly and differ only by the draw for the volume.
      if (seed == 1u) draws.push_back(generator.GetCount());
      attack->Stop();
    }
  }
  // One draw more for a replacement than for a volume that stays.
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[1], draws[0] + 1);
  EXPECT_EQ(draws[2], draws[0] + 1);
  EXPECT_EQ(draws[3], draws[0]);
}

class VehicleAttack : public ActorTests::VehicleFixture {};

TEST_F(VehicleAttack, TheBrainsChoiceBecomesCurrentReloadsADifferentStuffAndAims) {
  for (const char* loaded : {"shell he", "shell ap"}) {
    SCOPED_TRACE(loaded);
    MakeTank();
    // Another place is made current first, so that finding the cannon current after the update is
    // the work of the attack's weapon choice.
    Weaponry().SetCurrentPlace(1);
    Cannon().GetItem()->Fill(Stuff::Find(TagsOf(loaded), true), 1);
    eActor* enemy = Enemy("tank", Vec3(1000, 0, 0));
    const tRef<Order::eAttack> attack = Order::NewAttack(EntityOf(*enemy));
    attack->SetOwner(&Tank());
    EXPECT_EQ(attack->Update(), eOrder::Running);
    EXPECT_EQ(Weaponry().GetCurrentWeapon(), &Cannon());
    // Against a tank the choice falls on armour piercing. A cannon holding "shell he" must
    // therefore start loading "shell ap", while one that holds it already must load nothing.
    const bool reloads = std::string(loaded) != "shell ap";
    const Actor::Weapon::eAmmo& ammo = Cannon().GetAmmo();
    EXPECT_EQ(ammo.Has(Actor::Weapon::eAmmo::Loading), reloads);
    if (reloads) {
      EXPECT_EQ(ammo.GetLoading().stuff, Stuff::Find(TagsOf("shell ap"), true));
      EXPECT_EQ(attack->GetState(), Order::eAttackBasic::StateReloading);
    }
    // Checked in both passes: the weapon is given its target during the same update, even when it
    // has to reload first.
    EXPECT_EQ(Cannon().GetTarget().GetActor(), enemy);
    EXPECT_EQ(Cannon().GetSource(), Actor::eWeapon::SourceOrder);
    attack->Stop();
  }
}

TEST_F(VehicleAttack, ADryWeaponIsChosenAgainAtOnceAndAKeptOneOnlyAtItsTime) {
  // The box holds high explosive only; the cannon is loaded with two armour
  // piercing rounds, the better ammunition against a tank.
  for (const bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "run dry" : "a round left");
    MakeTank("", "tank vehicle", R"({item "shell he" {cell 1 0}} {item "belt" {cell 2 0}})");
    Cannon().GetItem()->Fill(Stuff::Find(TagsOf("shell ap"), true), 2);
    eActor* enemy = Enemy("tank", Vec3(1000, 0, 0));
    const tRef<Order::eAttack> attack = Order::NewAttack(EntityOf(*enemy));
    attack->SetOwner(&Tank());
    const int32_t start = Core::GetQuantControl().GetTime();
    ASSERT_EQ(attack->Update(), eOrder::Running);
    const Actor::Weapon::eAmmo& ammo = Cannon().GetAmmo();
    EXPECT_EQ(Weaponry().GetCurrentWeapon(), &Cannon());
    EXPECT_FALSE(ammo.Has(Actor::Weapon::eAmmo::Loading)) << "the loaded rounds suit";
    // Kept as the mark to compare with: any later change of the re-choice time means that the
    // weapon was chosen again.
    const int32_t due = attack->GetRechoiceTime();
    EXPECT_GE(due - start, 3000);
    EXPECT_LE(due - start, 5000);
    // Changes the load behind the attack's back, once the first choice is made: 0 empties the
    // cannon, 1 leaves one of the two rounds.
    Cannon().GetItem()->Fill(Stuff::Find(TagsOf("shell ap"), true), dry ? 0 : 1);
    int32_t chosenAt = 0;
    // Here 0 stands for not chosen yet. Sixty steps have to reach past the latest possible
    // re-choice time, 5000 ms after the start, or the check after the loop fails for the pass that
    // keeps its round.
    for (int32_t i = 0; i < 60 && chosenAt == 0; ++i) {
      world_.Advance(kStep);
      // Read after the clock has advanced and before the update, so it is the time the order
      // itself works with in this step.
      const int32_t now = Core::GetQuantControl().GetTime();
      ASSERT_EQ(attack->Update(), eOrder::Running);
      if (attack->GetRechoiceTime() != due) chosenAt = now;
    }
    ASSERT_NE(chosenAt, 0);
    if (dry) {
      EXPECT_LE(chosenAt - start, 600) << "at the next step, not at the re-choice time";
      EXPECT_EQ(attack->GetState(), Order::eAttackBasic::StateReloading);
      ASSERT_TRUE(ammo.Has(Actor::Weapon::eAmmo::Loading)) << "the other ammunition";
      EXPECT_EQ(ammo.GetLoading().stuff, Stuff::Find(TagsOf("shell he"), true));
    } else {
      EXPECT_GE(chosenAt, due);
      EXPECT_FALSE(ammo.Has(Actor::Weapon::eAmmo::Loading)) << "the loaded round still suits";
    }
    EXPECT_EQ(Cannon().GetTarget().GetActor(), enemy);
    attack->Stop();
  }
}

// The roles are swapped here: the fixture's tank is the target and the enemy is the attacker. The
// abandoned target is noticed before the weapon choice, otherwise both passes would end as Failed.
TEST_F(VehicleAttack, AnAttackOnAVehicleWhoseCrewAllLeftIsDone) {
  for (const bool crewed : {true, false}) {
    SCOPED_TRACE(crewed);
    // The crew manages the tank (a second placer block adds to the first).
    MakeTank("{Placer {Crew 1}}");
    if (crewed) Board();
    // Fatal, because an empty tank counts as abandoned here on the footing that a crew manages it.
    // The two passes then differ only in whether that crew is aboard.
    ASSERT_TRUE(Tank().GetPlacer().IsCrewManaged());
    EXPECT_EQ(Order::IsAbandonedByCrew(Tank()), !crewed);
    eActor* attacker = Enemy("tank", Vec3(1000, 0, 0));
    const tRef<Order::eAttack> attack = Order::NewAttack(EntityOf(Tank()));
    attack->SetOwner(attacker);
    // The unarmed attacker of a manned tank goes on to choose a weapon and
    // fails for want of one.
    EXPECT_EQ(attack->Update(), crewed ? eOrder::Failed : eOrder::Done);
    attack->Stop();
  }
}

}  // namespace AttackOrderTests
