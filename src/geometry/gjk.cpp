#include "geometry/gjk.h"

#include <cmath>

namespace DT_Accuracy {

void UseWrapperValues() {
  relativeError2 = kWrapperRelativeError2;
  tolerance = kWrapperTolerance;
}

}  // namespace DT_Accuracy

void DT_Simplex::Place(const Vec3& w) {
  last = 0;
  while (bits & (1u << last)) ++last;
  lastBit = 1u << last;
  y[last] = w;
  ylen2[last] = w.LengthSquared();
  allBits = bits | lastBit;
  for (int i = 0; i < 4; ++i) {
    if (bits & (1u << i)) {
      edge[i][last] = Difference(y[i], y[last]);
      edge[last][i] = Opposite(edge[i][last]);
    }
  }
  UpdateDeterminants();
}

void DT_Simplex::AddVertex(const Vec3& w) { Place(w); }

void DT_Simplex::AddVertex(const Vec3& w, const Vec3& pa, const Vec3& qb) {
  // The slot is the lowest free one; store the support points there first.
  int slot = 0;
  while (bits & (1u << slot)) ++slot;
  p[slot] = pa;
  q[slot] = qb;
  Place(w);
}

// Johnson's recursion, D_j(X + j) = sum over m in X of D_m(X) * (y_m . (y_k - y_j))
// with k a fixed member of X, for every subset that holds the new vertex.
// A pair's cofactors are themselves such products: det[{a, b}][b] is
// y_a . edge[a][b], worked out from the same cached edge whichever of the
// two came last, so the larger subsets take them from the cache.
void DT_Simplex::UpdateDeterminants() {
  det[lastBit][last] = 1.0f;
  if (bits == 0) return;
  for (int i = 0; i < 4; ++i) {
    const uint32_t bi = 1u << i;
    if (!(bits & bi)) continue;
    const uint32_t s2 = bi | lastBit;
    det[s2][i] = DotProduct(y[last], edge[last][i]);
    det[s2][last] = DotProduct(y[i], edge[i][last]);
    for (int j = 0; j < i; ++j) {
      const uint32_t bj = 1u << j;
      if (!(bits & bj)) continue;
      const uint32_t s3 = bj | s2;
      const uint32_t sjl = bj | lastBit;
      const uint32_t sji = bj | bi;
      det[s3][j] = det[s2][i] * det[sji][j] + det[s2][last] * DotProduct(y[last], edge[i][j]);
      det[s3][i] = det[sjl][j] * det[sji][i] + det[sjl][last] * DotProduct(y[last], edge[j][i]);
      det[s3][last] = det[sji][j] * det[sjl][last] + det[sji][i] * DotProduct(y[i], edge[j][last]);
    }
  }
  if (allBits == 15) {
    det[15][0] =
        det[14][1] * det[3][0] + det[14][2] * DotProduct(y[2], edge[1][0]) + det[14][3] * DotProduct(y[3], edge[1][0]);
    det[15][1] =
        det[13][0] * det[3][1] + det[13][2] * DotProduct(y[2], edge[0][1]) + det[13][3] * DotProduct(y[3], edge[0][1]);
    det[15][2] =
        det[11][0] * det[5][2] + det[11][1] * DotProduct(y[1], edge[0][2]) + det[11][3] * DotProduct(y[3], edge[0][2]);
    det[15][3] =
        det[7][0] * det[9][3] + det[7][1] * DotProduct(y[1], edge[0][3]) + det[7][2] * DotProduct(y[2], edge[0][3]);
  }
}

bool DT_Simplex::IsNonDegenerate() const {
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) {
    if (allBits & (1u << i)) sum += det[allBits][i];
  }
  return sum > 0.0f;
}

bool DT_Simplex::Contains(const Vec3& w) const {
  for (int i = 0; i < 4; ++i) {
    if ((allBits & (1u << i)) && y[i].x == w.x && y[i].y == w.y && y[i].z == w.z) return true;
  }
  return false;
}

// The nearest point lies in the interior of s: every member has a positive
// cofactor, and adding any other vertex would not give it one.
bool DT_Simplex::IsValid(uint32_t s) const {
  for (int i = 0; i < 4; ++i) {
    const uint32_t bit = 1u << i;
    if (!(allBits & bit)) continue;
    if (s & bit) {
      if (det[s][i] <= 0.0f) return false;
    } else if (det[s | bit][i] > 0.0f) {
      return false;
    }
  }
  return true;
}

bool DT_Simplex::IsProper(uint32_t s) const {
  for (int i = 0; i < 4; ++i) {
    if ((s & (1u << i)) && det[s][i] <= 0.0f) return false;
  }
  return true;
}

// v = the point of s weighted by its cofactors. False, with v untouched, when
// the weights are too small for their sum to have a finite reciprocal.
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

bool DT_Simplex::Closest(Vec3& v) {
  for (uint32_t s = bits; s != 0; --s) {
    if ((s & bits) == s && IsValid(s | lastBit)) {
      bits = s | lastBit;
      return ComputeVector(bits, v);
    }
  }
  if (IsValid(lastBit)) {
    bits = lastBit;
    maxlen2 = ylen2[last];
    v = y[last];
    return true;
  }
  return false;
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

bool DT_IntersectLoop(const DT_Convex& a, const DT_Convex& b, Vec3& v) {
  DT_Simplex simplex;
  float dist2 = FLT_MAX;
  do {
    Vec3 p, q;
    a.Support(p, Opposite(v));
    b.Support(q, v);
    const Vec3 w = Difference(p, q);
    if (DotProduct(v, w) > 0.0f) return false;  // v separates the shapes
    simplex.AddVertex(w);
    if (!simplex.IsNonDegenerate()) return false;
    if (!simplex.Closest(v)) return false;
    const float prev = dist2;
    dist2 = v.LengthSquared();
    if (prev - dist2 <= FLT_EPSILON * prev) return false;  // no progress
  } while (simplex.bits != 15 && dist2 > DT_Accuracy::tolerance * simplex.maxlen2);
  return true;
}

bool DT_Intersect(const DT_Convex& a, const DT_Convex& b, Vec3& v) {
  if (!DT_IntersectLoop(a, b, v)) return false;
  v = Vec3::Zero;
  return true;
}

float DT_ClosestPoints(const DT_Convex& a, const DT_Convex& b, float maxDist2, Vec3& pa, Vec3& pb) {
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
    simplex.AddVertex(w, p, q);
    if (!simplex.IsNonDegenerate() || !simplex.Closest(v)) break;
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
