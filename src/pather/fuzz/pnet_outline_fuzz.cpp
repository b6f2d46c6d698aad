// libFuzzer target: arbitrary polygon areas (vertex lists of any winding,
// degenerate, huge or not numbers) added to and removed from a built
// network of 8 x 8 cells, the cells rebuilt and every cross reference
// checked after each change. A broken invariant traps; so do a crash, a hang,
// a leak or a sanitizer report.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "geometry/bounding_area.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "pather/network.h"
#include "pather/network_variables.h"
#include "pather/pather.h"
#include "pather/profiles.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/core/fuzz_run.h"

namespace {

// A byte pair read as a coordinate on the 512-unit map and a little past it.
float Coordinate(const uint8_t* p) { return static_cast<float>(static_cast<int32_t>(p[0] | (p[1] << 8)) % 600) - 40.0f; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("pnet-outline");
  Scene::InitBuiltInTerrainTypes();
  std::string text = R"({pathers {Profile "tank" {Network} {Radius 1}}})";
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  (void)reader.GetIdent();
  Pather::ReadProfiles(reader);
  reader.ExpectBlockEnd();
  reader.Close();
  Pather::Network::g_pnetGridSize.SetFloat(64.0f);
  return 0;
}

// Records of one byte: its low bits say what follows. 0-5: a polygon of 3
// to 8 vertices (two bytes each coordinate) and a radius byte; 6: remove
// the oldest live obstacle; 7: ignore or restore one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Pather::Network::eNetwork network(0, Box2(Vec2(0, 0), Vec2(511, 511)), nullptr);
  network.Build();
  std::vector<std::unique_ptr<eBoundingPolygon2>> areas;
  std::vector<int32_t> live;
  size_t at = 0;
  while (at < size) {
    const uint8_t op = data[at++] & 7;
    if (op < 6) {
      const size_t count = 3 + op;
      if (at + count * 4 + 1 > size) break;
      std::vector<Vec2> points;
      Vec2 sum(0, 0);
      for (size_t k = 0; k < count; ++k, at += 4) {
        points.emplace_back(Coordinate(data + at), Coordinate(data + at + 2));
        sum = Vec2(sum.x + points.back().x, sum.y + points.back().y);
      }
      auto area = std::make_unique<eBoundingPolygon2>();
      area->outline.Init(points, Vec2(sum.x / static_cast<float>(count), sum.y / static_cast<float>(count)));
      area->radius = static_cast<float>(data[at++] % 16);
      const int32_t index = network.AddObstacle(*area, Pather::kImpassableCost, 1, false);
      if (index >= 0) {
        const auto& obstacle = network.Obstacles()[static_cast<size_t>(index)];
        network.QueueCells(obstacle.range[0], obstacle.range[1], obstacle.range[2], obstacle.range[3]);
        live.push_back(index);
        areas.push_back(std::move(area));
      }
    } else if (op == 6) {
      if (!live.empty()) {
        network.RemoveObstacle(live.front());
        live.erase(live.begin());
      }
    } else if (!live.empty() && at < size) {
      network.SetObstacleIgnored(live[data[at] % live.size()], (data[at] & 0x80) != 0);
      ++at;
    }
    network.Update();
    if (!network.CheckInvariants().empty()) __builtin_trap();
  }
  Error::Clear();
  return 0;
}
