// The pixel stage of the bump-specular material: the diffuse texture
// (sampler 0) lit per pixel by the pass's light, with the normal from the
// normal map (sampler 1, BUMP) or the interpolated normal, plus the
// specular highlight scaled by the specular map (sampler 2, SPEC). The
// light's colour is c4 (the vertex colour with VCOLOR), the specular
// colour c3 with the exponent in c3.w; from pixel shader 2.0 the power is
// taken directly, below it from the lookup texture of sampler 4 (column the
// exponent, row N.H). The parallel light's pass adds the ambient (c1) and
// is shadowed by the shadow map of sampler 3; without a normal map its
// direction is c5. The tint of c2 multiplies all; later passes are added
// on top, fading to black in the haze.
//
// Macros: PS_VERSION, BUMP, SPEC, VCOLOR, BOUNDARY_HAZE, LIGHT_PARALLEL;
// SHADOW or CROSS_SHADOW with NV, FILTER or ATI_DEPTH.
#pragma pixel PS

#ifndef LIGHT_PARALLEL
#define LIGHT_PARALLEL 1
#endif
#ifndef PS_VERSION
#define PS_VERSION 20
#endif

VARYING vec4 vDiffuse;
VARYING vec4 vTexCoord0;
VARYING vec4 vLight;
VARYING vec4 vHalf;
VARYING vec4 vNormal;
VARYING vec4 vTexCoord3;
VARYING float vFog;

#ifdef PIXEL_SHADER

uniform sampler2D s0;
#ifdef BUMP
uniform sampler2D s1;
#endif
#ifdef SPEC
uniform sampler2D s2;
#if PS_VERSION < 20
#define SPECULAR_LOOKUP
uniform sampler2D s4;
#endif
#endif
#if defined(SHADOW) || defined(CROSS_SHADOW)
#if defined(NV) || defined(ATI_DEPTH)
#define DEPTH_SHADOW_MAP
uniform sampler2DShadow s3;
#else
uniform sampler2D s3;
#endif
#endif

void PS() {
  vec4 diffuseMap = texture(s0, vTexCoord0.xy);
#ifdef BUMP
  vec3 normal = normalize(texture(s1, vTexCoord0.xy).xyz * 2.0 - 1.0);
  vec3 toLight = normalize(vLight.xyz);
#else
  vec3 normal = normalize(vNormal.xyz);
#if LIGHT_PARALLEL
  vec3 toLight = normalize(pc[5].xyz);
#else
  vec3 toLight = normalize(vLight.xyz);
#endif
#endif
  float lambert = max(dot(normal, toLight), 0.0);
  float nh = max(dot(normal, normalize(vHalf.xyz)), 0.0);
#ifdef SPECULAR_LOOKUP
  float power = texture(s4, vec2(pc[3].w, nh)).r;
#else
  float power = nh > 0.0 ? pow(nh, max(pc[3].w, 0.0001)) : 0.0;
#endif
  vec3 specular = pc[3].rgb * power * step(0.0, dot(normal, toLight));
#ifdef SPEC
  specular *= texture(s2, vTexCoord0.xy).rgb;
#endif
#ifdef VCOLOR
  vec3 lightColour = vDiffuse.rgb;
#else
  vec3 lightColour = pc[4].rgb;
#endif
  vec3 lit = lightColour * lambert;
#if defined(SHADOW) || defined(CROSS_SHADOW)
#ifdef DEPTH_SHADOW_MAP
  float sun = textureProj(s3, vTexCoord3);
#else
  float sun = textureProj(s3, vTexCoord3).r;
#endif
  lit *= sun;
  specular *= sun;
#endif
  vec4 colour;
#if LIGHT_PARALLEL
  colour.rgb = diffuseMap.rgb * (pc[1].rgb + lit) + specular;
#else
  colour.rgb = (diffuseMap.rgb * lit + specular) * vLight.w;
#endif
  colour.a = diffuseMap.a * vDiffuse.a;
  colour *= pc[2];
  oColor = colour;
}

#endif
