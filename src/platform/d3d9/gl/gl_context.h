// The OpenGL context a device of the OpenGL back end draws with, shared by
// the device and every resource it made: resources outlive their device when
// callers keep them, and their OpenGL objects must still be deleted in the
// context that made them. The context (and the hidden window it was made on,
// when the device had no window of the program's) goes when the last holder
// lets go.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/d3d9/gl/gl_functions.h"

struct SDL_Window;

namespace D3D9 {
class eObject9;
}

namespace D3D9::Gl {

class eGlDevice;

// Starts SDL's video for the OpenGL back end, once for the run.
bool KeepVideo(std::string& error);

class eGlContext {
 public:
  // A 3.3 core context on the window (null: a hidden window of its own of
  // that size); null and the reason in `error` when none can be made.
  static std::shared_ptr<eGlContext> Create(SDL_Window* window, uint32_t width, uint32_t height, std::string& error);
  ~eGlContext();
  eGlContext(const eGlContext&) = delete;
  eGlContext& operator=(const eGlContext&) = delete;

  // Makes the context current on this thread when it is not and gives its
  // functions.
  const eGlFunctions& Use();
  SDL_Window* Window() const { return window_; }
  bool OwnsWindow() const { return ownWindow_; }

  // The device that made it, while the device lives.
  eGlDevice* device = nullptr;
  // Default-pool resources alive (a reset needs them all released).
  std::set<eObject9*> defaultPool;
  // Bytes of default-pool resources.
  uint64_t defaultBytes = 0;
  // The occlusion query between its marks (OpenGL counts one at a time).
  const void* activeOcclusion = nullptr;
  // Two framebuffer objects for copies and read-backs (0 and 1), made on
  // first use.
  GLuint Scratch(int which);

 private:
  eGlContext() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool ownWindow_ = false;
  eGlFunctions gl_;
  GLuint scratch_[2] = {0, 0};
};

}  // namespace D3D9::Gl
