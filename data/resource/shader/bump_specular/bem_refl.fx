// The water material's real reflection: the render target of the water
// reflection layer (sampler 3), which holds the scene mirrored in the water
// plane as the camera sees it, looked up at the water pixel's own screen
// position (the camera's view-projection in c6-c9). With BUMP the bump map
// of sampler 0, scrolled once per wave period (the phase in c1.w), shifts
// the lookup. The reflection is laid over the water colour (c5) by the
// amount in c3.x. Positions come in the object's frame: world c13-c15,
// view-projection c9-c12, the eye in c6. Haze as the simple stage.
//
// Macros: PS_VERSION, BUMP, BOUNDARY_HAZE (vertex stage), REAL_REFLECTION.
#pragma vertex VS
#pragma pixel PS

VARYING vec4 vTexCoord0;
VARYING vec4 vWorld;
VARYING float vFog;

#ifdef VERTEX_SHADER

void VS() {
  vec4 position = vec4(aPosition.xyz, 1.0);
  vec3 world = vec3(dot(position, vc[13]), dot(position, vc[14]), dot(position, vc[15]));
  vec4 p = vec4(world, 1.0);
  gl_Position = vec4(dot(p, vc[9]), dot(p, vc[10]), dot(p, vc[11]), dot(p, vc[12]));
  vTexCoord0 = vec4(aTexCoord0.xy + vec2(vc[1].w, vc[1].w * 0.5), 0.0, 1.0);
  vWorld = p;

  float fog = clamp((vc[4].y - distance(position.xyz, vc[6].xyz)) * vc[4].x, 0.0, 1.0);
#ifdef BOUNDARY_HAZE
  vec2 outside = max(max(vc[5].xy - world.xy, world.xy - vc[5].zw), vec2(0.0));
  fog *= 1.0 - clamp(length(outside) / max(vc[4].z, 1.0), 0.0, 1.0);
#endif
  vFog = fog;
}

#endif

#ifdef PIXEL_SHADER

#ifdef BUMP
uniform sampler2D s0;
#endif
uniform sampler2D s3;

void PS() {
  vec4 clip = vec4(dot(vWorld, pc[6]), dot(vWorld, pc[7]), dot(vWorld, pc[8]), dot(vWorld, pc[9]));
  // Texture space: x right, y down.
  vec2 screen = clip.xy / max(abs(clip.w), 0.0001) * vec2(0.5, -0.5) + 0.5;
#ifdef BUMP
  screen += (texture(s0, vTexCoord0.xy).xy * 2.0 - 1.0) * 0.02;
#endif
  vec3 reflection = texture(s3, clamp(screen, 0.0, 1.0)).rgb;
  oColor = vec4(mix(pc[5].rgb, reflection, clamp(pc[3].x, 0.0, 1.0)), pc[5].a);
}

#endif
