#include "platform/d3d9/gl/gl_presenter.h"

#include <SDL.h>

#include <string>

namespace D3D9::Gl {
namespace {

constexpr const char* kVertex =
    "#version 330 core\n"
    "void main() {\n"
    "  vec2 corner = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);\n"
    "  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

// The window's row 0 is its bottom; the back buffer's is the picture's top.
constexpr const char* kPixel =
    "#version 330 core\n"
    "uniform sampler2D picture;\n"
    "uniform sampler2D ramp;\n"
    "uniform vec2 windowSize;\n"
    "out vec4 colour;\n"
    "void main() {\n"
    "  vec2 at = gl_FragCoord.xy / windowSize;\n"
    "  vec3 c = texture(picture, vec2(at.x, 1.0 - at.y)).rgb;\n"
    "  ivec3 i = ivec3(floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5));\n"
    "  colour = vec4(texelFetch(ramp, ivec2(i.r, 0), 0).r, texelFetch(ramp, ivec2(i.g, 1), 0).r,\n"
    "                texelFetch(ramp, ivec2(i.b, 2), 0).r, 1.0);\n"
    "}\n";

}  // namespace

eGlPresenter::eGlPresenter(eGlContext& context) : context_(context) {
  const eGlFunctions& gl = context_.Use();
  std::string log;
  const GLuint vertex = CompileStage(gl, GL_VERTEX_SHADER, kVertex, log);
  const GLuint pixel = CompileStage(gl, GL_FRAGMENT_SHADER, kPixel, log);
  program_ = gl.CreateProgram();
  gl.AttachShader(program_, vertex);
  gl.AttachShader(program_, pixel);
  gl.LinkProgram(program_);
  gl.DeleteShader(vertex);
  gl.DeleteShader(pixel);
  gl.UseProgram(program_);
  gl.Uniform1i(gl.GetUniformLocation(program_, "picture"), 0);
  gl.Uniform1i(gl.GetUniformLocation(program_, "ramp"), 1);
  sizeLocation_ = gl.GetUniformLocation(program_, "windowSize");
  gl.UseProgram(0);
  gl.GenVertexArrays(1, &vertexArray_);
  gl.GenSamplers(1, &sampler_);
  gl.SamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.SamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.GenTextures(1, &ramp_);
  gl.BindTexture(GL_TEXTURE_2D, ramp_);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R16, 256, 3, 0, GL_RED, GL_UNSIGNED_SHORT, nullptr);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.BindTexture(GL_TEXTURE_2D, 0);
}

eGlPresenter::~eGlPresenter() {
  const eGlFunctions& gl = context_.Use();
  gl.DeleteProgram(program_);
  gl.DeleteVertexArrays(1, &vertexArray_);
  gl.DeleteSamplers(1, &sampler_);
  gl.DeleteTextures(1, &ramp_);
  if (resolved_) gl.DeleteTextures(1, &resolved_);
}

void eGlPresenter::Present(eGlSurface& backBuffer, const std::array<uint16_t, 768>* ramp) {
  const eGlFunctions& gl = context_.Use();
  std::array<uint16_t, 768> table;
  if (ramp) {
    table = *ramp;
  } else {
    for (uint32_t i = 0; i < 768; ++i) table[i] = static_cast<uint16_t>((i % 256) * 257);
  }
  if (!rampUploaded_ || table != uploadedRamp_) {
    gl.BindTexture(GL_TEXTURE_2D, ramp_);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 3, GL_RED, GL_UNSIGNED_SHORT, table.data());
    uploadedRamp_ = table;
    rampUploaded_ = true;
  }
  eSurfaceDesc desc;
  backBuffer.GetDesc(desc);
  GLuint picture = backBuffer.Attachment().texture;
  if (!picture) {
    // A multisampled back buffer is resolved into a texture first.
    if (!resolved_ || resolvedWidth_ != desc.width || resolvedHeight_ != desc.height) {
      if (!resolved_) gl.GenTextures(1, &resolved_);
      gl.BindTexture(GL_TEXTURE_2D, resolved_);
      gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(desc.width), static_cast<GLsizei>(desc.height), 0,
                    GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      resolvedWidth_ = desc.width;
      resolvedHeight_ = desc.height;
    }
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, context_.Scratch(0));
    Attach(gl, GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, backBuffer.Attachment());
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, context_.Scratch(1));
    gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolved_, 0);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.DrawBuffer(GL_COLOR_ATTACHMENT0);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const auto w = static_cast<GLint>(desc.width), h = static_cast<GLint>(desc.height);
    gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    picture = resolved_;
  }
  int width = 0, height = 0;
  SDL_GL_GetDrawableSize(context_.Window(), &width, &height);
  const bool same = width == static_cast<int>(desc.width) && height == static_cast<int>(desc.height);
  gl.SamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, same ? GL_NEAREST : GL_LINEAR);
  gl.SamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, same ? GL_NEAREST : GL_LINEAR);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.DrawBuffer(GL_BACK);
  gl.Viewport(0, 0, width, height);
  gl.Disable(GL_SCISSOR_TEST);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_STENCIL_TEST);
  gl.Disable(GL_BLEND);
  gl.Disable(GL_CULL_FACE);
  gl.Disable(GL_CLIP_DISTANCE0);
  gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.UseProgram(program_);
  gl.Uniform2f(sizeLocation_, static_cast<float>(width), static_cast<float>(height));
  gl.ActiveTexture(GL_TEXTURE1);
  gl.BindSampler(1, 0);
  gl.BindTexture(GL_TEXTURE_2D, ramp_);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindSampler(0, sampler_);
  gl.BindTexture(GL_TEXTURE_2D, picture);
  gl.BindVertexArray(vertexArray_);
  gl.DrawArrays(GL_TRIANGLES, 0, 3);
  gl.BindVertexArray(0);
  gl.UseProgram(0);
  gl.BindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace D3D9::Gl
