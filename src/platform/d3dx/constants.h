// The numbers and records of the D3DX image layer: its result code, filter
// bits, file formats, the image information record, palette entries and the
// plane. As in the Direct3D layer the values are the platform's, because the
// engine passes them as plain numbers (a surface regenerates its mips with
// the filter word 0xF0005); the namespace stands for the usual prefix.
#pragma once

#include <cstdint>

#include "platform/d3d9/enumerations.h"

namespace D3DX {

using D3D9::eResult;

// Data that is not what its format says: a truncated or malformed file.
constexpr eResult ERR_INVALIDDATA = D3D9::MakeResult(2905);

// "Take the default": for a filter, a mip level or a size.
constexpr uint32_t DEFAULT = 0xFFFFFFFFu;

// A filter word: the kind in the low byte, then addressing and dithering bits.
enum eFilter : uint32_t {
  FILTER_NONE = 1,      // no scaling: pixels outside the source read as transparent black
  FILTER_POINT = 2,     // nearest source pixel
  FILTER_LINEAR = 3,    // bilinear between the four nearest
  FILTER_TRIANGLE = 4,  // a tent as wide as the scale factor
  FILTER_BOX = 5,       // the average of the source area each target pixel covers
  FILTER_MIRROR_U = 0x10000,
  FILTER_MIRROR_V = 0x20000,
  FILTER_MIRROR_W = 0x40000,
  FILTER_MIRROR = 0x70000,
  FILTER_DITHER = 0x80000,
};
constexpr uint32_t FILTER_KIND_MASK = 0xFF;

enum eImageFileFormat : uint32_t {
  IFF_BMP = 0,
  IFF_JPG = 1,
  IFF_TGA = 2,
  IFF_PNG = 3,
  IFF_DDS = 4,
  IFF_PPM = 5,
  IFF_DIB = 6,
};

// What a file holds, read from its header alone.
struct eImageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;
  uint32_t mipLevels = 1;
  D3D9::eFormat format = D3D9::FMT_UNKNOWN;
  D3D9::eResourceType resourceType = D3D9::RTYPE_TEXTURE;
  eImageFileFormat imageFileFormat = IFF_BMP;
};

struct ePaletteEntry {
  uint8_t red = 0, green = 0, blue = 0, flags = 0;
};

// The plane a x + b y + c z + d = 0.
struct ePlane {
  float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};

}  // namespace D3DX
