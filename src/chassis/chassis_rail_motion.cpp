// The railway chassis' motion: which car drives its train, the train step
// through the couplings, direct drive, the look-ahead along the rails, the
// bounds check, move orders and the rail collision track.
#include <algorithm>
#include <cmath>
#include <vector>

#include "actor/actor.h"
#include "bone/bone.h"
#include "chassis/chassis_rail.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/extenders/railway.h"
#include "entity/game_entity/game_entity.h"
#include "pather/collision_tracks.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "pather/straight_path.h"
#include "pather/trajectory.h"
#include "pather/unit.h"

namespace {

// Speeds, steps and squared lengths are compared against this instead of zero, so rounding
// leftovers neither count as motion nor get normalised into a direction.
constexpr float kRmLeast = 0.00001f;
// The look-ahead's margin: 0.75 m at rest to 2 m at full speed.
constexpr float kRmMarginLow = 15.0f;
constexpr float kRmMarginHigh = 40.0f;
// Beyond a segment's end the next piece is looked for 2 units on, within
// 0.2 m.
constexpr float kRmProbeBeyond = 2.0f;
constexpr float kRmProbeReach = 4.0f;
constexpr int32_t kRailTrackPeriod = 300;
// Together with the period this bounds a track to 10 samples 300 ms apart, at most 3 seconds of
// predicted run.
constexpr int32_t kRailTrackPoints = 10;
// A stretch of rail costing this much or more counts as blocked for the look-ahead.
constexpr float kRmImpassable = 100000.0f;

float RmQuant() { return static_cast<float>(Core::GetQuantControl().GetQuantStep()); }
int32_t RmNow() { return Core::GetQuantControl().GetTime(); }

int32_t RmSign(float value) {
  if (value > kRmLeast) return 1;
  if (value < -kRmLeast) return -1;
  return 0;
}

// Lands exactly on the target once within one step, so it cannot overshoot and swing around it:
// from 0.5 towards 0 by 0.2 it gives 0.3, 0.1, then 0.
float RmToward(float value, float target, float step) {
  if (std::fabs(value - target) <= step) return target;
  return value > target ? value - step : value + step;
}

uint32_t g_railVisitCounter = 0;

}  // namespace

namespace Actor {

uint32_t eChassisRailway::NextVisit() {
  // Zero is skipped when the counter wraps because a new car's visit_ is 0, and a walk stamped 0
  // would take such a car for already entered.
  if (++g_railVisitCounter == 0) g_railVisitCounter = 1;
  return g_railVisitCounter;
}

float eChassisRailway::GetRailBrake() const {
  if (brakeDeceleration_ > 0.0f) return brakeDeceleration_;
  // BrakeTime at or above StopTime: the full braking MaxSpeed / BrakeTime.
  return brakeDeceleration_ + stopDeceleration_;
}

// v * v / (2 * brake), so the sign of the speed does not matter: 0.4 with a brake of 0.002 gives
// 0.16 / 0.004 = 40 units. Without a positive brake it returns 0 rather than dividing by zero.
float eChassisRailway::BrakingDistance() const {
  const float brake = GetRailBrake();
  if (!(brake > 0.0f)) return 0.0f;
  return currentSpeed_ * currentSpeed_ / (2.0f * brake);
}

// The owner's axis keeps its vertical part, so steps on a slope run along the slope. The flat
// heading_ stands in only while there is no owner.
Vec3 eChassisRailway::ForwardAxis() const {
  if (!owner_) return Vec3(heading_.x, heading_.y, 0.0f);
  return owner_->GetWorldMatrix().R0;
}

// --- Which car drives ------------------------------------------------------------------------------

void eChassisRailway::Tick() {
  if (CheckSlopePhysics() || IsOwnerSimulated()) return;
  if (IsLocomotive()) {
    // Under direct commands the bounds check decides on the brake; otherwise the periodic
    // look-ahead does. Both run before TrainStep at the end, so the gear and brake they set take
    // effect in the same tick.
    if (commands_ != 0) {
      DriveTick();
      CheckBoundsAhead();
    } else {
      const int32_t now = RmNow();
      if (!lookAheadStarted_) {
        lookAheadStarted_ = true;
        // The random first delay, within one period, spreads the look-aheads of several
        // locomotives over different quants.
        lookAheadTime_ = now + static_cast<int32_t>(Core::RandomUnit() * static_cast<float>(kLookAheadPeriod));
      }
      if (now >= lookAheadTime_) {
        lookAheadTime_ += kLookAheadPeriod;
        // The timer advances in neutral too, so engaging a gear later does not set off a backlog
        // of look-aheads.
        if (railGear_ != 0) LookAhead();
      }
    }
    // Comes after DriveTick so that it overrides the gear just commanded: a locomotive that cannot
    // be operated goes to neutral and brakes to a stop in TrainStep.
    auto* actor = dynamic_cast<eActor*>(owner_);
    if (actor && !actor->HasActorState(eActor::StateOperatable)) railGear_ = 0;
  } else {
    // The exact comparison works because TrainStep sets the speed to plain 0 below kRmLeast, which
    // makes every velocity component zero.
    if (velocity_.x == 0.0f && velocity_.y == 0.0f && velocity_.z == 0.0f) return;
    if (IsDrivenByOther()) {
      // The driving car's walk moves this one and leaves the train's state bits in savedState_;
      // here they only become the current state.
      currentState_ = savedState_;
      return;
    }
  }
  TrainStep(nullptr, nullptr, currentState_);
}

bool eChassisRailway::IsDrivenByOther() {
  // With every link bone coupled this is no open end, so the car leaves the driving to another.
  if (links_.size() == linkBones_.size()) return true;
  eChassisRailway* openEnd = nullptr;
  if (FindLocomotive(nullptr, openEnd)) return true;
  if (!openEnd || !owner_ || !openEnd->owner_) return false;
  const auto* own = dynamic_cast<const eActor*>(owner_);
  const auto* end = dynamic_cast<const eActor*>(openEnd->owner_);
  // Of two open ends the one with the higher Mid drives. With ends 5 and 9, car 5 finds 9 and
  // waits, while car 9 finds 5, fails 9 < 5 and moves the group.
  return own && end && own->GetMid() < end->GetMid();
}

eChassisRailway* eChassisRailway::FindLocomotive(eChassisRailway* from, eChassisRailway*& openEnd) {
  return FindLocomotiveVisit(from, openEnd, NextVisit());
}

// Searches depth first and stops at the first locomotive. Each car with a free coupler overwrites
// openEnd, so it names the last one met and is complete only when the result is null. The stamp is
// set before going deeper, which ends the recursion on a ring.
eChassisRailway* eChassisRailway::FindLocomotiveVisit(eChassisRailway* from, eChassisRailway*& openEnd,
                                                      uint32_t visit) {
  visit_ = visit;
  if (IsLocomotive()) return this;
  if (links_.size() != linkBones_.size()) openEnd = this;
  for (const eLink& link : links_) {
    eChassisRailway* next = Of(link.partner.Get());
    if (!next || next == from || next->visit_ == visit) continue;
    if (eChassisRailway* found = next->FindLocomotiveVisit(this, openEnd, visit)) return found;
  }
  return nullptr;
}

// --- The train step ----------------------------------------------------------------------------------

void eChassisRailway::TrainStep(eChassisRailway* train, const eLink* link, uint32_t state) {
  TrainStepVisit(train, link, state, NextVisit());
}

void eChassisRailway::TrainStepVisit(eChassisRailway* train, const eLink* link, uint32_t state, uint32_t visit) {
  visit_ = visit;
  if (!owner_) return;
  const float q = RmQuant();
  const Vec3 forward = ForwardAxis();
  float speed = 0.0f;
  float step = 0.0f;
  const bool towed = train && link;
  if (towed) {
    // Relies on the caller having stored its new velocity_ before it walks on to its partners.
    currentSpeed_ = train->velocity_.Length();
    // The caller's record: its own bone is the caller's, the partner bone
    // this car's; the step closes the gap along this car's forward axis.
    if (link->ownBone && link->partnerBone) {
      const Vec3& theirs = link->ownBone->GetWorldMatrix().T;
      const Vec3& mine = link->partnerBone->GetWorldMatrix().T;
      // The gap between the two link bones, projected on this car's axis. If the caller's bone is
      // 3 units ahead the step is 3; for a car coupled facing the other way it is -3, and the
      // speed turns negative with it.
      step = (theirs.x - mine.x) * forward.x + (theirs.y - mine.y) * forward.y + (theirs.z - mine.z) * forward.z;
    }
    speed = step < 0.0f ? -currentSpeed_ : currentSpeed_;
  } else if (IsLocomotive()) {
    // Neutral and the automatic brake slow down alike, but RailBrake leaves the gear engaged, so
    // the train pulls away again once the flag is cleared.
    if (railGear_ == 0 || HasRailFlag(RailBrake)) {
      currentSpeed_ = RmToward(currentSpeed_, 0.0f, GetRailBrake() * q);
    } else {
      // The gear's sign gives the direction of acceleration, so a reversed gear takes the speed
      // down through zero. The clamp applies a lowered movementSpeed_ at once.
      currentSpeed_ = std::clamp(currentSpeed_ + static_cast<float>(railGear_) * startAcceleration_ * q,
                                 -movementSpeed_, movementSpeed_);
    }
    speed = currentSpeed_;
    step = currentSpeed_ * q;
  } else {
    // A loose group coasts to rest at the stopping rate; it has no gear or brake of its own.
    currentSpeed_ = RmToward(currentSpeed_, 0.0f, stopDeceleration_ * q);
    speed = currentSpeed_;
    step = currentSpeed_ * q;
  }
  // Stops a NaN or infinite value here, before it reaches the position and, through velocity_, the
  // cars coupled behind.
  if (!std::isfinite(speed) || !std::isfinite(step)) {
    speed = 0.0f;
    step = 0.0f;
    currentSpeed_ = 0.0f;
  }
  // A towed car also stays put when its train stands, even if a small gap remains at the coupling.
  if (std::fabs(speed) < kRmLeast) {
    speed = 0.0f;
    if (!towed) currentSpeed_ = 0.0f;
  } else {
    MoveAlong(step);
  }

  uint32_t bits = state;
  if (towed) {
    // Kept for this car's own Tick, which copies it into the current state; the same bits go on to
    // the next cars.
    savedState_ = state;
  } else {
    const bool moving = std::fabs(speed) >= kRmLeast;
    const int32_t gearSign = RmSign(static_cast<float>(railGear_));
    const int32_t speedSign = RmSign(speed);
    SetStateBits(StateMoving, moving);
    SetStateBits(StateSlow, moving && std::fabs(speed) < movementSpeed_ && gearSign == speedSign);
    // The sign of the gear is compared with that of the speed: rolling in neutral counts as
    // braking, standing in neutral does not, and slow means below full speed in the direction of
    // the gear.
    SetStateBits(StateBraking, gearSign != speedSign);
    bits = currentState_;
  }
  // Read again because MoveAlong may have turned the car on a curve. velocity_ has to be final
  // before the partners are stepped, since they take their speed from it.
  const Vec3 axis = ForwardAxis();
  velocity_ = Vec3(axis.x * speed, axis.y * speed, axis.z * speed);
  InsertRailTrack(false);

  // The partners, each entered once in this walk.
  std::vector<eChassisRailway*> partners;
  // The partners are gathered first because stepping a car can derail and uncouple it, which
  // changes links_ during the walk.
  for (const eLink& record : links_) {
    eChassisRailway* next = Of(record.partner.Get());
    if (!next || next == train || next->visit_ == visit || next->IsOwnerSimulated()) continue;
    partners.push_back(next);
  }
  for (eChassisRailway* next : partners) {
    // Checked a second time: in a ring, an earlier partner's walk may already have come round to
    // this car.
    if (next->visit_ == visit) continue;
    // The record is looked up afresh for each partner, as a pointer kept from the gathering loop
    // could dangle once links_ has changed.
    for (const eLink& record : links_) {
      if (Of(record.partner.Get()) != next) continue;
      next->TrainStepVisit(this, &record, bits, visit);
      break;
    }
  }
  // Left to the end so that no loop above runs over a list that is being shortened.
  RemoveGoneLinks();
}

// The flag is raised around the placement so that OnCollide does not zero the speed for contacts
// reported while the car is being moved. A forward axis that is nearly vertical leaves heading_ as
// it was.
void eChassisRailway::MoveAlong(float step) {
  const Vec3 forward = ForwardAxis();
  Vec2 heading(forward.x, forward.y);
  if (heading.LengthSquared() >= kRmLeast * kRmLeast) {
    heading.ScaleToLength(1.0f);
    heading_ = heading;
  }
  SetRailFlag(RailMoving, true);
  const Vec3& at = owner_->GetPosition();
  const Vec3 target(at.x + forward.x * step, at.y + forward.y * step, at.z + forward.z * step);
  PlaceOnGround(owner_->GetTransform(), &target, nullptr);
  SetRailFlag(RailMoving, false);
  RollWheels(step);
  owner_->NotifyTransform();
}

// --- Direct drive and the bounds ------------------------------------------------------------------------

void eChassisRailway::DriveTick() {
  if (CheckSlopePhysics() || IsOwnerSimulated()) return;
  const bool forward = (commands_ & CommandForward) != 0;
  const bool backward = (commands_ & CommandBackward) != 0;
  // Both commands together cancel out like none at all: the gear goes to neutral and the train
  // step brakes.
  if (forward != backward) {
    railGear_ = forward ? 1 : -1;
    if (IsDirectControl()) SetRailFlag(RailBrake, false);
  } else {
    railGear_ = 0;
  }
}

void eChassisRailway::GetManualCommands(uint8_t& mask) const {
  mask |= static_cast<uint8_t>(CommandForward | CommandBackward);
}

void eChassisRailway::CheckBoundsAhead() {
  if (railGear_ == 0 || commands_ == 0 || !owner_) return;
  // Cleared first and set again only on refusal, so backing away from the edge releases the brake.
  SetRailFlag(RailBrake, false);
  ePivot* lead = FindLeadingPivot(railGear_ > 0 ? &front_ : &back_);
  if (!lead || !lead->bone) return;
  const Vec3 forward = ForwardAxis();
  const float side = railGear_ > 0 ? 1.0f : -1.0f;
  const Vec3& from = lead->bone->GetWorldMatrix().T;
  Vec3 point(from.x + forward.x * side, from.y + forward.y * side, from.z + forward.z * side);
  const uint16_t saved = flags_;
  // The test has to hold even for a vehicle that otherwise ignores the bounds. The flag is dropped
  // for this one call and flags_ is then restored whole.
  SetFlag(FlagIgnorePatherBounds, false);
  const bool refused = ClampToBounds(point, owner_->GetPosition());
  flags_ = saved;
  if (refused) SetRailFlag(RailBrake, true);
}

// --- The leading pivot and the look-ahead ----------------------------------------------------------------

eChassisRailway::ePivot* eChassisRailway::FindLeadingPivot(ePivot* pivot, eChassisRailway** leader) {
  if (leader) *leader = this;
  if (!pivot || !pivot->bone) return pivot;
  const uint32_t visit = NextVisit();
  visit_ = visit;
  const Vec3 start = pivot->bone->GetWorldMatrix().T;
  // The rear: this car's link bone farthest from the pivot.
  eBone* entered = nullptr;
  float farthest = -1.0f;
  for (eBone* bone : linkBones_) {
    // With couplers at +5 and -5 and the pivot at +3 the squared distances are 4 and 64, so the
    // one at -5 is the rear.
    const Vec3& at = bone->GetWorldMatrix().T;
    const float d = (at.x - start.x) * (at.x - start.x) + (at.y - start.y) * (at.y - start.y) +
                    (at.z - start.z) * (at.z - start.z);
    if (d > farthest) {
      farthest = d;
      entered = bone;
    }
  }
  eChassisRailway* car = this;
  for (;;) {
    eChassisRailway* next = nullptr;
    eBone* nextEntered = nullptr;
    for (const eLink& link : car->links_) {
      // A car is left through a coupling other than the one it was entered by; the visit stamp
      // ends the walk when the train closes into a ring.
      if (link.ownBone.Get() == entered) continue;
      eChassisRailway* partner = Of(link.partner.Get());
      if (!partner || partner->visit_ == visit) continue;
      next = partner;
      nextEntered = link.partnerBone.Get();
      break;
    }
    if (!next) break;
    next->visit_ = visit;
    car = next;
    entered = nextEntered;
  }
  if (car == this) return pivot;
  if (leader) *leader = car;
  // The end car may be coupled either way round, so its leading pivot is found by distance from
  // the starting one, not by being its front.
  ePivot* best = &car->front_;
  float bestDistance = -1.0f;
  for (ePivot* candidate : {&car->front_, &car->back_}) {
    if (!candidate->bone) continue;
    const Vec3& at = candidate->bone->GetWorldMatrix().T;
    const float d = (at.x - start.x) * (at.x - start.x) + (at.y - start.y) * (at.y - start.y);
    if (d > bestDistance) {
      bestDistance = d;
      best = candidate;
    }
  }
  return best;
}

void eChassisRailway::LookAhead() {
  if (!owner_) return;
  ePivot* lead = FindLeadingPivot(railGear_ > 0 ? &front_ : &back_);
  if (!lead) return;
  // Without a last move there is no telling which way along the segment the train travels. The
  // brake flag stays as it is and the next look is put into the future.
  if (lead->lastRailMove == 0.0f) {
    const int32_t now = RmNow();
    while (lookAheadTime_ <= now) lookAheadTime_ += kLookAheadPeriod;
    return;
  }
  // Each look decides anew: the brake is released here, and every exit that finds the way closed
  // sets it again.
  SetRailFlag(RailBrake, false);
  const float v = std::fabs(currentSpeed_);
  const float top = GetMaxSpeed();
  const float margin = kRmMarginLow + (top > 0.0f ? v / top : 0.0f) * (kRmMarginHigh - kRmMarginLow);
  const float period = static_cast<float>(kLookAheadPeriod);
  // Braking distance, plus the run until the next look under full acceleration, plus the margin.
  // With v 0.1 and acceleration 0.0001 the middle term is 200 * (0.1 + 0.01) = 22 units.
  float left = BrakingDistance() + period * (v + period * startAcceleration_ * 0.5f) + margin;

  const Trajectory::eBasic* segment = SegmentOf(*lead);
  eEntity* piece = lead->railway.Get();
  if (!segment || !piece) {
    SetRailFlag(RailBrake, true);
    return;
  }
  bool up = lead->lastRailMove > 0.0f;
  float t = lead->railPosition;
  Pather::eUnit unit;
  unit.InitFromActor(*owner_);
  for (int32_t followed = 0;; ++followed) {
    // Bounds the loop on a closed track, where a next piece can be found again and again.
    if (followed >= kLookAheadSegments) {
      SetRailFlag(RailBrake, true);
      return;
    }
    const float end = up ? 1.0f : 0.0f;
    const float part = segment->GetLength() * std::fabs(end - t);
    float to = end;
    left -= part;
    // Below zero, left is the overshoot, and the check ends inside this segment. For length 100, t
    // 0.5 going up and 30 units left: part is 50, left becomes -20, and to is 0.5 + 0.5 * 30 / 50
    // = 0.8.
    if (left < 0.0f && part > 0.0f) to = t + (end - t) * ((part + left) / part);
    // Travelling down the segment puts to below t, hence the ordering of the two bounds.
    const float cost = Pather::GetTrajectoryCost(unit, *segment, std::min(t, to), std::max(t, to), nullptr);
    if (cost >= kRmImpassable) {
      SetRailFlag(RailBrake, true);
      return;
    }
    if (left <= 0.0f) return;
    // The rails on: a point 2 units beyond the end, along the end's
    // direction in the ground plane.
    Vec2 inner;
    Vec2 tip;
    segment->GetPoint(up ? 0.999f : 0.001f, inner);
    segment->GetPoint(end, tip);
    Vec2 along(tip.x - inner.x, tip.y - inner.y);
    if (along.LengthSquared() >= kRmLeast * kRmLeast) along.ScaleToLength(1.0f);
    const Vec2 probe(tip.x + along.x * kRmProbeBeyond, tip.y + along.y * kRmProbeBeyond);
    Vec2 nearest = probe;
    eEntity* next = NearestRailway(probe, kRmProbeReach, nullptr, &nearest);
    // Getting the same piece back means that nothing nearer continues the track, so this is the
    // rail end.
    if (!next || next == piece) {
      SetRailFlag(RailBrake, true);
      return;
    }
    const Entity::eRailway* railway = Entity::eRailway::Find(next);
    segment = railway && !railway->IsBroken() ? railway->GetSegment(railway->GetActivePath()) : nullptr;
    if (!segment) {
      SetRailFlag(RailBrake, true);
      return;
    }
    piece = next;
    t = std::clamp(segment->ParamOf(nearest), 0.0f, 1.0f);
    // The half in which the next piece is entered gives the direction on it: entered at 0.02 it is
    // followed up to 1, at 0.98 down to 0.
    up = !(t > 0.5f);
  }
}

// --- Physics at the rail end ------------------------------------------------------------------------------

bool eChassisRailway::CheckSlopePhysics() {
  // A car on whole rails gets the ordinary vehicle check. Off the rails or broken, it is handed to
  // physics while it still moves and is left alone at rest.
  if (IsOnRails() && !IsBroken()) return eChassisVehicle::CheckSlopePhysics();
  if (velocity_.x == 0.0f && velocity_.y == 0.0f && velocity_.z == 0.0f) return false;
  return owner_ && owner_->StartSimulation(0, "StartPhysicsOnRailEnd");
}

void eChassisRailway::OnCollide(int32_t flags, eGameEntity* other) {
  eChassisVehicle::OnCollide(flags, other);
  // Contacts raised by the car's own step along the rails must not stop the train.
  if (HasRailFlag(RailMoving)) return;
  currentSpeed_ = 0.0f;
  velocity_ = Vec3(0.0f, 0.0f, 0.0f);
}

void eChassisRailway::ResetMotion() {
  eChassis::ResetMotion();
  if (HasFlag(FlagTrackInserted)) RemoveCollisionTrack();
}

void eChassisRailway::OnEvent(int32_t code, intptr_t first, intptr_t second) {
  eChassisVehicle::OnEvent(code, first, second);
  // For a contact the two arguments carry the volumes, this car's first. Both must have the
  // overlap flag, and the other must belong to an actor, before coupling is tried.
  if (code != eGameEntity::EventContact || !IsNotOverturned()) return;
  const auto* own = reinterpret_cast<const Entity::eVolume*>(first);
  const auto* theirs = reinterpret_cast<const Entity::eVolume*>(second);
  if (!own || !theirs || !(own->flags & Entity::eVolume::kOverlap) || !(theirs->flags & Entity::eVolume::kOverlap)) {
    return;
  }
  if (auto* actor = dynamic_cast<eActor*>(theirs->owner)) (void)TryLink(actor);
}

// --- Paths and orders ----------------------------------------------------------------------------------------

float eChassisRailway::PathCost(const Locomotion::ePathMetrics&) const { return 0.0f; }

void eChassisRailway::CreateLocomotionPath(const Pather::ePathBuffer& points, Locomotion::ePath& path, bool) {
  const auto& list = points.points;
  const size_t n = list.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    const auto& from = list[n - 1 - i];
    const auto& to = list[n - 2 - i];
    (void)path.AddLineIfDistinct(static_cast<uint8_t>(i), Vec2(from.x, from.y), Vec2(to.x, to.y));
  }
}

int32_t eChassisRailway::OrderRotate(Order::eOrder&, int32_t) { return ResultDone; }

int32_t eChassisRailway::OrderMove(Order::eOrder&, int32_t request) {
  auto* actor = dynamic_cast<eActor*>(owner_);
  if (!actor || !IsLocomotive() || !actor->HasActorState(eActor::StateOperatable) || IsBroken()) return ResultCannot;
  const Vec3 forward = ForwardAxis();
  Vec2 heading(forward.x, forward.y);
  if (heading.LengthSquared() >= kRmLeast * kRmLeast) {
    heading.ScaleToLength(1.0f);
    heading_ = heading;
  }
  const Vec3& at = owner_->GetPosition();
  eMovePath* moving = GetMovePath();
  switch (request) {
    case RequestStart: {
      if (moving && !moving->path.IsEmpty()) {
        // The end of the path is the target; without a path the previous orderTarget_ stays in
        // use.
        if (const Trajectory::eBasic* last = moving->path.Back().GetSegment()) last->GetPoint(1.0f, orderTarget_);
      }
      const float ahead = (orderTarget_.x - at.x) * heading_.x + (orderTarget_.y - at.y) * heading_.y;
      // A locomotive cannot turn towards its target, so the side on which it lies picks the gear;
      // a target exactly abreast gives reverse.
      railGear_ = ahead > 0.0f ? 1 : -1;
      return ResultRunning;
    }
    case RequestStop:
      // Reports done at once, while the train is still braking over the following ticks.
      railGear_ = 0;
      return ResultDone;
    case RequestContinue: {
      if (moving && !moving->path.IsEmpty()) {
        Locomotion::eCursor& cursor = moving->cursor;
        if (cursor.GetPath() != &moving->path) cursor.Init(&moving->path);
        const int32_t entry = cursor.GetEntry();
        const Trajectory::eBasic* segment = moving->path[entry].GetSegment();
        if (segment && moving->path.GetCount() > 1 && entry + 1 < moving->path.GetCount()) {
          Vec2 end;
          segment->GetPoint(1.0f, end);
          const float along = std::fabs((end.x - at.x) * heading_.x + (end.y - at.y) * heading_.y);
          // When this quant's run covers what is left of the segment along the heading, the cursor
          // is moved just past its end, the extra kRmLeast carrying it over the boundary.
          if (std::fabs(currentSpeed_) * RmQuant() >= along) {
            cursor.Advance(segment->GetLength() * (1.0f - cursor.GetT()) + kRmLeast);
          }
        }
      }
      const float dx = orderTarget_.x - at.x;
      const float dy = orderTarget_.y - at.y;
      const float distance = std::sqrt(dx * dx + dy * dy);
      // Neutral from the point where braking needs the whole remaining distance, so the train
      // comes to rest near the target. Done means within the owner's radius, not exactly on it.
      if (BrakingDistance() >= distance) railGear_ = 0;
      return distance < owner_->GetRadius() ? ResultDone : ResultRunning;
    }
    default:
      return ResultRunning;
  }
}

// --- The rail collision track ----------------------------------------------------------------------------------

void eChassisRailway::InsertCollisionTrack(const Locomotion::eCursor&) { InsertRailTrack(true); }

void eChassisRailway::InsertRailTrack(bool forced) {
  if (!owner_) return;
  const int32_t now = RmNow();
  if (!forced && now < railTrackTime_) return;
  // The next time is set before the checks below, so a car at rest also waits a full period before
  // trying again.
  railTrackTime_ = now + kRailTrackPeriod;
  const Vec2 velocity(velocity_.x, velocity_.y);
  if (!(velocity.LengthSquared() >= kRmLeast * kRmLeast)) return;
  Pather::eCollisionTrack track;
  if (!track.Init(*owner_, kRailTrackPeriod, forced)) return;
  Vec2 point(owner_->GetPosition().x, owner_->GetPosition().y);
  // The run of the last step left over past the end of a piece: the walk
  // goes on by that much on the next piece, so the samples stay one period
  // apart across a join. The next piece is looked for a millisecond's run
  // past the end (off the piece just left), which counts against it.
  float carry = 0.0f;
  const float nudge = std::sqrt(velocity.LengthSquared());
  // At most two pieces are walked: the one under the car and the one after it.
  for (int32_t pass = 0; pass < 2 && static_cast<int32_t>(track.GetSamples().size()) < kRailTrackPoints; ++pass) {
    Vec2 nearest = point;
    const Entity::eRailway* railway = Entity::eRailway::Find(NearestRailway(point, kCouplingReach, nullptr, &nearest));
    if (!railway || railway->IsBroken()) break;
    const Trajectory::eBasic* segment = railway->GetSegment(railway->GetActivePath());
    if (!segment || !(segment->GetLength() > 0.0f)) break;
    const float length = segment->GetLength();
    float t = segment->ParamOf(nearest);
    Vec2 direction;
    segment->GetDirection(std::clamp(t, 0.0f, 1.0f), direction);
    // Change of the parameter per millisecond, its sign giving the direction on this piece. At 0.1
    // along a length of 200 it is 0.0005, or 0.15 per sample.
    const float rate = (velocity.x * direction.x + velocity.y * direction.y) / length;
    // The next piece may run the opposite way, so the carried distance is applied on the side of
    // travel.
    if (rate > 0.0f) t += carry / length;
    if (rate < 0.0f) t -= carry / length;
    // From t 0.8 at 0.15 per sample it takes 0.8 and 0.95 and leaves at 1.10; the 0.1 beyond is 20
    // units of a length of 200, carried on less the nudge.
    while (static_cast<int32_t>(track.GetSamples().size()) < kRailTrackPoints && t > 0.0f && t < 1.0f) {
      Vec2 sample;
      segment->GetPoint(std::clamp(t, 0.0f, 1.0f), sample);
      track.AddSample(sample);
      t += rate * static_cast<float>(kRailTrackPeriod);
      // Moving square to the rails the parameter stands still, and one sample is enough.
      if (rate == 0.0f) break;
    }
    const float beyond = t > 1.0f ? t - 1.0f : (t < 0.0f ? -t : 0.0f);
    carry = std::isfinite(beyond) ? beyond * length - nudge : 0.0f;
    segment->GetPoint(std::clamp(t, 0.0f, 1.0f), point);
    point = Vec2(point.x + velocity.x, point.y + velocity.y);
  }
  if (!track.GetSamples().empty()) InsertTrack(track);
}

}  // namespace Actor
