// Edits of the map's land made outside brush strokes, on a real level (the
// land save tests' map "test"): each is either an undoable operation in the
// history or marks the map changed beside it, so that the modified mark
// shows and leaving asks to save it; and the land files follow on the next
// save.
#include <gtest/gtest.h>

#include <string>

#include "editor/control/scene_control.h"
#include "editor/history.h"
#include "editor/land/height_tool_bar.h"
#include "editor/land/land_context.h"
#include "editor/land/land_create_info.h"
#include "editor/land/land_editor.h"
#include "editor/land/land_operation.h"
#include "editor/land/terrain_tool_bar.h"
#include "editor/land/texture_tool.h"
#include "editor/tests/land_meshes.h"
#include "editor/tests/real_land_fixture.h"
#include "gui/dialog_factory.h"
#include "gui/tests/widget_test_support.h"
#include "gui/widgets/input_line.h"
#include "io/memory_stream.h"
#include "render/material/two_texture_materials.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"

namespace LandSaveTests {

namespace {

using SceneEditor::eLandEditor;
namespace History = SceneEditor::History;

class LandMapEditsTest : public LandSaveTest {
 protected:
  void SetUp() override {
    LandSaveTest::SetUp();
    if (HasFatalFailure()) return;
    eSceneControl::SetCurrent(eLandEditor::kModeName);
    ASSERT_EQ(eSceneControl::Current(), editor_);
  }
  void TearDown() override {
    eSceneControl::SetCurrent(eTag());
    LandSaveTest::TearDown();
  }
  template <class T>
  T* MakeBar(const char* name) {
    auto* bar = dynamic_cast<T*>(GUI::CreateDialog(name, desktop_));
    EXPECT_NE(bar, nullptr);
    return bar;
  }
  static void Notify(eDialog& bar, int32_t command) {
    eDialog::eNotifyInfo info;
    info.command = command;
    bar.OnNotify(info);
  }
};

// Each edit leaves the map unclean (the modified mark, the question before
// leaving); one that changes nothing leaves it clean.
TEST_F(LandMapEditsTest, EditsOutsideStrokesMarkTheMapChanged) {
  enum eEdit { kClip, kWater, kSameWater, kNewLand };
  const struct {
    const char* name;
    eEdit edit;
    bool changes;
  } cases[] = {
      {"Clip heightmap", kClip, true},
      {"water altitude", kWater, true},
      {"the same water altitude again", kSameWater, false},
      {"new landscape", kNewLand, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reload();
    ASSERT_TRUE(History::IsClean(History::kKindMap));
    const float level = Scene::GetCurrentTerritory()->GetWaterLevel();
    auto* bar = MakeBar<SceneEditor::eLE_HeightToolBar>("se_le_height");
    ASSERT_NE(bar, nullptr);
    switch (c.edit) {
      case kClip:
        Notify(*bar, SceneEditor::eLE_HeightToolBar::kCommandClip);
        break;
      case kWater:
      case kSameWater:
        // Typed and committed: another level, or the one the map has.
        bar->water->SetText(c.edit == kWater ? std::to_string(static_cast<int>(level) + 12) : bar->water->GetCaption());
        bar->water->RaiseNotify(7);
        EXPECT_EQ(Scene::GetCurrentTerritory()->GetWaterLevel(), c.edit == kWater ? level + 12.0f : level);
        break;
      case kNewLand:
        editor_->CreateLand(SceneEditor::eLandCreateInfo());
        break;
    }
    EXPECT_EQ(History::IsClean(History::kKindMap), !c.changes);
    // Saved, the map is clean again.
    Manager().SaveMap("");
    EXPECT_TRUE(History::IsClean(History::kKindMap));
  }
}

// The terrain bar's "Texture Fill" (confirmed) is one land stroke of the
// terrain tool over the whole territory: the cells under the land take the
// kinds of its texture, the heights are marked for the save, and one undo
// gives the land heightmap and the territory their kinds back.
TEST_F(LandMapEditsTest, TextureFillIsOneUndoableLandStroke) {
  (void)Put("set/interaction_terrain/terrains.set", SceneTests::kTerrainsSet);
  (void)Put("set/interaction_terrain/textures.set", SceneTests::kTexturesSet);
  (void)Put("texture/land/grass.tga", GuiTests::MakeArgbTga(4, 4, [](int, int) { return 0xFF808080u; }));
  IO::Repository::Mount("resource/texture/", "resource/texture/");
  // The level's land drawn with the grass texture, every vertex's alpha
  // full (texture 0).
  tRef<eBigMesh> mesh = LandTests::FlatMesh(10, 20.0f);
  for (eMultiMesh::eSubMesh& sub : mesh->subMeshes) {
    sub.material = tRef<Render::eMaterial>(
        new Render::eTwoTextureBlendMaterial("/texture/land/grass", std::string()), kAdoptRef);
    sub.info->flags |= SceneEditor::eLE_TextureTool::kLandMaterialFlags | SceneEditor::eLE_TextureTool::kOneTextureFlag;
  }
  IO::eMemoryStream bytes(4096);
  mesh->WriteBody(bytes);
  (void)Put("map/test/map.ply", LandFileBytes(bytes));
  Reload();
  const uint8_t grass = Scene::GetTerrainFXId(eTag("grass"));
  ASSERT_NE(grass, 0);
  eHeightmap& land = *Land().GetHeightmap();
  eHeightmap& territory = *Scene::GetCurrentTerritory()->GetHeightmap();
  const eHeightmap::eCell before = *land.GetCell(0, 5, 5);
  ASSERT_NE(before.GetFX(), grass);

  auto* bar = MakeBar<SceneEditor::eLE_TerrainToolBar>("se_le_terrain");
  ASSERT_NE(bar, nullptr);
  Notify(*bar, SceneEditor::eLE_TerrainToolBar::kCommandFillConfirmed);
  ASSERT_EQ(History::GetCount(), 1u);
  const auto* operation = dynamic_cast<const History::eOperationLand*>(History::GetOperation(0));
  ASSERT_NE(operation, nullptr);
  EXPECT_EQ(operation->description, ": height ");
  EXPECT_NE(Land().changedFlags & SceneEditor::eLandContext::kChangedHeights, 0u);
  EXPECT_FALSE(History::IsClean(History::kKindMap));
  EXPECT_EQ(land.GetCell(0, 5, 5)->GetFX(), grass);
  EXPECT_EQ(territory.GetCellAt(Vec3(55, 55, 0), 0).GetFX(), grass);

  History::Undo();
  EXPECT_EQ(land.GetCell(0, 5, 5)->GetFX(), before.GetFX());
  EXPECT_EQ(Scene::GetCurrentTerritory()->GetHeightmap()->GetCellAt(Vec3(55, 55, 0), 0).GetFX(), before.GetFX());
  History::Redo();
  EXPECT_EQ(Land().GetHeightmap()->GetCell(0, 5, 5)->GetFX(), grass);
}

}  // namespace

}  // namespace LandSaveTests
