// The two-point manoeuvres: from a pose (a point and a heading) to a target
// point, for a unit that turns on circles of a given radius. The builder
// proposes ten candidate paths, which the chassis kinds price and choose
// among: the straight line driven forward and in reverse, and for each of
// the two turning circles (right, then left) and each way of running it
// (forward, then reverse) an arc to the tangent point from which driving on
// points at the target, then the line to it forward, and an arc to the other
// tangent point, then the line to the target in reverse. A target inside a
// circle has no tangent points: that circle gives straight lines only.
#pragma once

#include <vector>

#include "math/vec2.h"
#include "pather/locomotion_path.h"

namespace Locomotion {

// Appends the ten candidates (every one from `start`, ending at `target`);
// `heading` is a unit vector, `radius` the turning radius.
void BuildTwoPointCandidates(const Vec2& start, const Vec2& target, const Vec2& heading, float radius,
                             std::vector<ePath>& candidates);

// The unit normals n with d·n = -k (the lines at signed distance k from a
// circle's centre offset by d): one component a root of a quadratic, the
// other from the linear condition, dividing by the larger component of d.
// False when d has no length or no such line exists. The tangent points
// below and the trajectory fitter's common tangents are found with it.
bool FindTangentNormals(const Vec2& d, float k, Vec2& first, Vec2& second);

// The two tangent points of the circle for the target: at the first,
// driving on along the circle the given way points at the target; at the
// second it points away. False, both the start, when the target lies inside
// the circle or on its centre.
bool FindTangentPoints(const Vec2& centre, float radius, bool counterClockwise, const Vec2& target, const Vec2& start,
                       Vec2& towards, Vec2& away);

}  // namespace Locomotion
