// The texture tool's bar over the GUI test desktop with the terrain mode
// current and a flat land of the terrain fixture bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/control/scene_control.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/land/texture_tool.h"
#include "editor/land/texture_tool_bar.h"
#include "editor/tests/land_meshes.h"
#include "entity/game_entity/game_entity.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/scroller.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "render/tests/image_files.h"
#include "testsupport/io/memory_storage.h"

namespace LandTests {

using SceneEditor::eLandEditor;
using SceneEditor::eLE_TextureToolBar;

class TextureToolBarTest : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutScrollerPictures();
    IoTests::PutMemoryFile("resource/texture/common/checker.dds", RenderTests::MakeDds(4, 4, 1, 0));
    eSceneControl::SetCurrent(eLandEditor::kModeName);
    editor_ = dynamic_cast<eLandEditor*>(eSceneControl::Current());
    ASSERT_NE(editor_, nullptr);
    mesh_ = FlatMesh(4, 20.0f);
    land_ = tRef<eGameEntity>(new eGameEntity(), kAdoptRef);
    SceneEditor::LandContext().Clear();
    SceneEditor::LandContext().landEntity = land_.Get();
    SceneEditor::LandContext().bigMesh = mesh_.Get();
    bar_ = dynamic_cast<eLE_TextureToolBar*>(GUI::CreateDialog("se_le_texture", desktop_));
    ASSERT_NE(bar_, nullptr);
  }
  void TearDown() override {
    SceneEditor::LandContext().Clear();
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(eLandEditor::kModeName));
    eWidgetTest::TearDown();
  }
  SceneEditor::eLE_TextureTool& Tool() {
    return *static_cast<SceneEditor::eLE_TextureTool*>(editor_->GetTool(eLandEditor::kToolTexture));
  }
  void Command(int32_t command) {
    eDialog::eNotifyInfo info;
    info.command = command;
    bar_->OnNotify(info);
  }
  std::vector<std::string> Hints() const {
    std::vector<std::string> hints;
    for (const eListboxItem* item : bar_->GetList()->GetItems()) hints.push_back(item->GetHintText());
    return hints;
  }

  eLandEditor* editor_ = nullptr;
  eLE_TextureToolBar* bar_ = nullptr;
  tRef<eBigMesh> mesh_;
  tRef<eGameEntity> land_;
};

// Rows sorted by their text, the current layer's selected; choosing a row
// makes its layer current and shows the panel.
TEST_F(TextureToolBarTest, RowsAreSortedAndChooseTheLayer) {
  Tool().AppendLayer("/texture/land/sand", "/texture/land/rock");
  Tool().AppendLayer("/texture/land/grass.tga", "");
  Tool().current = 0;
  bar_->RefreshList();
  EXPECT_EQ(Hints(), (std::vector<std::string>{"grass - ", "sand - rock"}));
  EXPECT_EQ(bar_->GetRowLayers(), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(bar_->GetList()->selection, 1);
  EXPECT_TRUE(bar_->GetPanel()->flags & eDialog::kVisible);
  bar_->GetList()->Select(0);
  EXPECT_EQ(Tool().current, 1);
}

// Deleting the only layer leaves none current and hides the panel.
TEST_F(TextureToolBarTest, DeletingTheOnlyLayerHidesThePanel) {
  Tool().AppendLayer("/texture/land/grass", "/texture/land/sand");
  bar_->RefreshList();
  Command(eLE_TextureToolBar::kCommandDelete);
  EXPECT_EQ(Tool().current, -1);
  EXPECT_TRUE(Tool().layers.empty());
  EXPECT_FALSE(bar_->GetPanel()->flags & eDialog::kVisible);
  EXPECT_EQ(bar_->GetList()->ItemCount(), 0);
}

// Swap exchanges the two names without their extension; the slider sets
// the opacity; "Add" copies the current layer's names.
TEST_F(TextureToolBarTest, SwapSliderAndAdd) {
  Tool().AppendLayer("/texture/land/grass.tga", "/texture/land/sand.dds");
  bar_->RefreshList();
  Command(eLE_TextureToolBar::kCommandSwap);
  EXPECT_EQ(Tool().layers[0].textures[0], "/texture/land/sand");
  EXPECT_EQ(Tool().layers[0].textures[1], "/texture/land/grass");
  bar_->GetSlider()->SetValue(70);
  EXPECT_FLOAT_EQ(Tool().opacity, 0.3f);
  Command(eLE_TextureToolBar::kCommandAdd);
  ASSERT_EQ(Tool().layers.size(), 2u);
  EXPECT_EQ(Tool().layers[1].textures[0], "/texture/land/sand");
  EXPECT_EQ(bar_->GetList()->ItemCount(), 2);
}

// A map without a mesh file: the designer is told, nothing changes, the
// editor goes on.
TEST_F(TextureToolBarTest, ImportingAMapWithoutAMeshSaysSo) {
  Tool().AppendLayer("/texture/land/grass", "");
  bar_->RefreshList();
  bar_->ImportFrom("nowhere");
  eMessageBox* box = nullptr;
  for (eDialog* child : desktop_->GetChildren()) {
    if (auto* found = dynamic_cast<eMessageBox*>(child)) box = found;
  }
  ASSERT_NE(box, nullptr);
  std::string text;
  for (const eDialog* child : box->GetChildren()) {
    if (dynamic_cast<const eStaticText*>(child)) text += child->GetCaption();
  }
  EXPECT_NE(text.find("no mesh"), std::string::npos) << text;
  EXPECT_EQ(Tool().layers.size(), 1u);
}

}  // namespace LandTests
