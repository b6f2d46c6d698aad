#include "bone/parametric_bone.h"

#include <cmath>

eParametricBone::eParametricBone() { Flags() |= FlagParametric; }

void eSingleParameterIkBone::SetValue(float value) {
  Invalidate();
  value_ = value;
}

eResource* eSingleParameterIkBone::CopyFrom(const eResource& source, uint32_t flags) {
  eParametricBone::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eSingleParameterIkBone*>(&source)) value_ = other->value_;
  return this;
}

tRef<eResource> ePrizmaticBone::New() const { return tRef<eResource>(new ePrizmaticBone(), kAdoptRef); }

void ePrizmaticBone::ApplyOwnTransform(Mat34& local) const { local.T.SetAddScaled(local.T, local.R2, GetValue()); }

tRef<eResource> eRevoluteBone::New() const { return tRef<eResource>(new eRevoluteBone(), kAdoptRef); }

void eRevoluteBone::ApplyOwnTransform(Mat34& local) const {
  const float c = std::cos(GetValue());
  const float s = std::sin(GetValue());
  const Vec3 x = local.R0;
  const Vec3 y = local.R1;
  local.R0 = Vec3(c * x.x + s * y.x, c * x.y + s * y.y, c * x.z + s * y.z);
  local.R1 = Vec3(c * y.x - s * x.x, c * y.y - s * x.y, c * y.z - s * x.z);
}

tRef<eResource> eSocketBone::New() const { return tRef<eResource>(new eSocketBone(), kAdoptRef); }

eResource* eSocketBone::CopyFrom(const eResource& source, uint32_t flags) {
  eParametricBone::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eSocketBone*>(&source)) value_ = other->value_;
  return this;
}

void eSocketBone::SetValue(const Vec3& direction) {
  Invalidate();
  value_ = direction;
}

void eSocketBone::ApplyOwnTransform(Mat34& local) const {
  const Vec3& v = value_;
  const float yaw = std::atan2(v.x, v.z);
  const float cy = std::cos(yaw);
  const float sy = std::sin(yaw);
  const float pitch = -std::atan2(v.y, v.z * cy + v.x * sy);
  const float cp = std::cos(pitch);
  const float sp = std::sin(pitch);
  Mat3 joint;
  joint.R0 = Vec3(cy, 0.0f, -sy);
  joint.R1 = Vec3(sy * sp, cp, cy * sp);
  joint.R2 = Vec3(sy * cp, -sp, cy * cp);
  // Each row of J times the rows of the local transform.
  const Mat3 rows = local;
  RotateVector(local.R0, joint.R0, rows);
  RotateVector(local.R1, joint.R1, rows);
  RotateVector(local.R2, joint.R2, rows);
}

tRef<eResource> ePlanarSocketBone::New() const { return tRef<eResource>(new ePlanarSocketBone(), kAdoptRef); }
