// Four taps of one blur direction, for pixel stages that read four
// samplers at most: tap k samples sampler k (each bound to the same
// texture) at the quad's texture set 0 moved by vertex constant c[k],
// weighted by pixel constant c[k]. A direction draws twice, the second
// group of taps added onto the first. Positions are in clip space.
#pragma vertex BlurVS
#pragma pixel BlurPS

VARYING vec4 vTexCoord0;
VARYING vec4 vTexCoord1;
VARYING vec4 vTexCoord2;
VARYING vec4 vTexCoord3;

#ifdef VERTEX_SHADER
void BlurVS() {
  gl_Position = vec4(aPosition.xyz, 1.0);
  vTexCoord0 = vec4(aTexCoord0.xy + vc[0].xy, 0.0, 1.0);
  vTexCoord1 = vec4(aTexCoord0.xy + vc[1].xy, 0.0, 1.0);
  vTexCoord2 = vec4(aTexCoord0.xy + vc[2].xy, 0.0, 1.0);
  vTexCoord3 = vec4(aTexCoord0.xy + vc[3].xy, 0.0, 1.0);
}
#endif

#ifdef PIXEL_SHADER
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;

void BlurPS() {
  vec4 sum = vec4(0.0);
  sum += texture(s0, vTexCoord0.xy) * pc[0];
  sum += texture(s1, vTexCoord1.xy) * pc[1];
  sum += texture(s2, vTexCoord2.xy) * pc[2];
  sum += texture(s3, vTexCoord3.xy) * pc[3];
  oColor = sum;
}
#endif
