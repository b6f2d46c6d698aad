// The terrain type tool's processors and the types taken from textures,
// over two heightmaps of 10 x 10 cells of 10 units made in code (the land's
// and the territory's), with the scene's terrain kinds loaded and the water
// level at 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/land/land_context.h"
#include "editor/land/terrain_tool.h"
#include "editor/land/texture_tool.h"
#include "editor/land/texture_type_collector.h"
#include "editor/tests/land_meshes.h"
#include "gui/tests/widget_test_support.h"
#include "render/material/two_texture_materials.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"

namespace LandTests {

using Scene::eTerrainKind;
using SceneEditor::eTextureTypeCollector;
using SceneEditor::eTypeTriangle;

class TerrainToolTest : public SceneTests::eTerrainTest {
 protected:
  void SetUp() override {
    SceneTests::eTerrainTest::SetUp();
    Scene::CreateTerritory();
    territory_ = Scene::GetCurrentTerritory();
    territory_->SetWaterLevel(0.0f);
    for (eHeightmap* map : {&land_, territory_->GetHeightmap()}) {
      map->Grow(tPoint2<int>(10, 10), tPoint2<int>(0, 0), false);
      for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) *map->GetCell(0, x, y) = eHeightmap::eCell{0, 0x11};
      }
    }
  }
  eHeightmap& Territory() { return *territory_->GetHeightmap(); }
  // Sets a cell of both maps.
  void SetCell(int x, int y, int height, eTerrainKind kind, uint16_t high = 0) {
    for (eHeightmap* map : {&land_, &Territory()}) {
      eHeightmap::eCell& cell = *map->GetCell(0, x, y);
      cell.height = static_cast<int16_t>(height);
      cell.kind = static_cast<uint16_t>(high | kind.pp | (kind.fx << 4));
    }
  }
  // The kinds of a cell of both maps, which must agree.
  eTerrainKind Kind(int x, int y) {
    const eHeightmap::eCell& a = *land_.GetCell(0, x, y);
    const eHeightmap::eCell& b = *Territory().GetCell(0, x, y);
    EXPECT_EQ(a.kind, b.kind) << x << ", " << y;
    return eTerrainKind{a.GetPP(), a.GetFX()};
  }
  void Paint(int x, int y, eTerrainKind pair) {
    SceneEditor::ePaintProcessor paint(&Territory(), &land_, Mat34::Identity, pair);
    paint.Process(Vec3(static_cast<float>(x) * 10, static_cast<float>(y) * 10, 0));
  }

  eTerritory* territory_ = nullptr;
  eHeightmap land_;
};

// Water takes the kind of the cell's depth below the water level (over 14,
// over 100, up to 14); above the level a dry cell keeps its pair and a
// water cell dries to ground.
TEST_F(TerrainToolTest, PaintingWaterFollowsTheDepth) {
  const struct {
    int height;
    eTerrainKind before;
    eTerrainKind after;
  } cases[] = {
      {-15, {1, 7}, {4, 5}}, {-101, {1, 7}, {5, 6}}, {-14, {1, 7}, {3, 4}},
      {5, {1, 7}, {1, 7}},   {5, {3, 4}, {1, 1}},    {0, {5, 6}, {1, 1}},
  };
  for (const auto& c : cases) {
    SetCell(3, 3, c.height, c.before);
    Paint(3, 3, eTerrainKind{4, 5});
    EXPECT_EQ(Kind(3, 3), c.after) << c.height << " " << int{c.before.pp};
  }
}

// Zero halves keep the cell's own kind; bits 11-15 never change.
TEST_F(TerrainToolTest, PaintingKeepsZeroHalvesAndTheHighBits) {
  const struct {
    eTerrainKind pair;
    eTerrainKind after;
  } cases[] = {{{2, 0}, {2, 9}}, {{0, 12}, {6, 12}}, {{1, 1}, {1, 1}}, {{0, 0}, {6, 9}}};
  for (const auto& c : cases) {
    SetCell(4, 4, 0, {6, 9}, 0xA800);
    Paint(4, 4, c.pair);
    EXPECT_EQ(Kind(4, 4), c.after) << int{c.pair.pp} << "/" << int{c.pair.fx};
    EXPECT_EQ(land_.GetCell(0, 4, 4)->kind & 0xF800, 0xA800);
  }
}

// CTRL+click stores a water kind as PP 4 with the cell's FX; a water cell
// above the water level gives (0, 0), with which painting changes nothing.
TEST_F(TerrainToolTest, PickStoresWaterAsPP4) {
  SceneEditor::eLE_TerrainTool tool;
  SetCell(2, 2, -200, {5, 6});
  tool.Pick(Vec3(25, 25, 0));
  EXPECT_EQ(tool.pair, (eTerrainKind{4, 6}));
  SetCell(2, 2, 20, {3, 4});
  tool.Pick(Vec3(25, 25, 0));
  EXPECT_EQ(tool.pair, (eTerrainKind{0, 0}));
  SetCell(2, 2, 0, {2, 9}, 0x8000);
  tool.Pick(Vec3(25, 25, 0));
  EXPECT_EQ(tool.pair, (eTerrainKind{2, 9}));
  EXPECT_EQ(land_.GetCell(0, 2, 2)->kind, 0x8000 | 2 | 9 << 4);
}

// The nodes of the land grid inside the shape are painted; a brush past the
// map's edge leaves the border cells as they are.
TEST_F(TerrainToolTest, ProcessAreaPaintsOnlyNodesOfTheGrid) {
  SceneEditor::eLE_TerrainTool tool;
  SceneEditor::ePaintProcessor paint(&Territory(), &land_, Mat34::Identity, eTerrainKind{2, 3});
  tool.ProcessArea(eBoundingCircle2(Vec2(-40, 45), 35.0f), paint);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) ASSERT_EQ(Kind(x, y), (eTerrainKind{1, 1})) << x << ", " << y;
  }
  tool.ProcessArea(eBoundingCircle2(Vec2(95, 45), 10.0f), paint);
  std::vector<std::pair<int, int>> painted;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      if (Kind(x, y) == eTerrainKind{2, 3}) painted.emplace_back(x, y);
    }
  }
  // Within 10 of (95, 45): (90, 40) and (90, 50) only.
  EXPECT_EQ(painted, (std::vector<std::pair<int, int>>{{9, 4}, {9, 5}}));
}

// After heights changed: a shallow cell lifted above the water dries to
// (1, 1) in both maps, one sunk deeper takes the deeper kind, dry cells stay.
TEST_F(TerrainToolTest, WaterFollowsChangedHeights) {
  const struct {
    int height;
    eTerrainKind before;
    eTerrainKind after;
  } cases[] = {{5, {3, 4}, {1, 1}}, {-120, {4, 5}, {5, 6}}, {-50, {4, 5}, {4, 5}}, {-120, {1, 7}, {1, 7}}};
  SceneEditor::eWaterProcessor water(&Territory(), &land_, Mat34::Identity);
  for (const auto& c : cases) {
    // Level ground, so the interpolated height is the cell's.
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) SetCell(x, y, c.height, {1, 1});
    }
    SetCell(2, 1, c.height, c.before, 0x8000);
    water.Process(Vec3(20, 10, 0));
    EXPECT_EQ(Kind(2, 1), c.after) << c.height << " " << int{c.before.pp};
    EXPECT_EQ(land_.GetCell(0, 2, 1)->kind & 0xF800, 0x8000);
  }
}

// --- Types from textures ---------------------------------------------------------------------

class TextureTypesTest : public TerrainToolTest {
 protected:
  void SetUp() override {
    TerrainToolTest::SetUp();
    for (const char* name : {"texture/land/grass.tga", "texture/land/sand.tga", "texture/common/checker.tga"})
      Write(name, GuiTests::MakeArgbTga(4, 4, [](int, int) { return 0xFF808080u; }));
    IO::Repository::Clear();
    IO::MountResources("", -1);
    grass_ = {1, Scene::GetTerrainFXId(eTag("grass"))};
    sand_ = {Scene::GetTerrainPPId(eTag("swamp")), Scene::GetTerrainFXId(eTag("sand"))};
    ASSERT_NE(grass_.fx, 0);
    ASSERT_NE(sand_.pp, 0);
  }
  // A land of 4 x 4 squares of 20 units, every face grass over sand, its
  // vertex alphas all `alpha`.
  tRef<eBigMesh> GrassOverSand(uint8_t alpha) {
    tRef<eBigMesh> mesh = FlatMesh(4, 20.0f);
    eMultiMesh::eSubMesh entry;
    entry.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
    entry.material = tRef<Render::eMaterial>(
        new Render::eTwoTextureBlendMaterial("/texture/land/grass", "/texture/land/sand"), kAdoptRef);
    mesh->AddSubMesh(entry);
    for (uint16_t& word : mesh->grid.faceWords) word = 1;
    for (int32_t v = 0; v < mesh->vertexCount; ++v) mesh->vertexCopy[static_cast<size_t>(v) * 36 + 27] = alpha;
    return mesh;
  }
  void Assign(eBigMesh& mesh, const eBoundingCircle2& circle) {
    SceneEditor::eLandContext context;
    context.bigMesh = &mesh;
    eTextureTypeCollector collector(context, circle);
    SceneEditor::eTerrainProcessor processor(&Territory(), &land_, Mat34::Identity);
    collector.Apply(processor);
  }

  eTerrainKind grass_;
  eTerrainKind sand_;
};

// Corner alphas all 255: texture 0's kinds; all 0, or 128 exactly: texture
// 1's; 129: texture 0's again.
TEST_F(TextureTypesTest, TheBlendAlphaChoosesTheTexture) {
  const struct {
    uint8_t alpha;
    bool first;
  } cases[] = {{255, true}, {0, false}, {128, false}, {129, true}};
  for (const auto& c : cases) {
    SetCell(3, 3, 0, {2, 2});
    tRef<eBigMesh> mesh = GrassOverSand(c.alpha);
    Assign(*mesh, eBoundingCircle2(Vec2(30, 30), 15.0f));
    EXPECT_EQ(Kind(3, 3), c.first ? grass_ : sand_) << int{c.alpha};
    EXPECT_EQ(Kind(6, 6), (eTerrainKind{1, 1})) << "outside the circle";
  }
}

// Alphas interpolate over the face: a face whose corners go 255 to 0 across
// x picks texture 0 on the near side and texture 1 on the far side.
TEST_F(TextureTypesTest, AlphaIsInterpolatedAcrossTheFace) {
  tRef<eBigMesh> mesh = GrassOverSand(0);
  for (int32_t v = 0; v < mesh->vertexCount; ++v) {
    if (mesh->GetPosition(static_cast<uint32_t>(v)).x == 0.0f) mesh->vertexCopy[static_cast<size_t>(v) * 36 + 27] = 255;
  }
  Assign(*mesh, eBoundingCircle2(Vec2(10, 10), 30.0f));
  EXPECT_EQ(Kind(0, 1), grass_);  // alpha 255
  EXPECT_EQ(Kind(1, 0), sand_);   // x 10: 127.5
  EXPECT_EQ(Kind(2, 1), sand_);   // alpha 0
}

// Object triangles: an ordinary object's mesh sets FX 4 and keeps PP; a
// water-constrained object's changes nothing above the water and writes
// the depth's kind below; later triangles overwrite earlier ones.
TEST_F(TextureTypesTest, ObjectMeshesMarkTheGround) {
  SetCell(1, 1, 20, {2, 9});
  SetCell(5, 5, -50, {2, 9});
  SetCell(7, 7, 0, {2, 9});
  eTextureTypeCollector collector(eBoundingCircle2(Vec2(50, 50), 100.0f));
  const auto add = [&collector](float x, float y, eTerrainKind pair) {
    // Clockwise around (x, y).
    const Vec3 points[3] = {{x - 5, y - 5, 0}, {x, y + 5, 0}, {x + 5, y - 5, 0}};
    eTypeTriangle* t = collector.AddTriangle(points, Mat34::Identity);
    ASSERT_NE(t, nullptr);
    t->pairs[0] = t->pairs[1] = pair;
  };
  add(10, 10, {0, 4});
  add(10, 10, {3, 0});
  add(50, 50, {3, 0});
  add(70, 70, {3, 0});
  add(70, 70, {0, 4});
  SceneEditor::eTerrainProcessor processor(&Territory(), &land_, Mat34::Identity);
  collector.Apply(processor);
  EXPECT_EQ(Kind(1, 1), (eTerrainKind{2, 4}));  // above the water: the water mesh wrote nothing
  EXPECT_EQ(Kind(5, 5), (eTerrainKind{4, 5}));  // 50 deep
  EXPECT_EQ(Kind(7, 7), (eTerrainKind{2, 4}));  // the later object mesh wins
  EXPECT_EQ(Kind(0, 0), (eTerrainKind{1, 1}));
  // Far from the circle nothing is taken.
  const Vec3 far[3] = {{500, 500, 0}, {505, 510, 0}, {510, 500, 0}};
  EXPECT_EQ(collector.AddTriangle(far, Mat34::Identity), nullptr);
}

// A triangle without area in x and y takes its first corner's alpha.
TEST_F(TextureTypesTest, ACollapsedTriangleTakesItsFirstAlpha) {
  const Vec3 point[3] = {{30, 30, 0}, {30, 30, 0}, {30, 30, 0}};
  for (const float first : {255.0f, 10.0f}) {
    eTextureTypeCollector one(eBoundingCircle2(Vec2(30, 30), 20.0f));
    eTypeTriangle* t = one.AddTriangle(point, Mat34::Identity);
    ASSERT_NE(t, nullptr);
    t->alphas[0] = first;
    t->alphas[1] = t->alphas[2] = 200.0f;
    t->pairs[0] = grass_;
    t->pairs[1] = sand_;
    SceneEditor::eTerrainProcessor processor(&Territory(), &land_, Mat34::Identity);
    one.Apply(processor);
    EXPECT_EQ(Kind(3, 3), first > 128 ? grass_ : sand_) << first;
  }
}

}  // namespace LandTests
