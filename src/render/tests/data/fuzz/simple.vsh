// source 00112233445566778899aabbccddeeff
// include common.fxh
vs_2_0
#define SCALE 1.0
void VS() { gl_Position = vec4(aPosition.xyz, SCALE); }
void main() { VS(); }
