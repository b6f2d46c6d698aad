// Aiming at a chosen target: random hit volumes within five tries, the
// scattered point with its three draws, a sensed unit fired at where it
// was remembered (cover spots, the far and near rules), the reach, and
// which units count as ground targets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/components.h"
#include "actor/target_aim.h"
#include "actor/target_ammo.h"
#include "actor/tests/fake_world.h"
#include "core/random.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "items/targets/target.h"
#include "items/weapons/weapon.h"

namespace TargetAimTests {

namespace {

using Actor::Sensor::eEntry;
using ActorTests::eFakeWorld;

// Status bits that the tests write into eEntry::status. Both set means a unit in view; the
// position bit alone means one that is just remembered.
constexpr uint32_t kPositionKnown = 0x10000000;
constexpr uint32_t kVisible = 0x20000000;

// An actor that is a human.
class eTestHuman : public eActor {
 public:
  // The human bit is added to the kind bits the actor already has, so it still counts as an actor.
  // The cast is needed because the OR yields an int.
  eTestHuman() { SetKind(static_cast<uint8_t>(GetKind() | eEntity::KindHuman)); }
};

// The draws of the game's generator so far.
uint32_t Draws() { return Core::g_GameRandom.GetCount(); }

class TargetAim : public testing::Test {
 protected:
  // The initialisers rely on the member order: world_ is declared first, so it exists when
  // shooter_ is made from it.
  TargetAim() : shooter_(world_.NewActor()), weapon_(nullptr) {
    weapon_.SetActor(shooter_.Get());  // no stuff: the reach is the entity's radius alone
    target_ = world_.NewActor();
  }

  // A hit volume of the target whose centre lies at the point.
  Entity::eVolume& AddVolume(const char* name, const Vec3& at, const char* tag = nullptr) {
    // The target's volume set owns the volume; the returned reference lets a test attach a
    // component to it.
    Entity::eVolume* volume = target_->GetVolumeSet().Add(std::make_unique<Entity::eVolume>(eTag(name)));
    if (tag) volume->GetGeneric().tags.Add(eTag(tag));
    // The world position is written directly, so a volume's place does not depend on where the
    // target stands.
    volume->world.T = at;
    return *volume;
  }

  eFakeWorld world_;
  tRef<eActor> shooter_;
  Actor::eWeapon weapon_;
  tRef<eActor> target_;
};

TEST_F(TargetAim, AVolumeIsTriedAtMostFiveTimesAndNeverAnUnfitOne) {
  Actor::eComponentList& components = target_->GetComponents();
  // The order matters for the indices used below: 0 is the turret, which stays whole at first, and
  // 1 is the engine, broken at once.
  components.Create(eTag("turret"));
  components.Create(eTag("engine"));
  Actor::eComponentGeneric::SetState(components[1], Actor::ComponentBroken);
  // Eight plates and the turret make nine fit volumes; the flag is ruled out by its tag and the
  // engine by its broken component. All lie at 5 units, inside the reach of 10.
  for (int i = 0; i < 8; ++i) AddVolume(("plate" + std::to_string(i)).c_str(), Vec3(5.0f, 0.0f, 0.0f));
  AddVolume("flag", Vec3(5.0f, 0.0f, 0.0f), "no_target");
  AddVolume("engine", Vec3(5.0f, 0.0f, 0.0f)).component = &components[1];
  AddVolume("turret", Vec3(5.0f, 0.0f, 0.0f), "turret").component = &components[0];

  // The weapon has no aimer: no test answers 3, every try fails.
  eTarget target;
  uint32_t before = Draws();
  Target::AimAtVolume(target, false, weapon_, target_.Get(), eTag());
  EXPECT_EQ(Draws() - before, 5u) << "nine fit volumes, five tries, one draw each";
  EXPECT_EQ(target.GetKind(), eTarget::kNone);

  // Forced, the first pick stands: never the flag or the broken engine.
  std::set<std::string> picked;
  // If the picks are even, one volume is missed 200 times with a chance of (8/9)^200, so seeing
  // all nine is practically certain.
  for (int i = 0; i < 200; ++i) {
    before = Draws();
    Target::AimAtVolume(target, true, weapon_, target_.Get(), eTag());
    ASSERT_EQ(Draws() - before, 1u);
    ASSERT_EQ(target.GetKind(), eTarget::kEntity);
    picked.insert(target.GetVolumeName().GetText());
  }
  EXPECT_EQ(picked.count("flag"), 0u);
  EXPECT_EQ(picked.count("engine"), 0u);
  EXPECT_EQ(picked.size(), 9u) << "every fit volume is picked in time";
  Target::AimAtVolume(target, true, weapon_, target_.Get(), eTag("turret"));
  EXPECT_EQ(target.GetVolumeName(), eTag("turret")) << "the tag narrows the choice";
  // Forcing skips the aim test but not the fitness rules, so with its component broken the turret
  // can no longer be chosen.
  Actor::eComponentGeneric::SetState(components[0], Actor::ComponentBroken);
  Target::AimAtVolume(target, true, weapon_, target_.Get(), eTag("turret"));
  EXPECT_EQ(target.GetKind(), eTarget::kNone) << "the only turret volume's component is broken";

  // Out of reach: cleared at the first pick.
  tRef<eActor> far = world_.NewActor();
  for (int i = 0; i < 3; ++i) {
    Entity::eVolume* volume = far->GetVolumeSet().Add(std::make_unique<Entity::eVolume>(eTag("v")));
    volume->world.T = Vec3(500.0f, 0.0f, 0.0f);
  }
  before = Draws();
  Target::AimAtVolume(target, false, weapon_, far.Get(), eTag());
  // One draw, not five: a pick at 500 units against a reach of 10 ends the search, although two
  // more volumes are left.
  EXPECT_EQ(Draws() - before, 1u);
  EXPECT_EQ(target.GetKind(), eTarget::kNone);
}

TEST_F(TargetAim, APointIsScatteredByThreeDrawsInOrder) {
  eTarget target;
  const Vec3 centre(100.0f, 200.0f, 30.0f);
  for (int i = 0; i < 20; ++i) {
    // The copy is advanced in step with what the call should draw, while the game's generator
    // stays untouched until AimAtPoint runs.
    eRandom copy = Core::g_GameRandom;
    const float u1 = static_cast<float>(copy.Next()) * 0x1p-24f;
    const float u2 = static_cast<float>(copy.Next()) * 0x1p-24f;
    const float u3 = static_cast<float>(copy.Next()) * 0x1p-24f;
    Target::AimAtPoint(target, true, weapon_, nullptr, centre, 10.0f, 40.0f);
    // Equal seeds mean that the call took as many draws as the copy did.
    ASSERT_EQ(Core::g_GameRandom.GetSeed(), copy.GetSeed()) << "three draws";
    // The radius grows linearly with the draw, so points gather towards the centre: half of them
    // fall within 20 units, a quarter of the area.
    const float r = u1 * 40.0f;
    const float angle = u2 * 2.0f * std::numbers::pi_v<float>;
    const Vec3& point = target.GetPoint();
    // Sine goes with x and cosine with y, so angle 0 points along y. With draws 0.5 and 0.25 the
    // radius is 20 and the angle a quarter turn, giving (120, 200). The comparison is exact, so
    // the order of the float operations matters.
    EXPECT_EQ(point.x, centre.x + std::sin(angle) * r);
    EXPECT_EQ(point.y, centre.y + std::cos(angle) * r);
    EXPECT_EQ(point.z, centre.z + u3 * 10.0f);
    EXPECT_GE(point.z, centre.z);
    EXPECT_LE(point.z, centre.z + 10.0f) << "the height scatter only raises it";
  }
  // Checked, a point out of reach is cleared (the weapon reaches nothing
  // without an entity).
  Target::AimAtPoint(target, false, weapon_, nullptr, Vec3(1.0f, 0.0f, 0.0f), 10.0f, 0.0f);
  EXPECT_EQ(target.GetKind(), eTarget::kNone);
}

TEST_F(TargetAim, ASensedUnitIsAimedAtByVisibilityAndEntry) {
  AddVolume("hull", Vec3(5.0f, 0.0f, 0.0f));
  eEntry subject;
  subject.unit = target_.Get();
  subject.entity = target_.Get();
  subject.status = kPositionKnown | kVisible;
  eTarget target;
  // Forced, because this weapon without an aimer would fail every check. With a single volume the
  // random pick can only be "hull".
  Target::AimAtSubject(target, true, weapon_, subject, nullptr);
  EXPECT_EQ(target.GetVolumeName(), eTag("hull")) << "visible, no entry: a volume";
  Target::eAmmoEntry ground;
  ground.flags |= Target::eAmmoEntry::FlagGround;
  Target::AimAtSubject(target, true, weapon_, subject, &ground);
  EXPECT_EQ(target.GetKind(), eTarget::kEntity);
  // An empty volume name is how a target stands for the whole actor.
  EXPECT_EQ(target.GetVolumeName(), eTag()) << "ground: the actor as a whole";

  // Not visible: fired at the remembered point (forced, so that it stands).
  subject.status = kPositionKnown;
  subject.point = Vec3(1000.0f, 0.0f, 0.0f);
  // A radius of 10 is below the floor of 2 m, which is 40 units at 20 units to the metre, so the
  // floor sets the scatter.
  subject.radius = 10.0f;
  Target::AimAtSubject(target, true, weapon_, subject, nullptr);
  ASSERT_EQ(target.GetKind(), eTarget::kPoint);
  const Vec3& point = target.GetPoint();
  // Height is left out of the distance, since its scatter is separate from the one in the plane.
  EXPECT_LE(std::hypot(point.x - 1000.0f, point.y), 40.0f) << "within max(radius, 2 m)";
}

TEST_F(TargetAim, AVagueHumanIsLookedForAtCoverSpotsThenPastTenMetres) {
  target_ = tRef<eActor>(new eTestHuman(), kAdoptRef);
  // The human is built directly and not through world_, so its prototype state is cleared by hand
  // here.
  target_->SetState(eEntity::StatePrototype, false);
  tRef<ActorTests::eFakeCover> cover = world_.GiveCover(*target_);
  eEntry subject;
  subject.unit = target_.Get();
  subject.entity = target_.Get();
  subject.status = kPositionKnown;
  // 700 units are 35 m, more than the 30 m that the end of this test shows to be too little for a
  // search.
  subject.radius = 700.0f;
  struct eCase {
    std::vector<Vec3> spots;
    float owner;   // the remembered point's distance from the shooter
    float entity;  // the entity's true distance from the remembered point
    bool noCheck;
    uint32_t draws;
    int32_t searches;
    const char* why;
  };
  // Each spot pick costs four draws, one for the spot and three for the scatter. Past 10 m, which
  // is 200 units, the remembered point is tried if the entity lies within four times its distance:
  // for 300 the limit is 1200, so 1100 gives three draws and 1300 none.
  const eCase cases[] = {
      {{Vec3(900, 0, 0), Vec3(950, 0, 0), Vec3(990, 0, 0)},
       100.0f,
       0.0f,
       false,
       8,
       1,
       "two spot picks of four draws each; no aim within 10 m"},
      {{}, 100.0f, 0.0f, false, 0, 1, "no spots; within 10 m nothing is tried"},
      {{}, 300.0f, 0.0f, false, 3, 1, "past 10 m, the entity near the point: one scatter"},
      {{}, 300.0f, 1300.0f, false, 0, 1, "the entity beyond four times the distance"},
      {{}, 300.0f, 1100.0f, false, 3, 1, "within four times the distance"},
      {{Vec3(900, 0, 0)}, 300.0f, 0.0f, true, 4, 1, "forced: the first spot stands"},
  };
  for (const eCase& c : cases) {
    cover->spots = c.spots;
    cover->searches = 0;
    subject.point = Vec3(c.owner, 0.0f, 0.0f);
    // The entity is moved along x away from the remembered point, so the gap between them is
    // exactly c.entity.
    target_->WorldMatrix().T = Vec3(c.owner + c.entity, 0.0f, 0.0f);
    eTarget target;
    const uint32_t before = Draws();
    Target::AimAtSubject(target, c.noCheck, weapon_, subject, nullptr);
    EXPECT_EQ(Draws() - before, c.draws) << c.why;
    EXPECT_EQ(cover->searches, c.searches) << c.why;
    // Unforced, each try fails because the weapon cannot reach, so the draw count is the sole
    // trace of what was attempted.
    EXPECT_EQ(target.GetKind(), c.noCheck ? eTarget::kPoint : eTarget::kNone) << c.why;
  }
  subject.radius = 600.0f;
  cover->searches = 0;
  eTarget target;
  Target::AimAtSubject(target, false, weapon_, subject, nullptr);
  // No search at 600 and one at 700 place the limit at 600 or above and below 700.
  EXPECT_EQ(cover->searches, 0) << "30 m of uncertainty is not vague enough";
}

TEST_F(TargetAim, OnlyAnAircraftInFlightIsNoGroundTarget) {
  tRef<ActorTests::eScriptedChassis> chassis = world_.GiveChassis(*target_);
  eEntry subject;
  subject.unit = target_.Get();
  eTags airborne;
  airborne.FromString("airborne", ' ');
  struct eCase {
    bool tagged;
    const char* kind;
    bool ground;
  };
  // Both signs are needed to rule a unit out: the "airborne" tag and a chassis whose current kind
  // is airborne. Either one alone leaves it a ground target.
  const eCase cases[] = {{true, "airborne", false}, {true, "wheels", true}, {false, "airborne", true}};
  for (const eCase& c : cases) {
    target_->SetTags(c.tagged ? airborne : eTags());
    chassis->kindTag = eTag(c.kind);
    EXPECT_EQ(Target::IsGroundTarget(subject), c.ground) << c.tagged << " " << c.kind;
  }
  EXPECT_TRUE(Target::IsGroundTarget(eEntry())) << "no actor";
}

TEST_F(TargetAim, TheReachIsTheRangeAndTheEntitysRadius) {
  // No stuff: range 0; the entity's radius is its base 10.
  EXPECT_TRUE(Target::InWeaponRange(weapon_, Vec3(9.9f, 0.0f, 0.0f), target_.Get()));
  // The reach is 0 + 10, and the distance must be less than that: 9.9 passes and 10.0 does not.
  EXPECT_FALSE(Target::InWeaponRange(weapon_, Vec3(10.0f, 0.0f, 0.0f), target_.Get())) << "strictly within";
  // Without an entity no radius is added, so the reach is 0 and even 0.1 is too far.
  EXPECT_FALSE(Target::InWeaponRange(weapon_, Vec3(0.1f, 0.0f, 0.0f), nullptr));
}

}  // namespace

}  // namespace TargetAimTests
