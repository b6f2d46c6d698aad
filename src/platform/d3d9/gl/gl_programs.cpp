#include "platform/d3d9/gl/gl_programs.h"

#include <algorithm>
#include <cstring>

namespace D3D9::Gl {

eGlProgram LinkProgram(const eGlFunctions& gl, GLuint vertexShader, GLuint pixelShader, std::string& log) {
  eGlProgram result;
  const GLuint program = gl.CreateProgram();
  gl.AttachShader(program, vertexShader);
  gl.AttachShader(program, pixelShader);
  gl.LinkProgram(program);
  gl.DetachShader(program, vertexShader);
  gl.DetachShader(program, pixelShader);
  GLint linked = GL_FALSE, logLength = 0;
  gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
  gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
  log.assign(static_cast<size_t>(std::max(logLength, 1)), '\0');
  gl.GetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  if (linked != GL_TRUE) {
    gl.DeleteProgram(program);
    return result;
  }
  result.program = program;
  result.vc = gl.GetUniformLocation(program, "vc");
  result.pc = gl.GetUniformLocation(program, "pc");
  result.clipAdjust = gl.GetUniformLocation(program, "kd_ClipAdjust");
  result.alphaTest = gl.GetUniformLocation(program, "kd_AlphaTest");
  result.clipPlane = gl.GetUniformLocation(program, "kd_ClipPlane");
  gl.UseProgram(program);
  for (int unit = 0; unit < 16; ++unit) {
    const std::string name = "s" + std::to_string(unit);
    const GLint location = gl.GetUniformLocation(program, name.c_str());
    if (location >= 0) gl.Uniform1i(location, unit);
  }
  gl.UseProgram(0);
  return result;
}

}  // namespace D3D9::Gl
