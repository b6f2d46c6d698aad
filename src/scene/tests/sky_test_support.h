// What the sky tests share: a game folder in memory with a small sky dome
// (a half sphere of radius 1 over a band just below its horizon, drawn with
// the material kind "sky" from the material file beside it), pictures of
// one colour and an environment cube map of one colour.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "render/tests/image_files.h"
#include "testsupport/io/memory_storage.h"
#include "view/tests/ply_writer.h"

namespace SceneTests {

// A memory file under the resource name ("/texture/a.tga").
inline void PutResource(const std::string& name, std::string bytes) {
  IoTests::PutMemoryFile("resource" + name, std::move(bytes));
}

// A 2 x 2 picture of one ARGB colour.
inline std::string PictureOfColour(uint32_t argb) {
  std::string pixels;
  for (int i = 0; i < 4; ++i) RenderTests::PutLong(pixels, argb);
  return RenderTests::MakeTga(2, 2, 2, 32, 0x28, pixels);
}

// A 4 x 4 cube map of 32-bit pixels, every face of one ARGB colour.
inline std::string CubeOfColour(uint32_t argb) {
  std::string file = RenderTests::MakeDds(4, 4, 1, 0);
  file.resize(4 + 124);
  // caps: complex; caps2: a cube map with all six faces.
  for (int i = 0; i < 4; ++i) file[4 + 104 + i] = static_cast<char>(0x1008u >> (8 * i));
  for (int i = 0; i < 4; ++i) file[4 + 108 + i] = static_cast<char>(0xFE00u >> (8 * i));
  for (int texel = 0; texel < 6 * 16; ++texel) RenderTests::PutLong(file, argb);
  return file;
}

// The dome: rings from 0.1 rad below the horizon to the top, each vertex with
// its position, an inward normal and texture coordinates; the material file
// "sky.mtl" beside it (named relative to the dome's folder) shows the picture
// "clouds" of that folder.
inline std::string DomePly() {
  constexpr int kRings = 6;
  constexpr int kSegments = 16;
  ViewTests::ePlyWriter w;
  // Position, normal and one set of texture coordinates; the part reads its
  // material file and is never culled.
  constexpr uint32_t kFormat = 0x112;
  const uint32_t triangles = kRings * kSegments * 2;
  w.Bounds(-1, -1, -0.1f, 1, 1, 1).Mesh(kFormat, 0, triangles, 0x401).Str("sky.mtl");
  w.Vert((kRings + 1) * (kSegments + 1), 32, 0);
  for (int ring = 0; ring <= kRings; ++ring) {
    const float elevation = -0.1f + (std::numbers::pi_v<float> / 2 + 0.1f) * static_cast<float>(ring) / kRings;
    for (int segment = 0; segment <= kSegments; ++segment) {
      const float azimuth = 2.0f * std::numbers::pi_v<float> * static_cast<float>(segment) / kSegments;
      const float x = std::cos(elevation) * std::cos(azimuth);
      const float y = std::cos(elevation) * std::sin(azimuth);
      const float z = std::sin(elevation);
      w.Position(x, y, z).F32(-x).F32(-y).F32(-z);
      w.F32(static_cast<float>(segment) / kSegments).F32(static_cast<float>(ring) / kRings);
    }
  }
  w.Tag("INDX").U32(triangles * 3);
  for (int ring = 0; ring < kRings; ++ring) {
    for (int segment = 0; segment < kSegments; ++segment) {
      const uint32_t a = static_cast<uint32_t>(ring * (kSegments + 1) + segment);
      const uint32_t b = a + kSegments + 1;
      for (const uint32_t index : {a, a + 1, b, b, a + 1, b + 1}) w.U16(index);
    }
  }
  return w.Bytes();
}

// The dome with its material file and its own picture in the given colour.
inline void PutDome(uint32_t ownColour) {
  PutResource("/interface/scene/sky/sky.ply", DomePly());
  PutResource("/interface/scene/sky/sky.mtl", "{material sky {Diffuse \"clouds\"} {Blend NONE}}");
  PutResource("/interface/scene/sky/clouds.tga", PictureOfColour(ownColour));
}

}  // namespace SceneTests
