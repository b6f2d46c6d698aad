// The foot chassis' movement: path creation with strafe motions, path
// following, rotation in place, direct control and the collision track.
#include <algorithm>
#include <cmath>
#include <vector>

#include "actor/actor.h"
#include "actor/fsm.h"
#include "actor/move_order.h"
#include "actor/rotate_order.h"
#include "chassis/chassis_foot.h"
#include "chassis/track_marks.h"
#include "chassis/trajectory_fitter.h"
#include "core/console.h"
#include "core/quant_control.h"
#include "entity/game_entity/linker.h"
#include "items/targets/target.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"
#include "math/math_constants.h"
#include "pather/collision_tracks.h"
#include "pather/path_buffer.h"
#include "pather/pather.h"
#include "pather/straight_path.h"
#include "pather/trajectory.h"
#include "pather/unit.h"
#include "scene/terrain/territory.h"

namespace {

constexpr float kMotionLeast = 0.00001f;
// The fitter's circles for soldiers: 0.5 m to 2 m.
constexpr float kFootSmallestRadius = 10.0f;
constexpr float kFootLargestRadius = 40.0f;
// Larger turns play the rotate animation.
constexpr float kAnimatedTurn = 30.0f * MATH_PI / 180.0f;
// A place kind whose occupant may still turn.
constexpr int32_t kTurningPlaceKind = 5;

// When not 0, every two-point path of a standing unit takes strafe motion
// number k (from 1; beyond the last, the last).
Core::eConsoleVariable g_strafeDirection("g_strafeDirection", 0);

float FootQuantLength() { return static_cast<float>(Core::GetQuantControl().GetQuantStep()); }

Vec2 FootRotated(const Vec2& v, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return Vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

Vec3 FootNormalUnder(const Vec3& at) {
  Vec3 normal(0.0f, 0.0f, 1.0f);
  if (Scene::GetCurrentTerritory()) Scene::GetTerrainNormal(normal, at);
  return normal;
}

}  // namespace

namespace Actor {

// Gives the new heading without storing it; the caller hands it to SetHeadingAndPlace. The clamp
// lets the body lag behind the facing: with a limit of 0.2 rad a quant, a facing 0.5 rad away is
// reached in the third quant.
Vec2 eChassisFoot::TurnedTowards(const Vec2& facing) const {
  const float limit = turnRate_ * FootQuantLength();
  const float angle = std::clamp(AngleTo(facing), -limit, limit);
  return FootRotated(heading_, angle);
}

void eChassisFoot::Trace() {
  if (tracks_) tracks_->Trace(true);
}

// --- Paths -----------------------------------------------------------------------------------------

void eChassisFoot::CreateLocomotionPath(const Pather::ePathBuffer& points, Locomotion::ePath& path, bool) {
  const std::vector<Vec2> route = RouteFromStart(points);
  if (route.size() < 2) return;
  const int32_t forced = g_strafeDirection.GetInt();
  const bool strafing = forced != 0 || (!HasFlag(FlagNoAimTarget) && !HasFlag(FlagAvoidingGrenade));
  if (strafing && route.size() == 2 && movementType_ == TypeStand) {
    Vec2 u(route[1].x - route[0].x, route[1].y - route[0].y);
    const float length = std::sqrt(u.LengthSquared());
    if (length < kMotionLeast) {
      u = Vec2(1.0f, 0.0f);
    } else {
      u = Vec2(u.x / length, u.y / length);
    }
    const Vec2& a = aimDirection_;
    // Dot and cross product of travel and aim. With the aim (1, 0), travel (0, 1) gives forth 0
    // and right 1. Only their comparison matters, so the aim's length doesn't change the outcome.
    const float forth = DotProduct(u, a);
    const float right = u.y * a.x - u.x * a.y;
    // Forth, back, right, left: a later one wins only when strictly better.
    int32_t code = Trajectory::eBasic::Forth;
    float best = forth;
    if (-forth > best) {
      best = -forth;
      code = Trajectory::eBasic::Back;
    }
    if (right > best) {
      best = right;
      code = Trajectory::eBasic::Right;
    }
    if (-right > best) code = Trajectory::eBasic::Left;
    int32_t chosen = -1;
    // Forcing skips the tests of direction, length and period. With three motions, 9 gives index 2
    // and a negative number index 0.
    if (forced != 0) {
      if (strafeCount_ > 0) chosen = std::max(std::min(forced, strafeCount_) - 1, 0);
    } else {
      // The first match wins, so the order of the motions is their priority. Length is a strict
      // limit: a motion with maxLength 40 doesn't serve a path of exactly 40. With period 3 and
      // phase 1 a motion serves when strafeUses_ is 1, 4, 7 and so on.
      for (int32_t index = 0; index < strafeCount_; ++index) {
        const eStrafeMotion& motion = strafe_[index];
        if (motion.code != code || !(motion.maxLength > length)) continue;
        if (motion.GetPeriod() != 0 && strafeUses_ % motion.GetPeriod() != motion.GetPhase()) continue;
        chosen = index;
        break;
      }
    }
    if (chosen >= 0) {
      // Counted only once a motion was found, since the periods go by strafe paths made and not by
      // paths asked for.
      ++strafeUses_;
      Locomotion::eTask& task = path.AddLine(0, route[0], route[1]);
      task.GetSegment()->SetDirectionCode(strafe_[chosen].code);
      // Stored from 1, so that 0 can mean no motion; OrderMove subtracts the 1 again.
      task.GetSegment()->SetMotion(chosen + 1);
      return;
    }
  }
  eTrajectoryFitter fitter;
  fitter.Init(route, kFootSmallestRadius, kFootLargestRadius);
  fitter.MakeRecords();
  fitter.Solve();
  Pather::eUnit unit;
  if (owner_) unit.InitFromActor(*owner_);
  fitter.CheckCosts(unit);
  fitter.AppendTurnRecords(path);
}

// --- Path following ----------------------------------------------------------------------------------

int32_t eChassisFoot::OrderMove(Order::eOrder& order, int32_t request) {
  if (request == RequestStop || !CanMove()) return ResultCannot;
  // Waiting keeps the order alive without touching the cursor, so the walk goes on from the same
  // point.
  if (request == RequestBlocked || request == RequestWait) return ResultRunning;
  if (interrupted_) {
    interrupted_ = 0;
    return ResultCannot;
  }
  eMovePath* moving = GetMovePath();
  if (!moving || moving->path.IsEmpty() || moving->path.GetTotalLength() < 1.0f) return ResultDone;
  Locomotion::eCursor& cursor = moving->cursor;
  // Init runs only when the cursor belongs to another path, so the progress made in earlier quants
  // is kept.
  if (cursor.GetPath() != &moving->path) cursor.Init(&moving->path);
  if (cursor.GetTravelled() >= cursor.GetTotal()) return ResultDone;
  if (skipStep_) {
    skipStep_ = 0;
    return ResultRunning;
  }
  const Trajectory::eBasic* segment = moving->path[cursor.GetEntry()].GetSegment();
  const int32_t motion = segment ? segment->GetMotion() : 0;
  float speed = movementSpeed_;
  const char* wanted = "move";
  if (motion > 0 && motion <= kMaxStrafeMotions) {
    // A path with another strafe motion first gives up the "rush" state requested for the old one
    // and waits a quant; the next request finds currentStrafe_ equal and asks for "rush" anew.
    if (motion - 1 != currentStrafe_) {
      currentStrafe_ = motion - 1;
      if (eFsm* fsm = owner_->GetFsm()) fsm->ReleaseRequest(eTag("rush"));
      return ResultRunning;
    }
    speed = strafe_[currentStrafe_].speed;
    wanted = "rush";
  }
  if (!RequestState(wanted, 2)) return ResultRunning;
  SetStateBits(1u << 4, true);
  const Mat34& world = owner_->GetWorldMatrix();
  const Vec3 normal = FootNormalUnder(owner_->GetPosition());
  // The cross product lies in the ground plane, so velocity_ follows the slope. The cursor gets
  // only its horizontal part: with R1 level across a 60 degree slope, half the speed.
  const Vec3 forward = CrossProduct(world.R1, normal);
  velocity_ = Vec3(forward.x * speed, forward.y * speed, forward.z * speed);
  Vec2 point;
  Vec2 facing;
  cursor.Sample(point, facing);
  const float ground = std::sqrt(velocity_.x * velocity_.x + velocity_.y * velocity_.y);
  // The square root loses the sign, so it is put back: a negative speed takes the cursor backwards
  // along the path.
  cursor.Advance((speed < 0.0f ? -ground : ground) * FootQuantLength());
  // Overwrites the point sampled before the step; the facing stays that of the step's start.
  cursor.GetPoint(point);
  Vec2 offset;
  if (const auto* move = dynamic_cast<const Order::eMove*>(&order)) offset = move->GetSideOffset();
  const Vec3 position(point.x + offset.x, point.y + offset.y, owner_->GetPosition().z);
  SetHeadingAndPlace(position, TurnedTowards(facing));
  Trace();
  if (cursor.GetTravelled() < cursor.GetTotal()) return ResultRunning;
  velocity_ = Vec3(0.0f, 0.0f, 0.0f);
  return ResultDone;
}

// --- Rotation ------------------------------------------------------------------------------------------

int32_t eChassisFoot::OrderRotate(Order::eOrder& order, int32_t request) {
  if (request == RequestStop || !owner_) return ResultCannot;
  const Entity::eLinker& linker = owner_->GetLinker();
  if (linker.GetParent() && linker.GetLinkKind() != kTurningPlaceKind) return ResultCannot;
  if (IsDirectControl() && (commands_ & CommandKeys) != 0) return ResultCannot;
  const auto* rotate = dynamic_cast<const Order::eRotate*>(&order);
  if (!rotate) return ResultCannot;
  const Vec3 target = rotate->GetTarget().GetPosition();
  const Vec3& here = owner_->GetPosition();
  const Vec2 towards(target.x - here.x, target.y - here.y);
  if (!(towards.LengthSquared() > 1e-10f)) return ResultDone;
  const float angle = AngleTo(towards);
  if (std::fabs(angle) <= rotate->GetTolerance()) return ResultDone;
  // A small remainder is closed in one step, without regard to the turn rate.
  if (std::fabs(angle) <= maxima_.z) {
    SetHeadingAndPlace(here, towards);
    return ResultDone;
  }
  // Decided at the start only: a turn of 40 degrees keeps the animation while its remainder falls
  // below 30, and one of 20 degrees never asks for it.
  if (request == RequestStart) rotateAnimated_ = std::fabs(angle) > kAnimatedTurn ? 1 : 0;
  if (rotateAnimated_ && !RequestState("rotate", 2)) return ResultRunning;
  const float limit = turnRate_ * FootQuantLength();
  // Turn takes the opposite sign to AngleTo. The order still counts as running after this step,
  // even if it closed the angle; a later request answers done.
  Turn(-std::clamp(angle, -limit, limit));
  return ResultRunning;
}

void eChassisFoot::TurnWithWeapon(const Vec2& direction) {
  if (!owner_ || driveState_ != DriveIdle || IsDirectControl()) return;
  if (direction.LengthSquared() <= kMotionLeast) return;
  const float limit = turnRate_ * FootQuantLength();
  Turn(-std::clamp(AngleTo(direction), -limit, limit));
}

// --- Direct control -------------------------------------------------------------------------------------

void eChassisFoot::DriveTick() {
  if (!IsDirectControl() || !CanMove()) return;
  const bool moving = ((commands_ & CommandForward) != 0) != ((commands_ & CommandBackward) != 0);
  const bool sideways = ((commands_ & CommandLeft) != 0) != ((commands_ & CommandRight) != 0);
  if (!moving && !sideways) return;
  if (!RequestState("move", 2)) return;
  SetStateBits(1u << 4, true);
  const Vec2& c = controlDirection_;
  Vec2 wanted(0.0f, 0.0f);
  if (moving) wanted = (commands_ & CommandBackward) ? Vec2(-c.x, -c.y) : c;
  if (sideways) {
    // For c = (1, 0) left is (0, -1) and right (0, 1). Forward with right sums to (1, 1), which
    // the scaling below brings to (0.71, 0.71), so a diagonal is no faster.
    const Vec2 side = (commands_ & CommandLeft) ? Vec2(c.y, -c.x) : Vec2(-c.y, c.x);
    wanted = Vec2(wanted.x + side.x, wanted.y + side.y);
  }
  if (wanted.LengthSquared() <= kMotionLeast) return;
  wanted.ScaleToLength(1.0f);
  const Vec3 here = owner_->GetPosition();
  const Vec3 normal = FootNormalUnder(here);
  Vec3 along(wanted.x, wanted.y, 0.0f);
  const float part = DotProduct(along, normal);
  // Takes out the part along the normal and leaves the rest unscaled, so slopes slow the walk.
  // Straight up a 60 degree slope, (1, 0, 0) with normal (-0.87, 0, 0.5) becomes (0.25, 0, 0.43):
  // half the speed, with a quarter of it horizontal.
  along = Vec3(along.x - normal.x * part, along.y - normal.y * part, along.z - normal.z * part);
  velocity_ = Vec3(along.x * movementSpeed_, along.y * movementSpeed_, along.z * movementSpeed_);
  const float step = movementSpeed_ * FootQuantLength();
  Vec3 position(here.x + along.x * step, here.y + along.y * step, here.z);
  Pather::eUnit unit;
  unit.InitFromActor(*owner_);
  Pather::eStraightPath line;
  line.Init(unit, Vec2(here.x, here.y), Vec2(position.x, position.y));
  // A blocked step keeps the unit in place, but the body still turns below.
  if (line.GetCost(nullptr) >= Pather::kImpassableCost) position = here;
  ClampToBounds(position, here);
  Vec2 facing = wanted;
  const eWeaponry* weaponry = owner_->GetWeaponry();
  const eWeapon* weapon = weaponry ? weaponry->GetCurrentWeapon() : nullptr;
  if (movementType_ == TypeStand && weapon && weapon->GetTarget().GetKind() != eTarget::kNone) {
    const Vec3 to = weapon->GetTarget().GetPosition();
    Vec2 t(to.x - here.x, to.y - here.y);
    if (t.LengthSquared() > kMotionLeast) {
      t.ScaleToLength(1.0f);
      facing = FacingWhileMoving(wanted, t);
    }
  }
  SetHeadingAndPlace(position, TurnedTowards(facing));
  Trace();
}

Vec2 eChassisFoot::FacingWhileMoving(const Vec2& wanted, const Vec2& toTarget) {
  if (!(DotProduct(wanted, toTarget) < -0.2f)) return wanted;
  // Leans the facing towards the target's side. Moving along (1, 0) with the target at (-0.8,
  // 0.6), the cross is -0.6, so the turn is pi - 0.1 and the facing about (-0.995, 0.1); a target
  // straight behind gives a turn of pi.
  const float cross = wanted.y * toTarget.x - wanted.x * toTarget.y;
  const float sign = cross > kMotionLeast ? 1.0f : (cross < -kMotionLeast ? -1.0f : 0.0f);
  return FootRotated(wanted, MATH_PI + 0.1f * sign);
}

// --- Collision track ------------------------------------------------------------------------------------

void eChassisFoot::InsertCollisionTrack(const Locomotion::eCursor& cursor) {
  if (!owner_) return;
  Pather::eCollisionTrack track;
  if (!track.Init(*owner_, kTrackStep, false)) return;
  // A copy is run ahead, so the caller's cursor stays where it is.
  Locomotion::eCursor ahead = cursor;
  Vec2 point;
  if (!ahead.GetPoint(point)) point = Vec2(owner_->GetPosition().x, owner_->GetPosition().y);
  track.AddSample(point);
  // At most seven steps after the present point, 2.1 s ahead; a path that ends sooner gives a
  // shorter track.
  for (int32_t index = 1; index < kTrackPoints && ahead.GetPath(); ++index) {
    if (ahead.GetTravelled() >= ahead.GetTotal()) break;
    ahead.Advance(static_cast<float>(kTrackStep) * movementSpeed_);
    if (!ahead.GetPoint(point)) break;
    track.AddSample(point);
  }
  InsertTrack(track);
}

}  // namespace Actor
