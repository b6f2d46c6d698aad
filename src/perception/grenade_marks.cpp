/*
 * Keeps one list of timed spheres, each tied to a player and a grenade kind. MarkThrow and
 * MarkAttack pick the radius and a random duration, then both store through Add; IsMarked searches
 * the list by player, kind and distance. Marks count until Expire removes them, since IsMarked
 * does not look at the time.
 */
#include "perception/grenade_marks.h"

#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "core/game_time.h"
#include "core/random.h"
#include "core/tag.h"
#include "items/stuff.h"
#include "scene/play/difficulty.h"

namespace Actor {

namespace {

constexpr float kPlainRadius = 80.0f;  // 4 m
constexpr float kLongRadius = 140.0f;  // 7 m

std::vector<eGrenadeMark>& Marks() {
  static std::vector<eGrenadeMark> marks;
  return marks;
}

const eTag& GrenadeTag() {
  static const eTag tag("grenade");
  return tag;
}

const eTag& LongTag() {
  static const eTag tag("fg");
  return tag;
}

bool IsGrenade(const eStuff* item) { return item && item->GetAllTags().Contains(GrenadeTag()); }
bool IsLong(const eStuff* item) { return item && item->GetAllTags().Contains(LongTag()); }

const eActor* ActorOf(const eGameEntity* entity) { return dynamic_cast<const eActor*>(entity); }

// Null and entities that are not actors give kNoPlayer, so marks left by such throwers match only
// units without a player number of their own.
uint8_t PlayerOf(const eGameEntity* entity) {
  const eActor* actor = ActorOf(entity);
  return actor ? actor->GetPlayer() : eActor::kNoPlayer;
}

}  // namespace

void eGrenadeMarks::Add(const eGameEntity* thrower, const Vec3& position, float radius, float seconds, bool fg) {
  eGrenadeMark mark;
  mark.player = PlayerOf(thrower);
  mark.position = position;
  mark.radius = radius;
  // On the 32-bit circle of game time, as every deadline.
  mark.expiry = static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) +
                                     static_cast<uint32_t>(Core::SecondsToMs(seconds)));
  mark.fg = fg;
  Marks().push_back(mark);
}

void eGrenadeMarks::MarkThrow(const eGameEntity* thrower, const Vec3& position, const eStuff* item) {
  if (!IsGrenade(item)) return;
  const bool fg = IsLong(item);
  // Drawn once for either kind, but after the grenade test, so other items leave the random
  // sequence untouched.
  const float r = Core::RandomUnit();
  float seconds = 0.0f;
  float radius = kPlainRadius;
  if (!fg) {
    // A draw of 0.5 gives 0.5 s here, and 12.5 s for the long kind before the difficulty is
    // applied.
    seconds = 0.25f + 0.5f * r;
  } else {
    seconds = 8.0f + 9.0f * r;
    Scene::Difficulty::Modify(Scene::Difficulty::kGrenadeTimeout, ActorOf(thrower), seconds);
    radius = kLongRadius;
  }
  Add(thrower, position, radius, seconds, fg);
}

void eGrenadeMarks::MarkAttack(const eGameEntity* thrower, const Vec3& position, const eStuff* item) {
  if (!IsGrenade(item)) return;
  const bool fg = IsLong(item);
  const float r = Core::RandomUnit();
  // Long marks last whole seconds: a draw of 0.5 gives 4.5, cut to 4; a plain one gets 0.175 s.
  // Both kinds use the plain radius.
  const float seconds = fg ? std::trunc(3.0f * (r + 1.0f)) : 0.1f + 0.15f * r;
  Add(thrower, position, kPlainRadius, seconds, fg);
}

bool eGrenadeMarks::IsMarked(const eGameEntity* unit, const Vec3& point, const eStuff* item) {
  // An item that is no grenade, or null, is checked against the plain marks.
  const bool fg = IsGrenade(item) && IsLong(item);
  const uint8_t player = PlayerOf(unit);
  for (const eGrenadeMark& mark : Marks()) {
    if (mark.player != player || mark.fg != fg) continue;
    const float dx = point.x - mark.position.x;
    const float dy = point.y - mark.position.y;
    const float dz = point.z - mark.position.z;
    if (dx * dx + dy * dy + dz * dz < mark.radius * mark.radius) return true;
  }
  return false;
}

void eGrenadeMarks::Expire() {
  const auto now = static_cast<uint32_t>(Core::GetTime());
  std::vector<eGrenadeMark>& marks = Marks();
  // A mark goes once now has reached its expiry, measured on the difference
  // so that it holds across the wrap of game time.
  std::erase_if(marks, [now](const eGrenadeMark& mark) {
    // With now 16 ms before the wrap and expiry 16 ms after it, the difference is 32 and the mark
    // stays. This holds for durations below 2^31 ms.
    return static_cast<int32_t>(static_cast<uint32_t>(mark.expiry) - now) <= 0;
  });
}

void eGrenadeMarks::Clear() {
  // Released, not only emptied: the list is also cleared at exit.
  std::vector<eGrenadeMark>().swap(Marks());
}

const std::vector<eGrenadeMark>& eGrenadeMarks::GetMarks() { return Marks(); }

}  // namespace Actor
