// Thunder: while a thunder set with a sound is applied, a clap every mean
// pause (give or take up to the spread, a uniform draw in seconds) plays the
// sound to the listener and starts a flash: the sun's ambient light becomes
// the flash colour and its diffuse light white, flickering (each quant three
// chances in ten to switch over) for 0.9 to 1.4 s, after which the sun's
// own colours come back. Every apply restarts the pause.
//
// Thunder never disturbs the simulation's random sequence: its draws come
// from a generator of its own, made current only while it draws and the
// shared one put back after. While a flash lasts ThunderFlashActive is set;
// the vision code reads it (night does not hide what a flash lights up).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/eventable.h"
#include "core/random.h"
#include "math/vec2.h"

namespace Scene::Environment {

// Set while a thunder flash exists.
inline bool ThunderFlashActive = false;

class eThunderFlash {
 public:
  // Keeps the sun's ambient and diffuse colours, lasts 0.9 s plus half a
  // second times one draw, and switches the flash light on.
  eThunderFlash(uint32_t colour, int32_t now);
  // The sun's colours back when the flash light is on and still lights it.
  ~eThunderFlash();
  eThunderFlash(const eThunderFlash&) = delete;
  eThunderFlash& operator=(const eThunderFlash&) = delete;

  // One draw: above 0.7 the light switches over. True while now is before
  // the end.
  bool Update(int32_t now);

  bool IsOn() const { return on_; }
  int32_t GetEndTime() const { return endTime_; }

 private:
  void SwitchOn();
  void SwitchOff();

  uint32_t savedAmbient_;
  uint32_t savedDiffuse_;
  uint32_t colour_;
  int32_t endTime_;
  bool on_ = false;
};

class eThunder : public eEventable {
 public:
  // Subscribed to the quant (event 1023); idle until a set with a sound.
  eThunder();
  ~eThunder() override;

  // The thunder set: stopped (the flash ends, the sun's colours back), then
  // when enabled the interval (x the mean pause, y the spread, in seconds),
  // the flash colour and the sound are taken and the next clap scheduled.
  void Apply(bool enable, const Vec2& interval, uint32_t colour, const std::string& sound);
  // One quant: the clap when due, then the flash's flicker.
  void HandleEvent(eEvent& event) override;
  // The flash ends and nothing is scheduled; the set's values are cleared.
  void Stop();

  int32_t GetNextTime() const { return nextTime_; }
  const eThunderFlash* GetFlash() const { return flash_.get(); }
  const std::string& GetSound() const { return sound_; }
  // How a clap plays its sound (Device::Sound::PlayInterface unless a test
  // listens).
  void SetPlayer(std::function<void(const std::string&)> player) { player_ = std::move(player); }
  // The thunder's own generator.
  eRandom& Generator() { return random_; }

 private:
  void Schedule(int32_t now);
  void Clap(int32_t now);

  float meanPause_ = 0.0f;
  float pauseSpread_ = 0.0f;
  std::string sound_;
  int32_t nextTime_ = 0;
  uint32_t colour_ = 0;
  std::unique_ptr<eThunderFlash> flash_;
  std::function<void(const std::string&)> player_;
  eRandom random_;
};

// The thunder, or null while the sky's objects do not exist.
eThunder* GetThunder();

// Makes the thunder's generator the current one while it lives; the shared
// one comes back after.
class eThunderRandom {
 public:
  explicit eThunderRandom(eRandom& own) : saved_(Core::g_CurrentRandom) { Core::g_CurrentRandom = &own; }
  ~eThunderRandom() { Core::g_CurrentRandom = saved_; }
  eThunderRandom(const eThunderRandom&) = delete;
  eThunderRandom& operator=(const eThunderRandom&) = delete;

 private:
  eRandom* saved_;
};

}  // namespace Scene::Environment
