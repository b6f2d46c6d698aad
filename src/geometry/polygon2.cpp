#include "geometry/polygon2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/error.h"
#include "math/math_constants.h"

namespace {

using Edge = ePolygon2::Edge;
using Feature = ePolygon2::Feature;

inline float Eval(const Vec3& line, const Vec2& p) { return line.x * p.x + line.y * p.y + line.z; }

inline const Edge& EdgeOf(const Feature& f, int i) { return f.polygon->Edges()[static_cast<size_t>(i)]; }

inline Vec2 VertexOf(const Feature& f) { return EdgeOf(f, f.index).start; }

// The foot of p on the edge's line.
inline Vec2 ProjectOntoLine(const Edge& e, const Vec2& p) {
  const float g = Eval(e.outward, p);
  return Vec2(p.x - g * e.outward.x, p.y - g * e.outward.y);
}

inline float DistanceBetween(const Vec2& a, const Vec2& b) {
  Vec2 d;
  a.Minus(d, b);
  return std::sqrt(d.LengthSquared());
}

// For a point p behind the current edge of f: steps towards the edge whose
// line p lies least deep behind. Moves to a neighbour while that one is
// nearer; otherwise scans every edge and takes the largest value (ties keep
// the lowest index), finishing when p is inside.
int DeepestEdge(const Vec2& p, Feature& f) {
  const float d = std::fabs(Eval(EdgeOf(f, f.index).outward, p));
  if (d > std::fabs(Eval(EdgeOf(f, f.prev).outward, p))) {
    f.Set(ePolygon2::EdgeFeature, f.prev);
    return ePolygon2::Continue;
  }
  if (d > std::fabs(Eval(EdgeOf(f, f.next).outward, p))) {
    f.Set(ePolygon2::EdgeFeature, f.next);
    return ePolygon2::Continue;
  }
  const int count = f.polygon->Count();
  int best = 0;
  float bestValue = Eval(EdgeOf(f, 0).outward, p);
  for (int i = 1; i < count; ++i) {
    const float value = Eval(EdgeOf(f, i).outward, p);
    if (value > bestValue) {
      bestValue = value;
      best = i;
    }
  }
  f.Set(ePolygon2::EdgeFeature, best);
  return bestValue < 0.0f ? ePolygon2::Penetrating : ePolygon2::Continue;
}

// Clipping an edge (from s to t) against the region of a feature bounded by
// up to two planes: the part of the edge where every plane is not negative.
struct Clip {
  float lo = 0.0f;
  float hi = 1.0f;
  int loNeighbour = -1;  // feature index of the plane that clipped each end
  int hiNeighbour = -1;

  // Returns false when the edge lies wholly on the negative side.
  bool Against(float vs, float vt, int neighbour) {
    if (vs < 0.0f && vt < 0.0f) return false;
    if (vs < 0.0f) {
      const float lambda = vs / (vs - vt);
      if (lambda > lo) {
        lo = lambda;
        loNeighbour = neighbour;
      }
    } else if (vt < 0.0f) {
      const float lambda = vs / (vs - vt);
      if (lambda < hi) {
        hi = lambda;
        hiNeighbour = neighbour;
      }
    }
    return true;
  }
};

[[noreturn]] void UnknownFeature() { ERROR_REPORT("unknown feature type"); }

// The squared distance from q to the segment a..b, in double.
double CornerToSegmentSquared(const Vec2& q, const Vec2& a, const Vec2& b) {
  const double abx = static_cast<double>(b.x) - a.x;
  const double aby = static_cast<double>(b.y) - a.y;
  const double aqx = static_cast<double>(q.x) - a.x;
  const double aqy = static_cast<double>(q.y) - a.y;
  const double ab2 = abx * abx + aby * aby;
  const double t = ab2 > 0.0 ? std::clamp((aqx * abx + aqy * aby) / ab2, 0.0, 1.0) : 0.0;
  const double dx = aqx - t * abx;
  const double dy = aqy - t * aby;
  return dx * dx + dy * dy;
}

}  // namespace

void ePolygon2::Edge::Set(const Vec2& a, const Vec2& b) {
  start = a;
  end = b;
  b.Minus(delta, a);
  // The direction and the line constants in double: the difference of two
  // floats is exact there, so a short edge keeps its own direction (a float
  // one loses it, and the fixed default of a short edge points anywhere).
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  const double len = std::sqrt(dx * dx + dy * dy);
  double ux = 1.0;
  double uy = 0.0;
  if (len > 0.0) {
    ux = dx / len;
    uy = dy / len;
  }
  tail = Vec3(static_cast<float>(ux), static_cast<float>(uy), static_cast<float>(-(ux * a.x + uy * a.y)));
  head = Vec3(static_cast<float>(-ux), static_cast<float>(-uy), static_cast<float>(ux * b.x + uy * b.y));
  outward = Vec3(static_cast<float>(uy), static_cast<float>(-ux), static_cast<float>(-(uy * a.x - ux * a.y)));
}

Vec2 ePolygon2::Edge::PointAt(float lambda) const {
  return Vec2(start.x + lambda * delta.x, start.y + lambda * delta.y);
}

float ePolygon2::Edge::DistanceSlope(float lambda, const Vec3& line) const {
  const Vec2 u = Direction();
  return Eval(line, PointAt(lambda)) * (line.x * u.x + line.y * u.y);
}

void ePolygon2::Feature::Set(int kind_, int index_) {
  const int count = polygon->Count();
  kind = kind_;
  index = index_;
  next = (index + 1) % count;
  prev = (index + count - 1) % count;
}

void ePolygon2::InitSegment(const Vec2& a, const Vec2& b) {
  centre.Set((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
  if (SameCorner(a, b)) {
    // Ends that coincide: the point it is.
    edges_.resize(1);
    edges_[0].Set(centre, centre);
    return;
  }
  edges_.resize(2);
  edges_[0].Set(a, b);
  edges_[1].Set(b, a);
}

void ePolygon2::InitQuad(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3) {
  const Vec2 centre_((p0.x + p1.x + p2.x + p3.x) * 0.25f, (p0.y + p1.y + p2.y + p3.y) * 0.25f);
  const Vec2 corners[4] = {p0, p1, p2, p3};
  Vec2 hull[4];
  const int n = ConvexHull(corners, hull);
  if (n < 4) {
    // A point, flat or three-cornered box: its hull, without the corners
    // that coincide or lie on a side.
    Init(std::span<const Vec2>(hull, static_cast<size_t>(n)), centre_);
    return;
  }
  const float turn = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
  if (turn > 0.0f) {
    const Vec2 points[4] = {p0, p1, p2, p3};
    Init(points, centre_);
  } else {
    const Vec2 points[4] = {p3, p2, p1, p0};
    Init(points, centre_);
  }
}

void ePolygon2::Init(std::span<const Vec2> points, const Vec2& centre_) {
  // A corner that is the same as the next one, or that lies on the side
  // between its neighbours, is left out (the outline stays the same within
  // the corner tolerance): an edge between corners that coincide has no
  // direction, and a sliver thinner than the rounding of the edge lines has
  // no inside the walks could agree on.
  // The corners are sorted out in place, in the edges' start points.
  edges_.resize(points.size());
  for (size_t i = 0; i < points.size(); ++i) edges_[i].start = points[i];
  for (size_t i = 0; i < edges_.size() && edges_.size() > 1;) {
    const size_t n = edges_.size();
    const Vec2& prev = edges_[(i + n - 1) % n].start;
    const Vec2& next = edges_[(i + 1) % n].start;
    if (SameCorner(edges_[i].start, next)) {
      edges_.erase(edges_.begin() + static_cast<std::ptrdiff_t>((i + 1) % n));
    } else if (n > 2 && OnSide(prev, edges_[i].start, next)) {
      edges_.erase(edges_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
      continue;
    }
    i = 0;  // a corner left out may leave its neighbours to be left out too
  }
  const size_t n = edges_.size();
  const Vec2 first = n > 0 ? edges_[0].start : Vec2();
  for (size_t i = 0; i < n; ++i) {
    const Vec2 a = edges_[i].start;
    const Vec2 b = i + 1 < n ? edges_[i + 1].start : first;
    edges_[i].Set(a, b);
  }
  centre = centre_;
}

bool ePolygon2::OnSide(const Vec2& a, const Vec2& q, const Vec2& b) {
  const float scale =
      std::max({1.0f, std::fabs(a.x), std::fabs(a.y), std::fabs(q.x), std::fabs(q.y), std::fabs(b.x), std::fabs(b.y)});
  const double tolerance = static_cast<double>(kSameCorner) * scale;
  return CornerToSegmentSquared(q, a, b) <= tolerance * tolerance;
}

bool ePolygon2::SameCorner(const Vec2& a, const Vec2& b) {
  const float scale = std::max({1.0f, std::fabs(a.x), std::fabs(a.y), std::fabs(b.x), std::fabs(b.y)});
  const double tolerance = static_cast<double>(kSameCorner) * scale;
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  return dx * dx + dy * dy <= tolerance * tolerance;
}

int ePolygon2::ConvexHull(std::span<const Vec2, 4> points, Vec2 (&out)[4]) {
  // The distinct corners.
  Vec2 p[4];
  int n = 0;
  float scale = 1.0f;
  for (const Vec2& q : points) {
    scale = std::max({scale, std::fabs(q.x), std::fabs(q.y)});
    bool seen = false;
    for (int i = 0; i < n; ++i) seen = seen || SameCorner(p[i], q);
    if (!seen) p[n++] = q;
  }
  const double tolerance = static_cast<double>(kSameCorner) * scale;
  const auto turn = [](const Vec2& a, const Vec2& b, const Vec2& c) {
    return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
           (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
  };
  const auto length = [](const Vec2& a, const Vec2& b) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    return std::sqrt(dx * dx + dy * dy);
  };
  // Distance from q to the segment a..b.
  const auto toSegment = [](const Vec2& q, const Vec2& a, const Vec2& b) {
    return std::sqrt(CornerToSegmentSquared(q, a, b));
  };

  if (n >= 3) {
    // The two corners farthest apart; when every other corner lies on their
    // line, the hull is that segment (its ends are the extremes).
    int a = 0;
    int b = 1;
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n; ++j) {
        if (length(p[i], p[j]) > length(p[a], p[b])) {
          a = i;
          b = j;
        }
      }
    }
    const double ab = length(p[a], p[b]);
    bool flat = true;
    for (int i = 0; i < n; ++i) flat = flat && std::fabs(turn(p[a], p[b], p[i])) <= tolerance * ab;
    if (flat) {
      const Vec2 ends[2] = {p[a], p[b]};
      p[0] = ends[0];
      p[1] = ends[1];
      n = 2;
    }
  }
  if (n == 4) {
    // A corner inside the triangle of the other three, or on one of its
    // sides, is not a corner of the hull.
    for (int k = 0; k < 4; ++k) {
      const Vec2& q = p[k];
      const Vec2& a = p[(k + 1) % 4];
      const Vec2& b = p[(k + 2) % 4];
      const Vec2& c = p[(k + 3) % 4];
      const double o = turn(a, b, c);
      const bool inside = o != 0.0 && turn(a, b, q) * o >= 0.0 && turn(b, c, q) * o >= 0.0 && turn(c, a, q) * o >= 0.0;
      if (inside || toSegment(q, a, b) <= tolerance || toSegment(q, b, c) <= tolerance ||
          toSegment(q, c, a) <= tolerance) {
        const Vec2 rest[3] = {a, b, c};
        std::copy(rest, rest + 3, p);
        n = 3;
        break;
      }
    }
  }
  if (n == 3 && turn(p[0], p[1], p[2]) < 0.0) std::swap(p[1], p[2]);
  if (n == 4) {
    // Counter-clockwise by the angle about the middle.
    const double mx = (static_cast<double>(p[0].x) + p[1].x + p[2].x + p[3].x) * 0.25;
    const double my = (static_cast<double>(p[0].y) + p[1].y + p[2].y + p[3].y) * 0.25;
    double angle[4];
    for (int i = 0; i < 4; ++i) angle[i] = std::atan2(p[i].y - my, p[i].x - mx);
    for (int i = 1; i < 4; ++i) {
      for (int j = i; j > 0 && angle[j] < angle[j - 1]; --j) {
        std::swap(angle[j], angle[j - 1]);
        std::swap(p[j], p[j - 1]);
      }
    }
  }
  std::copy(p, p + n, out);
  return n;
}

int ePolygon2::StepPointVertex(const Vec2& p, Feature& vertex) {
  if (Eval(EdgeOf(vertex, vertex.prev).head, p) > 0.0f) {
    vertex.Set(EdgeFeature, vertex.prev);
    return Continue;
  }
  if (Eval(EdgeOf(vertex, vertex.index).tail, p) > 0.0f) {
    vertex.Set(EdgeFeature, vertex.index);
    return Continue;
  }
  return Separated;
}

int ePolygon2::StepPointEdge(const Vec2& p, Feature& edge) {
  const Edge& e = EdgeOf(edge, edge.index);
  if (Eval(e.tail, p) < 0.0f) {
    edge.Set(VertexFeature, edge.index);
    return Continue;
  }
  if (Eval(e.head, p) < 0.0f) {
    edge.Set(VertexFeature, edge.next);
    return Continue;
  }
  if (Eval(e.outward, p) >= 0.0f) return Separated;
  return DeepestEdge(p, edge);
}

float ePolygon2::PointDistance(const ePolygon2& polygon, const Vec2& p, Vec2& closestOnPolygon, Vec2& pointOut) {
  pointOut = p;
  const int count = polygon.Count();
  if (count == 0) {
    closestOnPolygon = p;
    return NoDistance;
  }
  if (count == 1) {
    closestOnPolygon = polygon.Vertex(0);
    return DistanceBetween(p, closestOnPolygon);
  }

  Feature f;
  f.polygon = &polygon;
  f.Set(VertexFeature, 0);
  for (int step = 0; step < 2 * count + 1; ++step) {
    int result;
    if (f.kind == VertexFeature) {
      result = StepPointVertex(p, f);
    } else if (f.kind == EdgeFeature) {
      result = StepPointEdge(p, f);
    } else {
      UnknownFeature();
    }
    if (result != Continue) break;
  }

  if (f.kind == VertexFeature) {
    closestOnPolygon = VertexOf(f);
    return DistanceBetween(p, closestOnPolygon);
  }
  if (f.kind != EdgeFeature) UnknownFeature();
  const Edge& e = EdgeOf(f, f.index);
  closestOnPolygon = ProjectOntoLine(e, p);
  return Eval(e.outward, p);
}

int ePolygon2::StepVertexVertex(Feature& vertexA, Feature& vertexB) {
  const Vec2 va = VertexOf(vertexA);
  const Vec2 vb = VertexOf(vertexB);
  if (Eval(EdgeOf(vertexA, vertexA.prev).head, vb) > 0.0f) {
    vertexA.Set(EdgeFeature, vertexA.prev);
    return Continue;
  }
  if (Eval(EdgeOf(vertexA, vertexA.index).tail, vb) > 0.0f) {
    vertexA.Set(EdgeFeature, vertexA.index);
    return Continue;
  }
  if (Eval(EdgeOf(vertexB, vertexB.prev).head, va) > 0.0f) {
    vertexB.Set(EdgeFeature, vertexB.prev);
    return Continue;
  }
  if (Eval(EdgeOf(vertexB, vertexB.index).tail, va) > 0.0f) {
    vertexB.Set(EdgeFeature, vertexB.index);
    return Continue;
  }
  return Separated;
}

int ePolygon2::StepVertexEdge(Feature& vertex, Feature& edge) {
  const Vec2 v = VertexOf(vertex);
  const Edge& e = EdgeOf(edge, edge.index);
  if (Eval(e.tail, v) < 0.0f) {
    edge.Set(VertexFeature, edge.index);
    return Continue;
  }
  if (Eval(e.head, v) < 0.0f) {
    edge.Set(VertexFeature, edge.next);
    return Continue;
  }

  // The vertex's region lies past the end of its incoming edge and before the
  // start of its outgoing edge: the negated head and tail lines.
  const Edge& incoming = EdgeOf(vertex, vertex.prev);
  const Edge& outgoing = EdgeOf(vertex, vertex.index);
  Clip clip;
  if (!clip.Against(-Eval(incoming.head, e.start), -Eval(incoming.head, e.end), vertex.prev)) {
    vertex.Set(EdgeFeature, vertex.prev);
    return Continue;
  }
  if (!clip.Against(-Eval(outgoing.tail, e.start), -Eval(outgoing.tail, e.end), vertex.index)) {
    vertex.Set(EdgeFeature, vertex.index);
    return Continue;
  }
  if (clip.loNeighbour >= 0 && e.DistanceSlope(clip.lo, EdgeOf(vertex, clip.loNeighbour).outward) > 0.0f) {
    vertex.Set(EdgeFeature, clip.loNeighbour);
    return Continue;
  }
  if (clip.hiNeighbour >= 0 && e.DistanceSlope(clip.hi, EdgeOf(vertex, clip.hiNeighbour).outward) < 0.0f) {
    vertex.Set(EdgeFeature, clip.hiNeighbour);
    return Continue;
  }

  if (Eval(e.outward, v) >= 0.0f) return Separated;
  return DeepestEdge(v, edge);
}

int ePolygon2::StepEdgeEdge(Feature& reference, Feature& clipped) {
  const Edge& x = EdgeOf(reference, reference.index);
  const Edge& y = EdgeOf(clipped, clipped.index);

  // The reference edge's region: at or past its start, at or before its end.
  // The neighbours are its start vertex and its end vertex.
  Clip clip;
  if (!clip.Against(Eval(x.tail, y.start), Eval(x.tail, y.end), reference.index)) {
    reference.Set(VertexFeature, reference.index);
    return Continue;
  }
  if (!clip.Against(Eval(x.head, y.start), Eval(x.head, y.end), reference.next)) {
    reference.Set(VertexFeature, reference.next);
    return Continue;
  }

  const float dlo = Eval(x.outward, y.PointAt(clip.lo));
  const float dhi = Eval(x.outward, y.PointAt(clip.hi));
  if (dlo * dhi < 0.0f) return Penetrating;

  const auto towardsLow = [&] {
    if (clip.loNeighbour >= 0) {
      reference.Set(VertexFeature, clip.loNeighbour);
    } else {
      clipped.Set(VertexFeature, clipped.index);
    }
  };
  const auto towardsHigh = [&] {
    if (clip.hiNeighbour >= 0) {
      reference.Set(VertexFeature, clip.hiNeighbour);
    } else {
      clipped.Set(VertexFeature, clipped.next);
    }
  };

  if (std::fabs(dlo) < GEOM_EPSILON) {
    towardsLow();
    return Penetrating;
  }
  if (std::fabs(dhi) < GEOM_EPSILON) {
    towardsHigh();
    return Penetrating;
  }
  if (y.DistanceSlope(clip.lo, x.outward) > 0.0f) {
    towardsLow();
  } else {
    towardsHigh();
  }
  return Continue;
}

float ePolygon2::Distance(const ePolygon2& a, const ePolygon2& b, Vec2& closestOnA, Vec2& closestOnB) {
  const int countA = a.Count();
  const int countB = b.Count();
  if (countA == 0 || countB == 0) {
    closestOnA = a.centre;
    closestOnB = b.centre;
    return NoDistance;
  }
  // A one-point polygon has no edge to walk: measure it as a point.
  if (countA == 1) {
    closestOnA = a.Vertex(0);
    Vec2 ignored;
    return PointDistance(b, closestOnA, closestOnB, ignored);
  }
  if (countB == 1) {
    closestOnB = b.Vertex(0);
    Vec2 ignored;
    return PointDistance(a, closestOnB, closestOnA, ignored);
  }

  Feature fa;
  fa.polygon = &a;
  fa.Set(VertexFeature, 0);
  Feature fb;
  fb.polygon = &b;
  fb.Set(VertexFeature, 0);

  int budget = 3 * (countA + countB);
  bool havePair = false;
  int pairA = 0;
  int pairB = 0;
  for (;;) {
    int result;
    if (fa.kind == VertexFeature && fb.kind == VertexFeature) {
      result = StepVertexVertex(fa, fb);
    } else if (fa.kind == VertexFeature && fb.kind == EdgeFeature) {
      result = StepVertexEdge(fa, fb);
    } else if (fa.kind == EdgeFeature && fb.kind == VertexFeature) {
      result = StepVertexEdge(fb, fa);
    } else if (fa.kind == EdgeFeature && fb.kind == EdgeFeature) {
      // The same edge pair twice means the walk cycles between them: one more
      // step settles it.
      if (havePair && pairA == fa.index && pairB == fb.index) {
        StepEdgeEdge(fb, fa);
        break;
      }
      havePair = true;
      pairA = fa.index;
      pairB = fb.index;
      result = StepEdgeEdge(fb, fa);
    } else {
      UnknownFeature();
    }
    if (result != Continue) break;
    if (--budget < 0) break;
  }

  if (fa.kind == VertexFeature && fb.kind == VertexFeature) {
    closestOnA = VertexOf(fa);
    closestOnB = VertexOf(fb);
    return DistanceBetween(closestOnA, closestOnB);
  }
  if (fa.kind == VertexFeature && fb.kind == EdgeFeature) {
    const Edge& e = EdgeOf(fb, fb.index);
    closestOnA = VertexOf(fa);
    closestOnB = ProjectOntoLine(e, closestOnA);
    return Eval(e.outward, closestOnA);
  }
  if (fa.kind == EdgeFeature && fb.kind == VertexFeature) {
    const Edge& e = EdgeOf(fa, fa.index);
    closestOnB = VertexOf(fb);
    closestOnA = ProjectOntoLine(e, closestOnB);
    return Eval(e.outward, closestOnB);
  }
  if (fa.kind == EdgeFeature && fb.kind == EdgeFeature) {
    // Where B's edge crosses A's line. Edges that run parallel have no single
    // crossing: B's edge start stands for it.
    const Edge& ea = EdgeOf(fa, fa.index);
    const Edge& eb = EdgeOf(fb, fb.index);
    const float ds = Eval(ea.outward, eb.start);
    const float dt = Eval(ea.outward, eb.end);
    float lambda = 0.0f;
    if (ds != dt) {
      lambda = ds / (ds - dt);
      if (!std::isfinite(lambda)) lambda = 0.0f;
    }
    closestOnB = eb.PointAt(lambda);
    closestOnA = ProjectOntoLine(ea, closestOnB);
    return 0.0f;
  }
  ERROR_REPORT("unexpected feature combination");
}
