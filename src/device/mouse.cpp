/*
 * Polled device data enters at ProcessData and leaves as input events: at most one motion event
 * for the summed movement, then at most one wheel event, then a key event for each button change
 * in order. The pointer position is read before any of them, because the motion fallback and the
 * double-press test both compare it with an earlier point. SendMotion stamps the keyboard's
 * current modifiers on the events it builds.
 */
#include "device/mouse.h"

#include <cstdlib>

#include "core/error.h"
#include "core/service.h"
#include "device/input.h"
#include "device/input_event.h"
#include "device/keyboard.h"
#include "device/window_system.h"

namespace Device::Input {

using Platform::Input::Failed;

using Platform::Input::eDataFormat;
using Platform::Input::eDeviceKind;
using Platform::Input::eDeviceObjectData;
using Platform::Input::eInput;
using Platform::Input::eInputDevice;
using Platform::Input::eMouseState;
using Platform::Input::eResult;
using Platform::Input::kMouseButton0;
using Platform::Input::kMouseButtons;
using Platform::Input::kMouseWheel;
using Platform::Input::kMouseX;
using Platform::Input::kMouseY;
using Platform::Input::kWheelDelta;

void eMouse::CreateDevice() {
  eInput* input = GetDirectInput();
  if (!input) return;
  // A machine without a mouse runs without one.
  std::unique_ptr<eInputDevice> device;
  // device_ is set last, so a failure here leaves it as it was; Reset tests it before touching the
  // device.
  if (Failed(input->CreateDevice(eDeviceKind::Mouse, device)) || !device) return;
  (void)device->SetDataFormat(eDataFormat::Mouse);
  device_ = std::move(device);
}

void eMouse::ProcessData(uint32_t count, const eDeviceObjectData* events) {
  const eResult result = device_->GetDeviceState(sizeof(state_), &state_);
  if (Failed(result)) ERROR_RAISE_HRESULT(result);

  const Platform::Window::ePoint previous = cursor_;
  (void)WindowSystem().GetCursorPos(cursor_);

  int dx = 0, dy = 0, wheel = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t value = static_cast<int32_t>(events[i].data);
    switch (events[i].offset) {
      case kMouseX:
        dx += value;
        break;
      case kMouseY:
        dy += value;
        break;
      case kMouseWheel:
        wheel += value;
        break;
      default:
        break;
    }
  }
  // Steps of one batch are summed, so +3 and -3 cancel to 0; the pointer's own move since the last
  // poll then decides whether a motion event goes out.
  if (dx != 0 || dy != 0) {
    SendMotion(kMotion, dx, dy);
  } else if (cursor_ != previous) {
    SendMotion(kMotion, cursor_.x - previous.x, cursor_.y - previous.y);
  }
  if (wheel != 0) SendMotion(kWheel, wheel, 0);

  // Runs before the buttons below move pressPoint_, so a press in this batch is judged against the
  // press before it. From x = 100, a move to 105 keeps the press and 106 forgets it.
  if (std::abs(cursor_.x - pressPoint_.x) > kDragPixels || std::abs(cursor_.y - pressPoint_.y) > kDragPixels) {
    pressPoint_ = cursor_;
    ForgetPress(true);
  }

  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = events[i].offset;
    if (offset < kMouseButton0 || offset >= kMouseButton0 + kMouseButtons) continue;
    const uint32_t code = MouseButtonCode(static_cast<int>(offset - kMouseButton0));
    const bool down = (events[i].data & 0x80) != 0;
    if (down) {
      buttons_ |= code;
      pressPoint_ = cursor_;
    } else {
      buttons_ &= ~code;
    }
    SendKey(false, code, down, events[i].timeStamp);
  }
}

void eMouse::SendMotion(int kind, int a, int b) {
  eInputEvent event;
  event.modifiers = Keyboard().GetModifiers();
  if (kind == kMotion) {
    event.kind = eInputEvent::kMouse;
    event.flags = eInputEvent::kMotion;
    event.dx = a;
    event.dy = b;
  } else if (kind == kWheel) {
    event.kind = eInputEvent::kWheel;
    // Truncated: a turn of less than a notch still tells the desktop that
    // the wheel moved.
    event.dx = a / -kWheelDelta;
  } else {
    return;
  }
  Deliver(event);
}

void eMouse::Reset() {
  Core::Journal("Device::Input::eMouse::Reset");
  for (int i = 0; i < 4; ++i) {
    if (state_.buttons[i] == 0) continue;
    buttons_ &= ~MouseButtonCode(i);
    SendKey(false, MouseButtonCode(i), false, 0);
  }
  ClearPress();
  if (!device_) return;
  // The releases above are read from state_, so they go out before the fresh read below overwrites
  // it.
  Update(true);
  device_->Unacquire();
  (void)device_->Acquire();
  // In the background the state cannot be read; no button is held then.
  if (Failed(device_->GetDeviceState(sizeof(state_), &state_))) state_ = eMouseState{};
}

eMouse& Mouse() {
  static eMouse mouse;
  return mouse;
}

}  // namespace Device::Input
