// Bloom's blend pass: the reduced, blurred picture of sampler 0 drawn over
// the frame with the bloom amount as alpha (c1.w). The quad's positions
// are already in clip space; texture set 0 carries the half-texel shift.
#pragma vertex BloomVS
#pragma pixel BloomPS

VARYING vec4 vTexCoord0;

#ifdef VERTEX_SHADER
void BloomVS() {
  gl_Position = vec4(aPosition.xyz, 1.0);
  vTexCoord0 = vec4(aTexCoord0.xy, 0.0, 1.0);
}
#endif

#ifdef PIXEL_SHADER
uniform sampler2D s0;

void BloomPS() {
  oColor = vec4(texture(s0, vTexCoord0.xy).rgb, pc[1].w);
}
#endif
