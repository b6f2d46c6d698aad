// The uniform values of the fixed-function bodies. Lighting runs in camera
// space, so the world matrices arrive multiplied by the view, the lights'
// positions and directions moved into camera space.
#include <bit>
#include <cmath>
#include <string>

#include "platform/d3d9/gl/gl_fixed_function.h"
#include "platform/d3d9/gl/gl_fixed_key_queries.h"
#include "platform/d3d9/matrix.h"
#include "platform/d3d9/state_bits.h"

namespace D3D9::Gl {

namespace {

// For row vectors a normal transforms by the inverse transpose of the upper
// 3 x 3 part; the rows of that matrix, each with w = 0.
eMatrix NormalMatrix(const eMatrix& matrix) {
  eMatrix upper = matrix;
  for (int i = 0; i < 3; ++i) upper.m[i][3] = upper.m[3][i] = 0.0f;
  upper.m[3][3] = 1.0f;
  const eMatrix inverse = Inverse(upper);
  eMatrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) r.m[i][j] = inverse.m[j][i];
  }
  return r;
}

void PushRows(std::vector<float>& out, const eMatrix& matrix) {
  for (const auto& row : matrix.m) out.insert(out.end(), row, row + 4);
}

void PushColour(std::vector<float>& out, const eColorValue& c) { out.insert(out.end(), {c.r, c.g, c.b, c.a}); }

// An ARGB word as red, green, blue, alpha from 0 to 1.
void PushArgb(std::vector<float>& out, uint32_t argb) {
  out.insert(out.end(),
             {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
              static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f});
}

void PushVertexUniforms(std::vector<eUniformValue>& out, const eFixedVertexKey& key, const eDeviceStates& states) {
  const auto& rs = states.renderStates;
  if (key.pretransformed) {
    const eViewport& v = states.viewport;
    out.push_back({"ffViewport",
                   {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.width),
                    static_cast<float>(v.height), v.minZ, v.maxZ, 0.0f, 0.0f}});
  } else {
    const eMatrix& view = states.transforms[TS_VIEW];
    const uint32_t count = WorldMatrixCount(key);
    eUniformValue worldView{"ffWorldView", {}};
    eUniformValue normals{"ffNormalMatrix", {}};
    const bool eyeNormal = NeedsEyeNormal(key);
    for (uint32_t i = 0; i < count; ++i) {
      const eMatrix matrix = Multiply(states.transforms[TS_WORLDMATRIX(i)], view);
      PushRows(worldView.vec4s, matrix);
      if (eyeNormal) PushRows(normals.vec4s, NormalMatrix(matrix));
    }
    out.push_back(std::move(worldView));
    if (eyeNormal) out.push_back(std::move(normals));
    eUniformValue projection{"ffProjection", {}};
    PushRows(projection.vec4s, states.transforms[TS_PROJECTION]);
    out.push_back(std::move(projection));

    if (key.lighting) {
      const eMaterial& m = states.material;
      eUniformValue material{"ffMaterial", {}};
      PushColour(material.vec4s, m.diffuse);
      PushColour(material.vec4s, m.ambient);
      PushColour(material.vec4s, m.specular);
      PushColour(material.vec4s, m.emissive);
      material.vec4s.insert(material.vec4s.end(), {m.power, 0.0f, 0.0f, 0.0f});
      out.push_back(std::move(material));
      eUniformValue ambient{"ffAmbient", {}};
      PushArgb(ambient.vec4s, rs[RS_AMBIENT]);
      out.push_back(std::move(ambient));

      eUniformValue lights{"ffLights", {}};
      for (uint32_t i = 0; i < MAX_LIGHTS; ++i) {
        const eLight& l = states.lights[i];
        if (!states.lightsOn[i] || l.type < LIGHT_POINT || l.type > LIGHT_DIRECTIONAL) continue;
        PushColour(lights.vec4s, l.diffuse);
        PushColour(lights.vec4s, l.specular);
        PushColour(lights.vec4s, l.ambient);
        const eVector& p = l.position;
        const eVector& d = l.direction;
        for (int j = 0; j < 4; ++j) {  // position * view
          lights.vec4s.push_back(p.x * view.m[0][j] + p.y * view.m[1][j] + p.z * view.m[2][j] + view.m[3][j]);
        }
        for (int j = 0; j < 3; ++j) {  // direction * view, without the translation
          lights.vec4s.push_back(d.x * view.m[0][j] + d.y * view.m[1][j] + d.z * view.m[2][j]);
        }
        lights.vec4s.push_back(0.0f);
        lights.vec4s.insert(lights.vec4s.end(), {l.range, l.falloff, l.attenuation0, l.attenuation1});
        lights.vec4s.insert(lights.vec4s.end(),
                            {l.attenuation2, std::cos(l.theta * 0.5f), std::cos(l.phi * 0.5f), 0.0f});
      }
      if (!lights.vec4s.empty()) out.push_back(std::move(lights));
    }
    if (key.fog) {
      out.push_back({"ffFog", {FloatOf(rs[RS_FOGSTART]), FloatOf(rs[RS_FOGEND]), FloatOf(rs[RS_FOGDENSITY]), 0.0f}});
    }
  }
  for (uint32_t n = 0; n < MAX_TEXTURE_STAGES; ++n) {
    if ((key.texCoords & (1u << n)) != 0 && key.texCoord[n].transform) {
      eUniformValue matrix{"ffTexMatrix" + std::to_string(n), {}};
      PushRows(matrix.vec4s, states.transforms[TS_TEXTURE0 + n]);
      out.push_back(std::move(matrix));
    }
  }
}

void PushPixelUniforms(std::vector<eUniformValue>& out, const eFixedPixelKey& key, const eDeviceStates& states) {
  const auto& rs = states.renderStates;
  if (PixelUsesTextureFactor(key)) {
    eUniformValue factor{"ffTextureFactor", {}};
    PushArgb(factor.vec4s, rs[RS_TEXTUREFACTOR]);
    out.push_back(std::move(factor));
  }
  if (PixelReads(key, TA_CONSTANT)) {
    eUniformValue constants{"ffStageConstant", {}};
    for (uint32_t n = 0; n < MAX_TEXTURE_STAGES; ++n) PushArgb(constants.vec4s, states.stageStates[n][TSS_CONSTANT]);
    out.push_back(std::move(constants));
  }
  if (PixelUsesBump(key)) {
    eUniformValue bump{"ffBumpEnv", {}};
    for (uint32_t n = 0; n < MAX_TEXTURE_STAGES; ++n) {
      const auto& s = states.stageStates[n];
      bump.vec4s.insert(bump.vec4s.end(), {FloatOf(s[TSS_BUMPENVMAT00]), FloatOf(s[TSS_BUMPENVMAT01]),
                                           FloatOf(s[TSS_BUMPENVMAT10]), FloatOf(s[TSS_BUMPENVMAT11]),
                                           FloatOf(s[TSS_BUMPENVLSCALE]), FloatOf(s[TSS_BUMPENVLOFFSET]), 0.0f, 0.0f});
    }
    out.push_back(std::move(bump));
  }
  if (key.fog != 0) {
    eUniformValue fog{"ffFogColor", {}};
    PushArgb(fog.vec4s, rs[RS_FOGCOLOR]);
    fog.vec4s.insert(fog.vec4s.end(),
                     {FloatOf(rs[RS_FOGSTART]), FloatOf(rs[RS_FOGEND]), FloatOf(rs[RS_FOGDENSITY]), 0.0f});
    out.push_back(std::move(fog));
  }
}

}  // namespace

std::vector<eUniformValue> FixedFunctionUniforms(const eFixedFunctionKey& key, const eDeviceStates& states) {
  std::vector<eUniformValue> out;
  if (key.vertex.used) PushVertexUniforms(out, key.vertex, states);
  if (key.pixel.used) PushPixelUniforms(out, key.pixel, states);
  return out;
}

}  // namespace D3D9::Gl
