// What every program of the OpenGL back end sees, whether its text comes
// from an effect, an assembled file or the fixed-function generator: the
// names its stages use for vertex inputs, constant registers, samplers and
// the pixel output, and the wrapping that turns a stage body into a whole
// GLSL 3.30 source.
//
// A stage body never declares these and holds no #version line:
// - vertex inputs: `in vec4` attributes named by usage (AttributeName), at
//   fixed locations (eAttribute); missing components read as (0, 0, 0, 1),
//   colours arrive as normalised bytes in red, green, blue, alpha order;
// - constants: `uniform vec4 vc[256]` in vertex stages, `uniform vec4
//   pc[224]` in pixel stages, register n at index n;
// - samplers: a stage declares `uniform sampler2D s3;` (or samplerCube,
//   sampler3D) for sampler register 3, which the back end binds to unit 3;
//   a unit whose texture has a depth format samples with comparison (less or
//   equal, so linear filtering gives the fraction of 2 x 2 texels lit), and
//   its sampler is declared `sampler2DShadow`;
// - the pixel output: `oColor` (location 0);
// - values passed from the vertex to the pixel stage are declared
//   `VARYING vec4 vTexCoord0;` in both (out in the one, in in the other).
// A vertex stage writes gl_Position in the Direct3D convention: depth 0 to 1
// after the division, pixel centres on whole screen coordinates; the
// wrapping adjusts it with the uniform `kd_ClipAdjust` (x, y: offsets in
// clip units per unit of w; z: the scale of y; w unused) and maps the depth
// to OpenGL's -1 to 1. In the variant with the clip plane it also gives the
// distance to clip plane 0 from the uniform `kd_ClipPlane` (the plane in
// clip space), which the back end enables when the plane is. In the variant
// with the alpha test the pixel stage is followed by it, driven by the
// uniform `kd_AlphaTest` (x: the comparison, CMP_*; y: the reference, 0 to
// 255). Each stage is compiled in the variant the states of its draw call
// for: work the states leave undone costs a software rasteriser as much as
// the stage's own, per vertex and per pixel. A pixel stage whose
// body names the vertex fog factor `vFog` (1: no fog, 0: all fog) is
// followed by the device's fog, as the platform blends it after a pixel
// shader: the uniform `kd_Fog` (x: 1 when fog is on, else 0; y, z, w: the
// fog colour's red, green and blue) says toward what.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace D3D9::Gl {

enum eAttribute : uint32_t {
  ATTRIBUTE_POSITION = 0,
  ATTRIBUTE_BLENDWEIGHT = 1,
  ATTRIBUTE_BLENDINDICES = 2,
  ATTRIBUTE_NORMAL = 3,
  ATTRIBUTE_COLOR0 = 4,
  ATTRIBUTE_COLOR1 = 5,
  ATTRIBUTE_TEXCOORD0 = 6,  // to ATTRIBUTE_TEXCOORD0 + 7
  ATTRIBUTE_TANGENT = 14,
  ATTRIBUTE_BINORMAL = 15,
  ATTRIBUTE_COUNT = 16,
};

// "aPosition", "aBlendWeight", "aBlendIndices", "aNormal", "aColor0",
// "aColor1", "aTexCoord0" to "aTexCoord7", "aTangent", "aBinormal".
const char* AttributeName(uint32_t location);

// The location of a declaration's usage and usage index (DECLUSAGE_*);
// ATTRIBUTE_COUNT for the usages no stage reads. POSITIONT shares the
// position's location.
uint32_t AttributeLocation(uint8_t usage, uint8_t usageIndex);

constexpr uint32_t VERTEX_CONSTANT_REGISTERS = 256;
constexpr uint32_t PIXEL_CONSTANT_REGISTERS = 224;

// What a stage's wrapping holds beyond what every draw needs, by the states
// that call for it: a bit each, and a program's variant is the two stages'.
enum eStageVariant : uint8_t {
  VARIANT_PLAIN = 0,
  VARIANT_CLIP_PLANE = 1,  // vertex stages: clip plane 0 is on
  VARIANT_ALPHA_TEST = 2,  // pixel stages: the alpha test is on and not ALWAYS
};

// The whole source of a stage around its body in a variant (the bits of the
// stage's own kind count); `deviceFog`: the device's fog follows the pixel
// stage (a user shader's, which names vFog).
std::string VertexStageSource(std::string_view body, uint8_t variant);
std::string PixelStageSource(std::string_view body, uint8_t variant, bool deviceFog = false);

// Whether a body names an identifier (a whole word of it).
bool NamesWord(std::string_view body, std::string_view name);

// The kind of sampler a body declares for each of the sampler registers 0
// to 7 (None where it declares none).
enum class eSamplerDeclaration : uint8_t { None, Flat, Cube, Volume, Shadow };
using eSamplerDeclarations = std::array<eSamplerDeclaration, 8>;
eSamplerDeclarations DeclaredSamplers(std::string_view body);
const char* SamplerDeclarationName(eSamplerDeclaration declaration);

}  // namespace D3D9::Gl
