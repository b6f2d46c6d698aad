// The sensor's threat queries: how much the units it remembers threaten a
// point, and how strong each side is there.
#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "core/game_time.h"
#include "perception/sensor.h"

namespace Actor {

namespace {

// An entry's threat fades away over a minute of not knowing where it is.
constexpr float kFadeSeconds = 60.0f;
// The weapon range of a unit without weapon data: 10 m.
constexpr float kUnarmedRange = 200.0f;

bool CountsAsHostile(const Sensor::eMemoryEntry& entry) {
  using eEntry = Sensor::eMemoryEntry;
  return entry.Is(eEntry::Hostile) || (!entry.Is(eEntry::Classified) && entry.Has(eEntry::PositionKnown));
}

}  // namespace

Vec2 eSensor::GetThreatAt(const eEntry& entry, const Vec2& point) {
  const float dx = point.x - entry.position.x;
  const float dy = point.y - entry.position.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  // A weapon of range 0 threatens its own spot only, and the threat stays
  // finite.
  const float range = std::max(entry.weaponRange, 1.0f);
  const float k = 2.0f - std::min(2.0f, d / range);
  const float age = std::clamp(Core::MsToSeconds(Core::GetTime() - entry.positionTime) / kFadeSeconds, 0.0f, 1.0f);
  return Vec2((1.0f - age) * entry.attackRates[0] * k, (1.0f - age) * entry.attackRates[1] * k);
}

Vec2 eSensor::GetPower(const Vec2& point, bool friendly) const {
  Vec2 power(0.0f, 0.0f);
  const auto add = [&](const eEntry& entry) {
    const Vec2 threat = GetThreatAt(entry, point);
    power.x += threat.x;
    power.y += threat.y;
  };
  if (!friendly) {
    for (const eEntry* entry : lists_[eEntry::ListEnemy]) {
      if (CountsAsHostile(*entry)) add(*entry);
    }
    return power;
  }
  for (const eEntry* entry : lists_[eEntry::ListFriend]) add(*entry);
  if (owner_) {
    // The owner as a fresh friendly entry of its own.
    eEntry self;
    self.classification = eEntry::ApparentFriend;
    self.actor = owner_;
    self.position = owner_->GetPosition();
    self.positionTime = Core::GetTime();
    self.lastAttackTime = self.positionTime;
    self.attackRates[0] = attackRates_[0];
    self.attackRates[1] = attackRates_[1];
    self.weaponRange = kUnarmedRange;
    add(self);
  }
  return power;
}

}  // namespace Actor
