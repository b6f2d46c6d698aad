// The real input back end on SDL's offscreen driver: events put into SDL's
// queue come out of the window layer's pump as the devices' buffered events.
// Where SDL's video cannot start the test says so and skips.
#include <gtest/gtest.h>

#if __has_include(<SDL.h>)
#include <SDL.h>

#include <string>
#include <vector>

#include "platform/input/sdl2_input.h"
#include "platform/window/sdl2_window_system.h"
#include "testsupport/scoped_environment.h"

namespace Sdl2InputTests {

namespace {

using namespace Platform::Input;
using namespace Platform::Window;

// The window procedure is a plain function with no context argument of its own, so it finds the
// window system through this global. It has to be set before the window class is registered and
// stay set until the window is destroyed, because Proc dereferences it without a check.
eWindowSystem* g_system = nullptr;

intptr_t Proc(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return g_system->DefWindowProc(window, message, wParam, lParam);
}

// The event goes through SDL's real queue, so it reaches the devices only when the window layer
// pumps. No time is filled in here, because SDL_PushEvent stamps the event itself.
void PushKey(SDL_Scancode scancode, bool down, uint8_t repeat = 0) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat;
  event.key.keysym.scancode = scancode;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST(Sdl2Input, KeysButtonsAndWheelFromSdlsQueueReachTheDevices) {
  const TestSupport::eScopedEnvironment driver("SDL_VIDEODRIVER", "offscreen");
  std::string error;
  auto windows = eSdl2WindowSystem::Create(error);
  if (!windows) GTEST_SKIP() << "SDL's video does not start here: " << error;
  g_system = windows.get();
  eWindowClass windowClass;
  windowClass.name = "KTR_INPUT_TEST";
  windowClass.procedure = &Proc;
  ASSERT_TRUE(windows->RegisterClass(windowClass));
  const eHandle window = windows->CreateWindow("KTR_INPUT_TEST", "test", kStylePopup, 0, 0, 64, 64);
  windows->ShowWindow(window, eShow::Normal);
  windows->SetForegroundWindow(window);
  // Empties the queue of what creating and focusing the window left there, before the input sink
  // exists, so that the counts below come from the pushed events alone.
  eMessage message;
  while (windows->PeekMessage(message, 0, true)) windows->DispatchMessage(message);

  auto input = eSdl2Input::Create(*windows, error);
  ASSERT_NE(input, nullptr) << error;
  std::unique_ptr<eInputDevice> keyboard, mouse;
  ASSERT_EQ(input->CreateDevice(eDeviceKind::Keyboard, keyboard), kOk);
  ASSERT_EQ(input->CreateDevice(eDeviceKind::Mouse, mouse), kOk);
  for (eInputDevice* device : {keyboard.get(), mouse.get()}) {
    ASSERT_EQ(device->SetDataFormat(device == keyboard.get() ? eDataFormat::Keyboard : eDataFormat::Mouse), kOk);
    // A foreground device is acquired only while its window is in front, which is why
    // SetForegroundWindow had to come before this loop.
    ASSERT_EQ(device->SetCooperativeLevel(window, kCoopNonExclusive | kCoopForeground), kOk);
    ASSERT_EQ(device->SetBufferSize(512), kOk);
    ASSERT_EQ(device->Acquire(), kOk);
  }

  // Four key events go in and three records come out, since the sink skips the one with its repeat
  // field set. The extended keys carry bit 7: right Ctrl arrives as 0x9D and Delete as 0xD3.
  PushKey(SDL_SCANCODE_RCTRL, true);
  PushKey(SDL_SCANCODE_DELETE, true);
  PushKey(SDL_SCANCODE_DELETE, true, 1);  // auto-repeat: not a press
  PushKey(SDL_SCANCODE_DELETE, false);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.button = SDL_BUTTON_RIGHT;
  button.button.state = SDL_PRESSED;
  ASSERT_EQ(SDL_PushEvent(&button), 1);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  ASSERT_EQ(SDL_PushEvent(&wheel), 1);
  while (windows->PeekMessage(message, 0, true)) windows->DispatchMessage(message);

  eDeviceObjectData records[16];
  // Goes in as the room in `records` and comes back as the number taken, so it is set again before
  // the mouse is read.
  uint32_t count = 16;
  ASSERT_EQ(keyboard->GetDeviceData(sizeof(eDeviceObjectData), records, count), kOk);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(records[0].offset, 0x9Du);
  EXPECT_EQ(records[1].offset, 0xD3u);
  EXPECT_EQ(records[1].data, 0x80u);
  EXPECT_EQ(records[2].data, 0u);
  for (uint32_t i = 0; i < count; ++i) EXPECT_NE(records[i].timeStamp, 0u);

  count = 16;
  ASSERT_EQ(mouse->GetDeviceData(sizeof(eDeviceObjectData), records, count), kOk);
  ASSERT_EQ(count, 2u);
  // SDL counts the right button as 3 and the sink turns that into 1, so the offset is 12 + 1 = 13.
  EXPECT_EQ(records[0].offset, kMouseButton0 + 1) << "the right button is button 1";
  EXPECT_EQ(records[1].offset, kMouseWheel);
  // Two wheel steps of 120 each.
  EXPECT_EQ(static_cast<int32_t>(records[1].data), 240);

  // The input's destructor takes its sink out of the window system, so it must run while `windows`
  // is alive. The global is cleared last, as destroying the window may still call Proc.
  keyboard.reset();
  mouse.reset();
  input.reset();
  EXPECT_TRUE(windows->DestroyWindow(window));
  g_system = nullptr;
}

}  // namespace
#endif

}  // namespace Sdl2InputTests
