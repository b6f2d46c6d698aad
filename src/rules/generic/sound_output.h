// Where the sound words' sounds go: the device's sound front end
// (device/sound/sound_front_end.h), or, in tests, a recording in its place.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "math/vec3.h"

namespace Interaction {

class eSoundOutput {
 public:
  virtual ~eSoundOutput() = default;
  virtual int32_t Play(const std::string& name, const Vec3& position, const void* owner, const void* extra) = 0;
  virtual int32_t PlayLoop(const std::string& name, const Vec3& position, const void* owner, const void* extra) = 0;
  virtual int32_t PlayInterface(const std::string& name) = 0;
  virtual void Preload(const std::string& name) = 0;
  virtual void Stop(int32_t handle) = 0;
};

// The output in use: the device's unless one was set.
eSoundOutput& SoundOutput();
// Null puts the device's back.
void SetSoundOutput(eSoundOutput* output);

}  // namespace Interaction
