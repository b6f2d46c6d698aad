// libFuzzer target: arbitrary bytes through the renderer's own image
// readers. The first byte chooses the kind (BMP, TGA, DDS, or JPG through
// the D3DX layer); the rest is the file, read from memory as the
// repository would give it. Each file's header is read, its pixels decoded
// into a surface of its size on a recording device, and a DDS builds its
// texture. Every input must decode or be refused with the program's own
// error; a crash, a hang or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/error.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "render/fuzz/fuzz_render_device.h"
#include "render/image/image.h"
#include "render/surface.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

namespace {

// Pictures larger than this are decoded by the same loops as small ones;
// skipping them keeps each run short.
constexpr int kLargestSide = 256;

const bool g_prepared = [] {
  CoreTests::PrepareFuzzRun("image-readers");
  RenderFuzz::CreateQuietRenderDevice();
  return true;
}();

constexpr const char* kNames[] = {"/fuzz/image.bmp", "/fuzz/image.tga", "/fuzz/image.dds", "/fuzz/image.jpg"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* name = kNames[data[0] % 4];
  IoTests::PutMemoryFile(std::string("resource") + name,
                         std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  try {
    const Error::eQuietScope quiet;
    std::unique_ptr<Bitmap::eImage> image = Bitmap::OpenImage(name, false);
    const tPoint2<int> imageSize = image->GetSize();
    if (imageSize.x < 1 || imageSize.y < 1 || imageSize.x > kLargestSide || imageSize.y > kLargestSide) return 0;
    tRef<Render::eSurface> surface(
        new Render::eSurface(imageSize, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, 2), kAdoptRef);
    image->Load(*surface, Rect(0, 0, imageSize.x, imageSize.y));
    if (image->HasOwnTexture()) (void)image->CreateTexture(true, false);
  } catch (const Error::eError&) {
    Error::Clear();
  }
  return 0;
}
