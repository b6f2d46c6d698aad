// The new landscape: the setup's parameters and checks, the setup's dialog
// loop on the land editor bar, and the land CreateLand builds over a loaded
// level.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/error.h"
#include "dda/param_hints.h"
#include "dda/path.h"
#include "dda/server.h"
#include "dda/value.h"
#include "dda/value_list.h"
#include "editor/land/land_bars.h"
#include "editor/land/land_context.h"
#include "editor/land/land_create_info.h"
#include "editor/land/land_editor.h"
#include "editor/land/terrain_tool.h"
#include "editor/land/texture_tool.h"
#include "editor/services.h"
#include "editor/tests/lattice_checker.h"
#include "editor/tests/real_land_fixture.h"
#include "gui/dda/server_box.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/standard_boxes.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "render/camera.h"
#include "scene/camera/clip_regions.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "view/big_mesh/big_mesh_modifier.h"

namespace {

using SceneEditor::eLandCreateInfo;

TEST(LandCreateInfo, MapSizesReadAsTwoNumbers) {
  const struct {
    const char* text;
    float x, y;
  } cases[] = {
      {"200x200", 200, 200}, {"200,5x300", 200.5f, 300}, {"4x400", 4, 400}, {"  12 * 7.5 m", 12, 7.5f}, {"x", 0, 0}};
  for (const auto& c : cases) {
    const Vec2 size = SceneEditor::ReadMapSize(c.text);
    EXPECT_FLOAT_EQ(size.x, c.x) << c.text;
    EXPECT_FLOAT_EQ(size.y, c.y) << c.text;
  }
  eLandCreateInfo info;
  EXPECT_FLOAT_EQ(info.GetSide(), 2.2f);
  EXPECT_FLOAT_EQ(info.GetAngle(), 90.0f);
  EXPECT_FLOAT_EQ(info.GetTextureSize(), 15.0f);
  info.triangle = 1;
  info.side = 3;
  EXPECT_FLOAT_EQ(info.GetAngle(), 60.0f);
  EXPECT_FLOAT_EQ(info.GetSide(), 1.7f);
}

class LandCreate : public LandSaveTests::LandSaveTest {
 protected:
  void SetUp() override {
    LandSaveTests::LandSaveTest::SetUp();
    if (HasFatalFailure()) return;
    SceneEditor::Services::Pathfinding().releaseNetworks.Bind([this] { calls_.push_back("release"); });
    SceneEditor::Services::Pathfinding().createNetworks.Bind([this] { calls_.push_back("create"); });
    info_.bitmap = "/interface/test/check_00";
  }
  void TearDown() override {
    SceneEditor::Services::Pathfinding().releaseNetworks.Unbind();
    SceneEditor::Services::Pathfinding().createNetworks.Unbind();
    LandSaveTests::LandSaveTest::TearDown();
  }
  // The land's mesh without faces, as a new map has it.
  void EmptyTheMesh() {
    eBigMeshModifier modifier;
    modifier.SetMesh(Land().bigMesh);
    modifier.ClearMesh();
  }

  std::vector<std::string> calls_;
  eLandCreateInfo info_;
};

TEST_F(LandCreate, TheChecksNameEveryFailedItem) {
  const struct {
    const char* size;
    const char* texture;
    const char* bitmap;
    const char* message;
  } cases[] = {
      {"200x200", "15 m", "/interface/test/check_00", ""},
      {"4x400", "15 m", "/interface/test/check_00", "Invalid parameters:\n - map size"},
      {"5x5", "0 m", "/interface/test/check_00", "Invalid parameters:\n - texture side"},
      {"200x200", "15 m", "/interface/test/none", "Invalid parameters:\n - texture bitmap"},
      {"x", "-", "", "Invalid parameters:\n - map size\n - texture side\n - texture bitmap"},
      // Numbers past the float range: no land of endless size.
      {"1e39x200", "15 m", "/interface/test/check_00", "Invalid parameters:\n - map size"},
      {"200x200", "1e39 m", "/interface/test/check_00", "Invalid parameters:\n - texture side"},
  };
  for (const auto& c : cases) {
    info_.mapSize = c.size;
    info_.textureSize = c.texture;
    info_.bitmap = c.bitmap;
    EXPECT_EQ(SceneEditor::CheckLandCreateInfo(info_), c.message) << c.size << " " << c.texture << " " << c.bitmap;
  }
}

// A new 200 x 200 m map: a flat level-0 lattice from (-2000, -2000) to
// (2000, 2000), both heightmaps under it, the clip region and the camera on
// it, the path networks made anew; saved and loaded again it is the same.
TEST_F(LandCreate, AnEmptyMeshGetsTheWholeLandscape) {
  EmptyTheMesh();
  eCamera::Perspective().SetPosition(Vec3(500.0f, 500.0f, 0.0f));
  Land().changedFlags = 0;
  editor_->CreateLand(info_);
  ASSERT_TRUE(Land().IsBound());
  eBigMesh& mesh = *Land().bigMesh;
  EXPECT_FLOAT_EQ(mesh.basis.edge1.x, 44.0f);
  EXPECT_FLOAT_EQ(mesh.basis.edge2.y, -44.0f);
  EXPECT_LE(mesh.bounds.min.x, -2000.0f);
  EXPECT_LE(mesh.bounds.min.y, -2000.0f);
  EXPECT_GE(mesh.bounds.max.x, 2000.0f);
  EXPECT_GE(mesh.bounds.max.y, 2000.0f);
  EXPECT_LT(mesh.bounds.max.x, 2000.0f + 2 * 44.0f);
  // The first clip region's three areas are the map's box.
  const Scene::eClipper& first = *Scene::Clippers().front();
  for (const Box2* area : {&first.world, &first.camera, &first.pather}) {
    EXPECT_EQ(area->min.x, -2000.0f);
    EXPECT_EQ(area->min.y, -2000.0f);
    EXPECT_EQ(area->max.x, 2000.0f);
    EXPECT_EQ(area->max.y, 2000.0f);
  }
  const Vec3 target = eCamera::Perspective().GetTarget();
  EXPECT_EQ(target.x, 0.0f);
  EXPECT_EQ(target.y, 0.0f);
  EXPECT_EQ(calls_, (std::vector<std::string>{"release", "create"}));
  EXPECT_EQ(Land().changedFlags & 3u, 3u);
  // The ground is one layer of the setup's bitmap with its material, and
  // the terrain tool paints the setup's terrain on ground.
  auto& texture =
      dynamic_cast<SceneEditor::eLE_TextureTool&>(*editor_->GetTool(SceneEditor::eLandEditor::kToolTexture));
  ASSERT_EQ(texture.layers.size(), 1u);
  EXPECT_EQ(texture.current, 0);
  EXPECT_EQ(texture.layers[0].textures[0], info_.bitmap);
  EXPECT_EQ(texture.layers[0].textures[1], info_.bitmap);
  EXPECT_GE(texture.layers[0].material, 0);
  auto& terrain =
      dynamic_cast<SceneEditor::eLE_TerrainTool&>(*editor_->GetTool(SceneEditor::eLandEditor::kToolTerrain));
  EXPECT_EQ(terrain.pair.pp, 1);
  EXPECT_EQ(terrain.pair.fx, Scene::GetTerrainFXId(eTag("ground")));
  // The heightmaps reach over the whole map.
  eTerritory* territory = Scene::GetCurrentTerritory();
  ASSERT_NE(territory, nullptr);
  EXPECT_LE(territory->GetBounds().min.x, -2000.0f + 20.0f);
  EXPECT_GE(territory->GetBounds().max.y, 2000.0f - 20.0f);
  const eHeightmap* heights = Land().GetHeightmap();
  ASSERT_NE(heights, nullptr);
  EXPECT_GE(heights->GetLevel(0).grid.Width() * heights->GetLevel(0).cellSize, 4000);

  // Saved and read again: the same faces at the same places.
  std::vector<Vec3> corners;
  for (uint32_t f = 0; f < mesh.GetFaceCount(); ++f) {
    Vec3 t[3];
    mesh.GetTriangle(f, t);
    corners.insert(corners.end(), {t[0], t[1], t[2]});
  }
  ASSERT_TRUE(editor_->Save(true, ""));
  Reload();
  ASSERT_TRUE(Land().IsBound());
  eBigMesh& again = *Land().bigMesh;
  ASSERT_EQ(again.GetFaceCount() * 3, corners.size());
  for (uint32_t f = 0; f < again.GetFaceCount(); ++f) {
    Vec3 t[3];
    again.GetTriangle(f, t);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(t[i].x, corners[3 * f + i].x) << f;
      ASSERT_EQ(t[i].y, corners[3 * f + i].y) << f;
      ASSERT_EQ(t[i].z, corners[3 * f + i].z) << f;
    }
  }
  EXPECT_FLOAT_EQ(again.basis.edge1.x, 44.0f);
  EXPECT_FLOAT_EQ(again.basis.texEdge1.x, 44.0f / 300.0f);
}

// A mesh with faces is only laid out on the new lattice; nothing else.
TEST_F(LandCreate, AMeshWithFacesIsOnlyLaidOutAgain) {
  const Box3 before = Land().bigMesh->bounds;
  info_.side = 4;  // 40 units
  editor_->CreateLand(info_);
  eBigMesh& mesh = *Land().bigMesh;
  EXPECT_FLOAT_EQ(mesh.basis.edge1.x, 40.0f);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(LandTests::CheckLatticeMesh(mesh).fault, "");
  // The old 200 x 200 units are covered by 40-unit cells; the cells whose
  // edge touches the old box take part too (a row on each side at most).
  const uint32_t faces = LandTests::CheckLatticeMesh(mesh).faces;
  EXPECT_GE(faces, 50u);
  EXPECT_LE(faces, 98u);
  EXPECT_LE(mesh.bounds.min.x, before.min.x);
  EXPECT_GE(mesh.bounds.max.x, before.max.x);
  EXPECT_GE(mesh.bounds.min.x, before.min.x - 40.5f);
  EXPECT_LE(mesh.bounds.max.x, before.max.x + 40.5f);
}

// The setup's loop: a new map opens "Setup landscape"; OK with a failed
// check tells it and opens the setup again; Cancel asks, and No opens it
// again while Yes leaves the land empty.
TEST_F(LandCreate, TheSetupReopensUntilItsParametersPassOrTheLandStaysEmpty) {
  SceneEditor::eLandEditorBar* bar = nullptr;
  try {
    bar = dynamic_cast<SceneEditor::eLandEditorBar*>(GUI::CreateDialog("se_land_manager", desktop_));
  } catch (const Error::eCustom& error) {
    FAIL() << error.message;
  }
  ASSERT_NE(bar, nullptr);
  EmptyTheMesh();
  SceneEditor::LandCreateInfo().mapSize = "4x400";
  eEvent newMap;
  newMap.id = SceneEditor::eLandEditorBar::kEventNewMap;
  try {
    eEvent::Send(newMap);
  } catch (const Error::eCustom& error) {
    FAIL() << error.message;
  }
  auto* setup = LastBox<GUI::eDDAServerBox>();
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->GetTitle(), "Setup landscape");
  EXPECT_EQ(SceneEditor::LandCreateInfo().bitmap, "/interface/test/check_00");
  setup->EndDialog(eDialogBox::kOk);
  eMessageBox* message = LastBox<eMessageBox>();
  ASSERT_NE(message, nullptr);
  EXPECT_NE(BoxText(message).find("Invalid parameters:\n - map size"), std::string::npos);
  EXPECT_EQ(BoxText(message).find("texture"), std::string::npos);
  EXPECT_EQ(Land().bigMesh->GetFaceCount(), 0u);
  message->EndDialog(eDialogBox::kOk);
  setup = LastBox<GUI::eDDAServerBox>();
  ASSERT_NE(setup, nullptr);
  // Cancel, then No: the setup again with the values kept.
  setup->EndDialog(eDialogBox::kCancel);
  eConfirmBox* confirm = LastBox<eConfirmBox>();
  ASSERT_NE(confirm, nullptr);
  EXPECT_NE(BoxText(confirm).find("Do you want to work with an empty landscape?"), std::string::npos);
  confirm->EndDialog(6);
  setup = LastBox<GUI::eDDAServerBox>();
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(SceneEditor::LandCreateInfo().mapSize, "4x400");
  // Cancel, then Yes: no setup again, the land stays empty.
  setup->EndDialog(eDialogBox::kCancel);
  confirm = LastBox<eConfirmBox>();
  ASSERT_NE(confirm, nullptr);
  confirm->EndDialog(eDialogBox::kYes);
  EXPECT_EQ(LastBox<GUI::eDDAServerBox>(), nullptr);
  EXPECT_EQ(Land().bigMesh->GetFaceCount(), 0u);
  eEvent::Send(newMap);
  setup = LastBox<GUI::eDDAServerBox>();
  ASSERT_NE(setup, nullptr);
  // A size that passes builds the land.
  SceneEditor::LandCreateInfo().mapSize = "16x16";
  setup->EndDialog(eDialogBox::kOk);
  EXPECT_GT(Land().bigMesh->GetFaceCount(), 0u);
  EXPECT_EQ(calls_, (std::vector<std::string>{"release", "create"}));
  SceneEditor::LandCreateInfo().mapSize = "200x200";
}

// The setup as the designer meets it: its property list and its buttons lie
// inside its window, and a click on Cancel asks while one on OK makes the
// landscape.
TEST_F(LandCreate, TheSetupsButtonsLieInsideItsWindowAndAnswerAClick) {
  SceneEditor::eLandEditorBar* bar = nullptr;
  try {
    bar = dynamic_cast<SceneEditor::eLandEditorBar*>(GUI::CreateDialog("se_land_manager", desktop_));
  } catch (const Error::eCustom& error) {
    FAIL() << error.message;
  }
  ASSERT_NE(bar, nullptr);
  EmptyTheMesh();
  eEvent newMap;
  newMap.id = SceneEditor::eLandEditorBar::kEventNewMap;
  // The rectangle of a dialog on the screen.
  const auto screenRect = [](const eDialog& dialog) {
    const tPoint2<int> from = dialog.ToScreen({0, 0});
    return Rect(from.x, from.y, from.x + dialog.GetSize().x, from.y + dialog.GetSize().y);
  };
  const auto inside = [](const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  };
  for (const char* button : {"cancel", "ok"}) {
    SCOPED_TRACE(button);
    eEvent::Send(newMap);
    auto* setup = LastBox<GUI::eDDAServerBox>();
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(setup->editor, nullptr);
    const Rect window = screenRect(*setup);
    EXPECT_TRUE(inside(screenRect(*setup->editor), window)) << "the property list";
    eDialog* pressed = setup->FindByPath(button);
    ASSERT_NE(pressed, nullptr);
    const Rect face = screenRect(*pressed);
    EXPECT_TRUE(inside(face, window)) << face.left << "," << face.top << " in " << window.right << "," << window.bottom;
    Click((face.left + face.right) / 2, (face.top + face.bottom) / 2);
    if (std::string(button) == "cancel") {
      eConfirmBox* confirm = LastBox<eConfirmBox>();
      ASSERT_NE(confirm, nullptr) << "Cancel asks";
      EXPECT_EQ(LastBox<GUI::eDDAServerBox>(), nullptr);
      confirm->EndDialog(eDialogBox::kYes);
      EXPECT_EQ(Land().bigMesh->GetFaceCount(), 0u);
    } else {
      EXPECT_EQ(LastBox<GUI::eDDAServerBox>(), nullptr);
      EXPECT_GT(Land().bigMesh->GetFaceCount(), 0u) << "OK makes the landscape";
    }
  }
}

}  // namespace

namespace {

// The property window's view of the create info: its paths and their lists.
TEST(LandCreateInfo, ThePropertiesAndTheirLists) {
  eLandCreateInfo info;
  const struct {
    const char* path;
    std::string value;
  } texts[] = {{"texture/size", "15 m"}, {"terrain", "ground"}, {"mapSize", "200x200"}, {"texture/bitmap", ""}};
  for (const auto& t : texts) {
    DDA::eValue value;
    ASSERT_TRUE(DDA::Get(info, DDA::ePath(t.path), value, &typeid(std::string))) << t.path;
    EXPECT_STREQ(value.UnpackStr(&typeid(std::string)), t.value.c_str()) << t.path;
  }
  DDA::eValue side;
  side.Set<int32_t>(9);
  ASSERT_TRUE(DDA::Set(info, DDA::ePath("polygon/side"), side, &typeid(int32_t)));
  EXPECT_FLOAT_EQ(info.GetSide(), 5.0f);
  DDA::eValue triangle;
  triangle.Set<int32_t>(1);
  ASSERT_TRUE(DDA::Set(info, DDA::ePath("polygon/triangle"), triangle, &typeid(int32_t)));
  EXPECT_FLOAT_EQ(info.GetAngle(), 60.0f);
  // The angles' list: "90", "60".
  DDA::eParamHints hints;
  hints.SetListFunction("GetPolygonAngles", 0);
  const DDA::eBrowseItems& angles = DDA::GetValueList(hints, 0);
  ASSERT_EQ(angles.Size(), 2u);
  EXPECT_STREQ(angles.Text(0), "90");
  EXPECT_STREQ(angles.Text(1), "60");
}

}  // namespace
