/*
 * Copies the frame of the sprite in a viewer's slot 0 into a plain array, through a true-colour
 * form of its surface. A missing sprite, another pixel size, an empty frame or a failed lock gives
 * an empty result.
 */
#include "editor/browser/picture_pixels.h"

#include <algorithm>

#include "gui/fx_viewer.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"

namespace SceneEditor {

ePicturePixels ReadPicturePixels(const GUI::eFXViewer& viewer) {
  ePicturePixels out;
  const GUI::eFXViewer::eSlot* slot = viewer.GetFX(0);
  Render::eSurface* surface = slot && slot->sprite ? slot->sprite->GetSurface() : nullptr;
  if (!surface) return out;
  tRef<Render::eSurface> readable = surface->GetTrueColor();
  if (!readable || readable->GetBytesPerPixel() != 4) return out;
  const Rect rect = slot->sprite->GetFrame().rect;
  const tPoint2<int>& size = readable->GetSize();
  const int left = std::max(rect.left, 0);
  const int top = std::max(rect.top, 0);
  const int right = std::min(rect.right, size.x);
  const int bottom = std::min(rect.bottom, size.y);
  // The lock is tried last, so no early return leaves the surface locked.
  if (right <= left || bottom <= top || readable->Lock() < 0) return out;
  out.width = right - left;
  out.height = bottom - top;
  out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  for (int y = top; y < bottom; ++y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(readable->GetPixels() + static_cast<ptrdiff_t>(y) * readable->GetPitch());
    // Rows are packed without the pitch's padding: with top 8 and width 32, row 10 starts at index
    // 64.
    std::copy(row + left, row + right, out.pixels.begin() + static_cast<ptrdiff_t>(y - top) * out.width);
  }
  readable->Unlock();
  return out;
}

}  // namespace SceneEditor
