// Closest points between the cores of swept-sphere volumes (a sphere's point,
// a capsule's segment, a lozenge's rectangle). Two such volumes intersect
// when the distance between their cores is not above the sum of their radii;
// the queries here measure that distance and remember where it is attained,
// so the volume tests can hand the record on as contact information.
//
// Every query takes core A and core B, writes the members it names and leaves
// the others as they were, and returns the squared distance. Distances are
// compared as squares throughout.
#pragma once

#include "math/vec3.h"
#include "geometry/rect3.h"
#include "geometry/segment3.h"

struct DistanceResult {
  float distSq = 1e38f;  // squared distance between the two cores
  // pointB - pointA; in the rectangle face cases the unit normal of the face,
  // pointing from A towards B.
  Vec3 separation;
  float sA = 0.0f;  // segment parameter, or rectangle coordinates (sA, tA), of pointA
  float tA = 0.0f;
  Vec3 pointA;      // closest point on core A
  float sB = 0.0f;  // the same for core B
  float tB = 0.0f;
  Vec3 pointB;

  // The one record the volume tests share (single-threaded, like the tests
  // themselves). It starts all zeros with distSq = 1e38 and is overwritten by
  // every test, never reset.
  static DistanceResult& Shared();

  // Writes pointA, pointB, separation, distSq.
  float PointPoint(const Vec3& a, const Vec3& b);
  // Writes sA, pointA, pointB, separation, distSq.
  float PointSegment(const Segment3& a, const Vec3& p);
  // Writes sA, pointA, sB, pointB, separation, distSq. Segments within
  // 0.00001 of parallel are measured from A's start.
  float SegmentSegment(const Segment3& a, const Segment3& b);
  // Writes sA, tA, pointA, pointB, separation, distSq.
  float RectPoint(const Rect3& a, const Vec3& p);
  // Writes sA, tA, pointA, sB, pointB, separation, distSq.
  float SegmentRect(const Rect3& a, const Segment3& b);
  // Writes every member.
  float RectRect(const Rect3& a, const Rect3& b);
};

// The scalar core of the closest pair between two clamped lines
// A(s) = A0 + s uA (s in [0, lengthA]) and B(t) = B0 + t uB (t in [0, lengthB])
// with unit directions, c = uA . uB, d = uA . (B0 - A0), e = uB . (B0 - A0).
// Lines count as parallel (s starts at 0) only when 1 - c^2 is exactly 0.
void SegmentClosestParams(float& outS, float& outT, float lengthA, float lengthB, float c, float d, float e);
