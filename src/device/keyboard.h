// The keyboard: key presses and releases by scan code from the input layer's
// system keyboard, its 256-byte key state and the modifier word (SHIFT, CTRL,
// ALT when either of the two keys is held) that every input event carries.
// Each event of a poll carries the modifiers held when it happened (a
// modifier's own press already counts); between polls the word is the
// state at the end of the last one.
#pragma once

#include <array>
#include <cstdint>

#include "device/input_generic.h"

namespace Device::Input {

class eKeyboard : public eGeneric {
 public:
  uint32_t GetModifiers() const { return modifiers_; }
  // Whether the key of the scan code is held, as the key state was at the
  // end of the last poll; false for a code outside the state.
  bool IsKeyDown(uint32_t scanCode) const { return scanCode < keys_.size() && (keys_[scanCode] & 0x80) != 0; }
  // Recomputes the modifier word from the key state.
  void UpdateModifiers();
  // The modifier word of a key state.
  static uint32_t ModifiersOf(const std::array<uint8_t, Platform::Input::kKeyboardStateSize>& keys);
  // Releases every held key (time 0), acquires the device afresh discarding
  // what it buffered, and clears the modifiers. No key stays held across an
  // activation change, a mode change or a dialog taking the input.
  void Reset();

 protected:
  void CreateDevice() override;
  void ProcessData(uint32_t count, const Platform::Input::eDeviceObjectData* events) override;

 private:
  std::array<uint8_t, Platform::Input::kKeyboardStateSize> keys_{};
  uint32_t modifiers_ = 0;
};

eKeyboard& Keyboard();

}  // namespace Device::Input
