// How the pixels of each format lie in memory: bits per pixel, or the 4 x 4
// blocks of the compressed formats, and what the format is for. Back ends use
// it to size their images and lock pitches; the image code to walk them.
#pragma once

#include <cstdint>

#include "platform/d3d9/enumerations.h"

namespace D3D9 {

struct eFormatLayout {
  uint32_t bitsPerPixel = 0;  // 0 for an unknown format and for block formats
  uint32_t blockBytes = 0;    // bytes per 4 x 4 block; 0 unless compressed
  bool depth = false;         // a depth (and stencil) format
  bool index = false;         // an index-buffer format

  bool Known() const { return bitsPerPixel != 0 || blockBytes != 0; }
  bool Compressed() const { return blockBytes != 0; }
};

eFormatLayout GetFormatLayout(eFormat format);

// Bytes of one row of pixels (of blocks for a compressed format) of a width.
uint32_t RowBytes(eFormat format, uint32_t width);
// Rows of a height: the height, or rows of blocks for a compressed format.
uint32_t RowCount(eFormat format, uint32_t height);
// The levels of a full mip chain down to 1 x 1 (x 1).
uint32_t FullMipLevelCount(uint32_t width, uint32_t height, uint32_t depth = 1);
// The size of a level: halved `level` times, at least 1.
uint32_t MipLevelSize(uint32_t size, uint32_t level);

}  // namespace D3D9
