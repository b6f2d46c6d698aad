// The world the projectile benchmarks fly over: a play-running scene on a
// territory of the benchmark heightmap (`cells` cells of 10 units a side),
// both spatial storages and the common clip region over it, and random arcs
// launched 2 units above its ground.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "geometry/spatial_storage.h"
#include "io/buffer_stream.h"
#include "map_files.h"
#include "math/vec3.h"
#include "scene/camera/clip_regions.h"
#include "scene/scene_storage.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/unbuilt_parts.h"

namespace Bench {

struct eArc {
  Vec3 start;
  Vec3 velocity;
};

// Sets the world up; returns the heightmap file's bytes the territory read.
inline std::string OpenHeightmapWorld(int cells) {
  const float side = static_cast<float>(cells) * 10.0f;
  Scene::InitBuiltInTerrainTypes();
  Scene::SetPlayRunning(true);
  const Box3 map(Vec3(0, 0, -1024), Vec3(side, side, 4096));
  Scene::GetSpatialStorage(0).Init(map);
  Scene::GetSpatialStorage(1).Init(map);
  Scene::CreateTerritory();
  std::string bytes = MapHeightmapBytes(cells);
  IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  Scene::GetCurrentTerritory()->GetHeightmap()->Read(stream);
  Scene::Clippers().Common().world = Box2(Vec2(0, 0), Vec2(side, side));
  return bytes;
}

// `count` arcs from random points at least 200 units inside the map's
// edges, in random directions, 0.05-0.25 units/ms across and `upMin` to
// `upMax` up.
inline std::vector<eArc> RandomArcs(int count, int cells, uint32_t seed, float upMin, float upMax) {
  const float side = static_cast<float>(cells) * 10.0f;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> along(200.0f, side - 200.0f);
  std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
  std::uniform_real_distribution<float> flat(0.05f, 0.25f);
  std::uniform_real_distribution<float> up(upMin, upMax);
  const eHeightmap& heightmap = *Scene::GetCurrentTerritory()->GetHeightmap();
  std::vector<eArc> arcs;
  for (int i = 0; i < count; ++i) {
    Vec3 start(along(random), along(random), 0.0f);
    start.z = heightmap.GetHeight(start, 0) + 2.0f;
    const float angle = turn(random);
    const float speed = flat(random);
    arcs.push_back({start, Vec3(speed * std::cos(angle), speed * std::sin(angle), up(random))});
  }
  return arcs;
}

}  // namespace Bench
