// JPG files: read and written by the D3DX layer (libjpeg-turbo); the image
// keeps the file's bytes from its header read on, since D3DX decodes from
// memory.
#include <algorithm>
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "io/stream.h"
#include "platform/d3dx/d3dx.h"
#include "platform/window/device_context.h"
#include "render/image/image.h"
#include "render/render_device.h"
#include "render/surface.h"

namespace Bitmap {

// ReadHeader has to run before GetSize and Load, which work from what it keeps. Store and
// StoreFromDC use neither field; each brings its pixels into a surface D3DX can read and ends in
// StoreSurface.
class eImageJPG : public eImage {
 public:
  tPoint2<int> GetSize() const override { return {static_cast<int>(info_.width), static_cast<int>(info_.height)}; }
  void Load(Render::eSurface& surface, const Rect& rect) override;
  bool StoreFromDC(const Platform::Window::eDC& dc, const Rect& rect) override;
  bool Store(Render::eSurface& surface, const Rect& rect, const ePixelConverter& converter) override;

 protected:
  void ReadHeader() override;

 private:
  bool StoreSurface(D3D9::eSurface9* surface, const Rect& rect);

  // The encoded file, not pixels. Each Load decodes it afresh without going back to the stream.
  std::string bytes_;
  D3DX::eImageInfo info_;
};

namespace {

const eImageKind g_jpgKind(".jpg", [] { return std::unique_ptr<eImage>(new eImageJPG()); });

}  // namespace

void eImageJPG::ReadHeader() {
  bytes_ = ReadWhole();
  // A failure raises here, while Load only warns: without this information the image has no size.
  if (D3D9::Failed(D3DX::GetImageInfoFromFileInMemory(bytes_.data(), static_cast<uint32_t>(bytes_.size()), info_))) {
    ERROR_RAISE(eFormat("Resource '%1%' is not a JPG image: %2%") << name_ << D3DX::LastError());
  }
}

void eImageJPG::Load(Render::eSurface& surface, const Rect& rect) {
  const D3D9::eRect target{rect.left, rect.top, rect.right, rect.bottom};
  // With no filter D3DX does not scale the picture to the rectangle.
  if (!surface.GetSurface() || D3D9::Failed(D3DX::LoadSurfaceFromFileInMemory(
                                   surface.GetSurface(), nullptr, &target, bytes_.data(),
                                   static_cast<uint32_t>(bytes_.size()), nullptr, D3DX::FILTER_NONE, 0, nullptr))) {
    ERROR_WARNING_FMT(eFormat("Image not loaded - %1%: %2%") << name_ << D3DX::LastError());
  }
}

// Encodes into a memory buffer first, so a failed encoding writes nothing to the stream. The
// rectangle is in the surface's own coordinates.
bool eImageJPG::StoreSurface(D3D9::eSurface9* surface, const Rect& rect) {
  const D3D9::eRect area{rect.left, rect.top, rect.right, rect.bottom};
  tRef<D3DX::eBuffer> buffer;
  if (D3D9::Failed(D3DX::SaveSurfaceToFileInMemory(buffer, D3DX::IFF_JPG, surface, nullptr, &area)) || !buffer) {
    ERROR_WARNING_FMT(eFormat("Image not saved - %1%: %2%") << name_ << D3DX::LastError());
    return false;
  }
  stream_->Write(buffer->GetBufferPointer(), static_cast<int32_t>(buffer->GetBufferSize()));
  return WritesOk();
}

// The converter is ignored, as D3DX converts from the surface's own format.
bool eImageJPG::Store(Render::eSurface& surface, const Rect& rect, const ePixelConverter&) {
  D3D9::eSurface9* source = surface.GetSurface();
  if (!source) return false;
  D3D9::eSurfaceDesc desc;
  source->GetDesc(desc);
  // Declared outside the branch because source may point into it until StoreSurface returns.
  tRef<D3D9::eSurface9> copy;
  if (desc.pool == D3D9::POOL_DEFAULT) {
    // What the CPU cannot read is copied to a surface it can.
    Render::eDevice* device = Render::GetDevice();
    if (!device) return false;
    // Same size and format as the source, so the copy needs no scaling and rect fits it unchanged.
    device->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, copy);
    if (D3D9::Failed(D3DX::LoadSurfaceFromSurface(copy.Get(), nullptr, nullptr, source, nullptr, nullptr,
                                                  D3DX::FILTER_NONE, 0))) {
      ERROR_WARNING_FMT(eFormat("Image not saved - %1%: %2%") << name_ << D3DX::LastError());
      return false;
    }
    source = copy.Get();
  }
  return StoreSurface(source, rect);
}

bool eImageJPG::StoreFromDC(const Platform::Window::eDC& dc, const Rect& rect) {
  Render::eDevice* device = Render::GetDevice();
  const Platform::Window::eBitmap& picture = dc.Bitmap();
  if (!device || picture.Width() < 1 || picture.Height() < 1) return false;
  tRef<D3D9::eSurface9> surface;
  // As large as the whole picture and not just the rectangle, so the clipped coordinates apply to
  // it directly.
  device->CreateOffscreenPlainSurface(static_cast<uint32_t>(picture.Width()), static_cast<uint32_t>(picture.Height()),
                                      D3D9::FMT_X8R8G8B8, surface);
  D3D9::eLockedRect locked;
  if (D3D9::Failed(surface->LockRect(locked, nullptr, 0))) return false;
  for (int y = 0; y < picture.Height(); ++y) {
    auto* row = reinterpret_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(y) * locked.pitch;
    for (int x = 0; x < picture.Width(); ++x) {
      const uint32_t pixel = picture.At(x, y);
      // Low byte first, the memory order of X8R8G8B8: 0xFF112233 is stored as 33 22 11 FF.
      for (int i = 0; i < 4; ++i) row[x * 4 + i] = static_cast<uint8_t>(pixel >> (8 * i));
    }
  }
  (void)surface->UnlockRect();
  // Clipped after the unlock, which must come before D3DX reads the surface. A rectangle that
  // misses the picture ends here with nothing written.
  const Rect clipped = ClipToPicture(dc, rect);
  if (clipped.right <= clipped.left || clipped.bottom <= clipped.top) return false;
  return StoreSurface(surface.Get(), clipped);
}

}  // namespace Bitmap
