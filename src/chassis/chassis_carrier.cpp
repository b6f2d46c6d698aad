/*
 * Registers a chassis under "human_carrier" and keeps two parallel name lists, carrier places and
 * bones, filled by Read and copied by CopyFrom. CollectCarriers turns them into pairs of occupant
 * and bone afresh on each call, so neither PlaceOnGround nor PlaceCarriers works from a stored
 * occupant. Tick runs the tracked chassis first, then compares the skeleton's change counter with
 * seenRevision_ and calls PlaceCarriers only when it differs. PlaceOnGround finds the object's own
 * height and tilt, and UpdateSlope averages the terrain normal over the way ahead.
 */
#include "chassis/chassis_carrier.h"

#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "chassis/chassis_registry.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/placement/placer.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "math/mat34.h"
#include "scene/terrain/territory.h"

namespace {

using Actor::eChassis;
using Actor::eChassisHumanCarrier;

// Lengths and sines below this count as zero, so nothing is divided by them.
constexpr float kCarrierLeast = 0.00001f;
// The slope looks this far ahead (1 m).
constexpr float kSlopeLookAhead = 20.0f;

enum eCarrierKeyword : int32_t { kCarrierPlace = 213, kCarrierBone = 214 };

eSDLKeyword* g_carrierKeywords = nullptr;
const eSDLKeyword g_ckCarrierPlace(g_carrierKeywords, "CarrierPlace", kCarrierPlace);
const eSDLKeyword g_ckCarrierBone(g_carrierKeywords, "CarrierBone", kCarrierBone);

const Actor::eChassisRegistration g_carrierChassis("human_carrier", [] {
  return tRef<eChassis>(new eChassisHumanCarrier(), kAdoptRef);
});

// Without a current territory the ground is a plane at height 0; CarrierNormal matches this with a
// straight up normal.
float CarrierGround(const Vec3& at) { return Scene::GetCurrentTerritory() ? Scene::GetTerrainHeight(at) : 0.0f; }

Vec3 CarrierNormal(const Vec3& at) {
  Vec3 normal(0.0f, 0.0f, 1.0f);
  if (Scene::GetCurrentTerritory()) Scene::GetTerrainNormal(normal, at);
  return normal;
}

float CarrierLength(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The vector turned about the unit axis by the angle of the cosine and
// sine given.
Vec3 CarrierRotated(const Vec3& v, const Vec3& axis, float c, float s) {
  // Rodrigues' formula: v * c + (axis x v) * s + axis * (axis . v) * (1 - c). The axis must have
  // length 1. Turning (1, 0, 0) about z with c = 0 and s = 1 gives (0, 1, 0).
  Vec3 cross;
  cross.SetCross(axis, v);
  const float along = (axis.x * v.x + axis.y * v.y + axis.z * v.z) * (1.0f - c);
  return Vec3(v.x * c + cross.x * s + axis.x * along, v.y * c + cross.y * s + axis.y * along,
              v.z * c + cross.z * s + axis.z * along);
}

// Takes quoted and bare names alike until another token comes. The list is cleared first, so a
// repeated item replaces the earlier names instead of adding to them.
void ReadCarrierNames(eSDLReader& reader, std::vector<eTag>& out) {
  out.clear();
  while (reader.Peek(eSDLToken::String) || reader.Peek(eSDLToken::Ident)) out.emplace_back(reader.GetString());
}

// The bone of the owner by which the occupant is linked to it.
eBone* CarrierPlaceBone(const eGameEntity& occupant) { return occupant.GetLinker().GetParentBone(); }

}  // namespace

namespace Actor {

eChassisHumanCarrier::eChassisHumanCarrier() = default;
eChassisHumanCarrier::~eChassisHumanCarrier() = default;

// Null for a null resource and for one of another type.
eChassisHumanCarrier* eChassisHumanCarrier::From(eResource* resource) {
  return dynamic_cast<eChassisHumanCarrier*>(resource);
}
const eChassisHumanCarrier* eChassisHumanCarrier::From(const eResource* resource) {
  return dynamic_cast<const eChassisHumanCarrier*>(resource);
}

tRef<eChassis> eChassisHumanCarrier::CreateNew() const {
  return tRef<eChassis>(new eChassisHumanCarrier(), kAdoptRef);
}

eResource* eChassisHumanCarrier::CopyFrom(const eResource& source, uint32_t flags) {
  eChassisTrack::CopyFrom(source, flags);
  // A source of another chassis type gives only the tracked part. seenRevision_ is not taken over,
  // as it belongs to the skeleton of this object's own owner.
  if (const eChassisHumanCarrier* other = From(&source); other && other != this) {
    places_ = other->places_;
    bones_ = other->bones_;
  }
  return this;
}

void eChassisHumanCarrier::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eChassisTrack::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_carrierKeywords);
  int32_t keyword = 0;
  if (reader.Peek(eSDLToken::Keyword)) keyword = reader.GetKeywordId();
  if (keyword == kCarrierPlace || keyword == kCarrierBone) {
    ReadCarrierNames(reader, keyword == kCarrierPlace ? places_ : bones_);
    reader.PopKeywordList();
    return;
  }
  // The tracked chassis must see the keyword again, so it goes back to the reader. Zero means that
  // none was taken and there is nothing to return.
  if (keyword != 0) reader.PutBack();
  reader.PopKeywordList();
  eChassisTrack::Read(phase, reader);
}

std::vector<eChassisHumanCarrier::eCarrier> eChassisHumanCarrier::CollectCarriers() const {
  std::vector<eCarrier> out;
  if (!owner_) return out;
  eSkeleton* root = owner_->GetSkeleton();
  // Names pair up by index and the surplus of the longer list is ignored: three places and two
  // bones give at most two pairs. Pairs without an occupant or a bone are left out, so an index in
  // the result need not be the index in the lists.
  const size_t count = std::min(places_.size(), bones_.size());
  for (size_t i = 0; i < count; ++i) {
    Entity::ePlacer::ePlace* place = owner_->GetPlacer().FindPlace(places_[i]);
    eGameEntity* occupant = place ? place->GetOccupant() : nullptr;
    eBone* bone = root ? root->FindBone(bones_[i]) : nullptr;
    if (occupant && bone) out.push_back({occupant, bone});
  }
  return out;
}

// --- Ground and slope --------------------------------------------------------------------------------

void eChassisHumanCarrier::PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction) {
  Vec3 at = position ? *position : (owner_ ? owner_->GetPosition() : transform.T);
  // A position that is not finite falls back to the owner's, or without an owner to the one
  // already in the transform.
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) at = owner_ ? owner_->GetPosition() : transform.T;
  Vec2 heading = heading_;
  if (direction && std::isfinite(direction->x) && std::isfinite(direction->y)) {
    heading = Vec2(direction->x, direction->y);
  }
  // Written as a negated comparison so that a NaN heading also ends up as the x axis.
  if (!(heading.LengthSquared() >= kCarrierLeast * kCarrierLeast)) {
    heading = Vec2(1.0f, 0.0f);
  } else {
    heading.ScaleToLength(1.0f);
  }
  // Upright and facing the heading.
  Vec3 forward(heading.x, heading.y, 0.0f);
  Vec3 up(0.0f, 0.0f, 1.0f);
  Vec3 left(-heading.y, heading.x, 0.0f);
  float height = CarrierGround(at);

  const std::vector<eCarrier> carriers = CollectCarriers();
  // The tilt needs both ends of the line; otherwise the object stays level at the terrain height
  // under its origin.
  if (carriers.size() == 2 && owner_ && CarrierPlaceBone(*carriers[0].occupant) && CarrierPlaceBone(*carriers[1].occupant)) {
    const Mat34& present = owner_->GetWorldMatrix();
    Vec3 points[2];
    float reach[2];
    for (int i = 0; i < 2; ++i) {
      Vec3 local;
      // Each place is taken in the object's present frame and laid out again at the new position
      // and heading, then dropped to the terrain there. This gives the carriers' ground before the
      // object has moved.
      InverseTransformPoint(local, present, CarrierPlaceBone(*carriers[i].occupant)->GetWorldMatrix().T);
      reach[i] = CarrierLength(local);
      points[i] = Vec3(at.x + forward.x * local.x + left.x * local.y, at.y + forward.y * local.x + left.y * local.y,
                       at.z + local.z);
      points[i].z = CarrierGround(points[i]);
    }
    const float h0 = points[0].z;
    const float h1 = points[1].z;
    const float s = reach[0];
    const float t = reach[1];
    // The height at the origin is interpolated by its distance to both places: h0 = 10, h1 = 14, s
    // = 1 and t = 3 give 10 + 1 * 4 / 4 = 11. The test for zero also avoids 0 / 0 when both
    // distances are zero.
    height = s == 0.0f ? h0 : h0 + s * (h1 - h0) / (s + t);
    // The rotation that takes the line's horizontal direction to its full
    // direction: the object tilts about the horizontal across the line only.
    Vec3 full(points[0].x - points[1].x, points[0].y - points[1].y, points[0].z - points[1].z);
    Vec3 flat(full.x, full.y, 0.0f);
    if (CarrierLength(flat) >= kCarrierLeast && CarrierLength(full) >= kCarrierLeast) {
      flat.ScaleToLength(1.0f);
      full.ScaleToLength(1.0f);
      Vec3 axis;
      axis.SetCross(flat, full);
      // The cross product of two unit vectors is as long as the sine of their angle. For a line of
      // 4 along x that rises 3, the sine is 0.6 and the cosine 0.8, and a forward of (1, 0, 0)
      // becomes (0.8, 0, 0.6). A level line has no axis and needs no turn.
      const float sine = CarrierLength(axis);
      if (sine >= kCarrierLeast) {
        axis.ScaleToLength(1.0f);
        const float cosine = std::clamp(flat.x * full.x + flat.y * full.y + flat.z * full.z, -1.0f, 1.0f);
        forward = CarrierRotated(forward, axis, cosine, sine);
        left = CarrierRotated(left, axis, cosine, sine);
        up = CarrierRotated(up, axis, cosine, sine);
      }
    }
  }
  transform.R0 = forward;
  transform.R1 = left;
  transform.R2 = up;
  transform.T = Vec3(at.x, at.y, height);
}

void eChassisHumanCarrier::UpdateSlope() {
  if ((kindFlags_ & KindDontUseSlope) || !owner_) {
    slopeAngle_ = 0.0f;
    slopeHeading_ = 0.0f;
    return;
  }
  const Vec3& at = owner_->GetPosition();
  const Vec3 a = CarrierNormal(at);
  const Vec3 b = CarrierNormal(Vec3(at.x + heading_.x * kSlopeLookAhead, at.y + heading_.y * kSlopeLookAhead, at.z));
  // The sum needs no halving because it is scaled to length 1 below. Normals that cancel out give
  // straight up.
  Vec3 n(a.x + b.x, a.y + b.y, a.z + b.z);
  if (!(n.x * n.x + n.y * n.y + n.z * n.z > 1e-10f)) {
    n = Vec3(0.0f, 0.0f, 1.0f);
  } else {
    n.ScaleToLength(1.0f);
  }
  SetSlopeFromUp(n);
}

// --- The carriers --------------------------------------------------------------------------------------

void eChassisHumanCarrier::Tick() {
  eChassisTrack::Tick();
  // While the owner is simulated the counter is not recorded, so a change made in that time is
  // still answered on a later tick.
  if (!owner_ || IsOwnerSimulated()) return;
  eSkeleton* root = owner_->GetSkeleton();
  if (!root) return;
  const uint32_t revision = root->GetChangeCounter();
  if (revision == seenRevision_) return;
  seenRevision_ = revision;
  PlaceCarriers();
}

void eChassisHumanCarrier::PlaceCarriers() {
  if (!owner_) return;
  const Mat34& world = owner_->GetWorldMatrix();
  const Vec2 h = heading_;
  for (const eCarrier& carrier : CollectCarriers()) {
    eBone* placeBone = CarrierPlaceBone(*carrier.occupant);
    if (!placeBone) continue;
    const Vec3 bone = carrier.bone->GetWorldMatrix().T;
    Vec3 placeLocal;
    Vec3 boneLocal;
    InverseTransformPoint(placeLocal, world, placeBone->GetWorldMatrix().T);
    InverseTransformPoint(boneLocal, world, bone);
    // The offset from bone to place is measured in the object's frame but turned by the heading
    // alone, so the carriers stay upright when the object tilts. With heading (0, 1) an offset of
    // (2, 1) becomes (-1, 2) in the world.
    const Vec3 offset(placeLocal.x - boneLocal.x, placeLocal.y - boneLocal.y, placeLocal.z - boneLocal.z);
    // The chassis places the carrier: the linker must not move it again.
    carrier.occupant->GetLinker().SetFollowing(false);
    Mat34& placed = carrier.occupant->GetTransform();
    placed.R0 = Vec3(h.x, h.y, 0.0f);
    placed.R1 = Vec3(-h.y, h.x, 0.0f);
    placed.R2 = Vec3(0.0f, 0.0f, 1.0f);
    placed.T = Vec3(bone.x + offset.x * h.x - offset.y * h.y, bone.y + offset.x * h.y + offset.y * h.x, bone.z + offset.z);
    // Comes after the axes and the position are all written, so the occupant is not notified of a
    // half-changed matrix.
    carrier.occupant->NotifyTransform();
  }
}

}  // namespace Actor
