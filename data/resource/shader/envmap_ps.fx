// The pixel stage of the environment-map material's first pass: the simple
// material's look (the texture of sampler 0 times the lit vertex colour,
// doubled) plus the reflection of the cube map of sampler 1 along
// vReflection, scaled by the mask of sampler 2 (its red channel) with MASK,
// else by the amount in c3. The tint of c2 with TFACTOR; the shadow as the
// simple stage has it.
//
// Macros: PS_VERSION, ADDITIVE_PASS, TFACTOR, MASK; SHADOW or CROSS_SHADOW
// with NV, FILTER or ATI_DEPTH.
#pragma pixel PS

VARYING vec4 vDiffuse;
VARYING vec4 vTexCoord0;
VARYING vec4 vTexCoord3;
VARYING vec4 vReflection;
VARYING float vFog;

#ifdef PIXEL_SHADER

uniform sampler2D s0;
uniform samplerCube s1;
#ifdef MASK
uniform sampler2D s2;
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
  vec4 colour = light * texture(s0, vTexCoord0.xy);
  colour.rgb *= 2.0;
#ifdef MASK
  float amount = texture(s2, vTexCoord0.xy).r;
#else
  float amount = pc[3].x;
#endif
  colour.rgb += texture(s1, vReflection.xyz).rgb * amount;
#ifdef TFACTOR
  colour *= pc[2];
#endif
  oColor = colour;
}

#endif
