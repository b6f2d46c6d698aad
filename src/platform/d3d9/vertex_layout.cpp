/*
 * Turns an FVF code into an explicit vertex declaration and measures vertices from it.
 * DeclarationOfFvf appends elements in the fixed order in which FVF data lies in memory, advancing
 * a running offset by SizeOfDeclType, and VertexSizeOfFvf reads the size off the last element. A
 * change to the order or to a type size therefore moves every later offset.
 */
#include "platform/d3d9/vertex_layout.h"

#include <algorithm>

#include "platform/d3d9/enumerations.h"

namespace D3D9 {

uint16_t SizeOfDeclType(uint8_t type) {
  switch (type) {
    case DECLTYPE_FLOAT1:
    case DECLTYPE_D3DCOLOR:
    case DECLTYPE_UBYTE4:
    case DECLTYPE_SHORT2:
    case DECLTYPE_UBYTE4N:
    case DECLTYPE_SHORT2N:
    case DECLTYPE_USHORT2N:
    case DECLTYPE_UDEC3:
    case DECLTYPE_DEC3N:
    case DECLTYPE_FLOAT16_2:
      return 4;
    case DECLTYPE_FLOAT2:
    case DECLTYPE_SHORT4:
    case DECLTYPE_SHORT4N:
    case DECLTYPE_USHORT4N:
    case DECLTYPE_FLOAT16_4:
      return 8;
    case DECLTYPE_FLOAT3:
      return 12;
    case DECLTYPE_FLOAT4:
      return 16;
    default:
      // Unknown types count as 0 bytes as well, so they would not advance an offset.
      return 0;
  }
}

std::vector<eVertexElement> DeclarationOfFvf(uint32_t fvf) {
  std::vector<eVertexElement> elements;
  uint16_t offset = 0;
  // Places an element at the current offset in stream 0 and moves the offset past it, so the calls
  // must follow memory order.
  auto add = [&](uint8_t type, uint8_t usage, uint8_t index) {
    elements.push_back({0, offset, type, DECLMETHOD_DEFAULT, usage, index});
    offset = static_cast<uint16_t>(offset + SizeOfDeclType(type));
  };
  const uint32_t position = fvf & FVF_POSITION_MASK;
  if (position == FVF_XYZRHW) {
    add(DECLTYPE_FLOAT4, DECLUSAGE_POSITIONT, 0);
  } else if (position == FVF_XYZW) {
    add(DECLTYPE_FLOAT4, DECLUSAGE_POSITION, 0);
  } else if (position != 0) {
    add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0);
    if (position >= FVF_XYZB1 && position <= FVF_XYZB5) {
      // The codes XYZB1 to XYZB5 are two apart: XYZB3 is 4 above XYZB1, and 4 / 2 + 1 gives 3
      // betas.
      uint32_t betas = (position - FVF_XYZB1) / 2 + 1;
      uint8_t indexType = DECLTYPE_UNUSED;
      if ((fvf & FVF_LASTBETA_UBYTE4) != 0) indexType = DECLTYPE_UBYTE4;
      // Tested second, so D3DCOLOR wins if both flags are set.
      if ((fvf & FVF_LASTBETA_D3DCOLOR) != 0) indexType = DECLTYPE_D3DCOLOR;
      // Packed indices take the place of the last beta: XYZB3 with UBYTE4 leaves two weights, a
      // FLOAT2 at offset 12, and indices at 20.
      const uint32_t weights = indexType != DECLTYPE_UNUSED ? betas - 1 : betas;
      // Four weights at most reach the stage; a fifth only takes room.
      if (weights > 0) add(static_cast<uint8_t>(DECLTYPE_FLOAT1 + std::min(weights, 4u) - 1), DECLUSAGE_BLENDWEIGHT, 0);
      // With five weights the FLOAT4 covers bytes 12 to 27 and this skips 4 more, so a normal
      // would start at 32.
      if (weights > 4) offset = static_cast<uint16_t>(offset + 4 * (weights - 4));
      if (indexType != DECLTYPE_UNUSED) add(indexType, DECLUSAGE_BLENDINDICES, 0);
    }
  }
  if ((fvf & FVF_NORMAL) != 0) add(DECLTYPE_FLOAT3, DECLUSAGE_NORMAL, 0);
  if ((fvf & FVF_PSIZE) != 0) add(DECLTYPE_FLOAT1, DECLUSAGE_PSIZE, 0);
  if ((fvf & FVF_DIFFUSE) != 0) add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 0);
  if ((fvf & FVF_SPECULAR) != 0) add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 1);
  // The count field can hold more than the stages there are, hence the limit.
  const uint32_t sets = std::min<uint32_t>((fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT, MAX_TEXTURE_STAGES);
  for (uint32_t i = 0; i < sets; ++i) {
    // Indexed by the two size bits of a set, whose codes do not follow the float count: 0 means
    // two floats, 1 three, 2 four and 3 one.
    static constexpr uint8_t kTypes[4] = {DECLTYPE_FLOAT2, DECLTYPE_FLOAT3, DECLTYPE_FLOAT4, DECLTYPE_FLOAT1};
    add(kTypes[FVF_TexCoordSizeBits(fvf, i)], DECLUSAGE_TEXCOORD, static_cast<uint8_t>(i));
  }
  elements.push_back(DECL_END);
  // The room a skipped fifth weight takes is in the offsets; the size adds it.
  return elements;
}

uint32_t VertexSizeOfFvf(uint32_t fvf) {
  const std::vector<eVertexElement> elements = DeclarationOfFvf(fvf);
  // Only DECL_END is present, so the code describes no data.
  if (elements.size() < 2) return 0;
  // The last real element, just before DECL_END. For XYZ with DIFFUSE it is the colour at 12,
  // giving 12 + 4 = 16.
  const eVertexElement& last = elements[elements.size() - 2];
  return last.offset + SizeOfDeclType(last.type);
}

}  // namespace D3D9
