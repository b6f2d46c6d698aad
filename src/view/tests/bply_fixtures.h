// Big-mesh (".ply" with the magic "BPLY") fixtures of the big mesh tests,
// each made by the writer: a map file, a snapshot, an old two-set file, and
// one file per refusal. The BPLY fuzz target's seeds are the same files,
// kept in tests/data/bply (big_mesh_file_tests.cpp checks that they match and
// rewrites them with KESTRAND_WRITE_FIXTURES=1). Terrain builds a big mesh in
// code for the grid and cell tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "io/buffer_stream.h"
#include "ply_writer.h"
#include "view/big_mesh/big_mesh.h"

namespace ViewTests {

// Position, normal, diffuse colour, one texture coordinate set: 36 bytes.
constexpr uint32_t kBigFormat = 0x152;
constexpr uint32_t kBigStride = 36;

inline ePlyWriter& BigVertex(ePlyWriter& w, float x, float y, float z, float u = 0, float v = 0) {
  w.Position(x, y, z).F32(0).F32(0).F32(1).U32(0xFF808080).F32(u).F32(v);
  return w;
}

// A big mesh's VERT header: the count and the stride as a whole word.
inline ePlyWriter& BigVert(ePlyWriter& w, uint32_t count, uint32_t stride = kBigStride) {
  return w.Tag("VERT").U32(count).U32(stride);
}

inline ePlyWriter& Ind4(ePlyWriter& w, std::initializer_list<uint32_t> indices) {
  w.Tag("IND4").U32(static_cast<uint32_t>(indices.size()));
  for (const uint32_t index : indices) w.U32(index);
  return w;
}

// The grid chunk of a snapshot.
inline ePlyWriter& InfG(ePlyWriter& w, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        std::initializer_list<uint16_t> words) {
  w.Tag("InfG").U32(static_cast<uint32_t>(x0)).U32(static_cast<uint32_t>(y0));
  w.U32(static_cast<uint32_t>(x1)).U32(static_cast<uint32_t>(y1)).F32(0).F32(0);
  w.U32(static_cast<uint32_t>(words.size()));
  for (const uint16_t word : words) w.U16(word);
  return w;
}

// Two faces (0, 1, 2) and (2, 1, 3) of one sub-mesh over a square from
// (0, 0) to (300, 300): both centroids lie in cell (0, 0), and the grid
// spans cells 0 and 1 in x and y. Without the index chunk.
inline ePlyWriter BigSquare(uint32_t first = 0, uint32_t faces = 2) {
  ePlyWriter w("BPLY");
  w.Bounds(0, 0, 0, 300, 300, 10).Mesh(kBigFormat, first, faces, 0).Str("");
  BigVert(w, 4);
  BigVertex(w, 0, 0, 0, 0, 0);
  BigVertex(w, 300, 0, 5, 1, 0);
  BigVertex(w, 0, 300, 5, 0, 1);
  BigVertex(w, 300, 300, 10, 1, 1);
  return w;
}

struct eBplyFixture {
  const char* name;
  std::string bytes;
  const char* refusal;  // the fatal message, or null for a file that loads
};

inline std::vector<eBplyFixture> BplyFixtures() {
  constexpr const char* kInvalid = "Invalid chunk in .PLY file!";
  std::vector<eBplyFixture> fixtures;
  auto add = [&](const char* name, const ePlyWriter& w, const char* refusal) {
    fixtures.push_back({name, w.Bytes(), refusal});
  };
  {
    ePlyWriter w = BigSquare();
    add("square.ply", Ind4(w, {0, 1, 2, 2, 1, 3}), nullptr);
  }
  {
    ePlyWriter w = BigSquare();
    Ind4(w, {0, 1, 2, 2, 1, 3});
    add("square_snapshot.ply", InfG(w, 0, 0, 2, 2, {0, 0x8000}), nullptr);
  }
  {
    // An old file: two texture-coordinate sets, 16-bit indices and the basis
    // with its 24 trailing bytes.
    ePlyWriter w("BPLY");
    w.Mesh(0x252, 0, 1, 0).Str("a").Str("b");
    w.Tag("BASS");
    for (int i = 0; i < 18; ++i) w.F32(i < 6 ? 1.0f : 0.0f);
    BigVert(w, 3, 44);
    for (int v = 0; v < 3; ++v) {
      BigVertex(w, static_cast<float>(v % 2) * 10, static_cast<float>(v / 2) * 10, 0, 0.5f, 0.25f).F32(7).F32(8);
    }
    add("two_sets.ply", w.Tag("INDX").U32(3).U16(0).U16(1).U16(2), nullptr);
  }
  add("unknown_tag.ply", ePlyWriter("BPLY").Tag("JUNK").U32(0), kInvalid);
  {
    ePlyWriter w = BigSquare();
    add("index_beyond_vertices.ply", Ind4(w, {0, 1, 2, 2, 1, 4}), kInvalid);
  }
  {
    ePlyWriter w = BigSquare(1, 2);
    add("range_beyond_indices.ply", Ind4(w, {0, 1, 2, 2, 1, 3}), kInvalid);
  }
  {
    ePlyWriter w("BPLY");
    add("vertices_beyond_data.ply", BigVert(w, 1000).U32(0), kInvalid);
  }
  {
    ePlyWriter w = BigSquare();
    add("indices_beyond_data.ply", w.Tag("IND4").U32(0x40000000).U32(0), kInvalid);
  }
  {
    ePlyWriter w("BPLY");
    add("stride_too_large.ply", BigVert(w, 1, 0x10000000).U32(0), kInvalid);
  }
  {
    ePlyWriter w("BPLY");
    add("stride_below_position.ply", BigVert(w, 1, 8).U32(0).U32(0), kInvalid);
  }
  {
    ePlyWriter w("BPLY");
    w.Mesh(kBigFormat, 0, 1, 0).Str("");
    BigVert(w, 3, 12).Position(0, 0, 0).Position(1, 0, 0).Position(0, 1, 0);
    add("stride_below_format.ply", Ind4(w, {0, 1, 2}), kInvalid);
  }
  {
    ePlyWriter w = BigSquare();
    Ind4(w, {0, 1, 2, 2, 1, 3});
    add("mesh_after_vert.ply", w.Mesh(kBigFormat, 0, 0, 0).Str(""), kInvalid);
  }
  {
    ePlyWriter w("BPLY");
    w.Mesh(kBigFormat, 0, 1, 0).Str("");
    BigVert(w, 3);
    BigVertex(w, 0, 0, 0);
    BigVertex(w, 1, 0, 0);
    BigVertex(w, 0, std::numeric_limits<float>::quiet_NaN(), 0);
    add("nan_position.ply", Ind4(w, {0, 1, 2}), kInvalid);
  }
  {
    // 4097 cells of 256 units from the first vertex to the last.
    ePlyWriter w("BPLY");
    w.Mesh(kBigFormat, 0, 1, 0).Str("");
    BigVert(w, 3);
    BigVertex(w, 0, 0, 0);
    BigVertex(w, 4096 * 256, 0, 0);
    BigVertex(w, 0, 1, 0);
    add("grid_too_large.ply", Ind4(w, {0, 1, 2}), kInvalid);
  }
  {
    // Vertices 4095 cells apart both ways and not one face: a grid of 16.7
    // million cells for nothing.
    ePlyWriter w("BPLY");
    w.Mesh(kBigFormat, 0, 0, 0).Str("");
    BigVert(w, 2);
    BigVertex(w, 0, 0, 0);
    BigVertex(w, 4095 * 256, 4095 * 256, 0);
    add("grid_beyond_faces.ply", Ind4(w, {}), kInvalid);
  }
  {
    // A snapshot of nothing with the largest grid range.
    ePlyWriter w("BPLY");
    add("snapshot_grid_without_faces.ply", InfG(w, 0, 0, 4096, 4096, {}), kInvalid);
  }
  auto snapshot = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::initializer_list<uint16_t> words) {
    ePlyWriter w = BigSquare();
    Ind4(w, {0, 1, 2, 2, 1, 3});
    return InfG(w, x0, y0, x1, y1, words);
  };
  add("grid_inverted.ply", snapshot(2, 0, 0, 2, {0, 0}), kInvalid);
  add("grid_over_4096.ply", snapshot(0, 0, 4097, 1, {0, 0}), kInvalid);
  add("grid_word_count.ply", snapshot(0, 0, 2, 2, {0}), kInvalid);
  add("grid_word_submesh.ply", snapshot(0, 0, 2, 2, {0, 1}), kInvalid);
  add("grid_face_outside.ply", snapshot(1, 1, 2, 2, {0, 0}), kInvalid);
  // Two faces in a grid of 16.7 million cells.
  add("grid_beyond_snapshot_faces.ply", snapshot(0, 0, 4096, 4096, {0, 0}), kInvalid);
  {
    ePlyWriter w = BigSquare();
    Ind4(w, {0, 1, 2, 2, 1, 3});
    add("grid_words_beyond_data.ply", w.Tag("InfG").U32(0).U32(0).U32(1).U32(1).F32(0).F32(0).U32(5000).U16(0),
        kInvalid);
  }
  return fixtures;
}

// Loads a big mesh file's bytes: the magic checked and skipped, then the
// chunk stream from a strict stream.
inline tRef<eBigMesh> LoadBigMesh(const std::string& bytes) {
  std::string copy = bytes;
  IO::eBufferStream stream(copy.data(), static_cast<int32_t>(copy.size()));
  stream.SetFlags(IO::eStream::Strict);
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  if (copy.compare(0, 4, "BPLY") != 0) ADD_FAILURE() << "not a big mesh file";
  stream.Skip(4);
  mesh->LoadPly(stream);
  return mesh;
}

// A terrain of columns x rows squares of `step` units from the origin, two
// faces per square, heights from `height` (x, y), in one sub-mesh of the
// default format; its grid built.
template <class Height>
tRef<eBigMesh> Terrain(int columns, int rows, float step, Height height) {
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  mesh->stride = static_cast<int32_t>(kBigStride);
  mesh->fvf = kBigFormat;
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  sub.info->format = kBigFormat;
  sub.info->flags = eMultiMesh::SubRead;  // as every sub-mesh read from a file
  mesh->AddSubMesh(sub);
  mesh->AddVertices((columns + 1) * (rows + 1));
  for (int y = 0; y <= rows; ++y) {
    for (int x = 0; x <= columns; ++x) {
      const float p[3] = {x * step, y * step, height(x * step, y * step)};
      const uint32_t v = static_cast<uint32_t>(y * (columns + 1) + x);
      std::memcpy(mesh->vertexCopy.data() + v * kBigStride, p, sizeof p);
    }
  }
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      const uint32_t a = static_cast<uint32_t>(y * (columns + 1) + x);
      const uint32_t b = a + 1;
      const uint32_t c = a + static_cast<uint32_t>(columns + 1);
      const uint32_t d = c + 1;
      for (const uint32_t v : {a, b, c, c, b, d}) mesh->indexList.push_back(v);
    }
  }
  mesh->indexCount = static_cast<int32_t>(mesh->indexList.size());
  mesh->subMeshes[0].info->triangleCount = mesh->GetFaceCount();
  mesh->BuildGrid();
  return mesh;
}

inline tRef<eBigMesh> FlatTerrain(int columns, int rows, float step) {
  return Terrain(columns, rows, step, [](float, float) { return 0.0f; });
}

}  // namespace ViewTests
