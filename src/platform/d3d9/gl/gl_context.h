// The OpenGL context a device of the OpenGL back end draws with, and the
// threads and windows around it.
//
// The context belongs to the thread that made it: Use on another thread is
// refused with an error line and gives functions that do nothing, since
// OpenGL work there would go to no context or to another's.
//
// It keeps a hidden window of its own and is current on that window for all
// of its work (which draws into framebuffer objects), so that nothing it does
// depends on the program's window still being there; only presenting makes it
// current on the program's window, looked up again each time, and a window
// that is gone is not presented to. Without a program window the window of
// its own, sized to the back buffer, is the one presented to.
//
// Every SDL call goes through the host's lock of the window system, which
// the threads that pump SDL's events (the splash's among them) hold too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/d3d9/gl/gl_functions.h"
#include "platform/d3d9/gl_back_end.h"

struct SDL_Window;

namespace D3D9::Gl {

// A note of the back end's to the host's log (stderr when it has none).
void NoteTo(const eGlHost& host, const std::string& line);

// Runs SDL work under the host's lock of the window system.
void UnderSdl(const eGlHost& host, const std::function<void()>& work);

// Starts SDL's video for the OpenGL back end, once for the run (under the
// host's lock).
bool KeepVideo(const eGlHost& host, std::string& error);

class eGlContext {
 public:
  // A 3.3 core context for the program's window `window` (0: none, the
  // frames go to the window of its own, of the size given); null and the
  // reason in `error` when none can be made.
  static std::shared_ptr<eGlContext> Create(const eGlHost& host, eWindowHandle window, uint32_t width, uint32_t height,
                                            std::string& error);
  ~eGlContext();
  eGlContext(const eGlContext&) = delete;
  eGlContext& operator=(const eGlContext&) = delete;

  // Makes the context current on this thread when it is not and gives its
  // functions; on a thread other than its own, functions that do nothing.
  const eGlFunctions& Use() {
    if (current_ == this) return gl_;
    return UseSlowly();
  }

  // Makes the context current on the window the frames go to and gives
  // that window and its drawable size; null when it is gone. The OpenGL
  // work between this and EndPresent runs outside the window system's lock
  // (the driver takes locks of its own there).
  SDL_Window* BeginPresent(int& width, int& height);
  // Shows what was drawn into the window (`swap`) and makes the window of
  // its own current again.
  void EndPresent(SDL_Window* window, bool swap);
  // Frames wait for the display's refresh (1) or not (0), from the next
  // present on.
  void SetSwapInterval(int interval) { swapInterval_ = interval; }
  // Resizes the window of its own when the frames go to it.
  void SizeOwnWindow(uint32_t width, uint32_t height);
  const eGlHost& Host() const { return host_; }

 private:
  explicit eGlContext(const eGlHost& host) : host_(host) {}
  const eGlFunctions& UseSlowly();
  // The program's window, or the window of its own when there is none;
  // null when the program's window is gone. Under the lock.
  SDL_Window* PresentWindow() const;

  // The context current on this thread, as far as the contexts know.
  static thread_local const eGlContext* current_;

  eGlHost host_;
  eWindowHandle programWindow_ = 0;
  SDL_Window* ownWindow_ = nullptr;
  void* context_ = nullptr;
  std::thread::id owner_;
  bool refusalNoted_ = false;
  int swapInterval_ = 1, appliedSwapInterval_ = -1;
  eGlFunctions gl_;
  eGlFunctions refused_;  // every entry point does nothing
};

}  // namespace D3D9::Gl
