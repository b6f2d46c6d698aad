// The vertex stage of the simple material family: position through the
// world (c13-c15) and view-projection (c9-c12) registers, texture
// coordinates through the texture matrix (c7, c8), the parallel light
// (direction c1, ambient c2, diffuse c3) and point lights (four registers
// each from c19, c88 for skinned meshes), boundary haze (c4, c5) and the
// shadow map's coordinates (c88-c91). Lights arrive in the frame of the
// vertex data: the renderer turns them into the object's frame when it
// draws in object space.
//
// Macros: PS_VERSION, VS_VERSION and the vertex mode (SKIN, WIND_GLOBAL,
// WIND, SPRITE, DECAL); VCOLOR, TEXCOORDS, LIGHTS (the parallel light's
// pass counts it, so point lights are LIGHTS - 1), UV_FROM_POSITION,
// BOUNDARY_HAZE, COMPRESSED_NORMAL, PARALLEL_LIGHT, REPLICATE_T0_T1;
// SHADOW or CROSS_SHADOW with NV, FILTER or ATI_DEPTH. The environment-map
// material adds REFLECTION_CUBE (the eye ray reflected on the world normal,
// in the cube map's axes: world z up is its y, in vReflection) and
// REFLECTION_MASK (its mask reads texture set 0, so nothing changes here).
#pragma vertex VS

#ifndef LIGHTS
#define LIGHTS 0
#endif
#ifndef TEXCOORDS
#define TEXCOORDS 0
#endif
#ifndef UV_FROM_POSITION
#define UV_FROM_POSITION 0
#endif

#ifdef SKIN
#define LIGHT_BASE 88
#else
#define LIGHT_BASE 19
#endif

VARYING vec4 vDiffuse;
VARYING vec4 vTexCoord0;
VARYING vec4 vTexCoord1;
VARYING vec4 vTexCoord3;
#ifdef REFLECTION_CUBE
VARYING vec4 vReflection;
#endif
VARYING float vFog;

#ifdef VERTEX_SHADER

vec3 ToWorld(vec4 position) {
  return vec3(dot(position, vc[13]), dot(position, vc[14]), dot(position, vc[15]));
}

vec4 ToClip(vec3 world) {
  vec4 p = vec4(world, 1.0);
  return vec4(dot(p, vc[9]), dot(p, vc[10]), dot(p, vc[11]), dot(p, vc[12]));
}

#if LIGHTS > 1
vec3 PointLight(int r, vec3 position, vec3 normal) {
  vec3 toLight = vc[r + 1].xyz - position;
  float d = length(toLight);
  if (d >= vc[r + 2].x) return vec3(0.0);
  vec3 direction = toLight / max(d, 0.0001);
  float denominator = vc[r + 2].y + vc[r + 2].z * d + vc[r + 2].w * d * d;
  if (denominator <= 0.0) return vec3(0.0);  // as on the processor: no sensible attenuation, no light
  float attenuation = 1.0 / denominator;
  // A point light comes with the cones cos 0 and 1 exactly (a spot light's
  // outer cosine is never exactly 0): it has no cone.
  float cone = 1.0;
  if (vc[r].w != 0.0 || vc[r + 1].w != 1.0) {
    float inside = clamp((dot(-direction, vc[r + 3].xyz) - vc[r].w) * vc[r + 1].w, 0.0, 1.0);
    cone = inside > 0.0 ? pow(inside, vc[r + 3].w) : 0.0;  // pow(0, 0) is undefined
  }
  return vc[r].rgb * max(dot(normal, direction), 0.0) * attenuation * cone;
}
#endif

void VS() {
  vec4 position = vec4(aPosition.xyz, 1.0);
  vec3 world = ToWorld(position);
  gl_Position = ToClip(world);

  vec3 normal = aNormal.xyz;
#ifdef COMPRESSED_NORMAL
  normal = normal * 2.0 - 1.0;  // stored as bytes
#endif
  normal = normalize(normal);

  vec4 diffuse = vec4(1.0);
#if LIGHTS > 0
  diffuse = vec4(0.0, 0.0, 0.0, 1.0);
#ifdef PARALLEL_LIGHT
  diffuse.rgb = vc[2].rgb + vc[3].rgb * max(dot(normal, vc[1].xyz), 0.0);
  diffuse.a = vc[3].a;
#endif
#if LIGHTS > 1
  for (int i = 0; i < LIGHTS - 1; ++i) diffuse.rgb += PointLight(LIGHT_BASE + 4 * i, position.xyz, normal);
#endif
#endif
#ifdef VCOLOR
  diffuse *= aColor0;
#endif
  vDiffuse = diffuse;

  vec4 uv = vec4(0.0, 0.0, 1.0, 0.0);
#if UV_FROM_POSITION
  uv.xy = position.xy;
#elif TEXCOORDS > 0
  uv.xy = aTexCoord0.xy;
#endif
  vTexCoord0 = vec4(dot(uv, vc[7]), dot(uv, vc[8]), 0.0, 1.0);
#if defined(REPLICATE_T0_T1)
  vTexCoord1 = vTexCoord0;
#elif TEXCOORDS > 1
  vTexCoord1 = vec4(aTexCoord1.xy, 0.0, 1.0);
#else
  vTexCoord1 = vec4(0.0, 0.0, 0.0, 1.0);
#endif

#if defined(SHADOW) || defined(CROSS_SHADOW)
  vec4 p = vec4(world, 1.0);
  vTexCoord3 = vec4(dot(p, vc[88]), dot(p, vc[89]), dot(p, vc[90]), dot(p, vc[91]));
#else
  vTexCoord3 = vec4(0.0, 0.0, 0.0, 1.0);
#endif

#ifdef REFLECTION_CUBE
  vec3 worldNormal = vec3(dot(vec4(normal, 0.0), vc[13]), dot(vec4(normal, 0.0), vc[14]), dot(vec4(normal, 0.0), vc[15]));
  vec3 ray = reflect(world - vc[6].xyz, normalize(worldNormal));
  vReflection = vec4(-ray.x, ray.z, -ray.y, 0.0);
#endif

  // Haze: 1 near, 0 at the far distance (c4.x = 1 / (end - start),
  // c4.y = end); with boundary haze also towards 0 beyond the rectangle c5
  // over the distance c4.z.
  float fog = clamp((vc[4].y - distance(position.xyz, vc[6].xyz)) * vc[4].x, 0.0, 1.0);
#ifdef BOUNDARY_HAZE
  vec2 outside = max(max(vc[5].xy - world.xy, world.xy - vc[5].zw), vec2(0.0));
  fog *= 1.0 - clamp(length(outside) / max(vc[4].z, 1.0), 0.0, 1.0);
#endif
  vFog = fog;
}

#endif
