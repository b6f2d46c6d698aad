// What the mouse and the keyboard share: the device of the input layer
// (platform/input/) with its cooperative level and 512-event buffer, the poll
// that acquires it and reads what it buffered, and the delivery of presses
// and releases, which turns a second press of the same key within 330 ms
// into a double press.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/input/system_input.h"

namespace Device::Input {

class eGeneric {
 public:
  // Events the device buffers, and the most one poll reads.
  static constexpr uint32_t kBufferSize = 512;
  // A second press of the same key sooner than this is a double press.
  static constexpr uint32_t kDoublePressMs = 330;
  // How often one poll asks again when acquisition answers "input lost".
  static constexpr int kAcquireAttempts = 8;

  eGeneric() = default;
  virtual ~eGeneric() = default;
  eGeneric(const eGeneric&) = delete;
  eGeneric& operator=(const eGeneric&) = delete;

  // Creates the device, sets its cooperative level with the main window and
  // its buffer, and acquires it. Without a device (creation failed) it stays
  // silent for the run; a refused level or buffer is fatal.
  void Init();
  // Unacquires and releases the device, when there is one.
  void Release();
  // Acquires the device and reads its buffered events; hands them on unless
  // `discard`. True when events were read.
  bool Update(bool discard);

  // Delivers a press (a double press when it repeats the last press soon
  // enough) or a release. A time of 0 is never part of a double press.
  void SendKey(bool isKeyboard, uint32_t key, bool pressed, uint32_t time);
  // Forgets the remembered press: with `mouse` only a mouse button's, else
  // only a key's.
  void ForgetPress(bool mouse);

  bool HasDevice() const { return device_ != nullptr; }
  Platform::Input::eInputDevice* GetDevice() const { return device_.get(); }

 protected:
  // Creates device_ and sets its data format.
  virtual void CreateDevice() = 0;
  virtual void ProcessData(uint32_t count, const Platform::Input::eDeviceObjectData* events) = 0;
  // Non-exclusive, foreground.
  virtual uint32_t GetCooperativeFlags() const {
    return Platform::Input::kCoopNonExclusive | Platform::Input::kCoopForeground;
  }
  // Clears the press memory (the resets).
  void ClearPress() { lastPressKey_ = 0; }

  std::unique_ptr<Platform::Input::eInputDevice> device_;

 private:
  uint32_t lastPressKey_ = 0;
  uint32_t lastPressTime_ = 0;
  std::vector<Platform::Input::eDeviceObjectData> records_;
};

// Acquires both devices and discards what they buffered (mouse first).
void AcquireAll();
// Polls both devices and delivers their events (mouse first).
void PollAll();

}  // namespace Device::Input
