/*
 * Rectangle arithmetic and bitmap storage, where a resize only drops the pixels and the first
 * access that needs them fills them with black.
 */
#include "platform/window/bitmap.h"

#include <algorithm>

namespace Platform::Window {

eRect Intersect(const eRect& a, const eRect& b) {
  const eRect result{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                     std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give crossed edges here; returning the zero rectangle makes all
  // empty overlaps compare equal.
  return result.IsEmpty() ? eRect{} : result;
}

eRect Union(const eRect& a, const eRect& b) {
  if (a.IsEmpty()) return b.IsEmpty() ? eRect{} : b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

eBitmap::eBitmap(int width, int height) { Resize(width, height); }

void eBitmap::Resize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  pixels_.clear();
  // Clearing alone would keep the old capacity allocated.
  pixels_.shrink_to_fit();
}

std::vector<uint32_t>& eBitmap::Filled() const {
  if (pixels_.empty()) pixels_.assign(static_cast<size_t>(width_) * height_, ToPixel(0));
  return pixels_;
}

}  // namespace Platform::Window
