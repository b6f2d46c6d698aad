// The entries the scene, the views, the entities and the editors declare for
// the visibility grid, reached through their own service groups.
#include <gtest/gtest.h>

#include <string>

#include "core/service.h"
#include "editor/services.h"
#include "entity/services.h"
#include "perception/tests/grid_world.h"
#include "perception/visibility_heightmap.h"
#include "scene/draw/draw_services.h"
#include "scene/services.h"
#include "scene/terrain/heightmap.h"
#include "view/services.h"

namespace {

using PerceptionTests::eGridTest;

class GridBindings : public eGridTest {};

TEST_F(GridBindings, TheStandInReportNamesNoGridEntry) {
  std::string report;
  for (const Core::eServiceGroup* group : Core::ReportedGroups()) report += Core::DescribeStandIns(*group) + "\n";
  for (const char* name : {"Visibility::InitGrid", "Visibility::DoneGrid", "Visibility::GetCoarseHeight",
                           "eVisibilityHeightmap::GetHeight", "Visibility::eGrid::DebugDraw",
                           "Visibility::eGrid::UpdateArea", "SceneEditor::ReleaseVisibilityHeightmap",
                           "SceneEditor::RebuildVisibilityHeightmap"}) {
    EXPECT_EQ(report.find(name), std::string::npos) << name << " in\n" << report;
  }
}

TEST_F(GridBindings, TheSceneBuildsAndFreesTheGridAndParticlesRestOnAStampedWall) {
  Scene::ReleaseTerritory();
  Scene::CreateTerritory();
  SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                      SceneTests::NetFile(40, 40, [](int x, int y) {
                        return SceneTests::eNetCell{x == 39 && y == 39 ? 16 : 0, 1, 1};
                      }));
  Scene::PerceptionCalls().initGrid();
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  ASSERT_EQ(grid.GetWidth(), 57);
  Visibility::eOccluder wall = Occluder(Rect(10, 0, 10, 56), 60, 1);
  wall.Apply();
  // A particle over the wall lands on its top; beside it, on the ground.
  EXPECT_FLOAT_EQ(View::PerceptionCalls().getObjectHeight(70.0f, 100.0f), 60.0f);
  EXPECT_FLOAT_EQ(View::PerceptionCalls().getObjectHeight(90.0f, 100.0f), 0.0f);
  EXPECT_FLOAT_EQ(View::PerceptionCalls().getObjectHeight(-500.0f, 100.0f), -3.0e38f);
  EXPECT_FLOAT_EQ(Scene::PerceptionCalls().getCoarseHeight(70.0f, 100.0f), 60.0f);
  // A land patch's update re-samples the ground and keeps the wall.
  Scene::GetCurrentTerritory()->GetHeightmap()->GetCell(0, 9, 10)->height = 30;
  // (Grid cell (13, 15) samples that terrain cell; the area takes the
  // cells 10 to 13 of row 15, the wall's among them.)
  Entity::VisibilityCalls().updateGridArea(nullptr, Box2(Vec2(70, 105), Vec2(96, 110)));
  EXPECT_EQ(grid.GetLevel(13, 15), 30);
  EXPECT_EQ(grid.GetLevel(10, 15), 60);
  EXPECT_EQ(grid.GetLevel(13, 16), 0);
  wall.Remove();
  Scene::PerceptionCalls().doneGrid();
  EXPECT_EQ(grid.GetWidth(), 0);
  EXPECT_TRUE(grid.GetLevels().empty());
}

TEST_F(GridBindings, TheHeightBarReleasesTheGridAndRebuildsItFromTheClippedGround) {
  MakeTerrain(40, 40, [](int, int) { return 0; });
  SceneEditor::Services::Perception().releaseVisibility();
  EXPECT_EQ(Visibility::GetHeightmap().GetWidth(), 0);
  // The clipped ground: 20 x 10 cells.
  Scene::ReleaseTerritory();
  Scene::CreateTerritory();
  SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                      SceneTests::NetFile(20, 10, [](int, int) { return SceneTests::eNetCell{5, 1, 1}; }));
  SceneEditor::Services::Perception().rebuildVisibility();
  EXPECT_EQ(Visibility::GetHeightmap().GetWidth(), 28);
  EXPECT_EQ(Visibility::GetHeightmap().GetHeight(), 14);
}

}  // namespace
