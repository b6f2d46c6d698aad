// The pixel stages of the GUI's picture materials, after the simple vertex
// stage (the picture's texture set 0 in vTexCoord0, its vertex colour in
// vDiffuse):
// - ProgressPS shows the picture only up to the fraction pc[1].w of its
//   width, from the left (a progress bar's fill);
// - SepiaPS tones the picture by its luminance through the ramp of sampler
//   1 (its first row, dark to light along u);
// - GrayscalePS shows the luminance of the picture in all three channels.
// Each keeps the picture's alpha times the vertex alpha.
//
// Macros: PS_VERSION.
#pragma pixel ProgressPS
#pragma pixel SepiaPS
#pragma pixel GrayscalePS

VARYING vec4 vDiffuse;
VARYING vec4 vTexCoord0;

#ifdef PIXEL_SHADER
uniform sampler2D s0;
uniform sampler2D s1;

// Rec. 601 weights: what the eye takes for brightness.
float Luminance(vec3 rgb) { return dot(rgb, vec3(0.299, 0.587, 0.114)); }

void ProgressPS() {
  if (vTexCoord0.x > pc[1].w) discard;
  oColor = texture(s0, vTexCoord0.xy) * vDiffuse;
}

void SepiaPS() {
  vec4 colour = texture(s0, vTexCoord0.xy) * vDiffuse;
  // The ramp's first row: a texture taller than the ramp (padded to a
  // size the device takes) holds nothing below it.
  oColor = vec4(texture(s1, vec2(Luminance(colour.rgb), 0.0)).rgb, colour.a);
}

void GrayscalePS() {
  vec4 colour = texture(s0, vTexCoord0.xy) * vDiffuse;
  oColor = vec4(vec3(Luminance(colour.rgb)), colour.a);
}
#endif
