// Saved games: the "status" file's round trip, the list of saves (newest
// first, damaged ones skipped, the next automatic save's name, deleting
// one) and the screenshot a save takes, drawn on the OpenGL back end.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/format.h"
#include "core/version.h"
#include "entity/files/descriptions.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "platform/d3dx/jpeg_codec.h"
#include "render/image/target_manager.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/screen_formats.h"
#include "render/screen_surfaces.h"
#include "render/sprite/sprite.h"
#include "scene/files/save_info.h"
#include "scene/files/scene_manager.h"
#include "scene/files/screenshot_view.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/d3d9/gl_device_test.h"
#include "testsupport/io/game_folder.h"

namespace {

// The tests write save folders under "profile/save/" in the fixture's game folder and then build a
// Scene::eSaveList, whose constructor reads them, so files have to be in place before a list is
// made. SaveList maps the program's profile path onto that folder through a global call table.
// SaveScreenshot adds a render device, a tiny set of resources and a loaded level, runs a whole
// SaveGame, and has a listener look at the screenshot view in the middle of it.
constexpr char kRoot[] = "//profile/save/";

class SaveList : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    // The profile lives in the test's game folder.
    Scene::ManagerCalls().profilePath.Bind([](const std::string& name) { return "//profile/" + name; });
  }
  void TearDown() override {
    // The call table is global and outlives the fixture, so the binding has to be taken back here.
    Scene::ManagerCalls().profilePath.Unbind();
    IoTests::GameFolderTest::TearDown();
  }

  // A save's "status" as the program writes it, with the time given.
  void WriteStatus(const std::string& folder, uint32_t time, const char* type = "default") const {
    // The time is written as a signed number: 0x90000000 goes into the file as -1879048192, and
    // reading has to turn it back into the same unsigned value.
    folder_.Write("profile/save/" + folder + "/status",
                  (eFormat("{saveinfo\n\t{time %1%}\n\t{game_version \"1.04e.0\"}\n\t{type \"%2%\"}\n}\n")
                   << static_cast<int32_t>(time) << type)
                      .c_str());
  }
  // Keeps the list's order, so a comparison checks sorting as well as content. An entry without a
  // manager contributes an empty string.
  static std::vector<std::string> Folders(const Scene::eSaveList& list) {
    std::vector<std::string> folders;
    for (const auto& entry : list.Entries()) folders.push_back(entry->GetSaveFolder());
    return folders;
  }
};

TEST_F(SaveList, TheStatusFileKeepsTimeVersionTypeAndTheManagersProperties) {
  struct eCase {
    const char* mode;
    const char* listedAs;
  };
  // A game saved in the editor loads as a play save.
  for (const eCase& test : {eCase{"default", "default"}, eCase{"editor", "default"}}) {
    SCOPED_TRACE(test.mode);
    std::unique_ptr<Scene::eManager> manager(Scene::CreateManager(test.mode, false));
    // Both cases write to the same folder, the second over the first, so the list below holds one
    // entry each time.
    manager->SetSaveFolder(std::string(kRoot) + "first/");
    manager->SetDifficulty(eTag("hard"));
    // The clock is read before the write and again after the list is made. The saved time must lie
    // between the two, so a second that ticks over during the test does no harm.
    const std::time_t before = std::time(nullptr);
    Scene::eSaveInfo::Write(*manager);
    const std::string text = folder_.Read("profile/save/first/status");
    EXPECT_NE(text.find("{saveinfo"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("{game_version \"") + Core::GetVersionText() + "\"}"), std::string::npos) << text;

    Scene::eSaveList list;
    ASSERT_EQ(list.Entries().size(), 1u);
    const Scene::eSaveInfo& read = *list.Entries()[0];
    EXPECT_GE(read.GetTime(), static_cast<uint32_t>(before));
    EXPECT_LE(read.GetTime(), static_cast<uint32_t>(std::time(nullptr)));
    EXPECT_EQ(read.GetGameVersion(), Core::GetVersionText());
    ASSERT_NE(read.GetManager(), nullptr);
    EXPECT_EQ(read.GetManager()->GetModeName(), test.listedAs);
    // The mode name alone would not show which class was created, so the type is checked too.
    EXPECT_EQ(dynamic_cast<Scene::eEditorManager*>(read.GetManager()), nullptr);
    EXPECT_EQ(read.GetManager()->GetDifficulty().GetText(), std::string("hard"));
    EXPECT_EQ(read.GetSaveFolder(), std::string(kRoot) + "first/");
  }
}

TEST_F(SaveList, TheManagersOriginAndSideComeBack) {
  // This status has no game_version, which must read as an empty string and not make the save
  // unreadable.
  folder_.Write("profile/save/a/status", R"({saveinfo
	{time 7}
	{type "default"}
	{manager
		{origin "test:m1"}
		{difficulty "easy"}
		{side 2}
	}
})");
  Scene::eSaveList list;
  ASSERT_EQ(list.Entries().size(), 1u);
  Scene::eManager* manager = list.Entries()[0]->GetManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->Origin().ToString(), "test:m1");
  EXPECT_EQ(manager->GetSide(), 2);
  EXPECT_EQ(manager->GetDifficulty().GetText(), std::string("easy"));
  EXPECT_EQ(list.Entries()[0]->GetGameVersion(), "");

  // Written again from the manager read, the same properties.
  Scene::eSaveInfo::Write(*manager);
  // Write was given no path. The text turns up in folder "a" because the list gave the manager the
  // folder it was read from.
  const std::string text = folder_.Read("profile/save/a/status");
  // The writer's spelling differs from the text above: type and difficulty come out without
  // quotes, while the origin keeps them. Searching for single properties leaves their order and
  // indentation open.
  for (const char* line : {"{type default}", "{origin \"test:m1\"}", "{difficulty easy}", "{side 2}"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

// Times past 2038 are negative as 32-bit integers and still newest; a save
// that cannot be read is skipped with a warning and the others are listed.
TEST_F(SaveList, SavesAreListedNewestFirstAndDamagedOnesAreSkipped) {
  WriteStatus("old", 50);
  // 0x90000000 is 2415919104, above the signed limit of 2147483647. Compared as signed numbers it
  // would sort last; compared as unsigned it comes before 120, 100 and 50.
  WriteStatus("late", 0x90000000u);
  WriteStatus("mid", 100);
  WriteStatus("unknown", 120, "sandbox");
  // Three ways of not being a save: a file cut off before its braces close, a well-formed file
  // with another signature, and a folder with no status at all. The first two must warn, and none
  // of them may give an entry.
  folder_.Write("profile/save/broken/status", "{saveinfo {time 3");
  folder_.Write("profile/save/other/status", "{mapinfo {time 3}}");
  folder_.Write("profile/save/notes/readme.txt", "not a save");
  // Has to exist before the list, since the warnings are raised while the list is being
  // constructed.
  CoreTests::eWarnings warnings;
  Scene::eSaveList list;
  EXPECT_EQ(Folders(list),
            (std::vector<std::string>{"//profile/save/late/", "", "//profile/save/mid/", "//profile/save/old/"}));
  // An unknown kind leaves its entry without a manager (it has no folder).
  ASSERT_EQ(list.Entries().size(), 4u);
  EXPECT_EQ(list.Entries()[1]->GetManager(), nullptr);
  EXPECT_EQ(list.Entries()[1]->GetTime(), 120u);
  // Only the two expected messages are counted, so other warnings raised during the read do not
  // fail the test.
  size_t skipped = 0;
  for (const std::string& line : warnings.Lines()) {
    if (line.find("Save \"//profile/save/broken/status\" skipped: ") != std::string::npos) ++skipped;
    if (line.find("Save \"//profile/save/other/status\" skipped: File signature mismatch") != std::string::npos) {
      ++skipped;
    }
  }
  EXPECT_EQ(skipped, 2u) << testing::PrintToString(warnings.Lines());
}

// A slot's work folders hold a save being written, or the old save of one
// that died before clearing it away: neither is offered.
TEST_F(SaveList, TheWorkFoldersOfASlotAreNoSaves) {
  WriteStatus("kept", 50);
  // The work folders carry later times than "kept", so if they were listed they would come before
  // it. The last one checks the same ending inside a subfolder.
  WriteStatus("kept.saving", 60);
  WriteStatus("kept.replaced", 70);
  WriteStatus("deeper/kept.saving", 80);
  const Scene::eSaveList list;
  EXPECT_EQ(Folders(list), std::vector<std::string>{"//profile/save/kept/"});
}

TEST_F(SaveList, TheNextAutosaveTakesTheNumberAfterTheNewest) {
  struct eCase {
    std::vector<std::pair<const char*, uint32_t>> saves;
    const char* next;
  };
  // The save with the latest time counts, not the one with the highest number. With autosave4 at
  // 40, autosave5 at 50 and autosave1 at 5, the newest is 5 and the numbering wraps to 1. A newest
  // autosave without a usable number, such as "autosave" or "autosave-3", also leads to 1, even
  // when an older autosave2 exists.
  const eCase cases[] = {
      {{}, "autosave1"},
      {{{"autosave1", 10}, {"autosave2", 20}, {"autosave3", 30}, {"autosave4", 40}}, "autosave5"},
      {{{"autosave4", 40}, {"autosave5", 50}, {"autosave1", 5}}, "autosave1"},
      {{{"autosave", 9}, {"autosave2", 5}}, "autosave1"},
      // Saves of the player's own names do not count.
      {{{"autosave2", 5}, {"before the bridge", 9}}, "autosave3"},
      {{{"autosave-3", 5}}, "autosave1"},
  };
  for (const eCase& test : cases) {
    // Clears the saves of the case before. The first case therefore runs without any profile
    // folder, which must give an empty list and not an error.
    std::filesystem::remove_all(folder_ / "profile");
    for (const auto& [name, time] : test.saves) WriteStatus(name, time);
    const Scene::eSaveList list;
    EXPECT_EQ(list.NextAutosaveName(), test.next) << testing::PrintToString(Folders(list));
  }
}

TEST_F(SaveList, DeleteRemovesOnlyAListedSavesFolder) {
  WriteStatus("first", 1);
  WriteStatus("second", 2);
  folder_.Write("profile/save/first/map.scn", "{map}");
  // Lies outside the save folder, so it would vanish if a parent folder were deleted.
  folder_.Write("profile/keep.txt", "mine");
  Scene::eSaveList list;
  // Near misses of a listed folder. Accepting "//profile/save/" or "//profile/" would wipe out
  // every save, so a name must equal an entry's folder exactly, including the closing slash.
  for (const char* name : {"nosuch", "//profile/save/", "//profile/", "//profile/save/first", "first"}) {
    EXPECT_FALSE(list.Delete(name)) << name;
  }
  EXPECT_EQ(list.Entries().size(), 2u);
  EXPECT_TRUE(list.Delete("//profile/save/first/"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "profile/save/first"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "profile/save/second/status"));
  EXPECT_TRUE(std::filesystem::exists(folder_ / "profile/keep.txt"));
  // The same list object is asked again: Delete drops the entry from memory as well as the folder
  // from disk. Find needs the exact folder too and returns a pointer to an entry the list still
  // owns.
  EXPECT_EQ(Folders(list), std::vector<std::string>{"//profile/save/second/"});
  EXPECT_EQ(list.Find("//profile/save/second/"), list.Entries()[0].get());
  EXPECT_EQ(list.Find("//profile/save/second"), nullptr);
}

// A saved game on the OpenGL back end: the screenshot is the picture
// target's 1024 x 768 frame, and the screenshot view shows it while the
// save's files are written.
class SaveScreenshot : public SaveList {
 protected:
  void SetUp() override {
    SaveList::SetUp();
    std::string error;
    direct3d_ = D3D9Tests::MakeOffscreenGl(error);
    // Skipping here leaves direct3d_ empty, which TearDown uses to tell that there is no render
    // state to release.
    if (!direct3d_) GTEST_SKIP() << "no OpenGL context here: " << error;
    // The back buffer is only 64 x 64, so a screenshot of 1024 x 768 cannot have taken its size
    // from it.
    D3D9::ePresentParameters parameters = D3D9Tests::WindowedWithDepth(64, 64);
    ASSERT_EQ(
        direct3d_->CreateDevice(0, D3D9::DEVTYPE_HAL, 0, D3D9::CREATE_HARDWARE_VERTEXPROCESSING, parameters, device_),
        D3D9::OK);
    Render::CreateDevice(device_.Get());
    tRef<D3D9::eSurface9> backBuffer;
    tRef<D3D9::eSurface9> depth;
    ASSERT_EQ(device_->GetBackBuffer(0, 0, D3D9::BACKBUFFER_TYPE_MONO, backBuffer), D3D9::OK);
    ASSERT_EQ(device_->GetDepthStencilSurface(depth), D3D9::OK);
    Render::AcquireScreenSurfaces(backBuffer.Get(), depth.Get());
    Render::ScreenFormats().depthStencilFormat = D3D9::FMT_D24X8;  // the mode's depth format
    SendModeEvent(104);
    // The files come first, then the mount, then Entity::Raw::Init, so that each step finds what
    // the one before it provided.
    Write("entity/service/land/land.def", "{land}\n");
    Write("set/fxmanager.set", "{fxmanager}\n");
    Write("map/test/map", "{map}\n");
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    // "land" is the one entity definition this folder has, so both keys name something that
    // exists.
    eRegistry::eKey("editor/human_model").GetOrCreateNode()->value = "land";
    eRegistry::eKey("editor/view/cover").GetOrCreateNode()->value = "land";
  }
  void TearDown() override {
    // The level goes first, while the descriptions, the device and the game folder it was loaded
    // from are still there.
    if (Scene::eManager* manager = Scene::GetManager()) manager->Unload();
    Scene::SetManager(nullptr);
    Entity::Raw::eDescs::Clear(true);
    if (direct3d_) {
      // Resources made by a Direct3D device belong to it, so targets, materials and surfaces are
      // let go before the device is deleted.
      Render::eTargetManager::ReleaseAll();
      Render::eMaterial::NotifyDeviceLost();
      Render::ScreenFormats() = savedFormats_;
      Render::ReleaseScreenSurfaces();
      Render::DeleteDevice();
    }
    SaveList::TearDown();
  }
  static void SendModeEvent(int id) {
    eEvent event;
    event.id = id;
    eEvent::Send(event);
  }

  // Initialised when the fixture is constructed, before SetUp changes the global depth format, so
  // it holds the values to put back.
  const Render::eScreenFormats savedFormats_ = Render::ScreenFormats();
  tRef<D3D9::eDirect3D9> direct3d_;
  // Declared after direct3d_, so it is destroyed first: members go in reverse order.
  tRef<D3D9::eDevice9> device_;
};

// Listens to the save's first map event, which comes between 1037 and 1038.
struct eShownDuringSave : eEventable {
  eShownDuringSave() { Subscribe(Scene::kEventMapSaving); }
  void HandleEvent(eEvent&) override {
    // Copies the rectangle because the sprite is gone once the save ends. If the event never
    // comes, or the view has no sprite then, the rectangle stays as constructed and the test's
    // comparison fails.
    if (eSprite* sprite = Scene::eScreenShotView::Get().GetSprite()) shown = sprite->GetFrame().rect;
  }
  Rect shown;
};

TEST_F(SaveScreenshot, SavingAGameWritesItsScreenshotAndTheViewShowsItMeanwhile) {
  if (!direct3d_) return;
  ASSERT_NE(Scene::GetSavePictureTarget(), nullptr);
  // No local owner here, unlike the manager in the status test: TearDown reaches it through
  // Scene::GetManager.
  Scene::eManager& manager = *Scene::CreateManager("default", true);
  manager.LoadLevel([] {
    Scene::eLevelLocation location;
    location.Parse("test");
    return location;
  }());
  // Must be subscribed before SaveGame, because the event is sent during that call.
  const eShownDuringSave shown;
  manager.SaveGame("//profile/save/quick/");
  EXPECT_EQ(shown.shown, Rect(0, 0, 1024, 768));
  EXPECT_EQ(Scene::eScreenShotView::Get().GetSprite(), nullptr);

  const std::string jpeg = folder_.Read("profile/save/quick/screenshot.jpg");
  uint32_t width = 0;
  uint32_t height = 0;
  std::string error;
  ASSERT_TRUE(
      D3DX::DecodeJpeg(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), width, height, nullptr, error))
      << error;
  EXPECT_EQ(width, 1024u);
  EXPECT_EQ(height, 768u);
  // The picture path has no extension, though the file on disk is screenshot.jpg.
  EXPECT_EQ(manager.GetPicturePath(), "//profile/save/quick/screenshot");
  // A fresh list finds the folder, which shows that SaveGame wrote a readable status next to the
  // picture.
  const Scene::eSaveList list;
  ASSERT_NE(list.Find("//profile/save/quick/"), nullptr);
}

}  // namespace
