// The sensor's threat queries: how much the units it remembers threaten a
// point, how strong each side is there, how much danger the owner is in and
// which way is safest.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "actor/actor.h"
#include "core/game_time.h"
#include "items/damage/damage_tables.h"
#include "perception/sensor.h"

namespace Actor {

namespace {

// An entry's threat fades away over a minute of not knowing where it is.
constexpr float kFadeSeconds = 60.0f;

// Index 0 goes with `human` and index 1 with `tank`, as in GetDanger's sums.
Damage::eRates Rates(const float (&pair)[2]) { return {pair[0], pair[1]}; }
Damage::eRates Rates(const Vec2& pair) { return {pair.x, pair.y}; }

float PlaneDistance(const Vec3& a, const Vec2& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// An unclassified entry counts as hostile once its position is known; a classified one needs the
// Hostile bit.
bool CountsAsHostile(const Sensor::eMemoryEntry& entry) {
  using eEntry = Sensor::eMemoryEntry;
  return entry.Is(eEntry::Hostile) || (!entry.Is(eEntry::Classified) && entry.Has(eEntry::PositionKnown));
}

}  // namespace

// Scales the attack rates by distance and age. The distance factor falls from 2 on the spot
// through 1 at weapon range to 0 at twice the range. A rate of 10, range 100, distance 50 and a
// position 15 s old give 0.75 * 10 * 1.5 = 11.25.
Vec2 eSensor::GetThreatAt(const eEntry& entry, const Vec2& point) {
  const float dx = point.x - entry.position.x;
  const float dy = point.y - entry.position.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  // A weapon of range 0 threatens its own spot only, and the threat stays
  // finite.
  const float range = std::max(entry.weaponRange, 1.0f);
  const float k = 2.0f - std::min(2.0f, d / range);
  // The clamp keeps an entry older than a minute from giving a negative threat, and one stamped
  // later than now from giving more than the full one.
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
  if (owner_) add(MakeSelfEntry());
  return power;
}

// Makes a temporary entry for the owner, so that it goes through the same sums as remembered
// units. Without an owner it stays a default entry: at the origin, with zero rates and hit points.
eSensor::eEntry eSensor::MakeSelfEntry() const {
  eEntry self;
  if (!owner_) return self;
  self.classification = eEntry::ApparentFriend;
  self.actor = owner_;
  self.unit = owner_;
  self.position = owner_->GetPosition();
  self.positionTime = Core::GetTime();
  self.lastAttackTime = self.positionTime;
  // The owner's weapon, range and hit points; its attack rates are the
  // ones the sensor keeps.
  RefreshWeapon(self);
  self.unit = nullptr;
  self.attackRates[0] = attackRates_[0];
  self.attackRates[1] = attackRates_[1];
  return self;
}

std::pair<float, float> eSensor::GetDanger() const {
  const eEntry self = MakeSelfEntry();
  const Damage::eRates ownHitPoints = Rates(self.hitPoints);
  Damage::eRates our = Rates(self.attackRates);
  Damage::eRates enemiesHitPoints;
  float danger = 0.0f;
  const Vec2 at(self.position.x, self.position.y);
  const eList& friends = lists_[eEntry::ListFriend];
  for (const eEntry* enemy : lists_[eEntry::ListEnemy]) {
    if (enemy->Is(eEntry::Inert)) continue;
    // Narrower than CountsAsHostile: an unclassified noise without a source is left out here,
    // though GetPower and FindSafeDirection count it.
    const bool counts =
        enemy->Is(eEntry::Hostile) ||
        (!enemy->Is(eEntry::Classified) && enemy->Has(eEntry::PositionKnown) && !enemy->Has(eEntry::Sourceless));
    if (!counts) continue;
    enemiesHitPoints.human += enemy->hitPoints[0];
    enemiesHitPoints.tank += enemy->hitPoints[1];
    // `h` is the enemy's threat to the owner; `total` adds its threat at each friend's position,
    // measured against the owner's hit points too. With h = 0.4 and one friend also at 0.4, danger
    // grows by 0.16 / 0.8 = 0.2.
    const float h = Damage::MinRatio(Rates(GetThreatAt(*enemy, at)), ownHitPoints);
    float total = h;
    for (const eEntry* mate : friends) {
      if (!mate->Is(eEntry::ApparentFriend)) continue;
      total += Damage::MinRatio(Rates(GetThreatAt(*enemy, Vec2(mate->position.x, mate->position.y))), ownHitPoints);
    }
    // The owner's share of the enemy's attention.
    if (total > 0.0f) danger += h * h / total;
  }
  // Friends add their full attack rates, neither faded by age nor weakened by distance.
  for (const eEntry* mate : friends) {
    if (mate->Is(eEntry::Inert) || !mate->Is(eEntry::ApparentFriend)) continue;
    our.human += mate->attackRates[0];
    our.tank += mate->attackRates[1];
  }
  return {Damage::MinRatio(our, enemiesHitPoints), danger};
}

// Scores 16 points on a circle round the owner and returns the best as a world position, not as a
// direction vector.
Vec2 eSensor::FindSafeDirection(float distance) const {
  constexpr int kDirections = 16;
  // Friends within 10 m give full support.
  constexpr float kSupportReach = 200.0f;
  const Vec3 origin = owner_ ? owner_->GetPosition() : Vec3();
  const eEntry self = MakeSelfEntry();
  const Damage::eRates ownHitPoints = Rates(self.hitPoints);
  std::array<Vec2, kDirections> points;
  std::array<float, kDirections> support{};
  std::array<float, kDirections> danger{};
  for (int i = 0; i < kDirections; ++i) {
    const float angle = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / static_cast<float>(kDirections);
    const Vec2 p(origin.x + distance * std::cos(angle), origin.y + distance * std::sin(angle));
    points[static_cast<size_t>(i)] = p;
    float best = 0.0f;
    for (const eEntry* mate : lists_[eEntry::ListFriend]) {
      if (mate->Is(eEntry::Inert) || !mate->Is(eEntry::ApparentFriend)) continue;
      const float d = PlaneDistance(mate->position, p);
      // Only the best supporter counts: a friend at 400 gives 200 / 400 = 0.5.
      best = std::max(best, d > kSupportReach ? kSupportReach / d : 1.0f);
    }
    float sum = 0.0f;
    for (const eEntry* enemy : lists_[eEntry::ListEnemy]) {
      if (enemy->Is(eEntry::Inert) || !CountsAsHostile(*enemy)) continue;
      // The distance term still separates points that no weapon reaches: 100 units farther from an
      // enemy lowers the sum by 0.1, even below zero.
      sum += Damage::MinRatio(Rates(GetThreatAt(*enemy, p)), ownHitPoints) - 0.001f * PlaneDistance(enemy->position, p);
    }
    support[static_cast<size_t>(i)] = best;
    danger[static_cast<size_t>(i)] = sum;
  }
  const auto [minDanger, maxDanger] = std::minmax_element(danger.begin(), danger.end());
  const auto [minSupport, maxSupport] = std::minmax_element(support.begin(), support.end());
  const float dangerSpread = *maxDanger - *minDanger;
  const float supportSpread = *maxSupport - *minSupport;
  size_t winner = 0;
  float bestScore = 0.0f;
  for (size_t i = 0; i < static_cast<size_t>(kDirections); ++i) {
    // Each factor is stretched to 0..1 over the 16 points, so the most dangerous and the least
    // supported point score 0. When all points are equal the factor is 1, which avoids a division
    // by zero and lets the other decide. With dangers from 0.2 to 1.0, a point at 0.4 gets 0.75.
    const float safe = dangerSpread <= 0.0f ? 1.0f : (*maxDanger - danger[i]) / dangerSpread;
    const float near = supportSpread <= 0.0f ? 1.0f : (support[i] - *minSupport) / supportSpread;
    const float score = safe * near;
    // The first of equal scores wins.
    if (i == 0 || score > bestScore) {
      winner = i;
      bestScore = score;
    }
  }
  return points[winner];
}

}  // namespace Actor
