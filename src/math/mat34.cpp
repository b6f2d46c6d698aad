#include "math/mat34.h"

Vec3& InverseTransformPoint(Vec3& out, const Mat34& m, const Vec3& p) {
  Vec3 local;
  p.Minus(local, m.T);
  return Mat3::Transform(out, m, local);
}

Mat34& MultiplyMat34(Mat34& dst, const Mat34& a, const Mat34& b) {
  // Built in a local so that dst may safely be one of the inputs.
  Mat34 r;
  RotateVector(r.R0, a.R0, b);
  RotateVector(r.R1, a.R1, b);
  RotateVector(r.R2, a.R2, b);
  TransformPoint(r.T, a.T, b);
  dst = r;
  return dst;
}

bool InvertMat34(Mat34& dst, const Mat34& src) {
  Mat34 r;
  if (!InvertMat3(r, src)) {
    return false;
  }
  const Vec3& t = src.T;
  r.T = Vec3(-(t.x * r.R0.x + t.y * r.R1.x + t.z * r.R2.x), -(t.x * r.R0.y + t.y * r.R1.y + t.z * r.R2.y),
             -(t.x * r.R0.z + t.y * r.R1.z + t.z * r.R2.z));
  dst = r;
  return true;
}
