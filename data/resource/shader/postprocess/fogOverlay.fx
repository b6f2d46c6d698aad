// The fog-of-war overlay: the fog map (sampler 1, read through texture set
// 1) holds the scene's colour and, in alpha, 1 where the player sees and 0
// where the fog lies; the frame becomes that colour darkened by the fog
// amount (c1.x: 0 leaves it, 1 makes it black) where fogged. The quad's
// positions are already in clip space; c1.xy of the vertex stage is the
// half-texel shift that puts texel centres on pixel centres.
#pragma vertex FogVS
#pragma pixel FogPS

VARYING vec4 vTexCoord1;

#ifdef VERTEX_SHADER
void FogVS() {
  gl_Position = vec4(aPosition.xyz, 1.0);
  vTexCoord1 = vec4(aTexCoord1.xy + vc[1].xy, 0.0, 1.0);
}
#endif

#ifdef PIXEL_SHADER
uniform sampler2D s1;

void FogPS() {
  vec4 map = texture(s1, vTexCoord1.xy);
  float darkening = pc[1].x * (1.0 - map.a);
  oColor = vec4(map.rgb * (1.0 - darkening), 1.0);
}
#endif
