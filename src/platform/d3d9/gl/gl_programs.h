// Linked programs of the OpenGL back end: a vertex and a pixel stage (each a
// shader's own or one the fixed-function generator made) linked once and
// cached by the pair, with the places of the uniforms every program shares.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/d3d9/gl/gl_functions.h"

namespace D3D9::Gl {

struct eGlProgram {
  GLuint program = 0;
  GLint vc = -1, pc = -1;
  GLint clipAdjust = -1, alphaTest = -1, clipPlane = -1;
  // The constants' versions last uploaded (the device counts its changes).
  uint64_t vertexConstants = 0, pixelConstants = 0;
  // Places of the fixed-function stages' uniforms, found on first use.
  std::map<std::string, GLint> fixedUniforms;
};

// Links two compiled stages; the program, or one whose `program` is 0 and
// the linker's log. The samplers s0 to s15 are bound to their units.
eGlProgram LinkProgram(const eGlFunctions& gl, GLuint vertexShader, GLuint pixelShader, std::string& log);

}  // namespace D3D9::Gl
