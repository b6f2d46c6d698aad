// libFuzzer target: arbitrary bytes through the readers of material files
// (of every kind) and of the texture manager's files. The first byte chooses the file (a
// material file, the texture-quality presets, the texture map, a
// common-texture file, the alias table); the rest is the file, read from
// memory as the repository would give it. Two small pictures, "/fuzz/a" and
// "/fuzz/b", are there to be named. Every input must load or be refused
// with the program's own error; a crash, a hang or a sanitizer report is a
// finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "io/repository.h"
#include "render/caps.h"
#include "render/fuzz/fuzz_render_device.h"
#include "render/image/bitmap_manager.h"
#include "render/material/material.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

namespace {

// A 2 x 2 opaque 32-bit TGA, top row first.
std::string SmallTga() {
  std::string file(18, '\0');
  file[2] = 2;
  file[12] = 2;
  file[14] = 2;
  file[16] = 32;
  file[17] = 0x28;
  return file + std::string(16, '\x7f');
}

const bool g_prepared = [] {
  CoreTests::PrepareFuzzRun("texture-files");
  RenderFuzz::CreateQuietRenderDevice();
  // A device that reads every block of the material kinds (bump and
  // specular maps, the water's maps).
  Render::Caps().bump = Render::Caps().specular = true;
  Render::Caps().psVersion = 20;
  return true;
}();

void PutPictures() {
  IoTests::PutMemoryFile("resource/fuzz/a.tga", SmallTga());
  IoTests::PutMemoryFile("resource/fuzz/b.tga", SmallTga());
  IoTests::PutMemoryFile("resource/texture/common/checker.dds", RenderFuzz::CheckerDds());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  IO::Repository::Clear();
  PutPictures();
  try {
    const Error::eQuietScope quiet;
    switch (data[0] % 5) {
      case 0: {
        IoTests::PutMemoryFile("resource/fuzz/material.mtl", bytes);
        tRef<Render::eMaterial> material = Render::LoadMaterial("/fuzz/material.mtl", 1, 0);
        for (int slot = 0; slot < 3; ++slot) (void)material->GetSurface(slot);
        break;
      }
      case 1:
        IoTests::PutMemoryFile("resource/texture/texturequality", bytes);
        Bitmap::LoadQualityPresets(uint64_t{1} << 30);
        (void)Bitmap::GetQualitySkip("/texture/terrain/a");
        break;
      case 2:
        IoTests::PutMemoryFile("resource/texture/texturemap", bytes);
        Bitmap::LoadTextureMap();
        break;
      case 3:
        IoTests::PutMemoryFile("resource/texture/common.etf", bytes);
        Bitmap::ReadCommonTextures("/texture/common.etf");
        break;
      default:
        IoTests::PutMemoryFile("resource/set/textures.set", bytes);
        Bitmap::LoadTextureAliases();
        break;
    }
  } catch (const Error::eError&) {
    Error::Clear();
  }
  Bitmap::ReleaseCommonTextures();
  Bitmap::ClearQualityPresets();
  Bitmap::ClearTextureMap();
  Bitmap::ClearTextureAliases();
  IO::Repository::Clear();
  return 0;
}
