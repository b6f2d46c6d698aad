// Hit masks: one bit per pixel of a picture's frame, set where the picture
// is opaque enough to take the mouse (alpha above 0x40), so that a dialog
// showing a picture reacts only over its visible pixels. Masks live in one
// program-wide table keyed by the texture's name and the frame's rectangle
// in it, made on first request and freed together at the GUI's shut-down;
// every frame of a picture strip has a mask of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/rect.h"

namespace Render {
class eSurface;
}

namespace GUI {

struct eHitMask {
  int32_t originX = 0;
  int32_t originY = 0;
  int32_t bitsPerPixel = 1;
  int32_t wordsPerRow = 0;
  // Row r, column c is bit c % 32 of word r x wordsPerRow + c / 32, least
  // significant first.
  std::vector<uint32_t> words;
  int32_t width = 0;
  int32_t height = 0;

  // Refills the mask from the frame's rectangle of the surface (origin
  // (0, 0)); pixels the surface does not hold, or a surface that cannot be
  // read, leave their bits clear.
  void Build(Render::eSurface& surface, const Rect& frame);
  // Whether the point (relative to the origin) lies on a set bit.
  bool Test(const tPoint2<int>& point) const;
};

// The mask of one frame of one texture; an empty one the first time.
eHitMask* GetHitMask(const std::string& textureName, const Rect& frame);
// Frees every mask (the GUI's shut-down).
void ClearHitMasks();

}  // namespace GUI
