// libFuzzer target: arbitrary text read as the terrain kind files: an outer
// block "terrains" (the terrain_fx kinds) or "textures" (the land textures,
// over the kinds of a fixed terrains file), then the tables asked what the
// game asks. Every input must end normally or with a fatal error
// (Error::eError); a crash, a hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "scene/terrain/terrain_types.h"
#include "testsupport/core/fuzz_run.h"

namespace {

void ReadFile(std::string& text) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  const std::string name = reader.GetIdent(true);
  if (name == "terrains") {
    Scene::ReadTerrainFXBlocks(reader);
  } else {
    std::string known = R"({"grass" {pp "ground"}} {"sand"})";
    IO::eBufferStream knownStream(known.data(), static_cast<int32_t>(known.size()));
    eSDLReader knownReader(knownStream);
    Scene::ReadTerrainFXBlocks(knownReader);
    knownReader.Close();
    Scene::ReadTextureBlocks(reader);
  }
  reader.ExpectBlockEnd();
  reader.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("terrain-files");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Scene::InitBuiltInTerrainTypes();
  try {
    ReadFile(text);
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  Scene::ResolveFixedTerrainTables();
  Scene::eTerrainKind kind;
  for (const char* texture : {"/texture/land/grass01", "/texture/land/", "/texture/land/sand_dry"}) {
    Scene::GetTextureTerrain(kind, texture);
  }
  std::vector<eTag> names;
  Scene::ListTerrainPPNames(names);
  Scene::ListTerrainFXNames(names, eTag("ground"));
  for (const Scene::eTerrainFX& fx : Scene::TerrainFXTable()) {
    Scene::GetTerrainFXName(Scene::eTerrainKind{0, static_cast<uint8_t>(fx.id)});
  }
  Scene::ClearTerrainTypes();
  return 0;
}
