// The world of the cost and search tests: the built-in terrain types, four
// profiles ("walker", "tank", "person", "line"), obstacle kinds, a current
// territory of 10-unit cells whose terrain type and slope class each test
// paints, the obstacle storage with obstacles the test places (a shape, an
// owner, a kind), the common clip region's world box and a seeded game
// generator whose draws the tests count.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_zone.h"
#include "geometry/bounding_area.h"
#include "geometry/spatial_storage.h"
#include "io/key_tree.h"
#include "math/box3.h"
#include "pather/obstacle_kinds.h"
#include "pather/profiles.h"
#include "pather/tests/pather_fixtures.h"
#include "scene/camera/clip_regions.h"
#include "scene/scene_storage.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/io/text_data.h"

namespace PatherTests {

inline constexpr uint8_t kWalker = 0;
inline constexpr uint8_t kTank = 1;
inline constexpr uint8_t kPerson = 2;
inline constexpr uint8_t kLine = 3;
// Terrain types of the built-in table.
inline constexpr uint32_t kGround = 1;
inline constexpr uint32_t kNoPass = 2;
inline constexpr uint32_t kShallow = 3;  // costs the walker 3 per unit
inline constexpr uint32_t kSwamp = 6;    // closed to the walker's AI
inline constexpr int kCells = 256;       // of 10 units: the world is 2560 a side
inline constexpr float kCellSize = 10.0f;

inline const char* const kSearchProfiles = R"({pathers
  {Profile "walker" {Radius 0.5} {Height 0 1 0 0 0 0 0 0 0 0 0 0 0 0 -1}
    {Terrain "ground" 1 "swamp" 0.5 0 "no_pass" -1 "shallow_water" 0.25}}
  {Profile "tank" {Radius 2.5} {Height 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -1}
    {Terrain "ground" 1 "swamp" 0.5 "shallow_water" 0.5}}
  {Profile "person" {Human} {Radius 0.5} {Height 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -1}
    {Terrain "ground" 1 "shallow_water" 0.25}}
  {Profile "line" {LinearPath} {Radius 0.5} {Height 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -1}
    {Terrain "ground" 1}}
})";

inline const char* const kSearchObstacles = R"({registry
  {obstacles
    {wall {walker "100000"} {tank "100000"} {person "100000"} {line "100000"}}
    {bush {walker "5"} {tank "7"} {person "5"} {line "5"}}
    {marked {flag_damage} {walker "100000"} {tank "100000"} {person "100000"}}
    {people {flag_human} {walker "0"} {tank "0"} {person "0"}}
    {crushable {flag_crush_in_battle} {walker "100000"} {tank "100000"} {person "100000"}}
    {free {walker "0"} {tank "0"} {person "0"} {line "0"}}
  }
})";
inline constexpr uint8_t kWall = 0;
inline constexpr uint8_t kBush = 1;
inline constexpr uint8_t kMarked = 2;
inline constexpr uint8_t kPeople = 3;
inline constexpr uint8_t kCrushable = 4;
inline constexpr uint8_t kFreeKind = 5;

class eSearchWorld : public testing::Test {
 protected:
  eSearchWorld() : random_(12345u, 0u), scope_(random_) {
    Scene::InitBuiltInTerrainTypes();
    IoTests::eTextReader reader(kSearchProfiles);
    reader->ExpectBlockStart();
    (void)reader->GetIdent();
    Pather::ReadProfiles(*reader);
    reader->ExpectBlockEnd();
    reader->Close();
    eRegistry::eNode root;
    ReadKeyTree(root, kSearchObstacles);
    Pather::ReadObstacleKinds(root.FindChild("obstacles"));
    Scene::eClipper& common = Scene::Clippers().Common();
    savedWorld_ = common.world;
    common.world = Box2(Vec2(0, 0), Vec2(kCells * kCellSize, kCells * kCellSize));
    Scene::CreateTerritory();
    SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                        SceneTests::NetFile(kCells, kCells, [](int, int) { return SceneTests::eNetCell{0, 1, 1}; }));
    Paint(0, 0, kCells, kCells, kGround);
    Scene::GetSpatialStorage(1).Init(
        Box3(Vec3(-100, -100, -100), Vec3(kCells * kCellSize + 100, kCells * kCellSize + 100, 100)));
  }
  ~eSearchWorld() override {
    obstacles_.clear();
    Scene::GetSpatialStorage(1).Clear();
    Scene::ReleaseTerritory();
    Scene::Clippers().Common().world = savedWorld_;
    Pather::ClearObstacleKinds();
    Pather::ClearProfiles();
    Scene::ClearTerrainTypes();
  }

  // Paints the cells [x0, x1) x [y0, y1) with the terrain type and slope
  // class.
  static void Paint(int x0, int y0, int x1, int y1, uint32_t type, uint32_t slope = 0) {
    eHeightmap& map = *Scene::GetCurrentTerritory()->GetHeightmap();
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) map.GetCell(0, x, y)->kind = static_cast<uint16_t>(type | (slope << 11));
    }
  }

  // An obstacle of the kind with the shape in the obstacle storage, owned by
  // the entity (or none).
  Entity::eZoneHandle& AddObstacle(std::unique_ptr<eBoundingArea> shape, uint8_t kind, eGameEntity* owner = nullptr) {
    auto obstacle = std::make_unique<eObstacle>();
    obstacle->shape = std::move(shape);
    obstacle->handle.Init(&Scene::GetSpatialStorage(1), obstacle->shape.get(), 64, 0);
    obstacle->handle.owner = owner;
    obstacle->handle.SetUserByte(kind);
    obstacle->handle.Register(-1);
    obstacles_.push_back(std::move(obstacle));
    return obstacles_.back()->handle;
  }
  Entity::eZoneHandle& AddBox(const Vec2& min, const Vec2& max, uint8_t kind, eGameEntity* owner = nullptr) {
    return AddObstacle(std::make_unique<eBoundingBox2>(min, max), kind, owner);
  }

  eRandom random_;
  Core::eRandomScope scope_;
  eActors actors_;

 private:
  struct eObstacle {
    std::unique_ptr<eBoundingArea> shape;
    Entity::eZoneHandle handle;
  };
  std::vector<std::unique_ptr<eObstacle>> obstacles_;
  Box2 savedWorld_;
};

}  // namespace PatherTests
