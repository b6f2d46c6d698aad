// The input object of the input layer (platform/input/), created once at
// start-up and released at shut-down, from which the mouse and the keyboard
// create their devices. The back end follows the windows: the SDL2 one over
// real windows, the virtual one over virtual windows (headless runs, tests).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/input/system_input.h"

namespace Device {

// Creates the input object (version 0x0800); a failure is fatal.
void InitInput();
// Releases it; a second release does nothing.
void ReleaseInput();
// Null before InitInput and after ReleaseInput.
Platform::Input::eInput* GetDirectInput();

// The program's instance, which identifies it to the window and input
// layers.
using eInstance = uintptr_t;
eInstance GetInstance();

// For tests: how InitInput creates the input object (empty: by the windows'
// back end).
using eInputFactory =
    std::function<Platform::Input::eResult(eInstance, uint32_t version, std::unique_ptr<Platform::Input::eInput>&)>;
void SetInputFactory(eInputFactory factory);

}  // namespace Device
