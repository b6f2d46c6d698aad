// The simplex of the GJK queries is worked out with code unrolled per
// simplex size. This test keeps the general form it replaced (every subset
// found by walking bit masks) and runs both on a table of generated pairs:
// the overlap verdicts, the estimates v and the closest points must agree
// bit for bit, since callers compare them with tolerances tuned on the old
// answers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "geometry/convex_shape.h"
#include "geometry/gjk.h"
#include "geometry/trace_volume_box.h"
#include "geometry/trace_volume_cylinder.h"
#include "geometry/trace_volume_sphere.h"
#include "geometry_test_helpers.h"
#include "math/mat34.h"

namespace GjkBefore {

// The cofactor tables walked over all subsets, as the queries did before.
struct eSimplex {
  // det[s][i] is the unnormalised weight of vertex i in the point nearest the origin on the line,
  // plane or space through the vertices of mask s. The table starts uninitialised, so read just
  // the subsets UpdateDeterminants has worked out.
  float det[16][4];
  Vec3 edge[4][4];
  Vec3 p[4];
  Vec3 q[4];
  Vec3 y[4];
  float ylen2[4];
  float maxlen2 = 0.0f;
  // Mask of the vertices kept by the last reduction. A slot whose bit is clear is free and gets
  // overwritten by a later Place.
  uint32_t bits = 0;
  int last = 0;
  uint32_t lastBit = 0;
  uint32_t allBits = 0;

  // Needs bits != 15: with four vertices kept the slot search would run past the arrays. Both
  // query loops stop at 15 before placing again.
  void Place(const Vec3& w) {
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

  // Finds the same slot Place will pick, since bits does not change in between. p and q must share
  // the index of y, or ComputeWitnesses would weigh the wrong points.
  void AddVertex(const Vec3& w, const Vec3& pa, const Vec3& qb) {
    int slot = 0;
    while (bits & (1u << slot)) ++slot;
    p[slot] = pa;
    q[slot] = qb;
    Place(w);
  }

  // Works from small subsets up to larger ones, and just on those holding the new vertex. Subsets
  // of the kept vertices are still valid from earlier calls.
  void UpdateDeterminants() {
    det[lastBit][last] = 1.0f;
    if (bits == 0) return;
    for (int i = 0; i < 4; ++i) {
      const uint32_t bi = 1u << i;
      if (!(bits & bi)) continue;
      const uint32_t s2 = bi | lastBit;
      // For y[i] = (2,0,0) and y[last] = (-1,0,0) the weights are 3 and 6, and (3 * 2 + 6 * -1) /
      // 9 = 0: the segment passes through the origin.
      det[s2][i] = DotProduct(y[last], edge[last][i]);
      det[s2][last] = DotProduct(y[i], edge[i][last]);
      for (int j = 0; j < i; ++j) {
        const uint32_t bj = 1u << j;
        if (!(bits & bj)) continue;
        const uint32_t s3 = bj | s2;
        const uint32_t sjl = bj | lastBit;
        const uint32_t sji = bj | bi;
        // det[sji] comes from an earlier call and det[sjl] from the outer pass at j, which is why
        // j must stay below i.
        det[s3][j] = det[s2][i] * det[sji][j] + det[s2][last] * DotProduct(y[last], edge[i][j]);
        det[s3][i] = det[sjl][j] * det[sji][i] + det[sjl][last] * DotProduct(y[last], edge[j][i]);
        det[s3][last] = det[sji][j] * det[sjl][last] + det[sji][i] * DotProduct(y[i], edge[j][last]);
      }
    }
    // The full set needs all four triples: three were filled in by the loop above, the one without
    // the new vertex by an earlier call.
    if (allBits == 15) {
      det[15][0] = det[14][1] * det[3][0] + det[14][2] * DotProduct(y[2], edge[1][0]) +
                   det[14][3] * DotProduct(y[3], edge[1][0]);
      det[15][1] = det[13][0] * det[3][1] + det[13][2] * DotProduct(y[2], edge[0][1]) +
                   det[13][3] * DotProduct(y[3], edge[0][1]);
      det[15][2] = det[11][0] * det[5][2] + det[11][1] * DotProduct(y[1], edge[0][2]) +
                   det[11][3] * DotProduct(y[3], edge[0][2]);
      det[15][3] =
          det[7][0] * det[9][3] + det[7][1] * DotProduct(y[1], edge[0][3]) + det[7][2] * DotProduct(y[2], edge[0][3]);
    }
  }

  // For two vertices the sum is the squared length of their edge, so a duplicate gives 0 and is
  // rejected. A NaN sum fails as well.
  bool IsNonDegenerate() const {
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
      if (allBits & (1u << i)) sum += det[allBits][i];
    }
    return sum > 0.0f;
  }

  // Searches allBits rather than bits, so a vertex dropped by the latest reduction counts too. On
  // the first pass allBits is 0 and nothing matches.
  bool Contains(const Vec3& w) const {
    for (int i = 0; i < 4; ++i) {
      if ((allBits & (1u << i)) && y[i].x == w.x && y[i].y == w.y && y[i].z == w.z) return true;
    }
    return false;
  }

  // True when the nearest point of the whole simplex lies inside the part spanned by s: each
  // member has a positive weight, and no vertex left out would get one if added.
  bool IsValid(uint32_t s) const {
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

  bool IsProper(uint32_t s) const {
    for (int i = 0; i < 4; ++i) {
      if ((s & (1u << i)) && det[s][i] <= 0.0f) return false;
    }
    return true;
  }

  // Sets v to the weighted mean of the vertices in s. On failure v stays as it was, but maxlen2
  // has already been replaced.
  bool ComputeVector(uint32_t s, Vec3& v) {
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
    // A tiny positive sum can still overflow here: 1 / 1e-40 is beyond the float range and becomes
    // infinite.
    if (!std::isfinite(reciprocal)) return false;
    v = weighted.Scale(reciprocal);
    return true;
  }

  // Counts down through the subsets of bits, each joined with the new vertex. For bits = 5 it
  // tries 5, 4 and 1; 3 and 2 fail the mask test. The first valid subset wins, so the order
  // matters when rounding lets several pass.
  bool Closest(Vec3& v) {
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
    // Rounding can leave no subset valid; bits and v then keep their previous values.
    return false;
  }

  // Fallback for when rounding stalls the search: it asks just for positive weights and compares
  // the resulting lengths. If no subset qualifies, bits and v stay unchanged.
  void ClosestOfProperSubsets(Vec3& v) {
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

  // Applies the weights that produced v to the support points of each shape, so pa - pb matches v
  // up to rounding. The outputs stay untouched if the weights cannot be normalised.
  void ComputeWitnesses(Vec3& pa, Vec3& pb) const {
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
};

// v is the starting direction on entry and the last estimate on return. A zero start is allowed:
// its dot product is 0, so the first pass cannot report a separation.
bool IntersectLoop(const DT_Convex& a, const DT_Convex& b, Vec3& v) {
  eSimplex simplex;
  float dist2 = FLT_MAX;
  do {
    Vec3 p, q;
    a.Support(p, Opposite(v));
    b.Support(q, v);
    const Vec3 w = Difference(p, q);
    // w is the point of A - B lowest along v. If even that lies on the positive side, the plane
    // across v parts the shapes.
    if (DotProduct(v, w) > 0.0f) return false;
    simplex.Place(w);
    if (!simplex.IsNonDegenerate()) return false;
    if (!simplex.Closest(v)) return false;
    const float prev = dist2;
    dist2 = v.LengthSquared();
    // No measurable progress while v is still clear of the origin counts as separated.
    if (prev - dist2 <= FLT_EPSILON * prev) return false;
  } while (simplex.bits != 15 && dist2 > DT_Accuracy::tolerance * simplex.maxlen2);
  return true;
}

float ClosestPoints(const DT_Convex& a, const DT_Convex& b, float maxDist2, Vec3& pa, Vec3& pb) {
  eSimplex simplex;
  Vec3 v;
  float dist2 = FLT_MAX;
  do {
    Vec3 p, q;
    a.Support(p, Opposite(v));
    b.Support(q, v);
    const Vec3 w = Difference(p, q);
    const float delta = DotProduct(v, w);
    // delta / |v| is a lower bound for the distance, compared here in squares to avoid a root.
    // With dist2 = 100, delta = 100 and maxDist2 = 1, 10000 > 100 ends the search.
    if (delta > 0.0f && delta * delta > dist2 * maxDist2) return FLT_MAX;
    if (simplex.Contains(w)) break;
    // dist2 bounds the squared distance from above and delta from below, so a small difference
    // means v is accurate enough.
    if (dist2 - delta <= DT_Accuracy::relativeError2 * dist2) break;
    simplex.AddVertex(w, p, q);
    // After a degenerate vertex, bits, v and dist2 still describe the previous pass, so the
    // witnesses below match the returned distance.
    if (!simplex.IsNonDegenerate() || !simplex.Closest(v)) break;
    const float prev = dist2;
    dist2 = v.LengthSquared();
    if (prev - dist2 <= FLT_EPSILON * prev) {
      simplex.ClosestOfProperSubsets(v);
      dist2 = v.LengthSquared();
      break;
    }
  } while (simplex.bits != 15 && dist2 > DT_Accuracy::tolerance * simplex.maxlen2);
  // Beyond the limit pa and pb are not written, though the distance found is still returned.
  if (dist2 <= maxDist2) simplex.ComputeWitnesses(pa, pb);
  return dist2;
}

}  // namespace GjkBefore

namespace {

using TraceVolume::eBox;
using TraceVolume::eCylinder;
using TraceVolume::eSphere;

// A hull given by its vertices: flat faces, ties and sharp corners, where
// the simplex meets its degenerate cases most often.
class eGjkCaseHull : public DT_Convex {
 public:
  explicit eGjkCaseHull(std::vector<Vec3> vertices) : vertices_(std::move(vertices)) {}
  // Needs at least one vertex. On ties the earliest vertex wins, so both implementations get the
  // same point for the same direction.
  Vec3& Support(Vec3& out, const Vec3& v) const override {
    const Vec3* best = &vertices_[0];
    float bestDot = DotProduct(*best, v);
    for (const Vec3& p : vertices_) {
      const float d = DotProduct(p, v);
      if (d > bestDot) {
        bestDot = d;
        best = &p;
      }
    }
    out = *best;
    return out;
  }

 private:
  std::vector<Vec3> vertices_;
};

// Stricter than ==: 0.0 and -0.0 differ here, while identical NaN patterns match.
bool SameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Restores the accuracy the queries start with, so test order never matters.
class GjkSameAnswers : public ::testing::Test {
 protected:
  // These are shared statics, and gtest runs TearDown even after a failed ASSERT has left the test
  // early.
  void TearDown() override {
    DT_Accuracy::relativeError2 = 0.000001f;
    DT_Accuracy::tolerance = FLT_EPSILON;
  }
};

TEST_F(GjkSameAnswers, OverlapAndClosestPointsGiveTheBitsOfTheSubsetWalk) {
  std::mt19937 random(4141);
  std::uniform_real_distribution<float> size(0.1f, 2.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<std::unique_ptr<DT_Convex>> shapes;
  shapes.push_back(std::make_unique<eBox>(Vec3(2.0f, 1.2f, 0.8f)));
  shapes.push_back(std::make_unique<eBox>(Vec3(1, 1, 1)));
  shapes.push_back(std::make_unique<eSphere>(0.7f));
  shapes.push_back(std::make_unique<eCylinder>(0.5f, 1.5f));
  for (int h = 0; h < 3; ++h) {
    std::vector<Vec3> vertices;
    // Gives hulls of 4, 10 and 16 vertices.
    for (int i = 0; i < 4 + 6 * h; ++i) {
      // Points on a coarse grid for the hulls after the first, so faces and
      // support ties are common.
      const float x = unit(random);
      const float y = unit(random);
      const float z = unit(random);
      vertices.push_back(h == 0 ? Vec3(x, y, z) : Vec3(std::round(2 * x) / 2, std::round(2 * y) / 2, std::round(z)));
    }
    shapes.push_back(std::make_unique<eGjkCaseHull>(std::move(vertices)));
  }
  int overlaps = 0, separated = 0, compared = 0;
  for (int accuracy = 0; accuracy < 2; ++accuracy) {
    // The first round runs with the starting accuracy, the second with the wrapper's values, so
    // both sets of stopping limits are compared.
    if (accuracy == 1) DT_Accuracy::UseWrapperValues();
    for (int trial = 0; trial < 3000; ++trial) {
      const DT_Convex& shapeA = *shapes[random() % shapes.size()];
      const DT_Convex& shapeB = *shapes[random() % shapes.size()];
      Mat34 placeA = GeometryTest::RandomPlacement(random, 1.0f);
      Mat34 placeB = GeometryTest::RandomPlacement(random, 2.5f);
      if (trial % 10 == 0) placeB = placeA;  // coincident
      if (trial % 10 == 1) {
        // Axis-aligned, touching or nearly: faces meet face on.
        placeA = GeometryTest::Translation(Vec3::Zero);
        // Offsets run from 0 to 2 in steps of 0.5; two unit boxes meet exactly face to face at 1.
        placeB = GeometryTest::Translation(Vec3(static_cast<float>(random() % 5) * 0.5f, 0, 0));
      }
      const DT_Transform a(&placeA, &shapeA);
      const DT_Transform b(&placeB, &shapeB);
      const Vec3 starts[2] = {Vec3::Zero, Vec3(unit(random), unit(random), unit(random))};
      for (const Vec3& start : starts) {
        Vec3 vNew = start, vOld = start;
        const bool hitNew = DT_IntersectLoop(a, b, vNew);
        const bool hitOld = GjkBefore::IntersectLoop(a, b, vOld);
        ASSERT_EQ(hitNew, hitOld) << trial;
        ASSERT_TRUE(SameBits(vNew, vOld)) << trial;
        // The same shapes seen only as convex shapes take the virtual support.
        Vec3 vConvex = start;
        ASSERT_EQ(DT_IntersectLoop(static_cast<const DT_Convex&>(a), b, vConvex), hitOld) << trial;
        ASSERT_TRUE(SameBits(vConvex, vOld)) << trial;
        Vec3 vIntersect = start;
        // Just the verdict is compared, because DT_Intersect clears the direction on overlap.
        ASSERT_EQ(DT_Intersect(a, b, vIntersect), hitOld) << trial;
        ++(hitOld ? overlaps : separated);
      }
      // FLT_MAX lets the search run to its end, while 0.5 sends distant pairs through the early
      // exit.
      for (const float maxDist2 : {FLT_MAX, 0.5f}) {
        // The sevens mark outputs as unwritten, so a point written by just one implementation
        // shows up as a difference.
        Vec3 paNew(7, 7, 7), pbNew(7, 7, 7), paOld(7, 7, 7), pbOld(7, 7, 7);
        const float dNew = DT_ClosestPoints(a, b, maxDist2, paNew, pbNew);
        const float dOld = GjkBefore::ClosestPoints(a, b, maxDist2, paOld, pbOld);
        ASSERT_TRUE(SameBits(dNew, dOld)) << trial << " " << dNew << " " << dOld;
        ASSERT_TRUE(SameBits(paNew, paOld) && SameBits(pbNew, pbOld)) << trial;
        Vec3 paConvex(7, 7, 7), pbConvex(7, 7, 7);
        const float dConvex = DT_ClosestPoints(a, static_cast<const DT_Convex&>(b), maxDist2, paConvex, pbConvex);
        ASSERT_TRUE(SameBits(dConvex, dOld) && SameBits(paConvex, paOld) && SameBits(pbConvex, pbOld)) << trial;
        ++compared;
      }
    }
  }
  // Guards against a table that has drifted to one verdict. Two rounds of 3000 trials with two
  // starts give 12000 verdicts in total.
  EXPECT_GT(overlaps, 2000);
  EXPECT_GT(separated, 2000);
  EXPECT_EQ(compared, 12000);
}

}  // namespace
