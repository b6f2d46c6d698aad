// Bounding volumes: the 3D shapes of the bounding-object family. An axis box
// (with the handler, the box an entity installs for itself), three
// swept-sphere volumes (a radius around a point, a segment or a rectangle)
// and a compound that owns a list of volumes. Each volume also gives a
// sphere around itself.
//
// Point tests are strict for the swept-sphere volumes (a point at exactly the
// radius is outside) and inclusive for boxes. Degenerate shapes (radius 0,
// zero-length cores, point boxes) are valid and follow the same formulas.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/bounding_object.h"
#include "geometry/rect3.h"
#include "geometry/segment3.h"
#include "math/box3.h"
#include "math/mat34.h"
#include "math/vec3.h"

class eSDLReader;
class eBoundingSphere3;
class eBoundingCapsule3;
class eBoundingLozenge3;

class eBoundingVolume : public eBoundingObject {
 public:
  virtual void GetBoundingSphere(eBoundingSphere3& out) const = 0;

  // Clone, typed as a volume.
  [[nodiscard]] std::unique_ptr<eBoundingVolume> CloneVolume() const;

  // Whether two volumes meet; touching counts. Swept-sphere pairs compare the
  // squared distance between their cores with the square of the summed radii
  // and leave the closest features in DistanceResult::Shared(), in argument
  // order (A's feature first, the separation pointing from A to B). A box
  // meets a sphere or a box; a box against a capsule or a lozenge, and codes
  // outside the volumes, are the fatal error "Unknown combination of bounding
  // area types". When B is a compound its members are tested against A.
  static bool Intersects(int32_t typeA, const eBoundingVolume& a, int32_t typeB, const eBoundingVolume& b);

 protected:
  eBoundingVolume() = default;
  eBoundingVolume(const eBoundingVolume&) = default;
  eBoundingVolume& operator=(const eBoundingVolume&) = default;
};

// An axis-aligned box; bounds inclusive.
class eBoundingBox3 : public eBoundingVolume, public Box3 {
 public:
  eBoundingBox3() = default;
  eBoundingBox3(const Vec3& min_, const Vec3& max_) : Box3(min_, max_) {}
  explicit eBoundingBox3(const Box3& box) : Box3(box) {}
  eBoundingBox3& operator=(const Box3& box) {
    Box3::Assign(box);
    return *this;
  }

  void GetBoundingBox(eBoundingBox3& out) const override;
  [[nodiscard]] std::unique_ptr<eBoundingObject> Clone() const override;
  void Move(const Vec3& offset) override;
  void SetCenter(const Vec3& p) override;
  bool ContainsBox(const Box3& box) const override;
  bool Contains(const Vec3& p) const override;
  int32_t GetType() const override { return kBox3; }
  void GetBoundingSphere(eBoundingSphere3& out) const override;

  // The box around another shape; each writes this box and returns it.
  // centre -/+ radius on every axis.
  eBoundingBox3& SetFromSphere(const eBoundingSphere3& sphere);
  // The box of the segment's two ends, grown by the radius.
  eBoundingBox3& SetFromCapsule(const eBoundingCapsule3& capsule);
  // The box of the rectangle's four corners, grown by the radius.
  eBoundingBox3& SetFromLozenge(const eBoundingLozenge3& lozenge);
  // The smallest axis box around box carried through m: the centre is mapped
  // and each output half size sums the input half sizes weighted by the
  // magnitudes of m's rows. box may be this box.
  eBoundingBox3& SetTransformed(const Box3& box, const Mat34& m);
};

// The box an entity installs for itself: a box whose every pair test with
// another bounding object reports an intersection.
class eBoundingHandler : public eBoundingBox3 {
 public:
  using eBoundingBox3::eBoundingBox3;
  using eBoundingBox3::operator=;

  [[nodiscard]] std::unique_ptr<eBoundingObject> Clone() const override;
  int32_t GetType() const override { return kHandler; }
};

// A swept-sphere volume: the points within radius of its core.
class eBoundingSSV3 : public eBoundingVolume {
 public:
  float radius = 0.0f;

 protected:
  eBoundingSSV3() = default;
  eBoundingSSV3(const eBoundingSSV3&) = default;
  eBoundingSSV3& operator=(const eBoundingSSV3&) = default;
};

class eBoundingSphere3 : public eBoundingSSV3 {
 public:
  eBoundingSphere3() = default;
  eBoundingSphere3(float radius_, const Vec3& centre_) : centre(centre_) { radius = radius_; }
  // Reads the fields of a written description (bounding_object_loading.h).
  explicit eBoundingSphere3(eSDLReader& reader);

  void GetBoundingBox(eBoundingBox3& out) const override;
  [[nodiscard]] std::unique_ptr<eBoundingObject> Clone() const override;
  void Move(const Vec3& offset) override;
  void SetCenter(const Vec3& p) override;
  bool ContainsBox(const Box3& box) const override;
  bool Contains(const Vec3& p) const override;
  int32_t GetType() const override { return kSphere3; }
  void GetBoundingSphere(eBoundingSphere3& out) const override;

  // The sphere around another shape; each writes this sphere and returns it.
  // Centre = the box centre, radius = half the diagonal.
  eBoundingSphere3& SetFromBox(const Box3& box);
  // Centre = the middle of the segment, radius = half its stored length (not
  // recomputed from the ends) plus the capsule's radius.
  eBoundingSphere3& SetFromCapsule(const eBoundingCapsule3& capsule);
  // Grows this sphere into the smallest one holding it and other. Centres
  // not more than GEOM_EPSILON apart keep this centre and take the larger
  // radius; a sphere lying inside the other becomes a copy of it.
  eBoundingSphere3& Merge(const eBoundingSphere3& other);

  Vec3 centre;
};

class eBoundingCapsule3 : public eBoundingSSV3 {
 public:
  eBoundingCapsule3() = default;
  // The capsule of radius around the segment start..end (see SetEnds).
  eBoundingCapsule3(float radius_, const Vec3& start, const Vec3& end) {
    radius = radius_;
    SetEnds(start, end);
  }
  explicit eBoundingCapsule3(eSDLReader& reader);

  // Sets the core's ends and derives its direction and length: a difference
  // whose squared length is not above GEOM_EPSILON_SQ gives UnitZ and 0.
  eBoundingCapsule3& SetEnds(const Vec3& start, const Vec3& end);

  void GetBoundingBox(eBoundingBox3& out) const override;
  [[nodiscard]] std::unique_ptr<eBoundingObject> Clone() const override;
  // Move and SetCenter keep the core's direction and length.
  void Move(const Vec3& offset) override;
  void SetCenter(const Vec3& p) override;
  bool Contains(const Vec3& p) const override;
  int32_t GetType() const override { return kCapsule3; }
  void GetBoundingSphere(eBoundingSphere3& out) const override;

  Segment3 core;
};

// The points within radius of a rectangle whose origin is a corner (not the
// middle): origin + s * axis0 + t * axis1, s in [0, length], t in [0, width].
class eBoundingLozenge3 : public eBoundingSSV3 {
 public:
  eBoundingLozenge3() = default;
  explicit eBoundingLozenge3(eSDLReader& reader);

  void GetBoundingBox(eBoundingBox3& out) const override;
  [[nodiscard]] std::unique_ptr<eBoundingObject> Clone() const override;
  void Move(const Vec3& offset) override;
  // Puts the rectangle's middle on p.
  void SetCenter(const Vec3& p) override;
  bool Contains(const Vec3& p) const override;
  int32_t GetType() const override { return kLozenge3; }
  // Centre = the rectangle's middle, radius = radius + half the rectangle's
  // diagonal, so that every point of the lozenge lies inside.
  void GetBoundingSphere(eBoundingSphere3& out) const override;

  Rect3 core;
};

// Owns a list of volumes; its sphere encloses every member, and its position
// is the reference point that Move and SetCenter carry along.
class eCompoundVolume : public eBoundingVolume {
 public:
  eCompoundVolume() = default;
  explicit eCompoundVolume(eSDLReader& reader);
  eCompoundVolume(const eCompoundVolume&) = delete;
  eCompoundVolume& operator=(const eCompoundVolume&) = delete;

  void GetBoundingBox(eBoundingBox3& out) const override;
  // The members are cloned in order; the position is copied.
  [[nodiscard]] std::unique_ptr<eBoundingObject> Clone() const override;
  // Moves every member, the sphere and the position.
  void Move(const Vec3& offset) override;
  // Moves by p - position.
  void SetCenter(const Vec3& p) override;
  bool Contains(const Vec3& p) const override;
  int32_t GetType() const override { return kCompoundVolume; }
  void GetBoundingSphere(eBoundingSphere3& out) const override;

  // Appends a member: the first one's sphere becomes the compound's sphere,
  // each later one's is merged into it. A null member is ignored.
  void AddMember(std::unique_ptr<eBoundingVolume> member);
  const std::vector<std::unique_ptr<eBoundingVolume>>& Members() const { return members_; }
  // The members, for changing them in place; Refit brings the sphere up to
  // date afterwards.
  eBoundingVolume& Member(size_t index) { return *members_[index]; }
  // The sphere made again from the members, as adding them one by one makes
  // it.
  void Refit();

  // Tests every member M of compound against other (Intersects(other, M)):
  // true when any meets it. Of the members that meet, the closest features
  // of the one nearest to other (the first on ties) stay in the shared
  // record.
  static bool IntersectsMembers(const eCompoundVolume& compound, const eBoundingVolume& other);

  eBoundingSphere3 sphere;
  Vec3 position;

 private:
  std::vector<std::unique_ptr<eBoundingVolume>> members_;
};
