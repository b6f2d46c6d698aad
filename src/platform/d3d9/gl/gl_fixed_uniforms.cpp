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
  // The fourth row and column are cleared and the corner set to 1 so that the 4 x 4 inverse is
  // just the inverse of the 3 x 3 part. With the translation left in, it would leak into the
  // inverse's last row.
  eMatrix upper = matrix;
  for (int i = 0; i < 3; ++i) upper.m[i][3] = upper.m[3][i] = 0.0f;
  upper.m[3][3] = 1.0f;
  const eMatrix inverse = Inverse(upper);
  eMatrix r;
  for (int i = 0; i < 3; ++i) {
    // The swapped indices do the transpose. Under a scale of 2 along x the entry is 0.5, which
    // keeps normals perpendicular to stretched surfaces; their length is not restored here, but by
    // the shader when the key asks for it.
    for (int j = 0; j < 3; ++j) r.m[i][j] = inverse.m[j][i];
  }
  return r;
}

// Indexed by stage, and spelled exactly as the vertex body declares them. As literals they can be
// handed to Start without building a string for each draw.
constexpr const char* kTexMatrixNames[MAX_TEXTURE_STAGES] = {"ffTexMatrix0", "ffTexMatrix1", "ffTexMatrix2",
                                                             "ffTexMatrix3", "ffTexMatrix4", "ffTexMatrix5",
                                                             "ffTexMatrix6", "ffTexMatrix7"};

// Hands out the entries of a value list in turn, reusing their memory.
class eUniformWriter {
 public:
  explicit eUniformWriter(std::vector<eUniformValue>& values) : values_(values) {}
  // The returned reference points into an element of the list, so it holds only until the next
  // Start, which may grow the list and move its elements. Fill one entry completely before
  // starting another.
  std::vector<float>& Start(const char* name) {
    if (count_ == values_.size()) values_.emplace_back();
    eUniformValue& value = values_[count_++];
    value.name = name;
    // Clearing keeps the capacity, so a list passed in again for the next draw seldom allocates.
    value.vec4s.clear();
    return value.vec4s;
  }
  // The entry started last is not wanted after all.
  void Drop() { --count_; }
  // Entries past this count may remain in the list from an earlier, longer fill or from a Drop;
  // they are stale and must not be uploaded.
  size_t Count() const { return count_; }

 private:
  std::vector<eUniformValue>& values_;
  size_t count_ = 0;
};

void PushRows(std::vector<float>& out, const eMatrix& matrix) {
  // Sixteen floats, row after row, which is four vec4s in the order the shader's ffTimes weights
  // them.
  for (const auto& row : matrix.m) out.insert(out.end(), row, row + 4);
}

void PushColour(std::vector<float>& out, const eColorValue& c) { out.insert(out.end(), {c.r, c.g, c.b, c.a}); }

// An ARGB word as red, green, blue, alpha from 0 to 1.
void PushArgb(std::vector<float>& out, uint32_t argb) {
  // The word keeps alpha in its top byte while a vec4 wants it last: 0x80FF0000 becomes 1, 0, 0
  // and 128 / 255, about 0.502.
  out.insert(out.end(),
             {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
              static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f});
}

// Each condition here has a twin in FixedFunctionVertexBody, which declares the uniforms. Names,
// array sizes and the order of the vec4s have to be changed in both places together.
void PushVertexUniforms(eUniformWriter& out, const eFixedVertexKey& key, const eDeviceStates& states) {
  const auto& rs = states.renderStates;
  if (key.pretransformed) {
    const eViewport& v = states.viewport;
    out.Start("ffViewport")
        .assign({static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.width),
                 static_cast<float>(v.height), v.minZ, v.maxZ, 0.0f, 0.0f});
  } else {
    const eMatrix& view = states.transforms[TS_VIEW];
    const uint32_t count = WorldMatrixCount(key);
    const bool eyeNormal = NeedsEyeNormal(key);
    std::vector<float>& worldView = out.Start("ffWorldView");
    for (uint32_t i = 0; i < count; ++i) {
      // World first, then view, since vectors are rows multiplied from the left. Matrix i fills
      // vec4s 4i to 4i + 3, the layout the shader's base index counts on.
      PushRows(worldView, Multiply(states.transforms[TS_WORLDMATRIX(i)], view));
    }
    if (eyeNormal) {
      std::vector<float>& normals = out.Start("ffNormalMatrix");
      for (uint32_t i = 0; i < count; ++i) {
        PushRows(normals, NormalMatrix(Multiply(states.transforms[TS_WORLDMATRIX(i)], view)));
      }
    }
    PushRows(out.Start("ffProjection"), states.transforms[TS_PROJECTION]);

    if (key.lighting) {
      const eMaterial& m = states.material;
      std::vector<float>& material = out.Start("ffMaterial");
      PushColour(material, m.diffuse);
      PushColour(material, m.ambient);
      PushColour(material, m.specular);
      PushColour(material, m.emissive);
      // The power is the x of the fifth vec4, read in the shader as ffMaterial[4].x; the zeros
      // only fill up the vec4.
      material.insert(material.end(), {m.power, 0.0f, 0.0f, 0.0f});
      PushArgb(out.Start("ffAmbient"), rs[RS_AMBIENT]);

      std::vector<float>& lights = out.Start("ffLights");
      for (uint32_t i = 0; i < MAX_LIGHTS; ++i) {
        const eLight& l = states.lights[i];
        // A skipped light leaves no gap: with lights 0 and 2 on, light 2 takes vec4s 7 to 13. The
        // key's light list has to name the same lights in the same order, or the shader would
        // apply one light's equation to another's values.
        if (!states.lightsOn[i] || l.type < LIGHT_POINT || l.type > LIGHT_DIRECTIONAL) continue;
        PushColour(lights, l.diffuse);
        PushColour(lights, l.specular);
        PushColour(lights, l.ambient);
        const eVector& p = l.position;
        const eVector& d = l.direction;
        for (int j = 0; j < 4; ++j) {  // position * view
          lights.push_back(p.x * view.m[0][j] + p.y * view.m[1][j] + p.z * view.m[2][j] + view.m[3][j]);
        }
        for (int j = 0; j < 3; ++j) {  // direction * view, without the translation
          lights.push_back(d.x * view.m[0][j] + d.y * view.m[1][j] + d.z * view.m[2][j]);
        }
        lights.push_back(0.0f);
        // Seven vec4s make up a light. This sixth one is what WriteLight reads as r: range,
        // falloff and the constant and linear attenuation.
        lights.insert(lights.end(), {l.range, l.falloff, l.attenuation0, l.attenuation1});
        // Theta and phi are full cone angles, so they are halved before the cosine. A phi of 90
        // degrees gives cos 45, about 0.707, which the shader compares directly with the cosine of
        // the angle off the axis.
        lights.insert(lights.end(), {l.attenuation2, std::cos(l.theta * 0.5f), std::cos(l.phi * 0.5f), 0.0f});
      }
      // With no light on, the shader declares no ffLights, so the empty entry is taken back and
      // its slot goes to the next Start.
      if (lights.empty()) out.Drop();
    }
    if (key.fog) {
      // Direct3D hands these states over as the bits of a float in an integer word, so they go
      // through FloatOf. A numeric cast would turn 1.0, stored as 0x3F800000, into 1065353216.
      out.Start("ffFog").assign({FloatOf(rs[RS_FOGSTART]), FloatOf(rs[RS_FOGEND]), FloatOf(rs[RS_FOGDENSITY]), 0.0f});
    }
  }
  for (uint32_t n = 0; n < MAX_TEXTURE_STAGES; ++n) {
    // Outside the branch above, because texture matrices are applied to pretransformed vertices as
    // well.
    if ((key.texCoords & (1u << n)) != 0 && key.texCoord[n].transform) {
      PushRows(out.Start(kTexMatrixNames[n]), states.transforms[TS_TEXTURE0 + n]);
    }
  }
}

void PushPixelUniforms(eUniformWriter& out, const eFixedPixelKey& key, const eDeviceStates& states) {
  const auto& rs = states.renderStates;
  if (PixelUsesTextureFactor(key)) {
    PushArgb(out.Start("ffTextureFactor"), rs[RS_TEXTUREFACTOR]);
  }
  if (PixelReads(key, TA_CONSTANT)) {
    std::vector<float>& constants = out.Start("ffStageConstant");
    // Every stage is written, used or not, so that the stage number is the index into the array.
    for (uint32_t n = 0; n < MAX_TEXTURE_STAGES; ++n) PushArgb(constants, states.stageStates[n][TSS_CONSTANT]);
  }
  if (PixelUsesBump(key)) {
    std::vector<float>& bump = out.Start("ffBumpEnv");
    for (uint32_t n = 0; n < MAX_TEXTURE_STAGES; ++n) {
      const auto& s = states.stageStates[n];
      // Two vec4s per stage, so stage n sits at 2n (the matrix) and 2n + 1 (luminance scale and
      // offset).
      bump.insert(bump.end(), {FloatOf(s[TSS_BUMPENVMAT00]), FloatOf(s[TSS_BUMPENVMAT01]), FloatOf(s[TSS_BUMPENVMAT10]),
                               FloatOf(s[TSS_BUMPENVMAT11]), FloatOf(s[TSS_BUMPENVLSCALE]),
                               FloatOf(s[TSS_BUMPENVLOFFSET]), 0.0f, 0.0f});
    }
  }
  if (key.fog != 0) {
    std::vector<float>& fog = out.Start("ffFogColor");
    PushArgb(fog, rs[RS_FOGCOLOR]);
    fog.insert(fog.end(), {FloatOf(rs[RS_FOGSTART]), FloatOf(rs[RS_FOGEND]), FloatOf(rs[RS_FOGDENSITY]), 0.0f});
  }
}

}  // namespace

size_t FixedFunctionUniforms(const eFixedFunctionKey& key, const eDeviceStates& states,
                             std::vector<eUniformValue>& values) {
  eUniformWriter out(values);
  if (key.vertex.used) PushVertexUniforms(out, key.vertex, states);
  if (key.pixel.used) PushPixelUniforms(out, key.pixel, states);
  return out.Count();
}

std::vector<eUniformValue> FixedFunctionUniforms(const eFixedFunctionKey& key, const eDeviceStates& states) {
  std::vector<eUniformValue> values;
  // The argument is worked out first and fills the list; the resize then cuts off an entry that
  // was dropped at the end.
  values.resize(FixedFunctionUniforms(key, states, values));
  return values;
}

}  // namespace D3D9::Gl
