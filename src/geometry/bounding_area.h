// Bounding areas: the 2D shapes of the bounding-object family, lying in the
// map plane and unbounded in height (as 3D objects they reach from -1e38 to
// 1e38 in z). An axis rectangle, a circle, a capsule (a radius around a
// segment), an oriented rectangle, a convex polygon grown by a radius, and a
// compound that owns a list of areas.
//
// Point tests are inclusive: a point on the outline is inside.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/bounding_object.h"
#include "geometry/polygon2.h"
#include "math/box2.h"
#include "math/segment2.h"
#include "math/vec2.h"
#include "math/vec3.h"

class eSDLReader;
class eBoundingBox2;
class eBoundingCircle2;
class eBoundingPolygon2;
class eBoundingSphere3;
class eBoundingCapsule3;
class eBoundingLozenge3;

class eBoundingArea : public eBoundingObject {
 public:
  // The 3D operations through the 2D ones (x and y only).
  void GetBoundingBox(eBoundingBox3& out) const override;
  void Move(const Vec3& offset) override { Move2(Vec2(offset.x, offset.y)); }
  void SetCenter(const Vec3& p) override { SetCenter2(Vec2(p.x, p.y)); }
  bool Contains(const Vec3& p) const override { return Contains2(Vec2(p.x, p.y)); }

  virtual void GetBoundingRect(eBoundingBox2& out) const = 0;
  virtual void GetBoundingCircle(eBoundingCircle2& out) const = 0;
  virtual bool Contains2(const Vec2& p) const = 0;
  virtual void SetCenter2(const Vec2& p) = 0;
  virtual void Move2(const Vec2& offset) = 0;
  // A random point inside the area, from the current random generator. The
  // base draws up to 10 points in the bounding circle and returns the first
  // one inside, else the circle's centre.
  virtual Vec2& GetRandomPoint(Vec2& out) const;
  // The surface in square units; 0 where a class does not measure it.
  virtual float GetArea() const { return 0.0f; }

  // Clone, typed as an area.
  [[nodiscard]] std::unique_ptr<eBoundingArea> CloneArea() const;

  // Whether two areas meet; touching counts. Each supported pair has one
  // exact test (a pair is tried the other way round when only that order has
  // one); two compounds, or codes outside the areas, are the fatal error
  // "Unknown combination of bounding area types".
  static bool Intersects(int32_t typeA, const eBoundingArea& a, int32_t typeB, const eBoundingArea& b);
  static bool IntersectPair(int32_t typeA, const eBoundingArea& a, int32_t typeB, const eBoundingArea& b, bool swapped);
  // The gap between the outlines, negative when they overlap. Axis
  // rectangles and compounds have none: the fatal error "Can't calculate
  // distance between areas".
  static float Distance(const eBoundingArea& a, const eBoundingArea& b);
  static float DistancePair(const eBoundingArea& a, const eBoundingArea& b, bool swapped);

 protected:
  eBoundingArea() = default;
  eBoundingArea(const eBoundingArea&) = default;
  eBoundingArea& operator=(const eBoundingArea&) = default;
};

// An axis-aligned rectangle; bounds inclusive.
class eBoundingBox2 : public eBoundingArea, public Box2 {
 public:
  eBoundingBox2() = default;
  eBoundingBox2(const Vec2& min_, const Vec2& max_) : Box2(min_, max_) {}
  // Reads the fields of a written description (bounding_object_loading.h).
  explicit eBoundingBox2(eSDLReader& reader);

  [[nodiscard]] std::unique_ptr<eBoundingObject> Clone() const override;
  bool ContainsBox(const Box3& box) const override;
  int32_t GetType() const override { return kBox2; }
  void GetBoundingRect(eBoundingBox2& out) const override;
  void GetBoundingCircle(eBoundingCircle2& out) const override;
  bool Contains2(const Vec2& p) const override;
  void SetCenter2(const Vec2& p) override;
  void Move2(const Vec2& offset) override;
  // Uniform in the box: the first draw gives y, the second x.
  Vec2& GetRandomPoint(Vec2& out) const override;
  float GetArea() const override;

  // This box becomes the overlap of a and b (per axis the larger minimum and
  // the smaller maximum, written even when empty); true only when the overlap
  // has positive width and height.
  bool SetIntersection(const eBoundingBox2& a, const eBoundingBox2& b);
};

class eBoundingCircle2 : public eBoundingArea {
 public:
  eBoundingCircle2() = default;
  eBoundingCircle2(const Vec2& centre_, float radius_) : centre(centre_), radius(radius_) {}
  explicit eBoundingCircle2(eSDLReader& reader);

  [[nodiscard]] std::unique_ptr<eBoundingObject> Clone() const override;
  bool ContainsBox(const Box3& box) const override;
  int32_t GetType() const override { return kCircle2; }
  void GetBoundingRect(eBoundingBox2& out) const override;
  void GetBoundingCircle(eBoundingCircle2& out) const override;
  bool Contains2(const Vec2& p) const override;
  void SetCenter2(const Vec2& p) override { centre = p; }
  void Move2(const Vec2& offset) override { centre.AddScaled(offset, 1.0f); }
  // Two draws u, v: the angle v * 2 pi, the distance (1 - u^2) * radius, so
  // the points gather towards the rim.
  Vec2& GetRandomPoint(Vec2& out) const override;
  float GetArea() const override;

  // The circle of a sphere's centre (x, y) and radius.
  eBoundingCircle2& SetFromSphere(const eBoundingSphere3& sphere);
  // This circle receives the overlap of circles 1 and 2: the smaller one
  // when one holds the other, else the circle on their common chord. False,
  // leaving this circle alone, when they do not meet.
  bool SetIntersection(const eBoundingCircle2& c1, const eBoundingCircle2& c2);

  Vec2 centre;
  float radius = 0.0f;
};

class eBoundingCapsule2 : public eBoundingArea {
 public:
  eBoundingCapsule2() = default;
  eBoundingCapsule2(const Vec2& start, const Vec2& end, float radius_) : radius(radius_) { core.Init(start, end); }
  explicit eBoundingCapsule2(eSDLReader& reader);

  [[nodiscard]] std::unique_ptr<eBoundingObject> Clone() const override;
  int32_t GetType() const override { return kCapsule2; }
  void GetBoundingRect(eBoundingBox2& out) const override;
  void GetBoundingCircle(eBoundingCircle2& out) const override;
  bool Contains2(const Vec2& p) const override;
  // Moves the segment's middle to p, keeping direction and length.
  void SetCenter2(const Vec2& p) override;
  void Move2(const Vec2& offset) override;

  // The plane outline of a 3D capsule: the (x, y) of its ends with direction
  // and length recomputed in the plane, the same radius.
  eBoundingCapsule2& SetFromCapsule3(const eBoundingCapsule3& capsule);

  Segment2 core;
  float radius = 0.0f;
};

// The rectangle centre + u * axis + v * (axis.y, -axis.x), |u| <= the half
// extent along the axis, |v| <= the half extent across it. The axis is
// expected to be a unit vector.
class eBoundingObb2 : public eBoundingArea {
 public:
  eBoundingObb2() = default;
  eBoundingObb2(const Vec2& centre_, const Vec2& axis_, float along, float across)
      : centre(centre_), axis(axis_), halfAlong(along), halfAcross(across) {}
  explicit eBoundingObb2(eSDLReader& reader);

  [[nodiscard]] std::unique_ptr<eBoundingObject> Clone() const override;
  int32_t GetType() const override { return kObb2; }
  void GetBoundingRect(eBoundingBox2& out) const override;
  void GetBoundingCircle(eBoundingCircle2& out) const override;
  bool Contains2(const Vec2& p) const override;
  void SetCenter2(const Vec2& p) override { centre = p; }
  void Move2(const Vec2& offset) override { centre.AddScaled(offset, 1.0f); }

  // With a = axis * half along and b = (axis.y, -axis.x) * half across:
  // centre + a + b, centre + a - b, centre - a - b, centre - a + b.
  void GetCorners(Vec2 (&out)[4]) const;
  // The quarter turn of the axis: the direction "across".
  Vec2 Across() const { return Vec2(axis.y, -axis.x); }

  // The pair operations take the box first.
  static float DistanceSquaredToPoint(const eBoundingObb2& box, const Vec2& p);
  static bool IntersectsCircle(const eBoundingObb2& box, const eBoundingCircle2& circle);
  // A separating-axis test on the four axes of box and capsule rejects; a
  // remaining pair meets when the box's outline comes within the radius of
  // the capsule's segment.
  static bool IntersectsCapsule(const eBoundingObb2& box, const eBoundingCapsule2& capsule);
  static bool IntersectsBox(const eBoundingObb2& box, const eBoundingBox2& other);
  static bool IntersectsObb(const eBoundingObb2& box, const eBoundingObb2& other);
  // The distance between the box's outline and the polygon (negative inside).
  static float PolygonDistance(const eBoundingObb2& box, const ePolygon2& polygon);
  static bool IntersectsPolygon(const eBoundingObb2& box, const eBoundingPolygon2& polygon);
  static float ObbDistance(const eBoundingObb2& box, const eBoundingObb2& other);

  Vec2 centre;
  Vec2 axis = Vec2::UnitX;
  float halfAlong = 0.0f;
  float halfAcross = 0.0f;
};

// A convex polygon (counter-clockwise) grown by a radius.
class eBoundingPolygon2 : public eBoundingArea {
 public:
  eBoundingPolygon2() = default;
  explicit eBoundingPolygon2(eSDLReader& reader);

  [[nodiscard]] std::unique_ptr<eBoundingObject> Clone() const override;
  int32_t GetType() const override { return kPolygon2; }
  void GetBoundingRect(eBoundingBox2& out) const override;
  void GetBoundingCircle(eBoundingCircle2& out) const override;
  bool Contains2(const Vec2& p) const override;
  // Moves the centre and every edge by p - centre.
  void SetCenter2(const Vec2& p) override;
  void Move2(const Vec2& offset) override;
  // The triangles (centre, edge start, edge end) summed by Heron's formula:
  // exact for polygons star-shaped around their centre; the radius is left
  // out.
  float GetArea() const override;

  // The outline of a 3D lozenge: the (x, y) of its rectangle's four corners
  // (made counter-clockwise), the same radius.
  eBoundingPolygon2& SetFromLozenge3(const eBoundingLozenge3& lozenge);

  ePolygon2 outline;
  float radius = 0.0f;
};

// Owns a list of areas; its circle and rectangle enclose every member, and
// its position is the reference point that Move2 and SetCenter2 carry along.
class eCompoundArea : public eBoundingArea {
 public:
  eCompoundArea() = default;
  explicit eCompoundArea(eSDLReader& reader);
  eCompoundArea(const eCompoundArea&) = delete;
  eCompoundArea& operator=(const eCompoundArea&) = delete;

  // Placed at the source's position, then the members cloned in order.
  [[nodiscard]] std::unique_ptr<eBoundingObject> Clone() const override;
  int32_t GetType() const override { return kCompoundArea; }
  void GetBoundingRect(eBoundingBox2& out) const override;
  void GetBoundingCircle(eBoundingCircle2& out) const override;
  // Inside the stored circle and inside at least one member.
  bool Contains2(const Vec2& p) const override;
  // Moves by p - position.
  void SetCenter2(const Vec2& p) override;
  // Moves every member, the circle, the rectangle and the position.
  void Move2(const Vec2& offset) override;

  // Appends a member. The first one's circle and rectangle become the
  // compound's; later ones widen the rectangle and replace the circle by one
  // around both (centred between the two centres: loose, but enclosing). A
  // null member is ignored.
  void AddMember(std::unique_ptr<eBoundingArea> member);
  const std::vector<std::unique_ptr<eBoundingArea>>& Members() const { return members_; }
  // The members, for changing them in place; Refit brings the circle and the
  // rectangle up to date afterwards.
  eBoundingArea& Member(size_t index) { return *members_[index]; }
  // The circle and the rectangle made again from the members, as adding
  // them one by one makes them.
  void Refit();
  const eBoundingCircle2& Circle() const { return circle_; }
  const eBoundingBox2& Rect() const { return rect_; }

  // The compound's circle must meet other; then the first member that meets
  // other (tested as Intersects(other, member)) gives true.
  static bool IntersectsMembers(const eCompoundArea& compound, const eBoundingArea& other);

  Vec2 position;

 private:
  std::vector<std::unique_ptr<eBoundingArea>> members_;
  eBoundingCircle2 circle_;
  eBoundingBox2 rect_;
};
