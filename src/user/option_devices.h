// What the option groups ask of the display and the renderer: the screen's
// modes (its device type), the adapter's name, the mode search and the
// multisample check, and the renderer's apply operations, which the video
// group runs when an option changes while the group is active. The screen
// and the renderer are static, program-wide objects, so the groups reach
// them through one object of this class: the base is the real thing, and a
// test installs a double of its own (a screen with chosen modes, a renderer
// that records the operations it is asked for).
#pragma once

#include <cstdint>
#include <string>

#include "device/screen.h"

namespace User {

// The renderer's apply operations the video group calls (one per option or
// group of options; render/video_options.h).
enum class eVideoApply {
  Filtering,
  Bloom,
  Gamma,
  Bump,
  ModelQuality,
  Grass,
  ClipDistance,
  FxQuality,
  LightsQuality,
  WaterReflection,
};

class eOptionDevices {
 public:
  virtual ~eOptionDevices() = default;

  // The screen's current device type (its modes, the desktop and current
  // mode, the low-memory flag, the capabilities), or null without a screen.
  virtual const Device::eScreen::eDeviceType* DeviceType() const;
  // The current adapter's description; empty without one.
  virtual std::string AdapterDescription() const;
  // The screen's mode search (Device::eScreen::FindMode).
  virtual int32_t FindMode(int32_t width, int32_t height, int32_t bits, int32_t refresh) const;
  // The screen's multisample check for a mode index.
  virtual bool CheckMultiSample(int32_t modeIndex, bool fullScreen, int32_t type, uint32_t* qualityLevels) const;
  // Runs the renderer's apply operation.
  virtual void Apply(eVideoApply operation) const;
};

// The installed object, else the real one.
const eOptionDevices& OptionDevices();
// For tests: installs a double (null: the real ones again). Not owned.
void SetOptionDevices(const eOptionDevices* devices);

}  // namespace User
