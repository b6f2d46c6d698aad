// Reading and writing one pixel of the common colour formats as a 32-bit
// colour word (alpha in the high byte, then red, green, blue). The back ends
// use it for clears, colour fills and format-converting copies.
#pragma once

#include <cstdint>

#include "platform/d3d9/enumerations.h"

namespace D3D9 {

// Whether the two functions below handle the format.
bool HasPixelCodec(eFormat format);
// A format without alpha reads as opaque.
uint32_t ReadPixel(eFormat format, const uint8_t* pixel);
// Channels are cut to the format's bits (the top bits of each byte kept).
void WritePixel(eFormat format, uint8_t* pixel, uint32_t color);

}  // namespace D3D9
