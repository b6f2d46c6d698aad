// The 4 x 4 block formats DXT1 to DXT5: decoding a block into sixteen colour
// words and encoding sixteen colour words into a block.
//
// A block holds two 5:6:5 end colours and a 2-bit index per texel into the
// four colours between them (DXT1 with the first end not above the second:
// three colours and transparent black). DXT2/3 add an explicit 4-bit alpha
// per texel, DXT4/5 two 8-bit alpha ends and a 3-bit index per texel. The
// premultiplied kinds (DXT2, DXT4) are stored and read like DXT3 and DXT5.
//
// The encoder fits the end colours along the main axis of the block's
// colours and refines them once by least squares; a block of one colour uses
// the end pair whose interpolation comes nearest (exact for most colours,
// within one unit per channel for all). DXT1 keeps texels whose alpha is
// below 128 transparent.
#pragma once

#include <cstdint>

#include "platform/d3d9/enumerations.h"

namespace D3D9 {

bool IsBlockFormat(eFormat format);

// Texels are colour words (alpha high, then red, green, blue), row by row.
void DecodeBlock(eFormat format, const uint8_t* block, uint32_t texels[16]);
void EncodeBlock(eFormat format, const uint32_t texels[16], uint8_t* block);

}  // namespace D3D9
