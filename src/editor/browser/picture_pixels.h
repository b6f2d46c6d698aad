// The pixels of a picture dialog's slot 0, read once through the surface
// lock so that the pickers can look colours up without the device: the
// colour palette and the direction picker's half sphere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace GUI {
class eFXViewer;
}

namespace SceneEditor {

struct ePicturePixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, row by row

  // Black outside.
  uint32_t At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFF000000u;
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
};

// Slot 0's frame as 32-bit pixels; empty when the slot has no readable
// surface.
ePicturePixels ReadPicturePixels(const GUI::eFXViewer& viewer);

}  // namespace SceneEditor
