#include "math/mat34.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

Vec3& InverseTransformPoint(Vec3& out, const Mat34& m, const Vec3& p) {
  Vec3 local;
  p.Minus(local, m.T);
  return Mat3::Transform(out, m, local);
}

#if defined(__SSE2__)

namespace {

// The matrix is twelve floats in a row: a row is read four floats wide (its
// fourth lane the next row's first float) except the last, read from one
// float earlier.
__m128 LoadFour(const Mat34& m, int first) { return _mm_loadu_ps(reinterpret_cast<const float*>(&m) + first); }

// The first three lanes kept, the fourth zero: no lane works on a float
// that the product does not use.
__m128 FirstThree(__m128 v) {
  const __m128 mask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  return _mm_and_ps(v, mask);
}

// p.x * R0 + p.y * R1 + p.z * R2, a lane per column, with p in lanes i, j
// and k of v: each lane adds its three products in the order that
// RotateVector adds them, so the result is the same to the bit.
template <int i, int j, int k>
__m128 Turn(__m128 v, __m128 r0, __m128 r1, __m128 r2) {
  const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i));
  const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(j, j, j, j));
  const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k));
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, r0), _mm_mul_ps(y, r1)), _mm_mul_ps(z, r2));
}

}  // namespace

Mat34& MultiplyMat34(Mat34& dst, const Mat34& a, const Mat34& b) {
  // Everything is in registers before dst (which may be an input) is
  // written.
  const __m128 r0 = FirstThree(LoadFour(b, 0));
  const __m128 r1 = FirstThree(LoadFour(b, 3));
  const __m128 r2 = FirstThree(LoadFour(b, 6));
  const __m128 bt = LoadFour(b, 8);  // R2.z, then T
  const __m128 t0 = FirstThree(_mm_shuffle_ps(bt, bt, _MM_SHUFFLE(0, 3, 2, 1)));
  const __m128 x = Turn<0, 1, 2>(LoadFour(a, 0), r0, r1, r2);
  const __m128 y = Turn<0, 1, 2>(LoadFour(a, 3), r0, r1, r2);
  const __m128 z = Turn<0, 1, 2>(LoadFour(a, 6), r0, r1, r2);
  const __m128 t = _mm_add_ps(Turn<1, 2, 3>(LoadFour(a, 8), r0, r1, r2), t0);
  // Each four-float store's last lane is overwritten by the next row; the
  // translation, last, is stored three floats wide.
  _mm_storeu_ps(&dst.R0.x, x);
  _mm_storeu_ps(&dst.R1.x, y);
  _mm_storeu_ps(&dst.R2.x, z);
  _mm_storel_pi(reinterpret_cast<__m64*>(&dst.T.x), t);
  _mm_store_ss(&dst.T.z, _mm_movehl_ps(t, t));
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
