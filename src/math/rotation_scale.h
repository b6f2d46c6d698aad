// An orientation stored as three angles and a uniform scale: the form in which
// entity, view and bone placements are kept in data files and edited.
// Mat3::SetRotationScale builds the matrix of a record and
// Mat3::GetRotationScale splits a matrix back into one.
#pragma once

#include "math/mat3.h"

// angle1, angle2 and angle3 in radians in memory (entity and editor data keep
// degrees; see AnglesToDegrees), and the scale of every row.
struct RotationScale {
  float angle1 = 0.0f;
  float angle2 = 0.0f;
  float angle3 = 0.0f;
  float scale = 1.0f;
};

static_assert(sizeof(RotationScale) == 4 * sizeof(float), "the record is four floats");

// Multiply the three angles by 57.29578 or by 0.017453292; the scale stays.
RotationScale& AnglesToDegrees(RotationScale& r);
RotationScale& AnglesToRadians(RotationScale& r);
