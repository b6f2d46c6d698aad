/*
 * Forwards the sound words' calls unchanged to the device's sound front end, through one file-wide
 * pointer that SetSoundOutput can redirect.
 */
#include "rules/generic/sound_output.h"

#include "device/sound/sound_front_end.h"

namespace Interaction {

namespace {

class eDeviceSoundOutput : public eSoundOutput {
 public:
  int32_t Play(const std::string& name, const Vec3& position, const void* owner, const void* extra) override {
    return Device::Sound::Play(name, position, owner, extra);
  }
  int32_t PlayLoop(const std::string& name, const Vec3& position, const void* owner, const void* extra) override {
    return Device::Sound::PlayLoop(name, position, owner, extra);
  }
  int32_t PlayInterface(const std::string& name) override { return Device::Sound::PlayInterface(name); }
  void Preload(const std::string& name) override { Device::Sound::Preload(name); }
  void Stop(int32_t handle) override { (void)Device::Sound::Stop(handle); }
};

eDeviceSoundOutput g_device;
eSoundOutput* g_output = &g_device;

}  // namespace

eSoundOutput& SoundOutput() { return *g_output; }

// The object is not owned: a replacement has to outlive its use here, so pass null before
// destroying it, or SoundOutput() would hand out a dangling reference.
void SetSoundOutput(eSoundOutput* output) { g_output = output ? output : &g_device; }

}  // namespace Interaction
