#include "platform/d3d9/gl/gl_vertex_input.h"

namespace D3D9::Gl {

bool AttributeFormatOf(uint8_t type, eGlAttributeFormat& format) {
  switch (type) {
    case DECLTYPE_FLOAT1:
    case DECLTYPE_FLOAT2:
    case DECLTYPE_FLOAT3:
    case DECLTYPE_FLOAT4:
      format = {static_cast<GLint>(type - DECLTYPE_FLOAT1 + 1), GL_FLOAT, GL_FALSE};
      return true;
    case DECLTYPE_D3DCOLOR:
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
