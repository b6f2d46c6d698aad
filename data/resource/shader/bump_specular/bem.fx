// The water material's fake reflection: the eye ray reflected on the
// water's normal, turned into the environment cube map's axes (c16-c18:
// the world matrix times the mapping of the object's axes onto the map's),
// looks up the cube map of sampler 3. With BUMP the bump map of sampler 0,
// scrolled once per wave period (the phase in c1.w), tilts the ray. The
// reflection is laid over the water colour (c5) by the amount in c3.x.
// Positions come in the object's frame: world c13-c15, view-projection
// c9-c12, the eye in c6. Haze as the simple stage.
//
// Macros: PS_VERSION, BUMP, BOUNDARY_HAZE (vertex stage), REAL_REFLECTION
// (never defined for this effect).
#pragma vertex VS
#pragma pixel PS

VARYING vec4 vTexCoord0;
VARYING vec4 vReflection;
VARYING float vFog;

#ifdef VERTEX_SHADER

void VS() {
  vec4 position = vec4(aPosition.xyz, 1.0);
  vec3 world = vec3(dot(position, vc[13]), dot(position, vc[14]), dot(position, vc[15]));
  vec4 p = vec4(world, 1.0);
  gl_Position = vec4(dot(p, vc[9]), dot(p, vc[10]), dot(p, vc[11]), dot(p, vc[12]));

  // One scroll across the bump map per wave period.
  vTexCoord0 = vec4(aTexCoord0.xy + vec2(vc[1].w, vc[1].w * 0.5), 0.0, 1.0);

  vec3 normal = normalize(aNormal.xyz);
  if (dot(normal, normal) < 0.5) normal = vec3(0.0, 0.0, 1.0);
  vec4 ray = vec4(reflect(position.xyz - vc[6].xyz, normal), 0.0);
  vReflection = vec4(dot(ray, vc[16]), dot(ray, vc[17]), dot(ray, vc[18]), 0.0);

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
uniform samplerCube s3;

void PS() {
  vec3 ray = normalize(vReflection.xyz);
#ifdef BUMP
  vec2 tilt = texture(s0, vTexCoord0.xy).xy * 2.0 - 1.0;
  ray = normalize(ray + vec3(tilt.x, 0.0, tilt.y) * 0.25);
#endif
  vec3 reflection = texture(s3, ray).rgb;
  oColor = vec4(mix(pc[5].rgb, reflection, clamp(pc[3].x, 0.0, 1.0)), pc[5].a);
}

#endif
