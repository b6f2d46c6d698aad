// Trajectories: the exact ground-plane segments a unit drives along. A
// segment is parametrised by t in [0, 1] and knows its length, its point and
// its facing at t, and (lines and arcs) the nearest point to a point. Its
// direction code says how the unit faces while it runs the segment: 0 forth
// (the way of travel), 1 back (reversing), 2 left, 3 right (sideways); the
// motion number is 0, or k + 1 for a segment walked with strafe motion k of
// the foot chassis.
//
// Lines and arcs are evaluated in closed form; a Hermite curve's length is
// summed once, at construction, from 32 chords. No operation fails: a line
// between coinciding points has length 0 and faces (1, 0), and every answer
// stays finite.
#pragma once

#include <cstdint>
#include <memory>

#include "math/vec2.h"

namespace Trajectory {

class eBasic {
 public:
  // The direction codes.
  enum eDirection : int32_t { Forth = 0, Back = 1, Left = 2, Right = 3 };

  eBasic() = default;
  virtual ~eBasic() = default;

  // A heap copy of the same class.
  virtual std::unique_ptr<eBasic> Clone() const;
  // The unit's facing at t: the unit tangent of travel turned by the
  // direction code.
  virtual void GetDirection(float t, Vec2& out) const;
  virtual void GetPoint(float t, Vec2& out) const;
  // The squared distance from the point to the segment, with the nearest
  // point on it; the base knows no nearest point: 1e38, `nearest` untouched.
  virtual float Project(const Vec2& point, Vec2& nearest) const;
  // The parameter of a point on the segment; 0 in the base.
  virtual float ParamOf(const Vec2& point) const;
  // GetPoint and GetDirection at once, as path following samples them every
  // quant: an arc finds its angle's sine and cosine once for both.
  virtual void Sample(float t, Vec2& point, Vec2& direction) const;

  float GetLength() const { return length_; }
  int32_t GetDirectionCode() const { return directionCode_; }
  void SetDirectionCode(int32_t code) { directionCode_ = code; }
  int32_t GetMotion() const { return motion_; }
  void SetMotion(int32_t motion) { motion_ = motion; }

  // A tangent turned by a direction code: 0 keeps it, 1 gives (-x, -y), 2
  // (-y, x), 3 (y, -x).
  static Vec2 Turn(const Vec2& tangent, int32_t code) {
    switch (code) {
      case Back:
        return Vec2(-tangent.x, -tangent.y);
      case Left:
        return Vec2(-tangent.y, tangent.x);
      case Right:
        return Vec2(tangent.y, -tangent.x);
      default:
        return tangent;
    }
  }

 protected:
  eBasic(const eBasic&) = default;
  eBasic& operator=(const eBasic&) = default;

  int32_t motion_ = 0;
  float length_ = 0.0f;
  int32_t directionCode_ = Forth;
};

// A straight line from a start point by a delta.
class eLine : public eBasic {
 public:
  // From `from` to `to`; points closer than the square root of 0.00001 give
  // a line of length 0 facing (1, 0).
  eLine(const Vec2& from, const Vec2& to);

  std::unique_ptr<eBasic> Clone() const override;
  void GetDirection(float t, Vec2& out) const override;
  void GetPoint(float t, Vec2& out) const override;
  float Project(const Vec2& point, Vec2& nearest) const override;
  // The distance from the start over the length (not the projection: a
  // point off the line beyond its end gives more than 1); 0 on a line of
  // length 0.
  float ParamOf(const Vec2& point) const override;
  void Sample(float t, Vec2& point, Vec2& direction) const override;

  const Vec2& GetStart() const { return start_; }
  const Vec2& GetDelta() const { return delta_; }
  const Vec2& GetUnit() const { return unit_; }

 private:
  Vec2 start_;
  Vec2 delta_;
  Vec2 unit_{1.0f, 0.0f};
};

// A circular arc: the start angle, the signed sweep (positive is
// counter-clockwise), the radius and the centre.
class eArc : public eBasic {
 public:
  enum class eTurn { Clockwise, CounterClockwise };

  // From `start` to `end` about the centre, turning the given way: the
  // sweep runs from the start's angle to the end's the long way round when
  // the turn asks so (up to 2 pi).
  eArc(const Vec2& start, const Vec2& end, const Vec2& centre, float radius, eTurn turn);
  // From `start` about the centre by the signed sweep.
  eArc(const Vec2& start, const Vec2& centre, float radius, float sweep);
  // From `start` to `end` about the centre the short way: the sweep brought
  // into [-pi, pi].
  eArc(const Vec2& start, const Vec2& end, const Vec2& centre, float radius);

  std::unique_ptr<eBasic> Clone() const override;
  void GetDirection(float t, Vec2& out) const override;
  void GetPoint(float t, Vec2& out) const override;
  // The nearest point of the arc, and its squared distance: the point at
  // the angle when it lies within the sweep, else the nearer end.
  float Project(const Vec2& point, Vec2& nearest) const override;
  // The point's angle from the start angle, brought into [-pi, pi] once and
  // clamped to the sweep, over the sweep; 0 on an arc without sweep.
  float ParamOf(const Vec2& point) const override;
  void Sample(float t, Vec2& point, Vec2& direction) const override;

  float GetStartAngle() const { return startAngle_; }
  float GetSweep() const { return sweep_; }
  float GetRadius() const { return radius_; }
  const Vec2& GetCentre() const { return centre_; }

 private:
  void SetSweep(float sweep);

  float startAngle_ = 0.0f;
  float sweep_ = 0.0f;
  float radius_ = 0.0f;
  Vec2 centre_;
};

// A cubic Hermite curve between two points with their tangents.
class eHermite : public eBasic {
 public:
  // From `start` to `end`, its tangents taken from the point before the
  // start and the point after the end and the two biases.
  eHermite(const Vec2& before, const Vec2& start, const Vec2& end, const Vec2& after, float startBias, float endBias);

  std::unique_ptr<eBasic> Clone() const override;
  // The normalised difference of the points 0.001 before and after t
  // (within [0, 1]); (1, 0) when they nearly coincide.
  void GetDirection(float t, Vec2& out) const override;
  void GetPoint(float t, Vec2& out) const override;

  static constexpr int32_t kChords = 32;

  const Vec2& GetStartTangent() const { return startTangent_; }
  const Vec2& GetEndTangent() const { return endTangent_; }

 private:
  Vec2 start_;
  Vec2 end_;
  Vec2 startTangent_;
  Vec2 endTangent_;
};

}  // namespace Trajectory
