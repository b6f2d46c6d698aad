/*
 * Draws a finished picture into the window with OpenGL. The constructor builds what stays the same
 * between frames: the program, a vertex array without attributes, a sampler and a still unfilled
 * ramp texture. Present then renews what differs from the last call (ramp contents, resolve
 * texture, filter), sets the state its draw depends on and draws. The destructor deletes the
 * objects and tells the shared state cache about them, so the cache and its OpenGL context must
 * outlive the presenter.
 */
#include "platform/d3d9/gl/gl_presenter.h"

#include <string>

#include "platform/d3d9/gl/gl_gpu.h"
#include "platform/d3d9/gl/gl_programs.h"

namespace D3D9::Gl {
namespace {

// Needs no vertex buffer: vertices 0, 1 and 2 get corners (0,0), (2,0) and (0,2), which become
// clip positions (-1,-1), (3,-1) and (-1,3). That one triangle covers the whole clip square, and
// the rest of it is clipped away.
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

// The presenter's two units: the picture and the ramp.
constexpr uint32_t kPictureUnit = 0, kRampUnit = 1;

}  // namespace

eGlPresenter::eGlPresenter(eGlStateCache& cache) : cache_(cache) {
  const eGlFunctions& gl = cache_.Gl();
  std::string log;
  const GLuint vertex = CompileStage(gl, GL_VERTEX_SHADER, kVertex, log);
  const GLuint pixel = CompileStage(gl, GL_FRAGMENT_SHADER, kPixel, log);
  program_ = gl.CreateProgram();
  gl.AttachShader(program_, vertex);
  gl.AttachShader(program_, pixel);
  gl.LinkProgram(program_);
  // The shaders are still attached, so OpenGL just marks them here and frees them together with
  // the program.
  gl.DeleteShader(vertex);
  gl.DeleteShader(pixel);
  // Uniform1i writes to the program in use, so this has to come before the two sampler units are
  // set.
  cache_.UseProgram(program_);
  gl.Uniform1i(gl.GetUniformLocation(program_, "picture"), static_cast<GLint>(kPictureUnit));
  gl.Uniform1i(gl.GetUniformLocation(program_, "ramp"), static_cast<GLint>(kRampUnit));
  sizeLocation_ = gl.GetUniformLocation(program_, "windowSize");
  // A core profile draws nothing without a bound vertex array, even when the shader reads no
  // attributes.
  gl.GenVertexArrays(1, &vertexArray_);
  gl.GenSamplers(1, &sampler_);
  // Clamping keeps linear filtering at the picture's border from blending in texels of the
  // opposite edge.
  gl.SamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.SamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.GenTextures(1, &ramp_);
  cache_.BindTexture(UPLOAD_TEXTURE_UNIT, GL_TEXTURE_2D, ramp_);
  // One row each for red, green and blue, one column for each 8-bit level. R16 is normalised, so
  // 65535 reads as 1.0 in the shader.
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R16, 256, 3, 0, GL_RED, GL_UNSIGNED_SHORT, nullptr);
  // Just level 0 exists. Without this limit and a filter that ignores mipmaps the texture would be
  // incomplete under OpenGL's defaults.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

eGlPresenter::~eGlPresenter() {
  const eGlFunctions& gl = cache_.Gl();
  // A program in use is not freed until another replaces it, so it is taken out of use before its
  // deletion.
  cache_.UseProgram(0);
  cache_.BindVertexArray(0);
  gl.DeleteProgram(program_);
  // OpenGL may give a deleted name to a new object, so the cache must not go on taking the old
  // name for a bound one.
  cache_.ForgetVertexArray(vertexArray_);
  gl.DeleteVertexArrays(1, &vertexArray_);
  gl.DeleteSamplers(1, &sampler_);
  cache_.ForgetSampler(sampler_);
  gl.DeleteTextures(1, &ramp_);
  cache_.Forget(ramp_);
  if (resolved_) {
    cache_.ForgetImage(resolved_, 0);
    gl.DeleteTextures(1, &resolved_);
    cache_.Forget(resolved_);
  }
}

void eGlPresenter::Present(const eGlStorage& backBuffer, int width, int height, const std::array<uint16_t, 768>* ramp,
                           const GLuint scratch[2]) {
  const eGlFunctions& gl = cache_.Gl();
  std::array<uint16_t, 768> table;
  if (ramp) {
    table = *ramp;
  } else {
    // Multiplying by 257 spreads 0 to 255 over the full 16 bits: 255 gives 65535 and 128 gives
    // 32896. Entry 300 is green's level 44 and gives 11308.
    for (uint32_t i = 0; i < 768; ++i) table[i] = static_cast<uint16_t>((i % 256) * 257);
  }
  // The flag is needed beside the comparison: uploadedRamp_ starts as zeros, so a first ramp of
  // all zeros would otherwise count as already sent.
  if (!rampUploaded_ || table != uploadedRamp_) {
    cache_.BindTexture(UPLOAD_TEXTURE_UNIT, GL_TEXTURE_2D, ramp_);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 3, GL_RED, GL_UNSIGNED_SHORT, table.data());
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    uploadedRamp_ = table;
    rampUploaded_ = true;
  }
  const uint32_t pictureWidth = backBuffer.spec.width, pictureHeight = backBuffer.spec.height;
  GLuint picture = backBuffer.texture;
  // The scissor test clips a framebuffer blit as well as a draw, so it is turned off before the
  // resolve below.
  cache_.Enable(eGlStateCache::CAP_SCISSOR_TEST, false);
  cache_.ColorMask(true, true, true, true);
  if (!picture) {
    // A multisampled back buffer is resolved into a texture first.
    if (!resolved_ || resolvedWidth_ != pictureWidth || resolvedHeight_ != pictureHeight) {
      // A change of size keeps the texture's name; TexImage2D below replaces its storage.
      if (!resolved_) gl.GenTextures(1, &resolved_);
      cache_.BindTexture(UPLOAD_TEXTURE_UNIT, GL_TEXTURE_2D, resolved_);
      gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(pictureWidth), static_cast<GLsizei>(pictureHeight),
                    0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      resolvedWidth_ = pictureWidth;
      resolvedHeight_ = pictureHeight;
    }
    // The scratch framebuffers keep their images, as the back end's other
    // uses of them do; their read and draw buffers are chosen here, as
    // another use may have left none (a depth image's).
    cache_.BindFramebuffer(GL_READ_FRAMEBUFFER, scratch[0]);
    cache_.AttachColor(GL_READ_FRAMEBUFFER, backBuffer.AttachmentOf(0, 0));
    // A depth image left from another use could have a different sample count and make the
    // framebuffer incomplete.
    cache_.AttachDepth(GL_READ_FRAMEBUFFER, {});
    cache_.ReadBuffer(GL_COLOR_ATTACHMENT0);
    cache_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, scratch[1]);
    eGlAttachment resolved;
    resolved.texture = resolved_;
    resolved.target = GL_TEXTURE_2D;
    cache_.AttachColor(GL_DRAW_FRAMEBUFFER, resolved);
    cache_.AttachDepth(GL_DRAW_FRAMEBUFFER, {});
    cache_.DrawBuffer(GL_COLOR_ATTACHMENT0);
    const auto w = static_cast<GLint>(pictureWidth), h = static_cast<GLint>(pictureHeight);
    // A multisample resolve needs equal rectangles, so this neither scales nor flips; the draw
    // below does both.
    gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    picture = resolved_;
  }
  const bool same = width == static_cast<int>(pictureWidth) && height == static_cast<int>(pictureHeight);
  // At equal sizes each pixel falls on one texel's centre, and nearest copies it exactly; any
  // other size is smoothed.
  const GLint filter = same ? GL_NEAREST : GL_LINEAR;
  // filter_ starts at 0, which is neither filter, so the first call sets the sampler.
  if (filter != filter_) {
    gl.SamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, filter);
    gl.SamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, filter);
    filter_ = filter;
  }
  // This follows the resolve, which leaves scratch[1] bound for drawing; 0 is the window's own
  // framebuffer.
  cache_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  cache_.Viewport(0, 0, width, height);
  cache_.Enable(eGlStateCache::CAP_DEPTH_TEST, false);
  cache_.Enable(eGlStateCache::CAP_STENCIL_TEST, false);
  cache_.Enable(eGlStateCache::CAP_BLEND, false);
  cache_.Enable(eGlStateCache::CAP_CULL_FACE, false);
  // The vertex shader writes no clip distance, so clipping by one would be undefined.
  cache_.Enable(eGlStateCache::CAP_CLIP_DISTANCE0, false);
  cache_.PolygonMode(GL_FILL);
  cache_.UseProgram(program_);
  gl.Uniform2f(sizeLocation_, static_cast<float>(width), static_cast<float>(height));
  // With no sampler object on this unit, the ramp texture's own nearest filters apply.
  cache_.BindSampler(kRampUnit, 0);
  cache_.BindTexture(kRampUnit, GL_TEXTURE_2D, ramp_);
  cache_.BindSampler(kPictureUnit, sampler_);
  cache_.BindTexture(kPictureUnit, GL_TEXTURE_2D, picture);
  cache_.BindVertexArray(vertexArray_);
  gl.DrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace D3D9::Gl
