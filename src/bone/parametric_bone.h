// Joints: bones that code moves by one value. A prismatic bone slides along
// its local z axis by its value (world units), a revolute bone turns about it
// by its value (radians), a socket bone points its local z axis along its
// value (a unit direction), and a planar socket bone is a socket whose aim
// is kept in a plane. The joint's motion is the bone's own transform: it
// applies to the local transform before the parent's world transform, so a
// joint moves its whole subtree.
//
// The joints carry their value and motion; their data keys (speeds, limits),
// solvers and chains come with the animations.
#pragma once

#include "bone/bone.h"
#include "math/vec3.h"

class eParametricBone : public eBone {
 public:
  // The parametric flag set.
  eParametricBone();
};

// The joints of one scalar value.
class eSingleParameterIkBone : public eParametricBone {
 public:
  float GetValue() const { return value_; }
  // Stores the value and invalidates the subtree.
  void SetValue(float value);
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

 private:
  float value_ = 0.0f;
};

class ePrizmaticBone : public eSingleParameterIkBone {
 public:
  tRef<eResource> New() const override;
  // translation += value x the z row.
  void ApplyOwnTransform(Mat34& local) const override;
};

class eRevoluteBone : public eSingleParameterIkBone {
 public:
  tRef<eResource> New() const override;
  // The x and y rows turned by the value about z.
  void ApplyOwnTransform(Mat34& local) const override;
};

class eSocketBone : public eParametricBone {
 public:
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  // The rotation whose z row is the value's direction, applied to the rows.
  void ApplyOwnTransform(Mat34& local) const override;

  const Vec3& GetValue() const { return value_; }
  // Stores the direction and invalidates the subtree.
  void SetValue(const Vec3& direction);

 private:
  Vec3 value_ = Vec3::UnitZ;
};

class ePlanarSocketBone : public eSocketBone {
 public:
  tRef<eResource> New() const override;
};
