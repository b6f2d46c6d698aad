// Geometry, collision and physics: the vector and matrix math (math/, at the
// bottom of the build), derived bounds, planar and frustum tests, distance
// queries between points, segments, polygons and swept spheres, convex
// queries (GJK, penetration depth) and trace volumes. It calls the core and
// the resources; entities, views, AI and the editors call it.
#pragma once

#include "geometry/math/box2.h"
#include "geometry/math/box3.h"
#include "geometry/math/mat3.h"
#include "geometry/math/mat34.h"
#include "geometry/math/mat44.h"
#include "geometry/math/math_constants.h"
#include "geometry/math/vec2.h"
#include "geometry/math/vec3.h"
