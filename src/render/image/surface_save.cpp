#include <memory>

#include "core/error.h"
#include "core/format.h"
#include "io/resource_name.h"
#include "render/image/image.h"
#include "render/surface.h"

namespace Render {

namespace {

// Types whose pixels the CPU maps directly.
bool IsReadable(const eSurface& surface) {
  switch (surface.GetType()) {
    case SURFACE_PLAIN:
    case SURFACE_MANAGED:
    case SURFACE_SYSTEM:
    case SURFACE_RENDER_TARGET:
      return !(surface.GetFlags() & SURFACE_COMPRESSED) && !surface.IsCompressed();
    default:
      return false;
  }
}

bool SaveReadable(eSurface& surface, const eResourceName& name, const Bitmap::ePixelConverter* converter) {
  std::unique_ptr<Bitmap::eImage> image = Bitmap::OpenImage(name, true);
  const Bitmap::ePixelConverter own(surface);
  const tPoint2<int>& size = surface.GetSize();
  const bool written = image->Store(surface, Rect(0, 0, size.x, size.y), converter ? *converter : own);
  return image->Close() && written;
}

}  // namespace

bool eSurface::Save(const eResourceName& name, const Bitmap::ePixelConverter* converter) {
  const bool stored = SaveAs(name, converter);
  if (!stored) ERROR_WARNING_FMT(eFormat("Image not written - %1%") << name.str());
  return stored;
}

bool eSurface::SaveAs(const eResourceName& name, const Bitmap::ePixelConverter* converter) {
  if (IsReadable(*this)) return SaveReadable(*this, name, converter);
  if (!IsCompressed()) {
    tRef<eSurface> copy = Convert(SURFACE_PLAIN);
    return SaveReadable(*copy, name, converter);
  }
  // Blocks are decoded into a plain copy that keeps the picture's alpha:
  // 32-bit full alpha whatever the screen's depth (a wrapped block texture
  // has no format kind of its own to keep).
  const uint32_t saved = flags_;
  uint32_t kind = flags_ & SURFACE_FORMAT_KIND_MASK;
  if (kind == 0 || kind == 5 || kind == 6) kind = 2;
  flags_ = (flags_ & ~(SURFACE_FORMAT_KIND_MASK | SURFACE_FORCE_16)) | kind | SURFACE_KEEP_KIND | SURFACE_FORCE_32;
  tRef<eSurface> copy;
  try {
    copy = Convert(SURFACE_KIND_UNCOMPRESSED);
  } catch (...) {
    flags_ = saved;
    throw;
  }
  flags_ = saved;
  return SaveReadable(*copy, name, converter);
}

}  // namespace Render
