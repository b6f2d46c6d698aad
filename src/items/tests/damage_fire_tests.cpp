// Fires: how long they burn, going out over water, following their owner,
// the heat they give allies and enemies, and the path obstacle they stand as.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "entity/extenders/burning.h"
#include "items/damage/effect_desc.h"
#include "items/damage/effect_registry.h"
#include "items/damage/fire.h"
#include "items/services.h"
#include "items/tests/damage_test_support.h"
#include "scene/actor_services.h"
#include "scene/play/entity_identity.h"
#include "scene/terrain/terrain_types.h"

namespace {

// Lights fires in a test world and checks what registry updates make of them. A test builds a
// description with Desc and applies it through Light, which leaves an effect in the shared
// registry. UpdateEffects then steps that registry at whatever time the held clock shows, and the
// tests read what remains through Burning or the registry's size. The clock stands still unless a
// test moves it, so a fire that goes out without SetTime did so for a reason other than its age.
class Fires : public ItemsTests::DamageWorld {
 protected:
  void SetUp() override {
    DamageWorld::SetUp();
    LoadRules(R"({entities {"" {inflammation_time 2.5}}})");
    // The same 100 ms by which the burning-time test moves the clock between two updates.
    Core::GetQuantControl().SetQuantStep(100);
  }
  void TearDown() override {
    // The bound lambdas refer to locals of a test body that has ended by now. The base's TearDown
    // clears the effects, and clearing a standing fire calls removeFireObstacle, so the entries
    // must be unbound first.
    Scene::ActorCalls().fromEntity.Unbind();
    Scene::ActorCalls().getPlayer.Unbind();
    Scene::ActorCalls().getId.Unbind();
    Damage::PatherCalls().addFireObstacle.Unbind();
    Damage::PatherCalls().removeFireObstacle.Unbind();
    DamageWorld::TearDown();
  }

  static Damage::eEffectDescFire Desc(float radius, int32_t timeMs, bool follow = false) {
    Damage::eEffectDescFire desc;
    desc.radius = radius;
    desc.time = timeMs;
    desc.followOwner = follow;
    return desc;
  }
  // Goes through the description's Apply, so the effect gets its position and cause there. Without
  // an owner the cause names a null entity.
  static void Light(const Damage::eEffectDescFire& desc, const Vec3& at, eEntity* owner = nullptr) {
    Scene::eDamageCause cause;
    cause.who.Set(owner);
    cause.kind = Scene::kDamageBurn;
    desc.Apply(at, Vec3::UnitZ, cause);
  }
  // The cast is unchecked and holds because these tests put nothing but fires in the registry. The
  // registry owns the effect, so ask again after each update instead of keeping the pointer.
  static const Damage::eEffectFire* Burning() {
    return Damage::Effects().empty() ? nullptr : static_cast<const Damage::eEffectFire*>(Damage::Effects()[0].get());
  }
  // The box is 10 units high and centred at height 5, so it stands on the given point and reaches
  // from 0 to 10 above it.
  eGameEntity* Crate(const std::string& name, const Vec3& at) {
    return Place(R"({Skeleton {Bone "root"}} {Volume "body" {Bone "root"} {Box 10 10 10} {Position 0 0 5}})", at,
                 name);
  }
};

TEST_F(Fires, AFireWithoutTimeBurnsOneUpdateAndOneWithTenSecondsBurnsTenSeconds) {
  const struct {
    const char* what;
    int32_t start;
    int32_t time;
    int updates;  // of 100 ms each, counting the first at the start
  } cases[] = {
      {"without time", 1000, 0, 1},
      // The start time stands apart from "no expiry": a fire lit at game
      // time 0 without a time goes out at its first update like any other.
      {"without time at game time 0", 0, 0, 1},
      {"ten seconds", 1000, 10000, 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetTime(c.start);
    Light(Desc(20.0f, c.time), Vec3(15.0f, 15.0f, 0.0f));
    int updates = 0;
    // The update comes before the clock moves, so the first one runs at the start time. Ten
    // seconds from 1000 end at 11000, which is update 1 + 10000 / 100 = 101. The limit of 200
    // keeps a fire that fails to go out from hanging the test.
    while (!Damage::Effects().empty() && updates < 200) {
      Damage::UpdateEffects();
      ++updates;
      SetTime(Core::GetQuantControl().GetTime() + 100);
    }
    EXPECT_EQ(updates, c.updates);
  }
}

TEST_F(Fires, AFireOverWaterGoesOutAtItsFirstUpdate) {
  MakeGround();
  const struct {
    Vec3 at;
    uint8_t pp;
    bool burns;
  } cases[] = {{Vec3(65.0f, 55.0f, 0.0f), 3, false},
               {Vec3(65.0f, 65.0f, 0.0f), 4, false},
               {Vec3(65.0f, 75.0f, 0.0f), 5, false},
               {Vec3(15.0f, 15.0f, 0.0f), 1, true}};
  for (const auto& c : cases) {
    Scene::eTerrainKind kind;
    // Makes sure the point lies on the intended cell before the fire is judged: (65, 55) is cell
    // (6, 5), whose kind is 5 - 2 = 3.
    ASSERT_EQ(Scene::GetTerrainPPAt(kind, c.at).pp, c.pp);
    Damage::ClearEffects();
    // A minute of burning time rules out expiry as the reason for going out at the first update.
    Light(Desc(20.0f, 60000), c.at);
    Damage::UpdateEffects();
    EXPECT_EQ(Damage::Effects().size(), c.burns ? 1u : 0u) << static_cast<int>(c.pp);
  }
}

TEST_F(Fires, AFollowingFireMovesWithItsOwnerAndDiesWithIt) {
  eGameEntity* owner = Crate("torch", Vec3(100.0f, 100.0f, 0.0f));
  // The fire starts 10 units along x from its owner. That offset has to survive the move: the
  // owner at (150, 80) puts the fire at (160, 80).
  Light(Desc(20.0f, 60000, true), Vec3(110.0f, 100.0f, 0.0f), owner);
  Damage::UpdateEffects();
  ASSERT_NE(Burning(), nullptr);
  const Vec3 moved(150.0f, 80.0f, 0.0f);
  owner->SetPlacement(&moved, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
  owner->NotifyTransform();
  Damage::UpdateEffects();
  ASSERT_NE(Burning(), nullptr);
  EXPECT_FLOAT_EQ(Burning()->position.x, 160.0f);
  EXPECT_FLOAT_EQ(Burning()->position.y, 80.0f);
  // The sphere is checked apart from the position, since a fire whose sphere stayed behind would
  // act on the old place.
  EXPECT_FLOAT_EQ(Burning()->GetSphere().centre.x, 160.0f);

  // Drops both the copies and their prototypes, after which the owner pointer must not be used.
  // The clock has not moved, so only the loss of the owner can end the fire.
  entities_.clear();
  prototypes_.clear();
  Damage::UpdateEffects();
  EXPECT_EQ(Burning(), nullptr);
}

TEST_F(Fires, AnAllyOfTheCauseGetsAFifthOfTheHeatAndTheFireStandsAsAPathObstacle) {
  eGameEntity* cause = Crate("cause", Vec3(0.0f, 0.0f, 0.0f));
  eGameEntity* ally = Crate("ally", Vec3(20.0f, 0.0f, 0.0f));
  eGameEntity* enemy = Crate("enemy", Vec3(0.0f, 20.0f, 0.0f));
  eGameEntity* far = Crate("far", Vec3(200.0f, 0.0f, 0.0f));
  std::map<const eEntity*, uint8_t> players{{cause, 1}, {ally, 1}, {enemy, 2}, {far, 2}};
  // The entity's own address stands in for its actor, and getPlayer casts it back to look up the
  // player. No actor object exists behind it, so these entries must not read through the pointer.
  Scene::ActorCalls().fromEntity.Bind([&players](eEntity* entity) {
    return players.count(entity) ? reinterpret_cast<eActor*>(entity) : nullptr;
  });
  Scene::ActorCalls().getPlayer.Bind(
      [&players](const eActor* actor) { return players.at(reinterpret_cast<const eEntity*>(actor)); });
  Scene::ActorCalls().getId.Bind([](const eActor*) { return uint16_t{7}; });
  std::vector<std::string> obstacles;
  // Notes an added obstacle as "+x/radius" in whole units and hands out the id 4, which should
  // come back on removal.
  Damage::PatherCalls().addFireObstacle.Bind([&obstacles](const Vec3& centre, float radius) {
    obstacles.push_back("+" + std::to_string(static_cast<int>(centre.x)) + "/" + std::to_string(static_cast<int>(radius)));
    return int32_t{4};
  });
  Damage::PatherCalls().removeFireObstacle.Bind(
      [&obstacles](int32_t id) { obstacles.push_back("-" + std::to_string(id)); });

  // Ally and enemy both stand 10 units away along x and along y, about 14.1 from the centre, so
  // only their player can make their heat differ. The far crate is 190 units off along x.
  Light(Desc(20.0f, 60000), Vec3(10.0f, 10.0f, 0.0f), cause);
  Damage::UpdateEffects();
  const float allyHeat = Entity::eBurning::Find(ally, true)->GetHeat();
  const float enemyHeat = Entity::eBurning::Find(enemy, true)->GetHeat();
  EXPECT_GT(enemyHeat, 0.0f);
  EXPECT_NEAR(allyHeat, 0.2f * enemyHeat, 1e-6f);
  EXPECT_EQ(Entity::eBurning::Find(far, true)->GetHeat(), 0.0f);

  Damage::ClearEffects();
  // One obstacle, of radius 30 for a fire of radius 20, is added at x 10, and clearing the
  // registry gives back its id 4.
  EXPECT_EQ(obstacles, (std::vector<std::string>{"+10/30", "-4"}));
}

}  // namespace
