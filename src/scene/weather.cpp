/*
 * Owns the one weather object and forwards calls to it; without an object the forwarding functions
 * do nothing and IsRaining answers false. A weather holds at most one sound loop, which Apply
 * replaces and which ends with the scene's destroying event or the destructor. Particles are not
 * simulated: Quant and Draw are empty.
 */
#include "scene/weather.h"

#include "core/service.h"
#include "device/sound/sound_front_end.h"
#include "scene/scene_object.h"

namespace Scene::Environment {

namespace {

std::unique_ptr<eWeather>& WeatherObject() {
  static auto* weather = new std::unique_ptr<eWeather>;  // never destroyed: Shutdown empties it
  return *weather;
}

}  // namespace

eWeather::eWeather() {
  Subscribe(eScene::kEventQuant);
  Subscribe(eScene::kEventDestroying);
}

eWeather::~eWeather() { Stop(); }

// A handle of -1 means no loop. Resetting it lets Stop run twice, as when the destroying event is
// followed by the destructor, without stopping the same handle again.
void eWeather::Stop() {
  if (sound_ != -1) Device::Sound::Stop(sound_);
  sound_ = -1;
  visualizer_.reset();
}

void eWeather::Apply(const eWeatherParameters& set) {
  // Stops before testing enable, so a disabled set still silences the previous loop.
  Stop();
  if (!set.enable) return;
  Core::NoteStandIn("Scene: the weather's particles are not built yet");
  if (!set.sound.empty()) sound_ = Device::Sound::PlayInterfaceLoop(set.sound.str());
}

void eWeather::Quant() {}

void eWeather::Draw(::Render::eContext& context) { (void)context; }

bool eWeather::IsRaining() const { return false; }

void eWeather::HandleEvent(eEvent& event) {
  switch (event.id) {
    case eScene::kEventQuant:
      Quant();
      break;
    case eScene::kEventDestroying:
      Stop();
      break;
    default:
      eEventable::HandleEvent(event);
      break;
  }
}

eWeather* GetWeather() { return WeatherObject().get(); }

void CreateWeather() { WeatherObject() = std::make_unique<eWeather>(); }

void DestroyWeather() { WeatherObject().reset(); }

void ApplyWeather(const eWeatherParameters& set) {
  if (eWeather* weather = GetWeather()) weather->Apply(set);
}

void RenderWeather(::Render::eContext& context) {
  if (eWeather* weather = GetWeather()) weather->Draw(context);
}

bool IsRaining() {
  const eWeather* weather = GetWeather();
  return weather && weather->IsRaining();
}

}  // namespace Scene::Environment
