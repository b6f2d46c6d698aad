// Shows a device's back buffer in its window: a full-window triangle samples
// the back buffer (resolved first when multisampled), puts the picture's top
// row at the window's top, scales it to the window's size and looks each
// channel up in the display's gamma ramp.
#pragma once

#include <array>
#include <cstdint>

#include "platform/d3d9/gl/gl_context.h"
#include "platform/d3d9/gl/gl_textures.h"

namespace D3D9::Gl {

class eGlPresenter {
 public:
  explicit eGlPresenter(eGlContext& context);
  ~eGlPresenter();
  eGlPresenter(const eGlPresenter&) = delete;
  eGlPresenter& operator=(const eGlPresenter&) = delete;

  // Draws the frame into the window's buffer (the caller swaps). A null ramp
  // is the identity.
  void Present(eGlSurface& backBuffer, const std::array<uint16_t, 768>* ramp);

 private:
  eGlContext& context_;
  GLuint program_ = 0;
  GLuint vertexArray_ = 0;
  GLuint ramp_ = 0;
  GLuint sampler_ = 0;
  GLuint resolved_ = 0;  // the resolved picture of a multisampled back buffer
  uint32_t resolvedWidth_ = 0, resolvedHeight_ = 0;
  GLint sizeLocation_ = -1;
  std::array<uint16_t, 768> uploadedRamp_{};
  bool rampUploaded_ = false;
};

}  // namespace D3D9::Gl
