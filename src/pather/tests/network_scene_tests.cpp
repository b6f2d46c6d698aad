// The path networks in a real scene loaded through the editor's scene
// manager: built at the world's set-up with the obstacle zones of the
// level's entities and destroyed with the scene, the free-place search that
// keeps off blocking obstacles, a fire that blocks while it burns, and a new
// land that makes the networks anew over its own map.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/error.h"
#include "core/service.h"
#include "editor/control/scene_control.h"
#include "editor/land/land_context.h"
#include "editor/land/land_create_info.h"
#include "editor/land/land_editor.h"
#include "editor/tests/editor_level_fixture.h"
#include "entity/entity_api.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "io/key_tree.h"
#include "items/damage/effect_desc.h"
#include "items/damage/effect_registry.h"
#include "items/damage/fire.h"
#include "items/services.h"
#include "pather/network.h"
#include "pather/network_list.h"
#include "pather/network_variables.h"
#include "pather/obstacle_kinds.h"
#include "pather/pather.h"
#include "pather/profiles.h"
#include "pather/tests/pather_fixtures.h"
#include "scene/scene_object.h"
#include "scene/services.h"
#include "scene/play/entity_identity.h"
#include "testsupport/core/state_guards.h"
#include "view/big_mesh/big_mesh.h"

namespace {

// The level: a 1280-unit map, a blocking wall (40 x 40 about (300, 300)), a
// costly bush (40 x 40 about (700, 300)) and a crate far from both, with an
// obstacle zone of its own (20 x 20) that the free-place search moves about.
class NetworkScene : public EditorTests::EditorLevel {
 protected:
  void WriteMoreFiles() override {
    // The actors' target tables, which the world's set-up reads.
    Write("set/target/select.set", "{selectors}\n");
    Write("set/target/ammo.set", "{select_ammo}\n");
    Write("set/pather.set", R"({pathers {Profile "foot"} {Profile "tank" {Network} {Radius 1}}})");
    eRegistry::eNode* obstacles = eRegistry::eKey("obstacles").GetOrCreateNode();
    obstacles->AddChild("wall", true)->AddChild("tank", true)->value = "100000";
    obstacles->AddChild("bush", true)->AddChild("tank", true)->value = "50";
    if (withFire_) obstacles->AddChild("fire", true)->AddChild("flag_damage", true);
    Write("entity/wall.def", R"({game_entity {Skeleton {Bone "wall"}} {ObstacleId "wall"}
      {Obstacle {Box2 {Origin -20 -20} {Destination 20 20}}}})");
    Write("entity/bush.def", R"({game_entity {Skeleton {Bone "bush"}} {ObstacleId "bush"}
      {Obstacle {Box2 {Origin -20 -20} {Destination 20 20}}}})");
    Write("entity/block.def", R"({game_entity {Skeleton {Bone "block"}} {ObstacleId "bush"}
      {Obstacle {Box2 {Origin -10 -10} {Destination 10 10}}}})");
    Write("map/test/map", R"({map
  {Clips {"[auto]" {world 0 0 1280 1280} {camera 0 0 1280 1280} {pather 0 0 1280 1280}}}
  {Entity "wall" 0x20 {Position 300 300}}
  {Entity "bush" 0x21 {Position 700 300}}
  {Entity "block" 0x22 {Position 1000 1000}}
})");
  }
  void SetUp() override {
    // A load that fails says why.
    try {
      EditorTests::EditorLevel::SetUp();
    } catch (const Error::eCustom& error) {
      FAIL() << error.message << " " << error.location;
    }
  }
  void TearDown() override {
    EditorTests::EditorLevel::TearDown();
    PatherTests::RemoveKeyTreeNode("obstacles");
    Pather::ClearObstacleKinds();
    Pather::ClearProfiles();
  }

  static eGameEntity* Find(const std::string& name) {
    for (const tRef<eGameEntity>& entity : Scene::GetCurrent()->GetEntities()) {
      if (entity->GetDescName() == name) return entity.Get();
    }
    return nullptr;
  }
  static Pather::Network::eNetwork* Tank() { return Pather::Network::GetNetwork(Pather::FindProfile("tank")); }
  static float CostAt(const Vec2& p) {
    Pather::Network::eNetwork* network = Tank();
    network->Update();
    const Pather::Network::eNode* node = network->FindNode(p);
    return node ? node->cost : -1.0f;
  }

  bool withFire_ = true;
};

TEST_F(NetworkScene, TheWorldsSetUpBuildsTheNetworksWithTheLevelsObstaclesAndItsEndDestroysThem) {
  ASSERT_NE(Scene::GetCurrent(), nullptr);
  EXPECT_EQ(Core::DescribeStandIns(Scene::PathfindingCalls()).find("no path network"), std::string::npos)
      << Core::DescribeStandIns(Scene::PathfindingCalls());
  // One network, the tank's: the profile without the flag has none.
  EXPECT_EQ(Pather::Network::GetNetwork(Pather::FindProfile("foot")), nullptr);
  Pather::Network::eNetwork* tank = Tank();
  ASSERT_NE(tank, nullptr);
  EXPECT_EQ(tank->CheckInvariants(), "");
  EXPECT_GE(CostAt(Vec2(300, 300)), Pather::kImpassableCost) << "the wall";
  EXPECT_EQ(CostAt(Vec2(700, 300)), 51.0f) << "the bush";
  EXPECT_EQ(CostAt(Vec2(500, 700)), 1.0f) << "open ground";
  // Each zone keeps the handle it was registered with, which names its
  // obstacle of the tank's network.
  eGameEntity* wall = Find("wall");
  ASSERT_NE(wall, nullptr);
  const eGameEntityZone* zone = wall->GetObstacleArea();
  ASSERT_NE(zone, nullptr);
  const int32_t handle = zone->GetPathShapeId();
  EXPECT_GE(Pather::Network::HandleObstacle(handle, Pather::FindProfile("tank")), 0);

  Manager().Unload();
  EXPECT_TRUE(Pather::Network::Networks().empty());
  EXPECT_EQ(Pather::Network::HandleObstacle(handle, Pather::FindProfile("tank")), -1);
}

TEST_F(NetworkScene, TheFreePlaceSearchKeepsOffABlockingObstacleOnly) {
  eGameEntity* block = Find("block");
  ASSERT_NE(block, nullptr);
  ASSERT_NE(block->GetObstacleArea(), nullptr);
  const struct {
    const char* what;
    Vec3 at;
    bool moved;
  } cases[] = {
      {"on the wall", Vec3(300, 300, 0), true},
      {"touching the wall's side", Vec3(325, 300, 0), true},
      {"on the costly bush", Vec3(700, 300, 0), false},
      {"on open ground", Vec3(500, 700, 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Vec3 point = c.at;
    ASSERT_TRUE(Entity::FindFreePlace(*block, point, 0.0f));
    EXPECT_EQ(point.x != c.at.x || point.y != c.at.y, c.moved) << point.x << ", " << point.y;
    // The place found leaves the block's 20 x 20 clear of the wall's 40 x 40.
    EXPECT_TRUE(std::abs(point.x - 300.0f) >= 30.0f || std::abs(point.y - 300.0f) >= 30.0f)
        << point.x << ", " << point.y;
  }
}

TEST_F(NetworkScene, AFireBlocksTheNodeUnderItWhileItBurnsAndItsEndFreesIt) {
  const CoreTests::eQuantControlState clock;
  Core::GetQuantControl().SetQuantStep(100);
  Damage::ClearEffects();
  Damage::eEffectDescFire desc;
  desc.radius = 20.0f;
  desc.time = 1000;
  Scene::eDamageCause cause;
  cause.kind = Scene::kDamageBurn;
  desc.Apply(Vec3(500, 700, 0), Vec3::UnitZ, cause);
  ASSERT_EQ(CostAt(Vec2(500, 700)), 1.0f);
  Damage::UpdateEffects();
  ASSERT_EQ(Damage::Effects().size(), 1u);
  EXPECT_TRUE(static_cast<const Damage::eEffectFire&>(*Damage::Effects()[0]).HasObstacle());
  EXPECT_GE(CostAt(Vec2(500, 700)), Pather::kImpassableCost) << "burning";
  EXPECT_EQ(Tank()->CheckInvariants(), "");
  for (int quant = 0; quant < 30 && !Damage::Effects().empty(); ++quant) {
    Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + 100);
    Damage::UpdateEffects();
  }
  EXPECT_TRUE(Damage::Effects().empty()) << "burnt out";
  EXPECT_EQ(CostAt(Vec2(500, 700)), 1.0f) << "out";
  EXPECT_EQ(Tank()->CheckInvariants(), "");
}

class NetworkSceneWithoutFires : public NetworkScene {
 protected:
  NetworkSceneWithoutFires() { withFire_ = false; }
};

TEST_F(NetworkSceneWithoutFires, AFireMakesNoObstacleWithoutTheKindFire) {
  const CoreTests::eQuantControlState clock;
  Damage::ClearEffects();
  Damage::eEffectDescFire desc;
  desc.radius = 20.0f;
  desc.time = 1000;
  Scene::eDamageCause cause;
  cause.kind = Scene::kDamageBurn;
  desc.Apply(Vec3(500, 700, 0), Vec3::UnitZ, cause);
  Damage::UpdateEffects();
  ASSERT_EQ(Damage::Effects().size(), 1u);
  EXPECT_FALSE(static_cast<const Damage::eEffectFire&>(*Damage::Effects()[0]).HasObstacle());
  EXPECT_EQ(Damage::PatherCalls().addFireObstacle(Vec3(500, 700, 0), 30.0f), -1);
  EXPECT_EQ(CostAt(Vec2(500, 700)), 1.0f);
  Damage::ClearEffects();
}

// A new map's landscape over a land without faces: the clip region takes
// the new map's size, and the networks are destroyed and built again over
// it, with the level's obstacles; a handle of the old networks names
// nothing of the new ones.
TEST_F(NetworkScene, ANewLandMakesTheNetworksAnewOverTheNewMap) {
  const eBoundingBox2 post(Vec2(490, 690), Vec2(510, 710));
  const int32_t old = Pather::Network::AddObstacleAll(post, nullptr, Pather::FindObstacleKind("wall"));
  ASSERT_GE(old, 0);
  ASSERT_GE(CostAt(Vec2(500, 700)), Pather::kImpassableCost);
  eSceneControl::SetCurrent(SceneEditor::eLandEditor::kModeName);
  auto* editor = dynamic_cast<SceneEditor::eLandEditor*>(eSceneControl::Current());
  ASSERT_NE(editor, nullptr);
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  SceneEditor::eLandContext& land = SceneEditor::LandContext();
  land.Clear();
  land.landEntity = Scene::Land();
  land.bigMesh = mesh.Get();
  SceneEditor::eLandCreateInfo info;  // 200 x 200 m: 4000 units about the origin
  editor->CreateLand(info);
  eSceneControl::SetCurrent(eTag());
  eSceneControl::Remove(eTag(SceneEditor::eLandEditor::kModeName));
  land.Clear();

  Pather::Network::eNetwork* tank = Tank();
  ASSERT_NE(tank, nullptr);
  EXPECT_EQ(tank->CheckInvariants(), "");
  EXPECT_EQ(Pather::Network::HandleObstacle(old, Pather::FindProfile("tank")), -1);
  EXPECT_EQ(CostAt(Vec2(500, 700)), 1.0f) << "the old networks' obstacle is gone";
  EXPECT_GE(CostAt(Vec2(300, 300)), Pather::kImpassableCost) << "the wall stands in the new networks";
  // The new map reaches to (-2000, -2000), where the old one had no cells.
  EXPECT_EQ(CostAt(Vec2(-1500, -1500)), 1.0f);
}

}  // namespace
