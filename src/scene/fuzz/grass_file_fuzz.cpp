// libFuzzer target: arbitrary bytes read as a map's grass file "map.grs"
// against a fixed pattern list, then written again, asked whether it holds
// grass, cleared in a circle and its clusters built. Every input must end
// normally or with a fatal error (Error::eError); a crash, a hang or a
// sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "geometry/bounding_area.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "scene/grass/grass.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("grass-file");
  // The patterns' models name descriptions without files: their models
  // stay empty, and the cells still count.
  for (const char* name : {"tuft", "reed"}) Entity::Raw::eDescs::Table()[name] = {std::string("/entity/") + name, {}};
  IoTests::PutMemoryFile("resource/set/grass.set", R"({grass
    {"meadow" {models {"tuft"} {"tuft" "dry"}}}
    {"reeds" {models {"reed"} {"reed"} {"reed"}}}
  })");
  Scene::Grass::LoadPatterns();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  tRef<Scene::Grass::eManager> grass(new Scene::Grass::eManager(), kAdoptRef);
  try {
    grass->Load(stream, "/map/fuzz/map.grs");
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  IO::eMemoryStream out;
  grass->Save(out);
  const bool empty = grass->IsEmpty();
  const Scene::Grass::eCellRect grid = grass->GetGrid();
  const float cellSize = grass->GetCellSize();
  grass->RemoveInArea(eBoundingCircle2(
      Vec2(static_cast<float>(grid.x0) * cellSize, static_cast<float>(grid.y0) * cellSize), 3.0f * cellSize));
  grass->UpdateArea(grid);
  return empty && out.GetLength() == 0 ? 1 : 0;
}
