// Shows the back buffer in the window: a full-window triangle samples the
// back buffer (resolved first when multisampled), puts the picture's top row
// at the window's top, scales it to the window's size and looks each channel
// up in the display's gamma ramp. Its OpenGL state goes through the GPU's
// state cache like every other, so the draws after it send only what it
// changed.
#pragma once

#include <array>
#include <cstdint>

#include "platform/d3d9/gl/gl_state_cache.h"

namespace D3D9::Gl {

class eGlStorage;

class eGlPresenter {
 public:
  explicit eGlPresenter(eGlStateCache& cache);
  ~eGlPresenter();
  eGlPresenter(const eGlPresenter&) = delete;
  eGlPresenter& operator=(const eGlPresenter&) = delete;

  // Draws the frame into the window's buffer of the drawable size (the
  // caller swaps), reading from `scratch` framebuffers when it resolves. A
  // null ramp is the identity.
  void Present(const eGlStorage& backBuffer, int width, int height, const std::array<uint16_t, 768>* ramp,
               const GLuint scratch[2]);

 private:
  eGlStateCache& cache_;
  GLuint program_ = 0;
  GLuint vertexArray_ = 0;
  GLuint ramp_ = 0;
  GLuint sampler_ = 0;
  GLuint resolved_ = 0;  // the resolved picture of a multisampled back buffer
  uint32_t resolvedWidth_ = 0, resolvedHeight_ = 0;
  GLint sizeLocation_ = -1;
  GLint filter_ = 0;  // the sampler's filter
  std::array<uint16_t, 768> uploadedRamp_{};
  bool rampUploaded_ = false;
};

}  // namespace D3D9::Gl
