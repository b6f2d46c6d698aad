#include "device/keyboard.h"

#include "core/error.h"
#include "core/service.h"
#include "device/input.h"
#include "device/key_code.h"

namespace Device::Input {

using Platform::Input::Failed;

using Platform::Input::eDataFormat;
using Platform::Input::eDeviceKind;
using Platform::Input::eDeviceObjectData;
using Platform::Input::eInput;
using Platform::Input::eInputDevice;
using Platform::Input::eResult;

void eKeyboard::CreateDevice() {
  eInput* input = GetDirectInput();
  if (!input) return;
  std::unique_ptr<eInputDevice> device;
  eResult result = input->CreateDevice(eDeviceKind::Keyboard, device);
  if (Failed(result)) ERROR_RAISE_HRESULT(result);
  result = device->SetDataFormat(eDataFormat::Keyboard);
  if (Failed(result)) ERROR_RAISE_HRESULT(result);
  device_ = std::move(device);
}

void eKeyboard::ProcessData(uint32_t count, const eDeviceObjectData* events) {
  const eResult result = device_->GetDeviceState(static_cast<uint32_t>(keys_.size()), keys_.data());
  if (Failed(result)) ERROR_RAISE_HRESULT(result);
  UpdateModifiers();
  for (uint32_t i = 0; i < count; ++i)
    SendKey(true, events[i].offset, (events[i].data & 0x80) != 0, events[i].timeStamp);
}

void eKeyboard::UpdateModifiers() {
  const auto held = [this](uint32_t scan) { return (keys_[scan] & 0x80) != 0; };
  modifiers_ = 0;
  if (held(kKeyLShift) || held(kKeyRShift)) modifiers_ |= kShift;
  if (held(kKeyLControl) || held(kKeyRControl)) modifiers_ |= kCtrl;
  if (held(kKeyLAlt) || held(kKeyRAlt)) modifiers_ |= kAlt;
}

void eKeyboard::Reset() {
  Core::Journal("Device::Input::eKeyboard::Reset");
  for (uint32_t scan = 0; scan < keys_.size(); ++scan) {
    if ((keys_[scan] & 0x80) != 0) SendKey(true, scan, false, 0);
  }
  ClearPress();
  if (device_) {
    Update(true);
    device_->Unacquire();
    (void)device_->Acquire();
    // In the background the state cannot be read; no key is held then.
    if (Failed(device_->GetDeviceState(static_cast<uint32_t>(keys_.size()), keys_.data()))) keys_.fill(0);
  } else {
    keys_.fill(0);
  }
  modifiers_ = 0;
}

eKeyboard& Keyboard() {
  static eKeyboard keyboard;
  return keyboard;
}

}  // namespace Device::Input
