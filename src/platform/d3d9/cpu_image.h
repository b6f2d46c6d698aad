// The core's images in CPU memory: a surface, a texture level (of one cube
// face) or a volume level, in the layer's own byte layout, and the pixel work
// a device without a GPU of its own does on them (clears, colour fills,
// copies with format conversion and nearest-pixel scaling).
//
// Rows of uncompressed images are padded to 16 bytes, so that a caller that
// takes the width for the pitch is caught by its first test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d9/enumerations.h"
#include "platform/d3d9/records.h"

namespace D3D9 {

struct eImage {
  eFormat format = FMT_UNKNOWN;
  uint32_t width = 0, height = 0, depth = 1;
  uint32_t pitch = 0;       // bytes between rows (of blocks)
  uint32_t slicePitch = 0;  // bytes between slices
  bool locked = false;
  bool lockedReadOnly = false;
  eBox lockedBox;  // what the lock covers, for the upload at its unlock

  // Sizes the image; its memory, zeroed, comes with the first access, so
  // that images nobody reads on the CPU (render targets, the video-memory
  // probe's many) cost nothing.
  void Allocate(eFormat format, uint32_t width, uint32_t height, uint32_t depth = 1);
  size_t Size() const { return static_cast<size_t>(slicePitch) * depth; }
  // Every byte of the image goes through here: a fill of the whole image
  // waiting to be made is made first.
  uint8_t* Data();
  // Makes every pixel the pixel of `bytes` (one pixel's worth) the next
  // time the memory is touched: a buffer cleared every frame and read by
  // nobody (a run without a GPU) is never written. False, with nothing
  // done, for an image this cannot stand for (locked, compressed, a volume).
  [[nodiscard]] bool FillLater(const uint8_t* bytes, uint32_t count);
  // The address of a pixel (of the block holding it).
  uint8_t* At(uint32_t x, uint32_t y, uint32_t z = 0);
  void CopyFrom(eImage& other);

  // The bytes an image of this format and size takes (all levels of a chain
  // are the sum of theirs).
  static uint64_t Bytes(eFormat format, uint32_t width, uint32_t height, uint32_t depth = 1);

 private:
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> pendingPixel_;  // the pixel of a whole fill not yet made
};

// All of an image, as a box.
inline eBox WholeBox(const eImage& image) { return {0, 0, image.width, image.height, 0, image.depth}; }

// The rectangle of an image a caller's rectangle stands for (null: all of
// it); false when it does not lie inside the image or is empty.
bool ResolveRect(uint32_t width, uint32_t height, const eRect* rect, eRect& out);
inline bool ResolveRect(const eImage& image, const eRect* rect, eRect& out) {
  return ResolveRect(image.width, image.height, rect, out);
}

// A lock of a rectangle (null: all) of a 2D image; ERR_INVALIDCALL when it is
// locked already or the rectangle does not fit.
eResult LockImage(eImage& image, eLockedRect& locked, const eRect* rect, uint32_t flags);
eResult LockImageBox(eImage& image, eLockedBox& locked, const eBox* box, uint32_t flags);
eResult UnlockImage(eImage& image);

// The pixel work on CPU images. Fills of formats without a pixel codec do
// nothing; a copy returns false when it cannot be made (formats that do not
// convert, blocks that would be scaled).
void FillColor(eImage& image, const eRect& rect, uint32_t color);
void FillDepth(eImage& image, const eRect& rect, uint32_t flags, float z, uint32_t stencil);
bool CopyRect(eImage& source, const eRect& from, eImage& target, const eRect& to);

}  // namespace D3D9
