#include <SDL.h>

#include <cstring>
#include <mutex>

#include "platform/sdl2_desktop.h"

namespace Platform {
namespace {

struct eKeptVideo {
  std::mutex lock;
  bool kept = false;
};

eKeptVideo& KeptVideo() {
  static eKeptVideo video;
  return video;
}

bool ShowsNothing(const char* driver) {
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

bool Sdl2DisplayBitsPerPixel(int& bits) {
  eKeptVideo& video = KeptVideo();
  std::lock_guard guard(video.lock);
  const bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!started) {
    // As the window layer asks: the terminal's interrupt stays the program's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  }
  SDL_DisplayMode mode;
  const bool known = SDL_GetDesktopDisplayMode(0, &mode) == 0 && SDL_BITSPERPIXEL(mode.format) > 0;
  if (known) bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
  if (!started) {
    // The connection stays open for the window layer, which takes it over
    // (Sdl2ReleaseDisplay): closed here, it could be the X server's only
    // client, and a server started without -noreset then resets and
    // refuses the next connection for a moment, which would make the run
    // headless. A driver that shows nothing holds no connection worth it.
    if (ShowsNothing(SDL_GetCurrentVideoDriver())) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    } else {
      video.kept = true;
    }
  }
  return known;
}

void Sdl2ReleaseDisplay() {
  eKeptVideo& video = KeptVideo();
  std::lock_guard guard(video.lock);
  if (!video.kept) return;
  video.kept = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace Platform
