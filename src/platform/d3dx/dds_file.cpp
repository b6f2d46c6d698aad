// DDS files: the magic "DDS ", a 124-byte description, then the pixels: for
// each face (six for a cube map, in the order +X, -X, +Y, -Y, +Z, -Z) every
// level from the largest, each level all its slices (a volume halves its
// depth per level too), rows packed without padding.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/d3d9/format_layout.h"
#include "platform/d3dx/image_file.h"
#include "platform/d3dx/last_error.h"
#include "platform/little_endian.h"

namespace D3DX {

using D3D9::FMT_A1R5G5B5;
using D3D9::FMT_A2B10G10R10;
using D3D9::FMT_A2R10G10B10;
using D3D9::FMT_A4L4;
using D3D9::FMT_A4R4G4B4;
using D3D9::FMT_A8;
using D3D9::FMT_A8B8G8R8;
using D3D9::FMT_A8L8;
using D3D9::FMT_A8R3G3B2;
using D3D9::FMT_A8R8G8B8;
using D3D9::FMT_DXT1;
using D3D9::FMT_DXT2;
using D3D9::FMT_DXT3;
using D3D9::FMT_DXT4;
using D3D9::FMT_DXT5;
using D3D9::FMT_G16R16;
using D3D9::FMT_L16;
using D3D9::FMT_L8;
using D3D9::FMT_R3G3B2;
using D3D9::FMT_R5G6B5;
using D3D9::FMT_R8G8B8;
using D3D9::FMT_UNKNOWN;
using D3D9::FMT_X1R5G5B5;
using D3D9::FMT_X4R4G4B4;
using D3D9::FMT_X8B8G8R8;
using D3D9::FMT_X8R8G8B8;
using D3D9::OK;
using D3D9::RTYPE_CUBETEXTURE;
using D3D9::RTYPE_TEXTURE;
using D3D9::RTYPE_VOLUMETEXTURE;

using D3D9::Failed;
using D3D9::FullMipLevelCount;
using D3D9::MipLevelSize;
using D3D9::RowBytes;
using D3D9::RowCount;

using D3D9::eFormat;
using D3D9::eFormatLayout;

namespace {

// The smallest file accepted. ReadDdsFile checks it once, before any field is read, and the level
// data starts at this offset.
constexpr size_t HEADER_BYTES = 128;  // magic and description

// Description flags, pixel-format flags and capabilities.
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
// Six bits, 0x400 to 0x8000, one for each face of a cube map. ReadDdsFile wants all of them set.
constexpr uint32_t DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

// One uncompressed layout: the bits of a pixel and the mask of each channel within it. A mask of 0
// means the channel is absent.
struct eMaskFormat {
  eFormat format;
  uint32_t bits, red, green, blue, alpha;
};

// PixelFormat takes a row only when all five numbers are equal, and no two rows agree in all five,
// so their order does not matter. Luminance formats keep their mask in the red column. Formats
// that differ only in alpha, such as A8R8G8B8 and X8R8G8B8, need a row each.
constexpr eMaskFormat kMaskFormats[] = {
    {FMT_A8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {FMT_X8R8G8B8, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {FMT_A8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {FMT_X8B8G8R8, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {FMT_A2B10G10R10, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {FMT_A2R10G10B10, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {FMT_G16R16, 32, 0xFFFF, 0xFFFF0000, 0, 0},
    {FMT_R8G8B8, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {FMT_R5G6B5, 16, 0xF800, 0x7E0, 0x1F, 0},
    {FMT_A1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {FMT_X1R5G5B5, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {FMT_A4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {FMT_X4R4G4B4, 16, 0xF00, 0xF0, 0xF, 0},
    {FMT_A8R3G3B2, 16, 0xE0, 0x1C, 0x3, 0xFF00},
    {FMT_A8L8, 16, 0xFF, 0, 0, 0xFF00},
    {FMT_L16, 16, 0xFFFF, 0, 0, 0},
    {FMT_R3G3B2, 8, 0xE0, 0x1C, 0x3, 0},
    {FMT_L8, 8, 0xFF, 0, 0, 0},
    {FMT_A4L4, 8, 0xF, 0, 0, 0xF0},
    {FMT_A8, 8, 0, 0, 0, 0xFF},
};

// Spells a code for an error message, lowest byte first: 0x31545844 gives "DXT1". Bytes outside
// printable ASCII become '?', so a damaged header cannot put control characters into the text.
std::string FourCCText(uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
    text += c >= 32 && c < 127 ? c : '?';
  }
  return text;
}

// Turns the pixel-format block at pf into a format. The FourCC flag decides first, and the masks
// are not looked at when it is set. On failure format keeps the caller's value. The block is read
// up to pf + 32, which the header size check in ReadDdsFile covers.
eResult PixelFormat(const uint8_t* pf, eFormat& format) {
  const uint32_t flags = Platform::LoadLe32(pf + 4), fourCC = Platform::LoadLe32(pf + 8),
                 bits = Platform::LoadLe32(pf + 12);
  if (flags & DDPF_FOURCC) {
    switch (fourCC) {
      case FMT_DXT1:
      case FMT_DXT2:
      case FMT_DXT3:
      case FMT_DXT4:
      case FMT_DXT5:
        format = static_cast<eFormat>(fourCC);
        return OK;
      default:
        break;
    }
    // A format number in place of a code names an uncompressed format.
    const eFormatLayout layout = GetFormatLayout(static_cast<eFormat>(fourCC));
    // A code of four printable characters is far above 255, so the bound keeps numbers and codes
    // apart. Depth and index formats are refused although their layout is known, because a file's
    // pixels are to be used as an image.
    if (fourCC < 256 && layout.Known() && !layout.depth && !layout.index) {
      format = static_cast<eFormat>(fourCC);
      return OK;
    }
    return Fail(ERR_INVALIDDATA, "DDS: unsupported FourCC '" + FourCCText(fourCC) + "'");
  }
  // The alpha mask counts only when a flag announces it; otherwise it is taken as 0, whatever the
  // field holds. A 32-bit file with the masks 0xFF0000, 0xFF00, 0xFF and an alpha field of
  // 0xFF000000 but neither flag is therefore X8R8G8B8.
  const uint32_t alpha = (flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? Platform::LoadLe32(pf + 28) : 0;
  for (const eMaskFormat& entry : kMaskFormats) {
    if (entry.bits == bits && entry.red == Platform::LoadLe32(pf + 16) && entry.green == Platform::LoadLe32(pf + 20) &&
        entry.blue == Platform::LoadLe32(pf + 24) && entry.alpha == alpha) {
      format = entry.format;
      return OK;
    }
  }
  char text[160];
  std::snprintf(text, sizeof text, "DDS: unsupported pixel format of %u bits (masks 0x%X 0x%X 0x%X 0x%X)", bits,
                Platform::LoadLe32(pf + 16), Platform::LoadLe32(pf + 20), Platform::LoadLe32(pf + 24), alpha);
  return Fail(ERR_INVALIDDATA, text);
}

}  // namespace

// Checks the whole header first, then lays out the levels. No pixel is copied: each level's bits
// point into data, so data must outlive file's use of them. A header error leaves file untouched,
// but a file that ends too early fails in the level loop, when file already holds the new
// information and the levels found so far.
eResult ReadDdsFile(const uint8_t* data, size_t size, eImageFile& file) {
  if (size < HEADER_BYTES) {
    return Fail(ERR_INVALIDDATA, "DDS: the header needs 128 bytes, the file has " + std::to_string(size));
  }
  if (std::memcmp(data, "DDS ", 4) != 0) return Fail(ERR_INVALIDDATA, "DDS: the magic \"DDS \" is missing");
  const uint8_t* header = data + 4;
  if (Platform::LoadLe32(header) != 124) {
    return Fail(ERR_INVALIDDATA,
                "DDS: the description's size is " + std::to_string(Platform::LoadLe32(header)) + ", not 124");
  }
  const uint32_t flags = Platform::LoadLe32(header + 4), height = Platform::LoadLe32(header + 8),
                 width = Platform::LoadLe32(header + 12);
  const uint32_t depthField = Platform::LoadLe32(header + 20), mipField = Platform::LoadLe32(header + 24);
  const uint32_t caps = Platform::LoadLe32(header + 104), caps2 = Platform::LoadLe32(header + 108);
  const bool cube = (caps2 & DDSCAPS2_CUBEMAP) != 0, volume = (caps2 & DDSCAPS2_VOLUME) != 0;
  // The depth field is ignored unless the file is a volume, so a stray value there does no harm to
  // a 2D texture or a cube map.
  const uint32_t depth = volume ? depthField : 1;

  if (width == 0 || height == 0 || depth == 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE ||
      depth > MAX_IMAGE_SIDE) {
    return Fail(ERR_INVALIDDATA, "DDS: invalid size " + std::to_string(width) + " x " + std::to_string(height) + " x " +
                                     std::to_string(depth));
  }
  if (cube && volume) return Fail(ERR_INVALIDDATA, "DDS: a file cannot be both a cube map and a volume");
  if (cube && (caps2 & DDSCAPS2_CUBEMAP_ALLFACES) != DDSCAPS2_CUBEMAP_ALLFACES) {
    return Fail(ERR_INVALIDDATA, "DDS: cube maps without all six faces are not supported");
  }
  if (cube && width != height) return Fail(ERR_INVALIDDATA, "DDS: a cube map's faces must be square");
  uint32_t mipLevels = 1;
  // The count is used if either the capability or the description flag announces it, and an
  // announced count of 0 means one level.
  if ((caps & DDSCAPS_MIPMAP) || (flags & DDSD_MIPMAPCOUNT)) mipLevels = mipField ? mipField : 1;
  const uint32_t fullChain = FullMipLevelCount(width, height, depth);
  // This has to come before the reserve and the loop below, which trust mipLevels: an unchecked
  // count from the file could ask for billions of entries.
  if (mipLevels > fullChain) {
    return Fail(ERR_INVALIDDATA,
                "DDS: " + std::to_string(mipLevels) + " mip levels, but a full chain has " + std::to_string(fullChain));
  }
  eFormat format = FMT_UNKNOWN;
  if (eResult result = PixelFormat(header + 72, format); Failed(result)) return result;

  file.info = {};
  file.info.width = width;
  file.info.height = height;
  file.info.depth = depth;
  file.info.mipLevels = mipLevels;
  file.info.format = format;
  file.info.resourceType = cube ? RTYPE_CUBETEXTURE : volume ? RTYPE_VOLUMETEXTURE : RTYPE_TEXTURE;
  file.info.imageFileFormat = IFF_DDS;
  file.faces = cube ? 6 : 1;
  // The levels will point into data, so pixels and levels left in file by an earlier read are
  // dropped.
  file.decoded.reset();
  file.levels.clear();
  file.levels.reserve(static_cast<size_t>(file.faces) * mipLevels);

  // Stays at or below size: it starts at 128, which the first check guarantees, and grows only by
  // amounts found to fit. That keeps size - offset below from wrapping. A 4 x 4 A8R8G8B8 texture
  // of three levels takes 64, 16 and 4 bytes, so offset ends at 212.
  uint64_t offset = HEADER_BYTES;
  for (uint32_t face = 0; face < file.faces; ++face) {
    // Levels are appended face by face, so a level's index is face * mipLevels + level: in a cube
    // map of three levels, face 2 level 1 is entry 7.
    for (uint32_t level = 0; level < mipLevels; ++level) {
      eImageLevel image;
      image.width = MipLevelSize(width, level);
      image.height = MipLevelSize(height, level);
      image.depth = MipLevelSize(depth, level);
      image.pitch = RowBytes(format, image.width);
      // Multiplied in 64 bits so that a large level cannot wrap to a small size and pass the check
      // below. A slice must also fit 32 bits, because slicePitch is narrowed to that.
      const uint64_t slice = uint64_t(image.pitch) * RowCount(format, image.height);
      const uint64_t bytes = slice * image.depth;
      if (bytes > size - offset || slice > UINT32_MAX) {
        return Fail(ERR_INVALIDDATA, "DDS: face " + std::to_string(face) + " level " + std::to_string(level) +
                                         " needs " + std::to_string(bytes) + " bytes at offset " +
                                         std::to_string(offset) + ", the file has " + std::to_string(size));
      }
      image.slicePitch = static_cast<uint32_t>(slice);
      image.bits = data + offset;
      offset += bytes;
      file.levels.push_back(image);
    }
  }
  // Bytes left after the last level are not an error.
  return OK;
}

}  // namespace D3DX
