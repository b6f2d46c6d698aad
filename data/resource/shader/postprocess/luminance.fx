// The luminance threshold: what of sampler 0 is brighter than the
// threshold, less the threshold (c2.w holds minus the threshold, 0 to 1).
// Drawn after the fixed vertex stage, which passes texture set 0 on.
#pragma pixel LuminancePS

VARYING vec4 vTexCoord0;

#ifdef PIXEL_SHADER
uniform sampler2D s0;

void LuminancePS() {
  vec4 colour = texture(s0, vTexCoord0.xy);
  oColor = vec4(max(colour.rgb + vec3(pc[2].w), vec3(0.0)), 1.0);
}
#endif
