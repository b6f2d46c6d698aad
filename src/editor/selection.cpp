/*
 * Moves and turns a group of selected objects using only the per-item position and rotation calls,
 * so the same arithmetic serves each kind of selection.
 */
#include "editor/selection.h"

#include <cmath>

namespace SceneEditor {

Vec3 eSelectionAbstract::GetCentre() {
  const int count = GetCount();
  if (count <= 0) return Vec3::Zero;
  Vec3 sum = Vec3::Zero;
  for (int i = 0; i < count; ++i) {
    const Vec3 position = GetPosition(i);
    sum.x += position.x;
    sum.y += position.y;
    sum.z += position.z;
  }
  const float n = static_cast<float>(count);
  return Vec3(sum.x / n, sum.y / n, sum.z / n);
}

// In mode 1, v is the place the centre should reach; otherwise it is a displacement. With centre x
// 10 and v.x 12 the offset is -2, so an item at 9 goes to 11. Height stays unchanged.
void eSelectionAbstract::Move(const Vec3& v, int mode) {
  Vec3 offset(-v.x, -v.y, -v.z);
  if (mode == 1) {
    const Vec3 centre = GetCentre();
    offset = Vec3(centre.x - v.x, centre.y - v.y, centre.z - v.z);
  }
  for (int i = GetCount() - 1; i >= 0; --i) {
    const Vec3 position = GetPosition(i);
    SetPosition(i, Vec3(position.x - offset.x, position.y - offset.y, position.z));
  }
}

void eSelectionAbstract::RotateAround(float angle) {
  if (std::fabs(angle) < 0.00001f) return;
  // Taken once before the loop, since moving items would shift the centre.
  const Vec3 centre = GetCentre();
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  for (int i = GetCount() - 1; i >= 0; --i) {
    const Vec3 p = GetPosition(i);
    const Vec3 turned(centre.x + c * (p.x - centre.x) - s * (p.y - centre.y),
                      centre.y + c * (p.y - centre.y) + s * (p.x - centre.x), p.z);
    Rotate(i, angle);
    SetPosition(i, turned);
  }
}

eSelectionAbstract& EmptySelection() {
  static eSelectionAbstract empty;
  return empty;
}

}  // namespace SceneEditor
