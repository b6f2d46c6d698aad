/*
 * Turns the alpha of a picture's frame into a grid of bits and answers whether a point lies on a
 * set one. GetHitMask only finds or creates the table's entry; Build has to fill it before Test
 * can answer true, since a new mask has no width or height. The table owns the masks, and their
 * addresses hold while it grows, until ClearHitMasks frees them all.
 */
#include "gui/hit_mask.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include "render/surface.h"

namespace GUI {
namespace {

using eHitMaskKey = std::tuple<std::string, int32_t, int32_t, int32_t, int32_t>;

std::map<eHitMaskKey, std::unique_ptr<eHitMask>>& HitMaskTable() {
  static std::map<eHitMaskKey, std::unique_ptr<eHitMask>> table;
  return table;
}

// The comparison is strict: alpha 0x40 still lets the mouse through, 0x41 takes it.
constexpr uint32_t kOpaqueAbove = 0x40;

}  // namespace

void eHitMask::Build(Render::eSurface& surface, const Rect& frame) {
  // Size and cleared words are set before the surface is read, so each early return leaves a
  // consistent mask that is clear all over.
  originX = originY = 0;
  bitsPerPixel = 1;
  width = std::max(frame.right - frame.left, 0);
  height = std::max(frame.bottom - frame.top, 0);
  // Rounded up to whole words: 32 columns take one word, 33 take two.
  wordsPerRow = (width + 31) / 32;
  words.assign(static_cast<size_t>(wordsPerRow) * static_cast<size_t>(height), 0);
  if (words.empty()) return;
  tRef<Render::eSurface> readable = surface.GetTrueColor();
  if (!readable || readable->GetBytesPerPixel() != 4 || readable->Lock() < 0) return;
  const uint8_t* pixels = readable->GetPixels();
  const tPoint2<int>& size = readable->GetSize();
  for (int r = 0; pixels && r < height; ++r) {
    const int y = frame.top + r;
    if (y < 0 || y >= size.y) continue;
    for (int c = 0; c < width; ++c) {
      const int x = frame.left + c;
      if (x < 0 || x >= size.x) continue;
      uint32_t argb = 0;
      // Rows are stepped by the pitch, which may exceed width times 4; memcpy reads the pixel
      // without relying on alignment.
      std::memcpy(&argb, pixels + static_cast<ptrdiff_t>(y) * readable->GetPitch() + static_cast<ptrdiff_t>(x) * 4, 4);
      if ((argb >> 24) > kOpaqueAbove) {
        // With 40 columns a row has 2 words, so column 35 of row 2 is bit 3 of word 5.
        words[static_cast<size_t>(r) * static_cast<size_t>(wordsPerRow) + static_cast<size_t>(c / 32)] |= 1u
                                                                                                          << (c % 32);
      }
    }
  }
  readable->Unlock();
}

bool eHitMask::Test(const tPoint2<int>& point) const {
  const int dx = point.x - originX;
  const int dy = point.y - originY;
  // Needed before the lookup: a column past the width could otherwise read a bit of the next row
  // or run off the words.
  if (dx < 0 || dy < 0 || dx >= width || dy >= height) return false;
  const uint32_t word =
      words[static_cast<size_t>(dy) * static_cast<size_t>(wordsPerRow) + static_cast<size_t>(dx / 32)];
  return ((word >> (dx % 32)) & 1u) != 0;
}

eHitMask* GetHitMask(const std::string& textureName, const Rect& frame) {
  // A new key gets a null entry here, which the next line fills.
  std::unique_ptr<eHitMask>& mask =
      HitMaskTable()[eHitMaskKey(textureName, frame.left, frame.top, frame.right, frame.bottom)];
  if (!mask) mask = std::make_unique<eHitMask>();
  return mask.get();
}

void ClearHitMasks() { HitMaskTable().clear(); }

}  // namespace GUI
