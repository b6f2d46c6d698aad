#include "chassis/car_path_builder.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "actor/actor.h"
#include "core/error.h"
#include "math/vec3.h"
#include "pather/pather.h"
#include "pather/straight_path.h"

namespace Actor {

namespace {

constexpr const char* kCarPathSource = "eCarPathBuilder";

// The radius test looks at the curve every this many world units (half a
// metre), and skips steps whose two directions agree this closely: their
// angle is too small to divide by.
constexpr float kCarRadiusStep = 10.0f;
constexpr float kCarSameDirection = 0.00001f;
constexpr float kCarShortestCurve = 0.00001f;
constexpr float kCarSamePoint = 0.00001f;

constexpr float kCarDegree = std::numbers::pi_v<float> / 180.0f;

float CarDistance(const Vec2& a, const Vec2& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

bool CarSamePoint(const Vec2& a, const Vec2& b) {
  return std::fabs(a.x - b.x) <= kCarSamePoint && std::fabs(a.y - b.y) <= kCarSamePoint;
}

// a + s·v.
Vec2 CarOffset(const Vec2& a, float s, const Vec2& v) { return Vec2(a.x + s * v.x, a.y + s * v.y); }

}  // namespace

void eCarPathBuilder::Init(Locomotion::ePath& path, const std::vector<Vec2>& points, const eActor& owner,
                           const Vec2& heading, float turnRadius, float splineRadius) {
  path_ = &path;
  points_ = &points;
  owner_ = &owner;
  unit_.InitFromActor(owner);
  startHeading_ = heading;
  heading_ = heading;
  turnRadius_ = turnRadius;
  splineRadius_ = splineRadius;
  startBias_ = 1.0f;
  if (points.size() >= 2) {
    previous_ = CarOffset(points[0], -CarDistance(points[0], points[1]) / 2.0f, heading);
  } else if (!points.empty()) {
    previous_ = points[0];
  }
}

void eCarPathBuilder::Build(float step, bool forwardAllowed, bool backwardAllowed) {
  if (!path_ || !points_) return;
  const int32_t count = static_cast<int32_t>(points_->size());
  for (int32_t leg = 1; leg < count; ++leg) {
    BeginLeg(leg);
    if (forwardAllowed) {
      reverse_ = false;
      if (SolveLeg(step, forwardAllowed, backwardAllowed)) continue;
    }
    if (!backwardAllowed) return;
    reverse_ = true;
    if (!SolveLeg(step, forwardAllowed, backwardAllowed)) return;
  }
}

void eCarPathBuilder::BeginLeg(int32_t target) {
  if (!path_->IsEmpty()) {
    const Trajectory::eBasic& last = *path_->Back().GetSegment();
    last.GetPoint(1.0f, position_);
    last.GetDirection(1.0f, heading_);
  } else {
    Vec3 at;
    owner_->GetPosition(at);
    position_ = Vec2(at.x, at.y);
    heading_ = startHeading_;
  }
  target_ = target;
  // The point after the target: the next one that differs from it (a route
  // that repeats a point would otherwise end the curve on its own chord and
  // break the facing where the next leg begins), the target itself at the
  // end.
  const int32_t last = static_cast<int32_t>(points_->size()) - 1;
  next_ = std::min(target + 1, last);
  while (next_ < last && CarSamePoint((*points_)[static_cast<size_t>(next_)], Target())) ++next_;
  rightCentre_ = Vec2(position_.x + turnRadius_ * heading_.y, position_.y + turnRadius_ * -heading_.x);
  leftCentre_ = Vec2(position_.x + turnRadius_ * -heading_.y, position_.y + turnRadius_ * heading_.x);
  typeAllowed_.fill(1);
}

bool eCarPathBuilder::SolveLeg(float step, bool forwardAllowed, bool backwardAllowed) {
  // A route point repeated, or the unit already on its target: the leg is
  // driven. A curve of no length would face (1, 0), and the next leg would
  // start from that heading instead of the unit's.
  if (CarSamePoint(position_, Target())) return true;
  if (TryDirectCurve()) return true;
  struct eTry {
    bool forward;  // a forward manoeuvre, tried when forward driving is allowed
    int32_t type;
    float amount;  // in steps for the straight types, degrees for the arcs
  };
  static constexpr eTry kOrder[] = {
      {true, StraightForward, 1.0f}, {false, StraightBack, 1.0f}, {true, RightForward, 30.0f},
      {true, LeftForward, 30.0f},    {false, RightBack, 30.0f},   {false, LeftBack, 30.0f},
      {true, StraightForward, 2.0f}, {true, RightForward, 60.0f}, {true, LeftForward, 60.0f},
      {false, StraightBack, 2.0f},   {false, RightBack, 60.0f},   {false, LeftBack, 60.0f},
      {true, RightForward, 90.0f},   {true, LeftForward, 90.0f},  {false, RightBack, 90.0f},
      {false, LeftBack, 90.0f},
  };
  for (const eTry& attempt : kOrder) {
    if (!(attempt.forward ? forwardAllowed : backwardAllowed)) continue;
    const bool straight = attempt.type == StraightForward || attempt.type == StraightBack;
    const float amount = straight ? attempt.amount * step : attempt.amount * kCarDegree;
    if (Manoeuvre(attempt.type, amount)) return true;
  }
  return false;
}

bool eCarPathBuilder::TryDirectCurve() {
  const bool lastReversed =
      !path_->IsEmpty() && path_->Back().GetSegment()->GetDirectionCode() == Trajectory::eBasic::Back;
  Vec2 before = previous_;
  float startBias = startBias_;
  if (lastReversed != reverse_) {
    // The driving direction changes here: the curve leaves along the unit's
    // axis, backwards when reversing.
    const float g = reverse_ ? 1.0f : -1.0f;
    before = CarOffset(position_, g * CarDistance(position_, Target()), heading_);
    startBias = 1.0f;
  }
  auto curve = std::make_unique<Trajectory::eHermite>(before, position_, Target(), Next(), startBias, 0.0f);
  if (!PassesRadiusTest(*curve) || !PassesCostTest(*curve)) return false;
  curve->SetDirectionCode(reverse_ ? Trajectory::eBasic::Back : Trajectory::eBasic::Forth);
  path_->Append(Locomotion::eTask(std::move(curve), LegIndex()));
  previous_ = position_;
  startBias_ = 0.0f;
  return true;
}

bool eCarPathBuilder::Manoeuvre(int32_t type, float amount) {
  if (type < 0 || type >= kManoeuvreTypes) Error::Report(kCarPathSource, __LINE__, "unknown movement type");
  if (!typeAllowed_[static_cast<size_t>(type)]) return false;
  std::unique_ptr<Trajectory::eBasic> move;
  switch (type) {
    case StraightForward:
      move = std::make_unique<Trajectory::eLine>(position_, CarOffset(position_, amount, heading_));
      break;
    case StraightBack:
      move = std::make_unique<Trajectory::eLine>(position_, CarOffset(position_, -amount, heading_));
      break;
    case RightForward:
      move = std::make_unique<Trajectory::eArc>(position_, rightCentre_, turnRadius_, -amount);
      break;
    case LeftForward:
      move = std::make_unique<Trajectory::eArc>(position_, leftCentre_, turnRadius_, amount);
      break;
    case RightBack:
      move = std::make_unique<Trajectory::eArc>(position_, rightCentre_, turnRadius_, amount);
      break;
    default:
      move = std::make_unique<Trajectory::eArc>(position_, leftCentre_, turnRadius_, -amount);
      break;
  }
  const bool backMove = type == StraightBack || type == RightBack || type == LeftBack;
  move->SetDirectionCode(backMove ? Trajectory::eBasic::Back : Trajectory::eBasic::Forth);
  const bool free = PassesCostTest(*move);
  typeAllowed_[static_cast<size_t>(type)] = free ? 1 : 0;
  if (!free) return false;

  Vec2 end;
  Vec2 facing;
  move->GetPoint(1.0f, end);
  move->GetDirection(1.0f, facing);
  if (CarSamePoint(end, Target())) {
    // The manoeuvre itself ends on the target: a curve of no length would
    // face (1, 0), and the next leg would start from that heading. A next
    // curve driven the manoeuvre's way leaves along the manoeuvre's travel
    // instead, as the first curve leaves along the unit's heading.
    const Vec2 travel = backMove ? Vec2(-facing.x, -facing.y) : facing;
    startBias_ = 1.0f;
    previous_ = CarOffset(end, -CarDistance(end, Next()), travel);
    path_->Append(Locomotion::eTask(std::move(move), LegIndex()));
    return true;
  }
  if (reverse_) facing = Vec2(-facing.x, -facing.y);
  const Vec2 before = CarOffset(end, -CarDistance(end, Target()), facing);
  auto curve = std::make_unique<Trajectory::eHermite>(before, end, Target(), Next(), 1.0f, 0.0f);
  curve->SetDirectionCode(reverse_ ? Trajectory::eBasic::Back : Trajectory::eBasic::Forth);
  if (!PassesRadiusTest(*curve) || !PassesCostTest(*curve)) return false;

  startBias_ = 0.0f;
  previous_ = end;
  path_->Append(Locomotion::eTask(std::move(move), LegIndex()));
  path_->Append(Locomotion::eTask(std::move(curve), LegIndex()));
  return true;
}

bool eCarPathBuilder::PassesRadiusTest(const Trajectory::eHermite& curve) const {
  const float increment = kCarRadiusStep / std::max(curve.GetLength(), kCarShortestCurve);
  float from = 0.0f;
  Vec2 fromPoint;
  Vec2 fromDirection;
  curve.GetPoint(from, fromPoint);
  curve.GetDirection(from, fromDirection);
  while (from < 1.0f) {
    const float to = std::min(from + increment, 1.0f);
    Vec2 toPoint;
    Vec2 toDirection;
    curve.GetPoint(to, toPoint);
    curve.GetDirection(to, toDirection);
    const float dot = DotProduct(fromDirection, toDirection);
    if (std::fabs(dot - 1.0f) > kCarSameDirection) {
      const float angle = std::acos(std::clamp(dot, -1.0f, 1.0f));
      if (CarDistance(fromPoint, toPoint) / angle < splineRadius_) return false;
    }
    from = to;
    fromPoint = toPoint;
    fromDirection = toDirection;
  }
  return true;
}

bool eCarPathBuilder::PassesCostTest(const Trajectory::eBasic& segment) {
  return Pather::GetTrajectoryCost(unit_, segment, 0.0f, 1.0f, nullptr) < Pather::kImpassableCost;
}

}  // namespace Actor
