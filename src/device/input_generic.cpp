#include "device/input_generic.h"

#include "core/error.h"
#include "device/input_event.h"
#include "device/keyboard.h"
#include "device/mouse.h"
#include "device/window_main.h"

namespace Device::Input {

using Platform::Input::Failed;

using Platform::Input::eDeviceObjectData;
using Platform::Input::eResult;
using Platform::Input::kErrInputLost;

void eGeneric::Init() {
  CreateDevice();
  if (!device_) return;
  eResult result = device_->SetCooperativeLevel(GetMainWindowHandle(), GetCooperativeFlags());
  if (Failed(result)) ERROR_RAISE_HRESULT(result);
  result = device_->SetBufferSize(kBufferSize);
  if (Failed(result)) ERROR_RAISE_HRESULT(result);
  // In the background this is refused; every poll tries again.
  (void)device_->Acquire();
}

void eGeneric::Release() {
  if (!device_) return;
  device_->Unacquire();
  device_.reset();
}

bool eGeneric::Update(bool discard) {
  if (!device_) return false;
  eResult result = device_->Acquire();
  // A lost device is asked again, but not for ever: a layer that keeps
  // answering "lost" must not hang the main loop; the next poll retries.
  for (int attempt = 1; result == kErrInputLost && attempt < kAcquireAttempts; ++attempt) result = device_->Acquire();
  if (Failed(result)) return false;
  records_.resize(kBufferSize);
  uint32_t count = kBufferSize;
  result = device_->GetDeviceData(sizeof(eDeviceObjectData), records_.data(), count);
  if (Failed(result)) count = 0;
  if (!discard && !Failed(result)) ProcessData(count, records_.data());
  return count != 0;
}

void eGeneric::SendKey(bool isKeyboard, uint32_t key, bool pressed, uint32_t time) {
  eInputEvent event;
  event.kind = isKeyboard ? eInputEvent::kKeyboard : eInputEvent::kMouse;
  event.key = static_cast<int32_t>(key);
  event.modifiers = Keyboard().GetModifiers();
  if (pressed) {
    if (key == lastPressKey_ && time != 0 && time - lastPressTime_ < kDoublePressMs) {
      event.flags = eInputEvent::kDoublePress;
      // A third quick press starts a new pair.
      lastPressKey_ = 0;
    } else {
      event.flags = eInputEvent::kPress;
      lastPressKey_ = key;
      lastPressTime_ = time;
    }
  } else {
    event.flags = eInputEvent::kRelease;
  }
  Deliver(event);
}

void eGeneric::ForgetPress(bool mouse) {
  if (lastPressKey_ == 0) return;
  const bool wasMouse = lastPressKey_ >= 0x100;
  if (wasMouse == mouse) lastPressKey_ = 0;
}

void AcquireAll() {
  Mouse().Update(true);
  Keyboard().Update(true);
}

void PollAll() {
  Mouse().Update(false);
  Keyboard().Update(false);
}

}  // namespace Device::Input
