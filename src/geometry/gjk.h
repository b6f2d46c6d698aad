// Overlap and closest-point queries between two convex shapes by the
// Gilbert-Johnson-Keerthi algorithm.
//
// GJK walks the Minkowski difference A - B of the two shapes, which contains
// the origin exactly when they overlap. It keeps a simplex of at most four
// points y_i = p_i - q_i (p_i a support point of A, q_i of B) and repeatedly
// replaces the estimate v by the point of the simplex nearest to the origin,
// found by Johnson's sub-algorithm: for every subset s of the simplex the
// cofactors det[s][i] (barycentric weights up to a common factor) tell
// whether the nearest point lies in the interior of s. Those cofactors are
// cached: a new vertex takes the lowest free slot, and only subsets that
// contain it are computed, from the cached ones and the edge differences.
// Each step is compiled for the slots it starts from, so it touches only
// the subsets that simplex can hold.
//
// Numerical trouble never raises: a degenerate simplex, a failed
// sub-algorithm or a step without progress ends the overlap test with "no
// overlap" and the closest-point query with its current estimate. Nothing
// is allocated; the simplex lives on the caller's stack.
#pragma once

#include <cfloat>
#include <cstdint>

#include "geometry/convex_shape.h"
#include "math/vec3.h"

// Accuracy of the queries, shared by all of them. Single-threaded: a query
// must not run while a wrapper writes these.
namespace DT_Accuracy {

// Closest-point stop test: the estimate is final when it can improve by no
// more than this fraction of its squared length.
inline float relativeError2 = 0.000001f;
// Loop end test: the simplex is close enough to the origin when the squared
// estimate is not above tolerance times its largest squared vertex length.
inline float tolerance = FLT_EPSILON;

// The values the trace-volume wrappers set before each of their queries.
inline constexpr float kWrapperRelativeError2 = 0.0001f;
inline constexpr float kWrapperTolerance = 0.00001f;
void UseWrapperValues();

}  // namespace DT_Accuracy

// The working state of one GJK run.
struct DT_Simplex {
  // The points below are written before they are read, slot by slot, so
  // the unions leave them out of Vec3's zero fill: 336 bytes of stores
  // every query would otherwise make for nothing.
  DT_Simplex() {}

  float det[16][4];  // det[s][i]: cofactor of member i within the subset s
  union {
    Vec3 edge[4][4];  // edge[a][b] = y_a - y_b for live slots a < b
  };
  union {
    Vec3 p[4];  // support point of the first shape that made slot i
  };
  union {
    Vec3 q[4];  // support point of the second shape
  };
  union {
    Vec3 y[4];  // y_i = p_i - q_i
  };
  float ylen2[4];
  float maxlen2 = 0.0f;  // largest ylen2 over the current simplex
  uint32_t bits = 0;     // slots of the current simplex
  uint32_t allBits = 0;  // bits with the newest vertex's slot

  // Puts w into the lowest free slot, brings the cofactors up to date and
  // reduces the simplex to the subset, containing w, whose interior holds
  // the point nearest to the origin; v becomes that point. False when the
  // cofactors of the whole simplex do not sum to more than 0 or no subset
  // qualifies (numerical breakdown). Never called on a full simplex.
  bool Step(const Vec3& w, Vec3& v);
  // The same, keeping the support points that made w.
  bool Step(const Vec3& w, const Vec3& pa, const Vec3& qb, Vec3& v);
  // Whether w is the point of a slot of the last simplex (all three
  // components exactly).
  bool Contains(const Vec3& w) const;
  // After a step without progress: the proper subset nearest to the origin.
  void ClosestOfProperSubsets(Vec3& v);
  // The points of the two shapes that realise v: the support points weighted
  // as the simplex's vertices.
  void ComputeWitnesses(Vec3& pa, Vec3& pb) const;

 private:
  bool IsProper(uint32_t s) const;
  bool ComputeVector(uint32_t s, Vec3& v);
};

// The overlap loop shared by DT_Intersect and the penetration query: true
// when the shapes overlap or touch; v holds the last estimate either way.
// Each query also comes for two placed shapes, where the supports need no
// virtual hop; the answers are the same bits either way.
bool DT_IntersectLoop(const DT_Convex& a, const DT_Convex& b, Vec3& v);
bool DT_IntersectLoop(const DT_Transform& a, const DT_Transform& b, Vec3& v);

// True when the shapes overlap or touch; then v is set to (0, 0, 0). On false
// v holds the last separating estimate. v comes in as the start direction.
bool DT_Intersect(const DT_Convex& a, const DT_Convex& b, Vec3& v);
bool DT_Intersect(const DT_Transform& a, const DT_Transform& b, Vec3& v);

// The squared distance between the shapes (an estimate within the accuracy
// above). Returns FLT_MAX as soon as they are proven farther apart than
// sqrt(maxDist2). pa and pb receive the closest points only when the result
// is not above maxDist2; otherwise they are left untouched.
float DT_ClosestPoints(const DT_Convex& a, const DT_Convex& b, float maxDist2, Vec3& pa, Vec3& pb);
float DT_ClosestPoints(const DT_Transform& a, const DT_Transform& b, float maxDist2, Vec3& pa, Vec3& pb);
