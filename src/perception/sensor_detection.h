// What the sensor's detection works with besides its memory: the record of
// a signal a sensor reacts to (a scene signal its owner heard, the owner's
// own injury, or an ally's report), and the load interpolation of its
// schedules, by which a sensor looks less often as the quant step grows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/vec3.h"
#include "scene/play/signal.h"

class eGameEntity;

namespace Actor::Sensor {

struct eMemoryEntry;

struct eSignal {
  Scene::Signal::eType kind = Scene::Signal::eType::None;
  Vec3 position;
  // The entity the signal came from (null: none known).
  eGameEntity* source = nullptr;
  // An ally's report: its range and the entries it shares.
  float range = 0.0f;
  const std::vector<eMemoryEntry*>* entries = nullptr;
};

// How many entries each list (neutral, enemy or unknown, friend, object)
// keeps before it starts forgetting its weakest.
inline constexpr std::array<size_t, 4> kListCapacity = {10, 20, 20, 5};

// low when the quant step is at most 20 ms, high from 100 ms, linear in
// between.
float ByLoad(float low, float high, int32_t quantStep);

}  // namespace Actor::Sensor
