// A game entity's zones kept in step with it: which zones are switched on,
// their entries in the scene's spatial storages, the zones a copy takes
// from its description, dropping them, and the obstacles' state towards
// pathfinding (published as static while the entity rests).
//
// Not built yet, and standing in here: a moving or turning zone's world
// shape follows the entity's position but not its turns (the exact moves
// and turns of every kind of shape come with the areas), the body zone's box
// is empty (it comes from the hit volumes), no obstacle zone is made from
// the volumes, the size factor is the base radius, and no obstacle shape is
// handed to the path grids (the bit that says they are published is kept).
#include <algorithm>

#include "core/service.h"
#include "entity/game_entity.h"
#include "entity/services.h"
#include "geometry/bounding_volume.h"

namespace {

constexpr int32_t kAreasSceneLoading = 2;
constexpr int32_t kAreasSceneDestroyed = 3;
constexpr float kBaseSize = 10.0f;

void NoteZoneStandIns() {
  Core::NoteStandIn(
      "Entities: zones follow their entities' positions, not their turns; bodies, automatic obstacles and path "
      "obstacles come with the hit volumes");
}

}  // namespace

void eGameEntity::AddZone(std::unique_ptr<eGameEntityZone> zone) {
  zone->SetFlag(eGameEntityZone::FlagListed, true);
  areas_.push_back(zone.release());
}

void eGameEntity::UpdateZone(eGameEntityZone& zone) {
  if (!HasState(StatePositionGiven)) return;
  const int32_t kind = zone.GetKind();
  int32_t* slot =
      (kind == eGameEntityZone::KindArea || kind == eGameEntityZone::KindObstacle) ? &areaSlots_[kind - 1] : nullptr;
  Entity::eZoneHandle& handle = zone.Handle();
  if (!handle.GetStorage() || !handle.GetObject()) return;
  if (zone.IsEnabled() && zone.GetMotion() != eGameEntityZone::MotionStatic) {
    NoteZoneStandIns();
    if (zone.PlaceWorldAt(GetPosition())) zone.SetFlag(eGameEntityZone::FlagBoundingChanged, true);
  }
  const bool registered = handle.IsRegistered();
  if (registered && zone.IsEnabled()) {
    if (areaRevision_ != static_cast<int16_t>(moveCounter_) || zone.HasFlag(eGameEntityZone::FlagBoundingChanged)) {
      handle.Update();
      if (slot) *slot = handle.GetId();
      zone.SetFlag(eGameEntityZone::FlagBoundingChanged, false);
    }
  } else if (registered) {
    if (slot) *slot = -1;
    handle.Unregister();
  } else if (zone.IsEnabled()) {
    const int32_t id = handle.Register(slot ? *slot : -1);
    if (slot) *slot = id;
    zone.SetFlag(eGameEntityZone::FlagBoundingChanged, false);
  }
}

void eGameEntity::UpdateZones() {
  for (eGameEntityZone* zone : areas_) UpdateZone(*zone);
  areaRevision_ = static_cast<int16_t>(moveCounter_);
}

void eGameEntity::ShowZones(bool on) {
  for (eGameEntityZone* zone : areas_) {
    zone->SetFlag(eGameEntityZone::FlagEnabled, on);
    UpdateZone(*zone);
  }
  PublishObstacles();
}

void eGameEntity::EnableZones(const eTags& tags, bool on) {
  bool obstacles = false;
  for (eGameEntityZone* zone : areas_) {
    if (!zone->GetTags().ContainsAll(tags)) continue;
    zone->SetFlag(eGameEntityZone::FlagEnabled, on);
    UpdateZone(*zone);
    if (zone->GetHandle().GetCategory() & eGameEntityZone::MaskObstacle) obstacles = true;
  }
  if (obstacles) PublishObstacles();
}

void eGameEntity::EnableObstacles(bool on) {
  for (eGameEntityZone* zone : areas_) {
    if (!(zone->GetHandle().GetCategory() & eGameEntityZone::MaskObstacle)) continue;
    zone->SetFlag(eGameEntityZone::FlagEnabled, on);
    UpdateZone(*zone);
  }
  PublishObstacles();
  SetFlag(FlagObstaclesDisabled, !on);
}

void eGameEntity::SetObstacleAreasFlag(bool on) {
  for (eGameEntityZone* zone : areas_) {
    if (zone->GetHandle().GetCategory() & eGameEntityZone::MaskObstacle) zone->Handle().SetEnabled(on);
  }
}

void eGameEntity::SetZoneHandlesEnabled(bool on, uint32_t category, uint32_t mask) {
  for (eGameEntityZone* zone : areas_) {
    const eSpatialStorage::eHandle& handle = zone->GetHandle();
    const bool byCategory = category != 0 && (handle.GetCategory() & category) != 0;
    const bool byMask = mask != 0 && (handle.GetMask() & mask) != 0;
    if ((category == 0 && mask == 0) || byCategory || byMask) zone->Handle().SetEnabled(on);
  }
}

void eGameEntity::ApplyObstacleId() {
  for (eGameEntityZone* zone : areas_) {
    if (zone->GetHandle().GetCategory() & eGameEntityZone::MaskObstacle) zone->SetObstacleId(obstacleId_);
  }
}

eGameEntityZone* eGameEntity::GetObstacleArea() const {
  for (eGameEntityZone* zone : areas_) {
    if (zone->GetHandle().GetCategory() & eGameEntityZone::MaskObstacle) return zone;
  }
  return nullptr;
}

eGameEntityZone* eGameEntity::FindZone(const eTag& name) const {
  for (eGameEntityZone* zone : areas_) {
    if (zone->GetName() == name) return zone;
  }
  return nullptr;
}

bool eGameEntity::GetObstacleBox(Box3& box) const {
  bool any = false;
  for (const eGameEntityZone* zone : areas_) {
    if (!(zone->GetHandle().GetCategory() & eGameEntityZone::MaskObstacle) || !zone->IsEnabled()) continue;
    const eBoundingObject* world = zone->GetWorld();
    if (!world) continue;
    eBoundingBox3 bounds;
    world->GetBoundingBox(bounds);
    if (any) {
      box.Extend(bounds.min);
      box.Extend(bounds.max);
    } else {
      box = Box3(bounds.min, bounds.max);
      any = true;
    }
  }
  return any;
}

void eGameEntity::DropZone(eGameEntityZone* zone) {
  if (!zone) return;
  Entity::eZoneHandle& handle = zone->Handle();
  if (zone->IsEnabled() && handle.IsRegistered()) {
    zone->SetFlag(eGameEntityZone::FlagEnabled, false);
    handle.Unregister();
  }
  zone->FreeShapes();
  // The path grids are told nothing while the scene is torn down, and
  // nothing was handed to them yet.
  zone->PathShape().reset();
  zone->SetPathShapeId(eGameEntityZone::kNoPathShape);
  if (zone->HasFlag(eGameEntityZone::FlagListed) && zone != &bodyZone_) {
    delete zone;  // its handle leaves the storage with it
  } else {
    handle.Destroy();
  }
}

void eGameEntity::DropZones() {
  std::vector<eGameEntityZone*> zones = std::move(areas_);
  areas_.clear();
  for (eGameEntityZone* zone : zones) {
    if (zone != &bodyZone_) DropZone(zone);
  }
}

void eGameEntity::CopyAreasFrom(const eGameEntity& prototype, bool rebuild) {
  std::vector<eGameEntityZone*> kept;
  for (eGameEntityZone* zone : areas_) {
    if (zone == &bodyZone_) {
      kept.push_back(zone);
    } else {
      DropZone(zone);
    }
  }
  areas_ = std::move(kept);
  if (!rebuild) {
    bodyZone_.CopyFrom(prototype.bodyZone_, this);
    if (std::find(areas_.begin(), areas_.end(), &bodyZone_) == areas_.end()) areas_.push_back(&bodyZone_);
  }
  for (const eGameEntityZone* source : prototype.areas_) {
    if (source == &prototype.bodyZone_ || !source->HasFlag(eGameEntityZone::FlagListed)) continue;
    auto zone = std::make_unique<eGameEntityZone>();
    zone->CopyFrom(*source, this);
    areas_.push_back(zone.release());
  }
  if (!rebuild) return;
  RebuildAreas();
  UpdateZones();
  ApplyObstacleId();
  PublishObstacles();
}

void eGameEntity::RebuildAreas() {
  ComputeSize(false);
  if (!GetObstacleArea()) CreateObstacleZone();
  CreateHandler();
}

void eGameEntity::ComputeSize(bool force) {
  if (!generic_ || (!force && generic_->sizeFactor >= 0.0f)) return;
  // The largest reach of the visible volumes from the vertical axis; without
  // volumes the base radius.
  generic_->sizeFactor = kBaseSize;
}

void eGameEntity::CreateHandler() {
  // The box of the volumes' outlines in the entity's frame; without volumes
  // an empty box at the origin.
  auto box = std::make_unique<eBoundingHandler>();
  box->min = box->max = Vec3::Zero;
  bodyZone_.SetBounding(std::move(box));
  bodyZone_.SetFlag(eGameEntityZone::FlagEnabled, true);
}

void eGameEntity::RefreshHandler() {
  bodyZone_.SetFlag(eGameEntityZone::FlagBoundingChanged, true);
  UpdateZone(bodyZone_);
}

void eGameEntity::CreateObstacleZone() {
  // The obstacle's outline comes from the volumes flagged "obstacle": none
  // yet, so no zone.
  flags_ |= FlagObstacleZoneBuilt;
}

void eGameEntity::RefreshObstacleZone(bool on) {
  if (on && !HasFlag(FlagObstacleZoneBuilt)) CreateObstacleZone();
  PublishObstacles();
}

void eGameEntity::PublishObstacles() {
  if (!HasFlag(FlagObstaclesStatic)) return;
  SetObstaclesStatic(false);
  if (HasFlag(FlagResting)) SetObstaclesStatic(true);
}

void eGameEntity::SetObstaclesStatic(bool on) {
  if (HasFlag(FlagObstaclesStatic) == on) return;
  const int32_t state = Entity::SceneCalls().getState();
  if (state == kAreasSceneLoading || state == kAreasSceneDestroyed) return;
  SetFlag(FlagObstaclesStatic, on);
  for (eGameEntityZone* zone : areas_) {
    if (!on) {
      zone->PathShape().reset();
      zone->SetPathShapeId(eGameEntityZone::kNoPathShape);
    }
  }
}
