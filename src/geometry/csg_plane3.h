// Implicit solids for clipping: an object evaluates a point to a value that
// is positive inside, and classifies it with the gradient at that point. The
// plane is the one solid the clippers use.
#pragma once

#include "math/plane3.h"
#include "math/vec3.h"

class eCSGObject {
 public:
  // What Classify learns about a point: the surface normal there and the
  // object's value at the point.
  struct Classification {
    Vec3 normal;
    float value = 0.0f;
  };

  virtual ~eCSGObject() = default;
  virtual float Evaluate(const Vec3& p) const = 0;
  // Fills out when the object can say something about p; returns a class
  // code (0 when there is nothing to say).
  virtual int Classify(const Vec3& p, Classification& out) const;
  // A point whose value is not above 0 lies outside the object.
  virtual bool IsOutside(const Vec3& p) const { return !(Evaluate(p) > 0.0f); }
};

class eCSGPlane3 : public eCSGObject {
 public:
  Vec3 normal;
  float d = 0.0f;

  eCSGPlane3() = default;
  // The plane through point with the given normal (used as is).
  eCSGPlane3(const Vec3& point, const Vec3& normal_) : normal(normal_), d(-DotProduct(point, normal_)) {}

  // The plane through three points, as Plane3::FromPoints.
  eCSGPlane3& FromPoints(const Vec3& a, const Vec3& b, const Vec3& c);

  float Evaluate(const Vec3& p) const override { return DotProduct(normal, p) + d; }
  // out receives the normal and the value at p; returns 1 when the value is
  // below 0, otherwise 0.
  int Classify(const Vec3& p, Classification& out) const override;

  // How far along the ray origin + t * direction the plane lies (in units of
  // direction). A ray running parallel to the plane (|n . direction| below
  // 0.0001) never reaches it: 1e38.
  static float RayDistance(const Vec3& origin, const Vec3& direction, const eCSGPlane3& plane);
};
