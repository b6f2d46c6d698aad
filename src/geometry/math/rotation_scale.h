// An orientation stored as three angles and a uniform scale: the form in which
// entity, view and bone placements are kept in data files and edited.
#pragma once

#include "geometry/math/mat3.h"

// angle1, angle2 and angle3 in radians in memory (entity and editor data keep
// degrees; see AnglesToDegrees), and the scale of every row.
struct RotationScale {
  float angle1 = 0.0f;
  float angle2 = 0.0f;
  float angle3 = 0.0f;
  float scale = 1.0f;
};

static_assert(sizeof(RotationScale) == 4 * sizeof(float), "the record is four floats");

// m = RotationZ(angle1) * RotationY(angle2) * RotationZ(angle3), every row
// times the scale, with RotationY(t) the rows (cos t, 0, -sin t), (0, 1, 0),
// (sin t, 0, cos t):
//   ( c1 c2 c3 - s1 s3,  c1 c2 s3 + s1 c3, -c1 s2)
//   (-s1 c2 c3 - c1 s3, -s1 c2 s3 + c1 c3,  s1 s2)
//   ( s2 c3,             s2 s3,             c2   )
Mat3& SetRotationScale(Mat3& m, const RotationScale& r);

// The inverse split of SetRotationScale. The scale is the length of R0; a row
// too short to normalise (squared length not above GEOM_EPSILON_SQ) counts as
// the z axis of length 0. When angle2 is within 0.00001 of zero only the sum
// angle1 + angle3 is defined: it goes to angle1 (brought into -pi..pi) and
// angle3 becomes 0. Returns true when the matrix has a uniform scale: R1 and
// R2 as long as R0 within 0.00001.
bool GetRotationScale(const Mat3& m, RotationScale& r);

// Multiply the three angles by 57.29578 or by 0.017453292; the scale stays.
RotationScale& AnglesToDegrees(RotationScale& r);
RotationScale& AnglesToRadians(RotationScale& r);
