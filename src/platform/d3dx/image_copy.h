// The step every load of the layer ends in: a rectangle of mapped pixels
// moved into a rectangle of a mapped surface, as bytes when format and size
// allow (block data stays bit for bit), else converted and scaled.
#pragma once

#include <cstdint>

#include "platform/d3dx/surface_pixels.h"

namespace D3DX {

// The rectangle (null: the whole image) checked against the image: not
// empty, inside. ERR_INVALIDCALL otherwise, naming `what`.
[[nodiscard]] eResult ResolveRect(const D3D9::eRect* rect, uint32_t width, uint32_t height, const char* what,
                                  D3D9::eRect& out);

// The filter word with DEFAULT replaced; ERR_INVALIDCALL for an unknown kind.
[[nodiscard]] eResult ResolveFilter(uint32_t filter, uint32_t fallback, uint32_t& out);

[[nodiscard]] eResult CopyIntoSurface(const eMappedPixels& from, const D3D9::eRect& fromRect, eSurfaceMap& to,
                                      const D3D9::eRect& toRect, uint32_t filter, uint32_t colorKey);

}  // namespace D3DX
