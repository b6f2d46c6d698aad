// The game-entity words that act over time or over other entities: the
// fade-out of "hide", the volume queue of "for_each_volume" (kept and saved
// in the entity's interaction state), and the sub-action lists run for the
// occupants of the entity's places.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bone/skeleton.h"
#include "core/error.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/placement/placer.h"
#include "geometry/interaction_info.h"
#include "interaction/entity_handler.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "rules/game_entity/game_entity_words.h"
#include "rules/generic/generic_actions.h"

namespace Interaction {

namespace {

using eVolumesQueueValue = eAction_ForEachVolume::eVolumesQueue;

// The saved queue: the index, then each name as a quoted string.
class eVolumesQueueData : public DataStorage::eData<eVolumesQueueValue> {
 public:
  void Load(eSDLReader& reader) override {
    value.index = reader.GetInt();
    value.names.clear();
    while (reader.Peek(eSDLToken::String)) value.names.emplace_back(reader.GetString());
  }
  void Save(eSDLWriter& writer) const override {
    writer.Stream().WriteInt(value.index);
    for (const eTag& name : value.names) writer.WriteString(name.GetText());
  }
};

struct eVolumesQueueKind {
  eVolumesQueueKind() {
    DataStorage::eData<eVolumesQueueValue>::kindName = "volumes_queue";
    DataStorage::RegisterKind("volumes_queue", []() -> std::unique_ptr<DataStorage::eDataGeneric> {
      return std::make_unique<eVolumesQueueData>();
    });
  }
};
const eVolumesQueueKind g_volumesQueueKind;

// The fading mark of an entity is fog class 1 (the corpse manager's mark
// for a dissolving corpse).
void MarkFading(eEntity& entity) {
  entity.SetState(eEntity::StateFogClassMask, false);
  entity.SetState(1u << eEntity::StateFogClassShift, true);
}

// Whether a volume on the bone moves with the whole model: on the model's
// first bone (the top bone's first child), or on the skeleton or a scale
// bone that only carry it.
bool OnFirstBone(eBone* bone, eSkeleton* skeleton) {
  if (!bone || !skeleton) return true;
  eBone* top = skeleton->GetTopBone();
  if (bone == skeleton || bone == top) return true;
  return top && !top->GetChildren().empty() && bone == top->GetChildren().front().Get();
}

}  // namespace

// --- hide ---------------------------------------------------------------------------------------

void eAction_Hide::Parse(eSDLReader& reader) {
  if (reader.Peek(eSDLToken::Number)) time = reader.GetFloat();
}

void eAction_Hide::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  MarkFading(*entity);
  entity->SetOpacity(255);
  entity->CreateInteractionHandler()->AddCall(this, nullptr, 0.0f, eTag());
}

void eAction_Hide::ExecuteDelayed(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  const int32_t opacity = entity->GetOpacity();
  if (opacity == 0) {
    entity->Remove(0);
    return;
  }
  const float stepLength = time * 0.0625f;
  int32_t steps = 16;
  float delay = stepLength;
  if (stepLength > 0.1f) {
    steps = static_cast<int32_t>(time * 10.0f);
    delay = 0.1f;
  }
  const int32_t next = opacity - 256 / steps;
  entity->SetOpacity(static_cast<uint8_t>(next > 0 ? next : 0));
  entity->CreateInteractionHandler()->AddCall(this, nullptr, delay, eTag());
}

// --- for_each_volume ----------------------------------------------------------------------------

void eAction_ForEachVolume::Parse(eSDLReader& reader) {
  if (reader.Peek(eSDLToken::String)) tag = eTag(reader.GetString());
  delay = ParseDelay(reader);
  eComplexAction::Parse(reader);
}

void eAction_ForEachVolume::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  std::vector<Entity::eVolume*> found;
  for (Entity::eVolume* volume : entity->GetVolumeSet().Volumes()) {
    if (tag.IsEmpty() || volume->GetGeneric().tags.Contains(tag)) found.push_back(volume);
  }
  if (found.empty()) return;
  // Nearest the hit volume first; without one, nearest where the event
  // happened, else nearest the entity.
  Vec3 from = info.HasPosition() ? info.GetPosition() : entity->GetPosition();
  if (Physics::eVolumeRecord* hit = info.GetVolume()) {
    hit->Sync();
    from = hit->world.T;
  }
  std::vector<std::pair<float, Entity::eVolume*>> sorted;
  for (Entity::eVolume* volume : found) {
    volume->Sync();
    sorted.emplace_back(Vec3::DistanceSquared(volume->world.T, from), volume);
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto queue = std::make_unique<eVolumesQueueData>();
  for (const auto& entry : sorted) queue->value.names.push_back(entry.second->GetName());
  entity->CreateInteractionHandler()->Set(std::move(queue), this);
  ExecuteDelayed(info);
}

void eAction_ForEachVolume::ExecuteDelayed(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  eEntityHandler* handler = entity->CreateInteractionHandler();
  auto* data = dynamic_cast<DataStorage::eData<eVolumesQueueValue>*>(handler->Get(this));
  if (!data) {
    ERROR_WARNING("ForEachVolume data lost");
    return;
  }
  eVolumesQueueValue& queue = data->value;
  ++queue.index;
  if (queue.index < 0 || static_cast<size_t>(queue.index) >= queue.names.size()) {
    handler->Remove(this);
    return;
  }
  const eTag name = queue.names[static_cast<size_t>(queue.index)];
  if (Entity::eVolume* volume = entity->GetVolumeSet().Find(name)) {
    eInfo each(info);
    each.SetVolume(volume);
    eBone* bone = volume->bone;
    if (!OnFirstBone(bone, entity->GetSkeleton())) {
      const Mat34& world = bone->GetWorldMatrix();
      each.SetPosition(world.T);
      each.SetNormal(world.R0);
    } else {
      volume->Sync();
      each.SetPosition(volume->world.T);
    }
    eComplexAction::Execute(each);
  }
  // The sub-actions may have removed the entity's state: ask again.
  if (eEntityHandler* again = entity->GetInteractionHandler()) {
    again->AddCall(this, nullptr, DrawDelay(delay), eTag());
  }
}

// --- for_each_link, with_linked_entity ----------------------------------------------------------

void eAction_ForEachLink::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  // The occupants first: the sub-actions may change the places.
  std::vector<eGameEntity*> occupants;
  for (const Entity::ePlacer::ePlace& place : entity->GetPlacer().GetPlaces()) {
    if (eGameEntity* occupant = place.GetOccupant()) occupants.push_back(occupant);
  }
  for (eGameEntity* occupant : occupants) {
    eInfo each(info);
    each.SetEntity(occupant);
    eComplexAction::Execute(each);
  }
}

void eAction_WithLinkedEntity::Parse(eSDLReader& reader) {
  place = eTag(reader.GetString());
  eComplexAction::Parse(reader);
}

void eAction_WithLinkedEntity::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  const Entity::ePlacer::ePlace* found = entity->GetPlacer().FindPlace(place);
  eGameEntity* occupant = found ? found->GetOccupant() : nullptr;
  if (!occupant) return;
  eInfo linked(info);
  linked.SetEntity(occupant);
  eComplexAction::Execute(linked);
}

namespace {

const tActionRegistrar<eAction_Hide> g_entityWord_hide("hide");
const tActionRegistrar<eAction_ForEachVolume> g_entityWord_forEachVolume("for_each_volume");
const tActionRegistrar<eAction_ForEachLink> g_entityWord_forEachLink("for_each_link");
const tActionRegistrar<eAction_WithLinkedEntity> g_entityWord_withLinkedEntity("with_linked_entity");

}  // namespace

}  // namespace Interaction
