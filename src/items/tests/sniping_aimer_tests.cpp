// The sniping aimer holds a settled aim on a still target for the weapon's
// aim time before it lets the shot go (and marks it aimed), fires at near
// targets at once, gives up on a target it cannot hit, and shows its own
// copy of the weapon's scope at the target meanwhile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/services.h"
#include "items/tests/weapons_test_support.h"
#include "items/weapons/ammo.h"
#include "items/weapons/sniping_aimer.h"
#include "items/weapons/stuff_weapon.h"
#include "render/sprite/sprite_animation.h"

namespace {

using Actor::eWeapon;
using Actor::Weapon::eAimer;
using Actor::Weapon::eSnipingAimer;

class SnipingAimer : public ItemsTests::WeaponsTest {
 protected:
  void SetUp() override {
    WeaponsTest::SetUp();
    rifle_ = const_cast<eStuffWeapon*>(Stuff::AsWeapon(S("sniper_rifle")));
    ASSERT_NE(rifle_, nullptr);
    rifle_->EditSniper().aimTime = 1.0f;
    Actor::Weapon::ViewListCalls().show.Bind([this](eSpriteView* view, const Vec3& at) {
      shownAt_ = at;
      shown_ = view;
    });
    Actor::Weapon::ViewListCalls().hide.Bind([this](eSpriteView* view) {
      if (shown_ == view) shown_ = nullptr;
    });
  }
  void TearDown() override {
    Actor::Weapon::ViewListCalls().show.Unbind();
    Actor::Weapon::ViewListCalls().hide.Unbind();
    WeaponsTest::TearDown();
  }
  eWeapon& Rifle(eGameEntity& actor) { return *WeaponryOf(actor).GetCurrentWeapon(); }

  eStuffWeapon* rifle_ = nullptr;
  eSpriteView* shown_ = nullptr;
  Vec3 shownAt_;
};

TEST_F(SnipingAimer, SniperWeaponsGetItWithAPrivateScopeOnGameTimeLoopingOverTheAimTime) {
  tRef<eSprite> scope(new eSprite(), kAdoptRef);
  scope->SetFlag(eSprite::FlagRealTime, true);
  scope->SetAnimator(tRef<Sprite::eFXAnimator>(new Sprite::eFXAnimator(), kAdoptRef));
  scope->GetAnimator()->timer.duration = 40;
  rifle_->EditSniper().scope = scope;
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "sniper_rifle"}} {Place "mg" {Weapon "carbine"}})");
  auto* aimer = dynamic_cast<eSnipingAimer*>(Rifle(*actor).GetAimer());
  ASSERT_NE(aimer, nullptr);
  EXPECT_EQ(dynamic_cast<eSnipingAimer*>(WeaponryOf(*actor).GetWeapons()[1]->GetAimer()), nullptr)
      << "a weapon without the tag gets the plain bullet aimer";
  ASSERT_NE(aimer->GetScopeView(), nullptr);
  eSprite* copy = aimer->GetScopeView()->GetSprite();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, scope.Get());
  EXPECT_EQ(copy->GetFlags() & eSprite::FlagRealTime, 0u);
  ASSERT_NE(copy->GetAnimator(), nullptr);
  EXPECT_EQ(copy->GetAnimator()->timer.duration, 1000);
  // The weapon's own scope is left as it was.
  EXPECT_NE(scope->GetFlags() & eSprite::FlagRealTime, 0u);
  EXPECT_EQ(scope->GetAnimator()->timer.duration, 40);
  EXPECT_FALSE(aimer->IsViewShown());
}

TEST_F(SnipingAimer, TheShotWaitsForTheAimTimeOnFarTargetsAndNotOnNearOnes) {
  struct eCase {
    const char* name;
    Vec3 target;
    int32_t source;
    bool waitsAimTime;  // the first aimed state comes the aim time after the held aim began
    bool aimedShot;
    int32_t lastState;
  };
  // The aim range is 6000 units: a hold from 1800 on.
  const eCase cases[] = {
      {"far, the player's order", Vec3(0, 3000, 10), eWeapon::SourcePlayer, true, true, eAimer::StateAimed},
      {"near, the player's order", Vec3(0, 1000, 10), eWeapon::SourcePlayer, false, false, eAimer::StateAimed},
      // A point cannot be checked to be hit: only the player's may be held.
      {"far, the brain's order at a point", Vec3(0, 3000, 10), eWeapon::SourceBrain, false, false,
       eAimer::StateAimingFlag},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "sniper_rifle"}})");
    eWeapon& rifle = Rifle(*actor);
    auto& aimer = dynamic_cast<eSnipingAimer&>(*rifle.GetAimer());
    rifle.Fire(PointAt(c.target), eWeapon::ModeSingle, c.source);
    int32_t aimStart = 0;
    int32_t firstAimed = 0;
    for (int i = 0; i < 16 && firstAimed == 0; ++i) {
      const int32_t now = Core::GetTime();
      const int32_t shotsBefore = ShooterOf(rifle).GetShotCount();
      RunQuants(*actor, 1);
      if (aimer.GetAimStart() != 0 && aimStart == 0) aimStart = aimer.GetAimStart();
      if (aimer.GetState() == eAimer::StateAimed) {
        firstAimed = now;
        EXPECT_EQ(shotsBefore, 0) << "no shot before the aim is reported";
      } else if (c.lastState != eAimer::StateAimed) {
        EXPECT_EQ(ShooterOf(rifle).GetShotCount(), 0);
      }
    }
    if (c.lastState == eAimer::StateAimed) {
      ASSERT_NE(firstAimed, 0);
      EXPECT_EQ(firstAimed - aimStart == 1000, c.waitsAimTime) << firstAimed << " " << aimStart;
      EXPECT_EQ(rifle.Has(eWeapon::AimedShot), c.aimedShot);
      EXPECT_EQ(ShooterOf(rifle).GetShotCount(), 1);
    } else {
      EXPECT_EQ(firstAimed, 0);
      EXPECT_EQ(aimer.GetState(), c.lastState);
      EXPECT_EQ(aimer.GetAimStart(), 0);
      EXPECT_FALSE(rifle.Has(eWeapon::AimedShot));
    }
  }
}

TEST_F(SnipingAimer, ATargetThatMovesStartsTheHeldAimAgain) {
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "sniper_rifle"}})");
  eWeapon& rifle = Rifle(*actor);
  auto& aimer = dynamic_cast<eSnipingAimer&>(*rifle.GetAimer());
  rifle.Fire(PointAt(Vec3(0, 3000, 10)), eWeapon::ModeSingle, eWeapon::SourcePlayer);
  RunQuants(*actor, 5);
  const int32_t began = aimer.GetAimStart();
  ASSERT_NE(began, 0);
  // Ten degrees aside: the aim settles again, then is held from the start.
  rifle.Fire(PointAt(Vec3(521, 2954, 10)), eWeapon::ModeSingle, eWeapon::SourcePlayer);
  RunQuants(*actor, 1);
  EXPECT_EQ(aimer.GetAimStart(), 0);
  EXPECT_EQ(aimer.GetState(), eAimer::StateAiming);
  RunQuants(*actor, 2);
  EXPECT_GT(aimer.GetAimStart(), began);
  EXPECT_FALSE(rifle.Has(eWeapon::AimedShot));
}

// While the ammunition recovers from a round the held aim does not count:
// it starts again once the ammunition is idle, and the aimed shot waits the
// whole aim time from then.
TEST_F(SnipingAimer, TheHeldAimStartsAgainOnlyOnceTheAmmunitionHasRecovered) {
  Stuff::AsWeaponBullet(S("sniper_rifle"))->GetBulletParams().recoveryTime = 1.5f;
  // The trigger waits while the ammunition recovers, as the shooter's does.
  Actor::Weapon::AmmoCalls().isBusy.Bind([](const eWeapon* weapon) { return weapon && !weapon->IsAmmoIdle(); });
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "sniper_rifle"}})");
  eWeapon& rifle = Rifle(*actor);
  auto& aimer = dynamic_cast<eSnipingAimer&>(*rifle.GetAimer());
  rifle.GetItem()->SetFillingAmount(5);  // rounds loaded
  rifle.Fire(PointAt(Vec3(0, 3000, 10)), eWeapon::ModeSingle, eWeapon::SourcePlayer);
  RunQuants(*actor, 5);
  ASSERT_NE(aimer.GetAimStart(), 0);
  // The rifle names no filling: its ammunition is made when asked for.
  rifle.GetAmmo(true).ConsumeRound();
  ASSERT_FALSE(rifle.IsAmmoIdle());
  const int32_t recovered = rifle.GetAmmo().GetDeadline();
  for (int i = 0; i < 30 && !rifle.IsAmmoIdle(); ++i) {
    RunQuants(*actor, 1);
    if (rifle.IsAmmoIdle()) break;
    EXPECT_EQ(aimer.GetAimStart(), 0) << Core::GetTime();
    EXPECT_FALSE(rifle.Has(eWeapon::AimedShot)) << Core::GetTime();
    EXPECT_EQ(ShooterOf(rifle).GetShotCount(), 0) << Core::GetTime();
  }
  ASSERT_TRUE(rifle.IsAmmoIdle());
  int32_t aimed = 0;
  for (int i = 0; i < 16 && aimed == 0; ++i) {
    const int32_t now = Core::GetTime();
    RunQuants(*actor, 1);
    if (rifle.Has(eWeapon::AimedShot)) aimed = now;
  }
  EXPECT_GE(aimer.GetAimStart(), recovered);
  ASSERT_NE(aimed, 0);
  EXPECT_EQ(aimed - aimer.GetAimStart(), 1000);
  EXPECT_EQ(ShooterOf(rifle).GetShotCount(), 1);
}

TEST_F(SnipingAimer, TheScopeShowsAtTheTargetWhileAimingAndGoesWithTheStop) {
  rifle_->EditSniper().scope = tRef<eSprite>(new eSprite(), kAdoptRef);
  tRef<eGameEntity> actor = MakeArmed(R"({Place "gun" {Weapon "sniper_rifle"}})");
  eWeapon& rifle = Rifle(*actor);
  auto& aimer = dynamic_cast<eSnipingAimer&>(*rifle.GetAimer());
  rifle.Fire(PointAt(Vec3(0, 3000, 10)), eWeapon::ModeSingle, eWeapon::SourcePlayer);
  EXPECT_EQ(shown_, aimer.GetScopeView());
  EXPECT_EQ(shownAt_.y, 3000.0f);
  RunQuants(*actor, 12);
  ASSERT_TRUE(rifle.Has(eWeapon::AimedShot));
  rifle.Stop(true);
  EXPECT_EQ(shown_, nullptr);
  EXPECT_FALSE(aimer.IsViewShown());
  EXPECT_FALSE(rifle.Has(eWeapon::AimedShot));
}

}  // namespace
