// The pixel stage of the fixed-function pipeline: the texture stages in
// order, each computing its colour and alpha operation from up to three
// arguments into the current colour (or the temporary register), every
// result clamped to 0..1 as the platform's stages do; then the specular
// colour and fog.
#include <string>

#include "platform/d3d9/gl/gl_fixed_function.h"
#include "platform/d3d9/gl/gl_fixed_key_queries.h"

namespace D3D9::Gl {

namespace {

// The GLSL type has to match the kind of texture bound to the unit. The body asks only for sampled
// stages, so None does not get here and the default serves Flat.
const char* SamplerType(uint8_t kind) {
  switch (static_cast<eTextureKind>(kind)) {
    case eTextureKind::Cube:
      return "samplerCube";
    case eTextureKind::Volume:
      return "sampler3D";
    default:
      return "sampler2D";
  }
}

// The whole vec4 an argument reads, with its modifiers.
std::string Arg(uint8_t arg, uint32_t stage, bool textured) {
  std::string base;
  switch (arg & 0x7) {
    case TA_DIFFUSE:
      base = "diffuse";
      break;
    case TA_TEXTURE:
      base = textured ? "tex" : "vec4(1.0)";  // no texture reads white
      break;
    case TA_TFACTOR:
      base = "ffTextureFactor[0]";
      break;
    case TA_SPECULAR:
      base = "specular";
      break;
    case TA_TEMP:
      base = "temp";
      break;
    case TA_CONSTANT:
      base = "ffStageConstant[" + std::to_string(stage) + "]";
      break;
    default:
      base = "current";
      break;
  }
  // The order matters: complement first, then replicate, so both together give (vec4(1.0) -
  // tex).aaaa, the inverted alpha in all channels. The brackets make the swizzle apply to the
  // whole difference.
  if ((arg & TA_COMPLEMENT) != 0) base = "(vec4(1.0) - " + base + ")";
  if ((arg & TA_ALPHAREPLICATE) != 0) base = base + ".aaaa";
  return base;
}

// The expression of an operation on the channels `part` ("rgb" or "a").
std::string Operation(uint8_t op, const eFixedStageKey& s, bool colour, uint32_t stage) {
  // Returns an unclamped expression, a vec3 for colour and a float for alpha; the caller clamps
  // it. Each operand is bracketed so it can be placed next to any operator. Arguments the
  // operation does not read are built as well, but do not reach the text.
  const bool textured = s.texture != 0;
  const std::string part = colour ? ".rgb" : ".a";
  const uint8_t a0 = colour ? s.colorArg0 : s.alphaArg0;
  const uint8_t a1 = colour ? s.colorArg1 : s.alphaArg1;
  const uint8_t a2 = colour ? s.colorArg2 : s.alphaArg2;
  const std::string A0 = "(" + Arg(a0, stage, textured) + part + ")";
  const std::string A1 = "(" + Arg(a1, stage, textured) + part + ")";
  const std::string A2 = "(" + Arg(a2, stage, textured) + part + ")";
  // The alpha of argument 1 even in a colour operation, for the modes that mix alpha with colour.
  const std::string alpha1 = "(" + Arg(a1, stage, textured) + ".a)";
  const std::string textureAlpha = textured ? "tex.a" : "1.0";
  switch (op) {
    case TOP_SELECTARG1:
    case TOP_PREMODULATE:
      return A1;
    case TOP_SELECTARG2:
      return A2;
    case TOP_MODULATE:
      return A1 + " * " + A2;
    case TOP_MODULATE2X:
      return A1 + " * " + A2 + " * 2.0";
    case TOP_MODULATE4X:
      return A1 + " * " + A2 + " * 4.0";
    case TOP_ADD:
      return A1 + " + " + A2;
    case TOP_ADDSIGNED:
      return A1 + " + " + A2 + " - 0.5";
    case TOP_ADDSIGNED2X:
      return "(" + A1 + " + " + A2 + " - 0.5) * 2.0";
    case TOP_SUBTRACT:
      return A1 + " - " + A2;
    case TOP_ADDSMOOTH:
      return A1 + " + " + A2 + " - " + A1 + " * " + A2;
    case TOP_BLENDDIFFUSEALPHA:
      // mix gives its second operand at weight 1, so argument 1 comes second here and in the
      // blends below: a diffuse alpha of 0.25 gives a quarter of argument 1 and three quarters of
      // argument 2.
      return "mix(" + A2 + ", " + A1 + ", diffuse.a)";
    case TOP_BLENDTEXTUREALPHA:
      return "mix(" + A2 + ", " + A1 + ", " + textureAlpha + ")";
    case TOP_BLENDFACTORALPHA:
      return "mix(" + A2 + ", " + A1 + ", ffTextureFactor[0].a)";
    case TOP_BLENDCURRENTALPHA:
      return "mix(" + A2 + ", " + A1 + ", current.a)";
    case TOP_BLENDTEXTUREALPHAPM:
      // Argument 1 counts as already multiplied by its alpha, so only argument 2 is scaled.
      return A1 + " + " + A2 + " * (1.0 - " + textureAlpha + ")";
    case TOP_MODULATEALPHA_ADDCOLOR:
      return A1 + " + " + alpha1 + " * " + A2;
    case TOP_MODULATECOLOR_ADDALPHA:
      return A1 + " * " + A2 + " + " + alpha1;
    case TOP_MODULATEINVALPHA_ADDCOLOR:
      return "(1.0 - " + alpha1 + ") * " + A2 + " + " + A1;
    case TOP_MODULATEINVCOLOR_ADDALPHA:
      return "(1.0 - " + A1 + ") * " + A2 + " + " + alpha1;
    case TOP_DOTPRODUCT3:
      // Both arguments are spread from 0..1 to -1..1 first: (1, 0.5, 0.5) with itself becomes (1,
      // 0, 0) and gives 1. StageKey replaces this operation on the alpha side, where a vec3 would
      // not fit the float.
      return "vec3(dot((" + A1 + " - 0.5) * 2.0, (" + A2 + " - 0.5) * 2.0))";
    case TOP_MULTIPLYADD:
      return A0 + " + " + A1 + " * " + A2;
    case TOP_LERP:
      // Argument 0 is the weight, taken per channel in the colour operation.
      return "mix(" + A2 + ", " + A1 + ", " + A0 + ")";
    default:  // the bump operations change the next stage's coordinates, not the colour
      return "current" + part;
  }
}

// Gives a vec2 for a flat texture and a vec3 for cube and volume ones, as their samplers need. A
// flat stage 2 with projectBy 3 reads "vTexCoord2.xy / vTexCoord2.z". PixelKey sets projectBy to 0
// or 2 to 4, which keeps the component lookup in range.
std::string Coordinates(const eFixedPixelKey& key, uint32_t n) {
  const eFixedStageKey& s = key.stages[n];
  const std::string swizzle = s.texture == static_cast<uint8_t>(eTextureKind::Flat) ? ".xy" : ".xyz";
  if ((key.varyings & (VARYING_TEXCOORD0 << n)) == 0) return "vec4(0.0, 0.0, 0.0, 1.0)" + swizzle;
  const std::string tc = "vTexCoord" + std::to_string(n);
  if (s.projectBy == 0) return tc + swizzle;
  static constexpr const char* kComponents[4] = {"x", "y", "z", "w"};
  return tc + swizzle + " / " + tc + "." + kComponents[s.projectBy - 1];
}

}  // namespace

// Declares first what the stages will name, then writes main. The uniform declarations use the
// shared key queries; a new use of a uniform in Operation or Arg needs its query extended too, or
// the text will not compile.
std::string FixedFunctionPixelBody(const eFixedFunctionKey& fullKey) {
  const eFixedPixelKey& key = fullKey.pixel;
  if (!key.used) return {};
  std::string out;
  // Flat shading applies to the two colours alone; texture coordinates and fog are still
  // interpolated.
  const char* flat = key.flat ? "flat " : "";
  if ((key.varyings & VARYING_DIFFUSE) != 0) out += std::string(flat) + "VARYING vec4 vDiffuse;\n";
  if ((key.varyings & VARYING_SPECULAR) != 0) out += std::string(flat) + "VARYING vec4 vSpecular;\n";
  if (key.fog == 1) out += "VARYING float vFog;\n";
  const uint32_t sampled = SampledStages(key);
  for (uint32_t n = 0; n < MAX_TEXTURE_STAGES; ++n) {
    if ((sampled & (1u << n)) == 0) continue;
    if ((key.varyings & (VARYING_TEXCOORD0 << n)) != 0) out += "VARYING vec4 vTexCoord" + std::to_string(n) + ";\n";
    out += std::string("uniform ") + SamplerType(key.stages[n].texture) + " s" + std::to_string(n) + ";\n";
  }
  if (PixelUsesTextureFactor(key)) out += "uniform vec4 ffTextureFactor[1];\n";
  if (PixelReads(key, TA_CONSTANT)) out += "uniform vec4 ffStageConstant[8];\n";
  // Two vec4s per stage: the 2 x 2 matrix at 2N, the luminance scale and offset at 2N + 1.
  if (PixelUsesBump(key)) out += "uniform vec4 ffBumpEnv[16];\n";
  if (key.fog != 0) out += "uniform vec4 ffFogColor[2];\n";

  out += "void main() {\n";
  // Missing inputs get neutral values: white diffuse, and a black specular that adds nothing.
  out += std::string("  vec4 diffuse = ") + ((key.varyings & VARYING_DIFFUSE) != 0 ? "vDiffuse" : "vec4(1.0)") + ";\n";
  out += std::string("  vec4 specular = ") +
         ((key.varyings & VARYING_SPECULAR) != 0 ? "vSpecular" : "vec4(0.0, 0.0, 0.0, 1.0)") + ";\n";
  out += "  vec4 current = diffuse;\n";
  out += "  vec4 temp = vec4(0.0);\n";
  // Declared outside the stage blocks, as `current` and `temp` are, because it carries a texel
  // from one stage to the next. Each stage has a block of its own, so names such as tex and result
  // can repeat.
  out += "  vec4 bump = vec4(0.0);\n";
  for (uint32_t n = 0; n < key.stageCount; ++n) {
    const eFixedStageKey& s = key.stages[n];
    out += "  {\n";
    if (s.texture != 0) {
      std::string coord = Coordinates(key, n);
      const eFixedStageKey* previous = n > 0 ? &key.stages[n - 1] : nullptr;
      // Needs a texture on the previous stage, since otherwise `bump` was not filled.
      // PixelUsesBump asks for the same, so ffBumpEnv is declared whenever this branch names it.
      const bool bumped = previous && previous->texture != 0 &&
                          (previous->colorOp == TOP_BUMPENVMAP || previous->colorOp == TOP_BUMPENVMAPLUMINANCE);
      if (bumped) {
        // The previous stage's texel (du, dv) moves this stage's coordinates
        // through its 2 x 2 matrix.
        const std::string m = "ffBumpEnv[" + std::to_string(2 * (n - 1)) + "]";
        // Padded to a vec4 so that one offset line serves vec2 and vec3 coordinates alike. Any
        // projective division is already part of `coord`, so the offset is added after it.
        out += "    vec4 coord = vec4(" + coord + (s.texture == 1 ? ", 0.0, 0.0);\n" : ", 0.0);\n");
        // With du = 0.5, dv = 0 and a matrix whose x is 0.1 and y is 0, the first coordinate moves
        // by 0.05 and the second stays.
        out += "    coord.xy += vec2(bump.x * " + m + ".x + bump.y * " + m + ".z, bump.x * " + m + ".y + bump.y * " +
               m + ".w);\n";
        coord = s.texture == 1 ? "coord.xy" : "coord.xyz";
        out += "    vec4 tex = texture(s" + std::to_string(n) + ", " + coord + ");\n";
        if (previous->colorOp == TOP_BUMPENVMAPLUMINANCE) {
          const std::string l = "ffBumpEnv[" + std::to_string(2 * (n - 1) + 1) + "]";
          // The third channel of the previous texel dims this one's colour and leaves its alpha:
          // 0.5 with scale 2 and offset 0.25 gives 1.25, clamped to 1.
          out += "    tex.rgb *= clamp(bump.z * " + l + ".x + " + l + ".y, 0.0, 1.0);\n";
        }
      } else {
        out += "    vec4 tex = texture(s" + std::to_string(n) + ", " + coord + ");\n";
      }
    }
    if (s.colorOp == TOP_DOTPRODUCT3) {
      // The key has no alpha operation here, so the one value fills all four channels; a negative
      // dot product becomes 0.
      out += "    vec4 result = vec4(clamp(" + Operation(s.colorOp, s, true, n) + ".x, 0.0, 1.0));\n";
    } else {
      out += "    vec3 colour = " + Operation(s.colorOp, s, true, n) + ";\n";
      // Colour and alpha both read `current` and `temp` as the previous stages left them, because
      // the result is stored only at the end of the block.
      out += "    float alpha = " + Operation(s.alphaOp, s, false, n) + ";\n";
      out += "    vec4 result = clamp(vec4(colour, alpha), 0.0, 1.0);\n";
    }
    if ((s.colorOp == TOP_BUMPENVMAP || s.colorOp == TOP_BUMPENVMAPLUMINANCE) && s.texture != 0) {
      // `tex` ends with the block, so the next stage needs this copy.
      out += "    bump = tex;\n";
    }
    // A stage that writes `temp` leaves `current` as it was for the stages after it.
    out += s.resultTemp ? "    temp = result;\n" : "    current = result;\n";
    out += "  }\n";
  }
  // With no enabled stage this is the diffuse colour.
  out += "  oColor = current;\n";
  if (key.specularAdd) out += "  oColor.rgb = clamp(oColor.rgb + specular.rgb, 0.0, 1.0);\n";
  if (key.fog != 0) {
    if (key.fog == 1) {
      out += "  float fog = vFog;\n";
    } else {
      // gl_FragCoord.w holds 1/w, so its reciprocal is the eye distance.
      out += std::string("  float d = ") + (key.fogFromW ? "1.0 / gl_FragCoord.w" : "gl_FragCoord.z") + ";\n";
      out += "  vec4 f = ffFogColor[1];\n";
      // Undoes the 1 added in PixelKey. In `f`, x is the start, y the end and z the density.
      // Linear fog from 10 to 50 at distance 20 gives (50 - 20) / 40 = 0.75. The default is the
      // squared exponential.
      switch (key.fog - 1) {
        case FOG_LINEAR:
          out += "  float fog = (f.y - d) / (f.y - f.x);\n";
          break;
        case FOG_EXP:
          out += "  float fog = exp(-d * f.z);\n";
          break;
        default:
          out += "  float fog = exp(-(d * f.z) * (d * f.z));\n";
          break;
      }
    }
    // A factor of 1 keeps the colour and 0 gives pure fog. The clamp handles distances before the
    // start or past the end, and alpha is not fogged.
    out += "  oColor.rgb = mix(ffFogColor[0].rgb, oColor.rgb, clamp(fog, 0.0, 1.0));\n";
  }
  out += "}\n";
  return out;
}

}  // namespace D3D9::Gl
