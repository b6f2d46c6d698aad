// The pixel stage of the simple material family: the texture of sampler 0
// times the lit vertex colour, by MOD_X; the tint of c2 with TFACTOR; in
// the first pass of a shadow receiver the parallel light only where the
// shadow map of sampler 3 sees the sun, the ambient (c1) everywhere. A
// shadow map that is a depth texture (NV, ATI_DEPTH) is sampled with
// comparison, which gives the part of it that sees the sun; the cross map
// without one holds the light's depth, compared here; the ground map holds
// how much is shadowed.
//
// Macros: PS_VERSION, TFACTOR, TEXCOORDS, MOD_X, ADDITIVE_PASS; SHADOW or
// CROSS_SHADOW with NV, FILTER or ATI_DEPTH.
#pragma pixel PS

#ifndef TEXCOORDS
#define TEXCOORDS 0
#endif
#ifndef MOD_X
#define MOD_X 1
#endif

VARYING vec4 vDiffuse;
VARYING vec4 vTexCoord0;
VARYING vec4 vTexCoord1;
VARYING vec4 vTexCoord3;
VARYING float vFog;

#ifdef PIXEL_SHADER

#if TEXCOORDS > 0
uniform sampler2D s0;
#endif
#if TEXCOORDS > 1
uniform sampler2D s1;
#endif
#if defined(SHADOW) || defined(CROSS_SHADOW)
#if defined(NV) || defined(ATI_DEPTH)
#define DEPTH_SHADOW_MAP
uniform sampler2DShadow s3;
#else
uniform sampler2D s3;
#endif
#endif

#if (defined(SHADOW) || defined(CROSS_SHADOW)) && !defined(DEPTH_SHADOW_MAP)
// A map of the light's depth (the cross types without a depth texture):
// lit where this point is no farther from the light than what the map
// holds; FILTER averages the four nearest texels' answers.
float LitAt(vec2 uv, float depth) { return depth <= texture(s3, uv).r ? 1.0 : 0.0; }

float SunByDepth() {
  float w = abs(vTexCoord3.w) < 0.00001 ? 0.00001 : vTexCoord3.w;
  vec2 uv = vTexCoord3.xy / w;
  float depth = vTexCoord3.z / w;
#ifdef FILTER
  vec2 texel = 0.5 / vec2(textureSize(s3, 0));
  return 0.25 * (LitAt(uv + vec2(-texel.x, -texel.y), depth) + LitAt(uv + vec2(texel.x, -texel.y), depth) +
                 LitAt(uv + vec2(-texel.x, texel.y), depth) + LitAt(uv + vec2(texel.x, texel.y), depth));
#else
  return LitAt(uv, depth);
#endif
}
#endif

void PS() {
  vec4 light = vDiffuse;
#if defined(SHADOW) || defined(CROSS_SHADOW)
#if defined(DEPTH_SHADOW_MAP)
  float sun = textureProj(s3, vTexCoord3);
#elif defined(CROSS_SHADOW)
  float sun = SunByDepth();
#else
  float sun = 1.0 - textureProj(s3, vTexCoord3).r;
#endif
  light.rgb = pc[1].rgb + (light.rgb - pc[1].rgb) * sun;
#endif
  vec4 colour = light;
#if TEXCOORDS > 0
  colour *= texture(s0, vTexCoord0.xy);
#endif
#if TEXCOORDS > 1
  colour.rgb *= texture(s1, vTexCoord1.xy).rgb;
#endif
  colour.rgb *= float(MOD_X);
#ifdef TFACTOR
  colour *= pc[2];
#endif
  oColor = colour;
}

#endif
