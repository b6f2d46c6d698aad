#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <sstream>

#include "bply_fixtures.h"
#include "io/file_stream.h"
#include "io/memory_stream.h"
#include "render/image/bitmap.h"
#include "render/material/material.h"
#include "render/tests/image_files.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/temp_folder.h"
#include "view/big_mesh/big_mesh.h"

namespace {

class eBigMeshFileTest : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    RenderTests::eImageTest::SetUp();
    Put("/texture/common/checker.dds", RenderTests::MakeDds(4, 4, 1, 0));
  }

  static std::string Bytes(const IO::eMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<size_t>(stream.GetLength()));
  }
  static std::string MapFile(const eBigMesh& mesh) {
    IO::eMemoryStream stream;
    mesh.WriteBody(stream);
    return Bytes(stream);
  }
  static std::string Snapshot(const eBigMesh& mesh) {
    IO::eMemoryStream stream;
    mesh.WriteSnapshot(stream);
    return Bytes(stream);
  }
  static std::vector<uint32_t> FaceCounts(const eBigMesh& mesh) {
    std::vector<uint32_t> counts;
    for (const eMultiMesh::eSubMesh& sub : mesh.subMeshes) counts.push_back(sub.info->triangleCount);
    return counts;
  }
  static void RemoveFace(eBigMesh& mesh, uint32_t face) {
    Vec3 triangle[3];
    mesh.GetTriangle(face, triangle);
    mesh.grid.RemoveFace(triangle, face);
  }
};

TEST_F(eBigMeshFileTest, EveryFixtureLoadsOrIsRefusedWithItsMessage) {
  for (const ViewTests::eBplyFixture& fixture : ViewTests::BplyFixtures()) {
    if (fixture.refusal) {
      EXPECT_EQ(CoreTests::FatalMessage([&] { ViewTests::LoadBigMesh(fixture.bytes); }), fixture.refusal)
          << fixture.name;
    } else {
      EXPECT_NO_THROW(ViewTests::LoadBigMesh(fixture.bytes)->BuildGrid()) << fixture.name;
    }
  }
}

// A height that is no number or infinite is refused at any vertex, a
// finite one of any size is not, and neither is anything the vertex holds
// after its position (here its normal).
TEST_F(eBigMeshFileTest, EveryPositionMustBeFiniteWhateverFollowsIt) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const auto square = [](int vertex, float height, float normal) {
    ViewTests::ePlyWriter w("BPLY");
    w.Bounds(0, 0, 0, 300, 300, 10).Mesh(ViewTests::kBigFormat, 0, 2, 0).Str("");
    ViewTests::BigVert(w, 4);
    for (int v = 0; v < 4; ++v) {
      w.Position(static_cast<float>(v % 2) * 300, static_cast<float>(v / 2) * 300, v == vertex ? height : 1.0f);
      w.F32(v == vertex ? normal : 0.0f).F32(0).F32(1).U32(0xFF808080).F32(0).F32(0);
    }
    return ViewTests::Ind4(w, {0, 1, 2, 2, 1, 3}).Bytes();
  };
  for (int vertex = 0; vertex < 4; ++vertex) {
    for (const float height : {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf}) {
      EXPECT_EQ(CoreTests::FatalMessage([&] { ViewTests::LoadBigMesh(square(vertex, height, 0.0f)); }),
                "Invalid chunk in .PLY file!")
          << "vertex " << vertex << ", height " << height;
    }
    for (const float height : {3.4e38f, -3.4e38f, 1e-45f, -0.0f}) {
      for (const float normal : {0.0f, kInf, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_NO_THROW(ViewTests::LoadBigMesh(square(vertex, height, normal))->BuildGrid())
            << "vertex " << vertex << ", height " << height << ", normal " << normal;
      }
    }
  }
}

// An index that names no vertex is refused wherever it stands in the list.
TEST_F(eBigMeshFileTest, AnIndexPastTheLastVertexIsRefusedAnywhereInTheList) {
  for (size_t at = 0; at < 9; ++at) {
    for (const uint32_t past : {4u, 5u, 0x80000000u, 0xFFFFFFFFu}) {
      ViewTests::ePlyWriter w = ViewTests::BigSquare(0, 3);
      uint32_t indices[9] = {0, 1, 2, 2, 1, 3, 3, 1, 0};
      indices[at] = past;
      w.Tag("IND4").U32(9);
      for (const uint32_t index : indices) w.U32(index);
      EXPECT_EQ(CoreTests::FatalMessage([&] { ViewTests::LoadBigMesh(w.Bytes()); }), "Invalid chunk in .PLY file!")
          << "index " << past << " at " << at;
    }
  }
}

// The checks at the end of a file take what reading its vertices and
// indices found on the way; they refuse exactly the files the checks over
// the whole mesh refuse. Random meshes of a few faces, now and then with an
// index past the last vertex, a position that is no finite number (at any
// vertex, on any axis) or one cell more than a grid spans, the positions
// otherwise awkward (zeros of either sign, the smallest floats, many equal,
// a cell's edge); the trouble often at the first or last vertex or index,
// or at the vertex the reader's first window cuts.
TEST_F(eBigMeshFileTest, FilesAreRefusedForTheirIndicesPositionsAndExtentWhereverTheyLie) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float awkward[] = {0.0f, -0.0f, 1e-45f, -1e-45f, 256.0f, 255.99998f, 7.0f, 7.0f, 7.0f};
  const float unfinite[] = {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf};
  const float reach[] = {4096.0f * 256.0f - 0.125f, 4096.0f * 256.0f, -1.0f, -0.0f};
  std::mt19937 random(8585);
  std::uniform_real_distribution<float> anywhere(0.0f, 1000.0f);
  size_t refused = 0;
  for (int round = 0; round < 600; ++round) {
    const auto vertexCount = static_cast<uint32_t>(3 + random() % 900);
    const auto faces = static_cast<uint32_t>(1 + random() % 40);
    std::vector<Vec3> positions(vertexCount);
    for (Vec3& p : positions) {
      const auto pick = [&] { return random() % 3 == 0 ? awkward[random() % std::size(awkward)] : anywhere(random); };
      p = Vec3(pick(), pick(), pick());
    }
    std::vector<uint32_t> indices(3 * size_t{faces});
    for (uint32_t& index : indices) index = static_cast<uint32_t>(random() % vertexCount);
    // Where trouble lies: the first or the last, the vertex across the
    // first 16 KB of the copy, or anywhere.
    const auto at = [&](size_t count, size_t across) {
      const size_t where[] = {0, count - 1, std::min(across, count - 1), random() % count, random() % count};
      return where[random() % std::size(where)];
    };
    bool refuse = false;
    const uint32_t trouble = static_cast<uint32_t>(random() % 4);
    if (trouble == 1) {
      indices[at(indices.size(), 0)] = vertexCount + static_cast<uint32_t>(random() % 3);
      refuse = true;
    } else if (trouble == 2) {
      float* axes = &positions[at(vertexCount, 16384 / ViewTests::kBigStride)].x;
      axes[random() % 3] = unfinite[random() % std::size(unfinite)];
      refuse = true;
    } else if (trouble == 3) {
      // From 0 to the far edge, or one below 0 as well: 4096 cells, or 4097.
      positions[random() % vertexCount].x = 0.0f;
      const float far = reach[random() % 2];
      positions[random() % vertexCount].x = far;
      const float near = reach[2 + random() % 2];
      positions[random() % vertexCount].x = near;
      // Refused beyond 4096 cells along an axis, or beyond 64 cells a face
      // (65,536 cells at least) in all.
      const auto cells = [&](float Vec3::*axis) {
        float low = positions[0].*axis;
        float high = low;
        for (const Vec3& p : positions) {
          low = std::min(low, p.*axis);
          high = std::max(high, p.*axis);
        }
        return std::floor(double{high} / 256.0) - std::floor(double{low} / 256.0) + 1.0;
      };
      const double width = cells(&Vec3::x);
      const double height = cells(&Vec3::y);
      refuse = width > 4096.0 || height > 4096.0 || width * height > std::max(65536.0, 64.0 * faces);
    }
    ViewTests::ePlyWriter w("BPLY");
    w.Bounds(0, 0, 0, 1, 1, 1).Mesh(ViewTests::kBigFormat, 0, faces, 0).Str("");
    ViewTests::BigVert(w, vertexCount);
    for (const Vec3& p : positions) ViewTests::BigVertex(w, p.x, p.y, p.z);
    w.Tag("IND4").U32(static_cast<uint32_t>(indices.size()));
    for (const uint32_t index : indices) w.U32(index);
    if (refuse) {
      EXPECT_EQ(CoreTests::FatalMessage([&] { ViewTests::LoadBigMesh(w.Bytes()); }), "Invalid chunk in .PLY file!")
          << "round " << round << ", trouble " << trouble;
    } else {
      EXPECT_NO_THROW(ViewTests::LoadBigMesh(w.Bytes())) << "round " << round << ", trouble " << trouble;
    }
    refused += refuse;
  }
  EXPECT_GT(refused, 250u);
}

// A mesh file read from disk, whose vertices and indices go from the file
// straight into the mesh, loads as the same bytes read from memory: the
// same geometry, grid and face words after them, and the same refusals.
// Random terrains from one square to hundreds of kilobytes of vertices and
// indices (across the blocks read at once and the file's own window), as
// map files and as snapshots (whose grid follows the indices), now and then
// with a height that is no number at the first or last vertex, at the vertex
// a block cuts, or anywhere.
TEST_F(eBigMeshFileTest, AFileOnDiskLoadsAsItsBytesInMemory) {
  const TestSupport::eTempFolder folder;
  std::mt19937 random(8586);
  std::uniform_real_distribution<float> height(-50.0f, 50.0f);
  const auto fromDisk = [&](const std::string& path) {
    IO::eFileStream stream(path, IO::eStream::ModeRead | IO::eStream::Strict);
    stream.Skip(4);
    tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
    mesh->LoadPly(stream);
    EXPECT_EQ(stream.GetPosition(), stream.GetLength());
    return mesh;
  };
  size_t refused = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const int columns = round < 3 ? 1 + round : 1 + static_cast<int>(random() % 140);
    const int rows = round < 3 ? 1 : 1 + static_cast<int>(random() % 140);
    const tRef<eBigMesh> mesh =
        ViewTests::Terrain(columns, rows, 10.0f, [&](float, float) { return height(random); });
    if (mesh->GetFaceCount() > 3 && random() % 2) RemoveFace(*mesh, static_cast<uint32_t>(random() % 3));
    const bool snapshot = random() % 2 == 0;
    std::string bytes = snapshot ? Snapshot(*mesh) : MapFile(*mesh);
    if (random() % 4 == 0) {
      const size_t vertices = bytes.find("VERT") + 12;
      const size_t count = mesh->vertexCopy.size() / ViewTests::kBigStride;
      const size_t across = 65536 / ViewTests::kBigStride;
      const size_t where[] = {0, count - 1, std::min(across, count - 1), random() % count};
      const float nan = std::numeric_limits<float>::quiet_NaN();
      std::memcpy(&bytes[vertices + where[random() % 4] * ViewTests::kBigStride + 4 * (random() % 3)], &nan, 4);
    }
    const std::string path = folder.Write("mesh" + std::to_string(round) + ".ply", bytes);
    const std::string inMemory = CoreTests::RaisedMessage([&] { ViewTests::LoadBigMesh(bytes); });
    EXPECT_EQ(CoreTests::RaisedMessage([&] { fromDisk(path); }), inMemory);
    if (inMemory != "<nothing raised>") {
      ++refused;
      continue;
    }
    const tRef<eBigMesh> want = ViewTests::LoadBigMesh(bytes);
    const tRef<eBigMesh> got = fromDisk(path);
    EXPECT_EQ(got->vertexCount, want->vertexCount);
    EXPECT_EQ(got->stride, want->stride);
    EXPECT_TRUE(got->vertexCopy == want->vertexCopy);
    EXPECT_TRUE(got->indexList == want->indexList);
    EXPECT_TRUE(got->grid.faceWords == want->grid.faceWords);
    EXPECT_EQ(got->grid.faceWords.empty(), !snapshot);
    EXPECT_EQ(std::tie(got->grid.x0, got->grid.y0, got->grid.x1, got->grid.y1),
              std::tie(want->grid.x0, want->grid.y0, want->grid.x1, want->grid.y1));
    EXPECT_EQ(FaceCounts(*got), FaceCounts(*want));
  }
  EXPECT_GT(refused, 5u);
}

// A grid built from the box that reading the vertices found is the grid
// built from a pass over them, bit for bit: random meshes whose positions
// are often awkward (zeros of either sign, the smallest floats, many equal,
// a cell's edge), the extremes at the first or last vertex or anywhere, in
// strides of 36 to 44 bytes; and the fixtures that load, among them one
// whose second texture set went after the read found the box.
TEST_F(eBigMeshFileTest, TheGridOfAReadMeshTakesTheBoxTheReadFound) {
  const auto bits = [](const Box3& box) {
    std::string out(sizeof box, '\0');
    std::memcpy(out.data(), &box, sizeof box);
    return out;
  };
  const auto same = [&bits](const std::string& bytes) {
    const tRef<eBigMesh> read = ViewTests::LoadBigMesh(bytes);
    const tRef<eBigMesh> passed = ViewTests::LoadBigMesh(bytes);
    read->BuildReadGrid();
    passed->BuildGrid();
    ASSERT_EQ(bits(read->bounds), bits(passed->bounds));
    EXPECT_EQ(std::tie(read->grid.x0, read->grid.y0, read->grid.x1, read->grid.y1),
              std::tie(passed->grid.x0, passed->grid.y0, passed->grid.x1, passed->grid.y1));
    EXPECT_EQ(bits(Box3(Vec3(read->grid.zMin, read->grid.zMax, 0), Vec3())),
              bits(Box3(Vec3(passed->grid.zMin, passed->grid.zMax, 0), Vec3())));
    ASSERT_EQ(read->grid.cells.size(), passed->grid.cells.size());
    for (size_t i = 0; i < read->grid.cells.size(); ++i) {
      ASSERT_EQ(bits(read->grid.cells[i].box), bits(passed->grid.cells[i].box)) << "cell " << i;
      ASSERT_TRUE(read->grid.cells[i].faces == passed->grid.cells[i].faces) << "cell " << i;
    }
  };
  const float awkward[] = {0.0f, -0.0f, 1e-45f, -1e-45f, 256.0f, 255.99998f, -3.0f, 7.0f, 7.0f};
  std::mt19937 random(8587);
  std::uniform_real_distribution<float> anywhere(-2000.0f, 2000.0f);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    const auto vertexCount = static_cast<uint32_t>(1 + random() % 600);
    const auto faces = static_cast<uint32_t>(1 + random() % 40);
    const uint32_t stride = ViewTests::kBigStride + 4 * static_cast<uint32_t>(random() % 3);
    ViewTests::ePlyWriter w("BPLY");
    w.Bounds(0, 0, 0, 1, 1, 1).Mesh(ViewTests::kBigFormat, 0, faces, 0).Str("");
    ViewTests::BigVert(w, vertexCount, stride);
    const uint32_t extreme = random() % 3 == 0 ? 0 : random() % 2 == 0 ? vertexCount - 1 : random() % vertexCount;
    for (uint32_t v = 0; v < vertexCount; ++v) {
      const auto pick = [&] { return random() % 3 == 0 ? awkward[random() % std::size(awkward)] : anywhere(random); };
      const float far = v == extreme ? 8.0f : 1.0f;
      const float x = pick() * far;
      const float y = pick() * far;
      w.Position(x, y, pick() * far);
      for (uint32_t rest = 12; rest < stride; rest += 4) w.F32(static_cast<float>(rest));
    }
    w.Tag("IND4").U32(3 * faces);
    for (uint32_t i = 0; i < 3 * faces; ++i) w.U32(static_cast<uint32_t>(random() % vertexCount));
    same(w.Bytes());
  }
  for (const ViewTests::eBplyFixture& fixture : ViewTests::BplyFixtures()) {
    SCOPED_TRACE(fixture.name);
    if (!fixture.refusal) same(fixture.bytes);
  }
}

TEST_F(eBigMeshFileTest, TheSeedFilesAreTheWritersFixtures) {
  const bool rewrite = std::getenv("KESTRAND_WRITE_FIXTURES") != nullptr;
  for (const ViewTests::eBplyFixture& fixture : ViewTests::BplyFixtures()) {
    const std::string path = std::string(KESTRAND_TEST_DATA) + "/bply/" + fixture.name;
    if (rewrite) std::ofstream(path, std::ios::binary) << fixture.bytes;
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), fixture.bytes) << fixture.name;
  }
}

TEST_F(eBigMeshFileTest, AMapFileHasItsChunksInOrderAndReadsBackToTheSameBytes) {
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(3, 2, 100);
  mesh->basis.edge1 = Vec2(1, 0);
  mesh->basis.edge2 = Vec2(0, 1);
  mesh->basis.texEdge1 = Vec2(0.5f, 0);
  const std::string file = MapFile(*mesh);

  // "BPLY", "BNDS" (24 bytes), "MESH" (16 + a one-byte empty name), "BAS2"
  // (48), "VERT" (8 + 12 x 36), "IND4" (4 + 36 x 4).
  std::vector<std::pair<std::string, size_t>> chunks = {{"BPLY", 0},  {"BNDS", 24},          {"MESH", 17},
                                                        {"BAS2", 48}, {"VERT", 8 + 12 * 36}, {"IND4", 4 + 36 * 4}};
  size_t at = 0;
  for (const auto& [tag, size] : chunks) {
    ASSERT_LE(at + 4, file.size());
    EXPECT_EQ(file.substr(at, 4), tag);
    at += 4 + size;
  }
  EXPECT_EQ(at, file.size());

  // Written again before its grid is built, as an editor may: the same
  // bytes, nothing dropped.
  const tRef<eBigMesh> read = ViewTests::LoadBigMesh(file);
  EXPECT_EQ(read->basis.edge1.x, 1.0f);
  EXPECT_EQ(read->basis.texEdge1.x, 0.5f);
  EXPECT_EQ(MapFile(*read), file);
}

TEST_F(eBigMeshFileTest, ABasisWithAZeroEdgeIsNotWrittenAndReadsBackZero) {
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(1, 1, 100);
  mesh->basis.edge1 = Vec2(1, 0);  // edge 2 stays zero
  const std::string file = MapFile(*mesh);
  EXPECT_EQ(file.find("BAS2"), std::string::npos);
  CoreTests::eConsoleLines lines({"con_warnings"});
  const tRef<eBigMesh> read = ViewTests::LoadBigMesh(file);
  EXPECT_FALSE(read->basis.HasEdges());
  EXPECT_EQ(read->basis.edge1.x, 0.0f);
  EXPECT_EQ(lines.Count("Invalid mesh basis!"), 0u);
}

TEST_F(eBigMeshFileTest, TheBasisCheckPassesEdgesWhoseSquaredLengthsDifferByOneAtMost) {
  struct eCase {
    Vec2 edge1;
    Vec2 edge2;
    bool aligned;
  };
  const eCase cases[] = {
      {Vec2(1, 1), Vec2(1, 0), false},  // 2 and 1: exactly 1 apart
      {Vec2(3, 4), Vec2(5, 0), false},
      {Vec2(2, 3), Vec2(1, 0), true},  // 13 and 1
  };
  for (const eCase& c : cases) {
    ViewTests::ePlyWriter w = ViewTests::BigSquare();
    ViewTests::Ind4(w, {0, 1, 2, 2, 1, 3});
    w.Tag("BAS2").F32(10).F32(20).F32(c.edge1.x).F32(c.edge1.y).F32(c.edge2.x).F32(c.edge2.y);
    w.F32(0.5f).F32(0.25f).F32(1).F32(2).F32(3).F32(4);
    CoreTests::eConsoleLines lines({"con_warnings"});
    const tRef<eBigMesh> mesh = ViewTests::LoadBigMesh(w.Bytes());
    const eBigMesh::eBasis& b = mesh->basis;
    EXPECT_EQ(lines.Count("Invalid mesh basis!"), c.aligned ? 1u : 0u) << c.edge1.x;
    if (!c.aligned) {
      EXPECT_EQ(b.edge1.x, c.edge1.x);
      EXPECT_EQ(b.edge2.y, c.edge2.y);
      continue;
    }
    // The axis-aligned form keeps the x of edge 1 and turns its y into edge 2.
    EXPECT_EQ(b.origin.x, 10.0f);
    EXPECT_EQ(b.origin.y, 23.0f);
    EXPECT_EQ(b.edge1.x, 2.0f);
    EXPECT_EQ(b.edge1.y, 0.0f);
    EXPECT_EQ(b.edge2.x, 0.0f);
    EXPECT_EQ(b.edge2.y, -3.0f);
    EXPECT_EQ(b.texOrigin.y, 0.25f + 2.0f);
    EXPECT_EQ(b.texEdge1.y, 0.0f);
    EXPECT_EQ(b.texEdge2.y, -2.0f);
  }
}

TEST_F(eBigMeshFileTest, WritingAMapFileDropsDeadGeometryAndMergesSubMeshesWithTheSameTextures) {
  Put("/texture/grass.dds", RenderTests::MakeDds(4, 4, 1, 0));
  Put("/texture/rock.dds", RenderTests::MakeDds(4, 4, 1, 0));
  // Three squares in a row, one sub-mesh each: grass, rock, grass.
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(3, 1, 100);
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  sub.info->format = ViewTests::kBigFormat;
  mesh->subMeshes.clear();
  const char* textures[] = {"/texture/grass", "/texture/rock", "/texture/grass", "/texture/rock"};
  for (const char* texture : textures) {
    sub.material = Render::CreateSimpleMaterial(texture);
    mesh->AddSubMesh(sub);
  }
  for (uint32_t s = 0; s < 3; ++s) {
    mesh->subMeshes[s].info->firstTriangle = 2 * s;
    mesh->subMeshes[s].info->triangleCount = 2;
  }
  ASSERT_EQ(mesh->subMeshes[0].material->GetBitmap(0), mesh->subMeshes[2].material->GetBitmap(0));
  mesh->grid.faceWords.clear();
  mesh->BuildGrid();
  // The rock square loses its second face and the last square both, so the
  // vertices only they used go (3, 6 and 7 of the 2 x 4 lattice).
  RemoveFace(*mesh, 3);
  RemoveFace(*mesh, 4);
  RemoveFace(*mesh, 5);
  ASSERT_EQ(mesh->vertexCount, 8);

  // The positions of every face still drawn, to compare after compaction.
  auto liveTriangles = [](const eBigMesh& m) {
    std::multiset<std::vector<float>> triangles;
    Vec3 t[3];
    for (uint32_t face = 0; face < m.GetFaceCount(); ++face) {
      if (m.grid.faceWords[face] & eBigMesh::FaceRemoved) continue;
      m.GetTriangle(face, t);
      triangles.insert({t[0].x, t[0].y, t[1].x, t[1].y, t[2].x, t[2].y});
    }
    return triangles;
  };
  const auto before = liveTriangles(*mesh);

  const std::string file = MapFile(*mesh);
  // Grass (two faces, the second grass sub-mesh had none left) and rock.
  ASSERT_EQ(mesh->subMeshes.size(), 2u);
  EXPECT_EQ(FaceCounts(*mesh), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(mesh->subMeshes[1].info->firstTriangle, 2u);
  EXPECT_EQ(mesh->vertexCount, 5);
  EXPECT_EQ(mesh->GetFaceCount(), 3u);
  EXPECT_EQ(liveTriangles(*mesh), before);
  EXPECT_EQ(mesh->grid.faceWords, (std::vector<uint16_t>{0, 0, 1}));

  // The file says the same.
  const tRef<eBigMesh> read = ViewTests::LoadBigMesh(file);
  EXPECT_EQ(FaceCounts(*read), (std::vector<uint32_t>{2, 1}));
  EXPECT_EQ(read->vertexCount, 5);
  read->BuildGrid();
  EXPECT_EQ(liveTriangles(*read), before);
}

TEST_F(eBigMeshFileTest, SubMeshesWithFacesAfterMergedOnesKeepTheirOrder) {
  Put("/texture/grass.dds", RenderTests::MakeDds(4, 4, 1, 0));
  Put("/texture/rock.dds", RenderTests::MakeDds(4, 4, 1, 0));
  Put("/texture/sand.dds", RenderTests::MakeDds(4, 4, 1, 0));
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(4, 1, 100);
  mesh->subMeshes.clear();
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  for (const char* texture : {"/texture/grass", "/texture/rock", "/texture/grass", "/texture/sand"}) {
    sub.material = Render::CreateSimpleMaterial(texture);
    mesh->AddSubMesh(sub);
  }
  for (uint32_t s = 0; s < 4; ++s) {
    mesh->subMeshes[s].info->firstTriangle = 2 * s;
    mesh->subMeshes[s].info->triangleCount = 2;
  }
  mesh->grid.faceWords.clear();
  mesh->BuildGrid();
  MapFile(*mesh);
  ASSERT_EQ(mesh->subMeshes.size(), 3u);
  EXPECT_EQ(FaceCounts(*mesh), (std::vector<uint32_t>{4, 2, 2}));
  EXPECT_EQ(mesh->subMeshes[2].material->GetBitmap(0)->GetName(), "/texture/sand");
}

TEST_F(eBigMeshFileTest, WhenEverySubMeshIsEmptyOneRemainsAndTheFileHasNoVertices) {
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(1, 1, 100);
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  mesh->AddSubMesh(sub);
  RemoveFace(*mesh, 0);
  RemoveFace(*mesh, 1);
  const std::string file = MapFile(*mesh);
  ASSERT_EQ(mesh->subMeshes.size(), 1u);
  EXPECT_EQ(mesh->vertexCount, 0);
  EXPECT_TRUE(mesh->grid.cells.empty());
  EXPECT_EQ(mesh->bounds.max.x, 0.0f);
  // "VERT" with count 0 and no vertex bytes, then an empty "IND4".
  const size_t vert = file.find("VERT");
  ASSERT_NE(vert, std::string::npos);
  EXPECT_EQ(file.substr(vert + 4, 4), std::string("\0\0\0\0", 4));
  EXPECT_EQ(file.substr(vert + 12), std::string("IND4\0\0\0\0", 8));
}

TEST_F(eBigMeshFileTest, AnOldTwoSetFileLosesItsSecondSetWithAWarning) {
  CoreTests::eConsoleLines lines({"con_warnings"});
  const tRef<eBigMesh> mesh = ViewTests::LoadBigMesh(ViewTests::BplyFixtures()[2].bytes);
  EXPECT_EQ(lines.Count("BigMesh structure is obsolete. Resave map."), 1u);
  EXPECT_EQ(mesh->fvf, 0x152u);
  EXPECT_EQ(mesh->stride, 36);
  ASSERT_EQ(mesh->vertexCopy.size(), 3u * 36u);
  ASSERT_EQ(mesh->subMeshes.size(), 1u);
  EXPECT_EQ(mesh->subMeshes[0].info->format, 0x152u);
  EXPECT_TRUE(mesh->subMeshes[0].info->flags & eMultiMesh::SubTwoTextures);
  EXPECT_EQ(mesh->indexList, (std::vector<uint32_t>{0, 1, 2}));
  for (size_t v = 0; v < 3; ++v) {
    float uv[2];
    std::memcpy(uv, mesh->vertexCopy.data() + v * 36 + 28, 8);
    EXPECT_EQ(uv[0], 0.5f);
    EXPECT_EQ(uv[1], 0.25f);
  }
  EXPECT_EQ(mesh->GetPosition(1).x, 10.0f);
  // A file without sub-meshes takes the default format.
  EXPECT_EQ(ViewTests::LoadBigMesh(ViewTests::ePlyWriter("BPLY").Bytes())->fvf, 0x152u);
}

TEST_F(eBigMeshFileTest, ASnapshotRestoresEveryFaceWordAndEmptySubMesh) {
  const tRef<eBigMesh> mesh = ViewTests::Terrain(4, 3, 200, [](float x, float y) { return x * 0.01f + y; });
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  sub.info->format = ViewTests::kBigFormat;
  sub.info->flags = eMultiMesh::SubRead;
  mesh->AddSubMesh(sub);  // no faces
  RemoveFace(*mesh, 5);
  RemoveFace(*mesh, 17);
  const std::vector<uint32_t> counts = FaceCounts(*mesh);

  const std::string snapshot = Snapshot(*mesh);
  // Taking it changes nothing; the empty sub-mesh is written with -1.
  EXPECT_EQ(FaceCounts(*mesh), counts);
  const size_t second = snapshot.find("MESH", snapshot.find("MESH") + 4);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(snapshot.substr(second + 12, 4), std::string("\xFF\xFF\xFF\xFF", 4));

  const tRef<eBigMesh> restored(new eBigMesh(), kAdoptRef);
  IO::eMemoryStream stream;
  stream.Write(snapshot.data() + 4, static_cast<int32_t>(snapshot.size() - 4));
  stream.Seek(0);
  restored->RestoreSnapshot(stream);
  EXPECT_EQ(FaceCounts(*restored), counts);
  EXPECT_EQ(restored->grid.faceWords, mesh->grid.faceWords);
  EXPECT_TRUE(restored->grid.faceWords[17] & eBigMesh::FaceRemoved);
  EXPECT_EQ(restored->grid.x1, mesh->grid.x1);
  ASSERT_EQ(restored->grid.cells.size(), mesh->grid.cells.size());
  for (size_t c = 0; c < mesh->grid.cells.size(); ++c) {
    EXPECT_EQ(restored->grid.cells[c].faces, mesh->grid.cells[c].faces) << c;
  }
  EXPECT_EQ(restored->grid.zMax, mesh->grid.zMax);
  EXPECT_EQ(Snapshot(*restored), snapshot);
}

TEST_F(eBigMeshFileTest, ARefusedSnapshotLeavesTheLiveMeshAsItWas) {
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(2, 2, 100);
  const std::string before = Snapshot(*mesh);
  for (const ViewTests::eBplyFixture& fixture : ViewTests::BplyFixtures()) {
    if (!fixture.refusal) continue;
    IO::eMemoryStream stream;
    stream.Write(fixture.bytes.data() + 4, static_cast<int32_t>(fixture.bytes.size() - 4));
    stream.Seek(0);
    EXPECT_EQ(CoreTests::FatalMessage([&] { mesh->RestoreSnapshot(stream); }), fixture.refusal) << fixture.name;
    EXPECT_EQ(Snapshot(*mesh), before) << fixture.name;
  }
}

TEST_F(eBigMeshFileTest, AMeshAssignedFromItsCloneSharesNoFaceCountsWithIt) {
  const tRef<eBigMesh> mesh = ViewTests::FlatTerrain(2, 1, 100);
  mesh->basis.edge1 = Vec2(1, 0);
  const tRef<eBigMesh> copy = mesh->Clone();
  EXPECT_FALSE(copy->basis.HasEdges());
  EXPECT_NE(copy->subMeshes[0].info.Get(), mesh->subMeshes[0].info.Get());
  EXPECT_EQ(copy->grid.faceWords, mesh->grid.faceWords);

  RemoveFace(*mesh, 0);
  mesh->Assign(*copy);
  EXPECT_EQ(mesh->basis.edge1.x, 1.0f);  // kept
  EXPECT_FALSE(mesh->grid.faceWords[0] & eBigMesh::FaceRemoved);
  RemoveFace(*mesh, 0);
  mesh->Compact();
  EXPECT_EQ(FaceCounts(*mesh), (std::vector<uint32_t>{3}));
  EXPECT_EQ(FaceCounts(*copy), (std::vector<uint32_t>{4}));
}

}  // namespace

namespace {

std::string LittleEndian(uint32_t value, int width) {
  std::string out;
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// The index list and the face words are written in blocks; the bytes are
// those of one word per write, for lists shorter than a block, a block less
// one, one more and several, in a snapshot and in a map file.
TEST_F(eBigMeshFileTest, IndicesAndFaceWordsAreWrittenWordForWord) {
  const int sizes[][2] = {{0, 0}, {1, 1}, {26, 26}, {28, 25}, {31, 33}, {52, 50}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
    const tRef<eBigMesh> mesh = size[0] == 0 ? tRef<eBigMesh>(new eBigMesh(), kAdoptRef)
                                             : ViewTests::Terrain(size[0], size[1], 10, [](float x, float y) {
                                                 return std::sin(x * 0.1f) * 7.0f + y * 0.01f;
                                               });
    if (mesh->GetFaceCount() > 9) RemoveFace(*mesh, 9);
    std::string words = "IND4" + LittleEndian(static_cast<uint32_t>(mesh->indexList.size()), 4);
    for (const uint32_t index : mesh->indexList) words += LittleEndian(index, 4);
    std::string grid = "InfG";
    for (const int32_t bound : {mesh->grid.x0, mesh->grid.y0, mesh->grid.x1, mesh->grid.y1}) {
      grid += LittleEndian(static_cast<uint32_t>(bound), 4);
    }
    for (const float z : {mesh->grid.zMin, mesh->grid.zMax}) {
      uint32_t bits = 0;
      std::memcpy(&bits, &z, 4);
      grid += LittleEndian(bits, 4);
    }
    grid += LittleEndian(static_cast<uint32_t>(mesh->grid.faceWords.size()), 4);
    for (const uint16_t word : mesh->grid.faceWords) grid += LittleEndian(word, 2);

    const std::string snapshot = Snapshot(*mesh);
    const size_t vertices = snapshot.find("VERT");
    ASSERT_NE(vertices, std::string::npos);
    EXPECT_EQ(snapshot.substr(vertices + 12 + mesh->vertexCopy.size()), words + grid);

    // The map file compacts first: its words are those of the mesh after.
    const std::string file = MapFile(*mesh);
    std::string compacted = "IND4" + LittleEndian(static_cast<uint32_t>(mesh->indexList.size()), 4);
    for (const uint32_t index : mesh->indexList) compacted += LittleEndian(index, 4);
    const size_t fileVertices = file.find("VERT");
    ASSERT_NE(fileVertices, std::string::npos);
    EXPECT_EQ(file.substr(fileVertices + 12 + mesh->vertexCopy.size()), compacted);
  }
}

}  // namespace

namespace {

// Squares 0-1 in the first sub-mesh, 2-3 in the second (faces 0-3, 4-7),
// of the textures given (null: no material).
void SplitIntoTwoSubMeshes(eBigMesh& mesh, const char* first, const char* second) {
  mesh.subMeshes.clear();
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  sub.info->format = ViewTests::kBigFormat;
  for (const char* texture : {first, second}) {
    sub.material = texture ? Render::CreateSimpleMaterial(texture) : tRef<Render::eMaterial>();
    mesh.AddSubMesh(sub);
  }
  for (uint32_t s = 0; s < 2; ++s) {
    mesh.subMeshes[s].info->firstTriangle = 4 * s;
    mesh.subMeshes[s].info->triangleCount = 4;
  }
  mesh.grid.faceWords.clear();
  mesh.grid.Clear();
  mesh.BuildGrid();
}

// A map file is the same whether the mesh was compacted for it or found
// compact already: each mesh here is saved as it is and, beside it, a copy
// compacted first; the files must be the same bytes. Only a mesh with
// nothing to drop, merge or reorder is left as it is, its drawing with it
// (no rebuild of its pieces for a save).
TEST_F(eBigMeshFileTest, AMeshSavedWithoutCompactingWritesWhatCompactingWouldWrite) {
  Put("/texture/grass.dds", RenderTests::MakeDds(4, 4, 1, 0));
  Put("/texture/rock.dds", RenderTests::MakeDds(4, 4, 1, 0));
  const struct {
    const char* name;
    void (*edit)(eBigMesh&);
    bool compact;
  } cases[] = {
      {"as loaded", [](eBigMesh&) {}, true},
      {"a height changed, the box not",
       [](eBigMesh& mesh) {
         const float z = 55.0f;
         std::memcpy(mesh.vertexCopy.data() + 6 * ViewTests::kBigStride + 8, &z, sizeof z);
       },
       true},
      {"two sub-meshes of other textures",
       [](eBigMesh& mesh) { SplitIntoTwoSubMeshes(mesh, "/texture/grass", "/texture/rock"); }, true},
      {"a face removed", [](eBigMesh& mesh) { RemoveFace(mesh, 5); }, false},
      {"two sub-meshes of the same textures",
       [](eBigMesh& mesh) { SplitIntoTwoSubMeshes(mesh, "/texture/grass", "/texture/grass"); }, false},
      {"two sub-meshes without material", [](eBigMesh& mesh) { SplitIntoTwoSubMeshes(mesh, nullptr, nullptr); }, false},
      {"sub-meshes out of face order",
       [](eBigMesh& mesh) {
         SplitIntoTwoSubMeshes(mesh, "/texture/grass", "/texture/rock");
         std::swap(mesh.subMeshes[0], mesh.subMeshes[1]);
         mesh.grid.faceWords.clear();
         mesh.grid.Clear();
         mesh.BuildGrid();
       },
       false},
      {"a sub-mesh without faces",
       [](eBigMesh& mesh) {
         eMultiMesh::eSubMesh sub;
         sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
         mesh.AddSubMesh(sub);
       },
       false},
      {"a vertex no face uses", [](eBigMesh& mesh) { mesh.AddVertices(1); }, false},
      {"no grid yet", [](eBigMesh& mesh) { mesh.grid.faceWords.clear(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const tRef<eBigMesh> mesh = ViewTests::Terrain(4, 1, 100, [](float x, float) { return x * 0.01f; });
    c.edit(*mesh);
    EXPECT_EQ(mesh->IsCompact(), c.compact);
    const tRef<eBigMesh> compacted = mesh->Clone();
    compacted->Compact();
    EXPECT_TRUE(compacted->IsCompact());
    mesh->changes.rebuilt = false;
    const std::string file = MapFile(*mesh);
    EXPECT_EQ(file, MapFile(*compacted));
    EXPECT_EQ(mesh->changes.rebuilt, !c.compact);
    EXPECT_TRUE(mesh->IsCompact());
    EXPECT_EQ(mesh->bounds.max.z, compacted->bounds.max.z);
  }
}

}  // namespace
