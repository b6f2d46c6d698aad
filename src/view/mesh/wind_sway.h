// The wind sway vector that the vertex programs of swaying meshes read from
// register 16: the sway direction scaled by the scene's amplitude, and the
// phase of the sway in z. Objects sway out of step with each other by their
// distance from the point (10000, 10000); grouped meshes carry their own
// placement and take phase 0.
#pragma once

#include "math/mat34.h"

struct eWindSway {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

eWindSway ComputeWindSway(const Mat34& world, bool grouped);
