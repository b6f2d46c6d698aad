#include "platform/display.h"

#include <atomic>

#include "platform/message_box.h"

#ifdef KESTRAND_HAVE_SDL2
#include <SDL.h>
#endif

namespace Platform {
namespace {

std::atomic<int> g_override{0};

}  // namespace

int GetDisplayBitsPerPixel() {
  if (const int overridden = g_override.load()) return overridden;
  if (IsHeadless()) return 32;
#ifdef KESTRAND_HAVE_SDL2
  const bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!started && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 32;
  int bits = 32;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && SDL_BITSPERPIXEL(mode.format) > 0) {
    bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
  }
  if (!started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return bits;
#else
  return 32;
#endif
}

void SetDisplayDepthOverride(int bitsPerPixel) { g_override.store(bitsPerPixel); }

}  // namespace Platform
