// What the GUI reads of the devices: the screen's size, the mouse's position
// in desktop pixels and its buttons, the keyboard's modifier bits and
// whether the main window is active. Tests answer these themselves through
// SetDeviceReadsForTests, so that routing and drawing can be driven without
// a screen or an input device.
#pragma once

#include <cstdint>
#include <functional>

#include "core/rect.h"

namespace GUI {

tPoint2<int> GetScreenSize();
void GetMousePosition(tPoint2<int>& point);
uint32_t GetMouseButtons();
uint32_t GetKeyModifiers();
// Whether the key of the scan code is held (the keyboard's key state).
bool IsKeyDown(uint32_t scanCode);
bool IsMainWindowActive();

// Answers in place of the devices; an empty function keeps the device's.
struct eDeviceReads {
  std::function<tPoint2<int>()> screenSize;
  std::function<tPoint2<int>()> mousePosition;
  std::function<uint32_t()> mouseButtons;
  std::function<uint32_t()> keyModifiers;
  std::function<bool()> mainWindowActive;
  std::function<bool(uint32_t scanCode)> keyDown;
};
// Null puts the devices back. The record must outlive its use.
void SetDeviceReadsForTests(const eDeviceReads* reads);

}  // namespace GUI
