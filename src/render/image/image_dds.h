// DDS files: the 124-byte surface description after the magic "DDS ". Plain
// 2D textures of DXT1-DXT5 blocks or of 16- and 32-bit pixels build their
// texture here, dropping the largest mip levels that the texture quality
// asks for while reading; cube maps, volumes and other pixel formats go
// whole to the D3DX layer. Decoding into a rectangle of a surface is D3DX's.
#pragma once

#include <cstdint>
#include <string>

#include "render/image/image.h"

namespace Bitmap {

class eImageDDS : public eImage {
 public:
  eImageDDS() { hasAlpha_ = true; }

  tPoint2<int> GetSize() const override { return {static_cast<int>(width_), static_cast<int>(height_)}; }
  void Load(Render::eSurface& surface, const Rect& rect) override;
  // DDS files are never written.
  bool StoreFromDC(const Platform::Window::eDC& dc, const Rect& rect) override;
  bool Store(Render::eSurface& surface, const Rect& rect, const ePixelConverter& converter) override;
  bool HasOwnTexture() const override { return true; }
  // With applyQuality, the quality skip of the image's name.
  tRef<Render::eSurface> CreateTexture(bool warnNoMips, bool applyQuality) override;
  // The texture with up to `skip` of its largest levels left out (never
  // below 8 pixels on a side for block-compressed files); a managed texture
  // whose surface reports the file's size.
  tRef<Render::eSurface> CreateTextureSkipping(bool warnNoMips, int skip);

 protected:
  void ReadHeader() override;

 private:
  // Hands the whole file to D3DX.
  tRef<Render::eSurface> CreateThroughD3DX();

  uint32_t height_ = 0;
  uint32_t width_ = 0;
  uint32_t mipMapCount_ = 0;
  uint32_t pixelFlags_ = 0;
  uint32_t fourCC_ = 0;
  uint32_t bitCount_ = 0;
  uint32_t alphaMask_ = 0;
  uint32_t caps_ = 0;
  uint32_t caps2_ = 0;
};

}  // namespace Bitmap
