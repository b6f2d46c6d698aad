// The OpenGL context a device of the OpenGL back end draws with (on the
// program's window, or on a hidden window of its own), with the entry points
// loaded from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/d3d9/gl/gl_functions.h"
#include "platform/d3d9/gl_back_end.h"

struct SDL_Window;

namespace D3D9::Gl {

// A note of the back end's to the host's log (stderr when it has none).
void NoteTo(const eGlHost& host, const std::string& line);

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

 private:
  eGlContext() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool ownWindow_ = false;
  eGlFunctions gl_;
};

}  // namespace D3D9::Gl
