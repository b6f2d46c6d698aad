// The post-processing chain's shared shaders (blur and luminance), loaded by
// the render start-up and released by the shut-down.
#pragma once

namespace Render::PostProcess {

void Init();
// Releases the shaders it holds; safe when there are none.
void Shutdown();

}  // namespace Render::PostProcess
