/*
 * Builds GLSL sources as plain strings and reads facts back out of stage bodies by text search.
 * The two stage builders each gather declarations and an epilogue according to the variant bits,
 * then hand both to Wrap, which puts the body between them. The attribute table ties locations to
 * names, and the vertex builder writes the same pairs into its layout lines, so a location from
 * AttributeLocation reaches the input of that name. The scans compare characters only and do not
 * know GLSL comments or conditionals.
 */
#include "platform/d3d9/gl/gl_conventions.h"

#include <utility>

#include "platform/d3d9/enumerations.h"

namespace D3D9::Gl {

namespace {

// Indexed by location, so the order must follow eAttribute: entry 6 is aTexCoord0, entry 14 is
// aTangent.
constexpr const char* kAttributeNames[ATTRIBUTE_COUNT] = {
    "aPosition",  "aBlendWeight", "aBlendIndices", "aNormal",    "aColor0",    "aColor1",    "aTexCoord0", "aTexCoord1",
    "aTexCoord2", "aTexCoord3",   "aTexCoord4",    "aTexCoord5", "aTexCoord6", "aTexCoord7", "aTangent",   "aBinormal"};

// The body's own `main` is renamed, so the wrapping's main can run it and
// then adjust what it wrote. #line 1 makes the compiler's messages count
// lines of the body.
std::string Wrap(std::string_view declarations, std::string_view body, std::string_view epilogue) {
  // GLSL allows nothing but white space and comments before #version, so everything else is
  // appended after it.
  std::string source = "#version 330 core\n";
  source += declarations;
  source += "#define main kd_StageMain\n#line 1\n";
  source += body;
  // The leading newline ends a last body line that has none, since a directive must start its own
  // line. With the macro gone, the epilogue can define the real main.
  source += "\n#undef main\n";
  source += epilogue;
  return source;
}

}  // namespace

const char* AttributeName(uint32_t location) { return location < ATTRIBUTE_COUNT ? kAttributeNames[location] : ""; }

// Usages with several slots add their index to a base location: TEXCOORD 3 gives 6 + 3 = 9. The
// bounds keep an index from running into the next usage; COLOR 2 would otherwise give 4 + 2 = 6,
// the first texture coordinate.
uint32_t AttributeLocation(uint8_t usage, uint8_t usageIndex) {
  switch (usage) {
    case DECLUSAGE_POSITION:
    case DECLUSAGE_POSITIONT:
      return usageIndex == 0 ? ATTRIBUTE_POSITION : ATTRIBUTE_COUNT;
    case DECLUSAGE_BLENDWEIGHT:
      return usageIndex == 0 ? ATTRIBUTE_BLENDWEIGHT : ATTRIBUTE_COUNT;
    case DECLUSAGE_BLENDINDICES:
      return usageIndex == 0 ? ATTRIBUTE_BLENDINDICES : ATTRIBUTE_COUNT;
    case DECLUSAGE_NORMAL:
      return usageIndex == 0 ? ATTRIBUTE_NORMAL : ATTRIBUTE_COUNT;
    case DECLUSAGE_COLOR:
      return usageIndex < 2 ? ATTRIBUTE_COLOR0 + usageIndex : ATTRIBUTE_COUNT;
    case DECLUSAGE_TEXCOORD:
      return usageIndex < 8 ? ATTRIBUTE_TEXCOORD0 + usageIndex : ATTRIBUTE_COUNT;
    case DECLUSAGE_TANGENT:
      return usageIndex == 0 ? ATTRIBUTE_TANGENT : ATTRIBUTE_COUNT;
    case DECLUSAGE_BINORMAL:
      return usageIndex == 0 ? ATTRIBUTE_BINORMAL : ATTRIBUTE_COUNT;
    default:
      return ATTRIBUTE_COUNT;
  }
}

std::string VertexStageSource(std::string_view body, uint8_t variant) {
  const bool clipPlane = (variant & VARIANT_CLIP_PLANE) != 0;
  std::string declarations;
  for (uint32_t i = 0; i < ATTRIBUTE_COUNT; ++i) {
    declarations += "layout(location = " + std::to_string(i) + ") in vec4 " + kAttributeNames[i] + ";\n";
  }
  declarations +=
      "uniform vec4 vc[256];\n"
      "uniform vec4 kd_ClipAdjust;\n";
  if (clipPlane) declarations += "uniform vec4 kd_ClipPlane;\n";
  declarations += "#define VARYING out\n";
  std::string epilogue =
      "void main() {\n"
      "  kd_StageMain();\n"
      "  vec4 p = gl_Position;\n";
  // Measured on the position as the body wrote it, before the offsets, the y scale and the depth
  // mapping below change it.
  if (clipPlane) epilogue += "  gl_ClipDistance[0] = dot(p, kd_ClipPlane);\n";
  // The offsets are multiplied by w so that they are still whole offsets after the division. The
  // depth goes from 0..1 to -1..1: with z = 1 and w = 2 (depth 0.5), 2 * 1 - 2 gives 0, the
  // middle.
  epilogue +=
      "  gl_Position = vec4(p.x + kd_ClipAdjust.x * p.w, (p.y + kd_ClipAdjust.y * p.w) * kd_ClipAdjust.z,\n"
      "                     2.0 * p.z - p.w, p.w);\n"
      "}\n";
  return Wrap(declarations, body, epilogue);
}

std::string PixelStageSource(std::string_view body, uint8_t variant, bool deviceFog) {
  const bool alphaTest = (variant & VARIANT_ALPHA_TEST) != 0;
  std::string epilogue = "void main() {\n  kd_StageMain();\n";
  // The device's fog blends toward its colour by the vertex stage's factor
  // before the alpha test, as the platform's does after a pixel shader.
  if (deviceFog) epilogue += "  if (kd_Fog.x > 0.5) oColor.rgb = mix(kd_Fog.yzw, oColor.rgb, clamp(vFog, 0.0, 1.0));\n";
  // The alpha test follows the pixel stage, as the platform's does; it
  // compares whole byte values.
  if (alphaTest) {
    // Alpha is rounded to a byte value first: 0.5 becomes floor(127.5 + 0.5) = 128, which passes
    // comparison 7 against reference 128 but fails 5. A comparison that no term lists, such as 1,
    // discards every pixel.
    epilogue +=
        "  int f = int(kd_AlphaTest.x);\n"
        "  float a = floor(clamp(oColor.a, 0.0, 1.0) * 255.0 + 0.5);\n"
        "  float r = kd_AlphaTest.y;\n"
        "  bool pass = f == 8 || (f == 2 && a < r) || (f == 3 && a == r) || (f == 4 && a <= r) ||\n"
        "              (f == 5 && a > r) || (f == 6 && a != r) || (f == 7 && a >= r);\n"
        "  if (!pass) discard;\n";
  }
  epilogue += "}\n";
  std::string declarations =
      "uniform vec4 pc[224];\n"
      "layout(location = 0) out vec4 oColor;\n";
  // Declared under the same condition as the epilogue's use of it, so both must change together.
  if (alphaTest) declarations += "uniform vec4 kd_AlphaTest;\n";
  declarations +=
      "uniform vec4 kd_Fog;\n"
      "#define VARYING in\n";
  return Wrap(declarations, body, epilogue);
}

bool NamesWord(std::string_view body, std::string_view name) {
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  // Goes on after a hit inside a longer word: in "vFog2 + vFog" the first hit is dropped for the 2
  // behind it and the second one counts.
  for (size_t at = body.find(name); at != std::string_view::npos; at = body.find(name, at + 1)) {
    const bool before = at > 0 && word(body[at - 1]);
    const bool after = at + name.size() < body.size() && word(body[at + name.size()]);
    if (!before && !after) return true;
  }
  return false;
}

eSamplerDeclarations DeclaredSamplers(std::string_view body) {
  eSamplerDeclarations declared{};
  static constexpr std::pair<std::string_view, eSamplerDeclaration> kTypes[] = {
      {"sampler2DShadow", eSamplerDeclaration::Shadow},
      {"sampler2D", eSamplerDeclaration::Flat},
      {"samplerCube", eSamplerDeclaration::Cube},
      {"sampler3D", eSamplerDeclaration::Volume}};
  for (const auto& [type, kind] : kTypes) {
    for (size_t at = body.find(type); at != std::string_view::npos; at = body.find(type, at + 1)) {
      size_t next = at + type.size();
      // The white space test also tells the types apart: "sampler2D" is found inside
      // "sampler2DShadow" too, but an S follows there, so that hit is dropped.
      if (next >= body.size() || (body[next] != ' ' && body[next] != '\t')) continue;
      while (next < body.size() && (body[next] == ' ' || body[next] == '\t')) ++next;
      if (next + 1 >= body.size() || body[next] != 's') continue;
      uint32_t unit = 0;
      size_t digits = next + 1;
      while (digits < body.size() && body[digits] >= '0' && body[digits] <= '9') {
        unit = unit * 10 + static_cast<uint32_t>(body[digits] - '0');
        ++digits;
      }
      // Needs at least one digit and a unit from 0 to 7; "s12" is passed over.
      if (digits == next + 1 || unit >= declared.size()) continue;
      // A letter or underscore after the digits makes it another identifier, such as "s3x", not a
      // register.
      if (digits < body.size() && ((body[digits] >= 'a' && body[digits] <= 'z') ||
                                   (body[digits] >= 'A' && body[digits] <= 'Z') || body[digits] == '_')) {
        continue;
      }
      // When a body declares one unit with several types, the type later in kTypes wins.
      declared[unit] = kind;
    }
  }
  return declared;
}

const char* SamplerDeclarationName(eSamplerDeclaration declaration) {
  switch (declaration) {
    case eSamplerDeclaration::Flat:
      return "sampler2D";
    case eSamplerDeclaration::Cube:
      return "samplerCube";
    case eSamplerDeclaration::Volume:
      return "sampler3D";
    case eSamplerDeclaration::Shadow:
      return "sampler2DShadow";
    default:
      return "no sampler";
  }
}

}  // namespace D3D9::Gl
