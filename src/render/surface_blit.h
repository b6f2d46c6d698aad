// A per-pixel walk over a rectangle of two sprites' textures: the text
// renderer blends its scratch layers into a target through it. The
// rectangle is clipped to both surfaces (and the origin moved with it), so
// no pixel outside either is read or written; only the clipped areas are
// locked.
#pragma once

#include <cstdint>

#include "core/rect.h"

class eSprite;

namespace Render {

// Called for every pixel pair: the source pixel and the destination pixel
// (32-bit ARGB each).
using eBlitPixel = void (*)(const uint8_t* source, uint8_t* destination);

// Walks the source rectangle of the source sprite's surface against the
// same-sized rectangle at the origin of the destination's surface. Nothing
// happens when either has no 32-bit surface or nothing is left after
// clipping.
void SurfaceBlit(eSprite& source, eSprite& destination, const Rect& sourceRect, const tPoint2<int>& origin,
                 eBlitPixel function);

}  // namespace Render
