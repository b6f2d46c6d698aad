// The shadow casters as the sun sees them: position through the world
// (c13-c15) and the light's view-projection (c9-c12); the cross types push
// the depth away from the light first (c88-c91, the push carried back
// before the view-projection). What the map holds: for the ground shadow
// map (no CROSS) how much is shadowed, 1 wherever a caster other than the
// ground lies in front of what the sun sees; for the
// cross types without a depth texture the light's depth in red; with a
// depth texture (NV, ATI_DEPTH) only the depth buffer counts. Casters that
// are not OPAQUE keep their texture's alpha (c7, c8: the texture matrix)
// for the alpha test.
//
// Macros: the deformation (SKIN, WIND_GLOBAL, WIND), OPAQUE, SMOOTH,
// COMPRESSED_NORMAL, CROSS with NV or ATI_DEPTH, SOFT.
#pragma vertex VS
#pragma pixel PS

VARYING vec4 vTexCoord0;
VARYING vec4 vDepth;

#ifdef VERTEX_SHADER
void VS() {
  vec4 position = vec4(aPosition.xyz, 1.0);
  vec4 world = vec4(dot(position, vc[13]), dot(position, vc[14]), dot(position, vc[15]), 1.0);
#ifdef CROSS
  world = vec4(dot(world, vc[88]), dot(world, vc[89]), dot(world, vc[90]), dot(world, vc[91]));
#endif
  vec4 clip = vec4(dot(world, vc[9]), dot(world, vc[10]), dot(world, vc[11]), dot(world, vc[12]));
  gl_Position = clip;
  vDepth = vec4(clip.z, clip.w, 0.0, 1.0);
  // z: how much the caster shadows what lies behind it in the ground map.
  // The ground (SMOOTH) only takes its place in the depth buffer, so that
  // what it hides from the sun casts nothing; were it to write 1 it would
  // shadow itself everywhere.
#ifdef SMOOTH
  float shade = 0.0;
#else
  float shade = 1.0;
#endif
#ifdef OPAQUE
  vTexCoord0 = vec4(0.0, 0.0, shade, 1.0);
#else
  vec4 uv = vec4(aTexCoord0.xy, 1.0, 0.0);
  vTexCoord0 = vec4(dot(uv, vc[7]), dot(uv, vc[8]), shade, 1.0);
#endif
}
#endif

#ifdef PIXEL_SHADER
#ifndef OPAQUE
uniform sampler2D s0;
#endif

void PS() {
  float alpha = 1.0;
#ifndef OPAQUE
  alpha = texture(s0, vTexCoord0.xy).a;
#endif
#if defined(CROSS) && !defined(NV) && !defined(ATI_DEPTH)
  float depth = vDepth.x / (abs(vDepth.y) < 0.00001 ? 0.00001 : vDepth.y);
  oColor = vec4(depth, depth, depth, alpha);
#elif defined(CROSS)
  oColor = vec4(1.0, 1.0, 1.0, alpha);
#else
  oColor = vec4(vTexCoord0.zzz, alpha);
#endif
}
#endif
