// The sky dome: unlit and never hazed, it shows its texture as it is. The
// position goes through the world (c13-c15) and view-projection (c9-c12)
// registers. c6 holds the dome's centre (the camera over the water level).
// The renderer also sets c16 and c17 to the horizontal axes turned towards
// the sun, which this look does not need.
//
// Macros: PS_VERSION, VS_VERSION; CUBE when the texture of sampler 0 is an
// environment cube map, which the dome then shows along the direction from
// its centre (world z up is the cube map's y, as the reflections read it);
// without it the dome's own texture coordinates pick the texel.
#pragma vertex VS
#pragma pixel PS

VARYING vec4 vTexCoord0;
VARYING vec4 vDirection;

#ifdef VERTEX_SHADER
void VS() {
  vec4 position = vec4(aPosition.xyz, 1.0);
  vec4 world = vec4(dot(position, vc[13]), dot(position, vc[14]), dot(position, vc[15]), 1.0);
  gl_Position = vec4(dot(world, vc[9]), dot(world, vc[10]), dot(world, vc[11]), dot(world, vc[12]));
  vTexCoord0 = vec4(aTexCoord0.xy, 0.0, 1.0);
  vec3 direction = world.xyz - vc[6].xyz;
  vDirection = vec4(-direction.x, direction.z, -direction.y, 0.0);
}
#endif

#ifdef PIXEL_SHADER
#ifdef CUBE
uniform samplerCube s0;
#else
uniform sampler2D s0;
#endif

void PS() {
#ifdef CUBE
  oColor = vec4(texture(s0, vDirection.xyz).rgb, 1.0);
#else
  oColor = vec4(texture(s0, vTexCoord0.xy).rgb, 1.0);
#endif
}
#endif
