// The pixel stage of the simple material family: the texture of sampler 0
// times the lit vertex colour, by MOD_X; the tint of c2 with TFACTOR; in
// the first pass of a shadow receiver the parallel light only where the
// shadow map of sampler 3 sees the sun, the ambient (c1) everywhere. A
// shadow map that is a depth texture (NV, ATI_DEPTH) is sampled with
// comparison, which gives the part of it that sees the sun; any other holds
// that part itself.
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

void PS() {
  vec4 light = vDiffuse;
#if defined(SHADOW) || defined(CROSS_SHADOW)
#ifdef DEPTH_SHADOW_MAP
  float sun = textureProj(s3, vTexCoord3);
#else
  float sun = textureProj(s3, vTexCoord3).r;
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
