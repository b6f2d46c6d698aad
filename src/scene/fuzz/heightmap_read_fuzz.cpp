// libFuzzer target: arbitrary bytes read as a heightmap file, then asked
// what the game asks of one (heights, normals, kinds, a segment test, the
// file written again). Play runs, so the coarse levels are built too. Every
// input must end normally or with a fatal error (Error::eError); a crash, a
// hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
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
  return sink == 12345.0f ? 1 : 0;
}
