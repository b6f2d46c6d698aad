// Built in place of the window layer's SDL2 back end when SDL2 is not found:
// there are no real windows, and the devices use the virtual ones.
#include "platform/window/sdl2_window_system.h"

namespace Platform::Window {

std::unique_ptr<eSdl2WindowSystem> eSdl2WindowSystem::Create(std::string& error) {
  error = "the program was built without SDL2";
  return nullptr;
}

}  // namespace Platform::Window
