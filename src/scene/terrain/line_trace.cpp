/*
 * Runs a segment against the game entities near it and then against the terrain and water, passing
 * each finding to AddHit. SetSegment must come before Run, since both stages measure distance
 * along the unit direction it derives. TraceEntities gathers candidates from the spatial storage,
 * filters them and tests their boxes; if asked, it hands an entity to TraceVolumes, whose records
 * AddVolumeHits clips by the openings and turns into hits. These steps share one static scratch
 * state, which TraceEntities holds while its helpers reach it directly. Adapters at the end offer
 * the same trace to the physics and the views.
 */
#include "scene/terrain/line_trace.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <thread>

#include "bone/bone.h"
#include "core/error.h"
#include "core/service.h"
#include "entity/entity_type_tags.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/linker.h"
#include "geometry/bounding_volume.h"
#include "geometry/line_trace_request.h"
#include "geometry/spatial_storage.h"
#include "geometry/trace_volume_box.h"
#include "geometry/trace_volume_cylinder.h"
#include "geometry/trace_volume_queries.h"
#include "math/rotation.h"
#include "scene/actor_services.h"
#include "scene/scene_links.h"
#include "scene/scene_storage.h"
#include "scene/terrain/clip_hits.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "view/services.h"

namespace Scene {

float eLineTrace::PickRadius = 1.0f;

namespace {

// Volume-hit records of a thin trace: entries carry eSegmentHit::FlagValid;
// exits carry it too, so that the openings see where a solid is left, and
// this mark, so that they never become hits.
constexpr uint8_t kExitRecord = 0x4;

// The scratch state every trace shares.
struct eTraceScratch {
  std::vector<eGameEntity*> candidates;
  std::vector<eSpatialStorage::eHandle*> handles;
  std::vector<eVolumeHit> volumeHits;
  std::vector<eSegmentHit> segmentHits;
  std::vector<const Physics::eVolumeRecord*> volumes;
  TraceVolume::eCylinder cylinder{1.0f, 1.0f};
  Mat34 cylinderPlacement = Mat34::Identity;
  eLineTrace::ePickSpan span;
  bool busy = false;
};

eTraceScratch& Scratch() {
  static auto* scratch = new eTraceScratch;
  return *scratch;
}

// Holds the shared scratch state for one trace: from one thread only, and
// never from inside another trace.
class eScratchUse {
 public:
  eScratchUse() : scratch_(Scratch()) {
    static const std::thread::id owner = std::this_thread::get_id();
    if (std::this_thread::get_id() != owner) ERROR_REPORT("Line traces run from a second thread");
    if (scratch_.busy) ERROR_REPORT("Line trace started inside another");
    scratch_.busy = true;
  }
  // Clearing the mark in the destructor covers every way out of the entity stage; a copy would
  // clear it too early, hence the deleted copy operations.
  ~eScratchUse() { scratch_.busy = false; }
  eScratchUse(const eScratchUse&) = delete;
  eScratchUse& operator=(const eScratchUse&) = delete;

  eTraceScratch& operator*() const { return scratch_; }
  eTraceScratch* operator->() const { return &scratch_; }

 private:
  eTraceScratch& scratch_;
};

const eTags& PropsOf(const eGameEntity& entity) {
  static const eTags none;
  const eGameEntity::eGeneric* generic = entity.GetGeneric();
  return generic ? generic->props : none;
}

bool IsActorEntity(const eGameEntity& entity) { return (entity.GetKind() & eEntity::KindActor) != 0; }

// The world box of the entity's body zone; false without one.
bool WorldBoxOf(eGameEntity& entity, eBoundingBox3& box) {
  const eBoundingObject* world = entity.GetBodyZone().GetWorld();
  if (!world) return false;
  world->GetBoundingBox(box);
  return true;
}

bool HasExteriorBone(const eBone* bone) {
  constexpr std::string_view kExterior = "exterior";
  for (; bone; bone = bone->GetParent()) {
    if (std::string_view(bone->GetTag().GetText()).starts_with(kExterior)) return true;
  }
  return false;
}

// Appends each entity that owns a zone of the handles, once, in their order.
void CollectOwners(const std::vector<eSpatialStorage::eHandle*>& handles, std::vector<eGameEntity*>& out) {
  for (eSpatialStorage::eHandle* handle : handles) {
    // The area storage holds only the entities' zone entries (and anchors,
    // which no query finds).
    eGameEntity* owner = static_cast<Entity::eZoneHandle*>(handle)->owner;
    // One entity may own several of the zones found; without the search it would be tested and
    // reported once for each.
    if (owner && std::find(out.begin(), out.end(), owner) == out.end()) out.push_back(owner);
  }
}

// --- The ground's part ---------------------------------------------------------------------

// Where the segment first meets the current territory's heightmap (its
// coarse levels first).
bool TraceTerrain(const Vec3& start, const Vec3& end, Vec3& hit) {
  const eTerritory* territory = GetCurrentTerritory();
  return territory && territory->TraceSegment(start, end, &hit);
}

// The current territory's water level; false without a territory.
bool GetWaterSurface(float& level) {
  const eTerritory* territory = GetCurrentTerritory();
  if (!territory) return false;
  level = territory->GetWaterLevel();
  return true;
}

// Whether the cell under the point is water or deep water: shallow water is
// waded through, not hit.
bool IsOpenWater(const Vec3& point) {
  eTerrainKind kind;
  GetTerrainPPAt(kind, point);
  return kind.pp == kWaterPP || kind.pp == kDeepWaterPP;
}

}  // namespace

bool ClipSegmentToBox(const Vec3& origin, const Vec3& direction, float length, const Vec3& boxMin, const Vec3& boxMax,
                      float& entry, float& exit) {
  // Starts with the whole segment and narrows it by the box's two planes on each axis. On x, an
  // origin at 0 with direction 1, length 10 and a box from 3 to 5 turns [0, 10] into [3, 5]. An
  // origin inside the box leaves entry at 0.
  float t0 = 0.0f;
  float t1 = length;
  const float o[3] = {origin.x, origin.y, origin.z};
  const float d[3] = {direction.x, direction.y, direction.z};
  const float lo[3] = {boxMin.x, boxMin.y, boxMin.z};
  const float hi[3] = {boxMax.x, boxMax.y, boxMax.z};
  for (int axis = 0; axis < 3; ++axis) {
    // Dividing by a component this small would give huge or undefined bounds, so the axis only
    // decides whether the origin lies between its planes.
    if (std::fabs(d[axis]) < 1e-7f) {
      if (o[axis] < lo[axis] || o[axis] > hi[axis]) return false;
      continue;
    }
    float near = (lo[axis] - o[axis]) / d[axis];
    float far = (hi[axis] - o[axis]) / d[axis];
    // A negative direction meets the high plane first: from 8 with direction -1, planes at 3 and 5
    // give 5 and 3, which must be swapped before narrowing.
    if (near > far) std::swap(near, far);
    t0 = std::max(t0, near);
    t1 = std::min(t1, far);
    // Equal bounds pass, so a segment that just touches an edge or corner counts as meeting the
    // box. On failure entry and exit are left unwritten.
    if (t0 > t1) return false;
  }
  entry = t0;
  exit = t1;
  return true;
}

const eLineTrace::ePickSpan& eLineTrace::GetPickSpan() { return Scratch().span; }

eLineTrace::eLineTrace(uint32_t flags, eGameEntity* ignored, int32_t group)
    : flags_(flags), group_(group), ignored_(ignored), player_(LinkedCurrentPlayer()) {}

void eLineTrace::SetSegment(const Vec3& start, const Vec3& end) {
  start_ = start;
  end_ = end;
  origin_ = start;
  Vec3 d;
  end.Minus(d, start);
  const float squared = d.LengthSquared();
  // The threshold is on the squared length: 1e-10 stands for a length of 1e-5. Below it the
  // scaling would be unreliable, so a fixed unit direction keeps later projections finite.
  if (squared > 1e-10f) {
    length_ = std::sqrt(squared);
    direction_.SetScaled(d, 1.0f / length_);
  } else {
    direction_ = Vec3::UnitZ;
    length_ = 0.0f;
  }
  hit_ = 0;
}

bool eLineTrace::Run(std::vector<eTraceHit>* hits) {
  hits_ = hits;
  hit_ = 0;
  if (flags_ & kTestEntities) TraceEntities();
  if (flags_ & kTestGround) TraceGround();
  if (hits_ && !hits_->empty()) {
    std::stable_sort(hits_->begin(), hits_->end(),
                     [](const eTraceHit& a, const eTraceHit& b) { return a.distance < b.distance; });
    // AddHit leaves the point unset, so it is worked out here. The loop also covers entries the
    // list held before, giving them points on this trace's ray.
    for (eTraceHit& hit : *hits_) {
      if (hit.kind != eTraceHit::kEntityBox) hit.point.SetAddScaled(origin_, direction_, hit.distance);
    }
  }
  return hit_ != 0;
}

void eLineTrace::AddHit(int32_t kind, float distance, eGameEntity* entity, Entity::eVolume* volume) {
  // Set before the list is looked at, so a caller that passes no list still learns from Run that
  // something was hit.
  hit_ = 1;
  if (!hits_) return;
  eTraceHit hit;
  hit.kind = kind;
  hit.distance = distance;
  hit.entity = entity;
  hit.volume = volume;
  hits_->push_back(hit);
}

bool eLineTrace::AcceptEntity(const eGameEntity* entity) const {
  if (!entity || entity == ignored_) return false;
  const Entity::eTypeTags& tags = Entity::TypeTags();
  if (flags_ & kStuffHolders) {
    const auto* stuff = dynamic_cast<const Entity::eStuffExtender*>(entity->GetExtenders().GetQuickSlot(1));
    if (!stuff || !stuff->GetItem()) return false;
  }
  if ((flags_ & kCreaturesOrTargets) && !PropsOf(*entity).Contains(tags.creature) &&
      !PropsOf(*entity).Contains(tags.target)) {
    return false;
  }
  if ((flags_ & kLivingActors) && (!IsActorEntity(*entity) || (ActorCalls().getVitalityState(entity) & 0x3u) == 0)) {
    return false;
  }
  if ((flags_ & kNoNoCover) && PropsOf(*entity).Contains(tags.nocover)) return false;
  if ((flags_ & kNoCreatures) && PropsOf(*entity).Contains(tags.creature)) return false;
  // Needs an ignored entity: otherwise a null parent would equal the null ignored_, and every
  // entity with such a parent would be refused.
  if ((flags_ & kNotLinkedToIgnored) && ignored_ && entity->GetLinker().GetParent() == ignored_) return false;
  if ((flags_ & kNotHeld) && entity->GetLinker().GetLinkKind() == Entity::eLinker::LinkHeld) return false;
  if ((flags_ & kVisibleOnly) && !entity->HasState(eEntity::StateShownThroughFog)) return false;
  if ((flags_ & kShownOnly) && !entity->HasState(eEntity::StateShown)) return false;
  if ((flags_ & kActorsOnly) && !IsActorEntity(*entity)) return false;
  return true;
}

uint16_t eLineTrace::SelectedCategory() const {
  // One category wins, in this order, when several bits are set: kCategoryBullet with
  // kStuffHolders gives 0x0002, not 0x0080. With none of them the category is 0x0001.
  if (flags_ & kCategoryTouch) return 0x0400;
  if (flags_ & kCategoryContact) return 0x0010;
  if (flags_ & kCategoryBullet) return 0x0002;
  if (flags_ & kStuffHolders) return 0x0080;
  return 0x0001;
}

bool eLineTrace::AcceptVolume(const Entity::eVolume& volume) const {
  if ((volume.flags & Entity::eVolume::kWindow) && (flags_ & kNoWindows)) return false;
  if ((volume.flags & kVolumeOpening) && (flags_ & kNoOpenings)) return false;
  if ((volume.flags & SelectedCategory()) == 0) return false;
  if ((flags_ & kVisibleBones) &&
      (!volume.bone || !volume.bone->HasFlag(eBone::FlagVisible) || !volume.bone->HasFlag(eBone::FlagEnabled))) {
    return false;
  }
  if ((flags_ & kNoExterior) && HasExteriorBone(volume.bone)) return false;
  return true;
}

void eLineTrace::TraceEntities() {
  // Held until the function returns, so SpanCylinder, TraceVolumes and AddVolumeHits use Scratch()
  // directly; taking a second eScratchUse there would report a nested trace.
  const eScratchUse scratch;
  // The group word is kept for the caller; the query does not read it.
  if (group_ < 0 && ignored_) group_ = ignored_->GetBodyZone().GetHandle().GetId();
  const bool thick = (flags_ & kThick) != 0;
  const float radius = thick ? PickRadius : 1.0f;
  eBoundingCapsule3 capsule(radius, start_, end_);
  eSpatialStorage::eHandle query;
  query.Init(&GetSpatialStorage(0), &capsule, 0, 1);
  scratch->handles.clear();
  query.Query(scratch->handles);
  scratch->candidates.clear();
  CollectOwners(scratch->handles, scratch->candidates);

  // Must precede the loop, which tests each box against the cylinder set here; it also changes
  // flags_, which the volume filter reads.
  if (thick) SpanCylinder();
  eBoundingBox3 box;
  for (eGameEntity* entity : scratch->candidates) {
    if (!AcceptEntity(entity) || !WorldBoxOf(*entity, box)) continue;
    if (!thick) {
      float entry = 0.0f;
      float exit = 0.0f;
      // An exit of 0 means the box is touched only at the start point. With a length of 0 the exit
      // cannot be greater, so a thin trace of such a segment finds no entity.
      if (!ClipSegmentToBox(origin_, direction_, length_, box.min, box.max, entry, exit) || exit <= 0.0f) continue;
      if (!(flags_ & kTestVolumes)) AddHit(eTraceHit::kEntityBox, entry, entity, nullptr);
    } else {
      Vec3 centre;
      box.min.Plus(centre, box.max).Scale(0.5f);
      Vec3 size;
      box.max.Minus(size, box.min);
      if (size.x <= 2e-5f && size.y <= 2e-5f && size.z <= 2e-5f) continue;
      const TraceVolume::eBox traceBox(size);
      Mat34 placement = Mat34::Identity;
      placement.T = centre;
      if (!TraceVolume::TestIntersection(&traceBox, &scratch->cylinder, placement, scratch->cylinderPlacement))
        continue;
      if (!(flags_ & kTestVolumes)) {
        Vec3 offset;
        centre.Minus(offset, origin_);
        // The distance is that of the box's centre projected on the ray, not of its surface: with
        // the origin at 0 and direction (1, 0, 0), a centre at (4, 2, 0) gives 4. A centre behind
        // the origin gives a negative value.
        AddHit(eTraceHit::kEntityBox, DotProduct(offset, direction_), entity, nullptr);
      }
    }
    if (flags_ & kTestVolumes) TraceVolumes(*entity);
  }
}

void eLineTrace::SpanCylinder() {
  eTraceScratch& scratch = Scratch();
  float t0 = 1e38f;
  float t1 = -1e38f;
  eBoundingBox3 box;
  for (eGameEntity* entity : scratch.candidates) {
    if (!AcceptEntity(entity) || !WorldBoxOf(*entity, box)) continue;
    Vec3 centre;
    box.min.Plus(centre, box.max).Scale(0.5f);
    Vec3 half;
    box.max.Minus(half, centre);
    Vec3 offset;
    centre.Minus(offset, origin_);
    const float m = DotProduct(offset, direction_);
    // Half the box's extent along the ray. Half sizes (1, 2, 3) and direction (1, 0, 0) give e =
    // 1, so a centre at m = 5 covers 4 to 6, and t0 and t1 widen to hold that range.
    const float e =
        std::fabs(half.x * direction_.x) + std::fabs(half.y * direction_.y) + std::fabs(half.z * direction_.z);
    t0 = std::min(t0, m - e);
    t1 = std::max(t1, m + e);
  }
  // The limits are still crossed only when no candidate was accepted; the unit length then keeps
  // the cylinder's height positive.
  if (t0 > t1) {
    t0 = 0.0f;
    t1 = 1.0f;
  }
  const float radius = PickRadius;
  scratch.cylinder = TraceVolume::eCylinder(radius, t1 - t0);
  RotationBetween(scratch.cylinderPlacement, Vec3::UnitZ, direction_);
  scratch.cylinderPlacement.T.SetAddScaled(origin_, direction_, (t0 + t1) * 0.5f);
  // Stays set in this object after the run. AcceptVolume then refuses openings and AddVolumeHits
  // skips the clipping.
  flags_ |= kNoOpenings;
  scratch.span.start.SetAddScaled(origin_, direction_, t0);
  scratch.span.end.SetAddScaled(origin_, direction_, t1);
  scratch.span.radius = radius;
  scratch.span.height = t1 - t0;
}

void eLineTrace::TraceVolumes(eGameEntity& entity) {
  eTraceScratch& scratch = Scratch();
  scratch.segmentHits.clear();
  const bool thick = (flags_ & kThick) != 0;
  bool openings = false;
  for (Entity::eVolume* volume : entity.GetVolumeSet().Volumes()) {
    if (!AcceptVolume(*volume)) continue;
    bool hit = false;
    if (thick) {
      volume->Sync();
      const auto* shape = dynamic_cast<const TraceVolume::eConvex*>(volume->traceVolume.Get());
      if (shape && TraceVolume::TestIntersection(&scratch.cylinder, shape, scratch.cylinderPlacement, volume->world)) {
        Vec3 offset;
        volume->world.T.Minus(offset, origin_);
        // The distance is taken to the volume's own origin, projected on the ray, and the ray's
        // direction fills in for a surface normal.
        scratch.segmentHits.push_back({volume, direction_, DotProduct(offset, direction_), eSegmentHit::FlagValid});
        hit = true;
      }
    } else {
      scratch.volumeHits.clear();
      hit = volume->Trace(origin_, direction_, scratch.volumeHits, true);
      for (const eVolumeHit& record : scratch.volumeHits) {
        const bool entry = (record.flags & eVolumeHit::FlagEntering) != 0;
        scratch.segmentHits.push_back({volume, record.normal, record.distance,
                                       static_cast<uint8_t>(eSegmentHit::FlagValid | (entry ? 0 : kExitRecord))});
      }
    }
    // Clipping costs a pass over the entity's volumes, so it is asked for only if a volume that
    // can be pierced was met.
    if (hit && (volume->flags & kVolumePierceable)) openings = true;
  }
  AddVolumeHits(entity, openings);
}

void eLineTrace::AddVolumeHits(eGameEntity& entity, bool openings) {
  eTraceScratch& scratch = Scratch();
  if (openings && !(flags_ & kNoOpenings)) {
    // Takes the entity's volume set without AcceptVolume's filter, so an opening of another
    // category can still pierce a solid.
    scratch.volumes.assign(entity.GetVolumeSet().Pointers().begin(), entity.GetVolumeSet().Pointers().end());
    // Clipped along one unit of the direction, so distances stay world
    // distances.
    Vec3 ahead;
    origin_.Plus(ahead, direction_);
    (void)ClipHitsByVolumes(origin_, ahead, scratch.volumes, scratch.segmentHits);
  }
  for (const eSegmentHit& record : scratch.segmentHits) {
    if (record.flags & (kExitRecord | eSegmentHit::FlagCancelled)) continue;
    // The volume's Trace is given no length, so a record can lie past the end: on a segment of 10
    // whose box is entered at 9, a volume at 12 is reported unless kWithinLength is set.
    if ((flags_ & kWithinLength) && record.distance > length_) continue;
    // Every record names a volume of this entity.
    auto* volume = static_cast<Entity::eVolume*>(const_cast<Physics::eVolumeRecord*>(record.volume));
    AddHit(eTraceHit::kEntityVolume, record.distance, &entity, volume);
  }
}

void eLineTrace::TraceGround() {
  Vec3 point;
  if (TraceTerrain(start_, end_, point)) {
    Vec3 offset;
    point.Minus(offset, origin_);
    AddHit(eTraceHit::kTerrain, DotProduct(offset, direction_), nullptr, nullptr);
  }
  float level = 0.0f;
  // Only a segment that goes down through the level, or lies in it, gets past; this also keeps t
  // between 0 and 1.
  if (!GetWaterSurface(level) || !(start_.z >= level && end_.z <= level)) return;
  const float drop = start_.z - end_.z;
  // From z 10 to z 0 with the level at 4, drop is 10 and t is 0.6. A nearly level segment would
  // divide by about zero, so it meets the water at its start.
  const float t = std::fabs(drop) < 0.00001f ? 0.0f : (start_.z - level) / drop;
  Vec3 along;
  end_.Minus(along, start_);
  Vec3 crossing;
  crossing.SetAddScaled(start_, along, t);
  if (!IsOpenWater(crossing)) return;
  Vec3 offset;
  crossing.Minus(offset, origin_);
  AddHit(eTraceHit::kWater, DotProduct(offset, direction_), nullptr, nullptr);
}

// --- The entries bound for the layers below -------------------------------------------------

namespace {

// The physics' request run as a scene trace; its hits join the request's
// list, which is sorted whole.
bool RunPhysicsTrace(const Physics::eLineTraceRequest& request, std::vector<Physics::eTraceHitRecord>* hits) {
  eLineTrace trace(request.GetFlags(), dynamic_cast<eGameEntity*>(request.GetIgnored()), request.GetGroup());
  trace.SetSegment(request.GetStart(), request.GetEnd());
  if (!hits) return trace.Run(nullptr);
  static auto* found = new std::vector<eTraceHit>;
  found->clear();
  const bool hit = trace.Run(found);
  for (const eTraceHit& record : *found) {
    hits->push_back({record.kind, record.distance, record.point, record.entity, record.volume});
  }
  // Run sorted only the new hits; the request's list may already hold others, so the joined list
  // needs its own sort.
  std::stable_sort(
      hits->begin(), hits->end(),
      [](const Physics::eTraceHitRecord& a, const Physics::eTraceHitRecord& b) { return a.distance < b.distance; });
  for (Physics::eTraceHitRecord& record : *hits) {
    if (record.kind != eTraceHit::kEntityBox) {
      record.point.SetAddScaled(trace.GetOrigin(), trace.GetDirection(), record.distance);
    }
  }
  return hit;
}

// The views' form: the first filter word stands where the ignored entity
// goes, which the views cannot name (they pass 0, none); the second is the
// group word. The hits' distances come as fractions of the segment.
std::vector<float> RunViewTrace(const Vec3& from, const Vec3& to, uint32_t flags, uint32_t ignoredWord,
                                uint32_t group) {
  (void)ignoredWord;
  eLineTrace trace(flags, nullptr, static_cast<int32_t>(group));
  trace.SetSegment(from, to);
  static auto* found = new std::vector<eTraceHit>;
  found->clear();
  (void)trace.Run(found);
  std::vector<float> distances;
  distances.reserve(found->size());
  const float length = trace.GetLength();
  // A hit at 2 on a segment of length 8 becomes 0.25; a segment of length 0 gives 0 rather than a
  // division by zero. Run has already sorted the hits, so the fractions come nearest first.
  for (const eTraceHit& hit : *found) distances.push_back(length > 0.0f ? hit.distance / length : 0.0f);
  return distances;
}

const Core::tBinding g_traceForPhysics(Physics::SceneCalls().runLineTrace, &RunPhysicsTrace);
const Core::tBinding g_traceForViews(View::SceneCalls().traceLine, &RunViewTrace);

}  // namespace

}  // namespace Scene
