/*
 * Checks how level names are parsed into map, mission and folder, how region values are rounded
 * for display, and how long the save screenshot's sprite lives between two events. The location
 * tests compare the parsed fields and the paths built from them. The screenshot test drives a
 * shared view by sending events, and its fixture resets the view's static path source afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/eventable.h"
#include "math/box2.h"
#include "math/range.h"
#include "render/material/material.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"
#include "render/tests/image_files.h"
#include "scene/files/level_location.h"
#include "scene/files/screenshot_view.h"
#include "scene/region_values.h"
#include "testsupport/core/log_capture.h"

namespace {

TEST(LevelLocation, ParsesLevelPathsIntoMapMissionAndFolder) {
  struct eCase {
    const char* text;
    const char* map;
    const char* mission;
    const char* folder;
    const char* mapFile;
    const char* back;
  };
  // Parsing lower-cases the name, drops a trailing backslash and takes a full path apart without
  // doubling the prefix: /map/hill/m1.mi still gives the folder /map/hill/.
  const eCase cases[] = {
      {"hill:m1", "hill", "m1", "/map/hill/", "/map/hill/map", "hill:m1"},
      {"Hill:M1", "hill", "m1", "/map/hill/", "/map/hill/map", "hill:m1"},
      {"/map/hill/m1.mi", "/map/hill", "m1", "/map/hill/", "/map/hill/map", "/map/hill:m1"},
      {"Hill\\", "hill", "", "/map/hill/", "/map/hill/map", "hill"},
      {"desert/dunes", "desert/dunes", "", "/map/desert/dunes/", "/map/desert/dunes/map", "desert/dunes"},
      {":m1", "", "m1", "/map//", "/map//map", ""},  // a mission without map writes the map alone
  };
  for (const eCase& c : cases) {
    Scene::eLevelLocation location;
    location.Parse(c.text);
    EXPECT_EQ(location.mapName, c.map) << c.text;
    EXPECT_EQ(location.missionName, c.mission) << c.text;
    EXPECT_EQ(location.folder, c.folder) << c.text;
    EXPECT_EQ(location.GetMapFile(), c.mapFile) << c.text;
    EXPECT_EQ(location.ToString(), c.back) << c.text;
  }
}

TEST(LevelLocation, NamesTheLevelsFilesInItsFolder) {
  Scene::eLevelLocation location;
  location.Parse("hill:m1");
  EXPECT_EQ(location.GetMissionFile(), "/map/hill/m1.mi");
  EXPECT_EQ(location.GetFileInFolder("remap.set"), "/map/hill/remap.set");
  EXPECT_EQ(location.GetFileInFolder(""), "");
  location.Parse("hill");
  EXPECT_EQ(location.GetMissionFile(), "");
}

TEST(LevelLocation, ANameThatClimbsOutOfItsFolderLeavesTheLocationEmpty) {
  for (const char* text : {"../hill:m1", "hill:../../m1", "/map/../../etc/m1.mi", "hill/.."}) {
    const CoreTests::eWarnings warnings;
    Scene::eLevelLocation location;
    // A good name goes in first, so the test also proves that a refused one clears the old map and
    // mission instead of leaving them.
    location.Parse("old:m0");
    location.Parse(text);
    EXPECT_EQ(location, Scene::eLevelLocation()) << text;
    EXPECT_EQ(warnings.Count("Invalid level name \"" + std::string(text) + "\""), 1u) << text;
  }
}

TEST(RegionValues, DisplayTextRoundsHalfAwayFromZero) {
  // Boxes show two decimals and ranges three, with trailing zeros cut. 1.125 and 0.0625 are exact
  // in binary and so are true ties: they become 1.13 and 0.063.
  EXPECT_EQ(Scene::BoxDisplayText(Box2(Vec2(1.125f, -2.125f), Vec2(4.0f, 0.004f))), "{(1.13 -2.13) (4 0)}");
  EXPECT_EQ(Scene::RangeDisplayText(tRange<float>{0.0625f, -1.0625f}), "(0.063 -1.063)");
}

class ScreenShotView : public RenderTests::eImageTest {
 protected:
  // The path source goes first, then the end event drops any picture the test left in the shared
  // view.
  void TearDown() override {
    Scene::eScreenShotView::SetPathSource(nullptr);
    Send(Scene::eScreenShotView::kEventSaveEnds);
    RenderTests::eImageTest::TearDown();
  }
  static void Send(int id) {
    eEvent event;
    event.id = id;
    eEvent::Send(event);
  }
};

TEST_F(ScreenShotView, KeepsTheSavesPictureFromTheSaveBeginningToItsEnd) {
  tRef<Render::eSurface> picture = Surface(4, 2);
  ASSERT_TRUE(picture->Save("/save/s1/screenshot.jpg", nullptr));
  Scene::eScreenShotView& view = Scene::eScreenShotView::Get();

  Send(Scene::eScreenShotView::kEventSaveBegins);
  EXPECT_EQ(view.GetSprite(), nullptr) << "no scene manager names a picture";

  Scene::eScreenShotView::SetPathSource([] { return std::string("/save/s1/screenshot"); });
  Send(Scene::eScreenShotView::kEventSaveBegins);
  ASSERT_NE(view.GetSprite(), nullptr);
  ASSERT_NE(view.GetSprite()->GetMaterial(), nullptr);
  EXPECT_NE(view.GetSprite()->GetMaterial()->flags & Render::eMaterial::FlagFiltered, 0u);
  // The reference keeps the first sprite alive, so its address can't be reused and the pointer
  // comparison below stays meaningful.
  const tRef<eSprite> first(view.GetSprite());

  Send(Scene::eScreenShotView::kEventSaveBegins);
  EXPECT_NE(view.GetSprite(), first.Get()) << "a second beginning replaces the picture";
  // An event with another id leaves the picture in place.
  Send(1039);
  EXPECT_NE(view.GetSprite(), nullptr);
  Send(Scene::eScreenShotView::kEventSaveEnds);
  EXPECT_EQ(view.GetSprite(), nullptr);
}

}  // namespace
