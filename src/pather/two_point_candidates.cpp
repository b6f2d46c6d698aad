#include "pather/two_point_candidates.h"

#include <cmath>

#include "pather/trajectory.h"

namespace Locomotion {

namespace {

// Both coordinates of the centre's offset from the target within this of 0:
// the target sits on the centre.
constexpr float kTangentCentreSlack = 0.00001f;

// One candidate: an arc on the circle to `via` (skipped when it has no
// length), then the line from where the path stands to the target; an empty
// candidate gets a line of length 0 to the target.
ePath TwoPointCandidate(const Vec2& start, const Vec2& target, const Vec2& centre, float radius, bool arcCcw,
                        bool arcBack, const Vec2& via, bool lineBack) {
  ePath path;
  Vec2 at = start;
  if (path.AddArc(0, start, via, centre, radius, arcCcw)) {
    if (arcBack) path.Back().GetSegment()->SetDirectionCode(Trajectory::eBasic::Back);
    at = via;
  }
  bool line = path.AddLineIfDistinct(0, at, target);
  if (!line && path.IsEmpty()) {
    path.AddLine(0, at, target);
    line = true;
  }
  if (line && lineBack) path.Back().GetSegment()->SetDirectionCode(Trajectory::eBasic::Back);
  return path;
}

}  // namespace

bool FindTangentNormals(const Vec2& d, float k, Vec2& first, Vec2& second) {
  if (std::fabs(d.x) <= kTangentCentreSlack && std::fabs(d.y) <= kTangentCentreSlack) return false;
  const float f = d.x * d.x + d.y * d.y;
  const bool xFirst = std::fabs(d.x) <= std::fabs(d.y);
  const float p = xFirst ? d.x : d.y;
  const float q = xFirst ? d.y : d.x;
  const float b = 2.0f * k * p;
  const float c = k * k - q * q;
  const float discriminant = b * b - 4.0f * f * c;
  if (discriminant < 0.0f) return false;
  const float root = std::sqrt(discriminant);
  const float firstRoot = (-b - root) / (2.0f * f);
  const float secondRoot = (-b + root) / (2.0f * f);
  const float firstOther = -(k + p * firstRoot) / q;
  const float secondOther = -(k + p * secondRoot) / q;
  first = xFirst ? Vec2(firstRoot, firstOther) : Vec2(firstOther, firstRoot);
  second = xFirst ? Vec2(secondRoot, secondOther) : Vec2(secondOther, secondRoot);
  return true;
}

bool FindTangentPoints(const Vec2& centre, float radius, bool counterClockwise, const Vec2& target, const Vec2& start,
                       Vec2& towards, Vec2& away) {
  towards = start;
  away = start;
  const float r = radius;
  // The unit normals n with d.n = -r.
  Vec2 nA;
  Vec2 nB;
  if (!FindTangentNormals(Vec2(centre.x - target.x, centre.y - target.y), r, nA, nB)) return false;
  const Vec2 travel = counterClockwise ? Vec2(-nA.y, nA.x) : Vec2(nA.y, -nA.x);
  const Vec2 a(centre.x + r * nA.x, centre.y + r * nA.y);
  const Vec2 bPoint(centre.x + r * nB.x, centre.y + r * nB.y);
  if ((target.x - centre.x) * travel.x + (target.y - centre.y) * travel.y > 0.0f) {
    towards = a;
    away = bPoint;
  } else {
    towards = bPoint;
    away = a;
  }
  return true;
}

void BuildTwoPointCandidates(const Vec2& start, const Vec2& target, const Vec2& heading, float radius,
                             std::vector<ePath>& candidates) {
  // The straight line, forward and in reverse.
  for (const bool back : {false, true}) {
    ePath line;
    line.AddLine(0, start, target);
    if (back) line.Back().GetSegment()->SetDirectionCode(Trajectory::eBasic::Back);
    candidates.push_back(std::move(line));
  }
  // Side 0 turns right (clockwise going forward), side 1 left.
  for (const int side : {0, 1}) {
    const Vec2 centre = side == 1 ? Vec2(start.x + radius * -heading.y, start.y + radius * heading.x)
                                  : Vec2(start.x + radius * heading.y, start.y + radius * -heading.x);
    const bool forwardCcw = side == 1;
    Vec2 towards;
    Vec2 away;
    FindTangentPoints(centre, radius, forwardCcw, target, start, towards, away);
    for (const bool arcBack : {false, true}) {
      const bool ccw = arcBack ? !forwardCcw : forwardCcw;
      candidates.push_back(TwoPointCandidate(start, target, centre, radius, ccw, arcBack, towards, false));
      candidates.push_back(TwoPointCandidate(start, target, centre, radius, ccw, arcBack, away, true));
    }
  }
}

}  // namespace Locomotion
