// Shader constants of the lights that materials upload per pass. The light
// registry and the light set-up come with the lights; what is here is the
// eye position, which the layers' own materials upload too.
#pragma once

namespace Render {

class ePrimitive;

// Vertex shader register c6 = (x, y, z, 1): the perspective camera's eye,
// in the primitive's object frame when its ObjectSpace flag is set (the
// inverse of its rigid world transform). Nothing in a depth-only pass.
void UploadEyePosition(const ePrimitive& primitive);

}  // namespace Render
