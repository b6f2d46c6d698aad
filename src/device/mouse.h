// The mouse: relative motion, the wheel and buttons 0-7 from the input
// layer's system mouse, turned into motion, wheel and button events. Motion
// comes from the device when it reports any, else from the pointer's move on
// the desktop; a press after the pointer moved more than 5 pixels from where
// the last press was is never a double press.
#pragma once

#include <cstdint>

#include "device/input_generic.h"
#include "platform/window/bitmap.h"

namespace Device::Input {

class eMouse : public eGeneric {
 public:
  enum eMotionKind { kMotion = 0, kWheel = 2 };
  // How far the pointer may move from a press before a second press no
  // longer counts as a double press.
  static constexpr int kDragPixels = 5;

  // Kind kMotion: a motion event (a, b); kWheel: a wheel event of a / -120
  // notches (a step away from the user is -1); other kinds nothing.
  void SendMotion(int kind, int a, int b);
  // Releases every button the last state held (time 0), then acquires the
  // device afresh, discarding what it buffered.
  void Reset();

  uint32_t GetButtons() const { return buttons_; }
  const Platform::Window::ePoint& GetCursor() const { return cursor_; }

 protected:
  void CreateDevice() override;
  void ProcessData(uint32_t count, const Platform::Input::eDeviceObjectData* events) override;

 private:
  Platform::Window::ePoint cursor_;
  uint32_t buttons_ = 0;
  Platform::Window::ePoint pressPoint_;
  Platform::Input::eMouseState state_;
};

eMouse& Mouse();

}  // namespace Device::Input
