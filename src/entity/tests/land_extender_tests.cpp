/*
 * Drives the pressing of triangles into height cells, and the land extenders built on it, against
 * grids small enough to check cell by cell. The first tests hand triangles straight to eLandPress
 * and compare the cells with a slow reference or with fixed bit patterns. The others build
 * entities from description text, place and spawn them by hand, refresh them, and read the result
 * from a 4 x 4 territory double that also records what was added, removed and rebuilt. Order
 * matters there: the matrix is written before the spawned state, the move notice and the refresh,
 * because applying a patch takes the entity's placement.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "core/random.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/server.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "entity/game_entity/linker.h"
#include "entity/land/land_extender.h"
#include "entity/land/land_heightmap_extender.h"
#include "entity/land/land_patch.h"
#include "entity/land/land_press.h"
#include "entity/land/land_services.h"
#include "entity/placement/placement_collection.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "entity/tests/land_test_support.h"
#include "geometry/bounding_area.h"
#include "io/resource_name.h"
#include "render/tests/render_fixture.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"
#include "view/mesh/poly_mesh.h"
#include "view/poly_view.h"
#include "view/tests/mesh_decal_test_support.h"

namespace {

using Entity::eHeightCell;
using Entity::eHeightCells;
using Entity::eLandExtender;
using Entity::eLandPatchExtender;
using Entity::eLandPress;
using EntityTests::eTerritoryDouble;

// --- Pressing against a reference --------------------------------------------------------------

// Every cell asks every triangle in turn: the cell's point inside (sides
// included) takes the height of the triangle there, by its barycentric
// weights.
void ReferencePress(std::vector<eHeightCell>& cells, const eHeightCells& grid,
                    const std::vector<std::array<Vec3, 3>>& tris, bool replaces) {
  for (int32_t j = 0; j < grid.height; ++j) {
    for (int32_t i = 0; i < grid.width; ++i) {
      // Cell points are the index times the cell size, less the offset. With size 10 and offset 5,
      // column 2 lies at x = 15. Doubles keep points that fall on a side from being lost to
      // rounding of the products.
      const double px = static_cast<double>(i) * grid.cellSize - grid.offsetX;
      const double py = static_cast<double>(j) * grid.cellSize - grid.offsetY;
      eHeightCell& cell = cells[static_cast<size_t>(i + j * grid.width)];
      // The triangles are taken in the order they are pressed. When replacing, the last one over a
      // cell decides; when raising, a lower one later changes nothing.
      for (const auto& t : tris) {
        const auto cross = [&](const Vec3& a, const Vec3& b) {
          return (static_cast<double>(a.x) - px) * (static_cast<double>(b.y) - py) -
                 (static_cast<double>(a.y) - py) * (static_cast<double>(b.x) - px);
        };
        // The weight of a corner comes from the side opposite it, so w0 belongs to t[0] and is
        // zero when the point lies on the line from t[1] to t[2].
        const double w0 = cross(t[1], t[2]), w1 = cross(t[2], t[0]), w2 = cross(t[0], t[1]);
        // Both signs are accepted because the triangles come in either winding. Zero counts as
        // inside, which brings in corners and sides.
        const bool inside = (w0 >= 0 && w1 >= 0 && w2 >= 0) || (w0 <= 0 && w1 <= 0 && w2 <= 0);
        const double sum = w0 + w1 + w2;
        // Without area only the segment between the corners counts.
        const auto within = [&](float Vec3::*axis, double p) {
          return p >= std::min({t[0].*axis, t[1].*axis, t[2].*axis}) &&
                 p <= std::max({t[0].*axis, t[1].*axis, t[2].*axis});
        };
        // A sum of zero means the corners lie on one line seen from above. A point on that line
        // beyond its ends also has three zero weights: for corners at x = 0, 10 and 10 with y = 0,
        // the point (20, 0) would pass as inside, and the range check turns it away.
        if (!inside || (sum == 0.0 && (!within(&Vec3::x, px) || !within(&Vec3::y, py)))) continue;
        // Without area there is nothing to weigh by and the division would be by zero, so the
        // highest corner is taken.
        double h = sum != 0.0 ? (w0 * t[0].z + w1 * t[1].z + w2 * t[2].z) / sum : std::max({t[0].z, t[1].z, t[2].z});
        h = std::clamp(h, -32768.0, 32767.0);
        const auto height = static_cast<float>(h);
        // The stored whole number is compared with the height before its fraction is cut. A cell
        // at 12 under a height of 12.5 passes and is written as 12 again; a cell at 13 is kept.
        if (!replaces && static_cast<float>(cell.height) > height) continue;
        // Truncation goes toward zero, so -3.7 becomes -3 and not -4. Rounding down instead would
        // differ on the negative heights used here.
        cell.height = static_cast<int16_t>(std::trunc(height));
      }
    }
  }
}

TEST(LandPress, CellsMatchAPerCellReferenceOnRandomTriangles) {
  // A 16 x 16 grid of 10-unit cells whose origin is offset; triangles of
  // both windings, with corners on cell points (so cells lie on corners and
  // sides), flat and upright ones, and ones reaching past every edge of
  // the grid.
  std::mt19937 random(58);
  std::uniform_real_distribution<float> coordinate(-60.0f, 200.0f);
  std::uniform_real_distribution<float> height(-50.0f, 300.0f);
  // Cell indices run from 0 to 15, so -4 to 20 puts some corners outside the grid on each side.
  std::uniform_int_distribution<int> point(-4, 20);
  for (const bool replaces : {true, false}) {
    for (int round = 0; round < 40; ++round) {
      eHeightCells grid;
      grid.width = grid.height = 16;
      grid.cellSize = 10;
      grid.offsetX = 5.0f;
      grid.offsetY = -3.0f;
      std::vector<eHeightCell> cells(256);
      // Heights from 0 to 120 in steps of 20 give the raising mode cells both above and below the
      // pressed triangles.
      for (size_t i = 0; i < cells.size(); ++i) cells[i].height = static_cast<int16_t>(i % 7 * 20);
      std::vector<eHeightCell> expected = cells;
      std::vector<std::array<Vec3, 3>> triangles;
      for (int t = 0; t < 6; ++t) {
        std::array<Vec3, 3> tri;
        for (Vec3& corner : tri) {
          // Every third round puts the corners exactly on cell points: index 3 gives 30 - 5 = 25,
          // which is where column 3 lies. This is where the rule for points on sides and corners
          // is put to the test.
          if (round % 3 == 0) {
            corner = Vec3(static_cast<float>(point(random) * 10) - grid.offsetX,
                          static_cast<float>(point(random) * 10) - grid.offsetY, height(random));
          } else {
            corner = Vec3(coordinate(random), coordinate(random), height(random));
          }
        }
        // The third corner stands straight above or below the first, so the triangle has no area
        // seen from above. The overlap with the rounds on cell points makes such triangles really
        // hit cells.
        if (round % 5 == 1) tri[2] = Vec3(tri[0].x, tri[0].y, tri[1].z);  // upright
        if (round % 7 == 2) tri[1] = tri[0];                              // degenerate
        triangles.push_back(tri);
      }
      grid.cells = cells.data();
      eLandPress::eMode mode;
      mode.replaces = replaces;
      eLandPress press(grid, mode);
      // A single press object takes the six triangles in turn, so state it carries from one
      // triangle to the next is tested as well.
      for (const auto& t : triangles) press.Press(t[0], t[1], t[2]);
      ReferencePress(expected, grid, triangles, replaces);
      for (size_t i = 0; i < cells.size(); ++i) {
        ASSERT_EQ(cells[i].height, expected[i].height)
            << "cell " << i % 16 << "," << i / 16 << " round " << round << (replaces ? " replacing" : " raising");
      }
    }
  }
}

TEST(LandPress, WritesTheMarkAndTypesAndKeepsToTheGrid) {
  struct eCase {
    const char* name;
    bool noNormals;
    uint16_t terrainType;
    uint16_t water;  // what the water code answers
    uint16_t before;
    uint16_t expected;
  };
  // The low byte of the type goes into bits 0 to 3 of the cell's kind and the high byte into bits
  // 4 to 7: 0x0302 turns 0x7811 into 0x7832. With a low byte of 4 the water code's answer is used
  // instead, so 0x0605 gives 0x7865, and an answer of 0 leaves the type as it was. The noNormals
  // mark is the top bit, 0x8000, and is cleared when not asked for.
  const eCase cases[] = {
      {"types kept", false, 0, 0, 0x7811, 0x7811},
      {"mark", true, 0, 0, 0x7811, 0xF811},
      {"mark cleared", false, 0, 0, 0xF811, 0x7811},
      {"grass and dust", false, 0x0302, 0, 0x7811, 0x7832},
      {"water over the height", false, 0x0104, 0x0605, 0x7811, 0x7865},
      {"no water there", false, 0x0104, 0, 0x7811, 0x7811},
  };
  for (const eCase& c : cases) {
    // A 4 x 4 grid; the triangle covers much more than the grid, on every
    // side.
    std::vector<eHeightCell> cells(16);
    for (eHeightCell& cell : cells) cell.kind = c.before;
    eHeightCells grid;
    grid.width = grid.height = 4;
    grid.cellSize = 10;
    grid.cells = cells.data();
    eLandPress::eMode mode;
    mode.noNormals = c.noNormals;
    mode.terrainType = c.terrainType;
    // No pressed height here is negative, so -1 would show that the water code was not asked.
    float asked = -1.0f;
    mode.waterCode = [&](float h) {
      asked = h;
      return c.water;
    };
    eLandPress press(grid, mode);
    press.Press(Vec3(-1000, -1000, 12.5f), Vec3(1000, -1000, 12.5f), Vec3(0, 1000, 12.5f));
    ASSERT_TRUE(press.HasTouched()) << c.name;
    // The touched rectangle is in cell indices, includes its last row and column, and is clipped
    // to the grid however far the triangle reaches.
    EXPECT_EQ(press.GetTouched(), Rect(0, 0, 3, 3)) << c.name;
    // The lowest height keeps its fraction, although the cells store 12.
    EXPECT_FLOAT_EQ(press.GetLowest(), 12.5f);
    for (const eHeightCell& cell : cells) {
      EXPECT_EQ(cell.height, 12) << c.name;
      EXPECT_EQ(cell.kind, c.expected) << c.name;
    }
    if ((c.terrainType & 0xFF) == 4) {
      EXPECT_FLOAT_EQ(asked, 12.5f) << c.name;
    }
  }
  // Wholly outside, and a height beyond 16 bits.
  std::vector<eHeightCell> cells(16);
  eHeightCells grid;
  grid.width = grid.height = 4;
  grid.cellSize = 10;
  grid.cells = cells.data();
  eLandPress press(grid, {});
  // Cell points run from 0 to 30 on both axes. The first triangle ends at -45 and the second
  // begins at 41, so neither reaches one.
  press.Press(Vec3(-50, -50, 1), Vec3(-45, -50, 1), Vec3(-50, -45, 1));
  press.Press(Vec3(41, 0, 1), Vec3(90, 0, 1), Vec3(41, 30, 1));
  EXPECT_FALSE(press.HasTouched());
  // The slanted side runs through (0, 0), so cell 0 is hit by the rule that sides count, and it is
  // the only one. The height 90000 is held at the largest 16-bit value instead of wrapping round.
  press.Press(Vec3(-5, -5, 90000), Vec3(5, -5, 90000), Vec3(-5, 5, 90000));
  EXPECT_EQ(cells[0].height, 32767);
  EXPECT_EQ(press.GetTouched(), Rect(0, 0, 0, 0));
}

// --- Patches on a test territory ------------------------------------------------------------

// A recording render device holds the patches' meshes.
class LandPatches : public RenderTests::eRenderTest {
 protected:
  void SetUp() override {
    RenderTests::eRenderTest::SetUp();
    map_ = EntityTests::ParseGameEntity(R"({game_entity {Skeleton {Bone "terrain"}}})", "map");
    territory_.map = map_.Get();
    // These calls read the fixture's members when they are called, so a test can change standing_
    // or document_ after set-up and have it count.
    Entity::SceneCalls().getEntities.Bind([this] { return standing_; });
    Entity::EditorCalls().getDocumentKind.Bind([this] { return document_; });
    Entity::PathfindingCalls().invalidateGrids.Bind([this](const Box2& area) { invalidated_.push_back(area); });
  }
  void TearDown() override {
    // The bound lambdas hold this fixture's address and must be gone before it is destroyed, or a
    // later test could call into it.
    Entity::SceneCalls().getEntities.Unbind();
    Entity::EditorCalls().getDocumentKind.Unbind();
    Entity::PathfindingCalls().invalidateGrids.Unbind();
    RenderTests::eRenderTest::TearDown();
  }

  // A patch entity whose "ground" bone carries a flat square mesh of the
  // size at the height, placed with its corner at (x, y); refreshed as at
  // its spawn.
  tRef<eGameEntity> Patch(const std::string& kind, const std::string& keys, float size, float z, float x, float y,
                          const std::string& more = "", bool refresh = true) {
    const tRef<eGameEntity> prototype =
        EntityTests::ParseGameEntity(R"({game_entity {Skeleton {Bone "ground" {Parameters "land"}}} {Extender ")" +
                                     kind + "\" " + keys + "} " + more + "}");
    EXPECT_TRUE(prototype);
    if (!prototype) return {};
    tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototype);
    entity->SetState(eEntity::StatePrototype, false);
    entity->SetConstraint(eEntity::ConstrainNone);
    entity->GetSkeleton()
        ->FindBone(eTag("ground"))
        ->AttachView(ViewTests::MakeGridView(ViewTests::MakeGridMesh(2, size, z)).Get(), 0, true);
    // The corner is placed before the entity counts as spawned, so the patch is applied once,
    // where it belongs, and not first at the origin.
    entity->WorldMatrix().T = Vec3(x, y, 0);
    entity->SetState(eEntity::StatePositionGiven | eEntity::StateSpawned, true);
    entity->NotifyTransform();
    if (refresh) entity->SendExtenderEvent(Entity::eExtender::EventRefresh);
    return entity;
  }
  static eLandExtender& Land(eGameEntity& entity) { return *eLandExtender::Find(&entity); }
  // Column x stands at 10 * x units. Since sides count as inside, a patch 10 wide with its corner
  // at 0 covers columns 0 and 1.
  std::vector<int> Row(int y) {
    std::vector<int> row;
    for (int x = 0; x < 4; ++x) row.push_back(territory_.Height(x, y));
    return row;
  }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  eTerritoryDouble territory_{4, 4};
  tRef<eGameEntity> map_;
  std::vector<eEntity*> standing_;
  std::vector<Box2> invalidated_;
  int32_t document_ = 0;
};

TEST_F(LandPatches, KeysReadWriteAndCopy) {
  // Unknown terrain-type names give id 1 for their part.
  struct eCase {
    const char* keys;
    uint16_t terrainType;
    const char* written;  // against a blank description's extender
  };
  // The expected text holds only what differs from a blank extender. UpdateEntities is on by
  // default and RandomRotate off, so giving those values writes nothing, and TerrainType and
  // AlignVolumes are not written even when set. The first terrain name fills the low byte and the
  // second the high one: grass dust is 0x0302, and the unknown mud gives 0x0301.
  const eCase cases[] = {
      {"", 0, ""},
      {"{On 0} {UpdateEntities}", 0, "{On 0}"},
      {R"({TerrainType grass dust} {AlignVolumes})", 0x0302, ""},
      {R"({TerrainType mud dust})", 0x0301, ""},
      {R"({TerrainType grass fog})", 0x0102, ""},
      {"{NoNormals} {RandomRotate 0} {AlignEnabled 1} {AlignStacked}", 0,
       "{NoNormals 1}\r\n{AlignEnabled 1}\r\n{AlignStacked 1}"},
  };
  const tRef<eGameEntity> blank = EntityTests::ParseGameEntity(R"({game_entity {Extender "land_patch"}})");
  // This is a plain pointer into blank, which therefore has to live until the last case is
  // written.
  auto* reference = dynamic_cast<Entity::eExtender*>(blank->FindExtender(eTag("land_patch")));
  for (const eCase& c : cases) {
    const tRef<eGameEntity> entity =
        EntityTests::ParseGameEntity(std::string(R"({game_entity {Extender "land_patch" )") + c.keys + "}}");
    ASSERT_TRUE(entity) << c.keys;
    auto* patch = dynamic_cast<eLandPatchExtender*>(entity->FindExtender(eTag("land_patch")));
    ASSERT_NE(patch, nullptr) << c.keys;
    EXPECT_EQ(patch->GetTerrainType(), c.terrainType) << c.keys;
    std::string written = IoTests::Written([&](eSDLWriter& writer) { patch->Write(writer, reference); });
    while (!written.empty() && (written.back() == '\n' || written.back() == '\r' || written.back() == ' '))
      written.pop_back();
    EXPECT_EQ(written, c.written) << c.keys;
    const tRef<eGameEntity> copy = EntityTests::GameCopyOf(*entity);
    auto* copied = dynamic_cast<eLandPatchExtender*>(copy->FindExtender(eTag("land_patch")));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetTerrainType(), c.terrainType);
    EXPECT_EQ(copied->IsOn(), patch->IsOn());
    // Written against its own source a copy must give nothing, so a written key lost in copying
    // would show here. The terrain type is compared separately because it does not appear in the
    // text.
    EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { copied->Write(writer, patch); }), "") << c.keys;
  }
  // Without a reference both land keys are written.
  auto* patch = dynamic_cast<eLandPatchExtender*>(blank->FindExtender(eTag("land_patch")));
  EXPECT_EQ(
      IoTests::Written([&](eSDLWriter& writer) { patch->Write(writer, nullptr); }),
      "{On 1}\r\n{UpdateEntities 1}\r\n{NoNormals 0}\r\n{RandomRotate 0}\r\n{AlignEnabled 0}\r\n{AlignStacked 0}\r\n");
}

TEST_F(LandPatches, ACutPatchSetsHeightsAndOneWithoutACutOnlyRaises) {
  const std::string cut = R"({Area "cut" {Polygon2 {Vertex 5 5} {Vertex 35 5} {Vertex 35 35} {Vertex 5 35}}})";
  struct eCase {
    const char* name;
    std::string more;
    std::vector<int> row;  // row 1 after pressing a patch at 30 over ground of 0 and 100
  };
  // The patch covers the whole row at 30. With a cut the two cells at 100 are lowered to 30;
  // without one they stay, and just the cells at 0 rise.
  const eCase cases[] = {{"cut", cut, {30, 30, 30, 30}}, {"no cut", "", {30, 30, 100, 100}}};
  for (const eCase& c : cases) {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) territory_.At(x, y).height = static_cast<int16_t>(x < 2 ? 0 : 100);
    }
    // The base is set to the same ground before the patch is applied, so that taking the patch out
    // can bring back 0, 0, 100, 100.
    territory_.base = territory_.cells;
    // Emptied for each case, so the rebuilt rectangle read below comes from this patch.
    territory_.rebuilt.clear();
    const tRef<eGameEntity> patch = Patch("land_patch", "", 40, 30, 0, 0, c.more);
    EXPECT_TRUE(Land(*patch).IsApplied()) << c.name;
    EXPECT_EQ(Row(1), c.row) << c.name;
    ASSERT_FALSE(territory_.rebuilt.empty());
    EXPECT_EQ(territory_.rebuilt.back(), Rect(0, 0, 3, 3)) << c.name;
    EXPECT_EQ(territory_.sloped.back(), Rect(0, 0, 3, 3)) << c.name;
    // Leaving the world takes the change out again.
    patch->Shutdown();
    EXPECT_FALSE(Land(*patch).IsApplied()) << c.name;
    EXPECT_EQ(Row(1), std::vector<int>({0, 0, 100, 100})) << c.name;
  }
}

TEST_F(LandPatches, OnlyAMoveBeyondTheToleranceAppliesAgain) {
  const tRef<eGameEntity> patch = Patch("land_patch", "", 20, 30, 0, 0);
  ASSERT_EQ(territory_.adds, 1);
  struct eStep {
    float dx;
    int32_t adds;  // after the move
  };
  // The steps add up. The first, 0.000005, is too small to count; the second brings the total to
  // 0.000025 and the patch is applied a second time.
  for (const eStep& step : {eStep{0.000005f, 1}, eStep{0.00002f, 2}}) {
    patch->WorldMatrix().T.x += step.dx;
    patch->NotifyTransform();
    EXPECT_EQ(territory_.adds, step.adds) << step.dx;
  }
  // Applying again takes the earlier application out first, so one removal goes with the second
  // add.
  EXPECT_EQ(territory_.removes, 1);
  // A turn below the tolerance is no move either.
  patch->WorldMatrix().R0.y += 0.000008f;
  patch->NotifyTransform();
  EXPECT_EQ(territory_.adds, 2);
  // Once applied again the territory lists the patch once.
  EXPECT_EQ(territory_.lands.size(), 1u);
}

TEST_F(LandPatches, HidingRestoresTheRectangleAndAppliesTheOverlappingPatchesAgain) {
  // Two raise-only patches: a at 30 over columns 0 and 1, b at 60 over
  // columns 1 and 2 (its corner at x = 10).
  const tRef<eGameEntity> a = Patch("land_patch", "", 10, 30, 0, 0);
  const tRef<eGameEntity> b = Patch("land_patch", "", 10, 60, 10, 0);
  // Column 1 at x = 10 lies on the side of both patches, and the higher one, 60, stays.
  EXPECT_EQ(Row(0), std::vector<int>({30, 60, 60, 0}));
  b->SetState(eEntity::StateHidden, true);
  b->UpdateState();
  EXPECT_FALSE(Land(*b).IsApplied());
  // Column 1 falls back to the 30 of the other patch and column 2 to the bare ground. Restoring
  // the ground alone would have left column 1 at 0.
  EXPECT_EQ(Row(0), std::vector<int>({30, 30, 0, 0}));
  // Shown again, it is applied again.
  b->SetState(eEntity::StateHidden, false);
  b->UpdateState();
  EXPECT_EQ(Row(0), std::vector<int>({30, 60, 60, 0}));
  // Switched off through its property, it goes; on, it comes back.
  for (const bool on : {false, true}) {
    DDA::eValue value;
    DDA::eValueTraits<bool>::Store(value, on);
    // Set by its property path, as a tool would do it, so the change of value itself has to apply
    // or remove the patch.
    ASSERT_TRUE(DDA::Set(Land(*b), DDA::ePath("on"), value, &typeid(bool)));
    EXPECT_EQ(Row(0)[2], on ? 60 : 0);
  }
  // Every change had the path grid recompute 30 units around the area.
  ASSERT_FALSE(invalidated_.empty());
  // The patch spans x from 10 to 20, so the area runs from -20 to 50.
  EXPECT_FLOAT_EQ(invalidated_.back().min.x, 10 - 30.0f);
  EXPECT_FLOAT_EQ(invalidated_.back().max.x, 20 + 30.0f);
}

TEST_F(LandPatches, RecomposingAnAreaLeavesTheCellsAroundItToTheLaterPatches) {
  // Patches that set heights, in order: a over columns 0-2, b over 2-3, c
  // over column 0 alone.
  const std::string cut = R"({Area "cut" {Polygon2 {Vertex 0 0} {Vertex 1 0} {Vertex 1 1} {Vertex 0 1}}})";
  const tRef<eGameEntity> a = Patch("land_patch", "", 20, 30, 0, 0, cut);
  const tRef<eGameEntity> b = Patch("land_patch", "", 10, 60, 20, 0, cut);
  const tRef<eGameEntity> c = Patch("land_patch", "", 5, 10, 0, 0, cut);
  // The patches set heights, so the last one over a cell decides even when it is lower: column 0
  // is 10 and not 30.
  ASSERT_EQ(Row(0), std::vector<int>({10, 30, 60, 60}));
  // Hiding c has a write its part of c's rectangle again, and only that.
  c->SetState(eEntity::StateHidden, true);
  c->UpdateState();
  // Column 2 at x = 20 is covered by both the first and the second patch. Writing the first one
  // again over its full size would put 30 there in place of the later 60.
  EXPECT_EQ(Row(0), std::vector<int>({30, 30, 60, 60}));
}

TEST_F(LandPatches, EntitiesOnAMovedPatchKeepTheirOffsetInTheMapEditorAndFallInAGame) {
  struct eCase {
    int32_t document;
    float z;  // the crate's height once the patch moved under it
  };
  // The patch raises the ground under the crate from 0 to 30. For document kind 1 the crate keeps
  // its 2 units over the ground and ends at 32; for kind 0 the patch leaves its height at 2.
  for (const eCase& c : {eCase{1, 32.0f}, eCase{0, 2.0f}}) {
    document_ = c.document;
    const tRef<eGameEntity> crate = EntityTests::ParseGameEntity(R"({game_entity {Skeleton {Bone "box"}}})");
    crate->SetState(eEntity::StatePrototype, false);
    crate->SetConstraint(eEntity::ConstrainGround);
    crate->WorldMatrix().T = Vec3(25, 15, 2);  // 2 over the ground
    crate->SetState(eEntity::StatePositionGiven | eEntity::StateSpawned, true);
    crate->NotifyTransform();
    crate->GetSkeleton()->UpdateVolumes(true);
    standing_ = {crate.Get()};
    // The patch raises x 0..20 to 30, then moves under the crate.
    const tRef<eGameEntity> patch = Patch("land_patch", "", 20, 30, 0, 0);
    EXPECT_FLOAT_EQ(crate->GetPosition().z, 2.0f);
    patch->WorldMatrix().T = Vec3(10, 0, 0);
    patch->NotifyTransform();
    EXPECT_EQ(territory_.Height(2, 1), 30);
    EXPECT_FLOAT_EQ(crate->GetPosition().z, c.z) << c.document;
    patch->Shutdown();
    // The list holds plain pointers, so it is emptied before the crate is let go at the end of the
    // round.
    standing_.clear();
  }
}

TEST_F(LandPatches, ARandomTurnComesFromOneSeededDraw) {
  Core::g_CurrentRandom->SetSeed(1234);
  const uint32_t count = Core::g_CurrentRandom->GetCount();
  eRandom expected;
  expected.SetSeed(1234);
  // A second generator with the same seed foretells the draw. The formula spreads it evenly around
  // zero: a draw of 0 gives an angle just above -pi and one of 16777215 an angle just below pi.
  const float angle =
      (static_cast<float>(expected.Next()) - 8388608.0f + 0.5f) / 8388608.0f * std::numbers::pi_v<float>;
  const tRef<eGameEntity> patch = Patch("land_patch", "{RandomRotate}", 20, 30, 0, 0);
  // Exactly one number may be drawn, since an extra one would shift whatever else uses the same
  // seeded sequence.
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), count + 1);
  EXPECT_NEAR(patch->GetWorldMatrix().R0.x, std::cos(angle), 1e-6);
  EXPECT_NEAR(patch->GetWorldMatrix().R0.y, std::sin(angle), 1e-6);
  // The turn happens before the patch is applied. Together with the single add below, this rules
  // out applying it unturned first and then again.
  EXPECT_NEAR(Land(*patch).GetTransform().R0.y, std::sin(angle), 1e-6) << "applied as turned";
  EXPECT_EQ(territory_.adds, 1);
  // Not while the scene loads.
  services_.sceneState = 2;
  const tRef<eGameEntity> loaded = Patch("land_patch", "{RandomRotate}", 20, 30, 0, 0);
  // The count still holds just the first patch's draw, so a patch met while loading leaves the
  // sequence and its own matrix alone.
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), count + 1);
  EXPECT_FLOAT_EQ(loaded->GetWorldMatrix().R0.x, 1.0f);
}

TEST_F(LandPatches, APatchAtTheEdgeTouchesOnlyCellsInside) {
  // 60 units wide from (-20, -20): it reaches past every side of the 4 x 4
  // grid (40 x 40).
  const tRef<eGameEntity> patch = Patch("land_patch", "", 60, 30, -10, -10);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(Row(y), std::vector<int>({30, 30, 30, 30})) << y;
  EXPECT_EQ(territory_.rebuilt.back(), Rect(0, 0, 3, 3));
  // Unlike the rebuilt rectangle this one is in world units and is not clipped to the grid. The
  // patch spans -10 to 50 on both axes, and one unit is added on each side.
  const Rect cellRect = Land(*patch).GetCellRect();
  EXPECT_EQ(cellRect, Rect(-11, -11, 51, 51));
}

TEST_F(LandPatches, ThePatchActionCutsTheMapMeshThatAPatchSpawnedInTheEditorLeft) {
  const tRef<eBigPolyView> view = EntityTests::FlatMapView(8, 5);
  map_->GetSkeleton()->FindBone(eTag("terrain"))->AttachView(view.Get(), 0, true);
  const uint32_t faces = view->GetBigMesh()->GetFaceCount();
  // Eight by eight squares of two triangles each.
  ASSERT_EQ(faces, 128u);
  // With the editor active the refresh presses the heights but leaves the mesh whole, and the cut
  // waits for the Patch action.
  territory_.editorActive = true;
  const std::string cut = R"({Area "cut" {Polygon2 {Vertex 12 12} {Vertex 28 12} {Vertex 28 28} {Vertex 12 28}}})";
  const tRef<eGameEntity> patch = Patch("land_patch", "", 40, 0, 0, 0, cut);
  EXPECT_FALSE(eLandPatchExtender::IsAppliedToMapMesh(patch.Get()));
  EXPECT_EQ(view->GetBigMesh()->GetFaceCount(), faces);
  EXPECT_TRUE(patch->FindZone(eTag("cut"))->IsEnabled());
  // The record is reset so that the removed faces counted below come from the action alone.
  view->GetBigMesh()->changes = eBigMesh::eChangeRecord();
  ASSERT_TRUE(DDA::Call(Land(*patch), DDA::ePath("Patch"), nullptr, nullptr, nullptr));
  EXPECT_TRUE(eLandPatchExtender::IsAppliedToMapMesh(patch.Get()));
  EXPECT_GT(view->GetBigMesh()->changes.removedFaces, 0);
  EXPECT_FALSE(patch->FindZone(eTag("cut"))->IsEnabled()) << "the cut's zones are disabled once it is made";
  // No face is left with its centroid inside the hole.
  const eBigMesh& mesh = *view->GetBigMesh();
  for (uint32_t face = 0; face < mesh.GetFaceCount(); ++face) {
    // Removed faces stay in the list with a flag, so a loop over the face count must pass over
    // them.
    if (mesh.grid.faceWords[face] & eBigMesh::FaceRemoved) continue;
    Vec3 corners[3];
    mesh.GetTriangle(face, corners);
    const float x = (corners[0].x + corners[1].x + corners[2].x) / 3;
    const float y = (corners[0].y + corners[1].y + corners[2].y) / 3;
    // The hole runs from 12 to 28. The margin of 0.01 keeps rounding at its edge from failing a
    // face that lies just outside.
    EXPECT_FALSE(x > 12.01f && x < 27.99f && y > 12.01f && y < 27.99f) << face;
  }
  // Pressed again, nothing changes.
  const uint32_t cutFaces = mesh.GetFaceCount();
  // The patch already counts as applied to the mesh, so a second call succeeds without cutting
  // again.
  ASSERT_TRUE(DDA::Call(Land(*patch), DDA::ePath("Patch"), nullptr, nullptr, nullptr));
  EXPECT_EQ(mesh.GetFaceCount(), cutFaces);
  // Outside the editor a patch cuts at its refresh.
  territory_.editorActive = false;
  const tRef<eGameEntity> game = Patch("land_patch", "", 40, 0, 0, 0, cut);
  EXPECT_TRUE(eLandPatchExtender::IsAppliedToMapMesh(game.Get()));
}

TEST_F(LandPatches, ACutOverTheIndexLimitIsNotMade) {
  // 200 x 200 squares: 80,000 faces around the hole, more than 16-bit
  // buffers hold once cut.
  const tRef<eBigPolyView> view = EntityTests::FlatMapView(200, 1);
  map_->GetSkeleton()->FindBone(eTag("terrain"))->AttachView(view.Get(), 0, true);
  const uint32_t faces = view->GetBigMesh()->GetFaceCount();
  view->GetBigMesh()->changes = eBigMesh::eChangeRecord();
  const std::string cut =
      R"({Area "cut" {Polygon2 {Vertex 90.5 90.5} {Vertex 110.5 90.5} {Vertex 110.5 110.5} {Vertex 90.5 110.5}}})";
  const tRef<eGameEntity> patch = Patch("land_patch", "", 4, 0, 0, 0, cut);
  // The patch is marked as applied although nothing was cut, so this answer does not prove that
  // there is a hole; the face count and the change record do.
  EXPECT_TRUE(eLandPatchExtender::IsAppliedToMapMesh(patch.Get()));
  EXPECT_EQ(view->GetBigMesh()->GetFaceCount(), faces);
  EXPECT_EQ(view->GetBigMesh()->changes.removedFaces, 0);
}

TEST_F(LandPatches, LandChangesOfATreeGoAndComeWithTheEditorsMode) {
  const tRef<eGameEntity> parent = Patch("land_patch", "", 10, 30, 0, 0);
  const tRef<eGameEntity> child = Patch("land_patch", "", 10, 60, 20, 0);
  const tRef<eGameEntity> off = Patch("land_patch", "{On 0}", 10, 90, 20, 20);
  Entity::eLinkRequest request;
  request.entity = child.Get();
  // The child hangs from a bone of the parent, which lets a call on the parent alone reach both
  // patches.
  request.parentBone = parent->GetSkeleton()->FindBone(eTag("ground"));
  request.kind = 1;
  request.noFollow = true;
  Entity::eLinker::Link(request);
  ASSERT_TRUE(child->IsLinked());
  ASSERT_EQ(Row(0), std::vector<int>({30, 30, 60, 60}));
  struct eStep {
    int32_t mode;
    std::vector<int> row;
  };
  // Modes 0 and 2 both take the changes out and mode 1 brings them back. Mode 1 comes twice to
  // show that repeating it does not apply or list a patch again.
  for (const eStep& step :
       {eStep{0, {0, 0, 0, 0}}, eStep{2, {0, 0, 0, 0}}, eStep{1, {30, 30, 60, 60}}, eStep{1, {30, 30, 60, 60}}}) {
    Entity::SetLandPatchesApplied(parent.Get(), step.mode);
    EXPECT_EQ(Row(0), step.row) << step.mode;
  }
  EXPECT_EQ(territory_.lands.size(), 2u) << "each applied patch is listed once";
  // A patch switched off by its own key stays out even when the mode asks for patches to be
  // applied.
  Entity::SetLandPatchesApplied(off.Get(), 1);
  EXPECT_FALSE(Land(*off).IsApplied());
  // A null entity is accepted and nothing happens.
  Entity::SetLandPatchesApplied(nullptr, 1);
}

TEST_F(LandPatches, RestoringACollectionPassesOverEntitiesRemovedMeanwhile) {
  auto crate = [](float x) {
    tRef<eGameEntity> made = EntityTests::ParseGameEntity(R"({game_entity {Skeleton {Bone "box"}}})");
    made->SetState(eEntity::StatePrototype, false);
    made->SetConstraint(eEntity::ConstrainGround);
    made->WorldMatrix().T = Vec3(x, 5, 1);
    made->SetState(eEntity::StatePositionGiven | eEntity::StateSpawned, true);
    made->NotifyTransform();
    made->GetSkeleton()->UpdateVolumes(true);
    return made;
  };
  tRef<eGameEntity> kept = crate(5);
  tRef<eGameEntity> removed = crate(15);
  tRef<eGameEntity> destroyed = crate(25);
  const tRef<eGameEntity> far = crate(35);
  standing_ = {kept.Get(), removed.Get(), destroyed.Get(), far.Get()};
  Entity::ePlacementCollection collection;
  // The box ends at x = 30, so it takes in the crates at 5, 15 and 25 and leaves out the one at
  // 35.
  collection.Collect(Box2(Vec2(0, 0), Vec2(30, 10)));
  ASSERT_EQ(collection.Size(), 3u);
  collection.Add(kept.Get());
  EXPECT_EQ(collection.Size(), 3u) << "held once";
  // The ground rises by 20; one entity is removed, one destroyed.
  for (eHeightCell& cell : territory_.cells) cell.height = 20;
  removed->SetState(eEntity::StateRemoved, true);
  // The list of standing entities is emptied before a crate is destroyed, so it is not left
  // holding a dead pointer.
  standing_.clear();
  destroyed.Reset();
  // The collection does not keep its entities alive. A destroyed one reads as null in its old
  // place, so callers must expect null between valid entries.
  EXPECT_EQ(collection.At(2), nullptr);
  collection.Restore();
  EXPECT_TRUE(collection.IsEmpty());
  // The crate stood 1 over the ground and the ground rose by 20, so it is put at 21. The removed
  // crate and the one that was not collected stay at 1.
  EXPECT_FLOAT_EQ(kept->GetPosition().z, 21.0f);
  EXPECT_FLOAT_EQ(removed->GetPosition().z, 1.0f);
  EXPECT_FLOAT_EQ(far->GetPosition().z, 1.0f);
  // Patches and linked entities are never collected.
  const tRef<eGameEntity> patch = Patch("land_patch", "", 10, 30, 0, 0);
  collection.Add(patch.Get());
  EXPECT_TRUE(collection.IsEmpty());
}

TEST_F(LandPatches, TheMapsHeightmapIsReadSharedStampedAndLetGo) {
  static eHeightCell heightmapCells[8];
  // The heightmap is only an address to hand around. The bound calls answer for it, so its
  // contents are not read through this type.
  auto* heightmap = reinterpret_cast<eHeightmap*>(heightmapCells);
  int32_t references = 0;
  std::string loaded;
  std::vector<Mat34> stamped;
  std::vector<bool> limited;
  Entity::eTerritoryCalls& calls = Entity::TerritoryCalls();
  calls.loadHeightmap.Bind([&](const std::string& name) {
    loaded = name;
    ++references;
    return heightmap;
  });
  calls.addHeightmapRef.Bind([&](eHeightmap*) { ++references; });
  calls.releaseHeightmap.Bind([&](eHeightmap*) { --references; });
  calls.getHeightmapCells.Bind([](const eHeightmap*) {
    eHeightCells grid;
    grid.width = 4;
    grid.height = 2;
    grid.cellSize = 10;
    grid.offsetX = 2;
    grid.cells = heightmapCells;
    return grid;
  });
  calls.stamp.Bind([&](const eHeightmap* source, const Mat34& placement, const Rect* rect) {
    EXPECT_EQ(source, heightmap);
    stamped.push_back(placement);
    // Notes whether the stamp was limited to a rectangle; the first stamp of a spawned map must
    // cover the whole heightmap.
    limited.push_back(rect != nullptr);
  });
  {
    const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
        R"({game_entity {Skeleton {Bone "terrain"}} {Extender "land" {Heightmap "Maps\Land.HMP"}}})");
    // The loader gets the name in the form eResourceName gives it and not as spelled in the
    // description.
    EXPECT_EQ(loaded, eResourceName("Maps\\Land.HMP").str());
    EXPECT_EQ(references, 1);
    const tRef<eGameEntity> map = EntityTests::GameCopyOf(*prototype);
    EXPECT_EQ(references, 2) << "copies share the description's heightmap";
    EXPECT_EQ(map->GetConstraint(), eEntity::ConstrainNone);
    auto* land = Entity::eLandHeightmapExtender::Find(map.Get());
    ASSERT_NE(land, nullptr);
    EXPECT_EQ(eLandExtender::Find(map.Get()), land);
    // Turned a quarter turn and placed at (100, 50).
    map->SetState(eEntity::StatePrototype, false);
    Mat34& world = map->WorldMatrix();
    world.R0 = Vec3(0, 1, 0);
    world.R1 = Vec3(-1, 0, 0);
    world.T = Vec3(100, 50, 0);
    map->SetState(eEntity::StatePositionGiven | eEntity::StateSpawned, true);
    // Spawning refreshes, then tells of the move: the same matrix stamps
    // once.
    map->SendExtenderEvent(Entity::eExtender::EventRefresh);
    map->NotifyTransform();
    ASSERT_EQ(stamped.size(), 1u);
    EXPECT_FALSE(limited[0]);
    EXPECT_FLOAT_EQ(stamped[0].T.x, 100.0f);
    EXPECT_FLOAT_EQ(stamped[0].R0.y, 1.0f);
    // Half extents of 5 units a cell about the placed middle (20 - 2, 10).
    eBoundingObb2 area;
    // Four by two cells of 10 units give half extents of 20 and 10. The middle before placing is
    // (18, 10); the quarter turn makes it (-10, 18), and adding (100, 50) gives (90, 68).
    land->GetArea(area);
    EXPECT_FLOAT_EQ(area.halfAlong, 20.0f);
    EXPECT_FLOAT_EQ(area.halfAcross, 10.0f);
    EXPECT_FLOAT_EQ(area.axis.y, 1.0f);
    EXPECT_FLOAT_EQ(area.centre.x, 90.0f);
    EXPECT_FLOAT_EQ(area.centre.y, 68.0f);
    // The name belongs to the description: it is never written.
    EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) {
                land->Write(writer, dynamic_cast<Entity::eExtender*>(prototype->FindExtender(eTag("land"))));
              }),
              "");
  }
  // Both the description and its copy ended with the block, so the reference from loading and the
  // one added for the copy must have been given back.
  EXPECT_EQ(references, 0);
}

TEST_F(LandPatches, AnAlignMeshIsDrapedFromItsDescriptionsShapeUnlessTheirSizesDiffer) {
  const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
      R"({game_entity {Skeleton {Bone "road" {Parameters "align"}}} {Extender "land_patch" {AlignEnabled} {AlignStacked}}})",
      "road");
  prototype->GetSkeleton()
      ->FindBone(eTag("road"))
      ->AttachView(ViewTests::MakeGridView(ViewTests::MakeGridMesh(2, 20, 0)).Get(), 0, true);
  // The entry lets the extender find the description's own shape by the entity's name. The table
  // is shared, so it is cleared at the end of the test.
  Entity::Raw::eDescs::Table()["road"] = Entity::Raw::eDesc{"/entity/road.def", prototype};
  // The ground: 40 in column 1, 0 elsewhere.
  for (int y = 0; y < 4; ++y) territory_.At(1, y).height = 40;
  struct eCase {
    int cells;  // of the entity's own mesh
    bool draped;
  };
  // Draping takes its heights from the description's mesh, which has 2 cells a side. A mesh of 3
  // cells has other vertices, so it is left as it is and one warning is given.
  for (const eCase& c : {eCase{2, true}, eCase{3, false}}) {
    CoreTests::eWarnings warnings;
    const tRef<eGameEntity> road = EntityTests::GameCopyOf(*prototype);
    const tRef<ePolyMesh> own = ViewTests::MakeGridMesh(c.cells, 20, 0);
    auto* view = dynamic_cast<ePolyView*>(road->GetSkeleton()->FindBone(eTag("road"))->GetViews()[0].view.Get());
    ASSERT_NE(view, nullptr);
    // The copy gets a mesh of its own, so draping changes these vertices while the description's
    // mesh stays as the flat source.
    view->SetMesh(tRef<eMultiMesh>(own.Get()));
    road->SetState(eEntity::StatePrototype, false);
    road->SetConstraint(eEntity::ConstrainNone);
    road->SetState(eEntity::StatePositionGiven | eEntity::StateSpawned, true);
    road->NotifyTransform();
    road->SendExtenderEvent(Entity::eExtender::EventRefresh);
    EXPECT_EQ(warnings.Count("Align mesh of"), c.draped ? 0u : 1u) << c.cells;
    const auto* vertices = static_cast<const ViewTests::eGridVertex*>(own->LockVertices(eVideoMesh::LockRead, 0, 0));
    ASSERT_NE(vertices, nullptr);
    // The vertex at (10, 0) stands over column 1, the one at (0, 0) over 0.
    EXPECT_FLOAT_EQ(vertices[1].position.z, c.draped ? 40.5f : 0.0f) << c.cells;
    EXPECT_FLOAT_EQ(vertices[0].position.z, c.draped ? 0.5f : 0.0f) << c.cells;
    own->UnlockVertices();
    if (c.draped) {
      // The bounds must follow the moved vertices, or they would still describe the flat mesh.
      EXPECT_FLOAT_EQ(own->bounds.max.z, 40.5f);
    }
  }
  Entity::Raw::eDescs::Clear(true);
}

TEST_F(LandPatches, AlignedVolumesStandOverTheMapsGroundAsHighAsInTheDescription) {
  static eHeightCell heightmapCells[4];
  auto* heightmap = reinterpret_cast<eHeightmap*>(heightmapCells);
  Entity::eTerritoryCalls& calls = Entity::TerritoryCalls();
  calls.loadHeightmap.Bind([heightmap](const std::string&) { return heightmap; });
  // The map's own ground: 25 east of x = 50 (map space), 5 west of it.
  calls.getHeight.Bind([](const eHeightmap*, float x, float) { return x > 50.0f ? 25.0f : 5.0f; });
  const tRef<eGameEntity> map =
      EntityTests::ParseGameEntity(R"({game_entity {Skeleton {Bone "terrain"}} {Extender "land" {Heightmap "x"}}})");
  map->WorldMatrix().T = Vec3(0, 0, 3);
  // Replaces the fixture's plain map with one that has a heightmap, since the volumes take their
  // ground from the map and not from the territory's cells.
  territory_.map = map.Get();
  const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
      R"({game_entity {Skeleton {Bone "body"}} {Volume "hull" {Bone "body"} {Sphere 1} {Position 0 0 2}})"
      R"( {Extender "land_patch" {AlignEnabled} {AlignVolumes}}})",
      "lifted");
  Entity::Raw::eDescs::Table()["lifted"] = Entity::Raw::eDesc{"/entity/lifted.def", prototype};
  for (const float x : {60.0f, 10.0f}) {
    const tRef<eGameEntity> patch = EntityTests::GameCopyOf(*prototype);
    patch->SetState(eEntity::StatePrototype, false);
    patch->SetConstraint(eEntity::ConstrainNone);
    patch->WorldMatrix().T = Vec3(x, 0, 0);
    patch->SetState(eEntity::StatePositionGiven | eEntity::StateSpawned, true);
    patch->NotifyTransform();
    Entity::eVolume* hull = patch->GetVolumeSet().Find(eTag("hull"));
    ASSERT_NE(hull, nullptr);
    // The world matrix is brought up to date here, before its position is read.
    ASSERT_TRUE(hull->UpdateMatrix());
    // The ground, the map's height and the description's 2.
    EXPECT_FLOAT_EQ(hull->world.T.z, (x > 50.0f ? 25.0f : 5.0f) + 3.0f + 2.0f) << x;
    EXPECT_FLOAT_EQ(hull->world.T.x, x);
  }
  Entity::Raw::eDescs::Clear(true);
}

}  // namespace
