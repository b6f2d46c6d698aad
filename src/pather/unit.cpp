/*
 * Makes the unit value from an id or an actor and keeps points inside the bounds of a clip region.
 * ProfileOf and InitFromActor take the profile id from the same bits of the actor's state and
 * report a missing profile through one shared list, so whichever asks first gives the warning.
 * Profile and flags are read once, when the unit is made, while the clamp asks the actor's chassis
 * and brain afresh at each call.
 */
#include "pather/unit.h"

#include <algorithm>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/services.h"
#include "core/error.h"
#include "core/format.h"
#include "core/soft_link.h"
#include "entity/entity_names.h"
#include "scene/camera/clip_regions.h"
#include "scene/play_flag.h"

namespace Pather {

namespace {

// A brain whose control is neither of these values counts as not AI driven and not manual.
constexpr int32_t kControlAi = 0;
constexpr int32_t kControlManual = 1;

// The actors already warned about a missing profile. A destroyed actor's link
// reads null and is dropped at the next warning.
std::vector<SoftLink<eActor>>& WarnedActors() {
  static std::vector<SoftLink<eActor>> warned;
  return warned;
}

void WarnNoProfile(const eActor& actor, uint8_t id) {
  std::vector<SoftLink<eActor>>& warned = WarnedActors();
  std::erase_if(warned, [](const SoftLink<eActor>& link) { return !link; });
  for (const SoftLink<eActor>& link : warned) {
    if (link.Get() == &actor) return;
  }
  warned.emplace_back(const_cast<eActor*>(&actor));
  Error::WarningFmt("ePP_Types", __LINE__,
                    eFormat("Pather: no profile %1% for \"%2%\"") << static_cast<int>(id) << Entity::GetDebugName(&actor));
}

// An actor without a chassis reads as having no flags, so it keeps the bounds.
uint32_t ChassisFlags(const eActor& actor) {
  const eResource* chassis = actor.GetChassis();
  return chassis ? Actor::ChassisCalls().flagWord(chassis) : 0u;
}

bool IsManual(const eActor& actor) {
  const Actor::eBrain* brain = actor.GetBrain();
  return brain && brain->GetControl() == kControlManual;
}

}  // namespace

const eProfile* ProfileOf(const eActor& actor) {
  const uint8_t id = static_cast<uint8_t>(actor.GetActorState() & eActor::StatePatherMask);
  const eProfile* profile = GetProfile(id);
  if (!profile) WarnNoProfile(actor, id);
  return profile;
}

void eUnit::Init(uint8_t id) {
  actor = nullptr;
  profileId = id;
  profile = GetProfile(id);
  flags &= ~kFlagMask;
}

void eUnit::InitFromActor(const eActor& from) {
  // Must come before the actor is stored, because Init sets it to null.
  Init(static_cast<uint8_t>(from.GetActorState() & eActor::StatePatherMask));
  actor = &from;
  if (!profile) WarnNoProfile(from, profileId);
  const Actor::eBrain* brain = from.GetBrain();
  flags &= ~(AiControlled | CrushInBattle);
  if (brain && brain->GetControl() == kControlAi) flags |= AiControlled;
  if (brain && profile && profile->Has(eProfile::BattleCrusher) &&
      brain->HasStatus(Actor::eBrain::StatusEnemyInSight)) {
    flags |= CrushInBattle;
  }
}

bool eUnit::UsesPatherBox() const {
  return actor && !(ChassisFlags(*actor) & ChassisIgnorePatherBounds) && IsManual(*actor) &&
         Scene::IsEditorActive();
}

bool eUnit::ClampToBounds(Vec2& point) const {
  if (actor && (ChassisFlags(*actor) & ChassisIgnorePatherBounds)) return false;
  Scene::eClipper& region =
      actor ? Scene::Clippers().GetForEntity(actor) : Scene::Clippers().GetParams(Scene::eClippers::kCommon);
  const Box2& box = actor && IsManual(*actor) && Scene::IsEditorActive() ? region.pather : region.world;
  // In a box from 0 to 1000, a coordinate of 1200 becomes 999 and -5 becomes 0, and either counts
  // as a move.
  const Vec2 before = point;
  // An empty box keeps its minimum.
  point.x = std::max(box.min.x, std::min(point.x, box.max.x - 1.0f));
  point.y = std::max(box.min.y, std::min(point.y, box.max.y - 1.0f));
  return point.x != before.x || point.y != before.y;
}

}  // namespace Pather
