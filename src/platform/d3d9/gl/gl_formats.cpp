/*
 * Maps each Direct3D format to the OpenGL storage, upload layout and sampling swizzle that
 * reproduce it, and unpacks block-compressed levels where the context cannot take them. GlFormatOf
 * is a pure table lookup built from three small helpers that fill in a description. Its s3tc
 * argument decides whether the DXT formats are described as compressed blocks or as plain 8-bit
 * colour marked decoded. In the second case the level's blocks have to go through DecodeBlocks
 * before the upload, whose output has exactly the format and type the description names.
 */
#include "platform/d3d9/gl/gl_formats.h"

#include <cstring>

#include "platform/d3d9/block_codec.h"

namespace D3D9::Gl {
namespace {

// Leaves the swizzle as the identity and the compressed, decoded, depth and stencil flags off; the
// other helpers start from this and change what differs.
eGlFormat Plain(GLenum internal, GLenum format, GLenum type, bool renderable) {
  eGlFormat result;
  result.internal = internal;
  result.format = format;
  result.type = type;
  result.renderable = renderable;
  return result;
}

// Takes the description by value, so it can wrap a Plain result directly and return the altered
// copy.
eGlFormat Swizzled(eGlFormat format, GLint r, GLint g, GLint b, GLint a) {
  format.swizzle[0] = r;
  format.swizzle[1] = g;
  format.swizzle[2] = b;
  format.swizzle[3] = a;
  return format;
}

eGlFormat Depth(GLenum internal, GLenum format, GLenum type, bool stencil) {
  // Depth formats count as renderable too, so code looking for a colour target has to test the
  // depth flag as well.
  eGlFormat result = Plain(internal, format, type, true);
  result.depth = true;
  result.stencil = stencil;
  return result;
}

}  // namespace

eGlFormat GlFormatOf(eFormat format, bool s3tc) {
  switch (format) {
    case FMT_A8R8G8B8:
      // An ARGB word lies in little-endian memory as B, G, R, A, which is why the upload format is
      // GL_BGRA although the storage is GL_RGBA8.
      return Plain(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, true);
    case FMT_X8R8G8B8:
      // The X byte may hold anything; it is stored as alpha, but the swizzle makes sampling return
      // 1 instead.
      return Swizzled(Plain(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, true), GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
    case FMT_A8B8G8R8:
      return Plain(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true);
    case FMT_X8B8G8R8:
      return Swizzled(Plain(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true), GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
    case FMT_R8G8B8:
      return Plain(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, false);
    case FMT_R5G6B5:
      return Plain(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true);
    case FMT_A1R5G5B5:
      // The REV types put the first component in the lowest bits. With GL_BGRA that means blue at
      // the bottom and alpha in the top bit, as in the Direct3D word.
      return Plain(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true);
    case FMT_X1R5G5B5:
      return Swizzled(Plain(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true), GL_RED, GL_GREEN, GL_BLUE,
                      GL_ONE);
    case FMT_A4R4G4B4:
      return Plain(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true);
    case FMT_X4R4G4B4:
      return Swizzled(Plain(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true), GL_RED, GL_GREEN, GL_BLUE, GL_ONE);
    case FMT_A2R10G10B10:
      return Plain(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, true);
    case FMT_A2B10G10R10:
      return Plain(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, true);
    case FMT_A8:
      // The core profile has no alpha-only textures, so the values sit in red and the swizzle
      // moves them to alpha, with colour reading 0.
      return Swizzled(Plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, false), GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
    case FMT_L8:
      return Swizzled(Plain(GL_R8, GL_RED, GL_UNSIGNED_BYTE, false), GL_RED, GL_RED, GL_RED, GL_ONE);
    case FMT_A8L8:
      // Luminance is the low byte and lands in red, alpha the high byte and lands in green; the
      // swizzle spreads them out again.
      return Swizzled(Plain(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false), GL_RED, GL_RED, GL_RED, GL_GREEN);
    case FMT_L16:
      return Swizzled(Plain(GL_R16, GL_RED, GL_UNSIGNED_SHORT, false), GL_RED, GL_RED, GL_RED, GL_ONE);
    case FMT_G16R16:
      return Swizzled(Plain(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, true), GL_RED, GL_GREEN, GL_ONE, GL_ONE);
    case FMT_A16B16G16R16:
      return Plain(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, true);
    case FMT_V8U8:
      return Swizzled(Plain(GL_RG8_SNORM, GL_RG, GL_BYTE, false), GL_RED, GL_GREEN, GL_ONE, GL_ONE);
    case FMT_Q8W8V8U8:
      return Plain(GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, false);
    case FMT_V16U16:
      return Swizzled(Plain(GL_RG16_SNORM, GL_RG, GL_SHORT, false), GL_RED, GL_GREEN, GL_ONE, GL_ONE);
    case FMT_R16F:
      return Swizzled(Plain(GL_R16F, GL_RED, GL_HALF_FLOAT, true), GL_RED, GL_ONE, GL_ONE, GL_ONE);
    case FMT_G16R16F:
      return Swizzled(Plain(GL_RG16F, GL_RG, GL_HALF_FLOAT, true), GL_RED, GL_GREEN, GL_ONE, GL_ONE);
    case FMT_A16B16G16R16F:
      return Plain(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, true);
    case FMT_R32F:
      return Swizzled(Plain(GL_R32F, GL_RED, GL_FLOAT, true), GL_RED, GL_ONE, GL_ONE, GL_ONE);
    case FMT_G32R32F:
      return Swizzled(Plain(GL_RG32F, GL_RG, GL_FLOAT, true), GL_RED, GL_GREEN, GL_ONE, GL_ONE);
    case FMT_A32B32G32R32F:
      return Plain(GL_RGBA32F, GL_RGBA, GL_FLOAT, true);
    case FMT_DXT1:
    case FMT_DXT2:
    case FMT_DXT3:
    case FMT_DXT4:
    case FMT_DXT5: {
      if (!s3tc) {
        eGlFormat decoded = Plain(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false);
        decoded.decoded = true;
        return decoded;
      }
      eGlFormat blocks;
      // DXT2 and DXT3 share one block layout, as do DXT4 and DXT5; the members of a pair differ
      // only in whether colour is premultiplied by alpha, which the storage does not know about.
      blocks.internal = format == FMT_DXT1                         ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
                        : format == FMT_DXT2 || format == FMT_DXT3 ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
                                                                   : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
      // Format and type stay 0, because a compressed upload takes only the internal format and a
      // byte size.
      blocks.compressed = true;
      return blocks;
    }
    case FMT_D16:
    case FMT_D16_LOCKABLE:
      return Depth(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false);
    case FMT_D24X8:
      return Depth(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false);
    case FMT_D32:
      return Depth(GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false);
    case FMT_D32F_LOCKABLE:
      return Depth(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false);
    case FMT_D24S8:
    case FMT_D24X4S4:
    case FMT_D15S1:
    case FMT_D24FS8:
      return Depth(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, true);
    default:
      // An internal format of 0 makes Offered() false, so callers must test that before creating
      // anything.
      return {};
  }
}

std::vector<uint8_t> DecodeBlocks(eFormat format, const uint8_t* blocks, uint32_t pitch, uint32_t width,
                                  uint32_t height) {
  // A block covers 4 x 4 texels: 8 bytes in DXT1, 16 in the others, which carry 8 bytes of alpha
  // besides the colour.
  const uint32_t blockBytes = format == FMT_DXT1 ? 8 : 16;
  std::vector<uint8_t> texels(static_cast<size_t>(width) * height * 4);
  // Rounded up, since a level whose size is no multiple of 4 still stores whole blocks: a height
  // of 5 has two rows of them.
  for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
    for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
      uint32_t colours[16];
      D3D9::DecodeBlock(format, blocks + static_cast<size_t>(by) * pitch + static_cast<size_t>(bx) * blockBytes,
                        colours);
      for (uint32_t i = 0; i < 16; ++i) {
        // The sixteen texels run row by row: i = 6 is column 2, row 1 of the block.
        const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
        // Drops the padding of edge blocks. At a width of 5 the second block keeps only its first
        // column; without the test the copy would spill into the next row or past the end.
        if (x >= width || y >= height) continue;
        // A colour word is B, G, R, A from the lowest byte up: GL_BGRA bytes.
        std::memcpy(&texels[(static_cast<size_t>(y) * width + x) * 4], &colours[i], 4);
      }
    }
  }
  return texels;
}

}  // namespace D3D9::Gl
