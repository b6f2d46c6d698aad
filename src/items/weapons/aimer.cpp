#include "items/weapons/aimer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "geometry/interaction_info.h"
#include "items/item.h"
#include "items/services.h"
#include "items/weapons/shooter.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"
#include "scene/actor_services.h"
#include "scene/players.h"
#include "scene/terrain/line_trace.h"

namespace Actor::Weapon {

namespace {

// The line-trace flag words of the line of fire.
constexpr uint32_t kStrictLine = 1076738;
constexpr uint32_t kLooseLine = 1601026;
// The actor flag of a fighting side (it is also operatable).
constexpr uint32_t kSideFlag = 0x100;
constexpr float kPi = 3.1415927f;
// A path passing this near the aim point hits (half a metre).
constexpr float kNearMiss = 10.0f;

float AimLength(const Vec3& v) { return std::sqrt(DotProduct(v, v)); }

Vec3 UnitOr(const Vec3& v, const Vec3& fallback) {
  const float length = AimLength(v);
  if (!(length > 0.00001f)) return fallback;
  return Vec3(v.x / length, v.y / length, v.z / length);
}

bool IsBulletOrFlame(const eStuffWeapon* stuff) {
  static const eTag bullet("weapon_bullet");
  static const eTag flame("weapon_flame");
  return stuff && (stuff->GetKind() == bullet || stuff->GetKind() == flame);
}

}  // namespace

eAimer::~eAimer() {
  SetFollowMode(false);
  if (locked_) {
    const eGameEntity* actor = weapon_ ? weapon_->GetActor() : nullptr;
    ERROR_WARNING_FMT(eFormat("aimer chain in '%1%' still locked") << (actor ? actor->GetDescName() : std::string()));
    LockChain(false);
  }
}

// --- Bones ----------------------------------------------------------------------------------

void eAimer::SetupBones() {
  eGameEntity* actor = weapon_ ? weapon_->GetActor() : nullptr;
  eSkeleton* skeleton = actor ? actor->GetSkeleton() : nullptr;
  if (!skeleton) return;
  if (locked_) LockChain(false);
  const ePlace* place = weapon_->GetPlace();
  eTag foresight = place ? place->GetForesight() : eTag();
  if (foresight.IsEmpty() && weapon_->GetStuff()) foresight = weapon_->GetStuff()->GetForesight();
  foresight_ = foresight;
  aimBone_ = foresight.IsEmpty() ? nullptr : skeleton->FindBone(foresight);
  chainRoot_ = nullptr;
  if (aimBone_) {
    eBone* top = aimBone_->IK_ChainTop();
    chainRoot_ = top && top->HasFlag(eBone::FlagParametric) ? top : nullptr;
    velocity_ = Vec3();
    lastPosition_ = Vec3();
    lastVelocity_ = Vec3();
    history_.clear();
    historyStart_ = 0;
  }
  linkBone_ = place && !place->GetLinkBone().IsEmpty() ? skeleton->FindBone(place->GetLinkBone()) : nullptr;
}

Vec3 eAimer::GetAimPosition() const { return aimBone_ ? aimBone_->GetWorldMatrix().T : Vec3(); }

Vec3 eAimer::GetAimAxis() const { return aimBone_ ? aimBone_->GetWorldMatrix().R0 : Vec3(1.0f, 0.0f, 0.0f); }

Vec3 eAimer::GetChainBase() const {
  if (chainRoot_) return chainRoot_->GetWorldMatrix().T;
  return GetAimPosition();
}

bool eAimer::IsRotationPending() const {
  const auto* joint = dynamic_cast<const eRevoluteBone*>(rotationBone_);
  return joint && std::fabs(joint->GetTarget() - joint->GetValue()) > 0.00001f;
}

void eAimer::LockChain(bool on) {
  if (on == locked_) return;
  if (aimBone_) {
    if (on) {
      const int16_t slot = weapon_ ? weapon_->GetSlot() : 0;
      aimBone_->IK_ClaimChain(this, static_cast<uint32_t>(std::max<int16_t>(slot, 0)));
    } else {
      aimBone_->IK_ReleaseChain(this);
    }
  }
  locked_ = on;
}

void eAimer::Reset(int32_t how) {
  if (how == 2) SetFollowMode(false);
  LockChain(false);
  state_ = 2;
  waiting_ = false;
}

void eAimer::Restart() { LockChain(true); }

eAimerLive eAimer::GetLive() const {
  eAimerLive live;
  const int32_t now = Core::GetTime();
  live.state = state_;
  live.settleIn = static_cast<int32_t>(static_cast<uint32_t>(settleDeadline_) - static_cast<uint32_t>(now));
  live.waiting = waiting_;
  live.locked = locked_;
  live.velocity = velocity_;
  live.lastPosition = lastPosition_;
  live.lastVelocity = lastVelocity_;
  for (size_t i = historyStart_; i < history_.size(); ++i) {
    live.history.push_back({static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(history_[i].time)),
                            history_[i].area});
  }
  return live;
}

void eAimer::SetLive(const eAimerLive& live) {
  const int32_t now = Core::GetTime();
  state_ = live.state;
  settleDeadline_ = static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(live.settleIn));
  waiting_ = live.waiting;
  velocity_ = live.velocity;
  lastPosition_ = live.lastPosition;
  lastVelocity_ = live.lastVelocity;
  history_.clear();
  historyStart_ = 0;
  for (const eAimerLive::eSample& sample : live.history) {
    history_.push_back({static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(sample.age)), sample.area});
  }
  LockChain(live.locked);
}

// --- Motion ---------------------------------------------------------------------------------

void eAimer::TrackMotion() {
  if (!aimBone_) return;
  const Vec3 position = GetAimPosition();
  const int32_t now = Core::GetTime();
  Vec3 velocity;
  const bool none = historyStart_ == history_.size();
  eSample sample{now, Vec3()};
  if (!none) {
    // A second sample in the same millisecond has no velocity to give (and
    // would pile up while time stands still): the next one spans the motion.
    const int32_t dt = now - history_.back().time;
    if (dt <= 0) return;
    const Vec3 moved = Difference(position, lastPosition_);
    velocity =
        Vec3(moved.x / static_cast<float>(dt), moved.y / static_cast<float>(dt), moved.z / static_cast<float>(dt));
    const float half = 0.5f * static_cast<float>(dt);
    sample.area = Vec3(half * (velocity.x + lastVelocity_.x), half * (velocity.y + lastVelocity_.y),
                       half * (velocity.z + lastVelocity_.z));
  }
  history_.push_back(sample);
  lastVelocity_ = velocity;
  if (none) {
    velocity_ = velocity;
  } else {
    // The trapezoids summed in order (the first sample's lies before the
    // history). Their spans add up to the time since the first sample:
    // each is the time since the sample before it, and times only rise.
    Vec3 sum;
    for (size_t i = historyStart_ + 1; i < history_.size(); ++i) {
      sum.x += history_[i].area.x;
      sum.y += history_[i].area.y;
      sum.z += history_[i].area.z;
    }
    const int32_t covered = now - history_[historyStart_].time;
    const float span = static_cast<float>(std::max(covered, 1));
    velocity_ = Vec3(sum.x / span, sum.y / span, sum.z / span);
  }
  lastPosition_ = position;
  // Samples too old leave the front by moving its start; the vector drops
  // them in one go once they are as many as a few quants' worth, instead of
  // moving the rest down for every sample.
  while (historyStart_ < history_.size() && now - history_[historyStart_].time > kHistoryMs) ++historyStart_;
  if (historyStart_ == history_.size()) {
    history_.clear();
    historyStart_ = 0;
  } else if (historyStart_ >= kHistoryDropped) {
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(historyStart_));
    historyStart_ = 0;
  }
}

// --- Aiming ---------------------------------------------------------------------------------

Vec3 eAimer::Lead(const Vec3& aimPoint, const Vec3& velocity) const {
  (void)aimPoint;
  (void)velocity;
  return Vec3();
}

namespace {

// The velocity of the target's actor (units per ms); none for a point.
Vec3 AimTargetVelocity(const eTarget& target) {
  eEntity* entity = target.GetActor() ? ::Scene::ActorCalls().toEntity(target.GetActor()) : nullptr;
  if (!entity || !(entity->GetKind() & eEntity::KindGameEntity)) return Vec3();
  return ActorCalls().getVelocity(static_cast<const eGameEntity*>(entity));
}

// Whether the target's entity type carries the tag "vehicle": manual aiming
// leads vehicles only with aim assist, anything else always.
bool AimTargetIsVehicle(const eTarget& target) {
  static const eTag vehicle("vehicle");
  eEntity* entity = target.GetActor() ? ::Scene::ActorCalls().toEntity(target.GetActor()) : nullptr;
  if (!entity || !(entity->GetKind() & eEntity::KindGameEntity)) return false;
  const eGameEntity::eGeneric* generic = static_cast<const eGameEntity*>(entity)->GetGeneric();
  return generic && generic->props.Contains(vehicle);
}

}  // namespace

Vec3 TurnAsIfFacing(const Vec3& point, const Vec3& position, const Vec3& forward) {
  const float dx = point.x - position.x, dy = point.y - position.y;
  float angle = std::atan2(dy, dx) - std::atan2(forward.y, forward.x);
  if (angle > kPi) angle -= 2.0f * kPi;
  if (angle < -kPi) angle += 2.0f * kPi;
  // Turned back by the angle the chassis has still to turn.
  const float c = std::cos(-angle), s = std::sin(-angle);
  return Vec3(position.x + dx * c - dy * s, position.y + dx * s + dy * c, point.z);
}

float eAimer::SolveTowards(const eTarget& target, bool& flag, int32_t applyMode, bool chassisTurn) {
  const bool apply = applyMode == 1;
  Vec3 point = target.GetAimPoint();
  eGameEntity* actor = weapon_->GetActor();
  if (apply && target.GetKind() == eTarget::kEntity && target.GetActor()) {
    const float draw = Core::RandomUnit();
    const eWeaponry* weaponry = weapon_->GetPlace() ? weapon_->GetPlace()->GetWeaponry() : nullptr;
    const bool manual = weaponry && (weaponry->GetFlags() & eWeaponry::FlagManualAiming);
    if (draw > 0.65f && (!manual || ActorCalls().isAimAssistOn() || !AimTargetIsVehicle(target))) {
      const Vec3 lead = Lead(point, AimTargetVelocity(target));
      point = Vec3(point.x + lead.x, point.y + lead.y, point.z + lead.z);
    }
  }
  // While the whole actor turns for this weapon, the chain aims as if the
  // actor already faced the point.
  if (chassisTurn && actor) point = TurnAsIfFacing(point, actor->GetPosition(), actor->GetWorldMatrix().R0);
  eBone* bone = WorkingAimBone();
  const Vec3 bonePosition = bone->GetWorldMatrix().T;
  const float dx = point.x - bonePosition.x, dy = point.y - bonePosition.y;
  closeMode_ = std::sqrt(dx * dx + dy * dy) < kCloseDistance && IsBulletOrFlame(weapon_->GetStuff());
  Bone::eIkTarget goal;
  if (closeMode_) {
    goal.kind = Bone::eIkTarget::AimPoint;
    goal.vector = point;
    iterations_ = 1;
  } else {
    Vec3 direction;
    eBone* top = bone->IK_ChainTop();
    const Vec3 chainBase = top && top->HasFlag(eBone::FlagParametric) ? top->GetWorldMatrix().T : bonePosition;
    (void)SolveDirection(direction, point, target, chainBase, bonePosition);
    goal.kind = Bone::eIkTarget::Direction;
    goal.vector = direction;
    const ePlace* place = weapon_->GetPlace();
    iterations_ = place && place->Has(ePlace::FlagSequentialAim) ? 2 : 1;
  }
  goal_ = goal.vector;
  // The flag: in the solved pose a joint's limit still holds the chain off
  // its goal by the tolerance or more. A chain that is moved afterwards
  // solves aside when it can (its bones untouched until the step); else
  // it is solved in place, measured and put back.
  float solvedCosine;
  Mat34 solvedWorld;
  // The direction goal's unit vector, once for both errors.
  const Vec3 unitGoal = closeMode_ ? Vec3() : eBone::IK_AimUnit(goal.vector);
  if (applyMode >= 0 && bone->IK_SolveChainAside(goal, this, 0, iterations_, solvedWorld)) {
    solvedCosine = CosineAt(solvedWorld, unitGoal, point);
  } else {
    bone->IK_SaveChain();
    (void)bone->IK_SolveChain(goal, this, 0, iterations_);
    solvedCosine = CosineTowards(bone, unitGoal, point);
    bone->IK_MarkChainPose();
    bone->IK_RestoreChain();
  }
  const eStuffWeapon* stuff = weapon_->GetStuff();
  flag = stuff && !WithinTolerance(solvedCosine, stuff->GetAimingTolerance());
  if (applyMode >= 0) bone->IK_ChainApply(applyMode);
  // A chain that stepped all the way onto its solution stands as it stood
  // for the error just taken: the same world transforms, the same error.
  if (bone->IK_ChainAtMarkedPose()) return solvedCosine;
  return CosineTowards(bone, unitGoal, point);
}

float eAimer::CosineTowards(eBone* bone, const Vec3& unitGoal, const Vec3& point) const {
  return CosineAt(bone->GetWorldMatrix(), unitGoal, point);
}

float eAimer::CosineAt(const Mat34& world, const Vec3& unitGoal, const Vec3& point) const {
  if (closeMode_) {
    const Vec3 axis = UnitOr(world.R0, Vec3(1.0f, 0.0f, 0.0f));
    const Vec3 to = UnitOr(Difference(point, world.T), axis);
    return std::clamp(DotProduct(axis, to), -1.0f, 1.0f);
  }
  return eBone::IK_AimCosineAlong(world, unitGoal);
}

bool AngleBelow(float cosine, float limit, eAngleBounds& bounds) {
  if (!bounds.set || std::memcmp(&bounds.limit, &limit, sizeof(float)) != 0) {
    // The arc cosine of a float is within a few millionths of a radian of
    // the true angle: bounds a ten-thousandth inside and outside the limit
    // leave no cosine between them whose answer they could get wrong.
    constexpr double kMargin = 0.0001;
    const double kHalfTurn = 3.141592653589793;
    bounds.set = true;
    bounds.limit = limit;
    bounds.usable = limit > kMargin && limit < kHalfTurn - kMargin;
    if (bounds.usable) {
      bounds.surelyBelow = std::cos(static_cast<double>(limit) - kMargin);
      bounds.surelyNot = std::cos(static_cast<double>(limit) + kMargin);
    }
  }
  if (bounds.usable) {
    if (cosine >= bounds.surelyBelow) return true;
    if (cosine <= bounds.surelyNot) return false;
  }
  return std::acos(cosine) < limit;
}

int32_t eAimer::Update() {
  waiting_ = false;
  if (!weapon_ || !aimBone_) return StateAiming;
  eGameEntity* actor = weapon_->GetActor();
  const eStuffWeapon* stuff = weapon_->GetStuff();
  eActorCalls& calls = ActorCalls();
  if (!follow_ && actor && stuff) {
    static const eTag none("none");
    const eTag& aim = stuff->GetStates().aim;
    if (!calls.fsmRequest(actor, 1, aim.IsEmpty() ? none : aim, "none")) return StateAiming;
  }
  const bool chassisTurn = actor && calls.isChassisTurningFor(actor, weapon_);
  bool flag = false;
  const float cosine = SolveTowards(weapon_->GetTarget(), flag, 1, chassisTurn);
  const ePlace* place = weapon_->GetPlace();
  if (follow_ && copy_) {
    // The real chain follows the joints the copy was aimed with.
    eSkeleton* skeleton = actor ? actor->GetSkeleton() : nullptr;
    if (skeleton) CopyJointValues(*copy_, *skeleton);
    if (place && place->IsTurning() && IsRotationPending()) return StateRotate;
  }
  const float tolerance = stuff ? stuff->GetAimingTolerance() : 0.0f;
  if (WithinTolerance(cosine, tolerance)) {
    if (Core::GetTime() < settleDeadline_) {
      waiting_ = true;
      return StateAiming;
    }
    if (chassisTurn) return StateAiming;
    return flag ? StateAimedFlag : StateAimed;
  }
  float relax = stuff ? stuff->GetRelaxationTime().center : 0.0f;
  if (stuff && stuff->GetRelaxationTime().spread != 0.0f) {
    relax += Core::RandomSigned() * stuff->GetRelaxationTime().spread;
  }
  // No relaxation (the usual case) is no time at all.
  settleDeadline_ = Core::GetTime() + (relax == 0.0f ? 0 : Core::SecondsToMs(relax));
  if (place && place->IsTurning() && IsRotationPending()) return StateRotate;
  return flag ? StateAimingFlag : StateAiming;
}

// --- The line of fire -----------------------------------------------------------------------

bool eAimer::IsLineOfFireBlocked(bool strict) const {
  if (!aimBone_ || !weapon_) return false;
  // In follow mode the line is the one of the aimed copy.
  eBone* aim = WorkingAimBone();
  eBone* linkBone = linkBone_;
  if (aim != aimBone_ && linkBone_) linkBone = copy_->FindBone(weapon_->GetPlace()->GetLinkBone());
  const Vec3 end = aim->GetWorldMatrix().T;
  Vec3 start;
  eBone* parent = aim->GetParent();
  if (!linkBone) {
    start = parent ? parent->GetWorldMatrix().T : end;
  } else if (weapon_->IsThrowing()) {
    start = aim->GetRoot()->GetWorldMatrix().T;
    start.z = end.z;
  } else {
    // The point of the aim axis nearest to the link bone.
    const Vec3 axis = UnitOr(aim->GetWorldMatrix().R0, Vec3(1.0f, 0.0f, 0.0f));
    const Vec3 link = linkBone->GetWorldMatrix().T;
    const float along = DotProduct(Difference(link, end), axis);
    start = Vec3(end.x + axis.x * along, end.y + axis.y * along, end.z + axis.z * along);
  }
  Scene::eLineTrace trace(strict ? kStrictLine : kLooseLine, weapon_->GetActor(), 0);
  trace.SetSegment(start, end);
  std::vector<Scene::eTraceHit> hits;
  if (!trace.Run(&hits) || hits.empty()) return false;
  if (!strict) return true;
  const Scene::eTraceHit& hit = hits.front();
  if (hits.size() == 1 && hit.kind == Scene::eTraceHit::kEntityVolume && hit.volume && hit.entity &&
      (hit.volume->flags & Entity::eVolume::kWindow)) {
    static const eTag breakWindow("break_window");
    Interaction::eInfo info(hit.entity);
    info.Raise(breakWindow);
    return false;
  }
  return true;
}

// --- Holding back -------------------------------------------------------------------------

namespace {

// The text of the hold-back requests, withdrawn by its identity.
const char* const kHoldBackText = "hold-back";
// A line blocked (or free again) this long changes the hold.
constexpr int32_t kHoldBackMs = 200;

}  // namespace

void CopyJointValues(eBone& from, eBone& to) {
  for (const tRef<eBone>& child : from.GetChildren()) {
    eBone* bone = child.Get();
    if (bone->HasFlag(eBone::FlagParametric)) {
      eBone* namesake = to.FindBone(eTag(bone->GetName()));
      if (auto* single = dynamic_cast<eSingleParameterIkBone*>(bone)) {
        if (auto* target = dynamic_cast<eSingleParameterIkBone*>(namesake)) {
          target->SetValueAndInvalidate(single->GetValue());
        }
      } else if (auto* socket = dynamic_cast<eSocketBone*>(bone)) {
        if (auto* target = dynamic_cast<eSocketBone*>(namesake)) target->SetValueAndInvalidate(socket->GetValue());
      }
    }
    CopyJointValues(*bone, to);
  }
}

void eAimer::SetFollowMode(bool on) {
  if (on == follow_) return;
  eGameEntity* actor = weapon_ ? weapon_->GetActor() : nullptr;
  if (on) {
    eSkeleton* skeleton = actor ? actor->GetSkeleton() : nullptr;
    if (!skeleton) return;
    const tRef<eResource> copy = skeleton->Instance(eResource::CopyFlag);
    copy_ = tRef<eSkeleton>(static_cast<eSkeleton*>(copy.Get()));
    copy_->SetLocalMatrix(skeleton->GetWorldMatrix());
    followBone_ = foresight_.IsEmpty() ? nullptr : copy_->FindBone(foresight_);
    follow_ = true;
    return;
  }
  follow_ = false;
  followBone_ = nullptr;
  copy_.Reset();
  if (actor) ActorCalls().fsmCancel(actor, kHoldBackText);
}

void eAimer::UpdateHoldBack() {
  eGameEntity* actor = weapon_ ? weapon_->GetActor() : nullptr;
  eSkeleton* skeleton = actor ? actor->GetSkeleton() : nullptr;
  if (!skeleton || !aimBone_) return;
  static const eTag holdBack("hold-back");
  static const eTag stopHoldBack("stop-hold-back");
  eActorCalls& fsm = ActorCalls();
  if (follow_ && copy_) copy_->SetLocalMatrix(skeleton->GetWorldMatrix());
  if (holdingBack_) {
    if (fsm.fsmRequest(actor, 3, holdBack, kHoldBackText)) holdingBack_ = false;
    return;
  }
  if (stopping_) {
    if (fsm.fsmRequest(actor, 1, stopHoldBack, kHoldBackText)) stopping_ = false;
    return;
  }
  const int32_t quant = Core::GetQuantControl().GetQuantStep();
  if (follow_) {
    if (IsLineOfFireBlocked(false)) {
      holdTimer_ = 0;
      if (!fsm.fsmRequest(actor, 3, holdBack, kHoldBackText)) SetFollowMode(false);
      return;
    }
    holdTimer_ += quant;
    if (holdTimer_ > kHoldBackMs) {
      holdTimer_ = 0;
      stopping_ = true;
      SetFollowMode(false);
    }
    return;
  }
  if (armed_) {
    if (fsm.fsmRequest(actor, 3, stopHoldBack, kHoldBackText)) armed_ = false;
    if (IsLineOfFireBlocked(false)) {
      holdTimer_ = 0;
      holdingBack_ = true;
      SetFollowMode(true);
    }
    return;
  }
  static const eTag none("none");
  const eStuffWeapon* stuff = weapon_->GetStuff();
  const eTag& aim = stuff && !stuff->GetStates().aim.IsEmpty() ? stuff->GetStates().aim : none;
  if (!fsm.fsmRequest(actor, 3, aim, kHoldBackText) || fsm.fsmRequest(actor, 3, holdBack, kHoldBackText)) return;
  if (!IsLineOfFireBlocked(true)) {
    holdTimer_ = 0;
    return;
  }
  holdTimer_ += quant;
  if (holdTimer_ > kHoldBackMs) {
    holdTimer_ = 0;
    holdingBack_ = true;
    SetFollowMode(true);
  }
}

// --- Predicted shots ------------------------------------------------------------------------

int32_t eAimer::TestShot(const eTarget& target, uint32_t flags, float* angle, Scene::eTraceHit* hit) {
  if (!aimBone_ || !weapon_) return ShotNoBone;
  // The chain is solved and not applied: the real bones keep their pose.
  bool flag = false;
  const float cosine = SolveTowards(target, flag, -1);
  if (angle) *angle = std::acos(cosine);
  if (flag) return ShotOutOfReach;
  // The shot is the one the solved aim would fire: the chain stands on its
  // solution while the line of fire and the path are judged, and its real
  // pose is put back afterwards (a turret that has not turned yet still
  // finds the target it can turn to).
  eBone* bone = WorkingAimBone();
  bone->IK_SaveChain();
  bone->IK_ChainApply(0);
  const int32_t result = ClassifyShot(target, flags, hit);
  bone->IK_RestoreChain();
  return result;
}

bool eAimer::CanReach(const eTarget& target) {
  if (!aimBone_ || !weapon_) return false;
  bool flag = false;
  (void)SolveTowards(target, flag, -1);
  return !flag;
}

int32_t eAimer::ClassifyShot(const eTarget& target, uint32_t flags, Scene::eTraceHit* hit) const {
  if (!weapon_) return ShotNoBone;
  if (IsLineOfFireBlocked(false)) return ShotBlocked;
  std::vector<Vec3> path;
  eShooter* shooter = weapon_->GetShooter();
  const bool pathHits = shooter && shooter->PredictPath(path, flags | 0x80800u);
  // The prediction gives the points of the path; what it passes through is
  // found by tracing its legs as the line of fire is traced.
  std::vector<Scene::eTraceHit> hits;
  for (size_t i = 1; i < path.size(); ++i) {
    std::vector<Scene::eTraceHit> leg;
    Scene::eLineTrace trace(kLooseLine, weapon_->GetActor(), 0);
    trace.SetSegment(path[i - 1], path[i]);
    if (trace.Run(&leg)) hits.insert(hits.end(), leg.begin(), leg.end());
  }
  const eActor* targetActor = target.GetKind() == eTarget::kEntity ? target.GetActor() : nullptr;
  eGameEntity* owner = weapon_->GetActor();
  const eActor* shooterActor = owner ? ::Scene::ActorCalls().fromEntity(owner) : nullptr;
  bool targetHit = false;
  for (const Scene::eTraceHit& h : hits) {
    const eActor* actor = h.entity ? ::Scene::ActorCalls().fromEntity(h.entity) : nullptr;
    if (!actor) continue;
    if (actor == targetActor) targetHit = true;
    // Actors of a fighting side on the shooter's own side: the shot would
    // strike a friend before anything else is decided.
    if (shooterActor && (::Scene::ActorCalls().getFlags(actor) & kSideFlag) &&
        ::Scene::GetEntityRelation(shooterActor, actor, false) == 2) {
      return actor == targetActor ? ShotHits : ShotFriendlyFire;
    }
  }
  if (targetHit) return ShotHits;
  const Vec3 aim = target.GetAimPoint();
  for (size_t i = 1; i < path.size(); ++i) {
    // The distance from the aim point to the leg.
    const Vec3 a = path[i - 1];
    const Vec3 ab = Difference(path[i], a);
    const float length2 = DotProduct(ab, ab);
    float t = length2 > 0.0f ? DotProduct(Difference(aim, a), ab) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const Vec3 nearest(a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t);
    if (AimLength(Difference(aim, nearest)) < kNearMiss) return ShotHits;
  }
  if (!pathHits && hits.empty()) return ShotMisses;
  if (hit && !hits.empty()) *hit = hits.back();
  return ShotBlocked;
}

}  // namespace Actor::Weapon
