// The scene-wide set of bullets in flight. Bullets are the most numerous
// simulated objects, so they live in pools of 512 slots that are never
// given back before exit (the first exists from start-up); a freed slot is
// reused first, latest freed first. Two active lists take turns: each quant
// the bullets of one are stepped into the other, and a bullet made during
// the update (a ricochet, a jet) joins the list being filled at once, so it
// is first stepped in the next quant. A tracer round that ended keeps its
// slot while its trace shrinks behind it by its speed each quant.
//
// The scene calls ResetLists at set-up, Update each quant, DrawTraces each
// frame, Clear at tear-down, and Save and Load for the saved game's
// "Bullets" block. All on the simulation thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class eGameEntity;
class eSDLReader;
class eSDLWriter;
class eStuffBullet;

struct Vec3;
struct eVolumeHit;

namespace Render {
class eContext;
}

namespace Scene {
class eDamageCause;
struct eTraceHit;
}

namespace Damage {
class eEffectDescCumulative;
}

namespace Actor {

class eBullet;

namespace Bullets {

constexpr int kPoolSize = 512;

// A new bullet in a free slot, appended to the list being filled.
eBullet* New(eGameEntity* owner, const eStuffBullet* projectile);
// A cumulative charge's jet (bullet_jet.cpp): the launcher
// "cumulative_launcher" takes the description's range and damage, and a
// bullet of "cumulative_charge" (flag 11) owned by the cause's entity flies
// from the point at the velocity, dropped beyond the range. Null when either
// item is missing.
eBullet* LaunchJet(const Damage::eEffectDescCumulative& desc, const Vec3& point, const Vec3& velocity,
                   const Scene::eDamageCause& cause);
void Update();
void DrawTraces(Render::eContext& context);
// Destroys every bullet and every fading trace and frees their slots.
void Clear();
void ResetLists();
// One block per active bullet, in list order; fading traces are not saved.
void Save(eSDLWriter& writer);
// The bullet blocks at the reader's position; each relaunches on its first
// step.
void Load(eSDLReader& reader);

// What the tests and the benchmark read.
const std::vector<eBullet*>& Active();
struct eFading {
  float remaining = 0.0f;
  eBullet* bullet = nullptr;
};
const std::vector<eFading>& Fading();
size_t PoolCount();
size_t FreeSlotCount();
// The launch counter goes back to 0 (game time reset).
void ResetIds();

// What one segment's trace does with an entity's volume it crossed
// (bullet_hits.cpp): eBullet::kFree to ignore it, kPierced, kStoppedHere or
// kRicochet. `hitEntities` lists the entities whose "bullet_hit" this
// segment already raised.
int32_t ResolveHit(eBullet& bullet, const Scene::eTraceHit& hit, const Vec3& direction,
                   std::vector<eGameEntity*>& hitEntities);
// The same with the face of the volume the segment crossed there, as the
// segment's trace found it (its normal, side and entry flag): the face is
// not looked for again.
int32_t ResolveHit(eBullet& bullet, const Scene::eTraceHit& hit, const eVolumeHit& face, const Vec3& direction,
                   std::vector<eGameEntity*>& hitEntities);
// The damage divisor of a hit by the angle between the surface normal and
// the unit flight direction: 1 square on, rising linearly to 1.2 at grazing.
float Obliquity(const Vec3& normal, const Vec3& direction);
// The bounce of a bullet that ended on a ricochet candidate.
void Ricochet(eBullet& bullet);

}  // namespace Bullets

}  // namespace Actor
