/*
 * Computes points, facings, lengths and nearest points of lines, arcs and Hermite curves behind
 * one virtual interface. Constructors settle all that does not depend on t, so the const queries
 * only read members and may come in any order. Each GetDirection finds the tangent of travel first
 * and turns it by the direction code last, so a code set later takes effect at once. Lines and
 * arcs repeat their formulas in Sample, and the copies must be kept in step; Hermite curves use
 * the base's Sample, Project and ParamOf.
 */
#include "pather/trajectory.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Trajectory {

namespace {

constexpr float kTrajectoryPi = std::numbers::pi_v<float>;
constexpr float kTrajectoryTwoPi = 2.0f * std::numbers::pi_v<float>;
// Below this squared length a vector has no direction.
constexpr float kTrajectoryShortSquared = 0.00001f;

// The result lies in [-pi, pi], so two angles differ by at most 2 pi, and adding or taking one
// turn is enough wherever differences are corrected below.
float AngleOf(const Vec2& point, const Vec2& centre) { return std::atan2(point.y - centre.y, point.x - centre.x); }

float DistanceSquared(const Vec2& a, const Vec2& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

// --- The base -------------------------------------------------------------------------------------

std::unique_ptr<eBasic> eBasic::Clone() const { return std::unique_ptr<eBasic>(new eBasic(*this)); }

void eBasic::GetDirection(float, Vec2& out) const { out = Turn(Vec2::UnitX, directionCode_); }

void eBasic::GetPoint(float, Vec2& out) const { out = Vec2::Zero; }

// Larger than any ordinary squared distance but still finite, so it loses a search for the
// smallest.
float eBasic::Project(const Vec2&, Vec2&) const { return 1e38f; }

float eBasic::ParamOf(const Vec2&) const { return 0.0f; }

// Goes through the virtual calls, so a class that overrides only GetPoint and GetDirection gets a
// matching Sample.
void eBasic::Sample(float t, Vec2& point, Vec2& direction) const {
  GetPoint(t, point);
  GetDirection(t, direction);
}

// --- Lines --------------------------------------------------------------------------------------

eLine::eLine(const Vec2& from, const Vec2& to) : start_(from), delta_(to.x - from.x, to.y - from.y) {
  const float squared = delta_.LengthSquared();
  // A short line keeps the defaults, length 0 and unit (1, 0), which avoids a division by a tiny
  // length. Its delta is kept, so GetPoint still runs from start to end.
  if (squared > kTrajectoryShortSquared) {
    length_ = std::sqrt(squared);
    unit_ = Vec2(delta_.x / length_, delta_.y / length_);
  }
}

std::unique_ptr<eBasic> eLine::Clone() const { return std::make_unique<eLine>(*this); }

void eLine::GetDirection(float, Vec2& out) const { out = Turn(unit_, directionCode_); }

// t is not clamped: values outside [0, 1] run on past the ends.
void eLine::GetPoint(float t, Vec2& out) const { out = Vec2(start_.x + t * delta_.x, start_.y + t * delta_.y); }

void eLine::Sample(float t, Vec2& point, Vec2& direction) const {
  point = Vec2(start_.x + t * delta_.x, start_.y + t * delta_.y);
  direction = Turn(unit_, directionCode_);
}

float eLine::Project(const Vec2& point, Vec2& nearest) const {
  // The signed distance along the line. From (0, 0) to (10, 0), the point (4, 3) gives e = 4, the
  // nearest point (4, 0) and the result 9. A short line has length 0, so a positive e takes its
  // end and other values its start.
  const float e = (point.x - start_.x) * unit_.x + (point.y - start_.y) * unit_.y;
  if (e <= 0.0f) {
    nearest = start_;
  } else if (e > length_) {
    nearest = Vec2(start_.x + delta_.x, start_.y + delta_.y);
  } else {
    nearest = Vec2(start_.x + e * unit_.x, start_.y + e * unit_.y);
  }
  return DistanceSquared(point, nearest);
}

float eLine::ParamOf(const Vec2& point) const {
  if (length_ <= 0.0f) return 0.0f;
  return std::sqrt(DistanceSquared(point, start_)) / length_;
}

// --- Arcs -----------------------------------------------------------------------------------------

eArc::eArc(const Vec2& start, const Vec2& end, const Vec2& centre, float radius, eTurn turn)
    : startAngle_(AngleOf(start, centre)), radius_(radius), centre_(centre) {
  float endAngle = AngleOf(end, centre);
  // The end angle is moved to the side the turn asks for: from 3 to -3 counter-clockwise it
  // becomes about 3.283, a sweep of 0.283. Equal angles are left alone and give no sweep.
  if (turn == eTurn::CounterClockwise) {
    if (endAngle < startAngle_) endAngle += kTrajectoryTwoPi;
  } else if (endAngle > startAngle_) {
    endAngle -= kTrajectoryTwoPi;
  }
  SetSweep(endAngle - startAngle_);
}

eArc::eArc(const Vec2& start, const Vec2& centre, float radius, float sweep)
    : startAngle_(AngleOf(start, centre)), radius_(radius), centre_(centre) {
  // Taken as given, without bringing it into a range.
  SetSweep(sweep);
}

eArc::eArc(const Vec2& start, const Vec2& end, const Vec2& centre, float radius)
    : startAngle_(AngleOf(start, centre)), radius_(radius), centre_(centre) {
  float sweep = AngleOf(end, centre) - startAngle_;
  // Strict comparisons leave a sweep of exactly pi or -pi with the sign it has.
  if (sweep > kTrajectoryPi) {
    sweep -= kTrajectoryTwoPi;
  } else if (sweep < -kTrajectoryPi) {
    sweep += kTrajectoryTwoPi;
  }
  SetSweep(sweep);
}

// Sets sweep and length together so that they cannot disagree. It reads the radius, which must be
// set before; the constructors do so in their initialiser lists.
void eArc::SetSweep(float sweep) {
  sweep_ = sweep;
  length_ = radius_ * std::fabs(sweep_);
}

std::unique_ptr<eBasic> eArc::Clone() const { return std::make_unique<eArc>(*this); }

void eArc::GetDirection(float t, Vec2& out) const {
  const float a = startAngle_ + t * sweep_;
  const float s = std::sin(a);
  const float c = std::cos(a);
  // (-s, c) is the counter-clockwise tangent at the angle, and a negative sweep reverses it: at
  // angle 0 the facing is (0, 1) or (0, -1). A sweep of 0 counts as counter-clockwise.
  out = Turn(sweep_ >= 0.0f ? Vec2(-s, c) : Vec2(s, -c), directionCode_);
}

void eArc::GetPoint(float t, Vec2& out) const {
  const float a = startAngle_ + t * sweep_;
  out = Vec2(centre_.x + radius_ * std::cos(a), centre_.y + radius_ * std::sin(a));
}

void eArc::Sample(float t, Vec2& point, Vec2& direction) const {
  const float a = startAngle_ + t * sweep_;
  const float s = std::sin(a);
  const float c = std::cos(a);
  point = Vec2(centre_.x + radius_ * c, centre_.y + radius_ * s);
  direction = Turn(sweep_ >= 0.0f ? Vec2(-s, c) : Vec2(s, -c), directionCode_);
}

float eArc::ParamOf(const Vec2& point) const {
  if (sweep_ == 0.0f) return 0.0f;
  float g = AngleOf(point, centre_) - startAngle_;
  if (g > kTrajectoryPi) {
    g -= kTrajectoryTwoPi;
  } else if (g < -kTrajectoryPi) {
    g += kTrajectoryTwoPi;
  }
  // std::clamp needs its lower bound first, so a negative sweep goes first. The quotient then has
  // two terms of one sign and lies in [0, 1].
  g = sweep_ >= 0.0f ? std::clamp(g, 0.0f, sweep_) : std::clamp(g, sweep_, 0.0f);
  return g / sweep_;
}

float eArc::Project(const Vec2& point, Vec2& nearest) const {
  // ParamOf clamps the angle within [-pi, pi] of the start, which for a
  // point beyond either end picks the end its angle is nearer to one way
  // round, not the nearer end; and it cannot reach the part of a sweep past
  // pi. The nearest point is the one at the angle when the angle lies within
  // the sweep, else the nearer end.
  float g = AngleOf(point, centre_) - startAngle_;
  // Mirrors a clockwise arc so that g counts from the start in the direction of travel.
  if (sweep_ < 0.0f) g = -g;
  // fmod keeps the sign, so a negative rest needs one more turn. With a sweep of -1, a point 0.25
  // along gives g = 0.25 and t = 0.25; a point 0.2 before the start gives about 6.083, outside the
  // span, and goes to the ends.
  g = std::fmod(g, kTrajectoryTwoPi);
  if (g < 0.0f) g += kTrajectoryTwoPi;
  const float span = std::fabs(sweep_);
  // The second test prevents 0 / 0 on an arc without sweep.
  if (g <= span && span > 0.0f) {
    GetPoint(g / span, nearest);
    return DistanceSquared(point, nearest);
  }
  Vec2 first;
  Vec2 last;
  GetPoint(0.0f, first);
  GetPoint(1.0f, last);
  const float toFirst = DistanceSquared(point, first);
  const float toLast = DistanceSquared(point, last);
  // A tie goes to the start.
  nearest = toLast < toFirst ? last : first;
  return std::min(toFirst, toLast);
}

// --- Hermite curves ---------------------------------------------------------------------------

eHermite::eHermite(const Vec2& before, const Vec2& start, const Vec2& end, const Vec2& after, float startBias,
                   float endBias)
    : start_(start), end_(end) {
  const float d = std::sqrt(DistanceSquared(end, start));
  const float dp = std::sqrt(DistanceSquared(start, before));
  const float dn = std::sqrt(DistanceSquared(after, end));
  // Scales the tangent by this chord's share of the two that meet here: equal chords give 1, and
  // the value stays below 2 when the chord before has length. The guard covers three coinciding
  // points, where the quotient would be 0 / 0.
  const float g = std::fabs(d + dp) < 0.00001f ? 1.0f : 2.0f * d / (d + dp);
  const float h = std::fabs(d + dn) < 0.00001f ? 1.0f : 2.0f * d / (d + dn);
  const Vec2 span(end.x - start.x, end.y - start.y);
  const Vec2 in(start.x - before.x, start.y - before.y);
  const Vec2 out(after.x - end.x, after.y - end.y);
  // A positive bias leans towards the incoming chord. With chords (10, 0) and (10, 5) and a bias
  // of 0.2, g is about 1.056 and the tangent about (10.56, 2.11).
  startTangent_ = Vec2((g / 2.0f) * ((1.0f - startBias) * span.x + (1.0f + startBias) * in.x),
                       (g / 2.0f) * ((1.0f - startBias) * span.y + (1.0f + startBias) * in.y));
  // The signs are swapped against the start because here `span` is the incoming chord, so a
  // positive bias again leans towards it.
  endTangent_ = Vec2((h / 2.0f) * ((1.0f + endBias) * span.x + (1.0f - endBias) * out.x),
                     (h / 2.0f) * ((1.0f + endBias) * span.y + (1.0f - endBias) * out.y));
  Vec2 from = start_;
  // GetPoint reads the ends and both tangents, so this must stay after their assignments.
  for (int32_t i = 1; i <= kChords; ++i) {
    Vec2 to;
    GetPoint(static_cast<float>(i) / static_cast<float>(kChords), to);
    length_ += std::sqrt(DistanceSquared(to, from));
    from = to;
  }
}

std::unique_ptr<eBasic> eHermite::Clone() const { return std::make_unique<eHermite>(*this); }

void eHermite::GetPoint(float t, Vec2& out) const {
  const float t2 = t * t;
  const float t3 = t2 * t;
  // h00 and h01 weigh the end points and add to 1; h10 and h11 weigh the tangents and vanish at t
  // = 0 and t = 1, so the curve meets both ends.
  const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
  const float h01 = 3.0f * t2 - 2.0f * t3;
  const float h10 = t3 - 2.0f * t2 + t;
  const float h11 = t3 - t2;
  out = Vec2(h00 * start_.x + h01 * end_.x + h10 * startTangent_.x + h11 * endTangent_.x,
             h00 * start_.y + h01 * end_.y + h10 * startTangent_.y + h11 * endTangent_.y);
}

void eHermite::GetDirection(float t, Vec2& out) const {
  Vec2 before;
  Vec2 after;
  // Holding the samples within [0, 1] makes the difference one-sided at the ends: at t = 0 it
  // spans 0 to 0.001.
  GetPoint(std::max(t - 0.001f, 0.0f), before);
  GetPoint(std::min(t + 0.001f, 1.0f), after);
  Vec2 difference(after.x - before.x, after.y - before.y);
  const float squared = difference.LengthSquared();
  if (squared <= kTrajectoryShortSquared) {
    difference = Vec2::UnitX;
  } else {
    const float length = std::sqrt(squared);
    difference = Vec2(difference.x / length, difference.y / length);
  }
  out = Turn(difference, directionCode_);
}

}  // namespace Trajectory
