/*
 * Does the geometry of the 3D shapes: containment, moving, copying, and the box or sphere around
 * each. The boxes and spheres of the simple shapes are worked out on request, mostly by the
 * SetFrom methods of the box and the sphere. A compound instead stores a sphere, which AddMember
 * grows by merging in each member's own; its bounding box is taken from that sphere. Stored values
 * that depend on others must stay in step: a capsule's direction and length with its ends, and a
 * compound's sphere with its members, which calls for Refit after a member is changed in place.
 */
#include "geometry/bounding_volume.h"

#include <cmath>

#include "math/math_constants.h"
#include "math/min_max.h"

namespace {

// Changes the box passed in and returns that same box, so the call can stand inside an assignment.
Box3& Grow(Box3& box, float r) {
  box.min = Vec3(box.min.x - r, box.min.y - r, box.min.z - r);
  box.max = Vec3(box.max.x + r, box.max.y + r, box.max.z + r);
  return box;
}

Vec3 Middle(const Vec3& a, const Vec3& b) { return Vec3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f); }

// Squared distance from p to the segment, with t = (p - start) . direction
// clamped to [0, length].
float SegmentDistanceSquared(const Segment3& core, const Vec3& p) {
  Vec3 d;
  p.Minus(d, core.start);
  float t = DotProduct(d, core.direction);
  // With the segment (0, 0, 0) to (0, 0, 4) and p = (3, 0, 6), t is 6 and is cut to 4; the nearest
  // point is the end, and the result is 9 + 4 = 13. A core of length 0 forces t to 0, which leaves
  // the distance to start.
  ClampFloat(t, 0.0f, core.length);
  Vec3 q;
  q.SetAddScaled(core.start, core.direction, t);
  return Vec3::DistanceSquared(p, q);
}

// The middle of the rectangle: origin + axis0 * length/2 + axis1 * width/2.
Vec3 RectMiddle(const Rect3& core) {
  Vec3 c;
  return Rect3::PointAt(c, core.Origin(), core.Axis0(), core.length * 0.5f, core.Axis1(), core.width * 0.5f);
}

}  // namespace

// Capsules, lozenges and compounds keep this answer, so false from them does not prove that the
// box sticks out.
bool eBoundingObject::ContainsBox(const Box3&) const { return false; }

std::unique_ptr<eBoundingVolume> eBoundingVolume::CloneVolume() const {
  // The cast relies on every volume's Clone returning a volume. Ownership passes from the released
  // pointer directly to the new one.
  return std::unique_ptr<eBoundingVolume>(static_cast<eBoundingVolume*>(Clone().release()));
}

// --- eBoundingBox3 ---

void eBoundingBox3::GetBoundingBox(eBoundingBox3& out) const { out = static_cast<const Box3&>(*this); }

std::unique_ptr<eBoundingObject> eBoundingBox3::Clone() const { return std::make_unique<eBoundingBox3>(*this); }

void eBoundingBox3::Move(const Vec3& offset) {
  min.Add(offset);
  max.Add(offset);
}

void eBoundingBox3::SetCenter(const Vec3& p) {
  // The half size has to be taken before min is overwritten. A box from 0 to 4 on an axis, centred
  // on 10, becomes 8 to 12.
  const Vec3 half((max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, (max.z - min.z) * 0.5f);
  p.Minus(min, half);
  p.Plus(max, half);
}

bool eBoundingBox3::ContainsBox(const Box3& box) const {
  // Equal bounds count as inside, so a box contains itself.
  return box.min.x >= min.x && box.min.y >= min.y && box.min.z >= min.z && box.max.x <= max.x && box.max.y <= max.y &&
         box.max.z <= max.z;
}

bool eBoundingBox3::Contains(const Vec3& p) const {
  return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
}

void eBoundingBox3::GetBoundingSphere(eBoundingSphere3& out) const { out.SetFromBox(*this); }

eBoundingBox3& eBoundingBox3::SetFromSphere(const eBoundingSphere3& sphere) {
  min = sphere.centre;
  max = sphere.centre;
  Grow(*this, sphere.radius);
  return *this;
}

eBoundingBox3& eBoundingBox3::SetFromCapsule(const eBoundingCapsule3& capsule) {
  // Starts as a point box and is extended by the other end, so it does not matter which end has
  // the smaller coordinates.
  Box3 box(capsule.core.start, capsule.core.start);
  box.Extend(capsule.core.end);
  Assign(Grow(box, capsule.radius));
  return *this;
}

eBoundingBox3& eBoundingBox3::SetFromLozenge(const eBoundingLozenge3& lozenge) {
  const Rect3& core = lozenge.core;
  const Vec3& origin = core.Origin();
  Vec3 corner;
  // The origin is the first of the four corners; the other three are added below. All four are
  // needed because a turned rectangle can have its extreme on an axis at any of them.
  Box3 box(origin, origin);
  box.Extend(Rect3::PointAt(corner, origin, core.Axis0(), core.length, core.Axis1(), 0.0f));
  box.Extend(Rect3::PointAt(corner, origin, core.Axis0(), 0.0f, core.Axis1(), core.width));
  box.Extend(Rect3::PointAt(corner, origin, core.Axis0(), core.length, core.Axis1(), core.width));
  Assign(Grow(box, lozenge.radius));
  return *this;
}

eBoundingBox3& eBoundingBox3::SetTransformed(const Box3& box, const Mat34& m) {
  const Vec3 centre = Middle(box.min, box.max);
  const Vec3 half((box.max.x - box.min.x) * 0.5f, (box.max.y - box.min.y) * 0.5f, (box.max.z - box.min.z) * 0.5f);
  Vec3 c;
  TransformPoint(c, centre, m);
  // A half size counts in both directions, hence the magnitudes. Half sizes (3, 1, 2) under a
  // quarter turn about z, with rows (0, 1, 0), (-1, 0, 0), (0, 0, 1), give (1, 3, 2).
  const Vec3 h(std::fabs(half.x * m.R0.x) + std::fabs(half.y * m.R1.x) + std::fabs(half.z * m.R2.x),
               std::fabs(half.x * m.R0.y) + std::fabs(half.y * m.R1.y) + std::fabs(half.z * m.R2.y),
               std::fabs(half.x * m.R0.z) + std::fabs(half.y * m.R1.z) + std::fabs(half.z * m.R2.z));
  c.Minus(min, h);
  c.Plus(max, h);
  return *this;
}

// Overridden so that the copy keeps the handler's type code; the inherited Clone would make a
// plain box.
std::unique_ptr<eBoundingObject> eBoundingHandler::Clone() const { return std::make_unique<eBoundingHandler>(*this); }

// --- eBoundingSphere3 ---

void eBoundingSphere3::GetBoundingBox(eBoundingBox3& out) const { out.SetFromSphere(*this); }

std::unique_ptr<eBoundingObject> eBoundingSphere3::Clone() const { return std::make_unique<eBoundingSphere3>(*this); }

void eBoundingSphere3::Move(const Vec3& offset) { centre.Add(offset); }

void eBoundingSphere3::SetCenter(const Vec3& p) { centre = p; }

bool eBoundingSphere3::ContainsBox(const Box3& box) const {
  Vec3 diagonal;
  box.max.Minus(diagonal, box.min);
  // Tests the sphere around the box, so true is certain but false is not. With radius 2, a box of
  // half length 1.8 and negligible thickness whose middle lies 0.3 to the side gives 2.1 and is
  // refused, though its ends are only about 1.82 away.
  return std::sqrt(Vec3::DistanceSquared(Middle(box.min, box.max), centre)) + diagonal.Length() * 0.5f <= radius;
}

// Comparing squares saves the root. With radius 0 not even the centre is contained, as 0 < 0 is
// false.
bool eBoundingSphere3::Contains(const Vec3& p) const { return Vec3::DistanceSquared(p, centre) < radius * radius; }

void eBoundingSphere3::GetBoundingSphere(eBoundingSphere3& out) const { out = *this; }

eBoundingSphere3& eBoundingSphere3::SetFromBox(const Box3& box) {
  Vec3 diagonal;
  box.max.Minus(diagonal, box.min);
  centre = Middle(box.min, box.max);
  // A box of size 2 by 4 by 4 has a diagonal of 6, so the radius is 3 and the corners lie exactly
  // on the sphere.
  radius = diagonal.Length() * 0.5f;
  return *this;
}

eBoundingSphere3& eBoundingSphere3::SetFromCapsule(const eBoundingCapsule3& capsule) {
  centre = Middle(capsule.core.start, capsule.core.end);
  radius = capsule.core.length * 0.5f + capsule.radius;
  return *this;
}

eBoundingSphere3& eBoundingSphere3::Merge(const eBoundingSphere3& other) {
  Vec3 between;
  other.centre.Minus(between, centre);
  const float d = between.Length();
  // Nearly equal centres are handled apart because the fraction below divides by the distance.
  if (!(d > GEOM_EPSILON)) {
    if (other.radius > radius) radius = other.radius;
    return *this;
  }
  // Where the merged centre lies along centre -> other.centre, as a fraction
  // of the distance between the centres.
  const float l = (other.radius + (d - radius)) / (2.0f * d);
  if (l < 0.0f) return *this;  // the other sphere lies inside this one
  if (l > 1.0f) {              // this sphere lies inside the other
    centre = other.centre;
    radius = other.radius;
    return *this;
  }
  // between still has length d, so scaling it by l moves the centre by d * l, and the radius grows
  // by the same amount to keep the far side covered. Radius 1 at 0 and radius 2 at 5 give l = 6 /
  // 10 = 0.6: the centre goes to 3 and the radius to 4, spanning -1 to 7, the outer limits of
  // both.
  centre.SetAddScaled(centre, between, l);
  radius = radius + d * l;
  return *this;
}

// --- eBoundingCapsule3 ---

eBoundingCapsule3& eBoundingCapsule3::SetEnds(const Vec3& start, const Vec3& end) {
  core.start = start;
  core.end = end;
  Vec3 d;
  end.Minus(d, start);
  // One call fills the unit direction and yields the length that the difference had, so both come
  // from the same vector.
  core.length = core.direction.SetLength(d, 1.0f);
  return *this;
}

void eBoundingCapsule3::GetBoundingBox(eBoundingBox3& out) const { out.SetFromCapsule(*this); }

std::unique_ptr<eBoundingObject> eBoundingCapsule3::Clone() const { return std::make_unique<eBoundingCapsule3>(*this); }

void eBoundingCapsule3::Move(const Vec3& offset) {
  // Shifting both ends equally leaves the stored direction and length valid, so SetEnds is not
  // needed.
  core.start.Add(offset);
  core.end.Add(offset);
}

void eBoundingCapsule3::SetCenter(const Vec3& p) {
  // The ends are rebuilt from the stored direction and length: length 4 along z around the zero
  // point puts them at z = -2 and z = 2.
  const float half = core.length * 0.5f;
  core.start.SetAddScaled(p, core.direction, -half);
  core.end.SetAddScaled(p, core.direction, half);
}

bool eBoundingCapsule3::Contains(const Vec3& p) const { return SegmentDistanceSquared(core, p) < radius * radius; }

void eBoundingCapsule3::GetBoundingSphere(eBoundingSphere3& out) const { out.SetFromCapsule(*this); }

// --- eBoundingLozenge3 ---

void eBoundingLozenge3::GetBoundingBox(eBoundingBox3& out) const { out.SetFromLozenge(*this); }

std::unique_ptr<eBoundingObject> eBoundingLozenge3::Clone() const { return std::make_unique<eBoundingLozenge3>(*this); }

// Only the corner moves; the axes and sizes do not depend on the place.
void eBoundingLozenge3::Move(const Vec3& offset) { core.frame.T.Add(offset); }

void eBoundingLozenge3::SetCenter(const Vec3& p) {
  // The frame holds a corner, so it is set back from p by half the length along one axis and half
  // the width along the other.
  Rect3::PointAt(core.frame.T, p, core.Axis0(), -core.length * 0.5f, core.Axis1(), -core.width * 0.5f);
}

bool eBoundingLozenge3::Contains(const Vec3& p) const {
  Vec3 d;
  p.Minus(d, core.Origin());
  float s = DotProduct(d, core.Axis0());
  float t = DotProduct(d, core.Axis1());
  // The axes are perpendicular, so each coordinate can be clamped alone and still give the nearest
  // point. For length 4 and width 2 from the zero corner along x and y, p = (5, 1, 0) has s cut
  // from 5 to 4, leaving a distance of 1, which is outside for radius 1.
  ClampFloat(s, 0.0f, core.length);
  ClampFloat(t, 0.0f, core.width);
  Vec3 q;
  Rect3::PointAt(q, core.Origin(), core.Axis0(), s, core.Axis1(), t);
  return Vec3::DistanceSquared(p, q) < radius * radius;
}

void eBoundingLozenge3::GetBoundingSphere(eBoundingSphere3& out) const {
  // Half the diagonal, not the larger half side: the far corners of the
  // rectangle lie that far from its middle.
  out.centre = RectMiddle(core);
  // Sides 3 and 4 with radius 1 give 2.5 + 1 = 3.5.
  out.radius = radius + std::sqrt(core.length * core.length + core.width * core.width) * 0.5f;
}

// --- eCompoundVolume ---

void eCompoundVolume::GetBoundingBox(eBoundingBox3& out) const { out.SetFromSphere(sphere); }

std::unique_ptr<eBoundingObject> eCompoundVolume::Clone() const {
  auto copy = std::make_unique<eCompoundVolume>();
  copy->position = position;
  for (const auto& member : members_) {
    // AddMember builds the copy's sphere anew from the cloned members, so it is not copied. The
    // copy's sphere is thus up to date even if a member here was changed without a Refit.
    if (member) copy->AddMember(member->CloneVolume());
  }
  return copy;
}

void eCompoundVolume::Move(const Vec3& offset) {
  for (const auto& member : members_) {
    if (member) member->Move(offset);
  }
  // The sphere is carried along by the same offset, so moving needs no Refit.
  sphere.Move(offset);
  position.Add(offset);
}

void eCompoundVolume::SetCenter(const Vec3& p) {
  Vec3 offset;
  // The shift is measured from position, not from the sphere's centre: position (10, 4, 0) sent to
  // the zero point moves everything by (-10, -4, 0).
  Move(p.Minus(offset, position));
}

bool eCompoundVolume::Contains(const Vec3& p) const {
  // Asks the members, not the sphere, which also covers the gaps between them. An empty compound
  // contains nothing.
  for (const auto& member : members_) {
    if (member && member->Contains(p)) return true;
  }
  return false;
}

void eCompoundVolume::GetBoundingSphere(eBoundingSphere3& out) const { out = sphere; }

void eCompoundVolume::Refit() {
  // The list is taken out first because AddMember tells the first member by members_ being empty.
  // The order is kept, as merged spheres can depend on it. Nested compounds report their stored
  // sphere, so refit the inner ones before the outer. With no members the old sphere stays.
  std::vector<std::unique_ptr<eBoundingVolume>> members = std::move(members_);
  members_.clear();
  for (auto& member : members) AddMember(std::move(member));
}

void eCompoundVolume::AddMember(std::unique_ptr<eBoundingVolume> member) {
  if (!member) return;
  eBoundingSphere3 bound;
  // Must be read while member still owns the volume, before it is moved into the list.
  member->GetBoundingSphere(bound);
  // The first sphere replaces the stored one instead of merging with it, so whatever sphere held
  // before does not widen the bound.
  if (members_.empty()) {
    sphere.centre = bound.centre;
    sphere.radius = bound.radius;
  } else {
    sphere.Merge(bound);
  }
  members_.push_back(std::move(member));
}
