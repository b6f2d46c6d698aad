#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "editor/land/height_tool.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/tests/land_fixture.h"

namespace LandTests {

using SceneEditor::eLandEditor;
using SceneEditor::eLE_HeightTool;

class HeightToolTest : public LandEditorTest {
 protected:
  eLE_HeightTool& Tool() { return *static_cast<eLE_HeightTool*>(editor_->GetTool(eLandEditor::kToolHeight)); }
  void SetZ(uint32_t vertex, float z) {
    Vec3 p = mesh_->GetPosition(vertex);
    p.z = z;
    std::memcpy(mesh_->vertexCopy.data() + static_cast<size_t>(vertex) * 36, &p, sizeof p);
  }
  // One stroke of `ms` with the mouse at (x, y).
  void Stroke(int x, int y, int64_t ms, int32_t button = eLandEditor::kLeftButton) {
    mouse_ = tPoint2<int>(x, y);
    Press(button);
    clock_.AdvanceMs(ms);
    MoveTo(x, y);
    Release(button);
  }
};

// A spike of h with four neighbours at 0 (a fan of four faces): smoothing at
// full weight moves it 30% of the way to the mean h/5, i.e. down by
// 0.3 x 0.8 h per step; the step's amount plays no part.
TEST_F(HeightToolTest, ShiftSmoothsASpike) {
  const std::vector<Vec3> positions = {
      {100, 100, 100}, {140, 100, 0}, {100, 140, 0}, {60, 100, 0}, {100, 60, 0},
  };
  Bind(MakeMesh(positions, {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1}));
  Tool().sharpness = 1.0f;
  Tool().intensity = 1.0f;
  modifiers_ = eLE_HeightTool::kModShift;
  mouse_ = tPoint2<int>(100, 100);
  Press(eLandEditor::kLeftButton);  // the first step smooths at once
  EXPECT_NEAR(Z(0), 100.0f - 0.3f * 0.8f * 100.0f, 1e-3f);
  // Each rim vertex: mean of itself (0), the spike and its two rim
  // neighbours (0) = 76 / 4, weight 0.3.
  EXPECT_NEAR(Z(1), 0.3f * 100.0f / 4.0f, 1e-3f);
  clock_.AdvanceMs(5000);
  MoveTo(100, 100);
  const float first = 76.0f;
  const float mean = (first + 4.0f * 7.5f) / 5.0f;
  EXPECT_NEAR(Z(0), first + (mean - first) * 0.3f, 1e-3f);
  Release(eLandEditor::kLeftButton);
}

TEST_F(HeightToolTest, FlatSmoothingChangesNothing) {
  modifiers_ = eLE_HeightTool::kModShift;
  Stroke(100, 100, 1000);
  for (uint32_t v = 0; v < 121; ++v) ASSERT_FLOAT_EQ(Z(v), 0.0f) << v;
}

// ALT held at the start captures the height under the brush on the first
// step and flattens the brush's vertices to it.
TEST_F(HeightToolTest, AltFlattensToTheCapturedHeight) {
  for (uint32_t v = 0; v < 121; ++v) SetZ(v, 80.0f);
  groundZ_ = 30.0f;
  modifiers_ = eLE_HeightTool::kModAlt;
  mouse_ = tPoint2<int>(100, 100);
  Press(eLandEditor::kLeftButton);
  EXPECT_FLOAT_EQ(Tool().capturedLevel, 30.0f);
  EXPECT_FLOAT_EQ(Z(60u), 30.0f);
  EXPECT_FLOAT_EQ(Z(64), 30.0f);  // d = 80
  EXPECT_FLOAT_EQ(Z(65), 80.0f);  // on the rim
  // Releasing ALT raises again; pressing it anew captures anew.
  groundZ_ = 50.0f;
  modifiers_ = 0;
  clock_.AdvanceMs(100);
  MoveTo(100, 100);
  EXPECT_NEAR(Z(60u), 30.0f + 25.0f, 1e-3f);  // 100 ms: amount 1 x 0.5 x 50
  modifiers_ = eLE_HeightTool::kModAlt;
  MoveTo(100, 100);
  EXPECT_FLOAT_EQ(Tool().capturedLevel, 50.0f);
  EXPECT_FLOAT_EQ(Z(60u), 50.0f);
  Release(eLandEditor::kLeftButton);
}

TEST_F(HeightToolTest, FixedHeightSetsTheBrushVertices) {
  Tool().fixed = true;
  Tool().fixedValue = -40.0f;
  Stroke(100, 100, 10);
  EXPECT_FLOAT_EQ(Z(60u), -40.0f);
  EXPECT_FLOAT_EQ(Z(64), -40.0f);
  EXPECT_FLOAT_EQ(Z(65), 0.0f);
  // Relative without a territory: the value above 0.
  Tool().relative = true;
  Tool().fixedValue = 12.0f;
  Stroke(100, 100, 10);
  EXPECT_FLOAT_EQ(Z(60u), 12.0f);
}

TEST_F(HeightToolTest, StepsListTheChangedVerticesAndMarkHeights) {
  mesh_->changes.vertices.clear();
  mouse_ = tPoint2<int>(100, 100);
  Press(eLandEditor::kLeftButton);
  EXPECT_EQ(editor_->GetChangedKinds(), 2u);
  // The vertices strictly inside r = 100 of (100, 100) on a 20-unit grid.
  size_t inside = 0;
  for (int y = -5; y <= 5; ++y) {
    for (int x = -5; x <= 5; ++x) inside += (x * x + y * y) * 400 < 10000 ? 1 : 0;
  }
  EXPECT_EQ(mesh_->changes.vertices.size(), inside);
  Release(eLandEditor::kLeftButton);
  EXPECT_EQ(editor_->GetChangedKinds(), 0u);
}

// The brush step as it was computed before it walked only the vertices of
// the cells under the brush: a face mask and a vertex mask over the whole
// mesh, the vertices taken in ascending order.
void MaskedBrushStep(eBigMesh& mesh, const eLE_HeightTool& tool, const Vec3& c, float amount) {
  const float r = tool.radius;
  const Box2 area(Vec2(c.x - r, c.y - r), Vec2(c.x + r, c.y + r));
  eBigMesh::eFaceMask faces;
  faces.AddCells(eBigMesh::eCellRange(mesh, area));
  eBigMesh::eVertexMask vertices(faces);
  const float r2 = r * r;
  const float step = amount * SceneEditor::HeightSpeed();
  for (int v = vertices.bits.FindNext(-1); v >= 0; v = vertices.bits.FindNext(v)) {
    uint8_t* at = vertices.lock.GetVertex(v).GetElement(eVideoMesh::eLock::Position);
    if (!at) continue;
    Vec3 p;
    std::memcpy(&p, at, sizeof p);
    const float g = (p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y);
    if (!(g < r2)) continue;
    p.z = tool.fixed ? tool.fixedValue : p.z + tool.Falloff(g) * step;
    std::memcpy(at, &p, sizeof p);
    mesh.changes.vertices.push_back(static_cast<uint32_t>(v));
  }
}

// The brush moves exactly the vertices the whole-mesh masks moved, by the
// same amounts, and lists each of them (in any order), on jittered lands of
// several cells: brushes over the map's edges and wholly off it, radius 0, a
// centre on a vertex with a radius that puts others exactly on the rim,
// strokes that overlap, raising, lowering and the fixed height.
TEST_F(HeightToolTest, TheBrushMovesWhatTheWholeMeshMasksMoved) {
  std::mt19937 random(89);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int land = 0; land < 6; ++land) {
    SCOPED_TRACE(land);
    const int32_t cells = 20 + land * 6;
    const float step = 20.0f;
    const int32_t side = cells + 1;
    std::vector<Vec3> positions;
    for (int32_t y = 0; y < side; ++y) {
      for (int32_t x = 0; x < side; ++x) {
        // Every other land keeps the exact grid, so that rims fall on vertices.
        const float jitter = land % 2 ? 6.0f : 0.0f;
        positions.emplace_back(static_cast<float>(x) * step + jitter * (unit(random) - 0.5f),
                               static_cast<float>(y) * step + jitter * (unit(random) - 0.5f), 50.0f * unit(random));
      }
    }
    std::vector<uint32_t> indices;
    for (int32_t y = 0; y < cells; ++y) {
      for (int32_t x = 0; x < cells; ++x) {
        const auto a = static_cast<uint32_t>(y * side + x);
        const uint32_t b = a + 1, c = a + static_cast<uint32_t>(side), d = c + 1;
        for (const uint32_t index : {a, b, d, a, d, c}) indices.push_back(index);
      }
    }
    Bind(MakeMesh(positions, indices));
    const tRef<eBigMesh> masked = mesh_->Clone();
    mesh_->changes.vertices.clear();
    masked->changes.vertices.clear();
    const float extent = static_cast<float>(cells) * step;
    const float radii[] = {0.0f, 20.0f, 40.0f, 37.5f, 100.0f, 300.0f, 2.0f * extent};
    Vec3 previous(extent / 2, extent / 2, 0.0f);
    for (int brush = 0; brush < 60; ++brush) {
      Vec3 centre;
      switch (brush % 4) {
        case 0:  // anywhere around the land, its edges and beyond
          centre = Vec3(extent * (1.4f * unit(random) - 0.2f), extent * (1.4f * unit(random) - 0.2f), 0.0f);
          break;
        case 1:  // on a grid vertex
          centre = Vec3(step * static_cast<float>(random() % side), step * static_cast<float>(random() % side), 0.0f);
          break;
        case 2:  // overlapping the previous brush
          centre = Vec3(previous.x + 15.0f * (unit(random) - 0.5f), previous.y + 15.0f * (unit(random) - 0.5f), 0.0f);
          break;
        default:  // off the land
          centre = Vec3(-extent * unit(random) - 1.0f, extent * (1.0f + unit(random)), 0.0f);
          break;
      }
      previous = centre;
      eLE_HeightTool& tool = Tool();
      tool.radius = radii[random() % std::size(radii)];
      tool.sharpness = unit(random);
      tool.intensity = unit(random);
      tool.fixed = brush % 7 == 3;
      tool.fixedValue = 25.0f * unit(random);
      const float amount = 2.0f * unit(random) - 1.0f;
      const size_t listedBefore = mesh_->changes.vertices.size();
      const size_t maskedBefore = masked->changes.vertices.size();
      tool.ApplyBrush(centre, SceneEditor::eBrushParams{amount < 0 ? -1 : 1, amount});
      MaskedBrushStep(*masked, tool, SceneEditor::LandContext().WorldToLand(centre), amount);
      ASSERT_EQ(mesh_->vertexCopy, masked->vertexCopy) << "brush " << brush;
      std::vector<uint32_t> listed(mesh_->changes.vertices.begin() + static_cast<ptrdiff_t>(listedBefore),
                                   mesh_->changes.vertices.end());
      std::sort(listed.begin(), listed.end());
      const std::vector<uint32_t> expected(masked->changes.vertices.begin() + static_cast<ptrdiff_t>(maskedBefore),
                                           masked->changes.vertices.end());
      ASSERT_EQ(listed, expected) << "brush " << brush;
    }
    Tool().fixed = false;
    EXPECT_FALSE(mesh_->changes.vertices.empty());
  }
}

// What the brush keeps of the mesh between steps follows the mesh: faces
// the polygon tool removed since the last step leave their vertices, which
// no face holds any more, where they are, as the whole-mesh masks do.
TEST_F(HeightToolTest, TheBrushFollowsFacesRemovedSinceItsLastStep) {
  Tool().radius = 60.0f;
  Tool().ApplyBrush(Vec3(100, 100, 0), SceneEditor::eBrushParams{1, 0.1f});
  SceneEditor::eLandEditorTool* polygon = editor_->GetTool(eLandEditor::kToolPolygon);
  polygon->radius = 25.0f;
  polygon->BeginStroke();
  polygon->ApplyBrush(Vec3(100, 100, 0), SceneEditor::eBrushParams{-1, 1.0f});
  polygon->EndStroke();
  const tRef<eBigMesh> masked = mesh_->Clone();
  Tool().ApplyBrush(Vec3(100, 100, 0), SceneEditor::eBrushParams{1, 0.1f});
  MaskedBrushStep(*masked, Tool(), Vec3(100, 100, 0), 0.1f);
  EXPECT_EQ(mesh_->vertexCopy, masked->vertexCopy);
  // The middle vertex lost every face: it stayed at the first step's height.
  EXPECT_NEAR(Z(60u), 0.1f * 0.5f * 50.0f, 1e-4f);
}

}  // namespace LandTests
