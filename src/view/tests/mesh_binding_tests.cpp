/*
 * Checks three things a poly mesh does: the shader constants its draw uploads, the wind sway
 * computed from a world matrix, and the table of triangles that share an edge. The skinned cases
 * run through DrawSkinned, which writes a mesh file in memory, loads it, binds it and returns the
 * logged constant uploads. Floats and Rows turn those into numbers to compare. SetUp has to bind
 * the bone service first, because binding the mesh asks it for each bone's matrix.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "mesh_test_support.h"
#include "ply_fixtures.h"
#include "render/primitive.h"
#include "view/mesh/wind_sway.h"
#include "view/services.h"

namespace MeshBindingTests {

namespace {

using namespace ViewTests;

// The pointer is a number in disguise and must not be dereferenced. Bone 3 becomes address 48, and
// the service bound in SetUp divides by 16 to get 3 back. Number 0 would be a null pointer, so
// DrawSkinned counts from 1.
eBone* FakeBone(uintptr_t n) { return reinterpret_cast<eBone*>(n * 16); }

// Bones are stand-ins: bone n stands at (n, 0, 0).
class eMeshBindingTest : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    RenderTests::eImageTest::SetUp();
    View::BoneCalls().getWorldMatrix.Bind([](eBone* bone) {
      Mat34 m = Mat34::Identity;
      m.T.x = static_cast<float>(reinterpret_cast<uintptr_t>(bone) / 16);
      return m;
    });
  }
  void TearDown() override {
    View::BoneCalls().getWorldMatrix.Unbind();
    RenderTests::eImageTest::TearDown();
  }

  // A skinned triangle with `bones` skin bones, bound to bones 1.. n, and
  // the registers its draw uploads.
  std::vector<D3D9::eCall> DrawSkinned(int bones, const std::vector<uint8_t>& palette) {
    ePlyWriter w;
    w.Tag("SKIN").U32(static_cast<uint32_t>(bones));
    for (int i = 0; i < bones; ++i) w.Str("b" + std::to_string(i));
    // Bit 0x800 goes with the palette bytes written next; without a palette neither is in the
    // file.
    w.Mesh(kFormatXyz, 0, 1, palette.empty() ? 0x10 : 0x810);
    if (!palette.empty()) {
      w.U8(static_cast<uint32_t>(palette.size()));
      for (const uint8_t entry : palette) w.U8(entry);
    }
    w.Vert(3, 12, 0).Position(0, 0, 0).Position(1, 0, 0).Position(0, 1, 0).Indices({0, 1, 2});
    mesh_ = LoadPolyMesh(w.Bytes());
    // The bones are put in by hand in place of a lookup by name. Skin bone i gets FakeBone(i + 1),
    // so its matrix carries x = i + 1.
    mesh_->boundBones = std::make_unique<std::vector<eBone*>>();
    for (int i = 0; i < bones; ++i) mesh_->boundBones->push_back(FakeBone(static_cast<uintptr_t>(i) + 1));
    Render::ePrimitive primitive;
    primitive.world.T = Vec3(0, 0, 9);
    primitive.user = mesh_->subMeshes[0].info.Get();
    primitive.primitiveCount = 1;
    // A sub-mesh without a material draws only in depth-only passes.
    primitive.SetMaterial(RenderTests::MakeMaterial().Get());
    // Loading and material setup may log calls too, so the log is emptied just before Bind.
    Log().Clear();
    Render::eContext context;
    mesh_->Bind(context, primitive);
    return Log().Find("SetVertexShaderConstantF");
  }

  tRef<ePolyMesh> mesh_;
};

// Row i of the three rows a matrix with translation (x, 0, z) uploads.
std::vector<float> Rows(float x, float z) { return {1, 0, 0, x, 0, 1, 0, 0, 0, 0, 1, z}; }

// The first two arguments are the start register and the register count, so the data begins at
// index 2. Each argument holds the bit pattern of a float, which memcpy takes over unconverted.
// Positions count floats, 12 to a matrix.
std::vector<float> Floats(const D3D9::eCall& call, size_t first, size_t count) {
  std::vector<float> values;
  for (size_t i = 0; i < count; ++i) {
    const auto bits = static_cast<uint32_t>(call.args[2 + first + i]);
    float value;
    std::memcpy(&value, &bits, 4);
    values.push_back(value);
  }
  return values;
}

TEST_F(eMeshBindingTest, ASkinnedDrawUploadsTheWorldMatrixThenEachBoundBone) {
  const std::vector<D3D9::eCall> calls = DrawSkinned(3, {});
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args[0], 13u);
  // Four matrices, the world and three bones, at three registers each.
  EXPECT_EQ(calls[0].args[1], 12u);
  EXPECT_EQ(Floats(calls[0], 0, 12), Rows(0, 9));
  for (int bone = 0; bone < 3; ++bone) {
    EXPECT_EQ(Floats(calls[0], 12 * (static_cast<size_t>(bone) + 1), 12), Rows(static_cast<float>(bone) + 1, 0));
  }
}

TEST_F(eMeshBindingTest, APaletteWritesOnlyTheSlotsThatNameABone) {
  const std::vector<D3D9::eCall> calls = DrawSkinned(5, {0, 5});
  ASSERT_EQ(calls.size(), 1u);
  // Palette entries count from one and 0 names no bone, so {0, 5} uploads two matrices: the
  // world's and that of skin bone 4.
  EXPECT_EQ(calls[0].args[1], 6u);
  EXPECT_EQ(Floats(calls[0], 0, 12), Rows(0, 9));
  EXPECT_EQ(Floats(calls[0], 12, 12), Rows(5, 0));  // skin bone 4 is bone 5
}

TEST_F(eMeshBindingTest, WindAtTheSwayCentreHasPhaseZero) {
  Mat34 world = Mat34::Identity;
  world.T = Vec3(10000, 10000, 0);
  for (const bool grouped : {false, true}) {
    const eWindSway sway = ComputeWindSway(world, grouped);
    const float scale = grouped ? 2.0f : 0.01f;
    EXPECT_FLOAT_EQ(sway.x, 0.4f * scale) << grouped;
    EXPECT_FLOAT_EQ(sway.y, 0.91f * scale) << grouped;
    EXPECT_FLOAT_EQ(sway.z, 0.0f) << grouped;
    EXPECT_EQ(sway.w, grouped ? 0.0f : 1.0f);
  }
}

TEST_F(eMeshBindingTest, NeighboursAcrossSharedEdges) {
  const tRef<ePolyMesh> mesh = LoadPolyMesh(TrianglePair().Bytes());
  const eMultiMesh::eAdjacency& table = mesh->GetAdjacency();
  ASSERT_EQ(table.triangleCount, 2);
  // Three entries per triangle, one per edge, with 0xFFFF where nothing adjoins. Entry 1 says that
  // edge 1 of triangle 0 meets triangle 1, and entry 3 is the way back from edge 0 of triangle 1.
  const std::vector<uint16_t> expected = {0xFFFF, 1, 0xFFFF, 0, 0xFFFF, 0xFFFF};
  EXPECT_EQ(table.neighbours, expected);
  // The same address shows that the second call returns the table already built.
  EXPECT_EQ(&mesh->GetAdjacency(), &table);
}

TEST_F(eMeshBindingTest, AdjacencyCoversOnlyTheTrianglesTheIndexListHolds) {
  // A sub-mesh that claims a billion triangles without any indices.
  const tRef<ePolyMesh> mesh = LoadPolyMesh(ePlyWriter().Mesh(kFormatXyz, 0, 0x40000000, 0).Bytes());
  // Sized by the claimed count, the table would need 3 x 0x40000000 entries, about 6 GB.
  EXPECT_EQ(mesh->GetAdjacency().triangleCount, 0);
  EXPECT_TRUE(mesh->GetAdjacency().neighbours.empty());
}

TEST_F(eMeshBindingTest, SeparateVerticesWithinTheToleranceStillPair) {
  // Triangles (0, 1, 2) and (3, 4, 5), where 3 and 4 lie 0.000005 from 2
  // and 1; both orders of the near points.
  for (const float offset : {0.000005f, -0.000005f}) {
    ePlyWriter w;
    w.Mesh(kFormatXyz, 0, 2, 0).Vert(6, 12, 0);
    w.Position(0, 0, 0).Position(1, 0, 0).Position(0, 1, 0);
    w.Position(0, 1 + offset, 0).Position(1 + offset, 0, 0).Position(1, 1, 0);
    const tRef<ePolyMesh> mesh = LoadPolyMesh(w.Indices({0, 1, 2, 3, 4, 5}).Bytes());
    const eMultiMesh::eAdjacency& table = mesh->GetAdjacency();
    // Edge 1 of the first triangle runs from (1, 0) to (0, 1), and edge 0 of the second runs back
    // along it, so they pair by position although they share no index.
    EXPECT_EQ(table.neighbours[1], 1) << offset;
    EXPECT_EQ(table.neighbours[3], 0) << offset;
  }
}

}  // namespace

}  // namespace MeshBindingTests
