// The grass tool's bar over the GUI test desktop with the grass patterns of
// the scene's grass tests ("meadow", "reeds") and the terrain mode current.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventable.h"
#include "editor/control/scene_control.h"
#include "editor/land/grass_tool.h"
#include "editor/land/grass_tool_bar.h"
#include "editor/land/land_editor.h"
#include "entity/entity.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/listbox.h"
#include "render/video_settings.h"
#include "scene/play_flag.h"
#include "scene/grass/grass.h"
#include "scene/tests/grass_test_support.h"

namespace LandTests {

using SceneEditor::eLandEditor;
using SceneEditor::eLE_GrassToolBar;

class GrassToolBarTest : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutScrollerPictures();
    SceneTests::LoadGrassSet(SceneTests::kGrassSet);
    eSceneControl::SetCurrent(eLandEditor::kModeName);
    editor_ = dynamic_cast<eLandEditor*>(eSceneControl::Current());
    ASSERT_NE(editor_, nullptr);
    keptBias_ = Render::VideoSettings().mipBias;
    Render::VideoSettings().mipBias = 0.75f;
    bar_ = dynamic_cast<eLE_GrassToolBar*>(GUI::CreateDialog("se_le_grass", desktop_));
    ASSERT_NE(bar_, nullptr);
  }
  void TearDown() override {
    Render::VideoSettings().mipBias = keptBias_;
    Scene::Grass::SetEditingView(false);
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(eLandEditor::kModeName));
    eWidgetTest::TearDown();
  }
  SceneEditor::eLE_GrassTool& Tool() {
    return *static_cast<SceneEditor::eLE_GrassTool*>(editor_->GetTool(eLandEditor::kToolGrass));
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (const eListboxItem* item : bar_->GetList()->GetItems()) rows.push_back(item->GetCaption());
    return rows;
  }

  SceneTests::eGrassDescriptions descriptions_{"tuft", "reed"};
  eLandEditor* editor_ = nullptr;
  eLE_GrassToolBar* bar_ = nullptr;
  float keptBias_ = 0.0f;
};

// The list names the patterns in order; the bar starts disabled with the
// first row chosen, and choosing a row makes it the brush's pattern.
TEST_F(GrassToolBarTest, TheListChoosesThePatternThatTheBrushPlants) {
  EXPECT_EQ(Rows(), (std::vector<std::string>{"meadow", "reeds"}));
  EXPECT_FALSE(bar_->flags & eDialog::kEnabled);
  EXPECT_EQ(bar_->GetList()->selection, 0);
  EXPECT_EQ(Tool().pattern, 0);
  bar_->GetList()->Select(1);
  EXPECT_EQ(Tool().pattern, 1);
  // A pick elsewhere shows the picked pattern's row.
  Tool().pattern = 0;
  bar_->OnLandEvent(eLandEditor::kCodePicked);
  EXPECT_EQ(bar_->GetList()->selection, 0);
  EXPECT_EQ(Tool().pattern, 0);
}

// Shown: grass drawn for editing and the mip bias at -10; hidden: the video
// setting's own bias again and the ordinary grass view.
TEST_F(GrassToolBarTest, TheMipBiasIsMinusTenWhileTheBarIsShown) {
  bar_->OnLandEvent(eLandEditor::kCodeBarShown);
  EXPECT_EQ(Render::VideoSettings().mipBias, -10.0f);
  EXPECT_TRUE(Scene::Grass::IsEditingView());
  bar_->OnLandEvent(eLandEditor::kCodeBarHidden);
  EXPECT_EQ(Render::VideoSettings().mipBias, 0.75f);
  EXPECT_FALSE(Scene::Grass::IsEditingView());
}

// The mode's "cmUpdateLMBar" reaches the bar only in the map editor and
// only when its mask names the grass tool (5).
TEST_F(GrassToolBarTest, TheBarHearsTheModeOnlyInTheEditorAndForItsTool) {
  const struct {
    bool editor;
    int32_t mask;
    bool heard;
  } cases[] = {{false, 1 << 5, false}, {true, 1 << 4, false}, {true, 1 << 5, true}, {true, 255, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    Scene::SetManagerProbe(c.editor ? [](Scene::eManagerFacts& facts) {
      facts.modeName = "editor";
      return true;
    } : Scene::eManagerProbe{});
    Render::VideoSettings().mipBias = 0.75f;
    editor_->RaiseUpdate(c.mask, eLandEditor::kCodeBarShown);
    EXPECT_EQ(Render::VideoSettings().mipBias, c.heard ? -10.0f : 0.75f);
    EXPECT_EQ(Scene::Grass::IsEditingView(), c.heard);
    Scene::Grass::SetEditingView(false);
  }
  Scene::SetManagerProbe(nullptr);
}

}  // namespace LandTests
