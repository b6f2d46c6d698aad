// What the visibility grid's tests share: a current territory made from a
// height function over terrain cells of 10 units, the grid built over it,
// an eye description, and a snapshot of the grid's level and kind arrays to
// compare byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

#include "perception/occluder.h"
#include "perception/view_cone.h"
#include "perception/visibility_heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"

namespace PerceptionTests {

struct eGridSnapshot {
  std::vector<uint8_t> levels;
  std::vector<uint32_t> kinds;
  bool operator==(const eGridSnapshot&) const = default;
};

inline eGridSnapshot Snapshot() {
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  return {grid.GetLevels(), grid.GetKinds().words};
}

class eGridTest : public testing::Test {
 protected:
  void SetUp() override { Scene::InitBuiltInTerrainTypes(); }
  void TearDown() override {
    Visibility::GetHeightmap().Free();
    Scene::ReleaseTerritory();
    Scene::ClearTerrainTypes();
  }

  // The territory of columns x rows terrain cells with the heights, and
  // the grid built over it.
  static void MakeTerrain(int columns, int rows, const std::function<int(int x, int y)>& height) {
    Scene::ReleaseTerritory();
    Scene::CreateTerritory();
    SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                        SceneTests::NetFile(columns, rows, [&](int x, int y) {
                          return SceneTests::eNetCell{height(x, y), 1, 1};
                        }));
    Visibility::GetHeightmap().Build();
  }
  static void MakeFlat(int columns = 40, int rows = 40) {
    MakeTerrain(columns, rows, [](int, int) { return 0; });
  }

  // An eye at the point looking along the direction with the vision's
  // fields of view in degrees.
  static Visibility::eEye Eye(const Vec3& position, const Vec3& direction, float hFovDegrees, float vFovDegrees = 180.0f,
                              float uncover = 0.0f) {
    Visibility::eEye eye;
    eye.position = position;
    eye.direction = direction;
    // Divided first, so that 360 degrees is exactly twice the float pi.
    eye.hFov = hFovDegrees / 180.0f * std::numbers::pi_v<float>;
    eye.vFov = vFovDegrees / 180.0f * std::numbers::pi_v<float>;
    eye.uncover = uncover;
    return eye;
  }

  // The world sample point of grid cell (i, j) at height z.
  static Vec3 Sample(int i, int j, float z) {
    const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
    return Vec3(grid.GetOriginX() + 7.0f * static_cast<float>(i), grid.GetOriginY() + 7.0f * static_cast<float>(j), z);
  }

  // An occluder over the cells with the level and kind each.
  static Visibility::eOccluder Occluder(const std::vector<tPoint2<int>>& cells, uint8_t level, int kind) {
    std::vector<Visibility::ePatchCell> patch;
    for (const tPoint2<int>& cell : cells) {
      Visibility::ePatchCell c;
      c.x = cell.x;
      c.y = cell.y;
      c.level = level;
      c.kind = kind;
      patch.push_back(c);
    }
    Visibility::eOccluder occluder;
    occluder.SetCells(std::move(patch));
    return occluder;
  }
  // The cells of the rectangle [x0, x1] x [y0, y1].
  static std::vector<tPoint2<int>> Rect(int x0, int y0, int x1, int y1) {
    std::vector<tPoint2<int>> cells;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) cells.emplace_back(x, y);
    }
    return cells;
  }
};

}  // namespace PerceptionTests
