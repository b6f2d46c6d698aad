// libFuzzer target: arbitrary bytes read as a land's heightmap file, then
// used as the game uses one: stamped into the current territory where its
// land entity stands (at the origin, and at a place the last eight bytes
// give, as a map file's position would), the territory asked what the game
// asks of it (heights, normals, kinds, a segment test), the file written
// again. Play runs, so the coarse levels are built too. Every input must
// end normally or with a fatal error (Error::eError); a crash, a hang, a
// runaway allocation or a sanitizer report is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "math/mat3.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/unbuilt_parts.h"
#include "testsupport/core/fuzz_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("heightmap-read");
  Scene::InitBuiltInTerrainTypes();
  Scene::ResolveFixedTerrainTables();
  Scene::SetPlayRunning(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  eHeightmap heightmap;
  try {
    heightmap.Read(stream);
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  if (heightmap.GetLevelCount() == 0) return 0;
  const Vec3 points[] = {{0, 0, 0}, {-15, 7, 3}, {1e9f, -1e9f, 0}, {123.4f, 56.7f, 8}};
  float sink = 0.0f;
  for (const Vec3& p : points) {
    sink += heightmap.GetHeight(p, 0) + heightmap.GetCellHeight(p, heightmap.GetLevelCount() - 1);
    sink += heightmap.GetNormal(p, heightmap.GetLevelCount() - 1).z;
  }
  Vec3 hit;
  if (heightmap.TraceSegment(Vec3(-50, -50, 100), Vec3(500, 400, -100), &hit)) sink += hit.z;
  IO::eMemoryStream out;
  heightmap.Write(out);

  // Through the territory, as a land entity's spawn stamps it. A place that
  // is no number or lies beyond the level's bounds is kept as it is (the
  // stamp must refuse it); one within them is brought within 500 units of
  // the origin, so that a run stays quick (a grid across the whole level is
  // the unit tests' business).
  Vec3 place;
  if (size >= 8) {
    std::memcpy(&place.x, data + size - 8, 4);
    std::memcpy(&place.y, data + size - 4, 4);
  }
  for (float* axis : {&place.x, &place.y}) {
    if (std::fabs(*axis) <= eHeightmap::kLevelReach) *axis = std::fmod(*axis, 500.0f);
  }
  Scene::CreateTerritory();
  eTerritory& territory = *Scene::GetCurrentTerritory();
  try {
    territory.GetHeightmap()->Stamp(heightmap, Vec3(0, 0, 0), Mat3::Identity, nullptr);
    territory.GetHeightmap()->Stamp(heightmap, place, Mat3::Identity, nullptr);
  } catch (const Error::eError&) {
    // Another cell size than the territory's: its fatal error.
  }
  Error::Clear();
  if (territory.HasTerrain()) {
    for (const Vec3& p : points) {
      sink += Scene::GetTerrainHeight(p);
      Vec3 normal;
      sink += Scene::GetTerrainNormal(normal, p).z;
      Scene::eTerrainKind kind;
      sink += Scene::GetTerrainPPAt(kind, p).pp;
    }
    if (territory.TraceSegment(Vec3(-50, -50, 100), Vec3(500, 400, -100), &hit)) sink += hit.z;
  }
  Scene::ReleaseTerritory();
  return sink == 12345.0f ? 1 : 0;
}
