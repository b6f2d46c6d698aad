// Ricochets and who a bullet may hit, in a world of placed plates: the
// material's chance by the grazing angle, the bounce as generation + 1 of
// the same id with its damage, trace scale and gravity scaled, the random
// turn of a steep hit and its draws; allies, cover, manual aiming and
// entities bullets pass through; a broken armour breaks its component.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/random.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/services.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/services.h"
#include "items/tests/damage_test_support.h"
#include "items/weapons/ballistics.h"
#include "items/weapons/weaponry.h"
#include "scene/actor_services.h"
#include "testsupport/core/log_capture.h"

namespace {

using Actor::eBullet;

constexpr const char* kRicochetRules =
    R"({entities {"" {on bullet_hit {damage_mark "hit"}} {on break_armor {damage_mark "break"}}}})";

// "bouncy" always bounces, at half speed, with twice the gravity; "dead"
// has no chance curve, so nothing bounces off it.
constexpr const char* kRicochetMaterials =
    R"({materials {bouncy {Ricochet {Chance {0 1} {90 1}} {VelocityDumping 0.5} {GravityScale 2}}})"
    R"( {dead {Ricochet {VelocityDumping 0.5}}}})";

float BounceAngle(const Vec3& a, const Vec3& b) {
  const float c = DotProduct(a, b) / (a.Length() * b.Length());
  return std::acos(std::clamp(c, -1.0f, 1.0f));
}

class BulletRicochets : public ItemsTests::DamageWorld {
 protected:
  void SetUp() override {
    DamageWorld::SetUp();
    Write("set/material.set", kRicochetMaterials);
    LoadRules(kRicochetRules);
    Entity::LoadMaterials();
    Core::g_CurrentRandom = &Core::g_GameRandom;
    Core::g_GameRandom.SetSeed(7);
    params_ = tRef<eBullet::eParams>(new eBullet::eParams, kAdoptRef);
    params_->aimRange = 1000.0f;
    params_->projectileDamage = 100.0f;
    curve_.curve.Add(0.0f, 1.0f);
    curve_.curve.Add(2.0f, 1.0f);
    params_->curve = &curve_;
  }
  void TearDown() override {
    Actor::Bullets::Clear();
    Actor::Bullets::ResetIds();
    Core::FindVariable("dbg_pierce")->SetInt(0);
    Core::g_CurrentRandom = &Core::g_InterfaceRandom;
    DamageWorld::TearDown();
    Entity::ClearMaterials();
  }
  // A bullet of the scene's set at the point with the velocity.
  eBullet* Shot(const Vec3& from, const Vec3& velocity, eGameEntity* owner = nullptr) {
    eBullet* bullet = Actor::Bullets::New(owner, nullptr);
    bullet->SetParams(params_);
    bullet->Launch(from, velocity, 0.0f);
    return bullet;
  }
  // A thick plate facing x at x = 50 of the material.
  eGameEntity* Wall(const std::string& material, const std::string& name = "wall") {
    return Place(R"({Skeleton {Bone "root"}} )" +
                     Plate("body", Vec3(0, 0, 10), "{Thickness 1000} {Material \"" + material + "\"}"),
                 Vec3(50, 0, 0), name);
  }
  static int Count(const std::string& prefix) {
    int count = 0;
    for (const std::string& mark : ItemsTests::DamageMarks()) count += mark.starts_with(prefix) ? 1 : 0;
    return count;
  }

  Actor::Weapon::eDamageCurve curve_;
  tRef<eBullet::eParams> params_;
};

TEST_F(BulletRicochets, AGlancingHitBouncesAsTheNextGenerationOfTheSameRound) {
  Wall("bouncy");
  // 45 degrees onto the plate: c = 0.707, no random turn.
  eBullet* bullet = Shot(Vec3(0, -40, 10), Vec3(10, 10, 0));
  bullet->SetDamageFactor(0.8f);
  bullet->SetTraceScale(0.5f);
  bullet->SetGravity(0.001f);
  ASSERT_EQ(bullet->TraceSegment(Vec3(100, 60, 10)), eBullet::kRicochet);
  const float factor = bullet->GetDamageFactor();
  const float flown = bullet->GetDistance();
  Actor::Bullets::Ricochet(*bullet);

  ASSERT_EQ(Actor::Bullets::Active().size(), 2u);
  const eBullet& bounce = *Actor::Bullets::Active().back();
  const float c = std::sqrt(0.5f);
  const float s = (0.9f - c * 0.19999999f) * 0.5f;
  EXPECT_EQ(bounce.GetGeneration(), 1);
  EXPECT_EQ(bounce.GetId(), bullet->GetId());
  EXPECT_NEAR(bounce.GetDamageFactor(), s * factor, 1e-6f);
  EXPECT_NEAR(bounce.GetTraceScale(), s * s * 0.5f, 1e-6f);
  EXPECT_NEAR(bounce.GetGravity(), 2.0f * 0.001f, 1e-9f);
  EXPECT_FLOAT_EQ(bounce.GetDistance(), flown);
  EXPECT_TRUE(bounce.Has(eBullet::kBurntOut));
  EXPECT_FALSE(bounce.Has(eBullet::kTracer));  // no trace sprite
  // Mirrored off the plate at the old speed times s, from where the old
  // one stopped.
  const float speed = std::sqrt(200.0f) * s;
  EXPECT_NEAR(bounce.GetVelocity().x, -speed * c, 1e-4f);
  EXPECT_NEAR(bounce.GetVelocity().y, speed * c, 1e-4f);
  EXPECT_NEAR(bounce.GetVelocity().z, 0.0f, 1e-6f);
  EXPECT_NEAR(bounce.GetPosition().x, bullet->GetPosition().x, 1e-4f);
  EXPECT_LT(bounce.GetPosition().x, 49.9f);
}

TEST_F(BulletRicochets, ASteepHitTurnsTheBounceAtRandomAndDrawsInOrder) {
  Wall("bouncy");
  eBullet* bullet = Shot(Vec3(0, 0, 10), Vec3(10, 0, 0));
  ASSERT_EQ(bullet->TraceSegment(Vec3(100, 0, 10)), eBullet::kRicochet);
  Core::g_GameRandom.SetSeed(1234);
  Actor::Bullets::Ricochet(*bullet);
  const float next = Core::RandomUnit();

  // The same draws by hand: the chance, the cone's two angles, then the
  // launch's trace phase.
  Core::g_GameRandom.SetSeed(1234);
  (void)Core::RandomUnit();
  const float r1 = Core::RandomUnit();
  (void)Core::RandomUnit();
  (void)Core::RandomUnit();
  EXPECT_EQ(Core::RandomUnit(), next) << "four draws, no more";

  ASSERT_EQ(Actor::Bullets::Active().size(), 2u);
  const eBullet& bounce = *Actor::Bullets::Active().back();
  const float s = (0.9f - 0.19999999f) * 0.5f;
  EXPECT_NEAR(bounce.GetVelocity().Length(), 10.0f * s, 1e-4f);
  // Square on (c = 1): the bounce leaves the plain reflection by the cone
  // angle (r1 x 0.7 + 0.3) x 90 degrees.
  const float a = (r1 * 0.7f + 0.3f) * 1.5707964f;
  EXPECT_NEAR(BounceAngle(bounce.GetVelocity(), Vec3(-1, 0, 0)), a, 1e-3f);
}

TEST_F(BulletRicochets, NoChanceNoBounceAndTheStepEndsTheOldRound) {
  struct eCase {
    const char* material;
    size_t active;  // after one update
  };
  for (const eCase& c : {eCase{"dead", 0u}, eCase{"bouncy", 1u}}) {
    SCOPED_TRACE(c.material);
    Actor::Bullets::Clear();
    entities_.clear();
    Wall(c.material);
    Core::GetQuantControl().SetQuantStep(100);
    eBullet* bullet = Shot(Vec3(0, -40, 10), Vec3(10, 10, 0));
    const uint32_t id = bullet->GetId();
    Actor::Bullets::Update();
    ASSERT_EQ(Actor::Bullets::Active().size(), c.active);
    if (c.active) {
      EXPECT_EQ(Actor::Bullets::Active()[0]->GetId(), id);
      EXPECT_EQ(Actor::Bullets::Active()[0]->GetGeneration(), 1);
    }
  }
}

TEST_F(BulletRicochets, LogLinesNameTheEntityTheVolumeTheSideAndTheResistance) {
  Wall("dead", "bunker");
  Core::FindVariable("dbg_pierce")->SetInt(1);
  CoreTests::eConsoleLines lines({"con_debugs"});
  eBullet* bullet = Shot(Vec3(0, 0, 10), Vec3(10, 0, 0));
  bullet->SetGeneration(2);
  (void)bullet->TraceSegment(Vec3(100, 0, 10));
  ASSERT_FALSE(lines.Lines().empty());
  const std::string& line = lines.Lines()[0];
  const std::string prefix = "BUL " + std::to_string(bullet->GetId()) + "/2 []: wreak: ";
  EXPECT_TRUE(line.starts_with(prefix)) << line;
  // The plate's face towards the shooter is its back.
  EXPECT_NE(line.find(".body [back] (dmg = "), std::string::npos) << line;
  EXPECT_NE(line.find("m) (1000 -> "), std::string::npos) << line;
}

// Who may be hit: (owner's relation, cover, manual aim, bullet mode).
class BulletTargets : public BulletRicochets {};

TEST_F(BulletTargets, AlliesCoverManualAimAndPassThroughEntities) {
  struct eCase {
    const char* name;
    uint8_t targetPlayer;
    bool shielded;
    bool manual;
    int32_t bulletMode;
    bool hit;
  };
  const eCase cases[] = {
      {"enemy in the open", 2, false, false, 0, true},
      {"ally", 1, false, false, 0, false},
      {"ally under manual aim", 1, false, true, 0, false},
      {"enemy in cover", 2, true, false, 0, false},
      {"enemy in cover, aimed manually", 2, true, true, 0, true},
      {"bullets pass through", 2, false, false, eGameEntity::ImpregnabilityFull, false},
      {"harmless still stops bullets", 2, false, false, eGameEntity::ImpregnabilityHarmless, true},
  };
  eGameEntity* owner = Place(R"({Skeleton {Bone "root"}} {Extender "weaponry"})", Vec3(0, 200, 0), "owner");
  eGameEntity* target = Wall("dead", "target");
  Actor::eWeaponry* weaponry = Actor::eWeaponry::Of(owner);
  ASSERT_NE(weaponry, nullptr);
  std::map<const eEntity*, uint8_t> players{{owner, 1}, {target, 1}};
  Scene::ActorCalls().fromEntity.Bind([&players](eEntity* entity) {
    return players.count(entity) ? reinterpret_cast<eActor*>(entity) : nullptr;
  });
  Scene::ActorCalls().getPlayer.Bind(
      [&players](const eActor* actor) { return players.at(reinterpret_cast<const eEntity*>(actor)); });
  Scene::ActorCalls().isOperatable.Bind([](const eActor*) { return true; });
  bool shielded = false;
  std::vector<Vec3> asked;
  Actor::Weapon::CoverCalls().shields.Bind([&](const eGameEntity* who, const Vec3& from) {
    EXPECT_EQ(who, target);
    asked.push_back(from);
    return shielded;
  });
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    ItemsTests::DamageMarks().clear();
    players[target] = c.targetPlayer;
    shielded = c.shielded;
    weaponry->SetFlags(c.manual ? Actor::eWeaponry::FlagManualAiming : 0);
    target->SetImpregnability(c.bulletMode);
    eBullet* bullet = Shot(Vec3(0, 0, 10), Vec3(10, 0, 0), owner);
    const int32_t result = bullet->TraceSegment(Vec3(100, 0, 10));
    EXPECT_EQ(result != eBullet::kFree, c.hit);
    EXPECT_EQ(Count("hit:target/"), c.hit ? 1 : 0);
  }
  // The cover is asked about the shot's start point.
  ASSERT_FALSE(asked.empty());
  EXPECT_FLOAT_EQ(asked[0].y, 0.0f);
  EXPECT_FLOAT_EQ(asked[0].z, 10.0f);
  Actor::Weapon::CoverCalls().shields.Unbind();
  Scene::ActorCalls().isOperatable.Unbind();
  Scene::ActorCalls().getPlayer.Unbind();
  Scene::ActorCalls().fromEntity.Unbind();
}

TEST_F(BulletTargets, ABrokenArmourBreaksItsComponentAndABrokenComponentRaisesNoMoreBreaks) {
  // A plate thin enough for one round to use it up.
  eGameEntity* plate =
      Place(R"({Skeleton {Bone "root"}} )" + Plate("hatch", Vec3(0, 0, 10), "{Thickness 1}"), Vec3(50, 0, 0), "tank");
  std::vector<Entity::eVolume*> broken;
  Damage::ActorCalls().breakComponent.Bind(
      [&broken](eGameEntity*, Entity::eVolume* volume) { broken.push_back(volume); });
  Entity::ActorCalls().isComponentBroken.Bind(
      [&broken](const eGameEntity*, const eTag& component) { return !broken.empty() && component == eTag("hatch"); });
  int component = 0;
  for (Entity::eVolume* volume : plate->GetVolumeSet().Volumes())
    volume->component = reinterpret_cast<Actor::eComponent*>(&component);
  Core::FindVariable("dbg_pierce")->SetInt(1);
  CoreTests::eConsoleLines lines({"con_debugs"});
  const auto fire = [this]() {
    eBullet* bullet = Shot(Vec3(0, 0, 10), Vec3(10, 0, 0));
    bullet->AddDistance(100.0f);  // the exit face does nothing after some flight
    return bullet->TraceSegment(Vec3(100, 0, 10));
  };
  EXPECT_EQ(fire(), eBullet::kPierced);
  EXPECT_EQ(Count("break:tank/hatch"), 1);
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0]->GetName().GetText(), "hatch");
  bool destroyLine = false;
  for (const std::string& line : lines.Lines()) destroyLine |= line.find("]: destroy: tank") != std::string::npos;
  EXPECT_TRUE(destroyLine);
  // The component is out of work now: the next round raises no break.
  (void)fire();
  EXPECT_EQ(Count("break:tank/hatch"), 1);
  for (Entity::eVolume* volume : plate->GetVolumeSet().Volumes()) volume->component = nullptr;
  Entity::ActorCalls().isComponentBroken.Unbind();
  Damage::ActorCalls().breakComponent.Unbind();
}

}  // namespace
