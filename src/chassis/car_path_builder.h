// The car path builder: turns a route of more than two points into a
// locomotion path a car can drive. Every leg between two points becomes a
// cubic Hermite curve whose curvature radius never drops below the spline
// radius; when no such curve fits from where the unit stands, the builder
// first makes a short manoeuvre (a straight move of one or two steps, or a 30,
// 60 or 90 degree turn on the turning circle, forward or in reverse) and tries
// the curve again from its end. Every candidate segment is priced by the
// pather's cost integration for the owner's pather unit; one that reaches the
// impassable cost is blocked.
//
// The solver tries the direct curve first and small manoeuvres before large
// ones, and a manoeuvre type found blocked is not tried again within the same
// leg: the cost queries are the expensive part of a path creation. A leg that
// cannot be solved ends the build quietly with the legs before it kept, so the
// move order drives as far as they go.
//
// A stack object of one path creation: Init, Build, discard. The path belongs
// to the caller.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "math/vec2.h"
#include "pather/locomotion_path.h"
#include "pather/trajectory.h"
#include "pather/unit.h"

class eActor;

namespace Actor {

class eCarPathBuilder {
 public:
  // The manoeuvre types: a line forward or back along the heading, an arc
  // forward about the right or the left turning centre, an arc in reverse
  // about the right or the left centre.
  enum eManoeuvre : int32_t {
    StraightForward = 0,
    StraightBack = 1,
    RightForward = 2,
    LeftForward = 3,
    RightBack = 4,
    LeftBack = 5,
  };
  static constexpr int32_t kManoeuvreTypes = 6;

  eCarPathBuilder() = default;
  virtual ~eCarPathBuilder() = default;
  eCarPathBuilder(const eCarPathBuilder&) = delete;
  eCarPathBuilder& operator=(const eCarPathBuilder&) = delete;

  // Stores the inputs (the path and the points stay the caller's) and the
  // owner's pather unit; the first curve's start tangent comes from a point
  // half the first leg behind the first point along the heading, with bias 1.
  void Init(Locomotion::ePath& path, const std::vector<Vec2>& points, const eActor& owner, const Vec2& heading,
            float turnRadius, float splineRadius);
  // Builds every leg, forward when allowed, else (or when forward fails) in
  // reverse when allowed; the step is the straight manoeuvres' length.
  void Build(float step, bool forwardAllowed, bool backwardAllowed);

  // The pose the leg to point `target` starts from (the path's end, or the
  // owner with the start heading on an empty path), its turning centres, the
  // next route point that differs from the target (the target itself at the
  // end), and every manoeuvre type allowed again.
  void BeginLeg(int32_t target);
  // The direct curve, then the manoeuvres in the solver's order; whether
  // the leg was appended.
  bool SolveLeg(float step, bool forwardAllowed, bool backwardAllowed);
  // The direct curve from the pose to the target point; appended when it
  // passes the radius and cost tests.
  bool TryDirectCurve();
  // A manoeuvre of the type by the amount (a length for types 0 and 1, an
  // angle in radians for the arcs), then a curve from its end to the target;
  // both appended on success. A blocked manoeuvre disallows its type for the
  // rest of the leg; a failing curve does not. A type outside 0 to 5 is a
  // fatal error.
  bool Manoeuvre(int32_t type, float amount);
  // Whether no step of the curve, every 10 units, bends tighter than the
  // spline radius.
  bool PassesRadiusTest(const Trajectory::eHermite& curve) const;

  void SetReverse(bool reverse) { reverse_ = reverse; }
  bool IsReverse() const { return reverse_; }
  bool IsTypeAllowed(int32_t type) const { return typeAllowed_[static_cast<size_t>(type)] != 0; }
  const Vec2& GetPosition() const { return position_; }
  const Vec2& GetHeading() const { return heading_; }
  const Vec2& GetPreviousPoint() const { return previous_; }
  float GetStartBias() const { return startBias_; }
  const Pather::eUnit& GetUnit() const { return unit_; }

 protected:
  // Whether the segment's integrated cost for the owner's unit stays below
  // the impassable cost.
  virtual bool PassesCostTest(const Trajectory::eBasic& segment);

 private:
  // The leg's target and the point its curve heads for after it.
  const Vec2& Target() const { return (*points_)[static_cast<size_t>(target_)]; }
  const Vec2& Next() const { return (*points_)[static_cast<size_t>(next_)]; }
  uint8_t LegIndex() const { return static_cast<uint8_t>(target_ - 1); }

  Locomotion::ePath* path_ = nullptr;
  const std::vector<Vec2>* points_ = nullptr;
  const eActor* owner_ = nullptr;
  Pather::eUnit unit_;
  Vec2 startHeading_{1.0f, 0.0f};
  float turnRadius_ = 0.0f;
  float splineRadius_ = 0.0f;
  float startBias_ = 1.0f;
  Vec2 previous_;
  Vec2 heading_{1.0f, 0.0f};
  Vec2 position_;
  int32_t target_ = 0;
  int32_t next_ = 0;
  Vec2 rightCentre_;
  Vec2 leftCentre_;
  std::array<uint8_t, kManoeuvreTypes> typeAllowed_{1, 1, 1, 1, 1, 1};
  bool reverse_ = false;
};

}  // namespace Actor
