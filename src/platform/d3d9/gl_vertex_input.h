// Vertex input of the OpenGL back end: the elements an FVF code stands for
// (all in stream 0, in the code's fixed order), and how each declaration
// type is read by OpenGL (colours as normalised bytes in GL_BGRA order).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/gl_functions.h"
#include "platform/d3d9/records.h"

namespace D3D9::Gl {

// The elements of an FVF code, ended by DECL_END; `stride` gets the bytes of
// one vertex.
std::vector<eVertexElement> ElementsOfFvf(uint32_t fvf, uint32_t& stride);

struct eGlAttributeFormat {
  GLint size = 0;  // components, or GL_BGRA
  GLenum type = 0;
  GLboolean normalized = GL_FALSE;
};

// False for a type OpenGL cannot read.
bool AttributeFormatOf(uint8_t type, eGlAttributeFormat& format);

}  // namespace D3D9::Gl
