// The image readers' and writers' access to a surface's pixels: one lock
// for the life of the object, a rectangle checked against the surface, and
// pixels put as 0xAARRGGBB words in whatever layout the surface has (a
// 32-bit ARGB surface takes them as they are, others through their channel
// masks) or taken as the surface's raw values.
#pragma once

#include <cstdint>
#include <string>

#include "core/rect.h"
#include "render/image/image.h"

namespace Bitmap {

class eSurfacePixels {
 public:
  // Locks the surface; a surface that cannot be locked, a block-compressed
  // one or a rectangle outside it raises, naming the image file.
  eSurfacePixels(Render::eSurface& surface, const Rect& rect, const std::string& imageName);
  ~eSurfacePixels();
  eSurfacePixels(const eSurfacePixels&) = delete;
  eSurfacePixels& operator=(const eSurfacePixels&) = delete;

  // Puts the colour at (x, y) of the rectangle.
  void Put(int32_t x, int32_t y, uint32_t argb) {
    uint8_t* at = Address(x, y);
    if (direct_) {
      at[0] = static_cast<uint8_t>(argb);
      at[1] = static_cast<uint8_t>(argb >> 8);
      at[2] = static_cast<uint8_t>(argb >> 16);
      at[3] = static_cast<uint8_t>(argb >> 24);
      return;
    }
    PutConverted(at, argb);
  }
  // The raw value at (x, y) of the rectangle.
  uint32_t GetRaw(int32_t x, int32_t y) const;
  uint32_t BytesPerPixel() const { return bytesPerPixel_; }

 private:
  uint8_t* Address(int32_t x, int32_t y) const {
    return start_ + static_cast<ptrdiff_t>(rect_.top + y) * pitch_ +
           static_cast<ptrdiff_t>(rect_.left + x) * bytesPerPixel_;
  }
  void PutConverted(uint8_t* at, uint32_t argb) const;

  Render::eSurface& surface_;
  Rect rect_;
  uint8_t* start_ = nullptr;
  int32_t pitch_ = 0;
  uint32_t bytesPerPixel_ = 0;
  bool direct_ = false;
  eChannelLayout layout_;
};

}  // namespace Bitmap
