/*
 * Turns GLSL text into shader objects and pairs of them into linked programs. A caller compiles
 * both stages first and passes the two names to LinkProgram, which also looks up what later draws
 * need: uniform places, constant array sizes and the attributes read. Both functions report
 * failure through a zero name and leave OpenGL's message in the log.
 */
#include "platform/d3d9/gl/gl_programs.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/gl/gl_conventions.h"

namespace D3D9::Gl {

GLuint CompileStage(const eGlFunctions& gl, GLenum kind, const std::string& source, std::string& log) {
  const GLuint shader = gl.CreateShader(kind);
  const GLchar* text = source.c_str();
  const GLint length = static_cast<GLint>(source.size());
  gl.ShaderSource(shader, 1, &text, &length);
  gl.CompileShader(shader);
  GLint compiled = GL_FALSE, logLength = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
  // The reported length counts the terminator and is 0 when there is no log, so one byte is the
  // least. A length of 21 ends as 20 characters after the resize below.
  log.assign(static_cast<size_t>(std::max(logLength, 1)), '\0');
  gl.GetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  if (compiled != GL_TRUE) {
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

eGlProgram LinkProgram(const eGlFunctions& gl, GLuint vertexShader, GLuint pixelShader, std::string& log) {
  eGlProgram result;
  const GLuint program = gl.CreateProgram();
  gl.AttachShader(program, vertexShader);
  gl.AttachShader(program, pixelShader);
  gl.LinkProgram(program);
  // Once linked, the program no longer needs its stages. Detaching lets a later DeleteShader free
  // them at once; they still belong to the caller.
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
  result.fog = gl.GetUniformLocation(program, "kd_Fog");
  for (uint32_t location = 0; location < ATTRIBUTE_COUNT; ++location) {
    // An attribute the linker dropped has location -1 and sets no bit; one found for location 3
    // sets bit value 8.
    if (gl.GetAttribLocation(program, AttributeName(location)) >= 0) result.attributesRead |= 1u << location;
  }
  GLint uniforms = 0;
  gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
  for (GLint index = 0; index < uniforms; ++index) {
    // Longer names are cut to 15 characters, which cannot make them equal to the short names
    // compared below.
    char name[16] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    gl.GetActiveUniform(program, static_cast<GLuint>(index), sizeof name, &length, &size, &type, name);
    // OpenGL lists an array under its first element's name, and size is its count of active
    // elements, so vc[0] with size 20 means registers 0 to 19.
    if (std::strcmp(name, "vc[0]") == 0 || std::strcmp(name, "vc") == 0) result.vcSize = static_cast<uint32_t>(size);
    if (std::strcmp(name, "pc[0]") == 0 || std::strcmp(name, "pc") == 0) result.pcSize = static_cast<uint32_t>(size);
  }
  // Uniform1i needs the program in use. These calls go straight to OpenGL, so the program found
  // here has to be put back afterwards.
  GLint previous = 0;
  gl.GetIntegerv(GL_CURRENT_PROGRAM, &previous);
  gl.UseProgram(program);
  for (int unit = 0; unit < 16; ++unit) {
    const std::string name = "s" + std::to_string(unit);
    const GLint location = gl.GetUniformLocation(program, name.c_str());
    // A sampler that the stages do not use has no location and is skipped.
    if (location >= 0) gl.Uniform1i(location, unit);
  }
  // The caller's shadow of the program in use stays true.
  gl.UseProgram(static_cast<GLuint>(previous));
  return result;
}

}  // namespace D3D9::Gl
