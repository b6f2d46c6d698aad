#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editor/land/land_editor.h"
#include "editor/tests/land_fixture.h"
#include "io/active_template.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"
#include "testsupport/core/log_capture.h"

namespace LandTests {

class LandSyncTest : public LandEditorTest {
 protected:
  // Every vertex's height from its position.
  template <typename F>
  void Shape(F height) {
    const size_t count = mesh_->vertexCopy.size() / 36;
    for (size_t v = 0; v < count; ++v) {
      Vec3 p = mesh_->GetPosition(static_cast<uint32_t>(v));
      p.z = height(p);
      std::memcpy(mesh_->vertexCopy.data() + v * 36, &p, sizeof p);
    }
    mesh_->UpdateCellBoxes();
  }
  // cells x cells cells of 10 units from the origin, at height 7.
  static void MakeGrid(eHeightmap& heightmap, int cells) {
    heightmap.Grow(tPoint2<int>(cells, cells), tPoint2<int>(0, 0), false);
    for (int y = 0; y < cells; ++y) {
      for (int x = 0; x < cells; ++x) heightmap.GetCell(0, x, y)->height = 7;
    }
  }
};

// Nodes take the mesh's height truncated toward zero.
TEST_F(LandSyncTest, HeightsAreTruncatedTowardZero) {
  const struct {
    float mesh;
    int16_t cell;
  } cases[] = {{2.9f, 2}, {-2.9f, -2}, {100.5f, 100}, {-0.5f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mesh);
    Shape([&c](const Vec3&) { return c.mesh; });
    eHeightmap heightmap;
    MakeGrid(heightmap, 21);
    heightmap.GetCell(0, 3, 4)->kind = eHeightmap::kExclusionMark;
    editor_->HeightmapFromMesh(heightmap, Mat34::Identity, eBoundingBox2(Vec2(0, 0), Vec2(200, 200)));
    for (int y = 0; y < 21; ++y) {
      for (int x = 0; x < 21; ++x) ASSERT_EQ(heightmap.GetCell(0, x, y)->height, c.cell) << x << "," << y;
    }
    EXPECT_EQ(heightmap.GetCell(0, 3, 4)->kind & eHeightmap::kExclusionMark, 0);
    EXPECT_LE(heightmap.minHeight, c.mesh);
    EXPECT_GE(heightmap.maxHeight, c.mesh);
  }
}

// A slope z = x over a mesh wider than the grid: every node of the grid
// gets its own height, and the border cells are not overwritten by mesh
// points beyond the grid.
TEST_F(LandSyncTest, NodesOutsideTheGridAreSkipped) {
  Shape([](const Vec3& p) { return p.x; });
  eHeightmap heightmap;
  MakeGrid(heightmap, 10);  // 0..90 in x and y
  editor_->HeightmapFromMesh(heightmap, Mat34::Identity, eBoundingBox2(Vec2(-50, -50), Vec2(250, 250)));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) ASSERT_EQ(heightmap.GetCell(0, x, y)->height, 10 * x) << x << "," << y;
  }
}

// Only the faces that reach into the box give their heights: a box over a
// corner of the land rewrites the nodes of the faces there, and the cells
// under the rest of the land keep theirs (the ground beyond a stroke is not
// taken from the mesh again).
TEST_F(LandSyncTest, OnlyFacesReachingIntoTheBoxAreWritten) {
  eHeightmap heightmap;
  MakeGrid(heightmap, 21);  // 7 everywhere, the mesh flat at 0
  editor_->HeightmapFromMesh(heightmap, Mat34::Identity, eBoundingBox2(Vec2(10, 10), Vec2(30, 30)));
  for (int y = 0; y < 21; ++y) {
    for (int x = 0; x < 21; ++x) {
      // The squares from 0 to 40 reach into the box: their nodes are 0.
      const bool written = x <= 4 && y <= 4;
      ASSERT_EQ(heightmap.GetCell(0, x, y)->height, written ? 0 : 7) << x << "," << y;
    }
  }
}

// A stroke brings the land heightmap along inside its box only, and the
// normals of the vertices within 120 units of it are recomputed (up
// without a territory); those further out keep theirs.
TEST_F(LandSyncTest, StrokeEndUpdatesNormalsOnlyNearTheBox) {
  Bind(FlatMesh(40, 20.0f));  // 800 x 800
  const size_t count = mesh_->vertexCopy.size() / 36;
  const Vec3 marker(0.0f, 1.0f, 0.0f);
  for (size_t v = 0; v < count; ++v) std::memcpy(mesh_->vertexCopy.data() + v * 36 + 12, &marker, sizeof marker);
  editor_->GetTool(0)->radius = 40.0f;
  mouse_ = tPoint2<int>(400, 400);
  Press(SceneEditor::eLandEditor::kLeftButton);
  Release(SceneEditor::eLandEditor::kLeftButton);
  // Dirty box 360..440; grown 240..560.
  for (size_t v = 0; v < count; ++v) {
    const Vec3 p = mesh_->GetPosition(static_cast<uint32_t>(v));
    Vec3 normal;
    std::memcpy(&normal, mesh_->vertexCopy.data() + v * 36 + 12, sizeof normal);
    const bool near = p.x >= 240 && p.x <= 560 && p.y >= 240 && p.y <= 560;
    ASSERT_EQ(normal.z, near ? 1.0f : 0.0f) << p.x << "," << p.y;
  }
}

// A territory holding no ground yet (no land stamped into it) gives no
// normal: a stroke ends with the normals up, as without a territory.
TEST_F(LandSyncTest, ATerritoryWithoutGroundGivesUpwardNormals) {
  Scene::CreateTerritory();
  ASSERT_FALSE(Scene::GetCurrentTerritory()->HasTerrain());
  editor_->GetTool(0)->radius = 40.0f;
  mouse_ = tPoint2<int>(100, 100);
  Press(SceneEditor::eLandEditor::kLeftButton);
  clock_.AdvanceMs(100);
  MoveTo(100, 100);
  Release(SceneEditor::eLandEditor::kLeftButton);
  Scene::ReleaseTerritory();
  Vec3 normal;
  std::memcpy(&normal, mesh_->vertexCopy.data() + (5 * 11 + 5) * 36 + 12, sizeof normal);
  EXPECT_EQ(normal.x, 0.0f);
  EXPECT_EQ(normal.y, 0.0f);
  EXPECT_EQ(normal.z, 1.0f);
  EXPECT_GT(Z(5 * 11 + 5), 1.0f);
}

}  // namespace LandTests

namespace LandTests {

// r_landScaleColor: B, G, R times the scale capped at 255, alpha kept;
// nothing without a number; a negative scale refused.
TEST_F(LandSyncTest, ScaleColorCommand) {
  const uint8_t start[4] = {10, 100, 200, 77};
  const size_t count = mesh_->vertexCopy.size() / 36;
  for (size_t v = 0; v < count; ++v) std::memcpy(mesh_->vertexCopy.data() + v * 36 + 24, start, 4);
  const auto colour = [this] {
    std::vector<int> out(4);
    for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = mesh_->vertexCopy[7 * 36 + 24 + static_cast<size_t>(i)];
    return out;
  };
  const auto run = [](const std::string& line) {
    ActiveTemplate::eContext context;
    ActiveTemplate::Execute(context, line);
    return context.error;
  };
  CoreTests::eConsoleLines lines({"con_messages"});
  const struct {
    const char* line;
    std::vector<int> expected;
  } cases[] = {
      {"r_landScaleColor", {10, 100, 200, 77}},
      {"r_landScaleColor x", {10, 100, 200, 77}},
      {"r_landScaleColor -1", {10, 100, 200, 77}},
      {"r_landScaleColor 2", {20, 200, 255, 77}},
      {"r_landScaleColor 0.5", {10, 100, 127, 77}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line), "");
    EXPECT_EQ(colour(), c.expected);
  }
  EXPECT_EQ(SceneEditor::LandContext().changedFlags & 1u, 1u);
}

// r_landTexDim 15 m at a texture of 512: 512/15 pixels a metre; values that
// are not positive and a basis without area change nothing and say so.
TEST_F(LandSyncTest, TexDimCommand) {
  eBigMesh::eBasis& basis = mesh_->basis;
  basis.origin = Vec2(0, 0);
  basis.edge1 = Vec2(20, 0);
  basis.edge2 = Vec2(0, 20);
  basis.texOrigin = Vec2(0, 0);
  basis.texEdge1 = Vec2(1, 0);
  basis.texEdge2 = Vec2(0, 1);
  const auto tex = [this](uint32_t vertex) {
    float t[2];
    std::memcpy(t, mesh_->vertexCopy.data() + static_cast<size_t>(vertex) * 36 + 28, sizeof t);
    return Vec2(t[0], t[1]);
  };
  const auto run = [](const std::string& line) {
    CoreTests::eConsoleLines lines({"con_messages", "con_errors"});
    ActiveTemplate::eContext context;
    ActiveTemplate::Execute(context, line);
    std::string printed;
    for (const std::string& text : lines.Lines()) printed += text;
    return printed;
  };
  const Vec2 before = tex(3 * 11 + 5);  // (100, 60)
  for (const char* refused : {"r_landTexDim 0", "r_landTexDim -3"}) {
    SCOPED_TRACE(refused);
    EXPECT_NE(run(refused).find("must be positive"), std::string::npos);
    EXPECT_EQ(tex(3 * 11 + 5).x, before.x);
  }
  basis.edge2 = Vec2(40, 0);  // parallel to the first axis
  EXPECT_NE(run("r_landTexDim 15 m").find("no area"), std::string::npos);
  EXPECT_EQ(tex(3 * 11 + 5).x, before.x);
  EXPECT_TRUE(std::isfinite(tex(3 * 11 + 5).y));
  basis.edge2 = Vec2(0, 20);
  const std::string printed = run("r_landTexDim 15 m");
  EXPECT_NE(printed.find("512 pix\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("34.1333 pix/m\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("15 m\n"), std::string::npos) << printed;
  // u = 5, v = 3 net steps; each texture step is 1/15.
  EXPECT_NEAR(tex(3 * 11 + 5).x, 5.0f / 15.0f, 1e-5f);
  EXPECT_NEAR(tex(3 * 11 + 5).y, 3.0f / 15.0f, 1e-5f);
}

}  // namespace LandTests
