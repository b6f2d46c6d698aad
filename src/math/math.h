// The vector and matrix types: 2D and 3D vectors, axis-aligned boxes, 3x3,
// affine and projective transforms (row vectors, multiplied from the left),
// rotations and orthonormal frames, quaternions, angle-and-scale
// orientations, planes and the view frustum, 2D segments, value ranges, and
// the shared tolerances. It sits at the bottom of the build with the platform
// layer, which is all it calls: the core's text helpers, every data file and
// every area above read and write these types. Their data-file forms are
// defined with the text data language (io).
#pragma once

#include "math/box2.h"
#include "math/box3.h"
#include "math/frustum.h"
#include "math/mat3.h"
#include "math/mat34.h"
#include "math/mat44.h"
#include "math/math_constants.h"
#include "math/min_max.h"
#include "math/plane3.h"
#include "math/quaternion.h"
#include "math/range.h"
#include "math/rotation.h"
#include "math/rotation_scale.h"
#include "math/segment2.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "math/vec4.h"
