// A game entity's zones kept in step with it: which zones are switched on,
// their world shapes placed from their local shapes as the entity moves
// and turns, their entries in the scene's spatial storages, the body box and
// the automatic obstacle built from the hit volumes, the zones a copy takes
// from its description, dropping them, the size, and the obstacles' state
// towards pathfinding (published as static while the entity rests).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "bone/bone.h"
#include "core/unit_constants.h"
#include "entity/entity_type_tags.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "geometry/gjk.h"

namespace {

// Hit-volume outlines, taken into entity space, give the local shapes of the body box and the
// automatic obstacle. UpdateZone carries local shapes into world shapes and registers, updates or
// unregisters the zone's storage handle. SetObstaclesStatic clones the obstacles' world shapes for
// pathfinding, so a change to an obstacle needs UpdateZone first and PublishObstacles after it.
// The methods share areas_, a list of raw pointers that holds heap-made zones beside the member
// bodyZone_; DropZone frees the former but does not take them off the list, which is left to its
// callers.
constexpr int32_t kAreasSceneLoading = 2;
constexpr int32_t kAreasSceneDestroyed = 3;
// The size a description keeps when its volumes yield no outline points.
constexpr float kBaseSize = 10.0f;
constexpr float kFarAway = 1e38f;
// An obstacle volume must reach from below this height above the ground
// to above the next (world units).
constexpr float kObstacleLowest = 1.2f * Core::UnitsPerMetre;
constexpr float kObstacleHighest = 0.4f * Core::UnitsPerMetre;

bool IsObstacleZone(const eGameEntityZone& zone) {
  return (zone.GetHandle().GetCategory() & eGameEntityZone::MaskObstacle) != 0;
}

// The map-plane shape of the smaller area that holds the points: a circle
// round their mean or the best of nine turned boxes.
std::unique_ptr<eBoundingObject> FitObstacleShape(const std::vector<Vec2>& points) {
  Vec2 centre;
  for (const Vec2& p : points) centre.AddScaled(p, 1.0f);
  // The division needs at least one point; BuildObstacleShape returns before the call when the
  // outline is empty. The mean is not the centre of the smallest circle: points at x = 0, 0, 0 and
  // 4 on a line give centre 1 and radius 3, not 2.
  centre = Vec2(centre.x / static_cast<float>(points.size()), centre.y / static_cast<float>(points.size()));
  float radius = 0.0f;
  for (const Vec2& p : points) radius = std::max(radius, std::hypot(p.x - centre.x, p.y - centre.y));
  const float circleArea = std::numbers::pi_v<float> * radius * radius;

  float bestArea = FLT_MAX;
  Vec2 bestAxis = Vec2::UnitX;
  float bestLow[2] = {0, 0};
  float bestHigh[2] = {0, 0};
  for (int i = 0; i < 9; ++i) {
    // The angles run from 0 to 80 degrees in steps of 10. A turn of 90 would give the first box
    // again with its sides swapped.
    const float angle = static_cast<float>(i) * (std::numbers::pi_v<float> / 2.0f) / 9.0f;
    const Vec2 along(std::cos(angle), std::sin(angle));
    const Vec2 across(-along.y, along.x);
    float low[2] = {FLT_MAX, FLT_MAX};
    float high[2] = {-FLT_MAX, -FLT_MAX};
    for (const Vec2& p : points) {
      const float a = p.x * along.x + p.y * along.y;
      const float b = p.x * across.x + p.y * across.y;
      low[0] = std::min(low[0], a);
      high[0] = std::max(high[0], a);
      low[1] = std::min(low[1], b);
      high[1] = std::max(high[1], b);
    }
    const float area = (high[0] - low[0]) * (high[1] - low[1]);
    if (area < bestArea) {
      bestArea = area;
      bestAxis = along;
      std::copy(low, low + 2, bestLow);
      std::copy(high, high + 2, bestHigh);
    }
  }
  // The corners of a 4 by 2 rectangle give a circle of radius 2.24 and area 15.7 against a box of
  // area 8, so the box wins. A tie goes to the circle: a single point has area 0 both ways and
  // becomes a circle of radius 0.
  if (bestArea >= circleArea) return std::make_unique<eBoundingCircle2>(centre, radius);
  const Vec2 across(-bestAxis.y, bestAxis.x);
  // The middle is found along the turned axes, then taken back to the frame of the points.
  const float a = (bestLow[0] + bestHigh[0]) * 0.5f;
  const float b = (bestLow[1] + bestHigh[1]) * 0.5f;
  const Vec2 boxCentre(a * bestAxis.x + b * across.x, a * bestAxis.y + b * across.y);
  // The box's own across direction is (axis.y, -axis.x): its extents are
  // symmetric, so the sign makes no difference.
  return std::make_unique<eBoundingObb2>(boxCentre, bestAxis, (bestHigh[0] - bestLow[0]) * 0.5f,
                                         (bestHigh[1] - bestLow[1]) * 0.5f);
}

}  // namespace

namespace Entity {

float ObstacleDistance(const eGameEntity& a, const eGameEntity& b) {
  float best = kFarAway;
  for (const eGameEntityZone* za : a.GetZones()) {
    if (!IsObstacleZone(*za) || !za->IsEnabled()) continue;
    // Only world shapes that are areas can be measured. A missing shape or one of another class is
    // passed over, so the result can stay 1e38 although both entities have enabled obstacle zones.
    const auto* areaA = dynamic_cast<const eBoundingArea*>(za->GetWorld());
    if (!areaA) continue;
    for (const eGameEntityZone* zb : b.GetZones()) {
      if (!IsObstacleZone(*zb) || !zb->IsEnabled()) continue;
      const auto* areaB = dynamic_cast<const eBoundingArea*>(zb->GetWorld());
      if (areaB) best = std::min(best, eBoundingArea::Distance(*areaA, *areaB));
    }
  }
  return best;
}

}  // namespace Entity

void eGameEntity::AddZone(std::unique_ptr<eGameEntityZone> zone) {
  // The listed flag is what lets DropZone delete the zone later, and what lets CopyAreasFrom hand
  // it on to copies.
  zone->SetFlag(eGameEntityZone::FlagListed, true);
  areas_.push_back(zone.release());
}

// Brings one zone in line with its flags and the entity's place. An enabled zone gets its world
// shape recomputed on each call, while the storage is told only when something changed.
// areaRevision_ is read but not written here, since the entity's other zones may still have to
// compare against it.
void eGameEntity::UpdateZone(eGameEntityZone& zone) {
  if (!HasState(StatePositionGiven)) return;
  // Area and obstacle zones have their storage id remembered in areaSlots_, at kind - 1; zones of
  // other kinds register with -1.
  const int32_t kind = zone.GetKind();
  int32_t* slot =
      (kind == eGameEntityZone::KindArea || kind == eGameEntityZone::KindObstacle) ? &areaSlots_[kind - 1] : nullptr;
  Entity::eZoneHandle& handle = zone.Handle();
  if (!handle.GetStorage() || !handle.GetObject()) return;
  // When the local shape is itself the handle's object there is nothing to carry over, and
  // transforming it into itself would add the entity's position again on each call.
  if (zone.IsEnabled() && zone.GetLocal() && zone.GetLocal() != handle.GetObject()) {
    Mat34 m = WorldMatrix();
    if (HasFlag(FlagCannonObstacles) && IsObstacleZone(zone)) {
      // The obstacle turns with the cannon and stays where the entity is.
      if (eBone* cannon = Entity::ActorCalls().getCannonBone(this)) {
        // Only the 3x3 part is replaced; m.T keeps the entity's position.
        static_cast<Mat3&>(m) = cannon->GetWorldMatrix();
      }
    }
    if (zone.GetMotion() == eGameEntityZone::MotionMove) {
      Entity::MoveBounding(*zone.GetLocal(), m.T, *handle.GetObject());
    } else if (zone.GetMotion() == eGameEntityZone::MotionRotate) {
      Entity::TransformBounding(*zone.GetLocal(), m, *handle.GetObject());
    }
  }
  const bool registered = handle.IsRegistered();
  if (registered && zone.IsEnabled()) {
    // The counter is unsigned and the revision signed, both 16 bits, so the cast is needed: a
    // counter of 40000 is stored as -25536 and would not compare equal without it. A shape edited
    // in place while the entity stands still is noticed only through FlagBoundingChanged.
    if (areaRevision_ != static_cast<int16_t>(moveCounter_) || zone.HasFlag(eGameEntityZone::FlagBoundingChanged)) {
      handle.Update();
      if (slot) *slot = handle.GetId();
      zone.SetFlag(eGameEntityZone::FlagBoundingChanged, false);
    }
  } else if (registered) {
    if (slot) *slot = -1;
    handle.Unregister();
  } else if (zone.IsEnabled() && handle.GetStorage() && handle.GetStorage()->HasWorld()) {
    // A storage takes handles only once the scene's world has given it its
    // map: before that the zone waits unregistered, and the spawn, which
    // also waits for the world, registers it.
    const int32_t id = handle.Register(slot ? *slot : -1);
    if (slot) *slot = id;
    zone.SetFlag(eGameEntityZone::FlagBoundingChanged, false);
  }
}

void eGameEntity::UpdateZones() {
  for (eGameEntityZone* zone : areas_) UpdateZone(*zone);
  // Recorded after the loop: set any earlier, the remaining zones would look up to date and their
  // storage entries would stay at the old place.
  areaRevision_ = static_cast<int16_t>(moveCounter_);
}

void eGameEntity::ShowZones(bool on) {
  for (eGameEntityZone* zone : areas_) {
    zone->SetFlag(eGameEntityZone::FlagEnabled, on);
    UpdateZone(*zone);
  }
  // Pathfinding holds clones of the obstacle shapes, so switching zones on or off reaches it only
  // through a new publication.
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

// Switches the storage handles alone. The zones keep FlagEnabled and their registration, and the
// obstacles published to pathfinding stay as they are.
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
    // With category and mask both 0 the switch reaches every zone; otherwise a match in either one
    // is enough.
    if ((category == 0 && mask == 0) || byCategory || byMask) zone->Handle().SetEnabled(on);
  }
}

// Pathfinding receives the id when an obstacle is published, so a new id reaches obstacles that
// are already published only after PublishObstacles, as CopyAreasFrom does it.
void eGameEntity::ApplyObstacleId() {
  for (eGameEntityZone* zone : areas_) {
    if (zone->GetHandle().GetCategory() & eGameEntityZone::MaskObstacle) zone->SetObstacleId(obstacleId_);
  }
}

// Returns the first obstacle zone in list order, whether it is enabled or not.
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
      // The first shape replaces whatever the caller's box held; later ones extend it. Without a
      // shape the box is left untouched.
      box = Box3(bounds.min, bounds.max);
      any = true;
    }
  }
  return any;
}

// Takes the zone out of the storage and out of pathfinding before its memory goes. The pointer
// stays in areas_, so a caller must rebuild or empty the list and must not use a listed zone
// afterwards.
void eGameEntity::DropZone(eGameEntityZone* zone) {
  if (!zone) return;
  Entity::eZoneHandle& handle = zone->Handle();
  if (zone->IsEnabled() && handle.IsRegistered()) {
    zone->SetFlag(eGameEntityZone::FlagEnabled, false);
    handle.Unregister();
  }
  zone->FreeShapes();
  // The path networks are told nothing while the scene is torn down.
  if (zone->GetPathShapeId() != eGameEntityZone::kNoPathShape &&
      Entity::SceneCalls().getState() != kAreasSceneDestroyed) {
    Entity::PathfindingCalls().removeObstacleAll(zone->GetPathShapeId());
  }
  zone->PathShape().reset();
  zone->SetPathShapeId(eGameEntityZone::kNoPathShape);
  // The body zone is a member of the entity and must not be deleted, even if it carries the listed
  // flag. It and unlisted zones only lose their handle.
  if (zone->HasFlag(eGameEntityZone::FlagListed) && zone != &bodyZone_) {
    delete zone;  // its handle leaves the storage with it
  } else {
    handle.Destroy();
  }
}

void eGameEntity::DropZones() {
  // The list is emptied before the zones are deleted, so areas_ holds no dangling pointers
  // meanwhile. The body zone leaves the list too but is not dropped; CopyAreasFrom without rebuild
  // puts it back.
  std::vector<eGameEntityZone*> zones = std::move(areas_);
  areas_.clear();
  for (eGameEntityZone* zone : zones) {
    if (zone != &bodyZone_) DropZone(zone);
  }
}

// Replaces the entity's zones, apart from the body zone, by copies of the prototype's listed ones.
// Without rebuild the body zone is copied as well and nothing is registered or published here.
// With rebuild the body box is computed from this entity's own volumes instead.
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
  // The order matters: the zones must exist before UpdateZones places them, and need their world
  // shapes and obstacle ids before PublishObstacles clones and hands them over.
  RebuildAreas();
  UpdateZones();
  ApplyObstacleId();
  PublishObstacles();
}

void eGameEntity::RebuildAreas() {
  ComputeSize(false);
  // An automatic obstacle is made only when the copied zones brought none.
  if (!GetObstacleArea()) CreateObstacleZone();
  CreateHandler();
}

// Appends the outlines of volumes that have at least one of the flags, converted from world to
// entity space. Points the caller already had in the list are not converted.
void eGameEntity::CollectVolumePoints(uint16_t flags, std::vector<Vec3>& out) {
  Mat34 inverse;
  const bool invertible = InvertMat34(inverse, WorldMatrix());
  const size_t first = out.size();
  for (Entity::eVolume* volume : volumes_.Volumes()) {
    if (!(volume->flags & flags) || !volume->traceVolume) continue;
    // The volume's world matrix is brought up to date before the outline is taken through it.
    volume->Sync();
    volume->traceVolume->AppendOutline(volume->world, out);
  }
  for (size_t i = first; i < out.size(); ++i) {
    if (invertible) {
      TransformPoint(out[i], out[i], inverse);
    } else {
      InverseTransformPoint(out[i], WorldMatrix(), out[i]);
    }
  }
}

void eGameEntity::ComputeSize(bool force) {
  if (!generic_ || (!force && generic_->sizeFactor >= 0.0f)) return;
  // The value lies in data shared by the whole description, so the first entity to compute it sets
  // it for the others. Storing the base size first makes it non-negative, and a description
  // without outline points is not measured again unless forced.
  generic_->sizeFactor = kBaseSize;
  std::vector<Vec3> points;
  CollectVolumePoints(Entity::eVolume::kVisible, points);
  if (points.empty()) CollectVolumePoints(Entity::eVolume::kContact, points);
  if (points.empty()) return;
  float reach = 0.0f;
  // The size is the horizontal reach from the entity's origin: a point at (3, 4, 12) counts as 5.
  for (const Vec3& p : points) reach = std::max(reach, std::sqrt(p.x * p.x + p.y * p.y));
  generic_->sizeFactor = reach;
}

void eGameEntity::CreateHandler() {
  std::vector<Vec3> points;
  CollectVolumePoints(0xFFFF, points);
  auto box = std::make_unique<eBoundingHandler>();
  box->min = box->max = Vec3::Zero;
  if (!points.empty()) {
    // Starting from the first point keeps the origin out of the box unless the volumes reach it.
    // Without points the box stays a single point at the origin.
    box->min = box->max = points.front();
    for (const Vec3& p : points) box->Extend(p);
  }
  bodyZone_.SetBounding(std::move(box));
  // The zone is not placed or registered here; that waits for the next UpdateZone, which
  // CopyAreasFrom brings about through UpdateZones.
  bodyZone_.SetFlag(eGameEntityZone::FlagEnabled, true);
}

void eGameEntity::RefreshHandler() {
  auto* handler = dynamic_cast<eBoundingHandler*>(bodyZone_.GetLocal());
  if (handler) {
    std::vector<Vec3> points;
    CollectVolumePoints(0xFFFF, points);
    handler->min = handler->max = points.empty() ? Vec3::Zero : points.front();
    for (const Vec3& p : points) handler->Extend(p);
  }
  // The box was changed in place, and without this flag UpdateZone would leave the storage entry
  // as it was for an entity that has not moved.
  bodyZone_.SetFlag(eGameEntityZone::FlagBoundingChanged, true);
  UpdateZone(bodyZone_);
}

void eGameEntity::SetHandlerBox(const Box3& box) {
  if (auto* handler = dynamic_cast<eBoundingHandler*>(bodyZone_.GetLocal())) {
    // The box is taken as the local shape, so it must be in entity space.
    handler->min = box.min;
    handler->max = box.max;
  }
  bodyZone_.SetMasks(0x10, bodyZone_.GetHandle().GetMask());
  bodyZone_.SetFlag(eGameEntityZone::FlagBoundingChanged, true);
  UpdateZone(bodyZone_);
}

// Gathers outline points in world space, unlike CollectVolumePoints. Each volume is judged alone,
// so one part of an entity may count while another, too high or too low, is left out.
void eGameEntity::CollectObstacleOutline(std::vector<Vec3>& out) {
  const bool ignoreHeight = generic_ && generic_->props.Contains(eTag("obstacle_ignore_height"));
  std::vector<Vec3> points;
  for (Entity::eVolume* volume : volumes_.Volumes()) {
    if (!(volume->flags & Entity::eVolume::kObstacle) || !volume->traceVolume) continue;
    volume->Sync();
    points.clear();
    volume->traceVolume->AppendOutline(volume->world, points);
    if (points.empty()) continue;
    if (!ignoreHeight) {
      float lowest = FLT_MAX;
      float highest = -FLT_MAX;
      for (const Vec3& p : points) {
        // Height is measured from the ground under each point, so a slope is allowed for. A volume
        // from 0.5 to 2 metres counts, one from 0 to 0.3 is too low and one from 1.5 to 3 is too
        // high.
        const float h = p.z - Entity::SceneCalls().getTerrainHeight(p);
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
      }
      // The volume must reach from near the ground to above knee height.
      if (lowest > kObstacleLowest || highest < kObstacleHighest) continue;
    }
    out.insert(out.end(), points.begin(), points.end());
  }
}

// Flattens the outline into the map plane relative to the entity and fits a shape. The argument
// must agree with the zone's motion: an oriented shape has the heading taken out and needs
// MotionRotate to put it back, while the other keeps the world axes and needs only MotionMove.
std::unique_ptr<eBoundingObject> eGameEntity::BuildObstacleShape(bool oriented) {
  std::vector<Vec3> outline;
  CollectObstacleOutline(outline);
  if (outline.empty()) return nullptr;
  const Mat34& m = WorldMatrix();
  // The frame: upright, facing where the entity faces (or the world axes),
  // at the entity's position.
  Vec2 forward = Vec2::UnitX;
  if (oriented) {
    const float length = std::hypot(m.R0.x, m.R0.y);
    // An entity whose forward axis points straight up or down has no heading on the map, and the
    // world X axis is kept.
    if (length > 0.00001f) forward = Vec2(m.R0.x / length, m.R0.y / length);
  }
  const Vec2 left(-forward.y, forward.x);
  std::vector<Vec2> points;
  points.reserve(outline.size());
  for (const Vec3& p : outline) {
    const float dx = p.x - m.T.x;
    const float dy = p.y - m.T.y;
    // For an entity at (100, 50) facing (0, 1), left is (-1, 0) and the world point (100, 53)
    // becomes (3, 0): three units ahead.
    points.emplace_back(dx * forward.x + dy * forward.y, dx * left.x + dy * left.y);
  }
  return FitObstacleShape(points);
}

void eGameEntity::CreateObstacleZone() {
  // Set even when no shape comes out, so that a later RefreshObstacleZone takes its second branch
  // and tries again.
  flags_ |= FlagObstacleZoneBuilt;
  const bool oriented =
      std::fabs(WorldMatrix().R2.z) > 0.5f && !(generic_ && generic_->props.Contains(Entity::TypeTags().part));
  std::unique_ptr<eBoundingObject> shape = BuildObstacleShape(oriented);
  if (!shape) return;
  auto zone = std::make_unique<eGameEntityZone>();
  zone->SetKind(eGameEntityZone::KindObstacle)
      .SetCopyFlags(true, true)
      .SetMotion(oriented ? eGameEntityZone::MotionRotate : eGameEntityZone::MotionMove)
      .SetBounding(std::move(shape))
      .SetMasks(eGameEntityZone::MaskObstacle, 0)
      .Attach(this);
  zone->SetObstacleId(obstacleId_);
  eGameEntityZone* made = zone.get();
  AddZone(std::move(zone));
  UpdateZone(*made);
}

void eGameEntity::RemoveObstacleZones() {
  std::vector<eGameEntityZone*> kept;
  for (eGameEntityZone* zone : areas_) {
    if (zone != &bodyZone_ && IsObstacleZone(*zone)) {
      DropZone(zone);
    } else {
      kept.push_back(zone);
    }
  }
  // DropZone has already deleted the dropped zones, so the old list must not be read before this
  // replaces it.
  areas_ = std::move(kept);
}

// The first call with true replaces the obstacle zones, the description's included, by an
// automatic one. Once that is built, a call with either value refits the shape to the present
// volumes and pose. With false and nothing built, only the publication is renewed.
void eGameEntity::RefreshObstacleZone(bool on) {
  if (on && !HasFlag(FlagObstacleZoneBuilt)) {
    flags_ |= FlagObstacleZoneBuilt;
    RemoveObstacleZones();
    CreateObstacleZone();
  } else if (HasFlag(FlagObstacleZoneBuilt)) {
    if (eGameEntityZone* zone = GetObstacleArea()) {
      const bool oriented =
          std::fabs(WorldMatrix().R2.z) > 0.5f && !(generic_ && generic_->props.Contains(Entity::TypeTags().part));
      std::unique_ptr<eBoundingObject> shape = BuildObstacleShape(oriented);
      if (shape) {
        // The zone leaves the storage while its shape is exchanged, and UpdateZone registers it
        // again. Unregistering directly keeps the id in areaSlots_, which UpdateZone would have
        // reset to -1, so the new registration asks with the former id.
        if (zone->IsEnabled() && zone->Handle().IsRegistered()) zone->Handle().Unregister();
        zone->SetMotion(oriented ? eGameEntityZone::MotionRotate : eGameEntityZone::MotionMove);
        zone->SetBounding(std::move(shape));
        zone->Attach(this);
        zone->SetObstacleId(obstacleId_);
        zone->SetFlag(eGameEntityZone::FlagEnabled, true);
      } else {
        // Without an outline the zone is only disabled, so a later refit that finds one can enable
        // it again.
        zone->SetFlag(eGameEntityZone::FlagEnabled, false);
      }
      UpdateZone(*zone);
    } else {
      RemoveObstacleZones();
      CreateObstacleZone();
    }
  }
  PublishObstacles();
}

float eGameEntity::GetVolumeDistance(const eGameEntity& other) const {
  constexpr uint16_t kActive = Entity::eVolume::kVisible | Entity::eVolume::kBlast;
  const auto active = [](const Entity::eVolume* volume) {
    // Both flags are required here, and the volume must be convex for the closest-point query.
    return (volume->flags & kActive) == kActive && dynamic_cast<const TraceVolume::eConvex*>(volume->traceVolume.Get());
  };
  float best = kFarAway;
  for (Entity::eVolume* a : volumes_.Volumes()) {
    if (!active(a)) continue;
    a->Sync();
    const auto& shapeA = dynamic_cast<const TraceVolume::eConvex&>(*a->traceVolume);
    const DT_Transform placedA(&a->world, &shapeA);
    for (Entity::eVolume* b : other.volumes_.Volumes()) {
      if (!active(b)) continue;
      b->Sync();
      const auto& shapeB = dynamic_cast<const TraceVolume::eConvex&>(*b->traceVolume);
      const DT_Transform placedB(&b->world, &shapeB);
      Vec3 pa, pb;
      const float squared = DT_ClosestPoints(placedA, placedB, FLT_MAX, pa, pb);
      // The query gives a squared distance. A negative result counts as 0; its root would be NaN,
      // which std::min would pass over, and the pair would be lost.
      best = std::min(best, std::sqrt(std::max(squared, 0.0f)));
    }
  }
  return best;
}

// Withdraws the published shapes and publishes the present ones if the entity still rests. When
// nothing is published there is nothing to renew. If the editor or the scene's state holds the
// withdrawal back, the flag stays set and the second call does nothing either.
void eGameEntity::PublishObstacles() {
  if (!HasFlag(FlagObstaclesStatic)) return;
  SetObstaclesStatic(false);
  if (HasFlag(FlagResting)) SetObstaclesStatic(true);
}

void eGameEntity::SetObstaclesStatic(bool on) {
  if (HasFlag(FlagObstaclesStatic) == on) return;
  // While the editor moves entities their obstacles stay as they are; the
  // editor tells each moved entity once it stops.
  if (Entity::EditorCalls().holdsPublishing()) return;
  const int32_t state = Entity::SceneCalls().getState();
  if (state == kAreasSceneLoading || state == kAreasSceneDestroyed) return;
  // The flag changes only after the checks above, so a request that was held back can be made
  // again later.
  SetFlag(FlagObstaclesStatic, on);
  Entity::ePathfindingCalls& paths = Entity::PathfindingCalls();
  for (eGameEntityZone* zone : areas_) {
    if (!on) {
      // Zones are not filtered by category or enabled state here, because one may have been
      // disabled since it was published.
      if (zone->GetPathShapeId() != eGameEntityZone::kNoPathShape) paths.removeObstacleAll(zone->GetPathShapeId());
      zone->SetPathShapeId(eGameEntityZone::kNoPathShape);
      zone->PathShape().reset();
    } else if (IsObstacleZone(*zone) && zone->IsEnabled() && !zone->GetPathShape() && zone->GetWorld()) {
      // A clone is published because UpdateZone rewrites the world shape in place. Zones that
      // already have a path shape were skipped, so none is published twice.
      zone->PathShape() = zone->GetWorld()->Clone();
      zone->SetPathShapeId(paths.addObstacleAll(zone->GetPathShape(), zone->GetObstacleId(), this));
    }
  }
}

// The value goes to the path ids in use now and is not kept in the entity; a new publication gets
// its ids without it.
void eGameEntity::SetPathObstaclesIgnored(int32_t value) {
  if (!HasFlag(FlagObstaclesStatic)) return;
  for (const eGameEntityZone* zone : areas_) {
    if (IsObstacleZone(*zone) && zone->IsEnabled() && zone->GetPathShape() &&
        zone->GetPathShapeId() != eGameEntityZone::kNoPathShape) {
      Entity::PathfindingCalls().setObstacleIgnored(zone->GetPathShapeId(), value);
    }
  }
}
