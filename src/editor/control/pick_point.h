// The world point under a desktop pixel: the pixel in the scene camera's view
// coordinates, and a ground trace (terrain and water) along the view ray from
// the near plane to the far plane. The whole ray is traced because the
// segment test never reports a hit beyond its end, so a shorter segment would
// miss distant ground. With nothing under the pixel the pick fails: callers
// keep what they had and move nothing.
//
// Main thread only.
#pragma once

#include <functional>

#include "core/rect.h"
#include "math/vec3.h"

namespace Scene {

[[nodiscard]] bool PickPoint(const tPoint2<int>& pixel, Vec3& out);
// The pixel in the scene camera's normalised view coordinates (x and y from
// -1 to 1, y up).
Vec3 PixelToView(const tPoint2<int>& pixel);
// A world point projected through the scene camera to desktop pixels.
tPoint2<int> WorldToPixel(const Vec3& point);

// For tests: answers in place of the ground trace (empty: the trace again).
using ePickFunction = std::function<bool(const tPoint2<int>& pixel, Vec3& out)>;
void SetPickForTests(ePickFunction pick);

}  // namespace Scene
