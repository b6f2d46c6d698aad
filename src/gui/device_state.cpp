/*
 * Answers the GUI's questions about the screen, mouse, keyboard and main window, each from a
 * replacement function if one is set and otherwise from the device, with the choice made anew at
 * every call through the shared, unowned g_reads.
 */
#include "gui/device_state.h"

#include "device/keyboard.h"
#include "device/mouse.h"
#include "device/screen.h"
#include "device/window_main.h"

namespace GUI {
namespace {

const eDeviceReads* g_reads = nullptr;

}  // namespace

void SetDeviceReadsForTests(const eDeviceReads* reads) { g_reads = reads; }

tPoint2<int> GetScreenSize() {
  // Both tests are needed: a record that sets only mousePosition leaves screenSize empty, and
  // calling an empty std::function throws. The other reads follow the same pattern.
  if (g_reads && g_reads->screenSize) return g_reads->screenSize();
  const auto [width, height] = Device::eScreen::GetSize();
  return {width, height};
}

void GetMousePosition(tPoint2<int>& point) {
  if (g_reads && g_reads->mousePosition) {
    point = g_reads->mousePosition();
    return;
  }
  const Platform::Window::ePoint& cursor = Device::Input::Mouse().GetCursor();
  point = {cursor.x, cursor.y};
}

uint32_t GetMouseButtons() {
  if (g_reads && g_reads->mouseButtons) return g_reads->mouseButtons();
  return Device::Input::Mouse().GetButtons();
}

uint32_t GetKeyModifiers() {
  if (g_reads && g_reads->keyModifiers) return g_reads->keyModifiers();
  return Device::Input::Keyboard().GetModifiers();
}

bool IsKeyDown(uint32_t scanCode) {
  if (g_reads && g_reads->keyDown) return g_reads->keyDown(scanCode);
  return Device::Input::Keyboard().IsKeyDown(scanCode);
}

bool IsMainWindowActive() {
  if (g_reads && g_reads->mainWindowActive) return g_reads->mainWindowActive();
  return Device::MainWindow().IsActive();
}

}  // namespace GUI
