// Stages and linked programs of the OpenGL back end: a stage compiled from
// whole GLSL source, and a vertex and a pixel stage (each a shader's own or
// one the fixed-function generator made) linked once and cached by the pair,
// with the places of the uniforms every program shares and the values it
// was last given, so that a draw sends a uniform only when its value
// differs from the program's.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/gl/gl_conventions.h"
#include "platform/d3d9/gl/gl_functions.h"

namespace D3D9::Gl {

// A vec4 uniform's value as a program last received it (NaN: never).
using eVec4 = std::array<float, 4>;
constexpr eVec4 kUnsentVec4 = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f};

struct eGlProgram {
  GLuint program = 0;
  // The constant arrays' places and the registers they keep (the compiler
  // drops registers past the highest a stage reads); the places of their
  // registers follow each other.
  GLint vc = -1, pc = -1;
  uint32_t vcSize = 0, pcSize = 0;
  GLint clipAdjust = -1, alphaTest = -1, clipPlane = -1, fog = -1;
  eVec4 clipAdjustValue = kUnsentVec4, alphaTestValue = kUnsentVec4, clipPlaneValue = kUnsentVec4,
        fogValue = kUnsentVec4;
  // The generation of the constants (and of the fixed-function uniforms)
  // the program last received; the GPU counts their changes.
  uint64_t vertexConstants = 0, pixelConstants = 0, fixedValues = 0;
  // Places of the fixed-function stages' uniforms, by the generator's names
  // (which are literals: compared by address).
  std::vector<std::pair<const char*, GLint>> fixedLocations;
  // The samplers the pixel stage declares, and the units already warned
  // about (a bit each).
  eSamplerDeclarations samplers{};
  uint32_t samplerWarnings = 0;
  // The attribute locations the program reads (a bit each): an array left
  // on at another location is never fetched.
  uint32_t attributesRead = 0;
};

// A stage of `kind` (GL_VERTEX_SHADER, GL_FRAGMENT_SHADER) from its whole
// source; 0 and the compiler's log when it does not compile.
GLuint CompileStage(const eGlFunctions& gl, GLenum kind, const std::string& source, std::string& log);

// Links two compiled stages; the program, or one whose `program` is 0 and
// the linker's log. The samplers s0 to s15 are bound to their units.
eGlProgram LinkProgram(const eGlFunctions& gl, GLuint vertexShader, GLuint pixelShader, std::string& log);

}  // namespace D3D9::Gl
