/*
 * Moves its owner along the owner's heading, at a set depth below the water level and with speed
 * growing up to a maximum. Read and CopyFrom supply the settings, scaled on reading so that Tick
 * only multiplies by the quant step. Tick updates the speed, works out the next position and has
 * PlaceOnGround write it into the owner's transform, then calls Hit when the terrain there is
 * higher. Hit runs handlers that can remove the owner, so its result tells Tick whether the owner
 * may still be notified.
 */
#include "chassis/chassis_torpedo.h"

#include <algorithm>
#include <cmath>

#include "actor/actor.h"
#include "chassis/chassis_registry.h"
#include "chassis/chassis_water.h"
#include "core/error.h"
#include "core/format.h"
#include "core/quant_control.h"
#include "core/soft_link.h"
#include "entity/entity.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "platform/counted_ref.h"
#include "scene/terrain/territory.h"

namespace {

using Actor::eChassis;
using Actor::eChassisTorpedo;

constexpr const char* kTorpedoSource = "eChassisTorpedo";
constexpr float kTorpedoLeast = 0.00001f;

// Read recognises these ids by the range from kTorpedoMaxSpeed to kTorpedoDepth, so they must stay
// contiguous with those two at the ends.
enum eTorpedoKeyword : int32_t {
  kTorpedoMaxSpeed = 627,
  kTorpedoAcceleration = 628,
  kTorpedoDepth = 629,
};

eSDLKeyword* g_torpedoKeywords = nullptr;
const eSDLKeyword g_tkMaxSpeed(g_torpedoKeywords, "MaxSpeed", kTorpedoMaxSpeed);
const eSDLKeyword g_tkAcceleration(g_torpedoKeywords, "Acceleration", kTorpedoAcceleration);
const eSDLKeyword g_tkDepth(g_torpedoKeywords, "Depth", kTorpedoDepth);

const Actor::eChassisRegistration g_torpedoChassis("torpedo", [] {
  return tRef<eChassis>(new eChassisTorpedo(), kAdoptRef);
});

float TorpedoNotNegative(float value, const char* key, int line) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(value >= 0.0f)) Error::Raise(kTorpedoSource, line, eFormat("torpedo: %1% must not be negative") << key);
  return value;
}

// The level-0 heightmap height under the point: 0 without one.
float TorpedoGroundAt(const Vec3& point) {
  const eTerritory* territory = Scene::GetCurrentTerritory();
  return territory ? territory->GetHeight(point) : 0.0f;
}

}  // namespace

namespace Actor {

eChassisTorpedo::eChassisTorpedo() = default;
eChassisTorpedo::~eChassisTorpedo() = default;

eChassisTorpedo* eChassisTorpedo::From(eResource* resource) { return dynamic_cast<eChassisTorpedo*>(resource); }
const eChassisTorpedo* eChassisTorpedo::From(const eResource* resource) {
  return dynamic_cast<const eChassisTorpedo*>(resource);
}

tRef<eChassis> eChassisTorpedo::CreateNew() const { return tRef<eChassis>(new eChassisTorpedo(), kAdoptRef); }

// A source of another chassis kind gives only its base part. The current speed_ and velocity_ are
// not among the torpedo values copied here.
eResource* eChassisTorpedo::CopyFrom(const eResource& source, uint32_t flags) {
  eChassis::CopyFrom(source, flags);
  const eChassisTorpedo* other = From(&source);
  if (!other || other == this) return this;
  maxSpeed_ = other->maxSpeed_;
  acceleration_ = other->acceleration_;
  depth_ = other->depth_;
  return this;
}

void eChassisTorpedo::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eChassis::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_torpedoKeywords);
  int32_t keyword = 0;
  if (reader.Peek(eSDLToken::Keyword)) keyword = reader.GetKeywordId();
  if (keyword >= kTorpedoMaxSpeed && keyword <= kTorpedoDepth) {
    ReadTorpedoItem(keyword, reader);
    reader.PopKeywordList();
  } else {
    // A keyword that is not the torpedo's goes back to the reader, and the torpedo's list comes
    // off, before the base reads the same token. With 0 nothing was taken, so there is nothing to
    // put back.
    if (keyword != 0) reader.PutBack();
    reader.PopKeywordList();
    eChassis::Read(phase, reader);
  }
}

void eChassisTorpedo::ReadTorpedoItem(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case kTorpedoMaxSpeed:
      // A MaxSpeed of 50 in the text is kept as 1.0.
      maxSpeed_ = TorpedoNotNegative(reader.GetFloat(), "MaxSpeed", __LINE__) * 0.02f;
      break;
    case kTorpedoAcceleration:
      acceleration_ = TorpedoNotNegative(reader.GetFloat(), "Acceleration", __LINE__) * 0.00002f;
      break;
    case kTorpedoDepth:
      depth_ = reader.GetFloat() * 20.0f;
      break;
    default:
      Error::Report(kTorpedoSource, __LINE__, "unexpected token");
  }
}

// --- Running -------------------------------------------------------------------------------------

void eChassisTorpedo::PlaceOnGround(Mat34& transform, const Vec3* position, const Vec3* direction) {
  const Mat34& world = owner_ ? owner_->GetWorldMatrix() : transform;
  const Vec3 at = position ? *position : world.T;
  const Vec3 along = direction ? *direction : world.R0;
  Vec3 forward(along.x, along.y, 0.0f);
  const float length = forward.Length();
  // A vertical or zero direction has no level part to normalise, so x stands in for it. The finite
  // test catches NaN, which the comparison lets through.
  if (length < kTorpedoLeast || !std::isfinite(length)) {
    forward = Vec3(1.0f, 0.0f, 0.0f);
  } else {
    forward = Vec3(forward.x / length, forward.y / length, 0.0f);
  }
  const Vec3 up(0.0f, 0.0f, 1.0f);
  Vec3 left;
  left.SetCross(up, forward);
  transform.R0 = forward;
  transform.R1 = left;
  transform.R2 = up;
  transform.T = at;
}

void eChassisTorpedo::Tick() {
  if (!owner_) return;
  const float q = static_cast<float>(Core::GetQuantControl().GetQuantStep());
  // With acceleration_ 0.001 and a step of 50, each tick adds 0.05 until maxSpeed_ caps it.
  speed_ = std::min(speed_ + acceleration_ * q, maxSpeed_);
  const Vec3& forward = owner_->GetWorldMatrix().R0;
  velocity_ = Vec3(forward.x * speed_, forward.y * speed_, forward.z * speed_);
  const Vec3& at = owner_->GetPosition();
  Vec3 next(at.x + velocity_.x * q, at.y + velocity_.y * q, at.z + velocity_.z * q);
  // Replaces the height the step gave: a water level of 100 and a depth_ of 30 put the torpedo at
  // 70, whatever its pitch.
  next.z = GetWaterLevel() - depth_;
  if (!std::isfinite(next.x) || !std::isfinite(next.y) || !std::isfinite(next.z)) return;
  PlaceOnGround(owner_->GetTransform(), &next, nullptr);
  // The transform is already written when the handlers run. An owner that survives the hit is
  // still notified of its move.
  if (TorpedoGroundAt(next) > next.z && !Hit(next)) return;
  owner_->NotifyTransform();
}

// Returns whether the owner still exists after the handlers.
bool eChassisTorpedo::Hit(const Vec3& position) {
  // The handlers may remove the torpedo: this chassis and its owner are
  // held, and the owner asked for again, across them.
  const tRef<eChassis> self(this);
  SoftLink<eEntity> owner(owner_);
  Interaction::eInfo hit(owner_);
  hit.SetData(speed_);
  hit.RunHandler(owner_->GetImpactHandler());
  // The terrain effect below uses owner_, so it is skipped once the impact handler has removed the
  // owner.
  if (!owner.Get()) return false;
  Interaction::eInfo effect(owner_);
  effect.SetPosition(position);
  effect.SetEffector(owner_);
  Physics::InteractionCalls().applyTerrainEffect(kTerrainHit, effect);
  return owner.Get() != nullptr;
}

}  // namespace Actor
