/*
 * Checks what a spawn request does with a described entity: where it puts it, whom it tells and
 * when it makes nothing. A request is built with chained setters and used up by Spawn or
 * SpawnGameEntity. The scene double records what is registered and gives the ground height, while
 * a listener collects the engine event sent for spawns. Comparing the two lists shows that
 * registering goes on during play while the event does not, and that a create-only request causes
 * neither.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/bone.h"
#include "core/eventable.h"
#include "entity/entity.h"
#include "entity/spawn.h"
#include "entity/tests/entity_test_support.h"
#include "testsupport/core/log_capture.h"
#include "view/particle/particle_manager.h"

namespace {

// Hears engine event 1000.
class eSpawnListener : public eEventable {
 public:
  eSpawnListener() { Subscribe(1000); }
  // The event carries the entity's address as its parameter. The bare pointers are only compared,
  // so the list keeps no entity alive.
  void HandleEvent(eEvent& event) override { heard.push_back(reinterpret_cast<eEntity*>(event.param)); }
  std::vector<eEntity*> heard;
};

class Spawning : public EntityTests::DescriptionTest {
 protected:
  void SetUp() override {
    DescriptionTest::SetUp();
    Write("entity/crate.def", R"({entity {Skeleton {Bone "lid"}}})");
    // A description with a Manager key stands for an effect and not for an entity.
    Write("entity/smoke.def", "{entity {Manager 3}}");
    Describe();
    // Differs from every height the tests ask for, so an entity at z 4 was put on the ground.
    scene_.height = 4.0f;
  }
  eSpawnListener listener_;
};

// At a bone with axis 2: exactly at the bone, facing its second axis.
TEST_F(Spawning, FromABoneWithAnAxisAtTheBoneFacingThatAxis) {
  tRef<eBone> bone(new eBone(), kAdoptRef);
  Mat34 placed = Mat34::Identity;
  // A turn of 0.4 makes the bone's axes differ in both x and y, so facing along the wrong one
  // would show.
  Mat3::RotationZ(placed, 0.4f);
  placed.T = Vec3(3, 5, 20);
  // The bone has no parent, so its local matrix is also its place in the world.
  bone->SetLocalMatrix(placed);
  const tRef<eEntity> entity = Entity::eSpawn().SetName("crate").SetBone(bone.Get(), 2).Spawn();
  ASSERT_TRUE(entity);
  const Mat34& world = entity->GetWorldMatrix();
  EXPECT_EQ(world.T.z, 20.0f);  // no height correction
  EXPECT_EQ(world.T.x, 3.0f);
  // Axes are counted from one: axis 2 is row R1 of the bone, and the entity's first row must match
  // it.
  EXPECT_NEAR(world.R0.x, placed.R1.x, 1e-6f);
  EXPECT_NEAR(world.R0.y, placed.R1.y, 1e-6f);
  EXPECT_TRUE(entity->HasState(eEntity::StateSpawned));
  EXPECT_FALSE(entity->HasState(eEntity::StatePrototype));
  EXPECT_EQ(scene_.registered, std::vector<eEntity*>{entity.Get()});
  EXPECT_EQ(entity->GetLayer(), 1);  // the map editor's
}

TEST_F(Spawning, AnExplicitPositionStaysExactAndASourcesPositionGoesOnTheGround) {
  tRef<eEntity> source(new eEntity(), kAdoptRef);
  const Vec3 sourceAt(7, 8, 50);
  source->SetPlacement(&sourceAt, nullptr, eEntity::PlacePosition);
  // Both a position and a source are given. The position wins and is not corrected, so z stays 30.
  const tRef<eEntity> explicitly =
      Entity::eSpawn().SetName("crate").SetPosition(Vec3(1, 2, 30)).SetSource(source.Get(), true).Spawn();
  EXPECT_EQ(explicitly->GetPosition().z, 30.0f);
  EXPECT_EQ(explicitly->GetPosition().x, 1.0f);
  const tRef<eEntity> fromSource = Entity::eSpawn().SetName("crate").SetSource(source.Get(), true).Spawn();
  EXPECT_EQ(fromSource->GetPosition().x, 7.0f);
  // The source stands at z 50, but only its x and y are kept. The height comes from the ground.
  EXPECT_EQ(fromSource->GetPosition().z, 4.0f);
}

TEST_F(Spawning, TheSceneHearsOfSpawnsOnlyWhileItIsEdited) {
  const tRef<eEntity> edited = Entity::eSpawn().SetName("crate").Spawn();
  EXPECT_EQ(listener_.heard, std::vector<eEntity*>{edited.Get()});
  scene_.playing = true;
  const tRef<eEntity> played = Entity::eSpawn().SetName("crate").SetLayer(2).Spawn();
  ASSERT_TRUE(played);
  EXPECT_EQ(played->GetLayer(), 2);
  EXPECT_EQ(listener_.heard.size(), 1u);
  // Made, not brought into the world: the scene hears nothing either.
  scene_.playing = false;
  const tRef<eEntity> shown = Entity::eSpawn().SetName("crate").SetCreateOnly().Spawn();
  EXPECT_FALSE(shown->HasState(eEntity::StateSpawned));
  EXPECT_EQ(listener_.heard.size(), 1u);
  // The edited and the played entity were registered, the create-only one was not.
  EXPECT_EQ(scene_.registered.size(), 2u);
}

TEST_F(Spawning, AnEffectDescriptionStartsItsEffectAndMakesNoEntity) {
  tRef<eParticleManager> particles(new eParticleManager(), kAdoptRef);
  eParticleManager::SetCurrent(particles.Get());
  CoreTests::eWarnings warnings;
  EXPECT_FALSE(Entity::eSpawn().SetName("smoke").SetPosition(Vec3(1, 2, 3)).Spawn());
  // The manager was asked for the effect by the description's name (this
  // one has no "smoke" in its list, so it says so).
  EXPECT_EQ(warnings.Count("Entity \"smoke\" must be defined in fxmanager.set before add"), 1u);
  EXPECT_TRUE(listener_.heard.empty());
  EXPECT_TRUE(scene_.registered.empty());
  // The current manager is a global pointer, so it is cleared before the local reference goes.
  eParticleManager::SetCurrent(nullptr);
}

TEST_F(Spawning, RequestsThatMakeNothing) {
  CoreTests::eWarnings warnings;
  // Nothing describes a barrel, so the request gives null and a warning.
  EXPECT_FALSE(Entity::eSpawn().SetName("barrel").Spawn());
  EXPECT_EQ(warnings.Count("can't spawn entity barrel"), 1u);
  // A description of another kind than a game entity: nothing is made.
  EXPECT_FALSE(Entity::eSpawn().SetName("crate").SpawnGameEntity());
  EXPECT_EQ(warnings.Count("can't spawn entity crate: not a game entity"), 1u);
  EXPECT_TRUE(scene_.registered.empty());
  // A request runs once.
  Entity::eSpawn request;
  request.SetName("crate");
  EXPECT_TRUE(request.Spawn());
  // The name was used up by the first call. The second returns null and registers nothing more.
  EXPECT_FALSE(request.Spawn());
  EXPECT_EQ(scene_.registered.size(), 1u);
}

}  // namespace
