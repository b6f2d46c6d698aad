// Building rotations and orthonormal frames.
#pragma once

#include "math/mat3.h"
#include "math/mat34.h"
#include "math/vec3.h"

// Fills m with the rotation by angle (radians) about axis, which must already
// be of unit length. Under v * m a vector turns by -angle about the axis.
Mat3& MakeAxisAngleRotation(Mat3& m, const Vec3& axis, float angle);

// Fills m with an orthonormal basis whose R2 is d (expected of unit length);
// R0 is the hint up made perpendicular to d, and R1 = d x R0. A hint equal to
// d (within GEOM_EPSILON per component) is replaced by UnitZ when |d.x| > |d.z|,
// otherwise by UnitX. A hint that still leaves nothing perpendicular to d (such
// as -d or zero) gives R0 = UnitZ when d is horizontal, and otherwise another
// unit vector perpendicular to d, so the result stays a rotation.
Mat3& BuildBasisFromDirection(Mat3& m, const Vec3& d, const Vec3& up);

// m = the rotation (zero translation) that turns the unit direction a into
// the unit direction b: a * m = b. For opposite directions it turns by 180
// degrees about z when a is horizontal, otherwise about another axis
// perpendicular to a.
Mat34& RotationBetween(Mat34& m, const Vec3& a, const Vec3& b);

namespace Geometry {

// As BuildBasisFromDirection, into a transform with zero translation.
Mat34& BasisFromAxis(Mat34& m, const Vec3& d, const Vec3& up);

}  // namespace Geometry
