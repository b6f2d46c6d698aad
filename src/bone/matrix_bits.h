// Matrix comparisons to the bit and the product's translation row, for the
// frames a joint keeps between solves: a frame is taken over only when what
// it was made of is the same to the bit, and a translation recomputed alone
// must be the one the whole product would give.
#pragma once

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "math/mat34.h"

namespace Bone {

#if defined(__SSE2__)

inline __m128i LoadBits(const float* first) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(first)); }

// Whether the floats at x and y are the same to the bit, compared four at a
// time in three loads: at 0, 4 and `last` (8 for twelve floats, 5 for nine,
// the last four overlapping the middle four by one).
inline bool SameBits(const float* x, const float* y, int last) {
  const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(LoadBits(x), LoadBits(y)),
                                                   _mm_cmpeq_epi32(LoadBits(x + 4), LoadBits(y + 4))),
                                     _mm_cmpeq_epi32(LoadBits(x + last), LoadBits(y + last)));
  return _mm_movemask_epi8(same) == 0xFFFF;
}

// Whether the rotation rows are the same to the bit.
inline bool SameRows(const Mat3& a, const Mat3& b) { return SameBits(&a.R0.x, &b.R0.x, 5); }

// Whether the transforms are the same to the bit.
inline bool SameTransform(const Mat34& a, const Mat34& b) { return SameBits(&a.R0.x, &b.R0.x, 8); }

// p.x R0 + p.y R1 + p.z R2 + T of the matrix, a lane per column, added in
// the order in which the product computes its translation row.
inline void ProductTranslation(Vec3& out, const Vec3& p, const Mat34& m) {
  const __m128 firstThree = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  const float* entry = &m.R0.x;
  const __m128 r0 = _mm_and_ps(_mm_loadu_ps(entry), firstThree);
  const __m128 r1 = _mm_and_ps(_mm_loadu_ps(entry + 3), firstThree);
  const __m128 r2 = _mm_and_ps(_mm_loadu_ps(entry + 6), firstThree);
  const __m128 last = _mm_loadu_ps(entry + 8);  // R2.z, then T
  const __m128 t = _mm_and_ps(_mm_shuffle_ps(last, last, _MM_SHUFFLE(0, 3, 2, 1)), firstThree);
  const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p.x), r0), _mm_mul_ps(_mm_set1_ps(p.y), r1)),
                                           _mm_mul_ps(_mm_set1_ps(p.z), r2)),
                                t);
  _mm_storel_pi(reinterpret_cast<__m64*>(&out.x), sum);
  _mm_store_ss(&out.z, _mm_movehl_ps(sum, sum));
}

#else

inline bool SameRows(const Mat3& a, const Mat3& b) { return std::memcmp(&a, &b, sizeof(Mat3)) == 0; }

inline bool SameTransform(const Mat34& a, const Mat34& b) { return std::memcmp(&a, &b, sizeof(Mat34)) == 0; }

inline void ProductTranslation(Vec3& out, const Vec3& p, const Mat34& m) { TransformPoint(out, p, m); }

#endif

}  // namespace Bone
