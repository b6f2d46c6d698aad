#include "entity/placement/placement_collection.h"

#include "bone/skeleton.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/land_extender.h"
#include "entity/services.h"

namespace Entity {

namespace {

// Set while a collection gives offsets back: placing an entity may move a
// land extender, whose own collection then leaves its entities where the
// outer one puts them.
bool g_restoring = false;

}  // namespace

void ePlacementCollection::Collect(const Box2& area) {
  for (eEntity* entity : SceneCalls().getEntities()) {
    if (!entity || !entity->HasState(eEntity::StateShown)) continue;
    const eSkeleton* skeleton = entity->GetSkeleton();
    if (!skeleton) continue;
    const Box3& box = skeleton->GetBounds();
    if (box.max.x < area.min.x || box.min.x > area.max.x || box.max.y < area.min.y || box.min.y > area.max.y) continue;
    Add(entity);
  }
}

void ePlacementCollection::Add(eEntity* entity) {
  if (!entity) return;
  if (auto* game = dynamic_cast<eGameEntity*>(entity)) {
    if (eLandExtender::Find(game) || game->IsLinked()) return;
  }
  for (const eRecord& record : records_) {
    if (record.entity.Get() == entity) return;
  }
  eRecord& record = records_.emplace_back();
  record.entity.Set(entity);
  entity->GetPlacementOffset(record.offset);
}

eEntity* ePlacementCollection::At(size_t index) const { return records_[index].entity.Get(); }

void ePlacementCollection::Restore() {
  if (g_restoring) return;
  g_restoring = true;
  // Taken out first: a placement that collects again starts empty.
  std::vector<eRecord> records;
  records.swap(records_);
  for (const eRecord& record : records) {
    eEntity* entity = record.entity.Get();
    if (!entity || entity->HasState(eEntity::StateRemoved)) continue;
    entity->SetPlacementOffset(record.offset, nullptr);
  }
  g_restoring = false;
}

}  // namespace Entity
