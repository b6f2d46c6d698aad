// Free debug drawing: one line, or the outline of a rectangle, queued as a
// line strip for the current frame (see shape_mesh.h). A negative layer
// draws on the dynamic ground layer; `world` is the primitive's world matrix
// and `argb` the colour of every point.
#pragma once

#include <cstdint>

#include "math/mat34.h"
#include "math/vec2.h"
#include "math/vec3.h"

namespace Render {

class eContext;

// The line from `from` to `to`.
void DrawLine(eContext& context, const Vec3& from, const Vec3& to, uint32_t argb, int32_t layer = -1,
              const Mat34& world = Mat34::Identity);
// The outline of the rectangle spanned by a and b at z = 0.5, from the
// corner b round through (a.x, b.y), a and (b.x, a.y) back to b.
void DrawRect(eContext& context, const Vec2& a, const Vec2& b, uint32_t argb, int32_t layer = -1,
              const Mat34& world = Mat34::Identity);

}  // namespace Render
