#include "geometry/gjk.h"

#include <cmath>

namespace DT_Accuracy {

void UseWrapperValues() {
  relativeError2 = kWrapperRelativeError2;
  tolerance = kWrapperTolerance;
}

}  // namespace DT_Accuracy

namespace {

// Every step is unrolled for the simplex it starts from: Bits, the slots
// held before the new vertex, is a template argument, so each subset, member
// and cofactor below is a constant and no step walks subsets it cannot
// hold. The arithmetic is exactly that of Johnson's sub-algorithm over the
// slots: the same products, summed in ascending slot order, and the subsets
// tried in the same order, so the results are the same bits.

// The lowest free slot of a mask (the full mask never steps).
constexpr int GjkFreeSlot(uint32_t bits) {
  int slot = 0;
  while (bits & (1u << slot)) ++slot;
  return slot;
}

// u . (y_A - y_B) from the one cached edge of the pair, stored from the
// lower slot to the higher: the other way round is the same product negated,
// which is exact, so the step keeps half the edges and gets the same bits.
template <int A, int B>
inline float GjkDotEdge(const DT_Simplex& x, const Vec3& u) {
  if constexpr (A < B) {
    return DotProduct(u, x.edge[A][B]);
  } else {
    return -DotProduct(u, x.edge[B][A]);
  }
}

// The edge between old slot I and the new vertex L, and the cofactors of the
// pair {I, L}: det[{a, b}][b] is y_a . (y_a - y_b), worked out from the same
// cached edge whichever of the two came last, so the larger subsets find
// their dot products in the edges.
template <int I, int L>
inline void GjkLinkPair(DT_Simplex& x) {
  constexpr uint32_t s2 = (1u << I) | (1u << L);
  constexpr int low = I < L ? I : L;
  constexpr int high = I < L ? L : I;
  x.edge[low][high] = Difference(x.y[low], x.y[high]);
  x.det[s2][I] = GjkDotEdge<L, I>(x, x.y[L]);
  x.det[s2][L] = GjkDotEdge<I, L>(x, x.y[I]);
}

// Johnson's recursion, D_j(X + j) = sum over m in X of D_m(X) * (y_m . (y_k - y_j))
// with k a fixed member of X, for the triple {J, I, L} (J < I, L new) from
// its three pairs.
template <int J, int I, int L>
inline void GjkLinkTriple(DT_Simplex& x) {
  constexpr uint32_t bi = 1u << I;
  constexpr uint32_t bj = 1u << J;
  constexpr uint32_t bl = 1u << L;
  constexpr uint32_t s2 = bi | bl;
  constexpr uint32_t s3 = bj | s2;
  constexpr uint32_t sjl = bj | bl;
  constexpr uint32_t sji = bj | bi;
  x.det[s3][J] = x.det[s2][I] * x.det[sji][J] + x.det[s2][L] * GjkDotEdge<I, J>(x, x.y[L]);
  x.det[s3][I] = x.det[sjl][J] * x.det[sji][I] + x.det[sjl][L] * GjkDotEdge<J, I>(x, x.y[L]);
  x.det[s3][L] = x.det[sji][J] * x.det[sjl][L] + x.det[sji][I] * GjkDotEdge<J, L>(x, x.y[I]);
}

// The whole simplex from its four triples.
inline void GjkLinkFour(DT_Simplex& x) {
  const auto& det = x.det;
  const Vec3* y = x.y;
  x.det[15][0] =
      det[14][1] * det[3][0] + det[14][2] * GjkDotEdge<1, 0>(x, y[2]) + det[14][3] * GjkDotEdge<1, 0>(x, y[3]);
  x.det[15][1] =
      det[13][0] * det[3][1] + det[13][2] * GjkDotEdge<0, 1>(x, y[2]) + det[13][3] * GjkDotEdge<0, 1>(x, y[3]);
  x.det[15][2] =
      det[11][0] * det[5][2] + det[11][1] * GjkDotEdge<0, 2>(x, y[1]) + det[11][3] * GjkDotEdge<0, 2>(x, y[3]);
  x.det[15][3] = det[7][0] * det[9][3] + det[7][1] * GjkDotEdge<0, 3>(x, y[1]) + det[7][2] * GjkDotEdge<0, 3>(x, y[2]);
}

// The triples that hold the new vertex L and old slot I, with every old slot
// J below I.
template <uint32_t Bits, int J, int I, int L>
inline void GjkLinkTriplesBelow(DT_Simplex& x) {
  if constexpr (J < I) {
    if constexpr ((Bits & (1u << J)) != 0) GjkLinkTriple<J, I, L>(x);
    GjkLinkTriplesBelow<Bits, J + 1, I, L>(x);
  }
}

// The pairs and triples that hold the new vertex L, old slot I and up.
template <uint32_t Bits, int I, int L>
inline void GjkLinkFrom(DT_Simplex& x) {
  if constexpr (I < 4) {
    if constexpr ((Bits & (1u << I)) != 0) {
      GjkLinkPair<I, L>(x);
      GjkLinkTriplesBelow<Bits, 0, I, L>(x);
    }
    GjkLinkFrom<Bits, I + 1, L>(x);
  }
}

// Slot I's part of the validity of subset S among the live slots All: a
// member needs a positive cofactor, any other live vertex must not get one
// by joining.
template <uint32_t All, uint32_t S, int I>
inline bool GjkSlotAgrees(const DT_Simplex& x) {
  constexpr uint32_t bit = 1u << I;
  if constexpr ((All & bit) == 0) {
    return true;
  } else if constexpr ((S & bit) != 0) {
    return !(x.det[S][I] <= 0.0f);
  } else {
    return !(x.det[S | bit][I] > 0.0f);
  }
}

// The nearest point lies in the interior of S.
template <uint32_t All, uint32_t S>
inline bool GjkIsValid(const DT_Simplex& x) {
  return GjkSlotAgrees<All, S, 0>(x) && GjkSlotAgrees<All, S, 1>(x) && GjkSlotAgrees<All, S, 2>(x) &&
         GjkSlotAgrees<All, S, 3>(x);
}

template <uint32_t S, int I>
inline void GjkWeigh(const DT_Simplex& x, float& sum, Vec3& weighted, float& maxlen2) {
  if constexpr ((S & (1u << I)) != 0) {
    sum += x.det[S][I];
    weighted.x += x.det[S][I] * x.y[I].x;
    weighted.y += x.det[S][I] * x.y[I].y;
    weighted.z += x.det[S][I] * x.y[I].z;
    if (maxlen2 < x.ylen2[I]) maxlen2 = x.ylen2[I];
  }
}

// v = the point of S weighted by its cofactors. False, with v untouched, when
// the weights are too small for their sum to have a finite reciprocal.
template <uint32_t S>
inline bool GjkComputeVector(DT_Simplex& x, Vec3& v) {
  float sum = 0.0f;
  Vec3 weighted;
  x.maxlen2 = 0.0f;
  GjkWeigh<S, 0>(x, sum, weighted, x.maxlen2);
  GjkWeigh<S, 1>(x, sum, weighted, x.maxlen2);
  GjkWeigh<S, 2>(x, sum, weighted, x.maxlen2);
  GjkWeigh<S, 3>(x, sum, weighted, x.maxlen2);
  if (!(sum > 0.0f)) return false;
  const float reciprocal = 1.0f / sum;
  if (!std::isfinite(reciprocal)) return false;
  v = weighted.Scale(reciprocal);
  return true;
}

// The subsets S of the old slots Bits, each with the new vertex L, from the
// largest mask down: the first valid one is the simplex's new support set.
// Last comes the new vertex alone.
template <uint32_t Bits, uint32_t S, int L>
inline bool GjkClosestFrom(DT_Simplex& x, Vec3& v) {
  constexpr uint32_t lastBit = 1u << L;
  constexpr uint32_t all = Bits | lastBit;
  if constexpr (S == 0) {
    if (!GjkIsValid<all, lastBit>(x)) return false;
    x.bits = lastBit;
    x.maxlen2 = x.ylen2[L];
    v = x.y[L];
    return true;
  } else {
    if constexpr ((S & Bits) == S) {
      if (GjkIsValid<all, S | lastBit>(x)) {
        x.bits = S | lastBit;
        return GjkComputeVector<S | lastBit>(x, v);
      }
    }
    return GjkClosestFrom<Bits, S - 1, L>(x, v);
  }
}

// The cofactors of the whole simplex All, summed in slot order, are above 0.
template <uint32_t All>
inline bool GjkIsNonDegenerate(const DT_Simplex& x) {
  float sum = 0.0f;
  if constexpr ((All & 1u) != 0) sum += x.det[All][0];
  if constexpr ((All & 2u) != 0) sum += x.det[All][1];
  if constexpr ((All & 4u) != 0) sum += x.det[All][2];
  if constexpr ((All & 8u) != 0) sum += x.det[All][3];
  return sum > 0.0f;
}

// One step from the simplex Bits: w joins in the lowest free slot, and the
// simplex shrinks to the subset nearest to the origin.
template <uint32_t Bits>
bool GjkStep(DT_Simplex& x, const Vec3& w, Vec3& v) {
  constexpr int last = GjkFreeSlot(Bits);
  constexpr uint32_t lastBit = 1u << last;
  constexpr uint32_t all = Bits | lastBit;
  x.allBits = all;
  x.y[last] = w;
  x.ylen2[last] = w.LengthSquared();
  x.det[lastBit][last] = 1.0f;
  GjkLinkFrom<Bits, 0, last>(x);
  if constexpr (all == 15) GjkLinkFour(x);
  if (!GjkIsNonDegenerate<all>(x)) return false;
  return GjkClosestFrom<Bits, Bits, last>(x, v);
}

}  // namespace

bool DT_Simplex::Step(const Vec3& w, Vec3& v) {
  switch (bits) {
    case 0:
      return GjkStep<0>(*this, w, v);
    case 1:
      return GjkStep<1>(*this, w, v);
    case 2:
      return GjkStep<2>(*this, w, v);
    case 3:
      return GjkStep<3>(*this, w, v);
    case 4:
      return GjkStep<4>(*this, w, v);
    case 5:
      return GjkStep<5>(*this, w, v);
    case 6:
      return GjkStep<6>(*this, w, v);
    case 7:
      return GjkStep<7>(*this, w, v);
    case 8:
      return GjkStep<8>(*this, w, v);
    case 9:
      return GjkStep<9>(*this, w, v);
    case 10:
      return GjkStep<10>(*this, w, v);
    case 11:
      return GjkStep<11>(*this, w, v);
    case 12:
      return GjkStep<12>(*this, w, v);
    case 13:
      return GjkStep<13>(*this, w, v);
    case 14:
      return GjkStep<14>(*this, w, v);
    default:
      return false;  // a full simplex has no room; the loops stop before
  }
}

bool DT_Simplex::Step(const Vec3& w, const Vec3& pa, const Vec3& qb, Vec3& v) {
  if (bits == 15) return false;
  const int slot = GjkFreeSlot(bits);
  p[slot] = pa;
  q[slot] = qb;
  return Step(w, v);
}

bool DT_Simplex::Contains(const Vec3& w) const {
  for (int i = 0; i < 4; ++i) {
    if ((allBits & (1u << i)) && y[i].x == w.x && y[i].y == w.y && y[i].z == w.z) return true;
  }
  return false;
}

bool DT_Simplex::IsProper(uint32_t s) const {
  for (int i = 0; i < 4; ++i) {
    if ((s & (1u << i)) && det[s][i] <= 0.0f) return false;
  }
  return true;
}

// The same weighting as the step's, for a subset known only at run time.
bool DT_Simplex::ComputeVector(uint32_t s, Vec3& v) {
  float sum = 0.0f;
  Vec3 weighted;
  maxlen2 = 0.0f;
  for (int i = 0; i < 4; ++i) {
    if (!(s & (1u << i))) continue;
    sum += det[s][i];
    weighted.x += det[s][i] * y[i].x;
    weighted.y += det[s][i] * y[i].y;
    weighted.z += det[s][i] * y[i].z;
    if (maxlen2 < ylen2[i]) maxlen2 = ylen2[i];
  }
  if (!(sum > 0.0f)) return false;
  const float reciprocal = 1.0f / sum;
  if (!std::isfinite(reciprocal)) return false;
  v = weighted.Scale(reciprocal);
  return true;
}

void DT_Simplex::ClosestOfProperSubsets(Vec3& v) {
  float best = FLT_MAX;
  for (uint32_t s = bits; s != 0; --s) {
    if ((s & bits) == s && IsProper(s)) {
      Vec3 u;
      if (!ComputeVector(s, u)) continue;
      const float len2 = u.LengthSquared();
      if (len2 < best) {
        bits = s;
        best = len2;
        v = u;
      }
    }
  }
}

void DT_Simplex::ComputeWitnesses(Vec3& pa, Vec3& pb) const {
  float sum = 0.0f;
  Vec3 a, b;
  for (int i = 0; i < 4; ++i) {
    if (!(bits & (1u << i))) continue;
    const float d = det[bits][i];
    sum += d;
    a.x += d * p[i].x;
    a.y += d * p[i].y;
    a.z += d * p[i].z;
    b.x += d * q[i].x;
    b.y += d * q[i].y;
    b.z += d * q[i].z;
  }
  if (!(sum > 0.0f)) return;
  const float reciprocal = 1.0f / sum;
  if (!std::isfinite(reciprocal)) return;
  pa = a.Scale(reciprocal);
  pb = b.Scale(reciprocal);
}

namespace {

// The two support points of one iteration. Each support writes its point
// whole, so the unions leave them out of Vec3's zero fill.
struct GjkSupportPoints {
  GjkSupportPoints() {}
  union {
    Vec3 p;
  };
  union {
    Vec3 q;
  };
};

// The loops are written once for any pair of shape types: called with placed
// shapes (DT_Transform, final) the supports are direct and inlined, with any
// other convex shape they go through the virtual support.
template <class ShapeA, class ShapeB>
bool GjkIntersectLoop(const ShapeA& a, const ShapeB& b, Vec3& v) {
  DT_Simplex simplex;
  float dist2 = FLT_MAX;
  do {
    GjkSupportPoints points;
    a.Support(points.p, Opposite(v));
    b.Support(points.q, v);
    const Vec3 w = Difference(points.p, points.q);
    if (DotProduct(v, w) > 0.0f) return false;  // v separates the shapes
    // The first vertex alone always qualifies; taking it here saves the
    // step's dispatch on a third of the steps.
    if (simplex.bits == 0) {
      GjkStep<0>(simplex, w, v);
    } else if (!simplex.Step(w, v)) {
      return false;
    }
    const float prev = dist2;
    dist2 = v.LengthSquared();
    if (prev - dist2 <= FLT_EPSILON * prev) return false;  // no progress
  } while (simplex.bits != 15 && dist2 > DT_Accuracy::tolerance * simplex.maxlen2);
  return true;
}

template <class ShapeA, class ShapeB>
float GjkClosestPoints(const ShapeA& a, const ShapeB& b, float maxDist2, Vec3& pa, Vec3& pb) {
  DT_Simplex simplex;
  Vec3 v;
  float dist2 = FLT_MAX;
  do {
    Vec3 p, q;
    a.Support(p, Opposite(v));
    b.Support(q, v);
    const Vec3 w = Difference(p, q);
    const float delta = DotProduct(v, w);
    if (delta > 0.0f && delta * delta > dist2 * maxDist2) return FLT_MAX;
    if (simplex.Contains(w)) break;
    if (dist2 - delta <= DT_Accuracy::relativeError2 * dist2) break;
    if (!simplex.Step(w, p, q, v)) break;
    const float prev = dist2;
    dist2 = v.LengthSquared();
    if (prev - dist2 <= FLT_EPSILON * prev) {
      simplex.ClosestOfProperSubsets(v);
      dist2 = v.LengthSquared();
      break;
    }
  } while (simplex.bits != 15 && dist2 > DT_Accuracy::tolerance * simplex.maxlen2);
  if (dist2 <= maxDist2) simplex.ComputeWitnesses(pa, pb);
  return dist2;
}

}  // namespace

bool DT_IntersectLoop(const DT_Convex& a, const DT_Convex& b, Vec3& v) { return GjkIntersectLoop(a, b, v); }

bool DT_IntersectLoop(const DT_Transform& a, const DT_Transform& b, Vec3& v) { return GjkIntersectLoop(a, b, v); }

bool DT_Intersect(const DT_Convex& a, const DT_Convex& b, Vec3& v) {
  if (!GjkIntersectLoop(a, b, v)) return false;
  v = Vec3::Zero;
  return true;
}

bool DT_Intersect(const DT_Transform& a, const DT_Transform& b, Vec3& v) {
  if (!GjkIntersectLoop(a, b, v)) return false;
  v = Vec3::Zero;
  return true;
}

float DT_ClosestPoints(const DT_Convex& a, const DT_Convex& b, float maxDist2, Vec3& pa, Vec3& pb) {
  return GjkClosestPoints(a, b, maxDist2, pa, pb);
}

float DT_ClosestPoints(const DT_Transform& a, const DT_Transform& b, float maxDist2, Vec3& pa, Vec3& pb) {
  return GjkClosestPoints(a, b, maxDist2, pa, pb);
}
