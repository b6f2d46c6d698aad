// Pictures in memory for the window layer: a bitmap of 32-bit pixels
// (0xAARRGGBB, the alpha byte unused and kept 0xFF), rows top-down, and the
// rectangle and point types the layer speaks in. A window's client area is
// one such bitmap; a picture read from a file is another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform::Window {

// Left, top inclusive; right, bottom exclusive.
struct eRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const eRect&) const = default;
};

struct ePoint {
  int x = 0;
  int y = 0;
  bool operator==(const ePoint&) const = default;
};

// The overlap of two rectangles (empty when they do not meet).
eRect Intersect(const eRect& a, const eRect& b);
// The smallest rectangle holding both; an empty one counts as nothing.
eRect Union(const eRect& a, const eRect& b);

// A colour as 0x00RRGGBB.
using eColor = uint32_t;

// The pixel value for a colour.
constexpr uint32_t ToPixel(eColor color) { return 0xFF000000u | (color & 0x00FFFFFFu); }

// A bitmap made at a size holds no pixel memory until a pixel is written or
// its pixel array is asked for; until then every pixel reads black. Most
// windows of a headless run are never drawn on, and a desktop-sized client
// area would otherwise be filled for nothing at every size change. Like the
// pixels themselves, that first fill is not synchronised: one thread at a
// time uses a bitmap.
class eBitmap {
 public:
  eBitmap() = default;
  // A bitmap of that size filled with black; sizes below 0 count as 0.
  eBitmap(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  eRect Bounds() const { return {0, 0, width_, height_}; }

  // The pixel at (x, y), which must lie inside.
  uint32_t At(int x, int y) const {
    return pixels_.empty() ? ToPixel(0) : pixels_[static_cast<size_t>(y) * width_ + x];
  }
  uint32_t& At(int x, int y) { return Filled()[static_cast<size_t>(y) * width_ + x]; }
  const std::vector<uint32_t>& Pixels() const { return Filled(); }
  std::vector<uint32_t>& Pixels() { return Filled(); }
  // Whether a pixel may differ from black (the pixel memory exists).
  bool HasPixels() const { return !pixels_.empty(); }

  // New size, filled with black.
  void Resize(int width, int height);

 private:
  std::vector<uint32_t>& Filled() const;

  int width_ = 0;
  int height_ = 0;
  mutable std::vector<uint32_t> pixels_;  // empty until first needed
};

}  // namespace Platform::Window
