// Which sensed units a brain may engage at all (the candidates its target
// selection starts from).
#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/services.h"
#include "core/game_time.h"

namespace Actor {

namespace {

constexpr uint32_t kRecognised = 0x1;
constexpr uint32_t kHostile = 0x2;
constexpr uint32_t kFiredAtOwner = 0x400;
constexpr uint32_t kPositionKnown = 0x10000000;
// Seconds since the last update: forgotten, and forgotten under user control.
constexpr float kForgotten = 20.0f;
constexpr float kForgottenByUser = 10.0f;
// A weapon seen this recently makes an unknown unit a threat (ms).
constexpr int32_t kArmedEventMs = 5000;

}  // namespace

bool eBrain::IsTargetCandidate(const Sensor::eEntry& subject) const {
  const eResource* sensor = actor_ ? actor_->GetSensor() : nullptr;
  if (sensor && SensorCalls().externalSubject(sensor) == &subject) return true;
  return IsOtherTargetCandidate(subject);
}

bool eBrain::IsOtherTargetCandidate(const Sensor::eEntry& subject) const {
  const int32_t now = Core::GetTime();
  const float seconds = static_cast<float>(now - subject.updated) / 1000.0f;
  if (seconds > kForgotten) return false;
  if (GetControl() == 1 && seconds > kForgottenByUser) return false;
  if (subject.relation & kRecognised) return (subject.relation & kHostile) != 0;
  if (!(subject.status & kPositionKnown) || !subject.unit) return false;
  if (subject.relation & kFiredAtOwner) return true;
  return subject.weapon && now - subject.event < kArmedEventMs;
}

}  // namespace Actor
