/*
 * Rescales a vector; the factor is fixed before x and y are written, so v may alias this.
 */
#include "math/vec2.h"

#include <cmath>

#include "math/math_constants.h"

float Vec2::SetLength(const Vec2& v, float len) {
  const float q = v.LengthSquared();
  if (q > GEOM_EPSILON) {
    const float old = std::sqrt(q);
    const float k = len / old;
    x = v.x * k;
    y = v.y * k;
    return old;
  }
  *this = UnitX;
  return 0.0f;
}
