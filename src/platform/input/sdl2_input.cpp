#include "platform/input/sdl2_input.h"

#include <SDL.h>

#include "platform/input/scan_codes.h"
#include "platform/window/sdl2_window_system.h"

namespace Platform::Input {
namespace {

// SDL numbers buttons from 1: left, middle, right, then the extra ones.
int ButtonOf(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return sdlButton - 1;
  }
}

}  // namespace

std::unique_ptr<eSdl2Input> eSdl2Input::Create(Window::eWindowSystem& windows, std::string& error) {
  auto* sdlWindows = dynamic_cast<Window::eSdl2WindowSystem*>(&windows);
  if (!sdlWindows) {
    error = "the windows are not SDL2 windows";
    return nullptr;
  }
  std::unique_ptr<eSdl2Input> input(new eSdl2Input(windows));
  // The sink holds the feeder, not the input object: the window layer may be
  // pumping on another thread while the input object is released.
  sdlWindows->SetInputSink([feed = input->Feeder()](const SDL_Event& event) {
    switch (event.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // Auto-repeat is not a press: the engine makes double presses of
        // its own from real ones.
        if (event.key.repeat != 0) break;
        feed.Key(ScanCodeOfUsage(event.key.keysym.scancode), event.type == SDL_KEYDOWN, event.key.timestamp);
        break;
      case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID) break;
        feed.Motion(event.motion.xrel, event.motion.yrel, event.motion.timestamp);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        feed.Button(ButtonOf(event.button.button), event.type == SDL_MOUSEBUTTONDOWN, event.button.timestamp);
        break;
      case SDL_MOUSEWHEEL: {
        int steps = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        feed.Wheel(steps * kWheelDelta, event.wheel.timestamp);
        break;
      }
      default:
        break;
    }
  });
  return input;
}

eSdl2Input::eSdl2Input(Window::eWindowSystem& windows) : eInputCore(windows), windows_(windows) {}

eSdl2Input::~eSdl2Input() {
  if (auto* sdlWindows = dynamic_cast<Window::eSdl2WindowSystem*>(&windows_)) sdlWindows->SetInputSink({});
}

}  // namespace Platform::Input
