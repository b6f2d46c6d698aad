// Convex shapes as the narrow phase sees them: known only through their
// support mapping (the point of the shape farthest in a given direction).
// Every convex trace volume exposes this face, and DT_Transform places one
// under an affine transform without copying it, so the GJK queries can test
// any two placed shapes against each other.
#pragma once

#include "math/mat3.h"
#include "math/mat34.h"
#include "math/vec3.h"

// One axis of an axis box: the lowest and highest coordinate.
struct DT_Interval {
  float low = 0.0f;
  float high = 0.0f;
};

// An axis box as three intervals, x, y, z.
struct DT_BBox {
  DT_Interval axis[3];
};

class DT_Shape {
 public:
  virtual ~DT_Shape() = default;
  virtual int GetType() const = 0;
  // The world axis box of the shape under placement, grown by margin.
  virtual DT_BBox ComputeBBox(const Mat34& placement, float margin) const = 0;
  // Casts the ray from source to target against the placed shape.
  virtual bool RayCast(const Mat34& placement, const Vec3& source, const Vec3& target, float& param,
                       Vec3& normal) const = 0;
};

class DT_Convex : public DT_Shape {
 public:
  int GetType() const override { return 1; }
  // Per world axis i, with b_i the world axis i in the shape's local
  // coordinates (column i of the placement's rows) and o the translation:
  // [o_i - SupportH(-b_i) - margin, o_i + SupportH(b_i) + margin].
  DT_BBox ComputeBBox(const Mat34& placement, float margin) const override;
  // Convex shapes answer no ray casts on this interface.
  bool RayCast(const Mat34&, const Vec3&, const Vec3&, float&, Vec3&) const override { return false; }

  // Support(v) . v: how far the shape reaches along v.
  virtual float SupportH(const Vec3& v) const;
  // out = the point of the shape with the largest dot product with v;
  // returns out. Each shape defines its answer for the zero direction.
  virtual Vec3& Support(Vec3& out, const Vec3& v) const = 0;
  // Per axis i of the basis rows: [-SupportH(-b_i), SupportH(b_i)].
  virtual DT_BBox ComputeBBoxInBasis(const Mat3& basis) const;
  // The same with the unit axes x, y, z.
  virtual DT_BBox ComputeLocalBBox() const;
};

// A child shape seen under an affine placement. It owns neither the
// placement nor the child: queries build these on the stack around the
// caller's data, and both must outlive it. Final, with its support defined
// here: a query that knows it holds placed shapes calls that support
// directly, with no virtual hop, leaving only the child's.
class DT_Transform final : public DT_Convex {
 public:
  DT_Transform(const Mat34* placement, const DT_Convex* child) : placement_(placement), child_(child) {}

  // The child's support for the local direction v' = (R0 . v, R1 . v, R2 . v),
  // carried to the world by the placement.
  Vec3& Support(Vec3& out, const Vec3& v) const override {
    Vec3 local;
    child_->Support(local, LocalDirection(v));
    return TransformPoint(out, local, *placement_);
  }
  // child.SupportH(v') + v . T.
  float SupportH(const Vec3& v) const override;

  const Mat34* GetPlacement() const { return placement_; }
  const DT_Convex* GetChild() const { return child_; }

 private:
  // The direction v expressed in the placement's local frame.
  Vec3 LocalDirection(const Vec3& v) const {
    return Vec3(DotProduct(placement_->R0, v), DotProduct(placement_->R1, v), DotProduct(placement_->R2, v));
  }

  const Mat34* placement_;
  const DT_Convex* child_;
};
