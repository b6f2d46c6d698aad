/*
 * Frames the current territory with the perspective camera, deriving the eye and the target from
 * its bounds and the ground height at its centre.
 */
#include "scene/camera/aim_at_level.h"

#include <algorithm>

#include "math/box2.h"
#include "math/vec2.h"
#include "math/vec3.h"
#include "render/camera.h"
#include "scene/terrain/territory.h"

namespace Scene {

void AimAtLevel() {
  const eTerritory* territory = GetCurrentTerritory();
  if (!territory || !territory->HasTerrain()) return;
  const Box2& bounds = territory->GetBounds();
  const Vec2 size(bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y);
  const Vec3 middle((bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f, 0.0f);
  const Vec3 target(middle.x, middle.y, territory->GetHeight(middle));
  // A 200 x 100 level puts the eye 35 beyond the edge and 100 above the ground.
  const Vec3 eye(middle.x, bounds.min.y - size.y * 0.35f, target.z + std::max(size.x, size.y) * 0.5f);
  eCamera::Perspective().SetLookAt(eye, target, 0.0f, false);
}

}  // namespace Scene
