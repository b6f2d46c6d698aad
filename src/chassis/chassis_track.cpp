/*
 * Turns routes into drivable paths for a vehicle on tracks, then moves it along them, or by its
 * command keys, one quant at a time. Orders and keys share the same state: the heading, the speed
 * measured along the gear direction, and the angular speed, which belongs to pivoting and is
 * zeroed as soon as the vehicle drives. Travel ends in MoveTo with a new point and heading, pivots
 * in TurnInPlace with an angle. The roller and the tow are followed after the drive step, since
 * they read where the vehicle ended up.
 */
#include "chassis/chassis_track.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "actor/actor.h"
#include "actor/components.h"
#include "actor/rotate_order.h"
#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "chassis/chassis_registry.h"
#include "chassis/track_marks.h"
#include "chassis/trajectory_fitter.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "pather/path_metrics.h"
#include "pather/two_point_candidates.h"
#include "pather/unit.h"
#include "scene/terrain/territory.h"

namespace {

using Actor::eChassis;
using Actor::eChassisTrack;

constexpr float kTrackLeast = 0.00001f;
// Radians, about 0.29 degrees: a pivot this close to its target counts as finished.
constexpr float kTrackFacing = 0.005f;
constexpr float kTrackPi = 3.14159265358979f;
// Units to metres in the path price.
constexpr float kUnitsToMetres = 0.05f;

const Actor::eChassisRegistration g_trackChassis("track", [] {
  return tRef<eChassis>(new eChassisTrack(), kAdoptRef);
});

// In milliseconds, so speeds here are units per millisecond and accelerations units (or radians)
// per millisecond squared.
float TrackQuant() { return static_cast<float>(Core::GetQuantControl().GetQuantStep()); }

float TrackSign(float value) {
  if (value > kTrackLeast) return 1.0f;
  if (value < -kTrackLeast) return -1.0f;
  return 0.0f;
}

// The signed angle from one direction to another in (-pi, pi].
float TrackSignedAngle(const Vec2& from, const Vec2& to) {
  // Cross and dot product give the angle without normalising either vector: from (1, 0) to (0, 1)
  // they are 1 and 0, so +pi/2.
  float angle = std::atan2(from.x * to.y - from.y * to.x, from.x * to.x + from.y * to.y);
  // An exact about-turn can come out as -pi; folding it to +pi gives it one sign.
  if (angle <= -kTrackPi) angle += 2.0f * kTrackPi;
  return angle;
}

// An angular speed moved toward 0 by the step, never past it.
float TrackTowardZero(float speed, float step) {
  // With a speed of 0.3 and a step of 0.5 neither branch applies and the result is 0, not -0.2.
  if (speed > step) return speed - step;
  if (speed < -step) return speed + step;
  return 0.0f;
}

float TrackDistance(const Vec3& a, const Vec3& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  const float dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Exact on purpose: the tow is skipped only when neither hook has moved at all.
bool SameTowPoint(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A component the actor does not have counts as not intact, the same as a broken one.
bool TrackIntact(const eActor& actor, const char* name) {
  const Actor::eComponent* component = actor.GetComponents().Find(eTag(name));
  return component && !component->IsBroken();
}

}  // namespace

namespace Actor {

// Until a description is read, the full turn rate is reached in 2000 ms and lost in 1000 ms. The
// base is constructed first, so turnRate_ already has its value here.
eChassisTrack::eChassisTrack()
    : turnAcceleration_(turnRate_ / 2000.0f), turnDeceleration_(turnRate_ / 1000.0f) {
  // The speed step asks these flags: wheeled vehicles take their top speed from the mode when
  // limited, tracked ones hold their speed in a crash.
  kindFlags_ = static_cast<uint8_t>((kindFlags_ | KindTracked) & ~KindWheeled);
}

eChassisTrack::~eChassisTrack() = default;

eChassisTrack* eChassisTrack::From(eResource* resource) { return dynamic_cast<eChassisTrack*>(resource); }
const eChassisTrack* eChassisTrack::From(const eResource* resource) {
  return dynamic_cast<const eChassisTrack*>(resource);
}

tRef<eChassis> eChassisTrack::CreateNew() const { return tRef<eChassis>(new eChassisTrack(), kAdoptRef); }

eResource* eChassisTrack::CopyFrom(const eResource& source, uint32_t flags) {
  eChassisVehicle::CopyFrom(source, flags);
  // A source that is a vehicle but not a tracked one leaves the pivot rates as they are.
  if (const eChassisTrack* other = From(&source); other && other != this) {
    turnAcceleration_ = other->turnAcceleration_;
    turnDeceleration_ = other->turnDeceleration_;
  }
  return this;
}

void eChassisTrack::SetLocomotion(const eLocomotionParams& params) {
  // Must run first: it derives turnRate_ from the turn time, and both pivot rates divide that. A
  // 4000 ms turn gives 0.00157 rad/ms; stopping in 1000 ms then needs 0.00000157 rad/ms^2.
  eChassisVehicle::SetLocomotion(params);
  turnDeceleration_ = turnRate_ / params.turnStop;
  turnAcceleration_ = turnRate_ / params.turnStart;
}

float eChassisTrack::PathCost(const Locomotion::ePathMetrics& metrics) const {
  // 200 units (10 m) forward cost 1.5 and in reverse 2.0. Turning is in radians, so a half turn
  // adds 1, and one change of direction adds 2.
  return kUnitsToMetres * (0.2f * metrics.reverseLength + 0.15f * metrics.forwardLength) +
         2.0f * metrics.turning / (2.0f * kTrackPi) + 2.0f * static_cast<float>(metrics.directionChanges);
}

Vec3 eChassisTrack::GetForwardAxis() const {
  if (!owner_) return Vec3(heading_.x, heading_.y, 0.0f);
  return owner_->GetWorldMatrix().R0;
}

// --- Bones, roller and tow -------------------------------------------------------------------------

void eChassisTrack::BindBones() {
  // The vehicle's bones are bound even when the skeleton has no children and the roller part is
  // skipped.
  eChassisVehicle::BindBones();
  eSkeleton* root = owner_ ? owner_->GetSkeleton() : nullptr;
  if (!root || root->GetChildren().empty()) return;
  rollerRadius_ = 0.0f;
  roller_ = root->FindBone(eTag("roller"));
  rollerJoint_ = nullptr;
  if (!roller_) return;
  // The bone's radius is in metres, 20 units each. Text that is no number gives 0.
  if (const char* radius = roller_->FindParameter(eTag("radius"))) rollerRadius_ = std::strtof(radius, nullptr) * 20.0f;
  // A joint of another bone type becomes null here, which switches FollowRoller off.
  rollerJoint_ = dynamic_cast<eRevoluteBone*>(root->FindBone(eTag("roller_joint")));
}

void eChassisTrack::Tick() {
  eChassisVehicle::Tick();
  // Asked after the vehicle's tick, because that tick can itself hand the owner to physics on a
  // steep slope.
  if (IsOwnerSimulated()) return;
  FollowRoller();
  FollowTow();
}

void eChassisTrack::FollowRoller() {
  if (!roller_ || !rollerJoint_) return;
  const Vec3 at = roller_->GetWorldMatrix().T;
  const float ground = Scene::GetCurrentTerritory() ? Scene::GetTerrainHeight(at) : 0.0f;
  // Distance from the roller's lowest point to the ground: positive when it hangs in the air,
  // negative when it is sunk in.
  const float gap = at.z - rollerRadius_ - ground;
  if (!std::isfinite(gap) || std::fabs(gap) < kRollerSlack) return;
  // The joint moves 0.01 per unit of gap, against the gap's sign, up to the step limit: a gap of 5
  // changes it by 0.05, a gap of 30 by 0.1. Larger gaps are therefore closed over several quants.
  float value = rollerJoint_->GetValue() - std::clamp(gap * 0.01f, -kRollerMaxStep, kRollerMaxStep);
  rollerJoint_->Clamp(value);
  rollerJoint_->SetValueAndInvalidate(value);
}

void eChassisTrack::FollowTow() {
  if (!owner_) return;
  Entity::eLinker& linker = owner_->GetLinker();
  eGameEntity* parent = linker.GetParent();
  eBone* ownBone = linker.GetOwnBone();
  eBone* parentBone = linker.GetParentBone();
  if (!parent || linker.GetLinkKind() != kTowLinkKind || !ownBone || !parentBone) return;
  const Vec3 a = ownBone->GetWorldMatrix().T;
  const Mat34& hook = parentBone->GetWorldMatrix();
  const Vec3 b = hook.T;
  // Nothing moved since the last call, so a resting tow is neither placed again nor scrolls its
  // tracks.
  if (SameTowPoint(a, towA_) && SameTowPoint(b, towB_)) return;
  towA_ = a;
  towB_ = b;
  const Vec3 here = owner_->GetPosition();
  // The vehicle keeps this distance from the parent's hook: below it is set at b + u * reach,
  // where u points from the hook to the vehicle.
  const float reach = TrackDistance(a, here);
  Vec3 u(here.x - b.x, here.y - b.y, here.z - b.z);
  // Written as a negation so that a NaN length also takes the fallback.
  if (!(u.Length() >= kTrackLeast)) {
    u = Vec3(0.0f, 0.0f, 1.0f);
  } else {
    u.ScaleToLength(1.0f);
  }
  // Within 45 degrees of the hook's forward axis: u turned toward it in
  // the plane they span.
  Vec3 axis = hook.R0;
  if (axis.Length() >= kTrackLeast) {
    axis.ScaleToLength(1.0f);
    const float cosine = std::clamp(u.x * axis.x + u.y * axis.y + u.z * axis.z, -1.0f, 1.0f);
    if (std::acos(cosine) > kTowMaxAngle) {
      // The part of u at right angles to the axis. For axis (1, 0, 0) and u (0, 1, 0) the angle is
      // 90 degrees, across is (0, 1, 0), and u becomes (0.707, 0.707, 0), exactly 45 degrees off.
      Vec3 across(u.x - axis.x * cosine, u.y - axis.y * cosine, u.z - axis.z * cosine);
      if (!(across.Length() >= kTrackLeast)) {
        // u opposite the axis: any perpendicular, the horizontal one first.
        across = Vec3(-axis.y, axis.x, 0.0f);
        if (!(across.Length() >= kTrackLeast)) across = Vec3(1.0f, 0.0f, 0.0f);
      }
      across.ScaleToLength(1.0f);
      const float c = std::cos(kTowMaxAngle);
      const float s = std::sin(kTowMaxAngle);
      u = Vec3(axis.x * c + across.x * s, axis.y * c + across.y * s, axis.z * c + across.z * s);
    }
  }
  const Vec3 target(b.x + u.x * reach, b.y + u.y * reach, b.z + u.z * reach);
  const Vec3 forward = GetForwardAxis();
  // Signed travel along the vehicle's own axis, taken before the placement changes that axis. It
  // drives the tracks and wheels, backward when negative.
  const float moved =
      (target.x - here.x) * forward.x + (target.y - here.y) * forward.y + (target.z - here.z) * forward.z;
  Vec2 heading(u.x, u.y);
  // A nearly vertical u has no usable horizontal direction; the old heading then stays.
  if (heading.LengthSquared() >= kTrackLeast * kTrackLeast) {
    heading.ScaleToLength(1.0f);
    heading_ = heading;
  }
  PlaceOnGround(owner_->GetTransform(), &target, nullptr);
  owner_->NotifyTransform();
  if (tracks_) tracks_->Scroll(moved, moved);
  RollWheels(moved);
  // Both hook points date from before the placement, so this measures how far the hooks had
  // drifted apart when the quant began.
  if (parent->HasFlag(eGameEntity::FlagSimulated) && TrackDistance(a, b) >= kTowBreakDistance) linker.Unlink();
}

// --- Paths -------------------------------------------------------------------------------------------

void eChassisTrack::CreateLocomotionPath(const Pather::ePathBuffer& points, Locomotion::ePath& path, bool flag) {
  const std::vector<Vec2> route = RouteFromStart(points);
  // With fewer than two points there is nothing to drive and the path stays untouched.
  if (route.size() < 2) return;
  const Vec2 h = heading_;
  if (route.size() == 2) {
    std::vector<Locomotion::ePath> candidates;
    Locomotion::BuildTwoPointCandidates(route[0], route[1], h, turnRadius_, candidates);
    (void)ChooseCandidatePath(path, candidates, h, flag);
    return;
  }
  const Vec2 leg(route[1].x - route[0].x, route[1].y - route[0].y);
  const bool forwardOff = HasFlag(FlagDisableForward);
  // With forward driving disabled the path is fitted as if the vehicle faced the other way, then
  // reversed below so that it is driven backward.
  const Vec2 start = forwardOff ? Vec2(-h.x, -h.y) : h;
  eTrajectoryFitter fitter;
  fitter.Init(route, turnRadius_, 2.0f * turnRadius_);
  // The start direction binds the fit only when the first leg leads ahead of it; a leg to the side
  // or behind leaves the start free.
  if (leg.x * start.x + leg.y * start.y > 0.0f) fitter.SetStartDirection(start);
  fitter.MakeRecords();
  fitter.Solve();
  if (owner_) {
    Pather::eUnit unit;
    unit.InitFromActor(*owner_);
    fitter.CheckCosts(unit);
  }
  fitter.AppendTurnRecords(path);
  if (forwardOff) {
    path.Reverse();
    return;
  }
  if (HasFlag(FlagDisableBackward) || !(leg.x * h.x + leg.y * h.y < 0.0f)) return;
  // A first leg behind the vehicle: reversing wins unless it costs more.
  Locomotion::ePath reversed(path);
  reversed.Reverse();
  const float forwardCost = PathCost(Locomotion::Measure(path, h));
  const float reverseCost = PathCost(Locomotion::Measure(reversed, h));
  // A tie goes to reversing. For a target 10 m behind, reversing costs 2.0, while going forward
  // costs 1.5 plus 1.0 if a half turn is counted.
  if (reverseCost <= forwardCost) path = std::move(reversed);
}

int32_t eChassisTrack::OrderMove(Order::eOrder&, int32_t request) {
  if (request == RequestStop) return ResultCannot;
  eMovePath* moving = GetMovePath();
  if (!moving || moving->path.IsEmpty()) return ResultDone;
  Locomotion::eCursor& cursor = moving->cursor;
  // Bound only when the cursor is on another path; initialising it on later calls would lose the
  // progress made.
  if (cursor.GetPath() != &moving->path) cursor.Init(&moving->path);
  const int32_t check = CheckTaskStep(cursor, request);
  if (check != ResultDriveOn) return check;
  // Distance to the stop of the current task, not of the whole path, so the vehicle also brakes
  // for stops in between.
  const float distanceLeft = moving->path[cursor.GetEntry()].GetStopDistance() - cursor.GetTravelled();
  Vec2 tangent = heading_;
  (void)cursor.GetDirection(tangent);
  if (request == RequestBlocked) {
    if (currentSpeed_ == 0.0f) return ResultRunning;
    // No distance left forces the braking branch, and the vehicle slows to a halt on its path
    // instead of stopping dead.
    UpdateSpeedOnTask(0.0f);
  } else {
    UpdateSpeedOnTask(distanceLeft);
  }
  if (UpdateBlockedTimer()) return ResultCannot;
  const float f = GetForwardAxis().z;
  // The path is measured on the plane, so only the horizontal share of the speed advances the
  // cursor: a forward axis with z = 0.6 gives 0.8.
  const float ground = std::sqrt(std::max(1.0f - f * f, 0.0f));
  const float step = TrackQuant() * std::fabs(currentSpeed_) * ground * (currentSpeed_ < 0.0f ? -1.0f : 1.0f);
  const bool blocked = HasFlag(FlagPushBlocked);
  // A push-blocked vehicle stays at its path point, while MoveTo below still receives the full
  // step.
  cursor.Advance(blocked ? 0.0f : step);
  Vec2 point;
  const Vec3 here = owner_->GetPosition();
  if (!cursor.GetPoint(point)) point = Vec2(here.x, here.y);
  // A stop is left from standstill.
  if (cursor.AtStop()) currentSpeed_ = 0.0f;
  MoveTo(Vec3(point.x, point.y, here.z), tangent, static_cast<float>(gearSign_) * step);
  const bool atEnd = cursor.GetEntry() >= moving->path.GetCount() - 1 && cursor.GetT() >= 1.0f;
  return atEnd || cursor.GetTravelled() >= cursor.GetTotal() ? ResultDone : ResultRunning;
}

int32_t eChassisTrack::OrderRotate(Order::eOrder& order, int32_t request) {
  if (request == RequestStop || !CanMove() || IsOwnerSimulated()) return ResultCannot;
  const auto* rotate = dynamic_cast<const Order::eRotate*>(&order);
  if (!rotate || !owner_) return ResultCannot;
  const Vec3 target = rotate->GetTarget().GetPosition();
  const Vec3& here = owner_->GetPosition();
  // A target at the owner's own position gives a zero direction, which TurnTowards reports as done
  // at once.
  return TurnTowards(Vec2(target.x - here.x, target.y - here.y)) ? ResultDone : ResultRunning;
}

// --- Pivoting ------------------------------------------------------------------------------------------

bool eChassisTrack::TurnTowards(const Vec2& direction) {
  if (!std::isfinite(direction.x) || !std::isfinite(direction.y) ||
      !(direction.LengthSquared() >= kTrackLeast * kTrackLeast)) {
    currentTurnSpeed_ = 0.0f;
    return true;
  }
  const float delta = TrackSignedAngle(heading_, direction);
  if (std::fabs(delta) <= kTrackFacing) {
    currentTurnSpeed_ = 0.0f;
    return true;
  }
  const float q = QuantLength();
  float omega = currentTurnSpeed_;
  // Angle still covered when braking from now on: 0.001 rad/ms with a deceleration of 0.000001
  // gives 0.5 rad.
  const float stopping = omega * omega / (2.0f * turnDeceleration_);
  // The angular speed has the opposite sign to delta when it closes the gap. It grows while there
  // is room to stop; when too close, or turning the wrong way, it is braked.
  if (stopping < std::fabs(delta) && omega * -delta >= 0.0f) {
    const float rate = GetTurnRate();
    omega = std::clamp(omega + TrackSign(-delta) * turnAcceleration_ * q, -rate, rate);
  } else {
    omega = TrackTowardZero(omega, turnDeceleration_ * q);
  }
  currentTurnSpeed_ = omega;
  const float reach = std::fabs(delta);
  // Limited to the remaining angle so that one long quant cannot overshoot. Completion is reported
  // by the next call, which finds delta within the tolerance.
  TurnInPlace(std::clamp(omega * q, -reach, reach));
  return false;
}

// --- Direct and crash driving ----------------------------------------------------------------------------

void eChassisTrack::DriveTick() {
  if (CheckSlopePhysics() || IsOwnerSimulated()) return;
  // Opposite keys pressed together cancel out, here and for turning.
  const bool throttle = ((commands_ & CommandForward) != 0) != ((commands_ & CommandBackward) != 0);
  const bool turning = ((commands_ & CommandLeft) != 0) != ((commands_ & CommandRight) != 0);
  const float side = (commands_ & CommandLeft) ? 1.0f : -1.0f;
  const bool driving = throttle || currentSpeed_ != 0.0f;
  if (!driving && HasFlag(FlagTrackInserted)) RemoveCollisionTrack();
  const float q = QuantLength();
  if (driving) {
    currentTurnSpeed_ = 0.0f;
    DriveSpeedStep(throttle);
    if (currentSpeed_ == 0.0f || !owner_) return;
    SetStateBits(StateMoving, true);
    // The speed is relative to the gear; the gear sign turns it into travel along the forward
    // axis.
    const float speed = static_cast<float>(gearSign_) * currentSpeed_;
    const float d = speed * q;
    const float step = HasFlag(FlagPushBlocked) ? 0.0f : d;
    const Vec3 here = owner_->GetPosition();
    const Mat34& world = owner_->GetWorldMatrix();
    Vec3 position(here.x + world.R0.x * step, here.y + world.R0.y * step, here.z + world.R0.z * step);
    Vec2 heading = heading_;
    if (turning) {
      Vec2 s(world.R1.x, world.R1.y);
      if (!(s.LengthSquared() >= kTrackLeast * kTrackLeast)) s = Vec2(-heading_.y, heading_.x);
      s.ScaleToLength(1.0f);
      // The circle's centre lies one turn radius to the side, opposite to s for a left turn. The
      // straight step is then pulled back onto the circle: heading (1, 0), s (0, 1), radius 100
      // and a step of 10 give (9.95, -0.5) and heading (0.995, -0.0995).
      const float offset = -turnRadius_ * side;
      const Vec2 centre(here.x + s.x * offset, here.y + s.y * offset);
      Vec2 u(position.x - centre.x, position.y - centre.y);
      if (!(u.LengthSquared() >= kTrackLeast * kTrackLeast)) u = s;
      u.ScaleToLength(1.0f);
      position.x = centre.x + u.x * turnRadius_;
      position.y = centre.y + u.y * turnRadius_;
      heading = Vec2(side * u.y, -side * u.x);
      InsertArcCollisionTrack(speed, centre, offset);
    } else {
      InsertStraightCollisionTrack(speed);
    }
    ClampToBounds(position, here);
    MoveTo(position, heading, d);
    return;
  }
  if (currentTurnSpeed_ == 0.0f && !turning) return;
  float omega = currentTurnSpeed_;
  if (IsDirectControl() && CanMove() && turning) {
    omega += side * turnAcceleration_ * q;
  } else {
    // Without a usable turn key the pivot runs out gradually instead of stopping at once.
    omega = TrackTowardZero(omega, turnDeceleration_ * q);
  }
  const float rate = GetTurnRate();
  omega = std::clamp(omega, -rate, rate);
  currentTurnSpeed_ = omega;
  if (omega != 0.0f) TurnInPlace(omega * q);
}

void eChassisTrack::CrashDriveStep() {
  // Too slow to go on crashing: below half the slow mode's speed the crash ends.
  if (std::fabs(currentSpeed_) <= 0.5f * modeSpeeds_[MovementSlow]) {
    crashWord_ &= ~CrashActive;
    return;
  }
  // Time 0 is the crash's first quant; the side is chosen once and kept. A broken vehicle with
  // both tracks intact gets neither bit, which turns it right below.
  if (GetCrashTime() == 0) {
    crashWord_ &= ~(CrashTurnLeft | CrashTurnRight);
    if (IsBroken()) {
      // Toward the lost track.
      if (owner_ && !TrackIntact(*owner_, "trackleft")) {
        crashWord_ |= CrashTurnLeft;
      } else if (owner_ && !TrackIntact(*owner_, "trackright")) {
        crashWord_ |= CrashTurnRight;
      }
    } else {
      crashWord_ |= Core::RandomUnit() > 0.5f ? CrashTurnRight : CrashTurnLeft;
    }
  }
  const int32_t period = GetCrashPeriod();
  const int32_t t = GetCrashTime();
  commands_ &= ~CommandKeys;
  // With a period of 700 ms the throttle is held until 1400 ms and the turn begins after 700 ms.
  // Tick restores the real commands afterwards.
  if (t < 2 * period) commands_ |= currentSpeed_ >= 0.0f ? CommandForward : CommandBackward;
  if (t > period) commands_ |= (crashWord_ & CrashTurnLeft) ? CommandLeft : CommandRight;
}

}  // namespace Actor
