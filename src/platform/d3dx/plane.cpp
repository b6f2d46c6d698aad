/*
 * Multiplies a plane, taken as the row vector (a, b, c, d), by a 4x4 matrix, so each result
 * component comes from one matrix column.
 */
#include "platform/d3dx/d3dx.h"

namespace D3DX {

ePlane* PlaneTransform(ePlane* out, const ePlane* plane, const D3D9::eMatrix* matrix) {
  const ePlane p = *plane;  // out may be the plane itself
  const auto& m = matrix->m;
  out->a = p.a * m[0][0] + p.b * m[1][0] + p.c * m[2][0] + p.d * m[3][0];
  out->b = p.a * m[0][1] + p.b * m[1][1] + p.c * m[2][1] + p.d * m[3][1];
  out->c = p.a * m[0][2] + p.b * m[1][2] + p.c * m[2][2] + p.d * m[3][2];
  out->d = p.a * m[0][3] + p.b * m[1][3] + p.c * m[2][3] + p.d * m[3][3];
  return out;
}

}  // namespace D3DX
