#include <gtest/gtest.h>

#include <vector>

#include "editor/land/height_tool.h"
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

}  // namespace LandTests
