#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/land/land_editor.h"
#include "editor/tests/land_fixture.h"
#include "io/active_template.h"
#include "scene/terrain/heightmap.h"
#include "testsupport/core/log_capture.h"

namespace LandTests {

namespace {

std::string RunLand(const std::string& line) {
  CoreTests::eConsoleLines lines({"con_messages", "con_errors"});
  ActiveTemplate::eContext context;
  ActiveTemplate::Execute(context, line);
  std::string printed;
  for (const std::string& text : lines.Lines()) printed += text;
  return printed;
}

}  // namespace

using LandCommandsTest = LandEditorTest;

// r_landTexSize takes a whole positive size first and hands the rest to
// r_landTexDim; r_bigmeshBasis prints the net and the texture basis.
TEST_F(LandCommandsTest, TexSizeAndBasis) {
  eBigMesh::eBasis& basis = mesh_->basis;
  basis.origin = Vec2(0, 0);
  basis.edge1 = Vec2(20, 0);
  basis.edge2 = Vec2(0, 20);
  basis.texOrigin = Vec2(0, 0);
  basis.texEdge1 = Vec2(1, 0);
  basis.texEdge2 = Vec2(0, 1);
  const std::string shown = RunLand("r_bigmeshBasis");
  EXPECT_NE(shown.find("Net(0 0) - (20 0; 0 20)\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Tex(0 0; 1 0) - (0 1)\n"), std::string::npos) << shown;

  EXPECT_NE(RunLand("r_landTexSize 0").find("must be positive"), std::string::npos);
  EXPECT_NE(RunLand("r_landTexSize").find("512 pix\n"), std::string::npos);
  const std::string printed = RunLand("r_landTexSize 1024 15 m");
  RunLand("r_landTexSize 512");
  EXPECT_NE(printed.find("1024 pix\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("68.2667 pix/m\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("15 m\n"), std::string::npos) << printed;
  float t[2];
  std::memcpy(t, mesh_->vertexCopy.data() + static_cast<size_t>(3 * 11 + 5) * 36 + 28, sizeof t);
  EXPECT_NEAR(t[0], 5.0f / 15.0f, 1e-5f);
  EXPECT_NEAR(t[1], 3.0f / 15.0f, 1e-5f);

  // Without land every command does nothing.
  SceneEditor::LandContext().Clear();
  EXPECT_EQ(RunLand("r_bigmeshBasis"), "");
  EXPECT_EQ(RunLand("r_landTexSize 256"), "");
}

// The heightmap grows by whole cells until its grid nodes (node i at i
// cells) cover the box, its old cells keeping their world places; a box its
// nodes cover grows nothing, and a box far out grows it no further than its
// reach.
TEST_F(LandCommandsTest, GrowHeightmapToBox) {
  const struct {
    const char* name;
    Box2 box;
    Vec3 placement;
    int width, height;
    float ox, oy;
  } cases[] = {
      {"inside", Box2(Vec2(0, 0), Vec2(90, 90)), Vec3(0, 0, 0), 10, 10, 0, 0},
      {"low and high x, low y", Box2(Vec2(-25, -5), Vec2(130, 50)), Vec3(0, 0, 0), 17, 11, 30, 10},
      {"placed", Box2(Vec2(100, 100), Vec2(215, 205)), Vec3(100, 100, 0), 13, 12, 0, 0},
      {"empty box", Box2(Vec2(5, 5), Vec2(-5, -5)), Vec3(0, 0, 0), 10, 10, 0, 0},
      // No grid grows past the heightmap's reach (4096 cells of 10).
      {"beyond the reach", Box2(Vec2(0, 0), Vec2(1e9f, 50)), Vec3(0, 0, 0), 4106, 10, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    eHeightmap heightmap;
    heightmap.Grow(tPoint2<int>(10, 10), tPoint2<int>(0, 0), false);
    heightmap.GetCell(0, 0, 0)->height = 9;
    const Mat34 placement{Mat3::Identity, c.placement};
    eBoundingBox2 box;
    box.min = c.box.min;
    box.max = c.box.max;
    SceneEditor::eLandEditor::GrowHeightmapToBox(heightmap, placement, box);
    EXPECT_EQ(heightmap.GetLevel(0).grid.Width(), c.width);
    EXPECT_EQ(heightmap.GetLevel(0).grid.Height(), c.height);
    EXPECT_EQ(heightmap.offset.x, c.ox);
    EXPECT_EQ(heightmap.offset.y, c.oy);
    // The old corner cell stays under the same point.
    EXPECT_EQ(heightmap.GetCellAt(Vec3(1, 1, 0), 0).height, 9);
  }
}

}  // namespace LandTests
