#include "scene/environment/thunder.h"

#include <algorithm>

#include "core/game_time.h"
#include "device/sound/sound_front_end.h"
#include "render/lights.h"

namespace Scene::Environment {
namespace {

constexpr int kThunderQuantEvent = 1023;
constexpr uint32_t kThunderWhite = 0xFFFFFFFF;
// A flash lasts this long, plus up to half a second more.
constexpr float kFlashShortest = 0.9f;
constexpr float kFlashExtra = 0.5f;
// A flicker draw above this switches the flash light over.
constexpr float kFlickerChance = 0.7f;

}  // namespace

eThunderFlash::eThunderFlash(uint32_t colour, int32_t now)
    : savedAmbient_(::Render::GetMainLightAmbient()),
      savedDiffuse_(::Render::GetMainLightDiffuse()),
      colour_(colour),
      endTime_(now + Core::SecondsToMs(kFlashShortest + kFlashExtra * Core::RandomUnit())) {
  ThunderFlashActive = true;
  SwitchOn();
}

eThunderFlash::~eThunderFlash() {
  ThunderFlashActive = false;
  if (on_) SwitchOff();
}

void eThunderFlash::SwitchOn() {
  // The sun as it is now: a light set applied while the flash was off is
  // what the flash gives back.
  savedAmbient_ = ::Render::GetMainLightAmbient();
  savedDiffuse_ = ::Render::GetMainLightDiffuse();
  on_ = true;
  ::Render::SetLightAmbient(colour_);
  ::Render::SetLightDiffuse(kThunderWhite);
}

void eThunderFlash::SwitchOff() {
  on_ = false;
  // Only the flash's own light is taken back: a preset applies its light
  // set before its thunder set, and the sun it set while the flash was lit
  // stays.
  if (::Render::GetMainLightAmbient() != colour_ || ::Render::GetMainLightDiffuse() != kThunderWhite) return;
  ::Render::SetLightAmbient(savedAmbient_);
  ::Render::SetLightDiffuse(savedDiffuse_);
}

bool eThunderFlash::Update(int32_t now) {
  if (Core::RandomUnit() > kFlickerChance) {
    if (on_) {
      SwitchOff();
    } else {
      SwitchOn();
    }
  }
  return now - endTime_ < 0;
}

eThunder::eThunder() : player_([](const std::string& name) { Device::Sound::PlayInterface(name); }) {
  Subscribe(kThunderQuantEvent);
}

eThunder::~eThunder() { flash_.reset(); }

void eThunder::Stop() {
  flash_.reset();
  nextTime_ = 0;
  sound_.clear();
  meanPause_ = 0.0f;
  pauseSpread_ = 0.0f;
  colour_ = 0;
}

void eThunder::Apply(bool enable, const Vec2& interval, uint32_t colour, const std::string& sound) {
  Stop();
  if (!enable) return;
  meanPause_ = interval.x;
  pauseSpread_ = interval.y;
  colour_ = colour;
  sound_ = sound;
  const eThunderRandom own(random_);
  Schedule(Core::GetTime());
}

void eThunder::Schedule(int32_t now) {
  float delay = meanPause_;
  if (pauseSpread_ != 0.0f) delay += Core::RandomSigned() * pauseSpread_;
  // A negative delay is due at the next quant (however far below 0 it is);
  // a time of 0 would read as nothing scheduled, which claps at once as
  // well. The sum is taken on the clock's circle: an interval longer than
  // the clock holds must not overflow it.
  const int32_t ms = std::max(0, Core::SecondsToMs(delay));
  nextTime_ = static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(ms));
}

void eThunder::Clap(int32_t now) {
  nextTime_ = 0;
  if (player_) player_(sound_);
  flash_.reset();
  flash_ = std::make_unique<eThunderFlash>(colour_, now);
  Schedule(now);
}

void eThunder::HandleEvent(eEvent& event) {
  if (event.id != kThunderQuantEvent) return;
  const eThunderRandom own(random_);
  const int32_t now = Core::GetTime();
  const auto sinceDue = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(nextTime_));
  if (!sound_.empty() && (nextTime_ == 0 || sinceDue >= 0)) Clap(now);
  if (flash_ && !flash_->Update(now)) flash_.reset();
}

}  // namespace Scene::Environment
