// The terrain mode's bars on the desktop, over a loaded level: the land
// editor bar and the height tool's bar.
#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "device/key_code.h"
#include "editor/land/height_tool.h"
#include "editor/land/height_tool_bar.h"
#include "editor/land/land_bars.h"
#include "editor/land/land_editor.h"
#include "editor/services.h"
#include "editor/tests/real_land_fixture.h"
#include "editor/tests/shell_fixture.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/checkbox.h"
#include "gui/widgets/combobox.h"
#include "gui/widgets/input_line.h"
#include "gui/widgets/radio_button.h"
#include "gui/widgets/scroller.h"
#include "gui/widgets/static_text.h"
#include "scene/camera/clip_regions.h"
#include "scene/draw/draw_services.h"
#include "scene/terrain/territory.h"
#include "testsupport/core/log_capture.h"

namespace LandBarTests {

using SceneEditor::eLandEditor;
using SceneEditor::eLandEditorBar;
using SceneEditor::eLE_HeightToolBar;

class LandBars : public ShellTests::ShellTest {
 protected:
  void SetUp() override {
    ShellTests::ShellTest::SetUp();
    if (HasFatalFailure()) return;
    reads_.keyModifiers = [this] { return modifiers_; };
    GUI::SetDeviceReadsForTests(&reads_);
    updates_.id = eEvent::Register(eLandEditor::kUpdateEventName);
    updates_.Subscribe(updates_.id);
    bar_ = dynamic_cast<eLandEditorBar*>(GUI::CreateDialog("se_land_manager", desktop_));
    ASSERT_NE(bar_, nullptr);
    ASSERT_NE(bar_->mode, nullptr);
    editor_ = bar_->mode;
    height_ = dynamic_cast<eLE_HeightToolBar*>(bar_->GetToolBar(eLandEditor::kToolHeight));
    ASSERT_NE(height_, nullptr);
  }
  void TearDown() override {
    if (level_) level_->SetInt(1);
    GUI::SetDeviceReadsForTests(nullptr);
    SceneEditor::Services::Perception().releaseVisibility.Unbind();
    SceneEditor::Services::Perception().rebuildVisibility.Unbind();
    SceneEditor::Services::Pathfinding().levelHint.Unbind();
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(eLandEditor::kModeName));
    ShellTests::ShellTest::TearDown();
  }
  SceneEditor::eLandEditorTool& Tool() { return *editor_->GetCurrentTool(); }
  // Types the text into the line and commits it (Enter in a modal edit).
  static void Commit(eInputLine& line, const std::string& text) {
    line.SetText(text);
    line.RaiseNotify(7);
  }

  struct eUpdates : eEventable {
    void HandleEvent(eEvent& event) override {
      if (event.id == id) seen.emplace_back(static_cast<int32_t>(event.param), static_cast<int32_t>(event.data));
    }
    int id = 0;
    std::vector<std::pair<int32_t, int32_t>> seen;
  };

  GUI::eDeviceReads reads_;
  uint32_t modifiers_ = 0;
  eUpdates updates_;
  eLandEditorBar* bar_ = nullptr;
  eLandEditor* editor_ = nullptr;
  eLE_HeightToolBar* height_ = nullptr;
  Core::eConsoleVariable* level_ = Core::FindVariable("v_hmapLevel");
};

// Numpad plus and minus step the brush radius by 20 (120 with SHIFT) and
// keep it within [10, 3000].
TEST_F(LandBars, RadiusKeysStepWithinTheLimits) {
  const struct {
    float from;
    uint32_t key;
    bool shift;
    float to;
  } cases[] = {
      {100, eLandEditorBar::kKeyNumpadPlus, false, 120},   {100, eLandEditorBar::kKeyNumpadPlus, true, 220},
      {100, eLandEditorBar::kKeyNumpadMinus, false, 80},   {200, eLandEditorBar::kKeyNumpadMinus, true, 80},
      {3000, eLandEditorBar::kKeyNumpadPlus, false, 3000}, {15, eLandEditorBar::kKeyNumpadMinus, false, 10},
      {2950, eLandEditorBar::kKeyNumpadPlus, true, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " key " << c.key << " shift " << c.shift);
    Tool().radius = c.from;
    modifiers_ = c.shift ? Device::Input::kShift : 0;
    Press(static_cast<int32_t>(c.key), modifiers_);
    EXPECT_EQ(Tool().radius, c.to);
  }
}

// The sliders set the current tool's sharpness and intensity (value x
// 0.01) and show "N%"; a new tool's values come back into them.
TEST_F(LandBars, SlidersSetTheBrushOfTheCurrentTool) {
  EXPECT_EQ(bar_->softness->value, 50);
  EXPECT_EQ(bar_->speed->value, 50);
  bar_->softness->SetValue(30);
  bar_->speed->SetValue(80);
  EXPECT_FLOAT_EQ(Tool().sharpness, 0.3f);
  EXPECT_FLOAT_EQ(Tool().intensity, 0.8f);
  EXPECT_EQ(bar_->softnessText->GetCaption(), "30%");
  EXPECT_EQ(bar_->speedText->GetCaption(), "80%");
  // The colour tool keeps its own brush; showing a value between two
  // percents does not cut it.
  editor_->GetTool(eLandEditor::kToolColor)->intensity = 0.555f;
  bar_->tools->Select(eLandEditor::kToolColor);
  EXPECT_EQ(editor_->GetCurrentToolIndex(), eLandEditor::kToolColor);
  EXPECT_EQ(bar_->softness->value, 50);
  EXPECT_EQ(bar_->speed->value, 55);
  EXPECT_EQ(bar_->speedText->GetCaption(), "55%");
  EXPECT_FLOAT_EQ(Tool().intensity, 0.555f);
  bar_->tools->Select(eLandEditor::kToolHeight);
  EXPECT_EQ(bar_->softness->value, 30);
}

// Exactly the current tool's bar is shown while the land editor bar is;
// choosing a tool hides the old bar (code 5) and shows the new (code 4); a
// tool without brush hides the sliders; choosing the current tool again
// does nothing.
TEST_F(LandBars, ToolBarsFollowTheChosenTool) {
  const auto shownBars = [this] {
    std::vector<int32_t> shown;
    for (int32_t i = 0; i < editor_->GetToolCount(); ++i) {
      if (eDialog* bar = bar_->GetToolBar(i); bar && bar->IsVisibleInChain()) shown.push_back(i);
    }
    return shown;
  };
  EXPECT_EQ(shownBars(), std::vector<int32_t>{0});
  updates_.seen.clear();
  bar_->tools->Select(eLandEditor::kToolPolygon);
  EXPECT_EQ(shownBars(), std::vector<int32_t>{2});
  EXPECT_FALSE(bar_->brushPanel->IsVisibleInChain());
  const std::vector<std::pair<int32_t, int32_t>> switched = {{1, 5}, {4, 4}};
  EXPECT_EQ(updates_.seen, switched);
  updates_.seen.clear();
  bar_->SelectToolFromBar(eLandEditor::kToolPolygon);
  EXPECT_TRUE(updates_.seen.empty());
  bar_->tools->Select(eLandEditor::kToolHeight);
  EXPECT_TRUE(bar_->brushPanel->IsVisibleInChain());
  bar_->SetVisible(false);
  EXPECT_EQ(shownBars(), std::vector<int32_t>{});
  EXPECT_EQ(bar_->GetToolBar(0)->flags & eDialog::kVisible, 0u);
  bar_->SetVisible(true);
  EXPECT_EQ(shownBars(), std::vector<int32_t>{0});
}

// "LandEditor::GetDisplayMode": 4 while the height bar is shown with its
// overlay checked, 0 once it is hidden.
TEST_F(LandBars, TheHeightBarGivesTheFrameItsDisplayMode) {
  EXPECT_EQ(Scene::EditorDrawCalls().getLandDisplayMode(), 0);
  height_->overlay->state = eCheckbox::kChecked;
  height_->overlay->OnStateChanged();
  EXPECT_EQ(Scene::EditorDrawCalls().getLandDisplayMode(), 4);
  bar_->tools->Select(eLandEditor::kToolColor);
  EXPECT_EQ(Scene::EditorDrawCalls().getLandDisplayMode(), 0);
  bar_->tools->Select(eLandEditor::kToolHeight);
  EXPECT_EQ(Scene::EditorDrawCalls().getLandDisplayMode(), 4);
  height_->overlay->state = eCheckbox::kUnchecked;
  height_->overlay->OnStateChanged();
  EXPECT_EQ(Scene::EditorDrawCalls().getLandDisplayMode(), 0);
}

// The level combo: items "0".."14" showing v_hmapLevel; 15 shows none and
// stays; choosing an item writes it and asks the pather's hint for it.
TEST_F(LandBars, TheLevelComboShowsAndWritesTheHeightmapLevel) {
  ASSERT_NE(level_, nullptr);
  EXPECT_EQ(height_->level->GetCount(), 15);
  EXPECT_EQ(height_->level->GetSelection(), 1);
  for (int value : {15, -1}) {
    SCOPED_TRACE(value);
    level_->SetInt(value);
    auto* bar = dynamic_cast<eLE_HeightToolBar*>(GUI::CreateDialog("se_le_height", desktop_));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->level->GetSelection(), -1);
    EXPECT_EQ(level_->GetInt(), value);
    bar->Destroy();
  }
  SceneEditor::Services::Pathfinding().levelHint.Bind(
      [](int32_t level) { return "walker(" + std::to_string(level * 10) + ")\n"; });
  height_->level->SetSelection(3);
  EXPECT_EQ(level_->GetInt(), 3);
  EXPECT_EQ(height_->level->GetHintText(), "walker(30)\n");
}

// The water altitude takes a number (the territory's water level); other
// text shows the old level again. Fixed height: the check box enables its
// value and "fix relative"; the value takes numbers only.
TEST_F(LandBars, WaterAltitudeAndFixedHeightTakeNumbersOnly) {
  eTerritory* territory = Scene::GetCurrentTerritory();
  ASSERT_NE(territory, nullptr);
  territory->SetWaterLevel(4.0f);
  Commit(*height_->water, "12.5");
  EXPECT_EQ(territory->GetWaterLevel(), 12.5f);
  for (const char* bad : {"abc", "", "1e99", "3x"}) {
    SCOPED_TRACE(bad);
    Commit(*height_->water, bad);
    EXPECT_EQ(territory->GetWaterLevel(), 12.5f);
    EXPECT_EQ(height_->water->GetCaption(), "12.5");
  }

  auto* tool = dynamic_cast<SceneEditor::eLE_HeightTool*>(editor_->GetTool(eLandEditor::kToolHeight));
  ASSERT_NE(tool, nullptr);
  EXPECT_FALSE(height_->fixedValue->IsEnabledInChain());
  EXPECT_FALSE(height_->relative->IsEnabledInChain());
  height_->fixed->state = eCheckbox::kChecked;
  height_->fixed->OnStateChanged();
  EXPECT_TRUE(tool->fixed);
  EXPECT_TRUE(height_->fixedValue->IsEnabledInChain());
  EXPECT_TRUE(height_->relative->IsEnabledInChain());
  Commit(*height_->fixedValue, "-7");
  EXPECT_EQ(tool->fixedValue, -7.0f);
  Commit(*height_->fixedValue, "x");
  EXPECT_EQ(tool->fixedValue, -7.0f);
  EXPECT_EQ(height_->fixedValue->GetCaption(), "-7");
  height_->relative->state = eCheckbox::kChecked;
  height_->relative->OnStateChanged();
  EXPECT_TRUE(tool->relative);
}

// "Clip heightmap" over a level without a map mesh clips nothing; with the
// visibility heightmap's calls bound they run around the clip.
TEST_F(LandBars, ClipHeightmapTakesTheVisibilityApartAndBack) {
  int released = 0;
  int rebuilt = 0;
  SceneEditor::Services::Perception().releaseVisibility.Bind([&released] { ++released; });
  SceneEditor::Services::Perception().rebuildVisibility.Bind([&rebuilt] { ++rebuilt; });
  CoreTests::eConsoleLines debug({"con_debugs"});
  height_->clip->RaiseNotify(3);
  // The test level's land has no mesh: nothing to clip to.
  EXPECT_EQ(released, 0);
  EXPECT_EQ(debug.Count("Heightmap clipped ok."), 0);
}

}  // namespace LandBarTests

namespace LandBarTests {

using ClipOverRealLand = LandSaveTests::LandSaveTest;

// Over a real land, "Clip heightmap" cuts the land heightmap to the mesh's
// extent (0..200 units: 21 nodes a side), marks the heights changed and
// runs the visibility heightmap's calls around the clip.
TEST_F(ClipOverRealLand, ClipHeightmapCutsTheHeightsToTheMesh) {
  eHeightmap* heights = Land().GetHeightmap();
  ASSERT_NE(heights, nullptr);
  heights->Grow(tPoint2<int>(20, 20), tPoint2<int>(10, 10), false);
  ASSERT_EQ(heights->GetLevel(0).grid.Width(), 40);
  int released = 0;
  int rebuilt = 0;
  SceneEditor::Services::Perception().releaseVisibility.Bind([&released] { ++released; });
  SceneEditor::Services::Perception().rebuildVisibility.Bind([&rebuilt] { ++rebuilt; });
  CoreTests::eConsoleLines debug({"con_debugs"});
  SceneEditor::ClipHeightmap();
  SceneEditor::Services::Perception().releaseVisibility.Unbind();
  SceneEditor::Services::Perception().rebuildVisibility.Unbind();
  EXPECT_EQ(debug.Count("Heightmap clipped ok."), 1);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(rebuilt, 1);
  EXPECT_EQ(heights->GetLevel(0).grid.Width(), 21);
  EXPECT_EQ(heights->GetLevel(0).grid.Height(), 21);
  EXPECT_EQ(HeightAt(5, 5), 3);
  EXPECT_NE(Land().changedFlags & SceneEditor::eLandContext::kChangedHeights, 0u);
  // The first camera clip region takes the rebuilt territory's bounds.
  const eTerritory* territory = Scene::GetCurrentTerritory();
  ASSERT_NE(territory, nullptr);
  const Box2& world = Scene::Clippers().front()->world;
  EXPECT_EQ(world.min.x, territory->GetBounds().min.x);
  EXPECT_EQ(world.max.x, territory->GetBounds().max.x);
  EXPECT_GT(world.max.x, world.min.x);
}

}  // namespace LandBarTests
