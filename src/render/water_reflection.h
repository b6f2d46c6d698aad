// The water reflection's render target, made by the render start-up when the
// option asks for real reflections and released by the shut-down.
#pragma once

namespace Render::WaterReflection {

void CreateTarget();
// Releases the target; safe when there is none.
void ReleaseTarget();

}  // namespace Render::WaterReflection
