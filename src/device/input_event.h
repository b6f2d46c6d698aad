// The input event: what the input devices hand to the GUI desktop for every
// press, release, double press, motion and wheel turn. Before the desktop
// exists, events are dropped.
#pragma once

#include <cstdint>

#include "device/key_code.h"

namespace Device::Input {

struct eInputEvent {
  enum : uint16_t {
    kPress = 1,
    kRelease = 2,
    kDoublePress = 4,
    kRepeat = 8,  // an auto-repeated press (the GUI desktop makes them)
    kMotion = 0x10,
    kEnter = 0x20,     // the pointer came over a dialog
    kLeave = 0x40,     // the pointer left a dialog
    kSynthetic = 0x80  // made by the GUI, not by a device
  };
  enum : int32_t { kKeyboard = 1, kMouse = 2, kWheel = 3 };

  uint16_t flags = 0;
  // A scan code for keys, 0x100 << n for mouse button n.
  int32_t key = 0;
  // The keyboard's modifier word when the event was sent.
  uint32_t modifiers = 0;
  // Set by the GUI desktop when no dialog lay under the pointer.
  uint8_t reserved = 0;
  // Motion in x, or wheel notches.
  int32_t dx = 0;
  int32_t dy = 0;
  int32_t kind = 0;

  uint32_t GetKeyCode() const {
    return MakeKeyCode(static_cast<uint32_t>(key), modifiers, (flags & kDoublePress) != 0);
  }
};

// Hands the event to the desktop's input entry when the desktop exists.
void Deliver(const eInputEvent& event);

}  // namespace Device::Input
