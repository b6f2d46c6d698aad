// Moving pixels between mapped memory of any format the layer converts
// (those of the pixel codec and the block formats) and colour images, and
// mapping a surface for the CPU, staging it through system memory where the
// surface itself cannot be locked (render targets, default-pool textures).
#pragma once

#include <cstdint>

#include "platform/d3d9/interfaces.h"
#include "platform/d3dx/color_image.h"
#include "platform/d3dx/constants.h"

namespace D3DX {

// Whether pixels of the format can be read into and written from colours.
bool CanConvert(D3D9::eFormat format);

// Mapped memory of one image: `bits` is its first row, rows (of blocks) are
// `pitch` bytes apart.
struct eMappedPixels {
  D3D9::eFormat format = D3D9::FMT_UNKNOWN;
  uint8_t* bits = nullptr;
  uint32_t pitch = 0;
  uint32_t width = 0, height = 0;
};

// The rectangle's pixels (inside the image; CanConvert(format)).
eColorImage ReadPixels(const eMappedPixels& image, const D3D9::eRect& rect);
// Writes `pixels` into the rectangle (same size); block formats re-encode the
// blocks the rectangle touches, keeping the texels outside it.
void WritePixels(const eMappedPixels& image, const D3D9::eRect& rect, const eColorImage& pixels);
// Copies bytes of the rectangle between two images of one format (block
// formats: whole blocks, the rectangles aligned to them).
void CopyRawPixels(const eMappedPixels& from, const D3D9::eRect& fromRect, const eMappedPixels& to,
                   const D3D9::ePoint& toPoint);

// Converts the rectangle's pixels into an uncompressed image at toPoint, row
// by row with no colour image between: the same pixels as ReadPixels then
// WritePixels (the target's format is not a block format).
void ConvertPixels(const eMappedPixels& from, const D3D9::eRect& fromRect, const eMappedPixels& to,
                   const D3D9::ePoint& toPoint);

// Every slice of a mapped volume, slices `slicePitch` bytes apart.
eColorImage ReadSlices(const eMappedPixels& first, uint32_t slicePitch, uint32_t depth);
void WriteSlices(const eMappedPixels& first, uint32_t slicePitch, const eColorImage& pixels);

// A whole surface mapped for one call.
class eSurfaceMap {
 public:
  eSurfaceMap() = default;
  eSurfaceMap(const eSurfaceMap&) = delete;
  eSurfaceMap& operator=(const eSurfaceMap&) = delete;
  ~eSurfaceMap();

  // `read`: the call needs the pixels that are there; `write`: it changes them.
  [[nodiscard]] eResult Open(D3D9::eSurface9* surface, bool read, bool write);
  // Unmaps; a staged surface that was written gets the rectangle (widened
  // to whole blocks) copied back.
  [[nodiscard]] eResult Close(const D3D9::eRect* written);

  const eMappedPixels& Pixels() const { return pixels_; }
  const D3D9::eSurfaceDesc& Desc() const { return desc_; }
  // Whether the pixels are a system-memory copy: then texels of a partly
  // written block that were not read back are not the surface's.
  bool Staged() const { return static_cast<bool>(staging_); }

 private:
  D3D9::eSurface9* surface_ = nullptr;
  tRef<D3D9::eSurface9> staging_;
  D3D9::eSurface9* locked_ = nullptr;
  D3D9::eSurfaceDesc desc_;
  eMappedPixels pixels_;
  bool write_ = false;
};

}  // namespace D3DX
