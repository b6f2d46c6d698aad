// The colour tool over the flat 10 x 10 land of the terrain fixture (vertex
// (x, y) at index 11 y + x, 20 units apart), and its bar over the GUI test
// desktop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "editor/browser/color_browser.h"
#include "editor/land/color_tool.h"
#include "editor/land/color_tool_bar.h"
#include "editor/land/land_editor.h"
#include "editor/tests/land_fixture.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"

namespace LandTests {

using SceneEditor::eLandEditor;
using SceneEditor::eLE_ColorTool;

class ColorToolTest : public LandEditorTest {
 protected:
  eLE_ColorTool& Tool() { return *static_cast<eLE_ColorTool*>(editor_->GetTool(eLandEditor::kToolColor)); }
  uint32_t Color(uint32_t vertex) const {
    uint32_t value = 0;
    std::memcpy(&value, mesh_->vertexCopy.data() + static_cast<size_t>(vertex) * 36 + 24, sizeof value);
    return value;
  }
  void SetColor(uint32_t vertex, uint32_t value) {
    std::memcpy(mesh_->vertexCopy.data() + static_cast<size_t>(vertex) * 36 + 24, &value, sizeof value);
  }
  void SetAll(uint32_t value) {
    for (uint32_t v = 0; v < 121; ++v) SetColor(v, value);
  }
  void Brush(float x, float y, int32_t sign) { Tool().ApplyBrush(Vec3(x, y, 0), {sign, 1.0f}); }
};

// Grey 127 over black at the centre with intensity 1: 3 more per channel a
// step, alpha kept; the step's amount plays no part.
TEST_F(ColorToolTest, GreyOverBlackRisesByThreeAStep) {
  SetAll(0x40000000);
  Tool().intensity = 1.0f;
  Tool().radius = 50.0f;
  for (uint32_t step = 1; step <= 4; ++step) {
    Tool().ApplyBrush(Vec3(100, 100, 0), {1, step * 7.0f});
    const uint32_t c = 3 * step;
    EXPECT_EQ(Color(60), 0x40000000u | c << 16 | c << 8 | c) << step;
  }
}

// Channels pull toward the colour (left) or its complement (right), at most
// 3 a step, reaching it when within 3; the sign 0 pulls toward black.
TEST_F(ColorToolTest, EachButtonPullsTowardItsTarget) {
  const struct {
    uint32_t before;
    int32_t sign;
    uint32_t after;
  } cases[] = {
      {0xFF827E7Cu, -1, 0xFF80807Fu},  // 130, 126, 124 toward the complement 128
      {0xFF827E7Cu, 1, 0xFF7F7F7Fu},   // toward 127
      {0xFFFF0000u, 1, 0xFFFC0303u},   // far: 3 a step
      {0xFF050505u, 0, 0xFF020202u},
  };
  Tool().intensity = 1.0f;
  Tool().radius = 50.0f;
  for (const auto& c : cases) {
    SetColor(60, c.before);
    Brush(100, 100, c.sign);
    EXPECT_EQ(Color(60), c.after) << std::hex << c.before << " sign " << std::dec << c.sign;
  }
}

// The falloff in the squared 3D distance: on the rim nothing changes (yet
// the vertex goes to the upload), sharpness 1 paints the disc evenly and
// sharpness 0 fades toward the rim.
TEST_F(ColorToolTest, TheFalloffEndsBeforeTheRim) {
  SetAll(0xFF000000);
  Tool().color = 0xFFFFFFFF;
  Tool().intensity = 1.0f;
  Tool().radius = 40.0f;
  Tool().sharpness = 1.0f;
  mesh_->changes.vertices.clear();
  Brush(100, 100, 1);
  EXPECT_EQ(Color(60), 0xFF030303u);
  EXPECT_EQ(Color(61), 0xFF030303u);  // d = 20
  EXPECT_EQ(Color(72), 0xFF030303u);  // d = 28.3
  EXPECT_EQ(Color(62), 0xFF000000u);  // d = 40: the rim
  const std::vector<uint32_t>& listed = mesh_->changes.vertices;
  EXPECT_NE(std::find(listed.begin(), listed.end(), 62u), listed.end());
  SetAll(0xFF000000);
  Tool().sharpness = 0.0f;
  Brush(100, 100, 1);
  EXPECT_EQ(Color(60), 0xFF030303u);
  EXPECT_EQ(Color(61), 0xFF020202u);  // 0.75 x 3 truncated
  EXPECT_EQ(Color(72), 0xFF010101u);  // 0.5 x 3 truncated
  // A brush above the ground reaches less far: the distance is in 3D.
  SetAll(0xFF000000);
  Tool().sharpness = 1.0f;
  Tool().ApplyBrush(Vec3(100, 100, 35), {1, 1.0f});
  EXPECT_EQ(Color(60), 0xFF030303u);
  EXPECT_EQ(Color(61), 0xFF000000u);  // sqrt(20^2 + 35^2) > 40
}

// CTRL+click: the colour of the first face meeting the unit circle, its
// corners weighted (1 - d_i / sum d) / 2; the tool's alpha stays.
TEST_F(ColorToolTest, PickTakesTheWeightedColourOfTheFace) {
  // Clockwise, as the plane tests want.
  const std::vector<Vec3> positions = {{0, 0, 0}, {60, 60, 0}, {60, 0, 0}};
  Bind(MakeMesh(positions, {0, 1, 2}));
  const uint32_t corners[3] = {0xFFC80A00u, 0xFF1E64FFu, 0xFF0000F0u};
  for (uint32_t v = 0; v < 3; ++v) SetColor(v, corners[v]);
  Tool().color = 0x11000000;
  const Vec3 p(40, 15, 0);
  Tool().Pick(p);
  float d[3];
  for (uint32_t v = 0; v < 3; ++v) d[v] = std::sqrt(Vec3::DistanceSquared(positions[v], p));
  const float s = d[0] + d[1] + d[2];
  uint32_t expected = 0x11000000;
  for (const int shift : {16, 8, 0}) {
    double value = 0;
    for (uint32_t v = 0; v < 3; ++v) value += (1.0 - d[v] / s) / 2.0 * ((corners[v] >> shift) & 0xFF);
    expected |= static_cast<uint32_t>(value + 1e-4) << shift;
  }
  EXPECT_EQ(Tool().color, expected) << std::hex << Tool().color;

  // Over nothing the colour stays.
  Tool().Pick(Vec3(500, 500, 0));
  EXPECT_EQ(Tool().color, expected);
}

// A face collapsed onto the picked point weighs nothing: vertex 0's colour.
TEST_F(ColorToolTest, PickOnACollapsedFaceTakesItsFirstCorner) {
  const std::vector<Vec3> positions = {{30, 30, 0}, {30, 30, 0}, {30, 30, 0}};
  Bind(MakeMesh(positions, {0, 1, 2}));
  SetColor(0, 0xFF102030u);
  SetColor(1, 0xFFFFFFFFu);
  SetColor(2, 0xFF000000u);
  Tool().Pick(Vec3(30, 30, 0));
  EXPECT_EQ(Tool().color, 0xFF102030u);
}

// A CTRL+click through the mode picks and raises code 1, which the bar
// shows; the picker's change sets the tool's colour.
class ColorToolBarTest : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutScrollerPictures();
    GuiTests::PutStrip("/interface/editor/", "pickrgb", 1, 32, 32, [](int, int, int) { return 0xFF808080u; });
    GuiTests::PutStrip("/interface/cursor/", "pick", 1, 8, 8, [](int, int, int) { return 0xFF808080u; });
    eSceneControl::SetCurrent(eLandEditor::kModeName);
    editor_ = dynamic_cast<eLandEditor*>(eSceneControl::Current());
    ASSERT_NE(editor_, nullptr);
    bar_ = dynamic_cast<SceneEditor::eLE_ColorToolBar*>(GUI::CreateDialog("se_le_color", desktop_));
    ASSERT_NE(bar_, nullptr);
  }
  void TearDown() override {
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(eLandEditor::kModeName));
    eWidgetTest::TearDown();
  }
  eLE_ColorTool& Tool() { return *static_cast<eLE_ColorTool*>(editor_->GetTool(eLandEditor::kToolColor)); }

  eLandEditor* editor_ = nullptr;
  SceneEditor::eLE_ColorToolBar* bar_ = nullptr;
};

TEST_F(ColorToolBarTest, ThePickerAndTheToolShareTheColour) {
  ASSERT_NE(bar_->GetPicker(), nullptr);
  EXPECT_EQ(bar_->GetPicker()->GetColor().GetValue(), eLE_ColorTool::kDefaultColor);
  Tool().color = 0xFF204060u;
  bar_->OnLandEvent(eLandEditor::kCodePicked);
  EXPECT_EQ(bar_->GetPicker()->GetColor().GetValue(), 0xFF204060u);
  // Codes from 6 on (a stroke's updates) leave the picker alone.
  Tool().color = 0xFF000000u;
  bar_->OnLandEvent(eLandEditor::kCodeMeshChanged);
  EXPECT_EQ(bar_->GetPicker()->GetColor().GetValue(), 0xFF204060u);
  bar_->GetPicker()->SetColor(eRGBAColor(0xFF0A0B0Cu), true);
  EXPECT_EQ(Tool().color, 0xFF0A0B0Cu);
}

}  // namespace LandTests
