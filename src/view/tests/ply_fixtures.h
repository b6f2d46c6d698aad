// The ".ply" fixtures of the mesh tests, each made by the writer: a good
// triangle pair and one file per refusal. The fuzz target's seeds are the
// same files, kept in tests/data/ply (mesh_file_tests.cpp checks that they
// match and rewrites them with KESTRAND_WRITE_FIXTURES=1).
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "ply_writer.h"

namespace ViewTests {

struct ePlyFixture {
  const char* name;
  std::string bytes;
  const char* refusal;  // the fatal message, or null for a file that loads
};

constexpr uint32_t kFormatXyz = 0x002;
constexpr uint32_t kFormatXyzNormal = 0x012;

// Two triangles (0, 1, 2), (2, 1, 3) over four position-and-normal vertices.
inline ePlyWriter TrianglePair() {
  ePlyWriter w;
  w.Bounds(0, 0, 0, 1, 1, 0).Mesh(kFormatXyzNormal, 0, 2, 0x1).Vert(4, 24, 0);
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& c : corners) w.Position(c[0], c[1], 0).F32(0).F32(0).F32(1);
  w.Indices({0, 1, 2, 2, 1, 3});
  return w;
}

// A cube from -1 to 1 drawn lit on both sides: four vertices with the
// face's normal per face, two triangles per face.
inline ePlyWriter LitCube() {
  ePlyWriter w;
  w.Bounds(-1, -1, -1, 1, 1, 1).Mesh(kFormatXyzNormal, 0, 12, 0x5).Vert(24, 24, 0);
  for (int axis = 0; axis < 3; ++axis) {
    for (const float side : {1.0f, -1.0f}) {
      // The face's corners: the two other axes at -1 and 1.
      const int u = (axis + 1) % 3;
      const int v = (axis + 2) % 3;
      for (const float a : {-1.0f, 1.0f}) {
        for (const float b : {-1.0f, 1.0f}) {
          float p[3];
          float n[3] = {0, 0, 0};
          p[axis] = side;
          p[u] = a;
          p[v] = b;
          n[axis] = side;
          w.Position(p[0], p[1], p[2]).F32(n[0]).F32(n[1]).F32(n[2]);
        }
      }
    }
  }
  w.Tag("INDX").U32(36);
  for (uint32_t face = 0; face < 6; ++face) {
    for (const uint32_t corner : {0u, 1u, 2u, 2u, 1u, 3u}) w.U16(face * 4 + corner);
  }
  return w;
}

inline std::vector<ePlyFixture> PlyFixtures() {
  constexpr const char* kInvalid = "Invalid chunk in .PLY file!";
  constexpr const char* kBones = "Too many skin bones in .PLY file!";
  std::vector<ePlyFixture> fixtures;
  fixtures.push_back({"triangle_pair.ply", TrianglePair().Bytes(), nullptr});
  fixtures.push_back({"lit_cube.ply", LitCube().Bytes(), nullptr});
  fixtures.push_back({"empty.ply", ePlyWriter().Bytes(), nullptr});
  fixtures.push_back({"unknown_tag.ply", ePlyWriter().Tag("JUNK").U32(0).Bytes(), kInvalid});
  fixtures.push_back({"palette_over_25.ply", ePlyWriter().Mesh(kFormatXyz, 0, 0, 0x800).U8(26).Bytes(), kInvalid});
  fixtures.push_back({"stride_below_format.ply",
                      ePlyWriter().Mesh(kFormatXyzNormal, 0, 1, 0).Vert(1, 12, 0).Position(0, 0, 0).Bytes(), kInvalid});
  fixtures.push_back({"vert_before_mesh.ply", ePlyWriter().Vert(1, 12, 0).Position(0, 0, 0).Bytes(), kInvalid});
  fixtures.push_back(
      {"vertices_beyond_data.ply", ePlyWriter().Mesh(kFormatXyz, 0, 0, 0).Vert(1000, 12, 0).Bytes(), kInvalid});
  auto triangle = [](uint32_t first) {
    ePlyWriter w;
    w.Mesh(kFormatXyz, first, 1, 0).Vert(3, 12, 0).Position(0, 0, 0).Position(1, 0, 0).Position(0, 1, 0);
    return w;
  };
  fixtures.push_back({"index_beyond_vertices.ply", triangle(0).Indices({0, 1, 3}).Bytes(), kInvalid});
  fixtures.push_back({"range_beyond_indices.ply", triangle(1).Indices({0, 1, 2}).Bytes(), kInvalid});
  fixtures.push_back({"mesh_after_vert.ply", triangle(0).Mesh(0x152, 0, 1, 0).Bytes(), kInvalid});
  fixtures.push_back({"skin_beyond_data.ply", ePlyWriter().Tag("SKIN").U32(1000).Str("root").Bytes(), kInvalid});
  fixtures.push_back({"truncated_bounds.ply", ePlyWriter().Tag("BNDS").F32(1).Bytes(), kInvalid});
  // Bounds that are no numbers (a NaN corner, an infinite one).
  fixtures.push_back({"nan_bounds.ply",
                      TrianglePair().Bounds(0, 0, std::numeric_limits<float>::quiet_NaN(), 1, 1, 0).Bytes(), kInvalid});
  fixtures.push_back({"infinite_bounds.ply",
                      ePlyWriter().Bounds(0, 0, 0, std::numeric_limits<float>::infinity(), 1, 0).Bytes(), kInvalid});
  fixtures.push_back({"indices_beyond_data.ply", ePlyWriter().Tag("INDX").U32(50).U16(0).Bytes(), kInvalid});
  {
    // Skinned without a palette: 25 skin bones do not fit beside the world
    // matrix.
    ePlyWriter w;
    w.Tag("SKIN").U32(25);
    for (int i = 0; i < 25; ++i) w.Str("b" + std::to_string(i));
    w.Mesh(kFormatXyz, 0, 1, 0x10).Vert(3, 12, 0).Position(0, 0, 0).Position(1, 0, 0).Position(0, 1, 0);
    fixtures.push_back({"skin_over_24.ply", w.Indices({0, 1, 2}).Bytes(), kBones});
  }
  {
    ePlyWriter w;
    w.Tag("SKIN").U32(2).Str("a").Str("b");
    w.Mesh(kFormatXyz, 0, 1, 0x810).U8(1).U8(3).Vert(3, 12, 0).Position(0, 0, 0).Position(1, 0, 0).Position(0, 1, 0);
    fixtures.push_back({"palette_beyond_skin.ply", w.Indices({0, 1, 2}).Bytes(), kBones});
  }
  return fixtures;
}

}  // namespace ViewTests
