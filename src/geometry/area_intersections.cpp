// The pair tests of the bounding areas and the group dispatch of every
// bounding object. Each supported pair of area codes has one test, written
// for one order of its arguments; the other order is tried swapped. The set
// of supported pairs is part of the contract: any other pair is refused.
#include <cmath>

#include "core/error.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_volume.h"
#include "math/min_max.h"
#include "math/vec2.h"

namespace {

// Packs an ordered pair of type codes into one number usable as a case label. Pairs stay distinct
// while the codes lie in 0 to 255, and the order counts: (2, 3) gives 515 but (3, 2) gives 770.
constexpr int32_t Key(int32_t a, int32_t b) { return a * 256 + b; }

void QuadOfBox(ePolygon2& out, const Box2& box) {
  // The corners go round the outline, not across it: the box from (0, 0) to (2, 1) gives (0, 0),
  // (2, 0), (2, 1), (0, 1).
  out.InitQuad(box.min, Vec2(box.max.x, box.min.y), box.max, Vec2(box.min.x, box.max.y));
}

void QuadOfObb(ePolygon2& out, const eBoundingObb2& box) {
  Vec2 corners[4];
  box.GetCorners(corners);
  out.InitQuad(corners[0], corners[1], corners[2], corners[3]);
}

float PolygonDistance(const ePolygon2& a, const ePolygon2& b) {
  // The distance routine also reports the closest points; they are dropped here because the
  // callers need only the number.
  Vec2 onA;
  Vec2 onB;
  return ePolygon2::Distance(a, b, onA, onB);
}

float PointPolygonDistance(const ePolygon2& polygon, const Vec2& p) {
  Vec2 closest;
  Vec2 point;
  return ePolygon2::PointDistance(polygon, p, closest, point);
}

// These casts check nothing. They are valid only because each is used under a case label that has
// already matched the type code, so the code passed along must be the object's own.
const eBoundingBox2& AsBox(const eBoundingArea& a) { return static_cast<const eBoundingBox2&>(a); }
const eBoundingCircle2& AsCircle(const eBoundingArea& a) { return static_cast<const eBoundingCircle2&>(a); }
const eBoundingCapsule2& AsCapsule(const eBoundingArea& a) { return static_cast<const eBoundingCapsule2&>(a); }
const eBoundingObb2& AsObb(const eBoundingArea& a) { return static_cast<const eBoundingObb2&>(a); }
const eBoundingPolygon2& AsPolygon(const eBoundingArea& a) { return static_cast<const eBoundingPolygon2&>(a); }

// A swept-sphere volume's outline on the map plane, built on the stack.
class eProjection {
 public:
  // Fatal "Unknown SSV3 type bounding object" for volumes other than
  // spheres, capsules and lozenges.
  eProjection(int32_t type, const eBoundingObject& volume) {
    // Fills one of the three shapes and points area_ at it. A sphere becomes a circle, a capsule
    // stays a capsule and a lozenge becomes a polygon, so the area tests can take over.
    switch (type) {
      case eBoundingObject::kSphere3:
        circle_.SetFromSphere(static_cast<const eBoundingSphere3&>(volume));
        area_ = &circle_;
        break;
      case eBoundingObject::kCapsule3:
        capsule_.SetFromCapsule3(static_cast<const eBoundingCapsule3&>(volume));
        area_ = &capsule_;
        break;
      case eBoundingObject::kLozenge3:
        polygon_.SetFromLozenge3(static_cast<const eBoundingLozenge3&>(volume));
        area_ = &polygon_;
        break;
      default:
        ERROR_REPORT("Unknown SSV3 type bounding object");
    }
  }
  const eBoundingArea& Area() const { return *area_; }
  int32_t Type() const { return area_->GetType(); }

 private:
  // The shapes are held by value and area_ points into this same object. A copy would still point
  // at the shapes of its source, so a projection is kept as a local and passed on by reference.
  eBoundingCircle2 circle_;
  eBoundingCapsule2 capsule_;
  eBoundingPolygon2 polygon_;
  const eBoundingArea* area_ = nullptr;
};

}  // namespace

bool eBoundingObject::Intersect(int32_t typeA, const eBoundingObject& a, int32_t typeB, const eBoundingObject& b) {
  // Each group fills one hexadecimal digit, the first argument's on the left: 0x12 is an area
  // against a volume, 0x21 the reverse. Both type codes must fit their objects, since the casts
  // below rely on them.
  switch (Group(typeA) * 16 + Group(typeB)) {
    case 0x11:
      return eBoundingArea::Intersects(typeA, static_cast<const eBoundingArea&>(a), typeB,
                                       static_cast<const eBoundingArea&>(b));
    case 0x12: {
      // A volume meets an area only through its outline on the map plane, so height plays no part
      // in the result. The projection lives until the test returns.
      const eProjection projected(typeB, b);
      return eBoundingArea::Intersects(typeA, static_cast<const eBoundingArea&>(a), projected.Type(), projected.Area());
    }
    case 0x21: {
      const eProjection projected(typeA, a);
      return eBoundingArea::Intersects(projected.Type(), projected.Area(), typeB, static_cast<const eBoundingArea&>(b));
    }
    case 0x22:
      return eBoundingVolume::Intersects(typeA, static_cast<const eBoundingVolume&>(a), typeB,
                                         static_cast<const eBoundingVolume&>(b));
    // Group 5 counts as touching areas, volumes and its own kind without a geometric test.
    case 0x15:
    case 0x25:
    case 0x51:
    case 0x52:
    case 0x55:
      return true;
    default:
      ERROR_REPORT("Unknown bounding object types combination");
  }
}

bool eBoundingArea::Intersects(int32_t typeA, const eBoundingArea& a, int32_t typeB, const eBoundingArea& b) {
  // A pair starts out unswapped, which leaves it one try in the other order.
  return IntersectPair(typeA, a, typeB, b, false);
}

bool eBoundingArea::IntersectPair(int32_t typeA, const eBoundingArea& a, int32_t typeB, const eBoundingArea& b,
                                  bool swapped) {
  // Only one order of each mixed pair has a label. A circle against a box finds none, goes to the
  // default, and comes back as box against circle. A pair that misses a second time is a fatal
  // error, which also keeps the recursion to one step.
  switch (Key(typeA, typeB)) {
    case Key(kBox2, kBox2): {
      const Box2& p = AsBox(a);
      const Box2& q = AsBox(b);
      // The comparisons include equality, so boxes that share just an edge intersect: spans 0 to 2
      // and 2 to 3 meet at 2.
      return p.max.x >= q.min.x && q.max.x >= p.min.x && p.max.y >= q.min.y && q.max.y >= p.min.y;
    }
    case Key(kBox2, kCircle2): {
      const Box2& box = AsBox(a);
      const eBoundingCircle2& circle = AsCircle(b);
      // Clamping the centre to the box gives the box's nearest point; a centre inside stays put
      // and has distance 0. For the box (0, 0) to (4, 2) and the centre (7, 6), the nearest point
      // is (4, 2) and the squared distance 9 + 16 = 25, so radius 5 just touches.
      Vec2 nearest = circle.centre;
      ClampFloat(nearest.x, box.min.x, box.max.x);
      ClampFloat(nearest.y, box.min.y, box.max.y);
      Vec2 d;
      return circle.centre.Minus(d, nearest).LengthSquared() <= circle.radius * circle.radius;
    }
    case Key(kBox2, kCapsule2): {
      const eBoundingCapsule2& capsule = AsCapsule(b);
      // A capsule is its core segment widened by the radius, so the distance from box to core
      // decides. Both sides are squared to avoid a root.
      return Box2::SegmentDistanceSquared(AsBox(a), capsule.core) <= capsule.radius * capsule.radius;
    }
    case Key(kBox2, kPolygon2): {
      ePolygon2 quad;
      QuadOfBox(quad, AsBox(a));
      const eBoundingPolygon2& polygon = AsPolygon(b);
      // The polygon's radius is a margin round its outline, so coming within that distance already
      // counts as contact.
      return PolygonDistance(quad, polygon.outline) <= polygon.radius;
    }
    case Key(kCircle2, kCircle2): {
      const eBoundingCircle2& p = AsCircle(a);
      const eBoundingCircle2& q = AsCircle(b);
      Vec2 d;
      const float reach = p.radius + q.radius;
      // Radii 2 and 3 reach 5, so centres at (0, 0) and (3, 4) just touch: 25 >= 25.
      return reach * reach >= p.centre.Minus(d, q.centre).LengthSquared();
    }
    case Key(kCircle2, kCapsule2): {
      const eBoundingCircle2& circle = AsCircle(a);
      const eBoundingCapsule2& capsule = AsCapsule(b);
      const float reach = circle.radius + capsule.radius;
      // The circle's radius is added to the capsule's, which reduces the test to a point against a
      // segment.
      return capsule.core.PointDistanceSquared(circle.centre) <= reach * reach;
    }
    case Key(kCircle2, kPolygon2): {
      const eBoundingCircle2& circle = AsCircle(a);
      const eBoundingPolygon2& polygon = AsPolygon(b);
      return PointPolygonDistance(polygon.outline, circle.centre) <= circle.radius + polygon.radius;
    }
    case Key(kCapsule2, kCapsule2): {
      const eBoundingCapsule2& p = AsCapsule(a);
      const eBoundingCapsule2& q = AsCapsule(b);
      const float reach = p.radius + q.radius;
      return Segment2::DistanceSquared(p.core, q.core) <= reach * reach;
    }
    case Key(kCapsule2, kPolygon2): {
      const eBoundingCapsule2& capsule = AsCapsule(a);
      const eBoundingPolygon2& polygon = AsPolygon(b);
      ePolygon2 segment;
      // The core becomes a polygon of two points, so the polygon distance routine serves for the
      // capsule too.
      segment.InitSegment(capsule.core.start, capsule.core.end);
      return PolygonDistance(segment, polygon.outline) <= capsule.radius + polygon.radius;
    }
    case Key(kObb2, kBox2):
      return eBoundingObb2::IntersectsBox(AsObb(a), AsBox(b));
    case Key(kObb2, kCircle2):
      return eBoundingObb2::IntersectsCircle(AsObb(a), AsCircle(b));
    case Key(kObb2, kCapsule2):
      return eBoundingObb2::IntersectsCapsule(AsObb(a), AsCapsule(b));
    case Key(kObb2, kObb2):
      return eBoundingObb2::IntersectsObb(AsObb(a), AsObb(b));
    case Key(kObb2, kPolygon2):
      return eBoundingObb2::IntersectsPolygon(AsObb(a), AsPolygon(b));
    case Key(kPolygon2, kPolygon2): {
      const eBoundingPolygon2& p = AsPolygon(a);
      const eBoundingPolygon2& q = AsPolygon(b);
      return PolygonDistance(p.outline, q.outline) <= p.radius + q.radius;
    }
    // The compound has to come first; a compound given second gets here through the swap. Two
    // compounds have no label in either order and are refused.
    case Key(kCompoundArea, kBox2):
    case Key(kCompoundArea, kCircle2):
    case Key(kCompoundArea, kCapsule2):
    case Key(kCompoundArea, kObb2):
    case Key(kCompoundArea, kPolygon2):
      return eCompoundArea::IntersectsMembers(static_cast<const eCompoundArea&>(a), b);
    default:
      // Two compounds would only swap into themselves.
      if (swapped) ERROR_REPORT("Unknown combination of bounding area types");
      return IntersectPair(typeB, b, typeA, a, true);
  }
}

float eBoundingArea::Distance(const eBoundingArea& a, const eBoundingArea& b) { return DistancePair(a, b, false); }

float eBoundingArea::DistancePair(const eBoundingArea& a, const eBoundingArea& b, bool swapped) {
  // Fewer pairs are supported than for intersection: axis-aligned boxes and compounds have no
  // label here and end in the error. The label order differs as well, with the circle second in
  // its mixed pairs.
  switch (Key(a.GetType(), b.GetType())) {
    case Key(kCircle2, kCircle2): {
      const eBoundingCircle2& p = AsCircle(a);
      const eBoundingCircle2& q = AsCircle(b);
      Vec2 d;
      // The result is the gap between the rims and turns negative on overlap. With radii 1 and 2,
      // centres 5 apart give 2 and centres 2 apart give -1.
      return std::sqrt(p.centre.Minus(d, q.centre).LengthSquared()) - (p.radius + q.radius);
    }
    case Key(kCapsule2, kCircle2): {
      const eBoundingCapsule2& capsule = AsCapsule(a);
      const eBoundingCircle2& circle = AsCircle(b);
      return std::sqrt(capsule.core.PointDistanceSquared(circle.centre)) - (capsule.radius + circle.radius);
    }
    case Key(kCapsule2, kCapsule2): {
      const eBoundingCapsule2& p = AsCapsule(a);
      const eBoundingCapsule2& q = AsCapsule(b);
      return std::sqrt(Segment2::DistanceSquared(p.core, q.core)) - (p.radius + q.radius);
    }
    case Key(kObb2, kCircle2): {
      const eBoundingCircle2& circle = AsCircle(b);
      // The distance to the box is 0 for a centre inside it, so the result never falls below minus
      // the radius, however deep the circle lies.
      return std::sqrt(eBoundingObb2::DistanceSquaredToPoint(AsObb(a), circle.centre)) - circle.radius;
    }
    case Key(kObb2, kCapsule2): {
      const eBoundingCapsule2& capsule = AsCapsule(b);
      ePolygon2 segment;
      segment.InitSegment(capsule.core.start, capsule.core.end);
      return eBoundingObb2::PolygonDistance(AsObb(a), segment) - capsule.radius;
    }
    case Key(kObb2, kObb2):
      // Oriented boxes carry no radius, so nothing is subtracted.
      return eBoundingObb2::ObbDistance(AsObb(a), AsObb(b));
    case Key(kObb2, kPolygon2): {
      const eBoundingPolygon2& polygon = AsPolygon(b);
      return eBoundingObb2::PolygonDistance(AsObb(a), polygon.outline) - polygon.radius;
    }
    case Key(kPolygon2, kCircle2): {
      const eBoundingPolygon2& polygon = AsPolygon(a);
      const eBoundingCircle2& circle = AsCircle(b);
      return PointPolygonDistance(polygon.outline, circle.centre) - (polygon.radius + circle.radius);
    }
    case Key(kPolygon2, kCapsule2): {
      const eBoundingPolygon2& polygon = AsPolygon(a);
      const eBoundingCapsule2& capsule = AsCapsule(b);
      ePolygon2 segment;
      segment.InitSegment(capsule.core.start, capsule.core.end);
      return PolygonDistance(polygon.outline, segment) - (polygon.radius + capsule.radius);
    }
    case Key(kPolygon2, kPolygon2): {
      const eBoundingPolygon2& p = AsPolygon(a);
      const eBoundingPolygon2& q = AsPolygon(b);
      return PolygonDistance(p.outline, q.outline) - (p.radius + q.radius);
    }
    default:
      if (swapped) ERROR_REPORT("Can't calculate distance between areas");
      return DistancePair(b, a, true);
  }
}

// --- oriented boxes ---

float eBoundingObb2::DistanceSquaredToPoint(const eBoundingObb2& box, const Vec2& p) {
  Vec2 d;
  p.Minus(d, box.centre);
  // The point is turned into the box's own frame, u along its axis and v across it, which needs an
  // axis of length 1. With half extents 3 and 1, a point at u = 6, v = -5 clamps to (3, -1) and
  // gives 9 + 16 = 25. Inside the box both differences are 0.
  const float u = DotProduct(d, box.axis);
  const float v = DotProduct(d, box.Across());
  float cu = u;
  float cv = v;
  ClampFloat(cu, -box.halfAlong, box.halfAlong);
  ClampFloat(cv, -box.halfAcross, box.halfAcross);
  return (u - cu) * (u - cu) + (v - cv) * (v - cv);
}

bool eBoundingObb2::IntersectsCircle(const eBoundingObb2& box, const eBoundingCircle2& circle) {
  return DistanceSquaredToPoint(box, circle.centre) <= circle.radius * circle.radius;
}

bool eBoundingObb2::IntersectsObb(const eBoundingObb2& box, const eBoundingObb2& other) {
  Vec2 d;
  other.centre.Minus(d, box.centre);
  const Vec2 a1 = box.axis;
  const Vec2 n1 = box.Across();
  const Vec2 a2 = other.axis;
  const Vec2 n2 = other.Across();
  // Two rectangles are apart exactly when one of their four edge directions separates them, so
  // these axes settle the question.
  for (const Vec2& l : {a1, n1, a2, n2}) {
    // The reach is the sum of the half widths both boxes cast on the axis. Two boxes in line with
    // half lengths 2 and 1 reach 3, so centres 4 apart along that axis are parted. Equality does
    // not part them, so touching counts as contact.
    const float reach = box.halfAlong * std::fabs(DotProduct(a1, l)) + box.halfAcross * std::fabs(DotProduct(n1, l)) +
                        other.halfAlong * std::fabs(DotProduct(a2, l)) +
                        other.halfAcross * std::fabs(DotProduct(n2, l));
    if (std::fabs(DotProduct(d, l)) > reach) return false;
  }
  return true;
}

bool eBoundingObb2::IntersectsCapsule(const eBoundingObb2& box, const eBoundingCapsule2& capsule) {
  const Segment2& core = capsule.core;
  // The capsule is treated as a box round the middle of its core: half the core's length along
  // dir, with the radius added on each axis.
  const float halfLength = core.length * 0.5f;
  const Vec2 middle(core.start.x + core.direction.x * halfLength, core.start.y + core.direction.y * halfLength);
  Vec2 m;
  middle.Minus(m, box.centre);
  const Vec2 a = box.axis;
  const Vec2 n = box.Across();
  const Vec2 dir = core.direction;
  const Vec2 across(dir.y, -dir.x);
  for (const Vec2& l : {a, n, dir, across}) {
    const float reach = box.halfAlong * std::fabs(DotProduct(a, l)) + box.halfAcross * std::fabs(DotProduct(n, l)) +
                        std::fabs(DotProduct(dir, l)) * halfLength + capsule.radius;
    // One parting axis is enough to refuse the pair, which spares the polygon distance below.
    if (std::fabs(DotProduct(m, l)) > reach) return false;
  }
  // The four axes miss the capsule's round ends near a box corner: a pair
  // they cannot part is confirmed by the distance to the segment.
  ePolygon2 segment;
  segment.InitSegment(core.start, core.end);
  // Take a box corner at (1, 1) and a core that starts at (1.8, 1.8) and runs along x, with radius
  // 1. On both axes the gap is 0.8, so nothing parts them, yet the corner is about 1.13 from the
  // core and the answer is false.
  return PolygonDistance(box, segment) <= capsule.radius;
}

bool eBoundingObb2::IntersectsBox(const eBoundingObb2& box, const eBoundingBox2& other) {
  // The axis-aligned box becomes an oriented one with its axis along x: (0, 0) to (4, 2) gives the
  // centre (2, 1) and half extents 2 and 1.
  const eBoundingObb2 turned(Vec2((other.min.x + other.max.x) * 0.5f, (other.min.y + other.max.y) * 0.5f), Vec2::UnitX,
                             (other.max.x - other.min.x) * 0.5f, (other.max.y - other.min.y) * 0.5f);
  return IntersectsObb(box, turned);
}

float eBoundingObb2::PolygonDistance(const eBoundingObb2& box, const ePolygon2& polygon) {
  ePolygon2 quad;
  QuadOfObb(quad, box);
  // The leading :: is needed to reach the function at the top; without it the member of the same
  // name would hide it.
  return ::PolygonDistance(quad, polygon);
}

bool eBoundingObb2::IntersectsPolygon(const eBoundingObb2& box, const eBoundingPolygon2& polygon) {
  return PolygonDistance(box, polygon.outline) <= polygon.radius;
}

float eBoundingObb2::ObbDistance(const eBoundingObb2& box, const eBoundingObb2& other) {
  ePolygon2 quad;
  // Only the second box is turned into a polygon here; PolygonDistance does the same for the
  // first.
  QuadOfObb(quad, other);
  return PolygonDistance(box, quad);
}

// --- circles and compounds ---

bool eBoundingCircle2::SetIntersection(const eBoundingCircle2& c1, const eBoundingCircle2& c2) {
  // After the next line d points from c2's centre to c1's, and the chord's centre is later found
  // along it.
  Vec2 d;
  const float g = std::sqrt(c1.centre.Minus(d, c2.centre).LengthSquared());
  const float r1 = c1.radius;
  const float r2 = c2.radius;
  // Circles that are apart return false and leave this circle unchanged. Touching circles go on.
  if (r1 + r2 < g) return false;
  // A circle inside the other is itself the intersection. Circles with a common centre end in one
  // of these two branches, so the division by g below never meets 0.
  if (r1 + g <= r2) {
    *this = c1;
  } else if (r1 >= r2 + g) {
    *this = c2;
  } else if (r2 <= g && r1 <= g) {
    // The circle whose diameter is the common chord; e is the distance of
    // the chord from c2's centre.
    const float e = (r2 * r2 - r1 * r1 + g * g) / (2.0f * g);
    // With both radii 5 and centres 8 apart, e is 4 and k is 0.5, so the centre lies halfway; q is
    // 25 - 16 = 9 and the radius 3. For touching circles rounding can push q below 0, which gives
    // radius 0. When a centre lies inside the other circle, the last branch takes the smaller
    // circle whole, which covers the overlap but is not tight.
    const float k = e / g;
    const Vec2 at(c2.centre.x + d.x * k, c2.centre.y + d.y * k);
    const float q = r2 * r2 - e * e;
    // This circle is written only after both inputs have been read, so it may itself be c1 or c2.
    centre = at;
    radius = q > 0.0f ? std::sqrt(q) : 0.0f;
  } else {
    *this = r1 < r2 ? c1 : c2;
  }
  return true;
}

bool eCompoundArea::IntersectsMembers(const eCompoundArea& compound, const eBoundingArea& other) {
  const int32_t otherType = other.GetType();
  // The compound's own circle is a cheap first refusal. It must enclose the members, or a contact
  // outside it would be missed.
  if (!Intersects(kCircle2, compound.circle_, otherType, other)) return false;
  for (const auto& member : compound.members_) {
    // The first member that touches decides. The order of the arguments does not matter, because
    // IntersectPair swaps where needed.
    if (Intersects(otherType, other, member->GetType(), *member)) return true;
  }
  // The circle may be touched while no member is; an empty compound also ends here.
  return false;
}
