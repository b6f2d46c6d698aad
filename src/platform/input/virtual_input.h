// The input layer's test back end: the devices of the shared machinery
// (input_core.h), with the user's side scripted by the test. Events are
// injected with the time stamps the test chooses; device creation can be
// made to fail, and acquisition to answer "input lost" a number of times;
// every call a device receives is recorded in order.
#pragma once

#include <string>
#include <vector>

#include "platform/input/input_core.h"

namespace Platform::Input {

class eVirtualInput : public eInputCore {
 public:
  explicit eVirtualInput(Window::eWindowSystem& windows) : eInputCore(windows) { Record(true); }

  // --- The user's side -----------------------------------------------------------
  void InjectKey(uint8_t scanCode, bool down, uint32_t time) { Feeder().Key(scanCode, down, time); }
  void InjectMotion(int dx, int dy, uint32_t time) { Feeder().Motion(dx, dy, time); }
  void InjectWheel(int delta, uint32_t time) { Feeder().Wheel(delta, time); }
  void InjectButton(int button, bool down, uint32_t time) { Feeder().Button(button, down, time); }

  // --- Failures ------------------------------------------------------------------
  void FailCreateDevice(eDeviceKind kind, bool fail = true) { FailCreate(kind, fail); }
  // The next `times` acquisitions answer kErrInputLost.
  void LoseInput(int times) { LoseInputOnAcquire(times); }

  // --- What happened -------------------------------------------------------------
  // "<mouse|keyboard> <call>": create, format, cooperative <flags>,
  // buffer <events>, acquire, unacquire, state, data, release.
  std::vector<std::string> Calls() const { return eInputCore::Calls(); }
  void ClearCalls() { eInputCore::ClearCalls(); }
};

}  // namespace Platform::Input
