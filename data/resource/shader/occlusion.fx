// The occlusion test's box: the unit cube through the test's matrix
// (c13-c15, as materials pass world matrices) and the camera's
// view-projection (c9-c12), in the colour of c2.
#pragma vertex VS
#pragma pixel PS

#ifdef VERTEX_SHADER
void VS() {
  vec4 position = vec4(aPosition.xyz, 1.0);
  vec4 world = vec4(dot(position, vc[13]), dot(position, vc[14]), dot(position, vc[15]), 1.0);
  gl_Position = vec4(dot(world, vc[9]), dot(world, vc[10]), dot(world, vc[11]), dot(world, vc[12]));
}
#endif

#ifdef PIXEL_SHADER
void PS() {
  oColor = pc[2];
}
#endif
