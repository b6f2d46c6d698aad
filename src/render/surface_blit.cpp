/*
 * Clips a pair of rectangles with one shared offset, then hands each remaining pixel pair to a
 * callback, row by row. Both surfaces stay locked during the walk, and each row is found through
 * its own surface's pitch.
 */
#include "render/surface_blit.h"

#include <algorithm>

#include "render/sprite/sprite.h"
#include "render/surface.h"

namespace Render {

void SurfaceBlit(eSprite& source, eSprite& destination, const Rect& sourceRect, const tPoint2<int>& origin,
                 eBlitPixel function) {
  eSurface* from = source.GetSurface();
  eSurface* to = destination.GetSurface();
  // Both locks are held at once, so a surface is not blitted onto itself. The walk steps 4 bytes
  // per pixel on both sides.
  if (!from || !to || from == to || from->GetBytesPerPixel() != 4 || to->GetBytesPerPixel() != 4) return;
  // Advance the left and top edges of both while either hangs off its
  // surface, then cut the size against both.
  int sx = sourceRect.left;
  int sy = sourceRect.top;
  int dx = origin.x;
  int dy = origin.y;
  // With a left edge of -3 and an origin x of -5 the skip is 5: sx becomes 2 and dx 0, so the
  // pairs stay aligned.
  const int skipX = std::max({0, -sx, -dx});
  const int skipY = std::max({0, -sy, -dy});
  sx += skipX;
  dx += skipX;
  sy += skipY;
  dy += skipY;
  const int width = std::min({sourceRect.right - sx, from->GetActualSize().x - sx, to->GetActualSize().x - dx});
  const int height = std::min({sourceRect.bottom - sy, from->GetActualSize().y - sy, to->GetActualSize().y - dy});
  if (width <= 0 || height <= 0) return;
  int32_t fromPitch = 0;
  int32_t toPitch = 0;
  uint8_t* read = from->LockArea(Rect(sx, sy, sx + width, sy + height), fromPitch);
  if (!read) return;
  uint8_t* write = to->LockArea(Rect(dx, dy, dx + width, dy + height), toPitch);
  if (write) {
    for (int i = 0; i < height; ++i) {
      const uint8_t* s = read + static_cast<ptrdiff_t>(i) * fromPitch;
      uint8_t* d = write + static_cast<ptrdiff_t>(i) * toPitch;
      for (int j = 0; j < width; ++j) function(s + 4 * j, d + 4 * j);
    }
    to->UnlockArea();
  }
  from->UnlockArea();
}

}  // namespace Render
