// An image as colour words (alpha high, then red, green, blue), the common
// ground of every conversion: pixels are read from any format into it,
// scaled, and written from it into any format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace D3DX {

struct eColorImage {
  uint32_t width = 0, height = 0, depth = 1;
  std::vector<uint32_t> pixels;  // x fastest, then y, then z

  void Allocate(uint32_t w, uint32_t h, uint32_t d = 1);
  uint32_t& At(uint32_t x, uint32_t y, uint32_t z = 0) {
    return pixels[(static_cast<size_t>(z) * height + y) * width + x];
  }
  uint32_t At(uint32_t x, uint32_t y, uint32_t z = 0) const {
    return pixels[(static_cast<size_t>(z) * height + y) * width + x];
  }
};

// The image scaled to a size with a filter word (kind and mirror bits; the
// dither bit is accepted and channels are rounded to nearest instead).
// FILTER_NONE scales nothing: what fits is copied, the rest is transparent
// black. Without a mirror bit, filters that reach past an edge wrap round.
eColorImage Resample(const eColorImage& source, uint32_t width, uint32_t height, uint32_t depth, uint32_t filter);

}  // namespace D3DX
