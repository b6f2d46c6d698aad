#include "items/weapons/curve.h"

#include <algorithm>

#include "io/sdl_reader.h"

namespace Actor::Weapon {

bool eCurve::Get(float x, float& out) const {
  out = 0.0f;
  if (points_.empty()) return false;
  if (points_.size() == 1) {
    out = points_.front().y;
    return true;
  }
  x = std::max(x, points_.front().x);
  // A plain walk: curves hold a few points, and every hit reads two curves.
  auto above = points_.begin();
  while (above != points_.end() && !(above->x >= x)) ++above;
  if (above == points_.end()) return false;
  if (above == points_.begin()) {
    out = above->y;
    return true;
  }
  const eCurvePoint& below = *(above - 1);
  // Equal x below and above cannot happen here: `below` lies under x.
  out = below.y + (x - below.x) / (above->x - below.x) * (above->y - below.y);
  return true;
}

void eCurve::Sort() {
  // Stable: points of equal x keep the order read, so sorting once at the
  // end of a read gives what sorting after every block would.
  std::stable_sort(points_.begin(), points_.end(),
                   [](const eCurvePoint& a, const eCurvePoint& b) { return a.x < b.x; });
}

void eCurve::ReadPoints(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const float x = reader.GetFloat();
    const float y = reader.GetFloat();
    reader.ExpectBlockEnd();
    points_.push_back({x, y});
  }
}

}  // namespace Actor::Weapon
