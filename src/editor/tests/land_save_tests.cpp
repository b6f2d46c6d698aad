// The land files of a real level: a map "test" whose land entity reads its
// mesh, heightmap and grass from the level's folder, saved through the map
// save as the designer saves it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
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
#include "platform/posix_files.h"
#include "scene/files/scene_manager.h"
#include "scene/grass/grass.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/terrain/heightmap.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/temp_folder.h"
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

// The source level's file that is listed but cannot be read (it went after
// the game folder was read) fails the save of a patched land, naming it,
// and the level's own land files stay as they were; a source level without
// the file gives none, as before.
TEST_F(LandSaveTest, APatchedLandWhoseSourceCannotBeReadIsNotSaved) {
  const std::string mesh = Put("map/other/map.ply", "other mesh");
  (void)Put("map/other/map.net", "other heights");
  Remount();
  Mark();
  Land().changedFlags = 3;
  SceneEditor::SetLandPatchedForTests([] { return true; });
  ASSERT_TRUE(std::filesystem::remove(mesh));
  {
    const CoreTests::eConsoleLines errors({"con_errors"});
    EXPECT_FALSE(editor_->Save(false, "other"));
    EXPECT_EQ(errors.Count("Land file not read - /map/other/map.ply"), 1u);
  }
  EXPECT_FALSE(Written("map.ply"));
  EXPECT_FALSE(Written("map.net"));
  EXPECT_EQ(Land().changedFlags, 3u);
  // As the map's save meets it: the save fails and stores nothing.
  Mark();
  const std::string map = folder_.Read("resource/map/test/map");
  try {
    const Error::eQuietScope quiet;
    Manager().SaveMap("");
    ADD_FAILURE() << "the save succeeded";
  } catch (const Error::eCustom& error) {
    Error::Clear();
    EXPECT_NE(error.message.find("saved without its land"), std::string::npos) << error.message;
  }
  EXPECT_EQ(folder_.Read("resource/map/test/map"), map);
  EXPECT_FALSE(Written("map.net"));
  // Without the file in the source level, the copy leaves it out.
  IO::Repository::Remove(eResourceName("/map/other/map.ply"));
  EXPECT_TRUE(editor_->Save(false, "other"));
  EXPECT_FALSE(Written("map.ply"));
  EXPECT_EQ(folder_.Read("resource/map/test/map.net"), "other heights");
}

// A map saved under a new name takes its land along: the new folder gets
// all three files, and the level's heights, mesh and grass read back. The
// changed land, grass too, counts as saved then.
TEST_F(LandSaveTest, SaveAsWritesTheLandIntoTheNewFolder) {
  Land().changedFlags = 7;
  Manager().SaveMap("copy");
  EXPECT_EQ(Land().changedFlags, 0u);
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

namespace LandSaveTests {

// Every step that changes the disk is counted; the step numbered `failAt`
// fails, or with `kill` ends the process there as a kill would.
struct eSaveSteps {
  static inline int count = 0;
  static inline int failAt = 0;
  static inline bool kill = false;
  static bool Step(Platform::eFileStep, const std::string&) {
    if (++count != failAt) return false;
    if (kill) ::kill(::getpid(), SIGKILL);
    return true;
  }
  // Counts (and fails) from now until it goes.
  explicit eSaveSteps(int at, bool killHere = false) {
    count = 0;
    failAt = at;
    kill = killHere;
    Platform::SetFileStepHookForTests(&Step);
  }
  ~eSaveSteps() { Platform::SetFileStepHookForTests(nullptr); }
  eSaveSteps(const eSaveSteps&) = delete;
  eSaveSteps& operator=(const eSaveSteps&) = delete;
};

class LandSaveSetTest : public LandSaveTest {
 protected:
  static constexpr const char* kSet[] = {"map", "map.ply", "map.net", "map.grs"};
  using eFiles = std::map<std::string, std::string>;

  // The files of the map's set a folder holds, by name (a file missing is
  // not listed); leftovers of a save (temporaries, backups) are not files
  // of the map.
  eFiles SetIn(const std::string& map) const {
    eFiles files;
    for (const char* name : kSet) {
      const std::string path = Disk("map/" + map + "/" + name);
      if (std::filesystem::exists(path)) files[name] = TestSupport::ReadFile(path);
    }
    return files;
  }
  bool JournalIn(const std::string& map) const {
    return std::filesystem::exists(Disk("map/" + map + "/map.set.s_tmp"));
  }
  // The folder as it was: "test" with its old files, no "copy"; the land
  // changed in all three files, the level named "test".
  void PutBack(const eFiles& old) {
    for (const auto& [name, bytes] : old) TestSupport::WriteFile(Disk("map/test/" + name), bytes);
    for (const auto& entry : std::filesystem::directory_iterator(Disk("map/test"))) {
      if (entry.path().extension() == ".s_tmp") std::filesystem::remove(entry.path());
    }
    std::filesystem::remove_all(Disk("map/copy"));
    IO::Repository::Remove(eResourceName("/map/copy/"));
    Remount();
    Scene::eLevelLocation test;
    test.Parse("test");
    Manager().Level() = test;
    Land().changedFlags = 7;
  }
  // The map saved, in place or under the name; false when the save failed.
  static bool Save(const std::string& name) {
    try {
      const Error::eQuietScope quiet;
      Manager().SaveMap(name);
      return true;
    } catch (const Error::eCustom&) {
      Error::Clear();
      return false;
    }
  }
  // The save in a child process, which the step numbered `at` kills (the
  // child ends normally when the save has fewer steps).
  static void SaveKilledAt(const std::string& name, int at) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      const eSaveSteps steps(at, true);
      ::_exit(Save(name) ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; ++waited) {
      if (waited == 3000) {
        ::kill(child, SIGKILL);
        (void)::waitpid(child, &status, 0);
        FAIL() << "the save did not end";
      }
      ::usleep(10000);
    }
  }
};

// A map's files are stored as one set: whatever step of the save fails, or
// ends the program, the folder holds all the old files or all the new ones;
// never the new map beside old ground. After a failed save the land stays
// changed; a save the program ended during is finished (or given up) when
// the level is next loaded. Saved in place and under a new name, with a
// fault at every step and a kill at every step.
TEST_F(LandSaveSetTest, ASaveCutShortAtAnyStepLeavesTheOldFilesOrTheNewOnes) {
  // Every file of the set changes: the map file is written anew, the land
  // changed in mesh, heights and grass.
  Land().GetHeightmap()->GetCell(0, 4, 6)->height = 42;
  {
    Vec3 p = Land().bigMesh->GetPosition(12);
    p.z = 17.0f;
    std::memcpy(Land().bigMesh->vertexCopy.data() + 12 * 36, &p, sizeof p);
  }
  Land().grassExtender->GetGrass()->SetCell(5, 5, Scene::Grass::kHasGrass);
  const eFiles old = SetIn("test");
  ASSERT_EQ(old.size(), 4u);

  for (const std::string target : {"test", "copy"}) {
    SCOPED_TRACE(target);
    const std::string saveName = target == "test" ? "" : target;
    const eFiles before = target == "test" ? old : eFiles();
    // The save as it goes when nothing fails: its steps and its files.
    PutBack(old);
    int steps = 0;
    {
      const eSaveSteps counted(0);
      ASSERT_TRUE(Save(saveName));
      steps = eSaveSteps::count;
    }
    const eFiles saved = SetIn(target);
    // Under a new name the grass goes with the map on its own; in either
    // case the land, grass too, is saved with the set.
    const uint32_t savedFlags = Land().changedFlags;
    ASSERT_EQ(savedFlags, 0u);
    ASSERT_EQ(saved.size(), 4u);
    for (const char* name : kSet) ASSERT_NE(saved.at(name), old.at(name)) << name;
    ASSERT_GT(steps, 10);

    int oldAfterFault = 0;
    int newAfterFault = 0;
    for (int at = 1; at <= steps; ++at) {
      SCOPED_TRACE(testing::Message() << "a fault at step " << at << " of " << steps);
      PutBack(old);
      bool stored = false;
      {
        const eSaveSteps faulty(at);
        stored = Save(saveName);
      }
      const eFiles files = SetIn(target);
      EXPECT_TRUE(files == before || files == saved) << files.size() << " files";
      EXPECT_EQ(stored, files == saved);
      // The land counts as saved only with its files.
      EXPECT_EQ(Land().changedFlags, stored ? savedFlags : 7u);
      // A failed save under a new name leaves no folder it made.
      if (target == "copy" && !stored) {
        EXPECT_FALSE(std::filesystem::exists(Disk("map/copy")));
      }
      (files == saved ? newAfterFault : oldAfterFault) += 1;
    }
    EXPECT_GT(oldAfterFault, 0);
    EXPECT_GT(newAfterFault, 0);

    int oldAfterKill = 0;
    int newAfterKill = 0;
    int journaled = 0;  // a kill that left the set's journal whole
    for (int at = 1; at <= steps + 1; ++at) {
      SCOPED_TRACE(testing::Message() << "a kill at step " << at << " of " << steps);
      PutBack(old);
      SaveKilledAt(saveName, at);
      const bool journal = JournalIn(target);
      // What the next load does first.
      Scene::RecoverMapFiles("/map/" + target + "/map");
      const eFiles files = SetIn(target);
      if (journal && files == saved && journaled == 0) journaled = at;
      EXPECT_TRUE(files == before || files == saved) << files.size() << " files";
      EXPECT_FALSE(JournalIn(target));
      (files == saved ? newAfterKill : oldAfterKill) += 1;
    }
    EXPECT_GT(oldAfterKill, 0);
    EXPECT_GT(newAfterKill, 0);
    std::printf("[ saves of \"%s\" ] %d faults: %d left the old files, %d the new; %d kills: %d old, %d new\n",
                target.c_str(), steps, oldAfterFault, newAfterFault, steps + 1, oldAfterKill, newAfterKill);

    // The load finishes a save that ended with its journal whole.
    if (target == "test") {
      ASSERT_GT(journaled, 0);
      PutBack(old);
      SaveKilledAt(saveName, journaled);
      ASSERT_TRUE(JournalIn(target));
      Reload();
      EXPECT_FALSE(JournalIn(target));
      EXPECT_EQ(SetIn(target), saved);
      EXPECT_EQ(HeightAt(4, 6), 42);
      EXPECT_EQ(Land().bigMesh->GetPosition(12).z, 17.0f);
    }
  }
}

}  // namespace LandSaveTests
