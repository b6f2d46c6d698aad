// The land extenders on the real territory: the land entity's "land"
// heightmap read from its file and stamped into the current territory, a
// "land_patch" pressed into it through the cell view (raising cells, its
// terrain kinds named in the real tables, water kinds from the real water
// depths, the slope-exclusion mark kept by the heightmap's slope update),
// and hiding the patch composing the cells anew from the land.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bone/services.h"
#include "bone/skeleton.h"
#include "entity/extenders/extender.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/land_extender.h"
#include "entity/land/land_heightmap_extender.h"
#include "entity/land/land_services.h"
#include "render/tests/render_fixture.h"
#include "scene/play_flag.h"
#include "scene/scene_object.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/io/text_data.h"
#include "view/poly_view.h"
#include "view/tests/mesh_decal_test_support.h"

namespace {

using Entity::eLandExtender;

// The land: 10 x 10 cells of 10 units at height 10 (ground), with one hill
// cell at 80 that a patch raising cells to 60 must not lower.
constexpr int kLandCells = 10;
constexpr int kHillCell = 3;
constexpr int kHillHeight = 80;

std::string LandFile() {
  return SceneTests::NetFile(kLandCells, kLandCells, [](int x, int y) {
    return x == kHillCell && y == kHillCell ? SceneTests::eNetCell{kHillHeight, 1, 1} : SceneTests::eNetCell{10, 1, 1};
  });
}

tRef<eGameEntity> ParseGame(const std::string& text, const std::string& name) {
  IoTests::eTextReader reader(text);
  tRef<eEntity> entity;
  Entity::Raw::Parse(*reader, entity, name);
  reader->Close();
  return tRef<eGameEntity>(dynamic_cast<eGameEntity*>(entity.Get()));
}

// A spawned copy of the prototype at the position, refreshed as at its
// spawn.
tRef<eGameEntity> Spawned(eGameEntity& prototype, const Vec3& at) {
  tRef<eResource> copy = prototype.Instance(eResource::CopyFlag);
  tRef<eGameEntity> entity(static_cast<eGameEntity*>(copy.Get()));
  entity->SetState(eEntity::StatePrototype, false);
  entity->SetConstraint(eEntity::ConstrainNone);
  entity->WorldMatrix().T = at;
  entity->SetState(eEntity::StatePositionGiven | eEntity::StateSpawned, true);
  entity->NotifyTransform();
  entity->SendExtenderEvent(Entity::eExtender::EventRefresh);
  return entity;
}

class LandBindings : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    RenderTests::eRenderTest::SetUp();
    terrain_.SetUp();
    terrain_.WriteMounted("map/t/land.net", LandFile());
    scene_ = tRef<eScene>(new eScene(), kAdoptRef);
    Scene::SetCurrent(scene_.Get());
  }
  void TearDown() override {
    Scene::SetCurrent(nullptr);
    scene_ = nullptr;
    terrain_.TearDown();
    RenderTests::eRenderTest::TearDown();
  }

  eHeightmap::eCell& Cell(int x, int y) { return *Scene::GetCurrentTerritory()->GetHeightmap()->GetCell(0, x, y); }
  std::vector<eHeightmap::eCell> Cells() {
    const eHeightmap::eLevel& level = Scene::GetCurrentTerritory()->GetHeightmap()->GetLevel(0);
    return std::vector<eHeightmap::eCell>(level.grid.Data(), level.grid.End());
  }

  // Gives the fixture's set-up to this test.
  struct eTerrain : SceneTests::eTerrainTest {
    void TestBody() override {}
    using SceneTests::eTerrainTest::SetUp;
    using SceneTests::eTerrainTest::TearDown;
    using SceneTests::eTerrainTest::WriteMounted;
  } terrain_;
  tRef<eScene> scene_;
};

TEST_F(LandBindings, APatchRaisesTheLandsCellsWithItsKindsAndHidingItComposesThemAgain) {
  const uint32_t swamp = Scene::FindTerrainPP(eTag("swamp"))->id;
  struct eCase {
    const char* kind;
    const char* keys;
    int height;
    bool excluded;
    // The kinds of the pressed cells: water takes the kinds of its depth
    // there (5 below the surface: shallow water), an unknown name ground,
    // none the land's.
    uint32_t pp;
    uint32_t fx;
  };
  const eCase cases[] = {
      {"land_patch", R"({NoNormals} {TerrainType water water})", 60, true, Scene::kShallowWaterPP, 4},
      {"land_patch", R"({TerrainType swamp nothing})", 60, false, swamp, 1},
      // This kind sets heights, here below the land's lowest.
      {"land_patch_height", "", -20, false, 1, 1},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.keys);
    Scene::CreateTerritory();
    eTerritory& territory = *Scene::GetCurrentTerritory();
    territory.SetWaterLevel(65.0f);

    // The land, its corner at (-5, -5): cell (i, j) stands at (10 i - 5,
    // 10 j - 5).
    const tRef<eGameEntity> landDescription = ParseGame(
        R"({game_entity {Skeleton {Bone "terrain"}} {Extender "land" {Heightmap "/map/t/land.net"}}})", "land");
    ASSERT_TRUE(landDescription);
    const tRef<eGameEntity> land = Spawned(*landDescription, Vec3(-5, -5, 0));
    scene_->SetLand(land.Get());
    const Entity::eLandHeightmapExtender* stamped = Entity::eLandHeightmapExtender::Find(land.Get());
    ASSERT_TRUE(stamped && stamped->IsApplied() && stamped->GetHeightmap());
    ASSERT_TRUE(territory.HasTerrain());
    EXPECT_EQ(territory.GetLandExtenders().size(), 1u);
    EXPECT_EQ(territory.GetHeightmap()->GetLevel(0).grid.Width(), kLandCells);
    EXPECT_EQ(territory.GetHeightmap()->offset.x, 5.0f);
    EXPECT_EQ(Cell(kHillCell, kHillCell).height, kHillHeight);
    EXPECT_EQ(Cell(0, 9).height, 10);
    EXPECT_EQ(Cell(0, 9).GetPP(), 1);
    // The land's own heightmap in its own space.
    EXPECT_EQ(Entity::TerritoryCalls().getHeight(stamped->GetHeightmap(), 30, 30), kHillHeight);
    // The bones' shadow reach meets the same ground.
    Vec3 hit;
    ASSERT_TRUE(Bone::SceneCalls().traceTerrain(Vec3(85, 85, 200), Vec3(85, 85, -200), hit));
    EXPECT_NEAR(hit.z, 10.0f, 1e-3f);
    EXPECT_FALSE(Bone::SceneCalls().traceTerrain(Vec3(85, 85, 200), Vec3(85, 85, 20), hit));
    const std::vector<eHeightmap::eCell> before = Cells();

    // A flat square from (10, 10) to (40, 40): the cell points 15, 25 and
    // 35 of both axes, cells 2 to 4, lie on it.
    const tRef<eGameEntity> patchDescription =
        ParseGame(std::string(R"({game_entity {Skeleton {Bone "ground" {Parameters "land"}}} {Extender ")") + c.kind +
                      "\" " + c.keys + "}}",
                  "patch");
    ASSERT_TRUE(patchDescription);
    patchDescription->GetSkeleton()
        ->FindBone(eTag("ground"))
        ->AttachView(ViewTests::MakeGridView(ViewTests::MakeGridMesh(2, 30, static_cast<float>(c.height))).Get(), 0,
                     true);
    const tRef<eGameEntity> patch = Spawned(*patchDescription, Vec3(10, 10, 0));
    EXPECT_EQ(territory.GetLandExtenders().size(), 2u);
    // A patch without a cut outline only raises cells.
    const bool raisesOnly = std::string(c.kind) == "land_patch";
    const auto expectPressed = [&] {
      for (int y = 0; y < kLandCells; ++y) {
        for (int x = 0; x < kLandCells; ++x) {
          const eHeightmap::eCell& cell = Cell(x, y);
          const eHeightmap::eCell& was = before[static_cast<size_t>(x + y * kLandCells)];
          const bool hill = x == kHillCell && y == kHillCell;
          const bool pressed = x >= 2 && x <= 4 && y >= 2 && y <= 4 && !(hill && raisesOnly);
          SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
          if (pressed) {
            EXPECT_EQ(cell.height, c.height);
            EXPECT_EQ(static_cast<uint32_t>(cell.GetPP()), c.pp);
            EXPECT_EQ(static_cast<uint32_t>(cell.GetFX()), c.fx);
            // The slope update that followed the press kept the mark.
            EXPECT_EQ(cell.IsExcluded(), c.excluded);
          } else {
            // Raising only, the hill stays with its kinds; nothing outside
            // changes.
            EXPECT_EQ(cell.height, was.height);
            EXPECT_EQ(cell.kind & eHeightmap::kKindBits, was.kind & eHeightmap::kKindBits);
            EXPECT_FALSE(cell.IsExcluded());
          }
        }
      }
    };
    expectPressed();
    // Pressed again without the territory's water pass after it (as the
    // terrain-type tool does), the cells keep the kinds the press gave.
    eLandExtender* pressed = eLandExtender::Find(patch.Get());
    ASSERT_NE(pressed, nullptr);
    EXPECT_TRUE(pressed->Refresh(false));
    expectPressed();
    // Cell (2, 6) fits its slope through (2, 3) and (4, 4) among others:
    // marked, they take no part and the ground there stays flat.
    EXPECT_EQ(before[2 + 6 * kLandCells].GetSlope(), 0);
    if (c.excluded) {
      EXPECT_EQ(Cell(2, 6).GetSlope(), 0);
    } else {
      EXPECT_GT(Cell(2, 6).GetSlope(), 0);
    }
    EXPECT_EQ(territory.GetHeightmap()->maxHeight, static_cast<float>(kHillHeight));
    EXPECT_EQ(territory.GetHeightmap()->minHeight, static_cast<float>(std::min(c.height, 0)));

    // Hidden, the patch leaves; the land composes its cells again, slopes
    // and all.
    patch->SetState(eEntity::StateHidden, true);
    patch->UpdateState();
    EXPECT_EQ(territory.GetLandExtenders().size(), 1u);
    EXPECT_EQ(Cells(), before);

    scene_->SetLand(nullptr);
    Scene::ReleaseTerritory();
  }
}

// A level whose land entity carries the map's heightmap: set up and
// initialised, the scene has the territory composed from it.
class LandLevel : public SceneTests::eTerrainTest {
 protected:
  void SetUp() override {
    SceneTests::eTerrainTest::SetUp();
    Write("entity/service/land/land.def",
          R"({land {Skeleton {Bone "terrain"}} {Extender "land" {Heightmap "/map/t/land.net"}}})");
    Write("set/fxmanager.set", "{fxmanager}\n");
    WriteMounted("map/t/land.net", LandFile());
  }
  void TearDown() override {
    if (scene_) scene_->Destroy();
    Scene::SetCurrent(nullptr);
    scene_ = nullptr;
    SceneTests::eTerrainTest::TearDown();
  }
  tRef<eScene> scene_;
};

TEST_F(LandLevel, TheLandEntitysHeightmapIsTheTerritorysGroundOnceTheSceneIsInitialised) {
  scene_ = tRef<eScene>(new eScene(), kAdoptRef);
  scene_->SetupWorld();
  Scene::SetCurrent(scene_.Get());
  scene_->Init();
  eGameEntity* land = scene_->GetLand();
  ASSERT_NE(land, nullptr);
  ASSERT_NE(eLandExtender::Find(land), nullptr);
  EXPECT_TRUE(eLandExtender::Find(land)->IsApplied());
  const eTerritory* territory = Scene::GetCurrentTerritory();
  ASSERT_TRUE(territory && territory->HasTerrain());
  EXPECT_EQ(territory->GetLandExtenders().size(), 1u);
  EXPECT_EQ(Scene::GetTerrainHeight(Vec3(30, 30, 0)), static_cast<float>(kHillHeight));
  EXPECT_EQ(Scene::GetTerrainHeight(Vec3(75, 15, 0)), 10.0f);
  // The patches ask the scene whether its editor works on the map.
  EXPECT_FALSE(Entity::TerritoryCalls().isEditorActive());
  Scene::SetManagerProbe([](Scene::eManagerFacts& facts) {
    facts.modeName = "editor";
    return true;
  });
  EXPECT_TRUE(Entity::TerritoryCalls().isEditorActive());
  Scene::SetManagerProbe(nullptr);
}

}  // namespace
