/*
 * Answers size questions about images from one table of formats. RowBytes and RowCount look up the
 * layout and count either pixels or 4 x 4 blocks; multiplied together they give the bytes of a
 * tightly packed level. The two mip functions are pure arithmetic on sizes and need no format.
 */
#include "platform/d3d9/format_layout.h"

namespace D3D9 {

eFormatLayout GetFormatLayout(eFormat format) {
  eFormatLayout layout;
  switch (format) {
    case FMT_A32B32G32R32F:
      layout.bitsPerPixel = 128;
      break;
    case FMT_A16B16G16R16:
    case FMT_Q16W16V16U16:
    case FMT_A16B16G16R16F:
    case FMT_G32R32F:
      layout.bitsPerPixel = 64;
      break;
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
    case FMT_A2B10G10R10:
    case FMT_A8B8G8R8:
    case FMT_X8B8G8R8:
    case FMT_G16R16:
    case FMT_A2R10G10B10:
    case FMT_X8L8V8U8:
    case FMT_Q8W8V8U8:
    case FMT_V16U16:
    case FMT_A2W10V10U10:
    case FMT_G16R16F:
    case FMT_R32F:
      layout.bitsPerPixel = 32;
      break;
    case FMT_R8G8B8:
      layout.bitsPerPixel = 24;
      break;
    case FMT_R5G6B5:
    case FMT_X1R5G5B5:
    case FMT_A1R5G5B5:
    case FMT_A4R4G4B4:
    case FMT_A8R3G3B2:
    case FMT_X4R4G4B4:
    case FMT_A8P8:
    case FMT_A8L8:
    case FMT_V8U8:
    case FMT_L6V5U5:
    case FMT_L16:
    case FMT_R16F:
      layout.bitsPerPixel = 16;
      break;
    case FMT_R3G3B2:
    case FMT_A8:
    case FMT_P8:
    case FMT_L8:
    case FMT_A4L4:
      layout.bitsPerPixel = 8;
      break;
    case FMT_D16_LOCKABLE:
    case FMT_D15S1:
    case FMT_D16:
      layout.bitsPerPixel = 16;
      layout.depth = true;
      break;
    case FMT_D32:
    case FMT_D24S8:
    case FMT_D24X8:
    case FMT_D24X4S4:
    case FMT_D32F_LOCKABLE:
    case FMT_D24FS8:
      layout.bitsPerPixel = 32;
      layout.depth = true;
      break;
    case FMT_INDEX16:
      layout.bitsPerPixel = 16;
      layout.index = true;
      break;
    case FMT_INDEX32:
      layout.bitsPerPixel = 32;
      layout.index = true;
      break;
    case FMT_DXT1:
      layout.blockBytes = 8;
      break;
    case FMT_DXT2:
    case FMT_DXT3:
    case FMT_DXT4:
    case FMT_DXT5:
      layout.blockBytes = 16;
      break;
    // Both sizes stay 0, so Known() is false and RowBytes returns 0 for such a format.
    default:
      break;
  }
  return layout;
}

uint32_t RowBytes(eFormat format, uint32_t width) {
  const eFormatLayout layout = GetFormatLayout(format);
  // Partial blocks count as whole ones: width 5 in FMT_DXT1 is (5 + 3) / 4 = 2 blocks, 16 bytes.
  if (layout.Compressed()) return ((width + 3) / 4) * layout.blockBytes;
  // Rounds up to whole bytes without row padding: 3 pixels of FMT_R8G8B8 take 9 bytes, not 12.
  return (width * layout.bitsPerPixel + 7) / 8;
}

uint32_t RowCount(eFormat format, uint32_t height) {
  return GetFormatLayout(format).Compressed() ? (height + 3) / 4 : height;
}

uint32_t FullMipLevelCount(uint32_t width, uint32_t height, uint32_t depth) {
  uint32_t largest = width > height ? width : height;
  if (depth > largest) largest = depth;
  uint32_t levels = 1;
  // The largest side decides: 256 x 64 halves eight times, giving 9 levels. Zero sizes still give
  // 1.
  while (largest > 1) {
    largest >>= 1;
    ++levels;
  }
  return levels;
}

uint32_t MipLevelSize(uint32_t size, uint32_t level) {
  // Shifting a 32-bit value by 32 or more is undefined, so such levels are taken as 0 and then
  // raised to 1.
  const uint32_t shifted = level >= 32 ? 0 : size >> level;
  return shifted ? shifted : 1;
}

}  // namespace D3D9
