// The vertex stage of the bump-specular material. Everything is in the
// object's frame (the material draws in object space): position through
// the world (c13-c15) and view-projection (c9-c12) registers, texture
// coordinates through the texture matrix (c7, c8), the eye in c6. The
// light of the pass: the parallel light's direction towards it in c1
// (LIGHT_PARALLEL 1), else the point or spot light of c19-c22 with its
// attenuation and cone. With BUMP the light and half vectors go into the
// tangent frame (normal, aTangent, their cross product signed by the
// tangent's w), so the normal map's texels compare with them directly.
// Shadow-map coordinates from c88-c91, haze as the simple stage.
//
// Macros: PS_VERSION, BUMP, SPEC, VCOLOR, BOUNDARY_HAZE, LIGHT_PARALLEL;
// SHADOW or CROSS_SHADOW with NV, FILTER or ATI_DEPTH.
#pragma vertex VS

#ifndef LIGHT_PARALLEL
#define LIGHT_PARALLEL 1
#endif

VARYING vec4 vDiffuse;
VARYING vec4 vTexCoord0;
VARYING vec4 vLight;
VARYING vec4 vHalf;
VARYING vec4 vNormal;
VARYING vec4 vTexCoord3;
VARYING float vFog;

#ifdef VERTEX_SHADER

vec3 ToWorld(vec4 position) {
  return vec3(dot(position, vc[13]), dot(position, vc[14]), dot(position, vc[15]));
}

void VS() {
  vec4 position = vec4(aPosition.xyz, 1.0);
  vec3 world = ToWorld(position);
  vec4 p = vec4(world, 1.0);
  gl_Position = vec4(dot(p, vc[9]), dot(p, vc[10]), dot(p, vc[11]), dot(p, vc[12]));

  vec3 normal = normalize(aNormal.xyz);
  vec4 uv = vec4(aTexCoord0.xy, 1.0, 0.0);
  vTexCoord0 = vec4(dot(uv, vc[7]), dot(uv, vc[8]), 0.0, 1.0);

  float attenuation = 1.0;
#if LIGHT_PARALLEL
  vec3 toLight = normalize(vc[1].xyz);
#else
  vec3 toLight = vc[20].xyz - position.xyz;
  float d = length(toLight);
  toLight /= max(d, 0.0001);
  float denominator = vc[21].y + vc[21].z * d + vc[21].w * d * d;
  attenuation = d < vc[21].x && denominator > 0.0 ? 1.0 / denominator : 0.0;
  if (vc[19].w != 0.0 || vc[20].w != 1.0) {
    float inside = clamp((dot(-toLight, vc[22].xyz) - vc[19].w) * vc[20].w, 0.0, 1.0);
    attenuation *= inside > 0.0 ? pow(inside, vc[22].w) : 0.0;
  }
#endif
  vec3 toEye = normalize(vc[6].xyz - position.xyz);
  vec3 halfway = normalize(toLight + toEye);

#ifdef BUMP
  vec3 tangent = aTangent.xyz - normal * dot(aTangent.xyz, normal);
  if (dot(tangent, tangent) < 1e-8) {
    // No tangent in the vertex data: any direction across the normal.
    tangent = abs(normal.x) < 0.9 ? cross(normal, vec3(1.0, 0.0, 0.0)) : cross(normal, vec3(0.0, 1.0, 0.0));
  }
  tangent = normalize(tangent);
  vec3 bitangent = cross(normal, tangent) * (aTangent.w < 0.0 ? -1.0 : 1.0);
  mat3 toTangent = transpose(mat3(tangent, bitangent, normal));
  toLight = toTangent * toLight;
  halfway = toTangent * halfway;
  normal = vec3(0.0, 0.0, 1.0);
#endif
  vLight = vec4(toLight, attenuation);
  vHalf = vec4(halfway, 0.0);
  vNormal = vec4(normal, 0.0);
#ifdef VCOLOR
  vDiffuse = aColor0;
#else
  vDiffuse = vec4(1.0);
#endif

#if defined(SHADOW) || defined(CROSS_SHADOW)
  vTexCoord3 = vec4(dot(p, vc[88]), dot(p, vc[89]), dot(p, vc[90]), dot(p, vc[91]));
#else
  vTexCoord3 = vec4(0.0, 0.0, 0.0, 1.0);
#endif

  float fog = clamp((vc[4].y - distance(position.xyz, vc[6].xyz)) * vc[4].x, 0.0, 1.0);
#ifdef BOUNDARY_HAZE
  vec2 outside = max(max(vc[5].xy - world.xy, world.xy - vc[5].zw), vec2(0.0));
  fog *= 1.0 - clamp(length(outside) / max(vc[4].z, 1.0), 0.0, 1.0);
#endif
  vFog = fog;
}

#endif
