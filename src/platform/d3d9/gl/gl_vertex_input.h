// Vertex input of the OpenGL back end: how each declaration type is read by
// OpenGL (colours as normalised bytes in GL_BGRA order). FVF codes become
// declarations through the fixed-function pipeline's DeclarationOfFvf.
#pragma once

#include <cstdint>

#include "platform/d3d9/gl/gl_functions.h"
#include "platform/d3d9/records.h"

namespace D3D9::Gl {

struct eGlAttributeFormat {
  GLint size = 0;  // components, or GL_BGRA
  GLenum type = 0;
  GLboolean normalized = GL_FALSE;
};

// False for a type OpenGL cannot read.
bool AttributeFormatOf(uint8_t type, eGlAttributeFormat& format);

}  // namespace D3D9::Gl
