#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/error.h"
#include "editor/control/scene_control.h"
#include "editor/land/height_tool.h"
#include "editor/land/land_editor.h"
#include "editor/tests/land_fixture.h"
#include "io/sdl_writer.h"
#include "testsupport/io/text_data.h"

namespace LandTests {

using SceneEditor::eLandEditor;

constexpr uint32_t kCentre = 60;  // (100, 100)
constexpr uint32_t kNear = 64;    // (180, 100): d = 80
constexpr uint32_t kRim = 65;     // (200, 100): d = r = 100

TEST_F(LandEditorTest, ModeIsRegisteredWithSixToolsInTheirOrder) {
  EXPECT_TRUE(eSceneControl::IsRegistered(eTag("land_manager")));
  ASSERT_EQ(editor_->GetToolCount(), 6);
  const char* names[] = {"height", "color", "polygon", "texture", "terrain", "grass"};
  const int32_t kinds[] = {3, 1, 3, 1, 2, 4};
  const bool brushes[] = {true, true, false, true, false, true};
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(editor_->GetTool(i)->GetName().GetText(), names[i]);
    EXPECT_EQ(editor_->GetTool(i)->ChangeKinds(), kinds[i]);
    EXPECT_EQ(editor_->GetTool(i)->UsesBrush(), brushes[i]);
  }
}

// amount = elapsed ms x 0.01 x sign; at intensity 0.5 and speed 50 a second
// raises the centre by 250 and a vertex at d = 80 (of r = 100) by
// (1 - 0.64 x 0.5) x 0.5 x 10 x 50 = 170; the rim stays.
TEST_F(LandEditorTest, StrokeStepsAreScaledByTimeNotByEvents) {
  Press(eLandEditor::kLeftButton);
  EXPECT_EQ(editor_->GetDragState(), eLandEditor::kStroking);
  EXPECT_FLOAT_EQ(Z(kCentre), 0.0f);  // the first step had no time
  clock_.AdvanceMs(1000);
  EXPECT_FLOAT_EQ(Z(kCentre), 0.0f);  // a still mouse makes no step
  // Moved at last, the still second counts one step of a quarter second.
  MoveTo(100, 100);
  EXPECT_FLOAT_EQ(editor_->GetAmount(), 2.5f);
  EXPECT_NEAR(Z(kCentre), 62.5f, 1e-3f);
  // Four quarter seconds move as far as a second.
  for (int i = 0; i < 4; ++i) {
    clock_.AdvanceMs(250);
    MoveTo(100, 100);
  }
  EXPECT_NEAR(Z(kCentre), 62.5f + 250.0f, 1e-3f);
  EXPECT_NEAR(Z(kNear), 42.5f + 170.0f, 1e-3f);
  EXPECT_FLOAT_EQ(Z(kRim), 0.0f);
  Release(eLandEditor::kLeftButton);
  EXPECT_EQ(editor_->GetDragState(), 0);
  // The stroke changed heights: code 7 to every tool.
  ASSERT_EQ(updates_.seen.size(), 1u);
  EXPECT_EQ(updates_.seen[0], std::make_pair(255, 7));
  // Moving without a stroke changes nothing.
  clock_.AdvanceMs(1000);
  MoveTo(100, 100);
  EXPECT_NEAR(Z(kCentre), 312.5f, 1e-3f);
}

// A second of holding the brush, the mouse reporting once a frame, raises
// the centre by 250 at every frame rate the editor runs at (from 4 frames a
// second up): a step counts the time since the one before. Below that a
// frame counts a quarter second, the most one step may.
TEST_F(LandEditorTest, HoldingRaisesAsMuchASecondAtEveryFrameRate) {
  const struct {
    int frames;  // a second
    float centre;
  } cases[] = {{60, 250.0f}, {144, 250.0f}, {30, 250.0f}, {5, 250.0f}, {4, 250.0f}, {2, 125.0f}, {1, 62.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames);
    Bind(FlatMesh(10, 20.0f));
    Press(eLandEditor::kLeftButton);
    for (int frame = 0; frame < c.frames; ++frame) {
      clock_.AdvanceTicks(1000000000 / c.frames);
      MoveTo(100, 100);
    }
    Release(eLandEditor::kLeftButton);
    EXPECT_NEAR(Z(kCentre), c.centre, 0.01f);
  }
}

TEST_F(LandEditorTest, OtherButtonEndsTheStrokeAndStartsOneOfTheOtherSign) {
  Press(eLandEditor::kLeftButton);
  Hold(1000);
  Press(eLandEditor::kRightButton);
  // The first stroke ended with its updates.
  ASSERT_EQ(updates_.seen.size(), 1u);
  EXPECT_EQ(updates_.seen[0], std::make_pair(255, 7));
  EXPECT_EQ(editor_->GetSign(), -1);
  EXPECT_EQ(editor_->GetDragState(), eLandEditor::kStroking);
  Hold(400);
  EXPECT_NEAR(Z(kCentre), 250.0f - 100.0f, 1e-3f);
  Release(eLandEditor::kRightButton);
  EXPECT_EQ(updates_.seen.size(), 2u);
}

TEST_F(LandEditorTest, WithoutLandPressesChangeNothing) {
  SceneEditor::LandContext().Clear();
  Press(eLandEditor::kLeftButton);
  EXPECT_EQ(editor_->GetDragState(), 0);
  clock_.AdvanceMs(1000);
  MoveTo(100, 100);
  Release(eLandEditor::kLeftButton);
  Press(eLandEditor::kLeftButton, eLandEditor::kModCtrl);
  editor_->ApplyTextureOnce();
  EXPECT_TRUE(updates_.seen.empty());
  EXPECT_FLOAT_EQ(Z(kCentre), 0.0f);
}

TEST_F(LandEditorTest, SceneEventsBindAndClearTheLand) {
  eEvent destroying;
  destroying.id = eSceneEditor::kEventSceneDestroying;
  Press(eLandEditor::kLeftButton);
  SceneEditor::LandContext().changedFlags = 3;
  eEvent::Send(destroying, editor_);
  EXPECT_FALSE(SceneEditor::LandContext().IsBound());
  EXPECT_EQ(SceneEditor::LandContext().changedFlags, 0u);
  EXPECT_EQ(editor_->GetDragState(), 0);
  // A scene set up binds the scene's land (none here) and tells tools 2
  // and 3.
  eEvent ready;
  ready.id = eLandEditor::kEventSceneReady;
  eEvent::Send(ready, editor_);
  EXPECT_FALSE(SceneEditor::LandContext().IsBound());
  ASSERT_EQ(updates_.seen.size(), 1u);
  EXPECT_EQ(updates_.seen[0], std::make_pair(12, 2));
}

// Y holds x, X holds y (through the ground where the key went down); Space
// holds the line from the stroke's start point towards the mouse, also
// after X.
TEST_F(LandEditorTest, LineConstraints) {
  struct eCase {
    const char* name;
    int32_t firstKey;   // pressed at (120, 100), or 0
    int32_t secondKey;  // pressed at (140, 120), or 0
    tPoint2<int> moveTo;
    Vec2 expected;
  };
  const eCase cases[] = {
      {"Y", eLandEditor::kKeyY, 0, {160, 180}, Vec2(120.0f, 180.0f)},
      {"X", eLandEditor::kKeyX, 0, {160, 180}, Vec2(160.0f, 100.0f)},
      // Space after X: the line from the start (100, 100) through (140, 120),
      // i.e. direction (-2, -1)/sqrt(5); (170, 130) projects onto (168, 134).
      {"X then Space", eLandEditor::kKeyX, eLandEditor::kKeySpace, {170, 130}, Vec2(168.0f, 134.0f)},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    mouse_ = tPoint2<int>(100, 100);
    Press(eLandEditor::kLeftButton);
    MoveTo(120, 100);
    if (c.firstKey) Press(c.firstKey);
    MoveTo(140, 120);
    if (c.secondKey) Press(c.secondKey);
    MoveTo(c.moveTo.x, c.moveTo.y);
    EXPECT_TRUE(editor_->IsLineConstrained());
    EXPECT_NEAR(editor_->GetLastStepPoint().x, c.expected.x, 1e-3f);
    EXPECT_NEAR(editor_->GetLastStepPoint().y, c.expected.y, 1e-3f);
    Release(eLandEditor::kLeftButton);
    EXPECT_FALSE(editor_->IsLineConstrained());
  }
  // Space with the mouse on the start point: along x.
  mouse_ = tPoint2<int>(100, 100);
  Press(eLandEditor::kLeftButton);
  Press(eLandEditor::kKeySpace);
  EXPECT_EQ(editor_->GetLineDirection().x, 1.0f);
  EXPECT_EQ(editor_->GetLineDirection().y, 0.0f);
  Release(eLandEditor::kLeftButton);
}

// A step over no ground keeps the brush where the ground was last found.
TEST_F(LandEditorTest, StepOverNoGroundStaysAtTheLastGround) {
  Press(eLandEditor::kLeftButton);
  Scene::SetPickForTests([](const tPoint2<int>&, Vec3&) { return false; });
  clock_.AdvanceMs(250);
  MoveTo(500, 500);
  EXPECT_EQ(editor_->GetLastStepPoint().x, 100.0f);
  EXPECT_EQ(editor_->GetLastStepPoint().y, 100.0f);
  EXPECT_NEAR(Z(kCentre), 62.5f, 1e-3f);
  EXPECT_FLOAT_EQ(Z(0), 0.0f);  // the origin is untouched
  Release(eLandEditor::kLeftButton);
}

TEST_F(LandEditorTest, UnknownToolIsFatal) {
  Error::eQuietScope quiet;
  try {
    (void)SceneEditor::CreateLandTool("spade", editor_);
    FAIL() << "no error";
  } catch (const Error::eCustom& error) {
    EXPECT_EQ(error.message, "LandEditor tool  \"spade\" is undefined!");
  }
  // Names are found in any letter case and interned lower case.
  std::unique_ptr<SceneEditor::eLandEditorTool> tool(SceneEditor::CreateLandTool("HEIGHT", editor_));
  EXPECT_EQ(tool->GetName().GetText(), "height");
}

// Brush settings go to the desktop under "land_editor/<tool>" only when they
// differ from 0.5 / 0.5 / 100.
TEST_F(LandEditorTest, BrushSettingsAreWrittenOnlyWhenChanged) {
  const auto written = [] {
    return IoTests::Written([](eSDLWriter& writer) { SceneEditor::State::WriteDesktop(writer); });
  };
  EXPECT_EQ(written().find("brush"), std::string::npos) << written();
  SceneEditor::eLandEditorTool* height = editor_->GetTool(eLandEditor::kToolHeight);
  height->sharpness = 0.5000001f;
  EXPECT_EQ(written().find("brush"), std::string::npos) << written();
  height->radius = 120.0f;
  editor_->GetTool(eLandEditor::kToolGrass)->intensity = 0.25f;
  const std::string text = written();
  EXPECT_NE(text.find("land_editor"), std::string::npos) << text;
  EXPECT_NE(text.find("brushRadius"), std::string::npos) << text;
  EXPECT_NE(text.find("brushIntensity"), std::string::npos) << text;
  EXPECT_EQ(text.find("brushSharpness"), std::string::npos) << text;
}

}  // namespace LandTests
