/*
 * Keeps the single weather object and passes scene quants, scene teardown and drawing on to its
 * visualizer. The free functions look the object up on each call, so between DestroyWeather and
 * the next CreateWeather they do nothing or answer false.
 */
#include "scene/environment/weather.h"

#include "device/sound/sound_front_end.h"
#include "scene/environment/weather_visualizer.h"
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

// May run again with nothing left to stop: the handle goes back to -1 and the visualizer to null,
// so scene destruction, Apply and the destructor can each call it.
void eWeather::Stop() {
  if (sound_ != -1) Device::Sound::Stop(sound_);
  sound_ = -1;
  visualizer_.reset();
}

void eWeather::Apply(const eWeatherParameters& set) {
  Stop();
  if (!set.enable) return;
  visualizer_ = std::make_unique<eVisualizer>(set);
  // An empty visualizer is dropped, so a null pointer means no particles. The sound below does not
  // depend on it: a set without an effect can still be heard.
  if (!visualizer_->HasParticles()) visualizer_.reset();
  if (!set.sound.empty()) sound_ = Device::Sound::PlayInterfaceLoop(set.sound.str());
}

void eWeather::Quant() {
  if (visualizer_) visualizer_->Quant();
}

void eWeather::Draw(::Render::eContext& context) {
  if (visualizer_) visualizer_->Draw(context);
}

bool eWeather::IsRaining() const { return visualizer_ && visualizer_->GetKind() == eVisualizer::KindRain; }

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
