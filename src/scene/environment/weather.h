// The weather: rain or snow as a box of falling particles that follows the
// camera, and a looping sound. The weather set of a preset names an effect
// file ("/interface/scene/weather/" + name + ".fx"), a density and the
// sound; applying it tears down the old visualizer and sound and makes new
// ones. The visualizer (weather_visualizer.h) moves, lands and spawns its
// particles every quant and draws the ones on screen every frame.
//
// The one weather object lives from the environment's Init to its
// Shutdown; destroying the scene (event 1013) stops it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/eventable.h"
#include "scene/environment/environment_parameters.h"

namespace Render {
class eContext;
}

namespace Scene::Environment {

class eVisualizer;

class eWeather : public eEventable {
 public:
  eWeather();
  ~eWeather() override;
  eWeather(const eWeather&) = delete;
  eWeather& operator=(const eWeather&) = delete;

  // Stops what runs, then, when the set is on, makes a visualizer (kept only
  // when its effect file was found) and plays the set's sound looping.
  void Apply(const eWeatherParameters& set);
  // Stops the sound and destroys the visualizer.
  void Stop();
  // The visualizer's quant step.
  void Quant();
  void Draw(::Render::eContext& context);

  // True while a rain visualizer exists (whatever its density).
  bool IsRaining() const;
  eVisualizer* GetVisualizer() const { return visualizer_.get(); }
  // The looping sound's handle, -1 for none.
  int32_t GetSound() const { return sound_; }

  void HandleEvent(eEvent& event) override;

 private:
  std::unique_ptr<eVisualizer> visualizer_;
  int32_t sound_ = -1;
};

// The one weather object: made by CreateWeather (Init), destroyed by
// DestroyWeather (Shutdown); null outside.
eWeather* GetWeather();
void CreateWeather();
void DestroyWeather();

// The weather set's target: nothing while no weather object exists.
void ApplyWeather(const eWeatherParameters& set);
void RenderWeather(::Render::eContext& context);
// Whether it rains: a rain visualizer exists. Snow and no weather: false.
bool IsRaining();

}  // namespace Scene::Environment
