// The path networks through the entries the entities, the fires and the
// debug overlay call: obstacle handles over every network, the blocked-place
// test, fires and the overlay's areas.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/random.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "items/services.h"
#include "pather/network.h"
#include "pather/network_list.h"
#include "pather/network_variables.h"
#include "pather/obstacle_kinds.h"
#include "pather/pather.h"
#include "pather/profiles.h"
#include "pather/tests/pather_fixtures.h"
#include "scene/draw/draw_services.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/io/text_data.h"

namespace {

// Checks the path networks through the call tables that the entities, the fires and the debug
// overlay use, rather than through the network classes alone. The fixture reads three profiles,
// and each test then loads its obstacle kinds and builds the networks. Handles come back from the
// add calls, and their effect is read as node costs, blocked-place answers and overlay areas.
// Profiles, kinds, networks and the grid size are global, so the teardown has to undo them for the
// next test.
class NetworkSeams : public testing::Test {
 protected:
  void SetUp() override {
    Scene::InitBuiltInTerrainTypes();
    IoTests::eTextReader reader(R"({pathers
      {Profile "foot"}
      {Profile "walker" {Network} {Radius 0.05}}
      {Profile "tank" {Network} {Radius 1}}})");
    // Opens the outer block and drops the word "pathers", so that ReadProfiles starts at the first
    // Profile entry.
    reader->ExpectBlockStart();
    (void)reader->GetIdent();
    Pather::ReadProfiles(*reader);
    reader->ExpectBlockEnd();
    reader->Close();
    // With the area of 0 to 255 this gives four cells along a side, and the test wall (90 to 110)
    // lies wholly in the cell from 64 to 128.
    Pather::Network::g_pnetGridSize.SetFloat(64.0f);
    Core::g_CurrentRandom->SetSeed(5);
  }
  void TearDown() override {
    // The networks go first, while the profiles and kinds they were built with still exist.
    Pather::Network::DestroyAll();
    Pather::ClearObstacleKinds();
    Pather::ClearProfiles();
    Pather::Network::g_pnetGridSize.SetFloat(640.0f);
  }

  static void ReadKinds(const std::string& text) {
    eRegistry::eNode root;
    PatherTests::ReadKeyTree(root, text);
    Pather::ReadObstacleKinds(root.FindChild("obstacles"));
  }

  static void BuildAll() {
    Pather::Network::eWorld world;
    world.area = Box2(Vec2(0, 0), Vec2(255, 255));
    Pather::Network::BuildAll(world);
  }

  // Reads the walker's network (profile 1). Update runs first because edits are only queued until
  // then. The point must lie on a node, as the result is not checked for null.
  static float CostAt(const Vec2& p) {
    Pather::Network::eNetwork* network = Pather::Network::GetNetwork(1);
    network->Update();
    return network->FindNode(p)->cost;
  }
};

TEST_F(NetworkSeams, AHandleStandsForTheObstacleOfEveryNetwork) {
  ReadKinds("{registry {obstacles {wall} {marked {flag_damage}}}}");
  BuildAll();
  // One slot for each profile, so "foot", which has no Network flag, still takes slot 0 with a
  // null pointer.
  ASSERT_EQ(Pather::Network::Networks().size(), 3u);
  EXPECT_EQ(Pather::Network::GetNetwork(0), nullptr);
  Entity::ePathfindingCalls& paths = Entity::PathfindingCalls();
  const eBoundingBox2 wall(Vec2(90, 90), Vec2(110, 110));
  const int32_t handle = paths.addObstacleAll(&wall, Pather::FindObstacleKind("wall"), nullptr);
  ASSERT_GE(handle, 0);
  EXPECT_GE(Pather::Network::HandleObstacle(handle, 1), 0);
  EXPECT_GE(Pather::Network::HandleObstacle(handle, 2), 0);
  EXPECT_EQ(CostAt(Vec2(100, 100)), Pather::kImpassableCost);
  EXPECT_EQ(Pather::Network::GetNetwork(1)->CheckInvariants(), "");

  // Its centre is 2 units outside the wall's edge at x = 110, but its radius of 5 reaches in to
  // 107, so the overlap alone must count.
  const eBoundingCircle2 spot(Vec2(112, 100), 5.0f);
  const eBoundingCircle2 far(Vec2(200, 200), 5.0f);
  EXPECT_TRUE(paths.hasObstacleUnder(spot, 0));
  EXPECT_FALSE(paths.hasObstacleUnder(far, 0));

  // Ignored, the node under it drops to 1; the overlay draws it green.
  paths.setObstacleIgnored(handle, 1);
  EXPECT_EQ(CostAt(Vec2(100, 100)), 1.0f);
  EXPECT_FALSE(paths.hasObstacleUnder(spot, 0));
  std::vector<Scene::eSpecialArea> areas = Scene::PathfindingDrawCalls().getSpecialAreas();
  // Two networks hold the wall, yet the overlay gets a single area.
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].flags, 0x10u | 8u | 0x40u);
  EXPECT_EQ(areas[0].outline.size(), 4u);
  paths.setObstacleIgnored(handle, 0);
  EXPECT_GE(CostAt(Vec2(100, 100)), Pather::kImpassableCost);  // the sum, not capped
  EXPECT_EQ(Scene::PathfindingDrawCalls().getSpecialAreas()[0].flags, 0x10u | 8u);

  paths.removeObstacleAll(handle);
  EXPECT_EQ(CostAt(Vec2(100, 100)), 1.0f);
  EXPECT_TRUE(Scene::PathfindingDrawCalls().getSpecialAreas().empty());
  paths.removeObstacleAll(handle);  // twice: nothing
  paths.removeObstacleAll(-1);
  paths.setObstacleIgnored(-1, 1);
  paths.setObstacleIgnored(12345, 1);
  EXPECT_EQ(Pather::Network::GetNetwork(1)->CheckInvariants(), "");
  EXPECT_EQ(paths.addObstacleAll(&wall, Pather::kNoObstacleKind, nullptr), -1);

  // A terrain edit queues work; after DestroyAll no handle is left.
  paths.invalidateGrids(Box2(Vec2(0, 0), Vec2(10, 10)));
  // Asked before any CostAt, whose Update would work the queue off.
  EXPECT_TRUE(Pather::Network::GetNetwork(1)->HasQueuedWork());
  const int32_t again = paths.addObstacleAll(&wall, Pather::FindObstacleKind("wall"), nullptr);
  Pather::Network::DestroyAll();
  EXPECT_EQ(Pather::Network::HandleObstacle(again, 1), -1);
  paths.removeObstacleAll(again);
  EXPECT_FALSE(paths.hasObstacleUnder(spot, 0));
  // A handle kept across the networks' rebuild names nothing of the new ones.
  BuildAll();
  // The same wall in rebuilt networks must get a new number, or removing the stale handle below
  // would take away the new obstacle.
  const int32_t fresh = paths.addObstacleAll(&wall, Pather::FindObstacleKind("wall"), nullptr);
  EXPECT_NE(fresh, again);
  paths.removeObstacleAll(again);
  EXPECT_TRUE(paths.hasObstacleUnder(spot, 0));
}

TEST_F(NetworkSeams, AFireBlocksWhileItBurnsWhenItsKindExists) {
  ReadKinds("{registry {obstacles {wall}}}");
  BuildAll();
  EXPECT_EQ(Damage::PatherCalls().addFireObstacle(Vec3(100, 100, 0), 20.0f), -1);
  // Only the kinds are replaced and the networks stay, so the fire kind is looked up when the fire
  // is added, not when the networks are built.
  Pather::ClearObstacleKinds();
  ReadKinds("{registry {obstacles {wall} {fire {flag_damage}}}}");
  const int32_t fire = Damage::PatherCalls().addFireObstacle(Vec3(100, 100, 0), 20.0f);
  ASSERT_GE(fire, 0);
  EXPECT_EQ(CostAt(Vec2(100, 100)), Pather::kImpassableCost);
  Damage::PatherCalls().removeFireObstacle(fire);
  EXPECT_EQ(CostAt(Vec2(100, 100)), 1.0f);
  EXPECT_EQ(Pather::Network::GetNetwork(1)->CheckInvariants(), "");
}

}  // namespace
