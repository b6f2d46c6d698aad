// The land files of a real level: a map "test" whose land entity reads its
// mesh, heightmap and grass from the level's folder, saved through the map
// save as the designer saves it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bone/skeleton.h"
#include "core/console.h"
#include "core/error.h"
#include "core/eventable.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/land/land_save.h"
#include "editor/tests/land_fixture.h"
#include "editor/tests/real_land_fixture.h"
#include "editor/tests/shell_fixture.h"
#include "entity/land/grass_extender.h"
#include "entity/land/land_heightmap_extender.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "scene/files/scene_manager.h"
#include "scene/grass/grass.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/terrain/heightmap.h"
#include "testsupport/core/log_capture.h"
#include "view/big_mesh/big_mesh.h"
#include "view/decal/decal_view.h"

namespace LandSaveTests {

// The land context binds from the loaded level's land entity: the mesh of
// its big poly view, its heightmap and grass extenders.
TEST_F(LandSaveTest, ARealLevelBindsItsLand) {
  SceneEditor::eLandContext& land = Land();
  ASSERT_TRUE(land.IsBound());
  EXPECT_EQ(land.landEntity, Scene::Land());
  ASSERT_NE(land.bigMesh, nullptr);
  EXPECT_EQ(land.bigMesh->GetFaceCount(), 200u);
  ASSERT_NE(land.GetHeightmap(), nullptr);
  EXPECT_EQ(HeightAt(5, 5), 3);
  ASSERT_NE(land.grassExtender, nullptr);
  ASSERT_NE(land.grassExtender->GetGrass(), nullptr);
  EXPECT_NE(land.grassExtender->GetGrass()->GetCell(2, 3) & Scene::Grass::kHasGrass, 0u);
  EXPECT_EQ(land.changedFlags, 0u);
}

// The save on 1034 (the map saved in place), one row per case: which files
// it writes and what it logs on the debug channel.
TEST_F(LandSaveTest, SaveOnMapSave) {
  const struct {
    const char* name;
    uint32_t flags;
    bool force;
    const char* missing;  // a land file the folder lacks
    bool ply, net, grs;
  } cases[] = {
      {"clean", 0, false, nullptr, false, false, false},
      {"forced", 0, true, nullptr, true, true, true},
      {"mesh changed", 1, false, nullptr, true, true, false},
      {"heights changed", 2, false, nullptr, true, true, false},
      {"grass changed", 4, false, nullptr, false, false, true},
      {"no map.net", 0, false, "map.net", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Mark();
    if (c.missing) IO::Repository::DeletePath(eResourceName(std::string("/map/test/") + c.missing));
    Land().changedFlags = c.flags;
    CoreTests::eConsoleLines debug({"con_debugs"});
    if (c.force) {
      EXPECT_TRUE(editor_->Save(true, ""));
    } else {
      Manager().SaveMap("");
    }
    EXPECT_EQ(Written("map.ply"), c.ply);
    EXPECT_EQ(Written("map.net"), c.net);
    EXPECT_EQ(Written("map.grs"), c.grs);
    EXPECT_EQ(debug.Count("Mesh is saved"), c.ply ? 1 : 0);
    EXPECT_EQ(debug.Count("Heightmap is saved"), c.net ? 1 : 0);
    EXPECT_EQ(Land().changedFlags, 0u);
  }
}

// A saved game's save flag (0x20) keeps every land file as it was, even with
// the land changed.
TEST_F(LandSaveTest, ASavedGameWritesNoLandFile) {
  Mark();
  Land().changedFlags = 7;
  Scene::Record().saveFlags = 0x20;
  eEvent saved;
  saved.id = Scene::kEventMapSaved;
  eEvent::Send(saved);
  Scene::Record().saveFlags = 0;
  EXPECT_FALSE(Written("map.ply"));
  EXPECT_FALSE(Written("map.net"));
  EXPECT_FALSE(Written("map.grs"));
  EXPECT_EQ(Land().changedFlags, 7u);
}

// A land with a patch on its mesh is never written: its files come from the
// source level when one is named, else the designer is told and the land
// stays changed.
TEST_F(LandSaveTest, APatchedLandIsCopiedOrNotSaved) {
  (void)Put("map/other/map.ply", "other mesh");
  (void)Put("map/other/map.net", "other heights");
  Remount();
  Mark();
  Land().changedFlags = 3;
  SceneEditor::SetLandPatchedForTests([] { return true; });
  {
    SCOPED_TRACE("no source");
    const CoreTests::eWarnings warnings;
    EXPECT_FALSE(editor_->Save(false, ""));
    EXPECT_EQ(warnings.Count("Land was patched after modification. Land is NOT SAVED!"), 1);
    EXPECT_FALSE(Written("map.ply"));
    EXPECT_FALSE(Written("map.net"));
    EXPECT_EQ(Land().changedFlags, 3u);
    auto* box = LastBox<eMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(BoxText(box).find("Land is NOT SAVED!"), std::string::npos);
  }
  {
    SCOPED_TRACE("the current level as source");
    EXPECT_FALSE(editor_->Save(false, "test"));
    EXPECT_FALSE(Written("map.ply"));
  }
  {
    SCOPED_TRACE("another level as source");
    CoreTests::eConsoleLines debug({"con_debugs"});
    EXPECT_TRUE(editor_->Save(false, "other"));
    EXPECT_EQ(folder_.Read("resource/map/test/map.ply"), "other mesh");
    EXPECT_EQ(folder_.Read("resource/map/test/map.net"), "other heights");
    EXPECT_EQ(debug.Count("Mesh is copied"), 1);
    EXPECT_EQ(debug.Count("Heightmap is copied"), 1);
    EXPECT_EQ(Land().changedFlags, 3u);
  }
}

// A map saved under a new name takes its land along: the new folder gets
// all three files, and the level's heights, mesh and grass read back.
TEST_F(LandSaveTest, SaveAsWritesTheLandIntoTheNewFolder) {
  Manager().SaveMap("copy");
  EXPECT_FALSE(folder_.Read("resource/map/copy/map.ply").empty());
  EXPECT_FALSE(folder_.Read("resource/map/copy/map.net").empty());
  EXPECT_FALSE(folder_.Read("resource/map/copy/map.grs").empty());
  EXPECT_EQ(folder_.Read("resource/map/copy/map.net"), folder_.Read("resource/map/test/map.net"));
}

// A level saved in place after a change reloads with the change: heights,
// mesh and grass.
TEST_F(LandSaveTest, ALevelSavedInPlaceReloadsTheSame) {
  SceneEditor::eLandContext& land = Land();
  land.GetHeightmap()->GetCell(0, 4, 6)->height = 42;
  {
    Vec3 p = land.bigMesh->GetPosition(12);
    p.z = 17.0f;
    std::memcpy(land.bigMesh->vertexCopy.data() + 12 * 36, &p, sizeof p);
  }
  land.grassExtender->GetGrass()->SetCell(5, 5, Scene::Grass::kHasGrass);
  land.changedFlags = 7;
  Manager().SaveMap("");
  EXPECT_EQ(land.changedFlags, 0u);
  Reload();
  ASSERT_TRUE(Land().IsBound());
  EXPECT_EQ(HeightAt(4, 6), 42);
  EXPECT_EQ(HeightAt(3, 6), 3);
  EXPECT_EQ(Land().bigMesh->GetPosition(12).z, 17.0f);
  EXPECT_EQ(Land().grassExtender->GetGrass()->GetCell(5, 5), Scene::Grass::kHasGrass);
  EXPECT_EQ(Land().grassExtender->GetGrass()->GetCell(2, 3), Scene::Grass::kHasGrass);
}

}  // namespace LandSaveTests

namespace LandSaveTests {

// A land file that cannot be stored fails the map's save, naming the map;
// the land stays changed and the other land file is not touched.
TEST_F(LandSaveTest, AFailedWriteKeepsTheFlagsAndFailsTheSave) {
  Mark();
  // A folder where the mesh file should go: nothing can be written there.
  IO::Repository::DeletePath(eResourceName("/map/test/map.ply"));
  std::filesystem::create_directories(Disk("map/test/map.ply"));
  Remount();
  Land().changedFlags = 3;
  try {
    // As the map editor saves: a failure is its message, not a crash.
    const Error::eQuietScope quiet;
    Manager().SaveMap("");
    ADD_FAILURE() << "the save succeeded";
  } catch (const Error::eCustom& error) {
    Error::Clear();
    EXPECT_NE(error.message.find("saved without its land"), std::string::npos) << error.message;
  }
  EXPECT_EQ(Land().changedFlags, 3u);
  EXPECT_FALSE(Written("map.net"));
}

}  // namespace LandSaveTests

namespace LandSaveTests {

// Decals lie on the land as it was: a save that writes the mesh sends every
// decal of the scene to be projected again (its placed flag cleared, its
// tree's root flagged), a save that writes nothing leaves them placed.
TEST_F(LandSaveTest, SavingTheMeshReprojectsTheDecals) {
  eSkeleton* root = Scene::Land()->GetSkeleton();
  ASSERT_NE(root, nullptr);
  const tRef<eDecalView> decal(new eDecalView(), kAdoptRef);
  root->AttachView(decal.Get(), 0, true);
  const auto place = [&] {
    decal->SetFlag(eView::FlagBuilt, true);
    root->SetBonesChanged(false);
  };
  const struct {
    const char* name;
    uint32_t flags;
    bool reprojected;
  } cases[] = {
      {"clean", 0, false}, {"grass changed", 4, false}, {"mesh changed", 1, true}, {"heights changed", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    place();
    Land().changedFlags = c.flags;
    Manager().SaveMap("");
    EXPECT_EQ(decal->HasFlag(eView::FlagBuilt), !c.reprojected);
    EXPECT_EQ((root->GetSkeletonFlags() & eSkeleton::BonesChanged) != 0, c.reprojected);
  }
  std::erase_if(root->GetViews(), [&](const ViewEntry& entry) { return entry.view.Get() == decal.Get(); });
}

}  // namespace LandSaveTests
