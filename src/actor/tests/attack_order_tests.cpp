// The attack orders over the soldier of the attack fixture and the tank of
// the vehicle fixture: bounded tries, the weapon shot's one take, the wait
// and the stuck limit of an actor that cannot hit, hand to hand only on the
// ground and near, and a vehicle's attack through its brain's weapon choice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "actor/aimed_shot_order.h"
#include "actor/attack_basic_order.h"
#include "actor/attack_order.h"
#include "actor/move_task.h"
#include "actor/path_task.h"
#include "actor/services.h"
#include "actor/tests/attack_fixture.h"
#include "actor/tests/vehicle_fixture.h"
#include "actor/weapon_shot_order.h"
#include "core/random.h"
#include "core/tags.h"
#include "entity/entity_type_tags.h"
#include "entity/placement/placer.h"
#include "items/item.h"
#include "items/stuff.h"
#include "items/targets/target.h"
#include "math/vec2.h"
#include "items/weapons/aimer.h"
#include "items/weapons/ammo.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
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

eTarget EntityOf(eActor& actor) {
  eTarget target;
  target.SetEntity(&actor, eTag());
  return target;
}

eTags TagsOf(const char* text) {
  eTags tags;
  tags.FromString(text, ' ');
  return tags;
}

// The fight the attack hands over to, as the fight order would be.
class eFightDouble : public Order::eSingleOrder {
 public:
  const char* GetClassName() const override { return "eFight"; }
  int32_t Step(int32_t) override { return Running; }
};

class eFightMakerScope {
 public:
  eFightMakerScope() {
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
  for (int32_t i = 0; i < 20 && result == eOrder::Running; ++i) {
    result = Quant(*shot);
    if (std::string(ChildClass(*shot)) == "eTakeItem") ++takes;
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
    if (c.arrives) Chassis().speed = 20.0f;
    if (!c.arrives) Chassis().moveAnswers = {1};
    const tRef<Order::eAimedShot> shot = Own(Order::NewAimedShot(TagsOf("sniper"), PointAt(Vec3(600, 200, 0))));
    int32_t moves = 0;
    int32_t result = eOrder::Running;
    for (int32_t i = 0; i < 300 && result == eOrder::Running && shot->GetState() != Order::eAimedShot::StateAiming;
         ++i) {
      result = Quant(*shot);
      if (const auto* move = dynamic_cast<const Order::eMoveTask*>(shot->GetChild())) {
        if (moves++ == 0) {
          const Actor::ePathTask& task = move->GetTask();
          ASSERT_NE(task.area, nullptr);
          EXPECT_TRUE(task.area->Contains2(Vec2(600.0f - 284.0f, 200.0f))) << "0.95 of the range";
          EXPECT_FALSE(task.area->Contains2(Vec2(600.0f - 286.0f, 200.0f)));
        }
      }
    }
    EXPECT_EQ(result, c.result);
    EXPECT_GE(moves, 1);
    EXPECT_EQ(shot->GetState(), c.state);
    EXPECT_EQ(Soldier().GetTags().Contains(Entity::TypeTags().sniping), result == eOrder::Running);
    shot->Stop();
    EXPECT_FALSE(Soldier().GetTags().Contains(Entity::TypeTags().sniping));
  }
}

TEST_F(AttackOrders, AnAimedShotFiresOneSingleShotFromTheOrderAndSaysSo) {
  const Vec3 aim(400, 200, 10);
  shotPath = {Vec3(206, 200, 10), aim};
  const tRef<Order::eAimedShot> shot = Own(Order::NewAimedShot(TagsOf("sniper"), PointAt(aim)));
  EXPECT_EQ(Quant(*shot), eOrder::Running);
  EXPECT_TRUE(Soldier().GetTags().Contains(Entity::TypeTags().sniping));
  EXPECT_EQ(shot->GetState(), Order::eAimedShot::StateAiming);
  EXPECT_TRUE(shot->CanHitTarget());
  EXPECT_STREQ(ChildClass(*shot), "eWeaponAimTarget");
  EXPECT_TRUE(world_.Journal({"Actor::RaiseTalkEvent"}).empty()) << "nothing said before the shot";
  Weapon()->GetAimer()->SetState(Actor::Weapon::eAimer::StateAimed);
  EXPECT_EQ(Quant(*shot), eOrder::Running);
  EXPECT_EQ(shot->GetState(), Order::eAimedShot::StateFired);
  EXPECT_EQ(Weapon()->GetMode(), Actor::eWeapon::ModeSingle);
  EXPECT_EQ(Weapon()->GetSource(), Actor::eWeapon::SourceOrder);
  EXPECT_STREQ(ChildClass(*shot), "");
  EXPECT_EQ(world_.Journal({"Actor::RaiseTalkEvent"}), std::vector<std::string>{"Actor::RaiseTalkEvent 4"});
  Weapon()->Stop(true);
  EXPECT_EQ(Quant(*shot), eOrder::Done) << "the burst is over";
  EXPECT_FALSE(Soldier().GetTags().Contains(Entity::TypeTags().sniping));
}

TEST_F(AttackOrders, ARocketLauncherShotSaysSoAndAnotherWeaponsDoesNot) {
  const Vec3 aim(400, 200, 10);
  shotPath = {Vec3(206, 200, 10), aim};
  for (const char* held : {"rocketlauncher", "sniper"}) {
    SCOPED_TRACE(held);
    world_.ClearJournal();
    BuildSoldier(held);
    Soldier().GetWeaponry()->SetCurrentPlace(std::string(held) == "sniper" ? 0 : 1);
    const tRef<Order::eWeaponShot> shot =
        Own(Order::NewWeaponShot(TagsOf(held), Actor::eWeapon::ModeShortBurst, PointAt(aim)));
    EXPECT_EQ(Quant(*shot), eOrder::Running);
    EXPECT_EQ(shot->GetState(), Order::eAttackBasic::StateFired);
    EXPECT_STREQ(ChildClass(*shot), "eWeaponFire");
    EXPECT_EQ(world_.Journal({"Actor::RaiseTalkEvent"}).size(), std::string(held) == "rocketlauncher" ? 1u : 0u);
    shot->Stop();
  }
}

TEST_F(AttackOrders, ANonHumanThatCannotHitWaitsBetweenAimsAndFailsAfterTwentyOneInOneSpot) {
  const CoreTests::eFreshRandom random;
  const uint32_t drawsBefore = Core::g_CurrentRandom->GetCount();
  // In reach, every predicted shot misses.
  const tRef<Order::eAttack> attack = Own(Order::NewAttack(PointAt(Vec3(300, 200, 10))));
  int32_t aims = 0;
  int32_t rechoices = 0;
  int32_t lastWait = 0;
  int32_t lastRechoice = 0;
  int32_t result = eOrder::Running;
  for (int32_t i = 0; i < 400 && result == eOrder::Running; ++i) {
    const int32_t now = Core::GetQuantControl().GetTime();
    result = Quant(*attack);
    if (attack->GetRechoiceTime() != lastRechoice) {
      ++rechoices;
      lastRechoice = attack->GetRechoiceTime();
    }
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
  EXPECT_EQ(Core::g_CurrentRandom->GetCount() - drawsBefore, static_cast<uint32_t>(aims + rechoices))
      << "one draw a wait and one a re-choice";
}

TEST_F(AttackOrders, AHumanWidensItsFiringPositionSearchAndWaitsMovingToTheTargetWhenNoneIsFound) {
  const CoreTests::eFreshRandom random;
  MakeHuman();
  std::vector<float> radii;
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
    if (attack->GetWaitUntil() != lastWait && !radii.empty()) {
      lastWait = attack->GetWaitUntil();
      EXPECT_GE(lastWait - now, 100);
      EXPECT_LE(lastWait - now, 300);
      EXPECT_EQ(attack->GetState(), Order::eAttackBasic::StateWaiting);
      const auto* move = dynamic_cast<const Order::eMoveTask*>(attack->GetChild());
      ASSERT_NE(move, nullptr) << "it walks to the target meanwhile";
      EXPECT_EQ(move->GetTask().point.x, aim.x);
      EXPECT_EQ(move->GetTask().point.y, aim.y);
    }
  }
  // 20 x 1.4^n until the factor passes 12, which searches 12 and starts over.
  std::vector<float> expected;
  for (int32_t n = 1; n <= 7; ++n) expected.push_back(20.0f * std::pow(1.4f, static_cast<float>(n)));
  expected.push_back(240.0f);
  expected.push_back(28.0f);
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
    EXPECT_EQ(std::string(ChildClass(*attack)) == "eFight", c.fights) << c.why;
    attack->Stop();
  }
}

class VehicleAttack : public ActorTests::VehicleFixture {};

TEST_F(VehicleAttack, TheBrainsChoiceBecomesCurrentReloadsADifferentStuffAndAims) {
  for (const char* loaded : {"shell he", "shell ap"}) {
    SCOPED_TRACE(loaded);
    MakeTank();
    Weaponry().SetCurrentPlace(1);
    Cannon().GetItem()->Fill(Stuff::Find(TagsOf(loaded), true), 1);
    eActor* enemy = Enemy("tank", Vec3(1000, 0, 0));
    const tRef<Order::eAttack> attack = Order::NewAttack(EntityOf(*enemy));
    attack->SetOwner(&Tank());
    EXPECT_EQ(attack->Update(), eOrder::Running);
    EXPECT_EQ(Weaponry().GetCurrentWeapon(), &Cannon());
    const bool reloads = std::string(loaded) != "shell ap";
    const Actor::Weapon::eAmmo& ammo = Cannon().GetAmmo();
    EXPECT_EQ(ammo.Has(Actor::Weapon::eAmmo::Loading), reloads);
    if (reloads) {
      EXPECT_EQ(ammo.GetLoading().stuff, Stuff::Find(TagsOf("shell ap"), true));
      EXPECT_EQ(attack->GetState(), Order::eAttackBasic::StateReloading);
    }
    EXPECT_EQ(Cannon().GetTarget().GetActor(), enemy);
    EXPECT_EQ(Cannon().GetSource(), Actor::eWeapon::SourceOrder);
    attack->Stop();
  }
}

TEST_F(VehicleAttack, AnAttackOnAVehicleWhoseCrewAllLeftIsDone) {
  for (const bool crewed : {true, false}) {
    SCOPED_TRACE(crewed);
    // The crew manages the tank (a second placer block adds to the first).
    MakeTank("{Placer {Crew 1}}");
    if (crewed) Board();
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
