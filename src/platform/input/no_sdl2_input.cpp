// Built in place of the input layer's SDL2 back end when SDL2 is not found:
// the devices use the virtual input.
#include "platform/input/sdl2_input.h"

namespace Platform::Input {

std::unique_ptr<eSdl2Input> eSdl2Input::Create(Window::eWindowSystem&, std::string& error) {
  error = "the program was built without SDL2";
  return nullptr;
}

eSdl2Input::~eSdl2Input() = default;

}  // namespace Platform::Input
