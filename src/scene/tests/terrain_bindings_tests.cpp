// The terrain entries bound for the areas below, seen through what those
// areas do with them: entities placed on the ridge fixture, on its slope
// and on its lake, the fog of war's vision disc laid over them, and a
// particle falling onto the ridge.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/quant_control.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/physics_calls.h"
#include "render/scene_services.h"
#include "render/tests/render_fixture.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/core/state_guards.h"
#include "view/fog/fog_vision_mesh.h"
#include "view/particle/particle.h"
#include "view/particle/particle_mover.h"
#include "view/services.h"
#include "view/tests/mesh_test_support.h"
#include "view/tests/particle_test_support.h"

namespace {

class TerrainBindings : public SceneTests::eTerrainTest {};

TEST_F(TerrainBindings, TheBelowAreasAskTheCurrentTerritory) {
  eTerritory& territory = RidgeTerritory();
  (void)territory;
  EXPECT_EQ(Physics::SceneCalls().getTerrainHeight(Vec3(205, 5, 0)), 50.0f);
  EXPECT_EQ(Physics::SceneCalls().getTerrainKind(Vec3(355, 5, 0)), 4);
  EXPECT_EQ(Physics::SceneCalls().getTerrainTypeName(4).GetText(), "water");
  EXPECT_EQ(Physics::SceneCalls().getWaterLevel(), -10.0f);
  // The rise of 50 over 10 units: the normal leans back along -x.
  EXPECT_NEAR(Physics::SceneCalls().getTerrainNormal(Vec3(195, 5, 0)).x, -5.0f / std::sqrt(26.0f), 1e-5f);
  View::eSceneCalls& views = View::SceneCalls();
  EXPECT_EQ(views.getGroundHeight(195, 5), 25.0f);
  EXPECT_EQ(views.getCellHeight(195, 5), 0.0f);
  EXPECT_EQ(views.getTerrainKind(5, 5), 1);
  EXPECT_EQ(views.getTerrainName(355, 5).GetText(), "water");
  EXPECT_EQ(views.clampToWater(Vec3(355, 5, 40)).z, -10.0f);
  EXPECT_EQ(views.clampToWater(Vec3(5, 5, 40)).z, 40.0f);
  float low = 0;
  float high = 0;
  ASSERT_TRUE(Render::Services::Scene().getTerrainHeights(low, high));
  EXPECT_EQ(low, -30.0f);
  EXPECT_EQ(high, 50.0f);
  Scene::ReleaseTerritory();
  EXPECT_FALSE(Render::Services::Scene().getTerrainHeights(low, high));
  EXPECT_EQ(views.getGroundHeight(195, 5), 0.0f);
}

// An entity placed by x and y takes its height, its turn and the terrain
// kind under it from the territory, as its constraint asks.
TEST_F(TerrainBindings, EntitiesPlacedByXAndYStandOnTheGroundTheSlopeOrTheWater) {
  RidgeTerritory();
  struct eCase {
    const char* constraint;
    Vec3 at;
    float z;
    Vec3 up;
    uint16_t kind;
  };
  const float lean = 5.0f / std::sqrt(26.0f);
  const eCase cases[] = {
      {"ground", Vec3(205, 100, 7), 50.0f, Vec3::UnitZ, 1},
      {"ground", Vec3(195, 100, 0), 25.0f, Vec3::UnitZ, 1},
      {"surface", Vec3(195, 100, 0), 25.0f, Vec3(-lean, 0, 1.0f / std::sqrt(26.0f)), 1},
      // On the lake: its bed at -30, the water at -10, the kind the water's.
      {"ground", Vec3(355, 100, 0), -30.0f, Vec3::UnitZ, 4},
      {"water", Vec3(355, 100, 0), -10.0f, Vec3::UnitZ, 4},
      {"zero", Vec3(205, 100, 7), 0.0f, Vec3::UnitZ, 1},
  };
  for (const eCase& c : cases) {
    const tRef<eGameEntity> entity =
        EntityTests::ParseGameEntity(std::string("{game_entity {Constrain ") + c.constraint + "}}");
    ASSERT_TRUE(entity) << c.constraint;
    entity->SetPlacement(&c.at, nullptr, eEntity::PlacePosition);
    entity->MoveTo(nullptr, nullptr);
    const Mat34& world = entity->GetWorldMatrix();
    EXPECT_EQ(world.T.z, c.z) << c.constraint << " at " << c.at.x;
    EXPECT_NEAR(world.R2.x, c.up.x, 1e-5f) << c.constraint << " at " << c.at.x;
    EXPECT_NEAR(world.R2.z, c.up.z, 1e-5f) << c.constraint << " at " << c.at.x;
    EXPECT_EQ(entity->GetTerrainType(), c.kind) << c.constraint << " at " << c.at.x;
  }
}

class TerrainFogDisc : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    RenderTests::eRenderTest::SetUp();
    terrain_.SetUp();
  }
  void TearDown() override {
    Render::Fog::ClearMeshCache();
    terrain_.TearDown();
    RenderTests::eRenderTest::TearDown();
  }
  // Gives the fixture's set-up to this test.
  struct eTerrain : SceneTests::eTerrainTest {
    void TestBody() override {}
    using SceneTests::eTerrainTest::RidgeTerritory;
    using SceneTests::eTerrainTest::SetUp;
    using SceneTests::eTerrainTest::TearDown;
  } terrain_;
  const int key_ = 0;
};

TEST_F(TerrainFogDisc, TheVisionDiscLiesTenAboveTheGroundAndOnTheWaterSurface) {
  terrain_.RidgeTerritory();
  for (const float x : {205.0f, 355.0f, 120.0f}) {
    Mat34 at = Mat34::Identity;
    at.T = Vec3(x, 100, 0);
    const tRef<ePolyMesh> mesh =
        Render::Fog::GetSectorMesh(1, &key_, nullptr, at, 30.0f, 2.0f * std::numbers::pi_v<float>, 1.0f);
    ASSERT_TRUE(mesh);
    const std::vector<uint8_t> bytes = ViewTests::VertexBytes(*mesh);
    for (int32_t i = 0; i < mesh->vertexCount; ++i) {
      const Vec3 world(ViewTests::FloatAt(bytes, i * 12u) + x, ViewTests::FloatAt(bytes, i * 12u + 4) + 100, 0);
      const float z = ViewTests::FloatAt(bytes, i * 12u + 8);
      const float ground = Scene::GetCurrentTerritory()->GetHeightmap()->GetCellHeight(world, 0);
      const float expected = x == 355.0f ? 0.0f : ground + 10.0f;  // water level -10
      EXPECT_EQ(z, expected) << x << ": " << world.x;
    }
    Render::Fog::ClearMeshCache();
  }
}

TEST_F(TerrainBindings, AParticleFallingOntoTheRidgeRestsOnIt) {
  RidgeTerritory();
  const CoreTests::eQuantControlState quantState;
  Core::GetQuantControl().SetQuantStep(20);
  const tRef<ParticleSystem::eMover> mover =
      ViewTests::PartOf<ParticleSystem::eMover>("{Collisions {Terrain} {Restitution 0.5}} {NoDependOnWind}");
  ParticleSystem::eQuantMotion quant = ParticleSystem::eQuantMotion::Now();
  quant.hasScene = true;  // no scene object: the territory alone
  // Slow enough to come to rest at the first bounce: on the ridge top, and
  // on the lake's surface above its bed.
  for (const auto& [x, rest] : {std::pair{205.0f, 50.0f}, std::pair{355.0f, -10.0f}}) {
    ParticleSystem::eParticle particle;
    particle.position = Vec3(x, 100, rest + 2.0f);
    particle.velocity = Vec3(0, 0, -0.05f);
    for (int i = 0; i < 20 && !particle.Has(ParticleSystem::eParticle::FlagStopped); ++i) mover->Step(particle, quant);
    EXPECT_TRUE(particle.Has(ParticleSystem::eParticle::FlagStopped)) << x;
    EXPECT_EQ(particle.position.z, rest) << x;
  }
}

}  // namespace
