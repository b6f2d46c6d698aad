// The console command "ed_separateGrass": every grass cell of the land's
// grass becomes an entity of its model, at the cell's centre and turned as
// the cell is; without land grass it does nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/grass_extender.h"
#include "io/active_template.h"
#include "io/repository.h"
#include "scene/grass/grass.h"
#include "scene/scene_object.h"
#include "scene/tests/grass_test_support.h"
#include "testsupport/io/game_folder.h"

namespace {

using SceneTests::kGrass;

// Runs the console command against a live scene built from a temporary game folder. Setup writes
// the definitions and the pattern set, mounts the folder, loads descriptions and then patterns,
// and makes the scene current before initialising it. The test swaps in a land entity whose grass
// it filled by hand, runs the command, and reads the results from the tail of the global entity
// list. Teardown destroys the scene while it is still current, then drops the patterns and
// descriptions.
class GrassSeparation : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("set/fxmanager.set", "{fxmanager}\n");
    Write("entity/service/land/land.def", "{land}\n");
    Write("entity/tuft.def", "{game_entity}\n");
    Write("entity/reed.def", "{game_entity}\n");
    Write("set/grass.set", SceneTests::kGrassSet);
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    Scene::Grass::LoadPatterns();
    scene_ = tRef<eScene>(new eScene(), kAdoptRef);
    scene_->SetupWorld();
    Scene::SetCurrent(scene_.Get());
    scene_->Init();
  }
  void TearDown() override {
    scene_->Destroy();
    Scene::SetCurrent(nullptr);
    scene_ = nullptr;
    Scene::Grass::ClearPatterns();
    Entity::Raw::eDescs::Clear(true);
    IoTests::GameFolderTest::TearDown();
  }

  // Also fails the calling test if the command reports an error, so the run without land grass
  // must be a silent no-op.
  static void Separate() {
    ActiveTemplate::eContext context;
    ActiveTemplate::Execute(context, "ed_separateGrass");
    EXPECT_EQ(context.error, "");
  }

  tRef<eScene> scene_;
};

TEST_F(GrassSeparation, EachGrassCellBecomesItsModelAtItsCentreTurnedAsTheCellIs) {
  // No land grass: nothing.
  const size_t before = Scene::EntityList().size();
  Separate();
  EXPECT_EQ(Scene::EntityList().size(), before);

  tRef<eGameEntity> land(new eGameEntity(), kAdoptRef);
  auto* extender = static_cast<Entity::eLandGrassExtender*>(land->GetOrCreateExtender(eTag("grass")));
  extender->SetGrass(nullptr);
  Scene::Grass::eManager* grass = extender->GetGrass();
  ASSERT_NE(grass, nullptr);
  // At the default cell size of 20 this gives 3 x 2 cells, so (2, 1) is the last one.
  grass->Reset(Box2(Vec2(0, 0), Vec2(60, 40)));
  grass->SetCell(1, 0, kGrass | 0x00400000);  // meadow, a quarter turn (64 of 255)
  grass->SetCell(2, 1, kGrass | 0x2001);      // reeds, variant 2
  // Holds a reference to the scene's own land while the test's land replaces it, so it can be put
  // back at the end.
  tRef<eGameEntity> sceneLand(scene_->GetLand());
  scene_->SetLand(land.Get());
  Separate();

  const std::vector<tRef<eGameEntity>>& all = Scene::EntityList();
  ASSERT_EQ(all.size(), before + 2);
  // Relies on new entities being appended in row order: cell (1, 0) first, then (2, 1).
  const std::vector<tRef<eGameEntity>> entities(all.end() - 2, all.end());
  struct eExpected {
    Vec3 at;
    float angle;
  };
  // A centre is (index + 0.5) * 20, so cell (1, 0) gives (30, 10). The turn byte 0x40 is 64, about
  // 1.577 radians.
  const eExpected expected[] = {{Vec3(30, 10, 0), 64.0f * 6.2831853f / 255.0f}, {Vec3(50, 30, 0), 0.0f}};
  for (size_t i = 0; i < 2; ++i) {
    const Mat34& world = entities[i]->GetWorldMatrix();
    EXPECT_NEAR(world.T.x, expected[i].at.x, 1e-3f) << i;
    EXPECT_NEAR(world.T.y, expected[i].at.y, 1e-3f) << i;
    EXPECT_NEAR(world.T.z, expected[i].at.z, 1e-3f) << i;
    EXPECT_NEAR(world.R0.x, std::cos(expected[i].angle), 1e-3f) << i;
    EXPECT_NEAR(world.R0.y, std::sin(expected[i].angle), 1e-3f) << i;
  }
  // The cells keep their grass.
  EXPECT_EQ(grass->GetCell(1, 0), kGrass | 0x00400000);
  scene_->SetLand(sceneLand.Get());
}

}  // namespace
