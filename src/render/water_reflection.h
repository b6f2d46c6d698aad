// The water reflection's render target, made by the render start-up when the
// option asks for real reflections and released by the shut-down.
#pragma once

namespace Render {
class eSurface;
}

namespace Render::WaterReflection {

void CreateTarget();
// Releases the target; safe when there is none.
void ReleaseTarget();
// The target's colour surface, which the water material samples; null
// while there is none.
eSurface* GetTargetSurface();

}  // namespace Render::WaterReflection
