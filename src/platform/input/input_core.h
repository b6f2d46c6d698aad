// The machinery both back ends of the input layer share: the two system
// devices with their formats, cooperative levels, acquisition, event rings
// and immediate states, all in memory. A back end feeds what the desktop
// reports through a feeder (eFeeder), from any thread; the devices take the
// events into their rings only while acquired.
//
// The focus is the window layer's: a foreground device is acquired only while
// its window is the window layer's foreground window.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/input/system_input.h"
#include "platform/window/native_window.h"

namespace Platform::Input {

class eInputCore : public eInput {
 public:
  explicit eInputCore(Window::eWindowSystem& windows);
  ~eInputCore() override;

  [[nodiscard]] eResult CreateDevice(eDeviceKind kind, std::unique_ptr<eInputDevice>& device) override;

  struct eShared;

  // What the desktop reports goes in through a feeder. Time stamps are
  // milliseconds of the back end's clock; 0 becomes 1, since the engine keeps
  // 0 for the releases it makes up itself. A feeder keeps the devices' state
  // alive, so a reader on another thread may hold one while the input object
  // is released.
  class eFeeder {
   public:
    explicit eFeeder(std::shared_ptr<eShared> shared) : shared_(std::move(shared)) {}
    void Key(uint8_t scanCode, bool down, uint32_t time) const;
    void Motion(int dx, int dy, uint32_t time) const;
    // In multiples of kWheelDelta, positive away from the user.
    void Wheel(int delta, uint32_t time) const;
    void Button(int button, bool down, uint32_t time) const;

   private:
    std::shared_ptr<eShared> shared_;
  };

 protected:
  eFeeder Feeder() const { return eFeeder(shared_); }

  // Test back end hooks.
  void FailCreate(eDeviceKind kind, bool fail);
  void LoseInputOnAcquire(int times);
  void Record(bool on);
  std::vector<std::string> Calls() const;
  void ClearCalls();

 private:
  std::shared_ptr<eShared> shared_;
};

}  // namespace Platform::Input
