// How each format of the Direct3D layer lives in OpenGL: the internal
// format a texture or render buffer is made with, the format and type its
// bytes are uploaded in (the layer's own byte order, so locks and uploads
// need no conversion), and the swizzle that makes sampling give the
// channels the format promises (a missing alpha reads 1, luminance is
// replicated, one-channel float formats read 1 in green and blue). Block
// formats are uploaded as blocks when the context takes S3TC, else decoded on
// the CPU into 8-bit colour.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/enumerations.h"
#include "platform/d3d9/gl/gl_functions.h"

namespace D3D9::Gl {

struct eGlFormat {
  GLenum internal = 0;  // 0: not offered
  GLenum format = 0;
  GLenum type = 0;
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  bool compressed = false;  // uploaded as S3TC blocks
  bool decoded = false;     // blocks decoded on the CPU into GL_BGRA bytes
  bool depth = false;       // a depth format (with stencil when `stencil`)
  bool stencil = false;
  bool renderable = false;  // can be a render target

  bool Offered() const { return internal != 0; }
};

eGlFormat GlFormatOf(eFormat format, bool s3tc);

// The bytes of a decoded block image (4 bytes per texel, B, G, R, A) of a
// level held as blocks with rows of blocks `pitch` bytes apart.
std::vector<uint8_t> DecodeBlocks(eFormat format, const uint8_t* blocks, uint32_t pitch, uint32_t width,
                                  uint32_t height);

}  // namespace D3D9::Gl
