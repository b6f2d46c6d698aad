// The fog map's marks: what a unit sees, and the entities the scene marks,
// leave alpha 1 in the fog map (the layer writes alpha only). Textured
// draws keep only the texels their texture leaves opaque, so a tree marks
// its leaves and not the gaps between them; with OPAQUE the whole draw
// marks. The vertex stage is the simple family's (texture set 0 through
// the texture matrix into vTexCoord0).
#pragma pixel PS

// OPAQUE reads nothing from the vertex stage, so any vertex stage goes.
#ifndef OPAQUE
VARYING vec4 vTexCoord0;
#endif

#ifdef PIXEL_SHADER
#ifndef OPAQUE
uniform sampler2D s0;
#endif

void PS() {
#ifndef OPAQUE
  if (texture(s0, vTexCoord0.xy).a < 0.5) discard;
#endif
  oColor = vec4(0.0, 0.0, 0.0, 1.0);
}
#endif
