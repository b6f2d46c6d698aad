// One direction of the seven-tap blur: tap k samples the texture of
// sampler 0 at the quad's texture set 0 moved by the offset of vertex
// constant c[k] (in texture units of the reduced target), weighted by
// pixel constant c[k]. The quad's positions are already in clip space.
#pragma vertex BlurVS
#pragma pixel BlurPS

VARYING vec4 vTexCoord0;
VARYING vec4 vTexCoord1;
VARYING vec4 vTexCoord2;
VARYING vec4 vTexCoord3;
VARYING vec4 vTexCoord4;
VARYING vec4 vTexCoord5;
VARYING vec4 vTexCoord6;

#ifdef VERTEX_SHADER
void BlurVS() {
  gl_Position = vec4(aPosition.xyz, 1.0);
  vTexCoord0 = vec4(aTexCoord0.xy + vc[0].xy, 0.0, 1.0);
  vTexCoord1 = vec4(aTexCoord0.xy + vc[1].xy, 0.0, 1.0);
  vTexCoord2 = vec4(aTexCoord0.xy + vc[2].xy, 0.0, 1.0);
  vTexCoord3 = vec4(aTexCoord0.xy + vc[3].xy, 0.0, 1.0);
  vTexCoord4 = vec4(aTexCoord0.xy + vc[4].xy, 0.0, 1.0);
  vTexCoord5 = vec4(aTexCoord0.xy + vc[5].xy, 0.0, 1.0);
  vTexCoord6 = vec4(aTexCoord0.xy + vc[6].xy, 0.0, 1.0);
}
#endif

#ifdef PIXEL_SHADER
uniform sampler2D s0;

void BlurPS() {
  vec4 sum = vec4(0.0);
  sum += texture(s0, vTexCoord0.xy) * pc[0];
  sum += texture(s0, vTexCoord1.xy) * pc[1];
  sum += texture(s0, vTexCoord2.xy) * pc[2];
  sum += texture(s0, vTexCoord3.xy) * pc[3];
  sum += texture(s0, vTexCoord4.xy) * pc[4];
  sum += texture(s0, vTexCoord5.xy) * pc[5];
  sum += texture(s0, vTexCoord6.xy) * pc[6];
  oColor = sum;
}
#endif
