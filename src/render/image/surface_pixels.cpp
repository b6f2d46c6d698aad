/*
 * Writes and reads a surface's pixels through a lock that the constructor takes and the destructor
 * gives back. The constructor also picks the path for writing: direct_ copies 0xAARRGGBB words
 * unchanged, while other layouts go through ConvertPixel and are stored byte by byte. Coordinates
 * are relative to the rectangle and are not checked against it on each access.
 */
#include "render/image/surface_pixels.h"

#include <bit>
#include <cstring>

#include "core/error.h"
#include "core/format.h"
#include "render/surface.h"

namespace Bitmap {

namespace {

// Rows of 0xAARRGGBB words are copied as the bytes blue, green, red, alpha.
static_assert(std::endian::native == std::endian::little, "pixel words are stored little-endian");

const eChannelLayout& ArgbLayout() {
  static const eChannelLayout layout({0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000});
  return layout;
}

}  // namespace

eSurfacePixels::eSurfacePixels(Render::eSurface& surface, const Rect& rect, const std::string& imageName)
    : surface_(surface), rect_(rect), layout_(surface.GetMasks()) {
  // Both checks come before the lock, so raising here leaves nothing to undo. An empty rectangle,
  // such as left == right, passes.
  const tPoint2<int>& size = surface.GetActualSize();
  if (rect.left < 0 || rect.top < 0 || rect.right > size.x || rect.bottom > size.y || rect.left > rect.right ||
      rect.top > rect.bottom) {
    ERROR_RAISE(eFormat("Image does not fit its surface - %1%") << imageName);
  }
  if (surface.IsCompressed())
    ERROR_RAISE(eFormat("Image cannot be decoded into a compressed surface - %1%") << imageName);
  Render::eSurface::eLock lock;
  if (!lock.Init(&surface)) ERROR_RAISE(eFormat("Image surface cannot be locked - %1%") << imageName);
  start_ = lock.start;
  pitch_ = lock.pitch;
  bytesPerPixel_ = lock.bytesPerPixel;
  if (bytesPerPixel_ < 1 || bytesPerPixel_ > 4) {
    // A constructor that raises never gets its destructor run, so the lock has to be given back by
    // hand here.
    surface.Unlock();
    ERROR_RAISE(eFormat("Image surface has no pixel layout - %1%") << imageName);
  }
  // The alpha mask is not compared, so a 32-bit surface without alpha bits also counts as direct
  // and simply receives the alpha byte.
  direct_ = bytesPerPixel_ == 4 && layout_.masks[0] == 0x00FF0000 && layout_.masks[1] == 0x0000FF00 &&
            layout_.masks[2] == 0x000000FF;
}

eSurfacePixels::~eSurfacePixels() { surface_.Unlock(); }

uint32_t eSurfacePixels::GetRaw(int32_t x, int32_t y) const {
  const uint8_t* at = Address(x, y);
  uint32_t value = 0;
  // The lowest byte comes first: a two-byte pixel stored as 0x34, 0x12 gives 0x1234.
  for (uint32_t i = 0; i < bytesPerPixel_; ++i) value |= static_cast<uint32_t>(at[i]) << (8 * i);
  return value;
}

void eSurfacePixels::PutRow(int32_t y, const uint8_t* words, int32_t n) {
  uint8_t* at = Address(0, y);
  if (direct_) {
    std::memcpy(at, words, static_cast<size_t>(n) * 4);
    return;
  }
  for (int32_t x = 0; x < n; ++x, at += bytesPerPixel_, words += 4) {
    uint32_t argb = 0;
    std::memcpy(&argb, words, 4);
    PutConverted(at, argb);
  }
}

void eSurfacePixels::PutConverted(uint8_t* at, uint32_t argb) const {
  const uint32_t value = ConvertPixel(argb, ArgbLayout(), layout_);
  // Writes just the pixel's own bytes, so a three-byte pixel leaves the first byte of its
  // neighbour alone.
  for (uint32_t i = 0; i < bytesPerPixel_; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace Bitmap
