// Frame packing: the frames of a bitmap, and the images of a group of
// common textures, go side by side into one texture whose sides are powers
// of two. The packer tries page sizes from the smallest area up (squarer
// first among equal areas), skipping those too small by total area or
// narrower and lower than the largest entry, and places the entries in each
// with the core's rectangle packer, largest first. One packer serves the
// whole program, on the loading thread; nothing carries over between packs.
#pragma once

#include <cstdint>
#include <vector>

#include "core/rect.h"
#include "core/rect_packer.h"

namespace Bitmap {

// One frame or image to place. Callers fill the rectangle as (0, 0, width,
// height); packing replaces it by the placed rectangle of the same size.
struct ePackEntry {
  int32_t frame = 0;
  const void* owner = nullptr;  // the image, for the texture manager
  Rect rect;
};

class eFramePacker {
 public:
  static constexpr int32_t kMaxWidth = 2048;
  static constexpr int32_t kMaxHeight = 2048;

  // The program's packer.
  static eFramePacker& Get();

  // Sorts the entries, finds the smallest page that holds them all, places
  // them and writes the page size; false when no page up to the largest
  // holds them. The entries come back in packing order.
  [[nodiscard]] bool Pack(std::vector<ePackEntry>& entries, tPoint2<int32_t>& pageSize);

  int32_t GetPadding() const { return packer_.Padding(); }

 private:
  void BuildCandidates();
  [[nodiscard]] bool FilterCandidates(const std::vector<ePackEntry>& entries, int32_t padding);
  [[nodiscard]] bool TryPage(std::vector<ePackEntry>& entries, const tPoint2<int32_t>& page, int32_t padding);

  std::vector<tPoint2<int32_t>> candidates_;
  eRectPacker packer_{0};
};

}  // namespace Bitmap
