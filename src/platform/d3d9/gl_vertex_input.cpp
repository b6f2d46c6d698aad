/*
 * Walks the bits of an FVF code and appends one element per component, each placed where the
 * previous one ended, so the final offset is also the stride. A separate switch turns a
 * declaration type into the size, type and normalise triple of an OpenGL attribute. Neither
 * function keeps state between calls or touches the OpenGL context.
 */
#include "platform/d3d9/gl_vertex_input.h"

namespace D3D9::Gl {
namespace {

constexpr uint32_t kFvfXyzw = 0x4002;
constexpr uint32_t kFvfLastBetaUbyte4 = 0x1000;
constexpr uint32_t kFvfLastBetaColor = 0x8000;

uint32_t TypeBytes(uint8_t type) {
  switch (type) {
    case DECLTYPE_FLOAT1:
      return 4;
    case DECLTYPE_FLOAT2:
      return 8;
    case DECLTYPE_FLOAT3:
      return 12;
    case DECLTYPE_FLOAT4:
      return 16;
    case DECLTYPE_SHORT4:
    case DECLTYPE_SHORT4N:
    case DECLTYPE_USHORT4N:
    case DECLTYPE_FLOAT16_4:
      return 8;
    // The four-byte types land here, among them the D3DCOLOR and UBYTE4 elements that
    // ElementsOfFvf adds; a wider type needs its own case, or every later offset and the stride
    // come out short.
    default:
      return 4;
  }
}

}  // namespace

std::vector<eVertexElement> ElementsOfFvf(uint32_t fvf, uint32_t& stride) {
  std::vector<eVertexElement> elements;
  uint16_t offset = 0;
  auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
    elements.push_back({0, offset, type, DECLMETHOD_DEFAULT, usage, index});
    offset = static_cast<uint16_t>(offset + TypeBytes(type));
  };
  const uint32_t position = fvf & FVF_POSITION_MASK;
  if (position == FVF_XYZRHW) {
    add(DECLTYPE_FLOAT4, DECLUSAGE_POSITIONT, 0);
  } else if (position == kFvfXyzw) {
    // Tested ahead of the nonzero branch, which would otherwise take this code for three floats
    // and shift everything after it.
    add(DECLTYPE_FLOAT4, DECLUSAGE_POSITION, 0);
  } else if (position != 0) {
    add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0);
    if (position >= FVF_XYZB1 && position <= 0x00E) {
      // Codes step by two per beta: 0x00A gives (0x00A - 0x006) / 2 + 1 = 3. With a last-beta flag
      // that makes two weights (FLOAT2) and four bytes of indices, 12 + 8 + 4 = 24 bytes with the
      // position.
      uint32_t betas = (position - FVF_XYZB1) / 2 + 1;
      const bool lastIndices = (fvf & (kFvfLastBetaUbyte4 | kFvfLastBetaColor)) != 0;
      const uint32_t weights = lastIndices ? betas - 1 : betas;
      if (weights > 0) add(static_cast<uint8_t>(DECLTYPE_FLOAT1 + weights - 1), DECLUSAGE_BLENDWEIGHT, 0);
      if (lastIndices) {
        add((fvf & kFvfLastBetaColor) ? DECLTYPE_D3DCOLOR : DECLTYPE_UBYTE4, DECLUSAGE_BLENDINDICES, 0);
      }
    }
  }
  if (fvf & FVF_NORMAL) add(DECLTYPE_FLOAT3, DECLUSAGE_NORMAL, 0);
  if (fvf & FVF_PSIZE) add(DECLTYPE_FLOAT1, DECLUSAGE_PSIZE, 0);
  if (fvf & FVF_DIFFUSE) add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 0);
  if (fvf & FVF_SPECULAR) add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 1);
  const uint32_t sets = (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
  // Each set has two size bits from bit 16 up, so a ninth set would shift by 32, which is
  // undefined for a 32-bit value.
  for (uint32_t set = 0; set < sets && set < 8; ++set) {
    static constexpr uint8_t kSizes[4] = {DECLTYPE_FLOAT2, DECLTYPE_FLOAT3, DECLTYPE_FLOAT4, DECLTYPE_FLOAT1};
    add(kSizes[(fvf >> (16 + set * 2)) & 3], DECLUSAGE_TEXCOORD, static_cast<uint8_t>(set));
  }
  elements.push_back(DECL_END);
  stride = offset;
  return elements;
}

// On false, `format` is left as the caller passed it.
bool AttributeFormatOf(uint8_t type, eGlAttributeFormat& format) {
  switch (type) {
    case DECLTYPE_FLOAT1:
    case DECLTYPE_FLOAT2:
    case DECLTYPE_FLOAT3:
    case DECLTYPE_FLOAT4:
      format = {static_cast<GLint>(type - DECLTYPE_FLOAT1 + 1), GL_FLOAT, GL_FALSE};
      return true;
    case DECLTYPE_D3DCOLOR:
      // OpenGL accepts GL_BGRA as a size only with normalisation on.
      format = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
      return true;
    case DECLTYPE_UBYTE4:
      format = {4, GL_UNSIGNED_BYTE, GL_FALSE};
      return true;
    case DECLTYPE_UBYTE4N:
      format = {4, GL_UNSIGNED_BYTE, GL_TRUE};
      return true;
    case DECLTYPE_SHORT2:
      format = {2, GL_SHORT, GL_FALSE};
      return true;
    case DECLTYPE_SHORT4:
      format = {4, GL_SHORT, GL_FALSE};
      return true;
    case DECLTYPE_SHORT2N:
      format = {2, GL_SHORT, GL_TRUE};
      return true;
    case DECLTYPE_SHORT4N:
      format = {4, GL_SHORT, GL_TRUE};
      return true;
    case DECLTYPE_USHORT2N:
      format = {2, GL_UNSIGNED_SHORT, GL_TRUE};
      return true;
    case DECLTYPE_USHORT4N:
      format = {4, GL_UNSIGNED_SHORT, GL_TRUE};
      return true;
    case DECLTYPE_UDEC3:
      // OpenGL requires size 4 (or GL_BGRA) for packed 2_10_10_10 types, so the top two bits
      // arrive as a fourth component.
      format = {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
      return true;
    case DECLTYPE_DEC3N:
      format = {4, GL_INT_2_10_10_10_REV, GL_TRUE};
      return true;
    case DECLTYPE_FLOAT16_2:
      format = {2, GL_HALF_FLOAT, GL_FALSE};
      return true;
    case DECLTYPE_FLOAT16_4:
      format = {4, GL_HALF_FLOAT, GL_FALSE};
      return true;
    default:
      return false;
  }
}

}  // namespace D3D9::Gl
