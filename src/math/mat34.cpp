#include "math/mat34.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

Vec3& InverseTransformPoint(Vec3& out, const Mat34& m, const Vec3& p) {
  Vec3 local;
  p.Minus(local, m.T);
  return Mat3::Transform(out, m, local);
}

#if defined(__SSE2__)

namespace {

// Three floats into the low lanes (the fourth is zero), and back; the
// fourth float past a row may be the end of the matrix, so neither touches it.
__m128 LoadRow(const Vec3& v) {
  const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x));
  return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
}

void StoreRow(Vec3& v, __m128 r) {
  _mm_storel_pi(reinterpret_cast<__m64*>(&v.x), r);
  _mm_store_ss(&v.z, _mm_movehl_ps(r, r));
}

// p.x * R0 + p.y * R1 + p.z * R2, a lane per column: each lane adds its
// three products in the order that RotateVector adds them, so the result
// is the same to the bit.
__m128 Turn(const Vec3& p, __m128 r0, __m128 r1, __m128 r2) {
  const __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(p.x), r0), _mm_mul_ps(_mm_set1_ps(p.y), r1));
  return _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(p.z), r2));
}

}  // namespace

Mat34& MultiplyMat34(Mat34& dst, const Mat34& a, const Mat34& b) {
  // Every row is in registers before dst (which may be an input) is written.
  const __m128 r0 = LoadRow(b.R0);
  const __m128 r1 = LoadRow(b.R1);
  const __m128 r2 = LoadRow(b.R2);
  const __m128 x = Turn(a.R0, r0, r1, r2);
  const __m128 y = Turn(a.R1, r0, r1, r2);
  const __m128 z = Turn(a.R2, r0, r1, r2);
  const __m128 t = _mm_add_ps(Turn(a.T, r0, r1, r2), LoadRow(b.T));
  StoreRow(dst.R0, x);
  StoreRow(dst.R1, y);
  StoreRow(dst.R2, z);
  StoreRow(dst.T, t);
  return dst;
}

#else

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

#endif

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
