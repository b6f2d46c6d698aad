// The piecewise-linear (x, y) curve of the weapon data: damage by distance,
// the damping of a hit, the shooters' accuracy and the modifiers' radius
// function all read one through the same lookup.
#pragma once

#include <vector>

class eSDLReader;

namespace Actor::Weapon {

struct eCurvePoint {
  float x = 0.0f;
  float y = 0.0f;
};

class eCurve {
 public:
  // The value at x: no points gives none; one point gives its y everywhere;
  // below the first x the first y; between two points the straight line
  // between them; beyond the last x none. `out` is 0 without a value, and
  // the caller applies its own default then.
  bool Get(float x, float& out) const;

  // Sorts by x ascending; points of equal x keep the order they were added in.
  void Sort();
  // Reads {x y} blocks while a block starts, appending a point each.
  void ReadPoints(eSDLReader& reader);

  void Clear() { points_.clear(); }
  void Add(float x, float y) { points_.push_back({x, y}); }
  const std::vector<eCurvePoint>& Points() const { return points_; }
  bool IsEmpty() const { return points_.empty(); }

 private:
  std::vector<eCurvePoint> points_;
};

}  // namespace Actor::Weapon
