// A convex polygon on the map plane, prepared for proximity queries: the
// distance from a point, and the distance between two polygons, each found by
// walking the vertices and edges (their Voronoi regions) towards the closest
// pair of features.
//
// Points run counter-clockwise: the inside lies left of every edge, and an
// edge's outward normal is its direction turned a quarter turn clockwise.
// Distances are signed: positive outside, negative for a point (or a vertex of
// the other polygon) inside, 0 where edges cross.
#pragma once

#include <span>
#include <vector>

#include "math/vec2.h"
#include "math/vec3.h"

class ePolygon2 {
 public:
  // What the queries return when a polygon has no points at all.
  static constexpr float NoDistance = 1e38f;

  // A line (nx, ny, c) is evaluated at p as nx * p.x + ny * p.y + c.
  struct Edge {
    Vec2 start;
    Vec2 end;
    Vec2 delta;    // end - start, not normalised
    Vec3 tail;     // (u.x, u.y, -(u . start)): not negative at or past the start
    Vec3 head;     // (-u.x, -u.y, u . end): not negative at or before the end
    Vec3 outward;  // (u.y, -u.x, ...): signed distance from the edge's line, positive outside

    // u is delta normalised (in double, so that a short edge keeps its own
    // direction), or UnitX when a and b are the same point.
    void Set(const Vec2& a, const Vec2& b);

    Vec2 Direction() const { return Vec2(tail.x, tail.y); }
    // start + lambda * delta.
    Vec2 PointAt(float lambda) const;
    // The sign of the change of the distance to line when moving along this
    // edge at lambda: line(PointAt(lambda)) * (line normal . u).
    float DistanceSlope(float lambda, const Vec3& line) const;
  };

  enum FeatureKind { VertexFeature = 1, EdgeFeature = 2 };

  // Where a walk stands on one polygon.
  struct Feature {
    const ePolygon2* polygon = nullptr;
    int kind = VertexFeature;
    int index = 0;
    int next = 0;
    int prev = 0;

    // Moves to a feature; next and prev follow from the index.
    void Set(int kind_, int index_);
  };

  // Step results.
  enum StepResult { Continue = 0, Separated = 1, Penetrating = 2 };

  // Corners whose distance is at most this times the larger of 1 and their
  // largest coordinate magnitude are one corner (SameCorner): an edge
  // between them would be shorter than the rounding of the lines that the
  // walks test, so its regions would answer at random.
  static constexpr float kSameCorner = 1e-6f;
  static bool SameCorner(const Vec2& a, const Vec2& b);

  // Two points: edges a -> b and b -> a, centre the midpoint. Ends that are
  // the same corner give a one-point polygon at the midpoint (a zero-length
  // capsule core is measured as the point it is).
  void InitSegment(const Vec2& a, const Vec2& b);
  // Four points, made counter-clockwise: when (p1 - p0) x (p2 - p0) is not
  // positive the order becomes p3, p2, p1, p0. Centre the average. Four
  // corners that do not make a proper quad (some are the same corner, or lie
  // on a side of the others: a point box, a flat box, an upright lozenge seen
  // from above) give their convex hull instead, counter-clockwise: three,
  // two or one points.
  void InitQuad(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3);
  // Points already in counter-clockwise order (not checked), with a given
  // reference centre. A point that is the same corner as the next one (the
  // last as the first included), or that lies on the side between its
  // neighbours (OnSide), is left out, until none is: the outline stays the
  // same within the tolerance, and a flat list of points becomes the
  // two-point or one-point form.
  void Init(std::span<const Vec2> points, const Vec2& centre_);
  // Whether q lies within the corner tolerance of the segment a..b.
  static bool OnSide(const Vec2& a, const Vec2& q, const Vec2& b);
  // The convex hull of four points with the corner tolerance: corners that
  // coincide count once, corners on a side of the hull are left out. Writes
  // the hull counter-clockwise and returns its count (1 to 4).
  static int ConvexHull(std::span<const Vec2, 4> points, Vec2 (&out)[4]);

  int Count() const { return static_cast<int>(edges_.size()); }
  std::span<const Edge> Edges() const { return edges_; }
  // For moving the polygon: the edges may be changed, not added or removed.
  std::span<Edge> Edges() { return edges_; }
  const Vec2& Vertex(int i) const { return edges_[static_cast<size_t>(i)].start; }

  Vec2 centre;

  // Distance from p to the polygon, negative inside. closestOnPolygon gets the
  // closest point of the polygon, or for a point inside its projection onto
  // the nearest edge's line (ties go to the lower edge index); pointOut gets
  // p. A one-point polygon measures to its point; an empty polygon returns
  // NoDistance with closestOnPolygon = p.
  static float PointDistance(const ePolygon2& polygon, const Vec2& p, Vec2& closestOnPolygon, Vec2& pointOut);

  // Distance between the polygons with one closest point on each: negative
  // when a vertex of one lies inside the other (minus its depth behind the
  // nearest edge), 0 when edges cross. A one-point polygon is measured as a
  // point; when either polygon is empty the result is NoDistance and the
  // closest points are the polygons' centres.
  static float Distance(const ePolygon2& a, const ePolygon2& b, Vec2& closestOnA, Vec2& closestOnB);

  // The walk steps; each may move the features and returns a StepResult.
  static int StepPointVertex(const Vec2& p, Feature& vertex);
  static int StepPointEdge(const Vec2& p, Feature& edge);
  static int StepVertexVertex(Feature& vertexA, Feature& vertexB);
  // vertex of one polygon, edge of the other.
  static int StepVertexEdge(Feature& vertex, Feature& edge);
  // reference edge of one polygon, clipped edge of the other.
  static int StepEdgeEdge(Feature& reference, Feature& clipped);

 private:
  std::vector<Edge> edges_;
};
