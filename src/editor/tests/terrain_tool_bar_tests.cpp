// The terrain type tool's bar over the GUI test desktop with the built-in
// terrain kinds and the terrain mode current.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/control/scene_control.h"
#include "editor/land/height_tool_bar.h"
#include "editor/land/land_editor.h"
#include "editor/land/terrain_tool.h"
#include "editor/land/terrain_tool_bar.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/listbox.h"
#include "gui/widgets/standard_boxes.h"
#include "gui/widgets/static_text.h"
#include "gui/widgets/value_lists.h"
#include "render/tests/image_files.h"
#include "scene/draw/draw_services.h"
#include "scene/terrain/terrain_types.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/io/memory_storage.h"

namespace LandTests {

using SceneEditor::eLandEditor;
using SceneEditor::eLE_TerrainToolBar;

class TerrainToolBarTest : public GuiTests::eWidgetTest {
 protected:
  void SetUp() override {
    eWidgetTest::SetUp();
    GuiTests::PutScrollerPictures();
    // Pictures the confirm box needs stand in as the checker.
    IoTests::PutMemoryFile("resource/texture/common/checker.dds", RenderTests::MakeDds(4, 4, 1, 0));
    IoTests::PutMemoryFile("resource/set/interaction_terrain/terrains.set", SceneTests::kTerrainsSet);
    IoTests::PutMemoryFile("resource/set/interaction_terrain/textures.set", SceneTests::kTexturesSet);
    Scene::LoadTerrainTypes();
    eSceneControl::SetCurrent(eLandEditor::kModeName);
    editor_ = dynamic_cast<eLandEditor*>(eSceneControl::Current());
    ASSERT_NE(editor_, nullptr);
    bar_ = dynamic_cast<eLE_TerrainToolBar*>(GUI::CreateDialog("se_le_terrain", desktop_));
    ASSERT_NE(bar_, nullptr);
  }
  void TearDown() override {
    SceneEditor::SetTerrainDisplayMode(0);
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(eLandEditor::kModeName));
    Scene::ClearTerrainTypes();
    eWidgetTest::TearDown();
  }
  SceneEditor::eLE_TerrainTool& Tool() {
    return *static_cast<SceneEditor::eLE_TerrainTool*>(editor_->GetTool(eLandEditor::kToolTerrain));
  }
  static std::vector<std::string> Rows(const eListbox& list) {
    std::vector<std::string> rows;
    for (const eListboxItem* item : list.GetItems()) rows.push_back(item->GetCaption());
    return rows;
  }

  eLandEditor* editor_ = nullptr;
  eLE_TerrainToolBar* bar_ = nullptr;
};

// The PP rows are the dry kinds, then "water", each after the swatch's
// room; the FX rows those allowed on the chosen kind; choosing rows sets the
// tool's pair.
TEST_F(TerrainToolBarTest, TheListsChooseThePair) {
  std::vector<eTag> names;
  Scene::ListTerrainPPNames(names);
  ASSERT_FALSE(names.empty());
  const std::vector<std::string> rows = Rows(*bar_->GetPPList());
  ASSERT_EQ(rows.size(), names.size());
  EXPECT_EQ(rows.back(), "<x(20)>water");
  EXPECT_EQ(bar_->GetPPIds().back(), Scene::kWaterPP);
  EXPECT_EQ(bar_->GetPPIds()[static_cast<size_t>(bar_->GetPPList()->selection)], 1);
  std::vector<eTag> fx;
  Scene::ListTerrainFXNames(fx, eTag("ground"));
  EXPECT_EQ(Rows(*bar_->GetFXList()).size(), fx.size());
  ASSERT_FALSE(fx.empty());
  EXPECT_EQ(Tool().pair.pp, 1);
  // Another FX row.
  bar_->GetFXList()->Select(bar_->GetFXList()->ItemCount() - 1);
  EXPECT_EQ(Tool().pair.fx, bar_->GetFXIds().back());

  bar_->GetPPList()->Select(bar_->GetPPList()->ItemCount() - 1);
  EXPECT_EQ(Tool().pair.pp, Scene::kWaterPP);
  fx.clear();
  Scene::ListTerrainFXNames(fx, eTag("water"));
  EXPECT_EQ(Rows(*bar_->GetFXList()).size(), fx.size());
  // No FX kind lies on water here: FX 0, which paints the PP alone.
  EXPECT_TRUE(fx.empty());
  EXPECT_EQ(Tool().pair.fx, 0);

  // A pick shows the picked kinds' rows; an FX kind not allowed there gives
  // the first FX row.
  bar_->GetPPList()->Select(0);
  const uint8_t lastFx = bar_->GetFXIds().back();
  Tool().pair = Scene::eTerrainKind{Scene::kWaterPP, 0};
  bar_->OnLandEvent(eLandEditor::kCodePicked);
  EXPECT_EQ(bar_->GetPPList()->selection, bar_->GetPPList()->ItemCount() - 1);
  Tool().pair = Scene::eTerrainKind{1, lastFx};
  bar_->OnLandEvent(eLandEditor::kCodePicked);
  EXPECT_EQ(bar_->GetPPIds()[static_cast<size_t>(bar_->GetPPList()->selection)], 1);
  EXPECT_EQ(bar_->GetFXList()->selection, bar_->GetFXList()->ItemCount() - 1);
  EXPECT_EQ(Tool().pair, (Scene::eTerrainKind{1, lastFx}));
}

// "Texture Fill" asks first; the scene shows the kinds while the bar is
// shown.
TEST_F(TerrainToolBarTest, TextureFillAsksAndTheOverlayFollowsTheBar) {
  eDialog::eNotifyInfo fill;
  fill.command = eLE_TerrainToolBar::kCommandFill;
  bar_->OnNotify(fill);
  eConfirmBox* box = nullptr;
  for (eDialog* child : desktop_->GetChildren()) {
    if (auto* found = dynamic_cast<eConfirmBox*>(child)) box = found;
  }
  ASSERT_NE(box, nullptr);
  std::string text;
  for (const eDialog* child : box->GetChildren()) {
    if (dynamic_cast<const eStaticText*>(child)) text += child->GetCaption();
  }
  EXPECT_EQ(text, eLE_TerrainToolBar::kFillQuestion);

  bar_->OnLandEvent(eLandEditor::kCodeBarShown);
  EXPECT_EQ(Scene::EditorDrawCalls().getLandDisplayMode(), 3);
  bar_->OnLandEvent(eLandEditor::kCodeBarHidden);
  EXPECT_EQ(Scene::EditorDrawCalls().getLandDisplayMode(), 0);
}

// Swatch colours from the key tree, decimal or hexadecimal; grey without.
TEST_F(TerrainToolBarTest, RowColoursComeFromTheKeyTree) {
  GuiTests::LoadKeyTree("{registry {editor {pp_colors {ground \"0xff00ff00\"} {swamp \"255\"}}}}");
  EXPECT_EQ(SceneEditor::TerrainRowColour("editor/pp_colors", "ground"), 0xFF00FF00u);
  EXPECT_EQ(SceneEditor::TerrainRowColour("editor/pp_colors", "swamp"), 255u);
  EXPECT_EQ(SceneEditor::TerrainRowColour("editor/pp_colors", "rock"), 0xFF606060u);
}

}  // namespace LandTests

namespace LandTests {

// The value lists property editors name: a known kind's row gets the swatch
// room and a swatch; another text stays as it is.
TEST_F(TerrainToolBarTest, TheKindListsDecorateKnownRows) {
  for (const char* list : {"gih_terrain_pp", "gih_terrain_fx"}) {
    const GUI::eListDecorator decorate = GUI::FindListDecorator(list);
    ASSERT_NE(decorate, nullptr) << list;
    eStaticText* known = GUI::CreateStaticText(desktop_, list[12] == 'p' ? "ground" : "grass", tPoint2<int>(0, 0));
    decorate(*known, "");
    EXPECT_EQ(known->GetCaption().substr(0, 7), "<x(20)>") << list;
    EXPECT_EQ(known->GetChildren().size(), 1u) << list;
    eStaticText* other = GUI::CreateStaticText(desktop_, "-", tPoint2<int>(0, 20));
    decorate(*other, "");
    EXPECT_EQ(other->GetCaption(), "-");
    EXPECT_TRUE(other->GetChildren().empty());
  }
}

}  // namespace LandTests
