#include <SDL.h>

#include "platform/sdl2_desktop.h"

namespace Platform {

bool Sdl2DisplayBitsPerPixel(int& bits) {
  // The query must not leave video started for a caller that had not.
  const bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (!started && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_DisplayMode mode;
  const bool known = SDL_GetDesktopDisplayMode(0, &mode) == 0 && SDL_BITSPERPIXEL(mode.format) > 0;
  if (known) bits = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
  if (!started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return known;
}

}  // namespace Platform
