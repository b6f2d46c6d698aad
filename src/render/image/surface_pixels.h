// The image readers' and writers' access to a surface's pixels: one lock
// for the life of the object, a rectangle checked against the surface, and
// pixels put as 0xAARRGGBB words in whatever layout the surface has (a
// 32-bit ARGB surface takes them as they are, others through their channel
// masks), a pixel or a row at a time, or taken as the surface's raw values.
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
  // Puts n colours, 0xAARRGGBB words stored as their bytes (blue first), at
  // the start of row y of the rectangle: copied as they are into a 32-bit
  // ARGB surface, converted one by one into others.
  void PutRow(int32_t y, const uint8_t* words, int32_t n);
  // Whether the surface takes 0xAARRGGBB words as they are; then Row(y)
  // holds row y of the rectangle as such words, four bytes a pixel, and a
  // reader may write them there itself.
  bool IsDirect() const { return direct_; }
  uint8_t* Row(int32_t y) const { return Address(0, y); }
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
