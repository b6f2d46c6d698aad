// The input layer's real back end: the keys, buttons, wheel turns and pointer
// motion that the window layer's SDL2 back end takes from SDL's queue, fed
// to the shared devices (input_core.h). Keys become set-1 scan codes
// (scan_codes.h), buttons 1-3 are left, right and middle (0, 1, 2) and the
// extra buttons follow, a wheel step is 120, and time stamps are SDL's
// milliseconds.
#pragma once

#include <memory>
#include <string>

#include "platform/input/input_core.h"
#include "platform/window/native_window.h"

namespace Platform::Input {

class eSdl2Input : public eInputCore {
 public:
  // Null when the windows are not the SDL2 back end's (the reason in
  // `error`).
  static std::unique_ptr<eSdl2Input> Create(Window::eWindowSystem& windows, std::string& error);
  ~eSdl2Input() override;

 private:
  eSdl2Input(Window::eWindowSystem& windows);
  Window::eWindowSystem& windows_;
};

}  // namespace Platform::Input
