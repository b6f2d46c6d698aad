// The railway chassis' block, bones, placement on the rails, couplings,
// set-up after loading and derailing. The motion (train step, look-ahead,
// orders, collision tracks) is in chassis_rail_motion.cpp.
#include "chassis/chassis_rail.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "chassis/chassis_registry.h"
#include "core/error.h"
#include "core/format.h"
#include "entity/entity_names.h"
#include "entity/extenders/railway.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "geometry/interaction_info.h"
#include "geometry/trace_volume_sphere.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "pather/trajectory.h"
#include "scene/id_registries.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/terrain/territory.h"

namespace {

using Actor::eChassis;
using Actor::eChassisRailway;

constexpr const char* kRailSource = "eChassisRailway";
// Serves as a shortest length and as a dead band for speeds and signs; squared lengths are
// compared with its square.
constexpr float kRailLeast = 0.00001f;
// The search radius of a pivot for its rails: 0.25 m for a locomotive that
// makes its own move, 1 m otherwise.
constexpr float kRailOwnMoveReach = 5.0f;
constexpr float kRailReach = 20.0f;
// Bit 7 of the scene file's content flags: no couplings are written.
constexpr uint32_t kRailContentNoLinks = 0x80;

// The ids must stay consecutive, with kLocomotive lowest and kWarmingup highest, because Read
// recognises a rail item by that range.
enum eRailKeyword : int32_t {
  kLocomotive = 1077,
  kLinks = 1078,
  kGear = 1079,
  kWarmingup = 1080,
};

eSDLKeyword* g_railKeywords = nullptr;
const eSDLKeyword g_rkLocomotive(g_railKeywords, "Locomotive", kLocomotive);
const eSDLKeyword g_rkLinks(g_railKeywords, "Links", kLinks);
const eSDLKeyword g_rkGear(g_railKeywords, "Gear", kGear);
const eSDLKeyword g_rkWarmingup(g_railKeywords, "Warmingup", kWarmingup);

const Actor::eChassisRegistration g_railwayChassis("railway", [] {
  return tRef<eChassis>(new eChassisRailway(), kAdoptRef);
});

// Without a territory the point keeps its own z, so a rail point that PlaceOnGround made with z 0
// stays at 0.
float RailHeightAt(const Vec3& point) {
  if (!Scene::GetCurrentTerritory()) return point.z;
  return Scene::GetTerrainHeight(point);
}

// The negated test also turns away a NaN length, so the result is either a unit vector or the
// fallback. For example (3, 4, 0) has length 5 and gives (0.6, 0.8, 0).
Vec3 RailUnit(const Vec3& v, const Vec3& fallback) {
  const float length = v.Length();
  if (!(length >= kRailLeast) || !std::isfinite(length)) return fallback;
  return Vec3(v.x / length, v.y / length, v.z / length);
}

// A rotation whose up axis is as near the vertical as the forward axis
// lets it be: forward as given, left = up x forward.
void RailRotation(Mat34& m, const Vec3& forward) {
  // Forward must already have unit length, since it is stored unchanged. Forward (1, 0, 0) gives
  // left (0, 1, 0) and top (0, 0, 1). A vertical forward makes the first cross product zero, and
  // left then falls back to the y axis. The translation is not touched.
  const Vec3 up(0.0f, 0.0f, 1.0f);
  Vec3 left;
  left.SetCross(up, forward);
  left = RailUnit(left, Vec3(0.0f, 1.0f, 0.0f));
  Vec3 top;
  top.SetCross(forward, left);
  top = RailUnit(top, up);
  m.R0 = forward;
  m.R1 = left;
  m.R2 = top;
}

// Applies the rotation alone, R0 * x + R1 * y + R2 * z, so it suits offsets and not positions.
Vec3 RailTurned(const Mat34& m, const Vec3& v) {
  return Vec3(m.R0.x * v.x + m.R1.x * v.y + m.R2.x * v.z, m.R0.y * v.x + m.R1.y * v.y + m.R2.y * v.z,
              m.R0.z * v.x + m.R1.z * v.y + m.R2.z * v.z);
}

// Couplings name their partners by actor id (what a saved game's Links
// hold and what Scene::FindActor answers after loading), not entity id.
uint16_t RailActorId(const eEntity* entity) {
  // The answer 0 stands for "no id": LinkFor never matches it and LockDriverPlaces skips records
  // that carry it.
  const auto* actor = dynamic_cast<const eActor*>(entity);
  return actor ? actor->GetMid() : 0;
}

// The cars whose set-up after loading is under way. A car spawns its
// partners as it couples to them, and a partner's set-up would spawn the
// car again (it is not marked spawned until its set-up returns): a partner
// on this list is left to couple with the car itself when its own set-up
// reaches that coupling.
std::vector<const eEntity*>& RailSettingUp() {
  static std::vector<const eEntity*> cars;
  return cars;
}

bool IsRailSettingUp(const eEntity* entity) {
  const std::vector<const eEntity*>& cars = RailSettingUp();
  return std::find(cars.begin(), cars.end(), entity) != cars.end();
}

struct eRailSetUpScope {
  explicit eRailSetUpScope(const eEntity* entity) : entity_(entity) { RailSettingUp().push_back(entity); }
  ~eRailSetUpScope() {
    std::vector<const eEntity*>& cars = RailSettingUp();
    cars.erase(std::find(cars.begin(), cars.end(), entity_));
  }
  // A copy would erase a list entry it had never pushed, so each scope must stay the single owner
  // of its entry.
  eRailSetUpScope(const eRailSetUpScope&) = delete;
  eRailSetUpScope& operator=(const eRailSetUpScope&) = delete;

 private:
  const eEntity* entity_;
};

// Values within kRailLeast of zero, and NaN, give 0. PlaceOnGround multiplies the bogie angle by
// this, so a rail practically parallel to the car leaves the bogie straight.
float RailSign(float value) {
  if (value > kRailLeast) return 1.0f;
  if (value < -kRailLeast) return -1.0f;
  return 0.0f;
}

}  // namespace

namespace Actor {

eChassisRailway::eChassisRailway() = default;

// The partners' records of this car and the locks on the railways lie outside this object, so both
// have to be undone before it goes.
eChassisRailway::~eChassisRailway() {
  UnlinkAll();
  LeaveRails(front_);
  LeaveRails(back_);
}

eChassisRailway* eChassisRailway::From(eResource* resource) { return dynamic_cast<eChassisRailway*>(resource); }
const eChassisRailway* eChassisRailway::From(const eResource* resource) {
  return dynamic_cast<const eChassisRailway*>(resource);
}

// Looks at the actor's current chassis only. Null for an entity that is no actor or whose chassis
// is of another kind, which is how TryLink filters the scene's entities.
eChassisRailway* eChassisRailway::Of(eEntity* entity) {
  auto* actor = dynamic_cast<eActor*>(entity);
  return actor ? From(actor->GetChassis()) : nullptr;
}

tRef<eChassis> eChassisRailway::CreateNew() const { return tRef<eChassis>(new eChassisRailway(), kAdoptRef); }

// Beyond what the base copies, only the locomotive and warming-up flags and the gear are taken
// over. Couplings, pivots and the RailMoving flag stay this chassis' own, because they belong to
// one car's place on the rails.
eResource* eChassisRailway::CopyFrom(const eResource& source, uint32_t flags) {
  eChassisVehicle::CopyFrom(source, flags);
  const eChassisRailway* other = From(&source);
  if (!other || other == this) return this;
  constexpr uint8_t kCopied = RailLocomotive | RailWarmingUp;
  railFlags_ = static_cast<uint8_t>((railFlags_ & ~kCopied) | (other->railFlags_ & kCopied));
  railGear_ = other->railGear_;
  return this;
}

// --- Reading and writing -----------------------------------------------------------------------

void eChassisRailway::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseEnd) {
    eChassisVehicle::Read(phase, reader);
    // Tested after the base has finished its own end phase. The absolute value makes a car running
    // backwards count as moving too.
    if (std::fabs(currentSpeed_) >= kRailLeast) SetRailFlag(RailMoving, true);
    return;
  }
  if (phase != PhaseBlock) {
    eChassisVehicle::Read(phase, reader);
    return;
  }
  // The rail list has to be pushed before the keyword is looked at, and popped before the base
  // reads, so that the base works with its own keywords.
  reader.PushKeywordList(g_railKeywords);
  int32_t keyword = 0;
  if (reader.Peek(eSDLToken::Keyword)) keyword = reader.GetKeywordId();
  if (keyword >= kLocomotive && keyword <= kWarmingup) {
    ReadRailItem(keyword, reader);
    reader.PopKeywordList();
  } else {
    // The base must see the keyword this method has already taken. A keyword of 0 means none was
    // taken, so there is nothing to put back.
    if (keyword != 0) reader.PutBack();
    reader.PopKeywordList();
    eChassisVehicle::Read(phase, reader);
  }
}

void eChassisRailway::ReadRailItem(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case kLocomotive:
      SetRailFlag(RailLocomotive, reader.GetInt() != 0);
      break;
    case kWarmingup:
      SetRailFlag(RailWarmingUp, reader.GetInt() != 0);
      break;
    case kGear: {
      const int32_t gear = reader.GetInt();
      // An out-of-range gear is dropped, not clamped: a saved 2 gives a warning and gear 0, not 1.
      if (gear >= -1 && gear <= 1) {
        railGear_ = gear;
      } else {
        // A chassis can be read before it has an owner, and the warning then names it by its kind.
        const std::string where = owner_ ? Entity::GetDebugName(owner_) : "chassis \"" + kind_.GetText() + "\"";
        Error::WarningFmt(kRailSource, __LINE__, eFormat("%1%: saved gear %2% out of range") << where << gear);
        railGear_ = 0;
      }
      break;
    }
    case kLinks:
      // A later Links block replaces an earlier one. The records made here hold an id and no
      // partner; LockDriverPlaces resolves them once the cars exist.
      links_.clear();
      while (reader.Peek(eSDLToken::Int)) {
        eLink link;
        link.id = static_cast<uint16_t>(reader.GetInt());
        // Remapped while the file is read: a partner that had to take
        // another id in this load is found by that one (the remaps end
        // with the file, before the cars are set up).
        Scene::RemapActorId(link.id);
        links_.push_back(std::move(link));
      }
      break;
    default:
      Error::Report(kRailSource, __LINE__, "unexpected token");
  }
}

// The reference goes to the base alone. The rail items are written whenever they differ from zero
// or empty, whatever the reference holds.
void eChassisRailway::Write(eSDLWriter& writer, const eChassis& reference) const {
  eChassisVehicle::Write(writer, reference);
  writer.PushKeywordList(g_railKeywords);
  const auto item = [&](int32_t keyword, int32_t value) {
    writer.OpenBlock(keyword);
    writer.Stream().WriteInt(value);
    writer << eSDLWriter::EndBlock;
  };
  if (IsLocomotive()) item(kLocomotive, 1);
  if (railGear_ != 0) item(kGear, railGear_);
  if (HasRailFlag(RailWarmingUp)) item(kWarmingup, 1);
  if (!links_.empty() && !(Scene::GetSaveContentFlags() & kRailContentNoLinks)) {
    writer.OpenBlock(kLinks);
    for (const eLink& link : links_) {
      const eEntity* partner = link.partner.Get();
      // A coupling still waiting for its partner is written with the id it was read with, so
      // saving before the set-up does not lose it.
      writer.Stream().WriteInt(partner ? RailActorId(partner) : link.id);
    }
    writer << eSDLWriter::EndBlock;
  }
  writer.PopKeywordList();
}

// --- Bones ---------------------------------------------------------------------------------------

void eChassisRailway::BindBones() {
  // Finds the pivots, wheel guides and couplers in the owner's skeleton. Without a skeleton, or
  // with a bare root, nothing changes and the base is not called either. On a spawned car it also
  // renews the couplings, because their records still hold the bones bound before.
  eSkeleton* root = owner_ ? owner_->GetSkeleton() : nullptr;
  if (!root || root->GetChildren().empty()) return;
  eChassisVehicle::BindBones();
  const Mat34& rootWorld = root->GetWorldMatrix();
  Vec3 middle(0.0f, 0.0f, 0.0f);
  bool both = true;
  for (auto& [pivot, name] : {std::pair<ePivot*, const char*>{&front_, "pivot_front"}, {&back_, "pivot_back"}}) {
    eBone* bone = root->FindBone(eTag(name));
    // The railway and its lock were found from the old bone's place, so they are given up when the
    // bone changes.
    if (pivot->bone != bone) LeaveRails(*pivot);
    pivot->bone = bone;
    pivot->revolute = dynamic_cast<eRevoluteBone*>(bone);
    if (!bone) {
      both = false;
      continue;
    }
    Vec3 local;
    InverseTransformPoint(local, rootWorld, bone->GetWorldMatrix().T);
    // Each pivot adds half its place in root space, which makes the sum their midpoint. Pivots at
    // (6, 0, 1) and (-4, 0, 1) give (1, 0, 1), and rootOffset_ becomes (-1, 0, -1), the way from
    // the midpoint back to the root.
    middle = Vec3(middle.x + local.x * 0.5f, middle.y + local.y * 0.5f, middle.z + local.z * 0.5f);
  }
  // One missing pivot is enough to mark the chassis broken, and PlaceOnGround then leaves the
  // placing to the base.
  if (!both) SetFlag(FlagBroken, true);
  rootOffset_ = both ? Vec3(-middle.x, -middle.y, -middle.z) : Vec3(0.0f, 0.0f, 0.0f);

  wheelGuides_.clear();
  for (const eWheel& wheel : wheels_) {
    if (!wheel.bone) continue;
    const std::string& name = wheel.bone->GetTag().GetText();
    // The point is searched below the wheel's bone, so it turns with the wheel, while the guide
    // may hang anywhere in the skeleton. A wheel lacking either one gets no guide.
    eBone* point = wheel.bone->FindBone(eTag("point_" + name));
    eBone* guide = root->FindBone(eTag("guide_" + name));
    if (point && guide) wheelGuides_.emplace_back(point, guide);
  }

  std::vector<eBone*> candidates;
  root->CollectByPrefix("link", candidates);
  linkBones_.clear();
  static const eTag kLink("link");
  for (eBone* bone : candidates) {
    // The prefix search can also return longer names that begin with "link"; only visible bones
    // tagged exactly "link" are couplers.
    if (bone->GetTag() == kLink && bone->HasFlag(eBone::FlagVisible)) linkBones_.push_back(bone);
  }
  // The volumes are made here because SetCouplerFlag only looks for an existing one and does
  // nothing when there is none.
  for (eBone* bone : linkBones_) (void)CouplerVolume(bone, true);

  if (owner_->HasState(eEntity::StateSpawned)) {
    // TryLink finds this same record through its partner and refills it, so links_ does not grow
    // under the loop. A failed try empties the record, and RemoveGoneLinks drops it afterwards.
    for (eLink& link : links_) {
      eEntity* partner = link.partner.Get();
      if (partner && !TryLink(partner)) Unlink(link);
    }
    RemoveGoneLinks();
  }
}

// Returns the volume already tied to the bone, so repeated calls do not pile up volumes. The
// owner's volume set keeps the new one; the pointer returned is only borrowed.
Entity::eVolume* eChassisRailway::CouplerVolume(eBone* bone, bool create) {
  if (!owner_ || !bone) return nullptr;
  eGameEntityVolumes& set = owner_->GetVolumeSet();
  for (Entity::eVolume* volume : set.Volumes()) {
    if (volume->bone == bone) return volume;
  }
  if (!create) return nullptr;
  auto made = std::make_unique<Entity::eVolume>(bone->GetTag());
  made->GetGeneric().bone = bone->GetTag();
  made->flags = static_cast<uint16_t>(Physics::eVolumeRecord::kContact | Entity::eVolume::kOverlap);
  Entity::eVolume* volume = set.Add(std::move(made));
  if (!volume->GetGeneric().shape) {
    volume->GetGeneric().shape = tRef<TraceVolume::eObject>(new TraceVolume::eSphere(kCouplerRadius), kAdoptRef);
  }
  volume->traceVolume = volume->GetGeneric().shape;
  volume->owner = owner_;
  volume->bone = bone;
  (void)volume->UpdateMatrix();
  return volume;
}

// The overlap bit is on while the coupler is free and off while it is coupled. A null bone or one
// without a volume is passed over.
void eChassisRailway::SetCouplerFlag(eBone* bone, bool on) {
  if (Entity::eVolume* volume = CouplerVolume(bone, false)) {
    volume->flags = static_cast<uint16_t>(on ? (volume->flags | Entity::eVolume::kOverlap)
                                             : (volume->flags & ~Entity::eVolume::kOverlap));
  }
}

void eChassisRailway::RollWheels(float distance) {
  // The wheels roll first because the targets below are read from points that hang on the wheel
  // bones.
  eChassisVehicle::RollWheels(distance);
  for (const auto& [point, guide] : wheelGuides_) {
    Bone::eIkTarget target;
    target.kind = Bone::eIkTarget::Point;
    target.vector = point->GetWorldMatrix().T;
    if (!std::isfinite(target.vector.x) || !std::isfinite(target.vector.y)) continue;
    (void)guide->IK_SolveChain(target, nullptr, 0);
    guide->IK_ChainApply(0);
  }
}

// --- Rails -------------------------------------------------------------------------------------------

Entity::eRailway* eChassisRailway::RailwayOf(const ePivot& pivot) {
  // Null also for a broken railway or one whose active path has no segment, so a caller that gets
  // a railway can use its active segment without a further test.
  Entity::eRailway* railway = Entity::eRailway::Find(pivot.railway.Get());
  if (!railway || railway->IsBroken() || !railway->GetSegment(railway->GetActivePath())) return nullptr;
  return railway;
}

// Looked up afresh from the active path on each call, so it follows a change of path, whereas
// pivot.segment keeps what AttachToRails last recorded.
const Trajectory::eBasic* eChassisRailway::SegmentOf(const ePivot& pivot) {
  const Entity::eRailway* railway = RailwayOf(pivot);
  return railway ? railway->GetSegment(railway->GetActivePath()) : nullptr;
}

bool eChassisRailway::IsOnRails() const { return RailwayOf(front_) && RailwayOf(back_); }

void eChassisRailway::LeaveRails(ePivot& pivot) {
  // Uses Find and not RailwayOf, so that a railway that has broken since the attaching is still
  // unlocked.
  if (Entity::eRailway* railway = Entity::eRailway::Find(pivot.railway.Get())) railway->Lock(false);
  pivot.railway.Reset();
}

eEntity* eChassisRailway::NearestRailway(const Vec2& point, float radius, const eEntity* except, Vec2* nearest) {
  // Distances are compared as squares: a radius of 20 starts at 400, so a railway 15 away (225) is
  // taken and one exactly 20 away is not. On equal distances the earlier one in the registry
  // stays, and `nearest` is left alone when nothing is found.
  float best = radius * radius;
  eEntity* found = nullptr;
  for (Entity::eRailway* railway : Entity::eRailway::GetRegistry()) {
    if (!railway->GetOwner() || railway->GetOwner() == except) continue;
    Vec2 at = point;
    const float d = railway->GetDistance(point, &at);
    if (d < best) {
      best = d;
      found = railway->GetOwner();
      if (nearest) *nearest = at;
    }
  }
  return found;
}

// Drops both pivots' railways and searches again from where the bones stand now, so the skeleton
// must already be at the place in question. A pivot with no railway in reach is left without one,
// and IsOnRails is then false.
void eChassisRailway::AttachToRails() {
  if (!owner_) return;
  if (!owner_->HasState(eEntity::StateSpawned)) UpdateTracks();
  const float reach = IsLocomotive() && HasRailFlag(RailMoving) ? kRailOwnMoveReach : kRailReach;
  for (ePivot* pivot : {&front_, &back_}) {
    // The old railway, segment and position must be read before LeaveRails, which resets the
    // handle that SegmentOf works from.
    const eEntity* before = pivot->railway.Get();
    const Trajectory::eBasic* beforeSegment = SegmentOf(*pivot);
    const float old = pivot->railPosition;
    LeaveRails(*pivot);
    pivot->lastRailMove = 0.0f;
    if (!pivot->bone) {
      SetFlag(FlagBroken, true);
      continue;
    }
    const Vec3& at = pivot->bone->GetWorldMatrix().T;
    Vec2 nearest(at.x, at.y);
    eEntity* found = NearestRailway(Vec2(at.x, at.y), reach, nullptr, &nearest);
    Entity::eRailway* railway = Entity::eRailway::Find(found);
    if (!railway) continue;
    pivot->railway.Set(found);
    // Each pivot takes its own lock, even when both stand on one railway, and LeaveRails gives
    // back one lock per pivot.
    railway->Lock(true);
    const Trajectory::eBasic* segment = railway->GetSegment(railway->GetActivePath());
    pivot->segment = segment;
    if (!segment) continue;
    pivot->railPosition = segment->ParamOf(nearest);
    // Positions can be compared only along the same segment: from 120 to 126.5 is a move of 6.5.
    // After a change of railway or segment the move stays 0.
    if (found == before && segment == beforeSegment) pivot->lastRailMove = pivot->railPosition - old;
  }
}

// Stands the skeleton at the wanted place, lets the pivots find their rails, and builds the
// transform from the two rail points. The result goes into `transform` alone, so the caller has to
// announce it with NotifyTransform. The pivots stay attached to the rails found here, and the
// bogies are turned too.
void eChassisRailway::PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction) {
  eSkeleton* root = owner_ ? owner_->GetSkeleton() : nullptr;
  if (IsBroken() || !root) {
    eChassisVehicle::PlaceOnGround(transform, position, direction);
    return;
  }
  Vec3 wanted = position ? *position : owner_->GetPosition();
  if (!std::isfinite(wanted.x) || !std::isfinite(wanted.y) || !std::isfinite(wanted.z)) wanted = owner_->GetPosition();
  Vec2 heading = heading_;
  if (direction && std::isfinite(direction->x) && std::isfinite(direction->y)) heading = Vec2(direction->x, direction->y);
  // A heading too short to scale, or NaN, is replaced by the x axis; scaling it would give no
  // usable direction.
  if (!(heading.LengthSquared() >= kRailLeast * kRailLeast)) heading = Vec2(1.0f, 0.0f);
  heading.ScaleToLength(1.0f);

  // The skeleton stands at the wanted place for a moment, so the pivots
  // find the rails there.
  const Mat34 saved = owner_->GetWorldMatrix();
  Mat34 trial = Mat34::Identity;
  RailRotation(trial, Vec3(heading.x, heading.y, 0.0f));
  trial.T = wanted;
  root->SetLocalMatrix(trial);
  AttachToRails();
  Vec3 points[2];
  const ePivot* pivots[2] = {&front_, &back_};
  for (int i = 0; i < 2; ++i) {
    const ePivot& pivot = *pivots[i];
    // A pivot on rails is moved onto the track, one off the rails stays under its bone, and a
    // missing bone falls back to the wanted place, so two points always exist.
    if (const Trajectory::eBasic* segment = SegmentOf(pivot)) {
      Vec2 at;
      segment->GetPoint(pivot.railPosition, at);
      points[i] = Vec3(at.x, at.y, 0.0f);
    } else if (pivot.bone) {
      points[i] = pivot.bone->GetWorldMatrix().T;
    } else {
      points[i] = wanted;
    }
    points[i].z = RailHeightAt(points[i]);
  }
  // The trial pose must be undone before leaving, since the car has not really moved yet.
  root->SetLocalMatrix(saved);

  const Vec3 span(points[0].x - points[1].x, points[0].y - points[1].y, points[0].z - points[1].z);
  const Vec3 forward = RailUnit(span, Vec3(heading.x, heading.y, 0.0f));
  Mat34 placed = Mat34::Identity;
  RailRotation(placed, forward);
  const Vec3 middle((points[0].x + points[1].x) * 0.5f, (points[0].y + points[1].y) * 0.5f,
                    (points[0].z + points[1].z) * 0.5f);
  const Vec3 offset = RailTurned(placed, rootOffset_);
  // Rail points (110, 50) and (100, 50) give forward (1, 0, 0) and middle (105, 50). With
  // rootOffset_ (-1, 0, -1) the root lands at (104, 50). The offset's z has no effect, because the
  // next line takes the height of the ground there.
  placed.T = Vec3(middle.x + offset.x, middle.y + offset.y, middle.z + offset.z);
  placed.T.z = RailHeightAt(placed.T);
  transform = placed;

  // The bogies turn with the rails under them.
  for (const ePivot* pivot : pivots) {
    if (!pivot->revolute) continue;
    const Trajectory::eBasic* segment = SegmentOf(*pivot);
    if (!segment) continue;
    Vec2 rail;
    segment->GetDirection(pivot->railPosition, rail);
    Vec2 along(forward.x, forward.y);
    if (!(along.LengthSquared() >= kRailLeast * kRailLeast) || !(rail.LengthSquared() >= kRailLeast * kRailLeast)) {
      continue;
    }
    along.ScaleToLength(1.0f);
    rail.ScaleToLength(1.0f);
    // A segment may run against the car. Turning its direction round keeps the bogie angle within
    // a quarter turn.
    if (rail.x * along.x + rail.y * along.y < 0.0f) rail = Vec2(-rail.x, -rail.y);
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN.
    const float dot = std::clamp(along.x * rail.x + along.y * rail.y, -1.0f, 1.0f);
    // With the car along (1, 0) and the rail along (0.8, 0.6), the dot is 0.8, the angle about
    // 0.644 and the side -1, so the bogie is set to -0.644.
    const float side = RailSign(rail.x * along.y - rail.y * along.x);
    const float value = std::acos(dot) * side;
    if (std::isfinite(value)) pivot->revolute->SetValue(value);
  }
}

// --- Couplings --------------------------------------------------------------------------------------

eChassisRailway::eLink& eChassisRailway::LinkFor(eEntity* partner) {
  // A record with a live partner is preferred, then one waiting by id, and only then is a new one
  // added. Adding may move the vector's storage, so references to this car's other records must
  // not be held across a call that can append.
  for (eLink& link : links_) {
    if (link.partner.Get() == partner) return link;
  }
  // A record read from a saved game names the partner by its id alone.
  for (eLink& link : links_) {
    if (!link.partner && link.id != 0 && link.id == RailActorId(partner)) return link;
  }
  links_.emplace_back();
  return links_.back();
}

// Couples with the first pair of visible couplers within reach, not the nearest pair. Only this
// car is moved; the other stays put. Both cars' records and coupler flags are set together, and on
// false nothing has changed.
bool eChassisRailway::TryLink(eEntity* otherEntity) {
  eChassisRailway* other = Of(otherEntity);
  if (!owner_ || !other || other == this || !other->owner_) return false;
  for (eBone* own : linkBones_) {
    if (!own->HasFlag(eBone::FlagVisible)) continue;
    for (eBone* theirs : other->linkBones_) {
      if (!theirs->HasFlag(eBone::FlagVisible)) continue;
      const Vec3& a = own->GetWorldMatrix().T;
      const Vec3& b = theirs->GetWorldMatrix().T;
      const float dx = b.x - a.x;
      const float dy = b.y - a.y;
      // The gap is measured in plan, so a difference in height does not prevent coupling. Written
      // so that a NaN distance fails.
      if (!(dx * dx + dy * dy < kCouplingReach * kCouplingReach)) continue;
      const Vec3& forward = owner_->GetWorldMatrix().R0;
      const Vec3 direction(forward.x, forward.y, 0.0f);
      // Shifting the car by the gap brings its coupler onto the partner's: couplers at (50, 0) and
      // (53, 1) move a car from (40, 0) to (43, 1). PlaceOnGround then draws it onto the rails.
      const Vec3 at(owner_->GetPosition().x + dx, owner_->GetPosition().y + dy, owner_->GetPosition().z);
      PlaceOnGround(owner_->GetTransform(), &at, &direction);
      owner_->NotifyTransform();
      eLink& mine = LinkFor(otherEntity);
      mine.partner.Set(otherEntity);
      mine.ownBone = tRef<eBone>(own);
      mine.partnerBone = tRef<eBone>(theirs);
      mine.id = RailActorId(otherEntity);
      // This record goes into the partner's list, so adding it cannot invalidate `mine`.
      eLink& back = other->LinkFor(owner_);
      back.partner.Set(owner_);
      back.ownBone = tRef<eBone>(theirs);
      back.partnerBone = tRef<eBone>(own);
      back.id = RailActorId(owner_);
      SetCouplerFlag(own, false);
      other->SetCouplerFlag(theirs, false);
      return true;
    }
  }
  return false;
}

// Frees both couplers and erases the partner's record of this car. The given record is only
// emptied, not erased, so callers can loop over links_ and must clear it up themselves.
void eChassisRailway::Unlink(eLink& link) {
  eEntity* partner = link.partner.Get();
  // A record without its own bone was read but never coupled, so there is no coupler to free and
  // no partner record to erase.
  if (partner && link.ownBone) {
    SetCouplerFlag(link.ownBone.Get(), true);
    if (eChassisRailway* other = Of(partner); other && other != this) {
      other->SetCouplerFlag(link.partnerBone.Get(), true);
      auto& theirs = other->links_;
      for (auto it = theirs.begin(); it != theirs.end(); ++it) {
        if (it->partner.Get() == owner_) {
          theirs.erase(it);
          break;
        }
      }
    }
  }
  link.partner.Reset();
  link.partnerBone = tRef<eBone>();
  link.ownBone = tRef<eBone>();
  link.id = 0;
}

void eChassisRailway::UnlinkAll() {
  // Unlink never touches this car's own list, only the partners'.
  for (eLink& link : links_) Unlink(link);
  links_.clear();
}

// Also drops records still waiting by id, so it must not run before LockDriverPlaces has resolved
// them.
void eChassisRailway::RemoveGoneLinks() {
  links_.erase(std::remove_if(links_.begin(), links_.end(), [](const eLink& link) { return !link.partner; }),
               links_.end());
}

void eChassisRailway::LinkToNeighbours() {
  UnlinkAll();
  if (eScene* scene = Scene::GetCurrent(); scene && owner_) {
    // A copy: coupling moves the car, and nothing may join or leave the
    // scene's list meanwhile, but the walk must not depend on it.
    const std::vector<tRef<eGameEntity>> entities = scene->GetEntities();
    for (const tRef<eGameEntity>& entity : entities) {
      if (entity.Get() == owner_) continue;
      // One coupling is enough: a second success would move the car again, away from the partner
      // it has just joined.
      if (TryLink(entity.Get())) break;
    }
  }
  AttachToRails();
}

// --- Set-up after loading, derailing --------------------------------------------------------------------

void eChassisRailway::LockDriverPlaces() {
  eChassisVehicle::LockDriverPlaces();
  if (!owner_) {
    UpdateWarmEffect();
    return;
  }
  owner_->SetFlag(eGameEntity::FlagContactEvents, true);
  // When the owner's orientation was given, neither the saved couplings nor the placing on the
  // rails run here.
  if (!owner_->HasState(eEntity::StateOrientationGiven)) {
    const eRailSetUpScope settingUp(owner_);
    AttachToRails();
    // Walked by index with the size read anew each time, because other cars add to and erase from
    // this list while they spawn, couple or uncouple.
    for (size_t i = 0; i < links_.size(); ++i) {
      if (links_[i].id == 0 || links_[i].partner) continue;
      const uint16_t id = links_[i].id;
      eActor* partner = Scene::FindActor(id);
      if (!partner) {
        Error::WarningFmt(kRailSource, __LINE__,
                          eFormat("ChassisRailway: can't find entity to link to (0x%x)") << static_cast<int32_t>(id));
        // Zero marks the record for the sweep after the loop; erasing it here would shift the
        // records still to come.
        links_[i].id = 0;
        continue;
      }
      // A partner whose set-up spawned this car couples with it itself.
      if (IsRailSettingUp(partner)) continue;
      if (eChassisRailway* other = Of(partner)) {
        // Of the partner's records pointing back here only the first stays.
        bool first = true;
        auto& theirs = other->links_;
        for (auto it = theirs.begin(); it != theirs.end();) {
          const bool mine = it->partner.Get() == owner_ || (!it->partner && it->id == RailActorId(owner_));
          if (mine && !first) {
            it = theirs.erase(it);
            continue;
          }
          if (mine) first = false;
          ++it;
        }
      }
      if (!partner->HasState(eEntity::StateSpawned)) partner->Spawn();
      if (!TryLink(partner)) Unlink(links_[i]);
    }
    // Of ids 12 (coupled), 40 (no such actor, now 0) and 7 (partner still setting up), only 40
    // goes. The record for 7 must survive so that LinkFor finds it when that partner couples.
    links_.erase(std::remove_if(links_.begin(), links_.end(), [](const eLink& link) { return !link.partner && link.id == 0; }),
                 links_.end());
    // Taken after the couplings, which may have turned the car; the PlaceOnGround call below gets
    // no direction and uses this heading.
    heading_ = Vec2(owner_->GetWorldMatrix().R0.x, owner_->GetWorldMatrix().R0.y);
    if (!(heading_.LengthSquared() >= kRailLeast * kRailLeast)) heading_ = Vec2(1.0f, 0.0f);
    heading_.ScaleToLength(1.0f);
    PlaceOnGround(owner_->GetTransform(), nullptr, nullptr);
    owner_->NotifyTransform();
  }
  UpdateWarmEffect();
}

void eChassisRailway::UpdateWarmEffect() {
  if (!owner_) return;
  Interaction::eInfo info(owner_);
  info.SetName(eTag(HasRailFlag(RailWarmingUp) ? "on" : "off"));
  info.Raise(eTag("warm"));
}

// With `keep` the car is uncoupled and set braking, with no look at the rails. Without it the car
// is put back on the rails if it stands upright enough, and otherwise, or when a pivot finds no
// railway, it is tagged "derailed" and uncoupled.
void eChassisRailway::ResetVelocity(bool keep) {
  if (keep) {
    eChassisVehicle::ResetVelocity(true);
    UnlinkAll();
    currentState_ = StateBraking;
    if (HasFlag(FlagTrackInserted)) RemoveCollisionTrack();
    return;
  }
  eChassisVehicle::ResetVelocity(false);
  if (!owner_) return;
  // The tilt is the angle between the car's up axis and the vertical: up.z 1 gives 0, and up.z 0
  // gives a quarter turn. The clamp keeps rounding from making it NaN.
  const bool upright = std::acos(std::clamp(GetUpAxis().z, -1.0f, 1.0f)) <= kRerailTilt;
  if (upright) {
    const uint8_t saved = railFlags_;
    SetRailFlag(RailMoving, true);
    // With the locomotive flag off, AttachToRails searches with the wide kRailReach, so a
    // locomotive too is given the larger radius here.
    SetRailFlag(RailLocomotive, false);
    if (!(saved & RailLocomotive)) LinkToNeighbours();
    // Read after LinkToNeighbours, which may have moved the car to its partner.
    const Vec3 at = owner_->GetPosition();
    const Vec3 direction(heading_.x, heading_.y, 0.0f);
    PlaceOnGround(owner_->GetTransform(), &at, &direction);
    owner_->NotifyTransform();
    // Puts back just the two borrowed bits and keeps whatever the other flags have become
    // meanwhile.
    railFlags_ = static_cast<uint8_t>((railFlags_ & ~(RailMoving | RailLocomotive)) |
                                      (saved & (RailMoving | RailLocomotive)));
  }
  if (upright && IsOnRails()) return;
  eTags tags = owner_->GetTags();
  static const eTag kDerailed("derailed");
  if (!tags.Contains(kDerailed)) {
    tags.Add(kDerailed);
    owner_->SetTags(tags);
  }
  UnlinkAll();
}

}  // namespace Actor
