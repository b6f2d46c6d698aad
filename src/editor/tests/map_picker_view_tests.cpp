// A map opened with the map editor's picker is looked at as a level opened
// at the start is: from above its south edge, looking at its middle, not
// from wherever the last level's camera stood.
#include <gtest/gtest.h>

#include "editor/map_editor.h"
#include "editor/tests/real_land_fixture.h"
#include "render/camera.h"

namespace MapPickerViewTests {

using SceneEditor::eMapEditor;
using MapPickerOverRealLand = LandSaveTests::LandSaveTest;

TEST_F(MapPickerOverRealLand, AMapOpenedWithThePickerIsSeenFromAboveItsSouthEdge) {
  auto* shell = MakeShell<eMapEditor>("map_editor");
  ASSERT_NE(shell, nullptr);
  eCamera& camera = eCamera::Perspective();
  camera.SetLookAt(Vec3(5.0f, 5.0f, 40.0f), Vec3(0.0f, 0.0f, 0.0f), 0.0f, false);  // at a corner
  shell->SendNotify(eMapEditor::kCommandLoad, nullptr);
  ASSERT_NE(Browser(), nullptr);
  Browser()->Choose("/map/test");
  // The land is 200 x 200 units at the height of its cells: the middle
  // (100, 100), the eye 35 % of the side south of the edge and half the
  // side above the middle.
  const Vec3& target = camera.GetTarget();
  EXPECT_NEAR(target.x, 100.0f, 0.01f);
  EXPECT_NEAR(target.y, 100.0f, 0.01f);
  EXPECT_NEAR(camera.GetEye().x, 100.0f, 0.01f);
  EXPECT_NEAR(camera.GetEye().y, -70.0f, 0.01f);
  EXPECT_NEAR(camera.GetEye().z, target.z + 100.0f, 0.01f);
}

}  // namespace MapPickerViewTests
