// The raw OpenGL peers of the draw benchmarks compile and link their GLSL
// the same way: one place, so both peers pay the same and fail alike.
#pragma once

#include <string>

#include "platform/d3d9/gl/gl_functions.h"

namespace Bench {

// The compiled shader, or 0 with the reason (and the driver's log) in error.
inline GLuint CompileGlShader(const D3D9::Gl::eGlFunctions& gl, GLenum kind, const char* source, std::string& error) {
  const GLuint shader = gl.CreateShader(kind);
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  GLint compiled = GL_FALSE;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE) return shader;
  char log[1024] = {};
  gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
  error = std::string("the peer's shader does not compile: ") + log;
  gl.DeleteShader(shader);
  return 0;
}

// The linked program of the two sources, or 0 with the reason in error.
inline GLuint LinkGlProgram(const D3D9::Gl::eGlFunctions& gl, const char* vertexSource, const char* pixelSource,
                            std::string& error) {
  const GLuint vertex = CompileGlShader(gl, GL_VERTEX_SHADER, vertexSource, error);
  const GLuint pixel = vertex ? CompileGlShader(gl, GL_FRAGMENT_SHADER, pixelSource, error) : 0;
  if (!pixel) return 0;
  const GLuint program = gl.CreateProgram();
  gl.AttachShader(program, vertex);
  gl.AttachShader(program, pixel);
  gl.LinkProgram(program);
  gl.DeleteShader(vertex);
  gl.DeleteShader(pixel);
  GLint linked = GL_FALSE;
  gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked == GL_TRUE) return program;
  error = "the peer's program does not link";
  return 0;
}

}  // namespace Bench
