// The sensor's half of the unmasking rules: the progress of each disguised
// entry, the moment a disguise is seen through, and the reveal of a unit
// the sensor noticed by a signal.
#include <algorithm>

#include "actor/actor.h"
#include "core/game_time.h"
#include "core/log_message.h"
#include "core/tag.h"
#include "core/tags.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "perception/sensor.h"
#include "perception/unmask.h"
#include "scene/play/fog_of_war.h"
#include "script/ables.h"

namespace Actor {

namespace {

// Progress lost per second while nothing gives it away.
constexpr float kDecayPerSecond = 3.0f;

bool IsDisguised(const Sensor::eMemoryEntry& entry) {
  return entry.Is(Sensor::eMemoryEntry::ApparentFriend) != entry.Is(Sensor::eMemoryEntry::TrueFriend);
}

bool CanBeUnmasked(const eActor* actor) { return actor && actor->GetAbles().Test(eAbles::Unmask); }

// The tags of the unit's description, or its own without one.
const eTags& DescriptionTags(const eGameEntity& unit) {
  const eEntity* prototype = Entity::Raw::GetPrototype(unit.GetDescName());
  if (prototype && (prototype->GetKind() & eEntity::KindGameEntity) != 0) {
    return static_cast<const eGameEntity*>(prototype)->GetTags();
  }
  return unit.GetTags();
}

}  // namespace

void eSensor::AccumulateUnmask(eEntry& entry, float elapsedMs) {
  if (!IsDisguised(entry)) return;
  float gain = 0.0f;
  const Unmasking::eProfile* profile = GetUnmaskProfile();
  if (profile && owner_ && entry.Has(eEntry::Visible) && CanBeUnmasked(entry.actor)) {
    gain = profile->GetRate(*owner_, *entry.actor, entry.position, elapsedMs);
  }
  entry.unmaskProgress += gain;
  if (entry.unmaskProgress >= 100.0f) {
    Unmask(entry);
    entry.unmaskProgress = 0.0f;
  }
  if (gain == 0.0f) {
    entry.unmaskProgress = std::max(0.0f, entry.unmaskProgress - kDecayPerSecond * elapsedMs / 1000.0f);
  }
}

void eSensor::Unmask(eEntry& entry) {
  if (!IsDisguised(entry) || !CanBeUnmasked(entry.actor)) return;
  entry.classification |= eEntry::Unmasked;
  Core::eLogMessage(Core::eLogMessage::Debug)
      << "unit " << Entity::GetDebugName(owner_) << " detected " << Entity::GetDebugName(entry.actor) << "\n";
  const eTag unmasked("unmasked");
  if (!entry.actor->GetTags().Contains(unmasked)) {
    eTags tags = entry.actor->GetTags();
    tags.Add(unmasked);
    entry.actor->SetTags(tags);
  }
}

void eSensor::Reveal(eGameEntity* unit) {
  if (!unit) return;
  if (owner_ && owner_->IsUserControlled()) unit->SetState(eEntity::StateFoggedAtSpawn, true);
  eActor* actor = Actor::FromEntity(unit);
  if (!actor || !owner_ || !Scene::FogOfWar::IsOn()) return;
  const uint8_t player = owner_->GetPlayer();
  if (player == eActor::kNoPlayer) return;
  const bool human = DescriptionTags(*unit).Contains(eTag("human"));
  const float seconds = (human ? Actor::Unmask::g_revealTimeHuman : Actor::Unmask::g_revealTimeVehicle).GetFloat();
  actor->RevealTo(player, Core::SecondsToMs(seconds));
}

}  // namespace Actor
