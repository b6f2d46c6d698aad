/*
 * Computes bounds, point tests, moves, random points and areas for the 2D map shapes, plus
 * conversions from 3D bodies. The 3D calls of the base class end up in the plane versions, and its
 * random point relies on each shape's own circle and point test. A compound keeps a circle and a
 * rectangle beside its members: AddMember builds them, Move2 carries them along, and Contains2
 * uses the circle to reject early. After a member is changed in place, Refit has to run before
 * those stored bounds can be relied on.
 */
#include "geometry/bounding_area.h"

#include <algorithm>
#include <cmath>

#include "core/random.h"
#include "geometry/bounding_volume.h"
#include "math/math_constants.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
// Large, yet the full span of 2e38 still fits a float (about 3.4e38), so subtracting the two
// heights does not overflow to infinity.
constexpr float kNoHeight = 1e38f;
constexpr int kRandomTries = 10;

// Minus writes a - b into its first argument; other callers here also use the reference it
// returns.
float PointDistance(const Vec2& a, const Vec2& b) {
  Vec2 d;
  a.Minus(d, b);
  return std::sqrt(d.LengthSquared());
}

Vec2 Middle(const Vec2& a, const Vec2& b) { return Vec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f); }

void Grow(Box2& box, float r) {
  box.min.Set(box.min.x - r, box.min.y - r);
  box.max.Set(box.max.x + r, box.max.y + r);
}

// Widens only, so the box must already hold a point of the shape; callers seed both corners first,
// since leftover values would stay in the result.
void Extend(Box2& box, const Vec2& p) {
  box.min.Set(std::min(box.min.x, p.x), std::min(box.min.y, p.y));
  box.max.Set(std::max(box.max.x, p.x), std::max(box.max.y, p.y));
}

// The area of a triangle from its three side lengths; rounding can make the
// product slightly negative for a flat triangle, which counts as 0.
float Heron(float a, float b, float c) {
  // For sides 3, 4, 5: s = 6, q = 6 * 3 * 2 * 1 = 36, area 6. For the flat 1, 2, 3: s = 3 and q =
  // 0.
  const float s = (a + b + c) * 0.5f;
  const float q = s * (s - a) * (s - b) * (s - c);
  return q > 0.0f ? std::sqrt(q) : 0.0f;
}

}  // namespace

// --- eBoundingArea ---

void eBoundingArea::GetBoundingBox(eBoundingBox3& out) const {
  eBoundingBox2 rect;
  GetBoundingRect(rect);
  out.min = Vec3(rect.min.x, rect.min.y, -kNoHeight);
  out.max = Vec3(rect.max.x, rect.max.y, kNoHeight);
}

Vec2& eBoundingArea::GetRandomPoint(Vec2& out) const {
  eBoundingCircle2 circle;
  GetBoundingCircle(circle);
  for (int i = 0; i < kRandomTries; ++i) {
    circle.eBoundingCircle2::GetRandomPoint(out);
    if (Contains2(out)) return out;
  }
  // Reached when ten draws all miss, which is likeliest for thin shapes that fill little of their
  // circle. The centre is returned without a Contains2 test.
  out = circle.centre;
  return out;
}

// The cast is unchecked: a class derived from eBoundingArea must return an area from Clone.
// Ownership passes straight from the released pointer to the new one.
std::unique_ptr<eBoundingArea> eBoundingArea::CloneArea() const {
  return std::unique_ptr<eBoundingArea>(static_cast<eBoundingArea*>(Clone().release()));
}

// --- eBoundingBox2 ---

std::unique_ptr<eBoundingObject> eBoundingBox2::Clone() const { return std::make_unique<eBoundingBox2>(*this); }

// Height is ignored, because the area is unbounded in z.
bool eBoundingBox2::ContainsBox(const Box3& box) const {
  return box.min.x >= min.x && box.min.y >= min.y && box.max.x <= max.x && box.max.y <= max.y;
}

void eBoundingBox2::GetBoundingRect(eBoundingBox2& out) const { out = *this; }

void eBoundingBox2::GetBoundingCircle(eBoundingCircle2& out) const {
  out.centre = Middle(min, max);
  out.radius = PointDistance(max, min) * 0.5f;
}

bool eBoundingBox2::Contains2(const Vec2& p) const {
  return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y;
}

void eBoundingBox2::SetCenter2(const Vec2& p) {
  // Taken before min is overwritten, as the size is known only from the old corners.
  const Vec2 half((max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f);
  p.Minus(min, half);
  max.Set(p.x + half.x, p.y + half.y);
}

void eBoundingBox2::Move2(const Vec2& offset) {
  min.AddScaled(offset, 1.0f);
  max.AddScaled(offset, 1.0f);
}

Vec2& eBoundingBox2::GetRandomPoint(Vec2& out) const {
  // Separate statements fix the order of the draws; inside the argument list of Set, C++ would
  // leave it open and the same generator state could give another point.
  const float u = Core::RandomUnit();
  const float v = Core::RandomUnit();
  out.Set(min.x + (max.x - min.x) * v, min.y + (max.y - min.y) * u);
  return out;
}

float eBoundingBox2::GetArea() const { return (max.x - min.x) * (max.y - min.y); }

bool eBoundingBox2::SetIntersection(const eBoundingBox2& a, const eBoundingBox2& b) {
  min.Set(std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y));
  max.Set(std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y));
  // Strict, unlike the inclusive point test: x ranges 0..1 and 1..2 give min.x = max.x = 1 and
  // return false, though both boxes contain x = 1.
  return min.x < max.x && min.y < max.y;
}

// --- eBoundingCircle2 ---

std::unique_ptr<eBoundingObject> eBoundingCircle2::Clone() const { return std::make_unique<eBoundingCircle2>(*this); }

// Tests the circle around the box's footprint, not its corners. True guarantees that the box fits,
// but a long box near the rim can be refused although its corners lie inside.
bool eBoundingCircle2::ContainsBox(const Box3& box) const {
  const Vec2 boxCentre((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f);
  const Vec2 diagonal(box.max.x - box.min.x, box.max.y - box.min.y);
  return PointDistance(boxCentre, centre) + std::sqrt(diagonal.LengthSquared()) * 0.5f <= radius;
}

void eBoundingCircle2::GetBoundingRect(eBoundingBox2& out) const {
  out.min.Set(centre.x - radius, centre.y - radius);
  out.max.Set(centre.x + radius, centre.y + radius);
}

void eBoundingCircle2::GetBoundingCircle(eBoundingCircle2& out) const { out = *this; }

bool eBoundingCircle2::Contains2(const Vec2& p) const {
  Vec2 d;
  p.Minus(d, centre);
  return d.LengthSquared() <= radius * radius;
}

Vec2& eBoundingCircle2::GetRandomPoint(Vec2& out) const {
  const float u = Core::RandomUnit();
  const float v = Core::RandomUnit();
  const float angle = v * kTwoPi;
  // A draw of u = 0.5 lands at 0.75 of the radius, and u = 0 on the rim itself.
  const float distance = (1.0f - u * u) * radius;
  out.Set(centre.x + std::cos(angle) * distance, centre.y + std::sin(angle) * distance);
  return out;
}

float eBoundingCircle2::GetArea() const { return MATH_PI * radius * radius; }

eBoundingCircle2& eBoundingCircle2::SetFromSphere(const eBoundingSphere3& sphere) {
  centre.Set(sphere.centre.x, sphere.centre.y);
  radius = sphere.radius;
  return *this;
}

// --- eBoundingCapsule2 ---

std::unique_ptr<eBoundingObject> eBoundingCapsule2::Clone() const { return std::make_unique<eBoundingCapsule2>(*this); }

void eBoundingCapsule2::GetBoundingRect(eBoundingBox2& out) const {
  out.min = core.start;
  out.max = core.start;
  Extend(out, core.end);
  Grow(out, radius);
}

void eBoundingCapsule2::GetBoundingCircle(eBoundingCircle2& out) const {
  out.centre = Middle(core.start, core.end);
  // A segment from (0, 0) to (4, 0) with radius 1 gives centre (2, 0) and radius 2 + 1 = 3, just
  // reaching the tips of both caps.
  out.radius = core.length * 0.5f + radius;
}

bool eBoundingCapsule2::Contains2(const Vec2& p) const { return core.PointDistanceSquared(p) <= radius * radius; }

void eBoundingCapsule2::SetCenter2(const Vec2& p) {
  Vec2 offset;
  Move2(p.Minus(offset, Middle(core.start, core.end)));
}

// A shift changes neither direction nor length, so the core needs no new Init and the length used
// by GetBoundingCircle stays valid.
void eBoundingCapsule2::Move2(const Vec2& offset) {
  core.start.AddScaled(offset, 1.0f);
  core.end.AddScaled(offset, 1.0f);
}

eBoundingCapsule2& eBoundingCapsule2::SetFromCapsule3(const eBoundingCapsule3& capsule) {
  core.InitFromSegment3(capsule.core.start, capsule.core.end);
  radius = capsule.radius;
  return *this;
}

// --- eBoundingObb2 ---

std::unique_ptr<eBoundingObject> eBoundingObb2::Clone() const { return std::make_unique<eBoundingObb2>(*this); }

// The corners run around the outline, so neighbours in the array share a side. With axis (1, 0)
// and half extents 2 and 1 they are (2, -1), (2, 1), (-2, 1), (-2, -1).
void eBoundingObb2::GetCorners(Vec2 (&out)[4]) const {
  const Vec2 n = Across();
  const Vec2 a(axis.x * halfAlong, axis.y * halfAlong);
  const Vec2 b(n.x * halfAcross, n.y * halfAcross);
  out[0].Set(centre.x + a.x + b.x, centre.y + a.y + b.y);
  out[1].Set(centre.x + a.x - b.x, centre.y + a.y - b.y);
  out[2].Set(centre.x - a.x - b.x, centre.y - a.y - b.y);
  out[3].Set(centre.x - a.x + b.x, centre.y - a.y + b.y);
}

void eBoundingObb2::GetBoundingRect(eBoundingBox2& out) const {
  Vec2 corners[4];
  GetCorners(corners);
  out.min = corners[0];
  out.max = corners[0];
  for (int i = 1; i < 4; ++i) Extend(out, corners[i]);
}

void eBoundingObb2::GetBoundingCircle(eBoundingCircle2& out) const {
  out.centre = centre;
  out.radius = std::sqrt(halfAlong * halfAlong + halfAcross * halfAcross);
}

// Projects the offset on both directions, which measures distance only for a unit axis. With an
// axis of length 2 this test would accept half the extents while GetCorners would double them.
bool eBoundingObb2::Contains2(const Vec2& p) const {
  Vec2 d;
  p.Minus(d, centre);
  const Vec2 n = Across();
  return std::fabs(d.x * axis.x + d.y * axis.y) <= halfAlong && std::fabs(d.x * n.x + d.y * n.y) <= halfAcross;
}

// --- eBoundingPolygon2 ---

std::unique_ptr<eBoundingObject> eBoundingPolygon2::Clone() const { return std::make_unique<eBoundingPolygon2>(*this); }

// Seeding with the centre also covers an outline without edges, which yields a square of the
// radius around it. Edge starts suffice, because in a closed outline each end is the next start.
void eBoundingPolygon2::GetBoundingRect(eBoundingBox2& out) const {
  out.min = outline.centre;
  out.max = outline.centre;
  for (const ePolygon2::Edge& edge : outline.Edges()) Extend(out, edge.start);
  Grow(out, radius);
}

void eBoundingPolygon2::GetBoundingCircle(eBoundingCircle2& out) const {
  float farthest = 0.0f;
  for (const ePolygon2::Edge& edge : outline.Edges())
    farthest = std::max(farthest, PointDistance(edge.start, outline.centre));
  out.centre = outline.centre;
  out.radius = farthest + radius;
}

// With radius 0, an interior point passes only if PointDistance returns zero or less for it. The
// two output points are not used here.
bool eBoundingPolygon2::Contains2(const Vec2& p) const {
  Vec2 closest;
  Vec2 point;
  return ePolygon2::PointDistance(outline, p, closest, point) <= radius;
}

void eBoundingPolygon2::SetCenter2(const Vec2& p) {
  Vec2 offset;
  Move2(p.Minus(offset, outline.centre));
}

void eBoundingPolygon2::Move2(const Vec2& offset) {
  outline.centre.AddScaled(offset, 1.0f);
  // Each edge stores both its ends, so a corner shared by two edges is moved once in each. The
  // centre and all edges must take the same offset or the outline comes apart.
  for (ePolygon2::Edge& edge : outline.Edges()) {
    Vec2 start = edge.start;
    Vec2 end = edge.end;
    edge.Set(start.AddScaled(offset, 1.0f), end.AddScaled(offset, 1.0f));
  }
}

// A square of side 2 around its centre splits into four triangles of area 1 and gives 4.
float eBoundingPolygon2::GetArea() const {
  float area = 0.0f;
  for (const ePolygon2::Edge& edge : outline.Edges()) {
    area += Heron(PointDistance(outline.centre, edge.start), PointDistance(edge.start, edge.end),
                  PointDistance(edge.end, outline.centre));
  }
  return area;
}

eBoundingPolygon2& eBoundingPolygon2::SetFromLozenge3(const eBoundingLozenge3& lozenge) {
  const Rect3& core = lozenge.core;
  // Listed around the rectangle; swapping two neighbours would make the sides of the quad cross.
  const Vec3 corners[4] = {core.PointAt(0.0f, 0.0f), core.PointAt(core.length, 0.0f),
                           core.PointAt(core.length, core.width), core.PointAt(0.0f, core.width)};
  outline.InitQuad(Vec2(corners[0].x, corners[0].y), Vec2(corners[1].x, corners[1].y), Vec2(corners[2].x, corners[2].y),
                   Vec2(corners[3].x, corners[3].y));
  radius = lozenge.radius;
  return *this;
}

// --- eCompoundArea ---

std::unique_ptr<eBoundingObject> eCompoundArea::Clone() const {
  auto copy = std::make_unique<eCompoundArea>();
  // Set while the copy is still empty. Done after adding, it would shift the members, which are
  // cloned already in place.
  copy->SetCenter2(position);
  // The order matters, since the enclosing circle depends on the sequence in which members are
  // added.
  for (const auto& member : members_) copy->AddMember(member->CloneArea());
  return copy;
}

void eCompoundArea::GetBoundingRect(eBoundingBox2& out) const { out = rect_; }

void eCompoundArea::GetBoundingCircle(eBoundingCircle2& out) const { out = circle_; }

bool eCompoundArea::Contains2(const Vec2& p) const {
  if (!circle_.Contains2(p)) return false;
  for (const auto& member : members_) {
    if (member->Contains2(p)) return true;
  }
  return false;
}

void eCompoundArea::SetCenter2(const Vec2& p) {
  Vec2 offset;
  Move2(p.Minus(offset, position));
}

void eCompoundArea::Move2(const Vec2& offset) {
  for (const auto& member : members_) member->Move2(offset);
  circle_.Move2(offset);
  rect_.Move2(offset);
  position.AddScaled(offset, 1.0f);
}

void eCompoundArea::Refit() {
  std::vector<std::unique_ptr<eBoundingArea>> members = std::move(members_);
  // A moved-from vector has no guaranteed content, and AddMember starts fresh bounds only when the
  // list is empty. With no members at all, the old bounds stay.
  members_.clear();
  for (auto& member : members) AddMember(std::move(member));
}

void eCompoundArea::AddMember(std::unique_ptr<eBoundingArea> member) {
  if (!member) return;
  eBoundingCircle2 circle;
  eBoundingBox2 rect;
  member->GetBoundingCircle(circle);
  member->GetBoundingRect(rect);
  if (members_.empty()) {
    circle_.centre = circle.centre;
    circle_.radius = circle.radius;
    rect_.min = rect.min;
    rect_.max = rect.max;
  } else {
    // Measured before the centre is replaced below. Radius 1 at (0, 0) joined with radius 1 at (4,
    // 0) gives centre (2, 0) and radius 4 + 1 + 1 = 6. Each old centre is only half of apart from
    // the new one, so both circles are enclosed.
    const float apart = PointDistance(circle_.centre, circle.centre);
    circle_.centre = Middle(circle_.centre, circle.centre);
    circle_.radius = apart + circle_.radius + circle.radius;
    Extend(rect_, rect.min);
    Extend(rect_, rect.max);
  }
  members_.push_back(std::move(member));
}
