// The vertex stage of the fixed-function pipeline: transforms in camera
// space (row vectors times row-major matrices, each matrix passed as four
// vec4 rows), the lighting equation of the platform, generated and
// transformed texture coordinates and vertex fog.
#include <string>

#include "platform/d3d9/gl/gl_fixed_function.h"
#include "platform/d3d9/gl/gl_fixed_key_queries.h"

namespace D3D9::Gl {

namespace {

// p times the matrix whose rows start at `array[base]`.
std::string Times(const std::string& p, const std::string& array, const std::string& base) {
  // FF_TIMES is a macro that repeats the base four times, so the base should be a plain index
  // expression without side effects.
  return "FF_TIMES(" + p + ", " + array + ", " + base + ")";
}

// Appends one light's share to the sums ambient, diffuse and specular, which the body must already
// have declared along with eye, toViewer and, for a lit normal, normal. The light's type is
// settled while the text is written, so the shader has no branch on it. The braces let each light
// reuse the same local names.
void WriteLight(std::string& out, const eFixedVertexKey& key, uint32_t index) {
  // Must agree with the seven vec4s per light that PushVertexUniforms packs: light 1's position,
  // at offset 3, is ffLights[10].
  auto at = [&](uint32_t offset) { return "ffLights[" + std::to_string(index * 7 + offset) + "]"; };
  const uint32_t type = key.lights[index];
  out += "  {\n";
  if (type == LIGHT_DIRECTIONAL) {
    // The stored direction runs from the light into the scene, so it is negated to point towards
    // the light. Range and attenuation play no part for this type.
    out += "    vec3 toLight = -normalize(" + at(4) + ".xyz);\n";
    out += "    float atten = 1.0;\n";
  } else {
    out += "    vec3 toLight = " + at(3) + ".xyz - eye.xyz;\n";
    out += "    float d = length(toLight);\n";
    // A vertex exactly at the light has no direction to it; a fixed one avoids dividing by zero.
    out += "    toLight = d > 0.0 ? toLight / d : vec3(0.0, 0.0, -1.0);\n";
    out += "    vec4 r = " + at(5) + ";\n";
    // Beyond the range the light gives nothing. Inside it, attenuations of 1, 0 and 0.25 at a
    // distance of 2 give 1 / (1 + 0 + 1) = 0.5. The lower bound covers three zero attenuations.
    out += "    float atten = d <= r.x ? 1.0 / max(r.z + r.w * d + " + at(6) + ".x * d * d, 1e-20) : 0.0;\n";
    if (type == LIGHT_SPOT) {
      out += "    float rho = dot(normalize(" + at(4) + ".xyz), -toLight);\n";
      out += "    float cosTheta = " + at(6) + ".y, cosPhi = " + at(6) + ".z;\n";
      out += "    float spot = rho > cosTheta ? 1.0 : rho <= cosPhi ? 0.0\n";
      // Between the two cones the light fades by the falloff power: with cosines 0.9 and 0.5, a
      // rho of 0.7 is halfway and a falloff of 1 gives 0.5. The bounds keep equal cones from
      // dividing by zero and pow from a negative base.
      out += "        : pow(max((rho - cosPhi) / max(cosTheta - cosPhi, 1e-6), 0.0), r.y);\n";
      out += "    atten *= spot;\n";
    }
  }
  // Added before the normal is looked at, so a light's ambient part also reaches faces turned away
  // and vertices without a normal.
  out += "    ambient += atten * " + at(2) + ".rgb;\n";
  if (key.normal) {
    out += "    float nDotL = dot(normal, toLight);\n";
    out += "    if (nDotL > 0.0) {\n";
    out += "      diffuse += atten * nDotL * " + at(0) + ".rgb;\n";
    if (key.specularLight) {
      out += "      vec3 h = normalize(toViewer + toLight);\n";
      out += "      float nDotH = max(dot(normal, h), 0.0);\n";
      // pow is undefined in GLSL for a base of 0 with an exponent of 0, hence the test in front of
      // it. The material's specular colour is multiplied in later, once for the sum of all lights.
      out += "      specular += atten * (nDotH > 0.0 ? pow(nDotH, ffMaterial[4].x) : 0.0) * " + at(1) + ".rgb;\n";
    }
    out += "    }\n";
  }
  out += "  }\n";
}

std::string MaterialSource(uint8_t source, const char* material) {
  // Nothing here checks that the vertex has the colour; the key must name a vertex source only
  // where the attribute has a sensible value.
  if (source == 1) return "aColor0";
  if (source == 2) return "aColor1";
  return material;
}

}  // namespace

std::string FixedFunctionVertexBody(const eFixedFunctionKey& fullKey) {
  const eFixedVertexKey& key = fullKey.vertex;
  if (!key.used) return {};
  std::string out;
  // Flat shading holds only for the two colours; fog and texture coordinates are still
  // interpolated.
  const char* flat = key.flat ? "flat " : "";
  out += std::string(flat) + "VARYING vec4 vDiffuse;\n";
  out += std::string(flat) + "VARYING vec4 vSpecular;\n";
  out += "VARYING float vFog;\n";
  for (uint32_t n = 0; n < MAX_TEXTURE_STAGES; ++n) {
    if ((key.texCoords & (1u << n)) != 0) out += "VARYING vec4 vTexCoord" + std::to_string(n) + ";\n";
  }

  const bool eyeNormal = !key.pretransformed && NeedsEyeNormal(key);
  const uint32_t lights = LightCount(key);
  if (key.pretransformed) {
    out += "uniform vec4 ffViewport[2];\n";
  } else {
    // Four vec4 rows per matrix. The count comes from the same WorldMatrixCount query that fills
    // the values, so declaration and upload keep the same length.
    out += "uniform vec4 ffWorldView[" + std::to_string(4 * WorldMatrixCount(key)) + "];\n";
    out += "uniform vec4 ffProjection[4];\n";
    if (eyeNormal) out += "uniform vec4 ffNormalMatrix[" + std::to_string(4 * WorldMatrixCount(key)) + "];\n";
    if (key.lighting) {
      out += "uniform vec4 ffMaterial[5];\n";
      out += "uniform vec4 ffAmbient[1];\n";
      if (lights > 0) out += "uniform vec4 ffLights[" + std::to_string(7 * lights) + "];\n";
    }
    if (key.fog) out += "uniform vec4 ffFog[1];\n";
  }
  for (uint32_t n = 0; n < MAX_TEXTURE_STAGES; ++n) {
    if ((key.texCoords & (1u << n)) != 0 && key.texCoord[n].transform) {
      out += "uniform vec4 ffTexMatrix" + std::to_string(n) + "[4];\n";
    }
  }
  // A row vector times a matrix is the sum of its rows weighted by the components, so the matrices
  // can be uploaded as they lie in memory, without a transpose.
  out +=
      "vec4 ffTimes(vec4 p, vec4 r0, vec4 r1, vec4 r2, vec4 r3) { return p.x * r0 + p.y * r1 + p.z * r2 + p.w * r3; "
      "}\n";
  out += "#define FF_TIMES(p, m, b) ffTimes(p, m[b], m[(b) + 1], m[(b) + 2], m[(b) + 3])\n";

  out += "void main() {\n";
  out += "  vec4 p = aPosition;\n";
  if (key.pretransformed) {
    // Screen coordinates back through the viewport; 1/w restores w so the
    // interpolation stays perspective-correct.
    out += "  float w = p.w != 0.0 ? 1.0 / p.w : 1.0;\n";
    out += "  vec4 vp = ffViewport[0];\n";
    out += "  float range = ffViewport[1].y - ffViewport[1].x;\n";
    out += "  float z = range != 0.0 ? (p.z - ffViewport[1].x) / range : p.z;\n";
    // In a 640 x 480 viewport at the origin, the point (320, 120) becomes (0, 0.5). Y is flipped
    // because screen rows count downwards. Multiplying by w on the next line cancels the division
    // the hardware does afterwards.
    out += "  vec2 ndc = vec2((p.x - vp.x) / vp.z * 2.0 - 1.0, 1.0 - (p.y - vp.y) / vp.w * 2.0);\n";
    out += "  gl_Position = vec4(ndc * w, z * w, w);\n";
  } else {
    // Camera-space position (and normal), blended over the world matrices.
    if (key.blendMatrices == 0) {
      out += "  vec4 eye = " + Times("p", "ffWorldView", "0") + ";\n";
      if (eyeNormal) out += "  vec3 normal = " + Times("vec4(aNormal.xyz, 0.0)", "ffNormalMatrix", "0") + ".xyz;\n";
    } else {
      out += "  vec4 eye = vec4(0.0);\n";
      if (eyeNormal) out += "  vec3 normal = vec3(0.0);\n";
      out += "  float rest = 1.0;\n";
      for (uint32_t i = 0; i < key.blendMatrices; ++i) {
        const bool last = i + 1 == key.blendMatrices;
        std::string weight;
        if (last) {
          // The last matrix takes whatever the others left, so the weights add up to 1: 0.5 and
          // 0.3 leave 0.2 for a third.
          weight = "rest";
        } else if (i < key.blendWeights) {
          weight = "aBlendWeight[" + std::to_string(i) + "]";
        } else {
          // A weight the vertex does not supply counts as 0, which also leaves the rest unchanged
          // for the last matrix.
          weight = "0.0";
        }
        std::string base;
        if (key.indexed) {
          // Indices fetched as normalised bytes arrive as 0 to 1 and are scaled back. Adding 0.5
          // before the cut to int rounds, so a 3 that comes back as 2.9999 does not become 2. The
          // clamp keeps the index inside the palette array.
          const std::string index = key.indicesNormalised ? "aBlendIndices[" + std::to_string(i) + "] * 255.0"
                                                          : "aBlendIndices[" + std::to_string(i) + "]";
          base = "4 * clamp(int(" + index + " + 0.5), 0, " + std::to_string(FIXED_PALETTE_MATRICES - 1) + ")";
        } else {
          base = std::to_string(4 * i);
        }
        // A block per matrix lets weight and b be declared anew each time; eye, normal and rest
        // live outside it because they accumulate.
        out += "  {\n    float weight = " + weight + ";\n    int b = " + base + ";\n";
        out += "    eye += weight * " + Times("p", "ffWorldView", "b") + ";\n";
        if (eyeNormal)
          out += "    normal += weight * " + Times("vec4(aNormal.xyz, 0.0)", "ffNormalMatrix", "b") + ".xyz;\n";
        if (!last) out += "    rest -= weight;\n";
        out += "  }\n";
      }
    }
    // Comes after the blending, as a weighted sum of unit normals is generally shorter than 1. A
    // zero normal is left alone, since normalising it is undefined.
    if (eyeNormal && key.normalizeNormals) out += "  normal = length(normal) > 0.0 ? normalize(normal) : normal;\n";
    out += "  gl_Position = ffTimes(eye, ffProjection[0], ffProjection[1], ffProjection[2], ffProjection[3]);\n";
    if (key.localViewer) {
      // The camera is the origin of this space, so the way to the viewer is the negated position.
      // Without a local viewer it is the same for all vertices, against the view axis.
      out += "  vec3 toViewer = length(eye.xyz) > 0.0 ? -normalize(eye.xyz) : vec3(0.0, 0.0, -1.0);\n";
    } else {
      out += "  vec3 toViewer = vec3(0.0, 0.0, -1.0);\n";
    }
  }

  // Colours.
  if (key.lighting && !key.pretransformed) {
    out += "  vec4 mDiffuse = " + MaterialSource(key.diffuseSource, "ffMaterial[0]") + ";\n";
    out += "  vec4 mAmbient = " + MaterialSource(key.ambientSource, "ffMaterial[1]") + ";\n";
    out += "  vec4 mSpecular = " + MaterialSource(key.specularSource, "ffMaterial[2]") + ";\n";
    out += "  vec4 mEmissive = " + MaterialSource(key.emissiveSource, "ffMaterial[3]") + ";\n";
    out += "  vec3 ambient = vec3(0.0), diffuse = vec3(0.0), specular = vec3(0.0);\n";
    for (uint32_t i = 0; i < lights; ++i) WriteLight(out, key, i);
    // The material's ambient colour scales the scene's ambient light and the lights' ambient sum
    // together. Alpha comes from the diffuse source alone and takes no part in the lighting.
    out +=
        "  vDiffuse = vec4(clamp(mEmissive.rgb + mAmbient.rgb * (ffAmbient[0].rgb + ambient) + mDiffuse.rgb * diffuse,"
        " 0.0, 1.0), clamp(mDiffuse.a, 0.0, 1.0));\n";
    if (key.specularLight) {
      out += "  vSpecular = vec4(clamp(mSpecular.rgb * specular, 0.0, 1.0), clamp(mSpecular.a, 0.0, 1.0));\n";
    } else {
      // Even without specular light the alpha of the vertex's second colour is kept, because that
      // is where a vertex's own fog factor travels.
      out += "  vSpecular = vec4(0.0, 0.0, 0.0, " + std::string(key.specular ? "aColor1.a" : "1.0") + ");\n";
    }
  } else {
    // Vertices without a diffuse colour are white, without a specular one black.
    out += std::string("  vDiffuse = ") + (key.diffuse ? "aColor0" : "vec4(1.0)") + ";\n";
    out += std::string("  vSpecular = ") + (key.specular ? "aColor1" : "vec4(0.0, 0.0, 0.0, 1.0)") + ";\n";
  }

  // Fog: computed from the camera-space depth (or distance), else carried
  // in the specular alpha.
  if (key.fog && !key.pretransformed) {
    out += std::string("  float fogDistance = ") + (key.rangeFog ? "length(eye.xyz)" : "abs(eye.z)") + ";\n";
    if (key.fog == FOG_LINEAR) {
      // 1 means no fog: with start 10 and end 50, a distance of 20 gives 30 / 40 = 0.75. Distances
      // outside the two are caught by the clamp below.
      out += "  float fog = (ffFog[0].y - fogDistance) / (ffFog[0].y - ffFog[0].x);\n";
    } else if (key.fog == FOG_EXP) {
      out += "  float fog = exp(-fogDistance * ffFog[0].z);\n";
    } else {
      // The squared exponential, used for any fog mode that is neither linear nor plain
      // exponential.
      out += "  float fog = exp(-(fogDistance * ffFog[0].z) * (fogDistance * ffFog[0].z));\n";
    }
    out += "  vFog = clamp(fog, 0.0, 1.0);\n";
  } else {
    out += std::string("  vFog = ") + (key.specular ? "aColor1.a" : "1.0") + ";\n";
  }

  // Texture coordinates, one set per stage.
  for (uint32_t n = 0; n < MAX_TEXTURE_STAGES; ++n) {
    if ((key.texCoords & (1u << n)) == 0) continue;
    const eFixedTexCoordKey& tc = key.texCoord[n];
    std::string value;
    switch (tc.generate) {
      case 1:
        value = "vec4(normal, 1.0)";
        break;
      case 2:
        value = "vec4(eye.xyz, 1.0)";
        break;
      case 3:
      case 4:
        // reflect expects the vector travelling to the surface, so the way to the viewer is
        // negated. The stage number in the name keeps two generating stages from declaring the
        // same variable.
        out += "  vec3 reflected" + std::to_string(n) + " = reflect(-toViewer, normal);\n";
        if (tc.generate == 3) {
          value = "vec4(reflected" + std::to_string(n) + ", 1.0)";
        } else {
          const std::string r = "reflected" + std::to_string(n);
          // Sphere mapping: a reflection of (0, 0, 1) gives m = 2 * sqrt(4) = 4 and lands at the
          // centre of the map, (0.5, 0.5).
          out += "  float m" + std::to_string(n) + " = 2.0 * sqrt(" + r + ".x * " + r + ".x + " + r + ".y * " + r +
                 ".y + (" + r + ".z + 1.0) * (" + r + ".z + 1.0));\n";
          value = "vec4(" + r + ".x / m" + std::to_string(n) + " + 0.5, " + r + ".y / m" + std::to_string(n) +
                  " + 0.5, 0.0, 1.0)";
        }
        break;
      default: {
        // The first missing component is 1, so a matrix's translation row
        // applies to coordinates of any size.
        const std::string a = "aTexCoord" + std::to_string(tc.source);
        switch (tc.inputSize) {
          case 1:
            value = "vec4(" + a + ".x, 1.0, 0.0, 0.0)";
            break;
          case 2:
            // The matrix's third row is then added unscaled, so u becomes u * m00 + v * m10 + m20.
            value = "vec4(" + a + ".xy, 1.0, 0.0)";
            break;
          case 3:
            value = "vec4(" + a + ".xyz, 1.0)";
            break;
          case 4:
            value = a;
            break;
          default:
            // No usable input counts as u and v of 0, with the 1 still in third place for the
            // matrix.
            value = "vec4(0.0, 0.0, 1.0, 0.0)";
            break;
        }
      }
    }
    if (tc.transform) {
      const std::string m = "ffTexMatrix" + std::to_string(n);
      value = "ffTimes(" + value + ", " + m + "[0], " + m + "[1], " + m + "[2], " + m + "[3])";
    }
    out += "  vTexCoord" + std::to_string(n) + " = " + value + ";\n";
  }
  out += "}\n";
  return out;
}

}  // namespace D3D9::Gl
