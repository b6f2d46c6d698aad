/*
 * Moves a rectangle of pixels into a rectangle of a mapped surface by the shortest way the two
 * allow. ResolveRect and ResolveFilter turn a caller's optional rectangle and filter word into
 * checked values; CopyIntoSurface takes such values as given and does not check them against the
 * image again. It tries a raw copy first, then a direct conversion, and last a path through a
 * whole colour image, which scaling, colour keys and block-compressed targets need.
 */
#include "platform/d3dx/image_copy.h"

#include <string>

#include "platform/d3d9/format_layout.h"
#include "platform/d3dx/last_error.h"

namespace D3DX {

using D3D9::ERR_INVALIDCALL;
using D3D9::OK;

using D3D9::eRect;

eResult ResolveRect(const eRect* rect, uint32_t width, uint32_t height, const char* what, eRect& out) {
  if (!rect) {
    out = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return OK;
  }
  // Signs and the order of the sides are tested first, so the casts to unsigned see positive
  // numbers. In a 16 x 16 image {3, 2, 13, 9} passes, while {3, 2, 17, 9} fails because 17 > 16.
  if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
      static_cast<uint32_t>(rect->right) > width || static_cast<uint32_t>(rect->bottom) > height) {
    return Fail(ERR_INVALIDCALL, std::string("the ") + what + " rectangle (" + std::to_string(rect->left) + ", " +
                                     std::to_string(rect->top) + ", " + std::to_string(rect->right) + ", " +
                                     std::to_string(rect->bottom) + ") is empty or outside " + std::to_string(width) +
                                     " x " + std::to_string(height));
  }
  out = *rect;
  return OK;
}

eResult ResolveFilter(uint32_t filter, uint32_t fallback, uint32_t& out) {
  out = filter == DEFAULT ? fallback : filter;
  // The kind bits alone are judged; the other bits of the word stay in `out` for the scaling.
  const uint32_t kind = out & FILTER_KIND_MASK;
  if (kind < FILTER_NONE || kind > FILTER_BOX) {
    return Fail(ERR_INVALIDCALL, "unknown filter " + std::to_string(filter));
  }
  return OK;
}

namespace {

// Whether a rectangle of a block format starts on a block and ends on one
// or at the image's edge.
bool BlockAligned(const eRect& rect, uint32_t width, uint32_t height) {
  return rect.left % 4 == 0 && rect.top % 4 == 0 &&
         (rect.right % 4 == 0 || static_cast<uint32_t>(rect.right) == width) &&
         (rect.bottom % 4 == 0 || static_cast<uint32_t>(rect.bottom) == height);
}

}  // namespace

eResult CopyIntoSurface(const eMappedPixels& from, const eRect& fromRect, eSurfaceMap& to, const eRect& toRect,
                        uint32_t filter, uint32_t colorKey) {
  const eMappedPixels& target = to.Pixels();
  const int32_t width = fromRect.right - fromRect.left, height = fromRect.bottom - fromRect.top;
  const bool sameSize = width == toRect.right - toRect.left && height == toRect.bottom - toRect.top;
  const bool compressed = GetFormatLayout(target.format).Compressed();
  // A colour key changes pixels, and an image copied onto itself may overlap, so neither may go
  // the raw way.
  bool raw = from.format == target.format && sameSize && colorKey == 0 && from.bits != target.bits;
  if (raw && compressed) {
    // Whole blocks only; a partial last block must be the last of both images.
    raw = BlockAligned(fromRect, from.width, from.height) && BlockAligned(toRect, target.width, target.height) &&
          (width % 4 == 0 || (static_cast<uint32_t>(fromRect.right) == from.width &&
                              static_cast<uint32_t>(toRect.right) == target.width)) &&
          (height % 4 == 0 || (static_cast<uint32_t>(fromRect.bottom) == from.height &&
                               static_cast<uint32_t>(toRect.bottom) == target.height));
  }
  if (raw) {
    CopyRawPixels(from, fromRect, target, {toRect.left, toRect.top});
    return OK;
  }
  if (!CanConvert(from.format) || !CanConvert(target.format)) {
    return Fail(ERR_INVALIDCALL, "no conversion from format " + std::to_string(from.format) + " to format " +
                                     std::to_string(target.format));
  }
  if (compressed && to.Staged() && !BlockAligned(toRect, target.width, target.height)) {
    return Fail(ERR_INVALIDCALL, "a block-compressed surface the CPU cannot lock takes whole blocks only");
  }
  // Pixels read whole before any is written only matter when both are one image.
  if (sameSize && colorKey == 0 && !compressed && from.bits != target.bits) {
    ConvertPixels(from, fromRect, target, {toRect.left, toRect.top});
    return OK;
  }
  // What is left comes here: scaling, a colour key, a compressed target, or source and target
  // sharing their bits.
  eColorImage pixels = ReadPixels(from, fromRect);
  if (colorKey != 0) {
    for (uint32_t& pixel : pixels.pixels) {
      // The key is compared with the whole 32-bit value and cleared before scaling, so the filter
      // blends zeros instead of the key colour.
      if (pixel == colorKey) pixel = 0;
    }
  }
  if (!sameSize) {
    pixels = Resample(pixels, static_cast<uint32_t>(toRect.right - toRect.left),
                      static_cast<uint32_t>(toRect.bottom - toRect.top), 1, filter);
  }
  WritePixels(target, toRect, pixels);
  return OK;
}

}  // namespace D3DX
