// The pixel stage of the two-texture materials, behind the simple vertex
// stage (texture set 0 in vTexCoord0, set 1 or a copy of set 0 in
// vTexCoord1, the lit vertex colour in vDiffuse):
// - blend (TEX_COUNT): the textures of samplers 0 and 1 mixed by the vertex
//   alpha and drawn opaque; with TEX_COUNT 1 the first texture alone, with
//   its alpha;
// - morph (TEXMORPH): texture 0 times c3 plus texture 1 times c4;
// - multiply (TEXMUL): texture 0 times the light map of sampler 1, times
//   TEXMUL.
// The lit colour modulates by 2, as the simple stage does for meshes. The
// tint of c2 with TFACTOR; in the first pass of a shadow receiver the sun's
// light only where the shadow map of sampler 3 sees it, the ambient (c1)
// everywhere.
//
// Macros: PS_VERSION, ADDITIVE_PASS, TFACTOR, TEX_COUNT, TEXMORPH, TEXMUL;
// SHADOW or CROSS_SHADOW with NV, FILTER or ATI_DEPTH.
#pragma pixel PS

#ifndef TEX_COUNT
#define TEX_COUNT 2
#endif

VARYING vec4 vDiffuse;
VARYING vec4 vTexCoord0;
VARYING vec4 vTexCoord1;
VARYING vec4 vTexCoord3;
VARYING float vFog;

#ifdef PIXEL_SHADER

uniform sampler2D s0;
#if defined(TEXMORPH) || defined(TEXMUL) || TEX_COUNT > 1
#define SECOND_TEXTURE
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
  vec4 first = texture(s0, vTexCoord0.xy);
#ifdef SECOND_TEXTURE
  vec4 second = texture(s1, vTexCoord1.xy);
#endif
  vec4 colour;
#if defined(TEXMORPH)
  colour = (first * pc[3] + second * pc[4]) * light;
#elif defined(TEXMUL)
  colour = first * light;
  colour.rgb *= second.rgb * float(TEXMUL);
#elif TEX_COUNT > 1
  colour = vec4(mix(first.rgb, second.rgb, light.a) * light.rgb, 1.0);
#else
  colour = first * light;
#endif
  colour.rgb *= 2.0;
#ifdef TFACTOR
  colour *= pc[2];
#endif
  oColor = colour;
}

#endif
