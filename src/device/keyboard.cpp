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
  // The state read is the batch's end, but each event carries the modifiers
  // held when it happened: typed quickly, "s_mo" comes in one batch whose
  // Shift is up at its end, and its underscore must still be shifted. The
  // state is wound back to the batch's start (each key to the opposite of
  // its first event in the batch) and follows the events one by one.
  std::array<uint8_t, Platform::Input::kKeyboardStateSize> held = keys_;
  for (uint32_t i = count; i-- > 0;) {
    if (events[i].offset < held.size()) held[events[i].offset] = (events[i].data & 0x80) != 0 ? 0 : 0x80;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const bool down = (events[i].data & 0x80) != 0;
    if (events[i].offset < held.size()) held[events[i].offset] = down ? 0x80 : 0;
    modifiers_ = ModifiersOf(held);
    SendKey(true, events[i].offset, down, events[i].timeStamp);
  }
  UpdateModifiers();
}

uint32_t eKeyboard::ModifiersOf(const std::array<uint8_t, Platform::Input::kKeyboardStateSize>& keys) {
  const auto held = [&keys](uint32_t scan) { return (keys[scan] & 0x80) != 0; };
  uint32_t modifiers = 0;
  if (held(kKeyLShift) || held(kKeyRShift)) modifiers |= kShift;
  if (held(kKeyLControl) || held(kKeyRControl)) modifiers |= kCtrl;
  if (held(kKeyLAlt) || held(kKeyRAlt)) modifiers |= kAlt;
  return modifiers;
}

void eKeyboard::UpdateModifiers() { modifiers_ = ModifiersOf(keys_); }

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
