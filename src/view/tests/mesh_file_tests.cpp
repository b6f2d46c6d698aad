/*
 * Loads mesh files that ePlyWriter puts together in memory and checks what the loader makes of
 * them: sub-meshes, vertex layout, colours, materials, bounds and skin names. Further cases write
 * a loaded mesh with WriteBody and read the result again, make a copy, or swap a texture for a
 * variant. A chunk read with the wrong length shifts whatever follows, so several cases place a
 * known chunk last and check its values.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "io/memory_stream.h"
#include "mesh_test_support.h"
#include "ply_fixtures.h"
#include "render/context.h"
#include "render/image/bitmap.h"
#include "render/material/bump_specular_material.h"
#include "render/material/two_texture_materials.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "view/mesh/poly_mesh.h"
#include "view/poly_view.h"
#include "view/tex_mod.h"

namespace MeshFileTests {

namespace {

using namespace ViewTests;

// Textures that are missing draw as the checker, which the game folder has.
class eMeshFileTest : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    RenderTests::eImageTest::SetUp();
    Put("/texture/common/checker.dds", RenderTests::MakeDds(4, 4, 1, 0));
  }
};

TEST_F(eMeshFileTest, EveryFixtureLoadsOrIsRefusedWithItsMessage) {
  for (const ePlyFixture& fixture : PlyFixtures()) {
    // A fixture without a refusal text has to load; one with it has to fail with just that
    // message.
    if (fixture.refusal) {
      EXPECT_EQ(CoreTests::FatalMessage([&] { LoadPolyMesh(fixture.bytes); }), fixture.refusal) << fixture.name;
    } else {
      EXPECT_NO_THROW(LoadPolyMesh(fixture.bytes)) << fixture.name;
    }
  }
}

TEST_F(eMeshFileTest, TheSeedFilesAreTheWritersFixtures) {
  // With the variable set, the files are written anew before they are compared. Without it, a
  // change to the writer fails here until the stored files are made again.
  const bool rewrite = std::getenv("KESTRAND_WRITE_FIXTURES") != nullptr;
  for (const ePlyFixture& fixture : PlyFixtures()) {
    const std::string path = std::string(KESTRAND_TEST_DATA) + "/ply/" + fixture.name;
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before the file is opened for reading. Binary mode keeps line ends as they are.
    if (rewrite) std::ofstream(path, std::ios::binary) << fixture.bytes;
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    // A file that is missing reads as empty and so fails here too.
    EXPECT_EQ(content.str(), fixture.bytes) << fixture.name;
  }
}

TEST_F(eMeshFileTest, AnEmptyMeshDrawsNothing) {
  const tRef<ePolyMesh> mesh = LoadPolyMesh(ePlyWriter().Bytes());
  EXPECT_TRUE(mesh->subMeshes.empty());
  Render::eContext context;
  context.Init(true);
  mesh->Submit(context, Mat34::Identity, false, -1, 0);
  context.Draw(true);
  EXPECT_EQ(Log().Count("DrawIndexedPrimitive"), 0u);
}

TEST_F(eMeshFileTest, ASpecularSubMeshWithoutBumpReadsTheExtraValueAndTwoNames) {
  ePlyWriter w;
  // Flag 0x200 puts a four-byte value ahead of the names and adds a second name.
  w.Mesh(0x152, 0, 0, 0x200).U32(0x12345678).Str("diffuse").Str("specular").Bounds(1, 2, 3, 4, 5, 6);
  CoreTests::eConsoleLines lines({"con_warnings"});
  const tRef<ePolyMesh> mesh = LoadPolyMesh(w.Bytes());
  ASSERT_EQ(mesh->subMeshes.size(), 1u);
  EXPECT_EQ(mesh->subMeshes[0].info->extra, 0x12345678u);
  // The loader adds bit 0x4 to the 0x200 from the file.
  EXPECT_EQ(mesh->subMeshes[0].info->flags, 0x204u);
  // The chunk after it starts where the two names end.
  EXPECT_EQ(mesh->bounds.max.z, 6.0f);
  // The names make a bump-specular material with a specular map and no
  // normal map: it is no bump material, so the geometry keeps its
  // fixed-function program and nothing is warned about.
  ASSERT_TRUE(mesh->subMeshes[0].material);
  EXPECT_EQ(mesh->subMeshes[0].material->flags & Render::eMaterial::FlagBump, 0u);
  const auto* bump = dynamic_cast<const Render::eBumpSpecularMaterial*>(mesh->subMeshes[0].material.Get());
  ASSERT_NE(bump, nullptr);
  EXPECT_FALSE(bump->HasNormalMap());
  EXPECT_TRUE(bump->HasSpecularMap());  // the specular name is kept without a bump name
  EXPECT_EQ(lines.Count("Using bump material on non-bump geometry. Bump disabled."), 0u);
}

TEST_F(eMeshFileTest, VerticesWithoutNormalsGetAGapWithTheDefaultNormal) {
  ePlyWriter w;
  // Format 0x042 is a position and a colour, 16 bytes. The loader makes room for a normal between
  // them, which gives format 0x052 and 28 bytes, with the normal at 12 and the colour at 24.
  w.Mesh(0x042, 0, 1, 0).Vert(4, 16, 1);
  for (int i = 0; i < 4; ++i) w.Position(static_cast<float>(i), 2, 3).U32(0x11223344);
  // Vertex 3 is left out of the index list on purpose; the last check looks at it.
  const tRef<ePolyMesh> mesh = LoadPolyMesh(w.Indices({0, 1, 2}).Bytes());
  EXPECT_EQ(mesh->stride, 28);
  EXPECT_EQ(mesh->fvf, 0x052u);
  EXPECT_EQ(mesh->subMeshes[0].info->format, 0x052u);
  EXPECT_TRUE(mesh->meshFlags & eMultiMesh::FlagPrepared);
  const std::vector<uint8_t> bytes = VertexBytes(*mesh);
  for (size_t v = 0; v < 3; ++v) {
    const size_t at = v * 28;
    EXPECT_EQ(FloatAt(bytes, at), static_cast<float>(v));
    EXPECT_EQ(FloatAt(bytes, at + 12), 0.0f);
    EXPECT_EQ(FloatAt(bytes, at + 20), 1.0f);
    // Vertices that a triangle uses come out white, whatever colour the file gave them.
    EXPECT_EQ(WordAt(bytes, at + 24), 0xFFFFFFFFu);
  }
  // The vertex no triangle uses keeps its bytes where they were read.
  EXPECT_EQ(WordAt(bytes, 3 * 28 + 12), 0x11223344u);
}

TEST_F(eMeshFileTest, StoredColoursAreDoubledUnlessTheFileSaysFullIntensity) {
  for (const uint32_t flags : {0u, 1u}) {
    ePlyWriter w;
    w.Mesh(0x052, 0, 1, 0).Vert(3, 28, flags);
    for (int i = 0; i < 3; ++i) w.Position(0, 0, 0).F32(0).F32(0).F32(1).U8(0x40).U8(0x90).U8(0x10).U8(0x33);
    const tRef<ePolyMesh> mesh = LoadPolyMesh(w.Indices({0, 1, 2}).Bytes());
    const std::vector<uint8_t> bytes = VertexBytes(*mesh);
    // Stored bytes run from the low end of the word up. Doubled, 0x40 becomes 0x80, 0x90 stops at
    // 0xFF and 0x10 becomes 0x20, while the alpha 0x33 stays. With flag 1 the word is kept as
    // read.
    EXPECT_EQ(WordAt(bytes, 24), flags ? 0x33109040u : 0x3320FF80u) << flags;
  }
}

TEST_F(eMeshFileTest, SkippedChunksAndTheStrideOfMixedFormats) {
  ePlyWriter w;
  // The widest format stands in the middle, so a loader that went by the first or the last
  // sub-mesh would get the stride wrong. Format 0x112 takes 32 bytes and 0x152 takes 36.
  w.Mesh(0x112, 0, 0, 0).Str("").Mesh(0x152, 0, 0, 0).Str("").Mesh(0x112, 0, 0, 0).Str("");
  // Three 16-bit entries follow for each of the two triangles counted. This chunk and the next
  // must be stepped over by their exact size, or the bounds behind them are misread.
  w.Tag("ADJA").U32(2).U16(1).U16(2).U16(3).U16(4).U16(5).U16(6);
  w.Tag("SHDW").U32(3).U8(9).U8(9).U8(9).Tag("MROR").Bounds(-1, -2, -3, 1, 2, 3);
  const tRef<ePolyMesh> mesh = LoadPolyMesh(w.Bytes());
  EXPECT_EQ(mesh->stride, 36);
  EXPECT_EQ(mesh->fvf, 0x152u);
  EXPECT_EQ(mesh->bounds.min.y, -2.0f);
  EXPECT_TRUE(mesh->meshFlags & eMultiMesh::FlagMirrored);
  // The mirror chunk comes last, yet it marks the sub-meshes read before it.
  for (const auto& sub : mesh->subMeshes) EXPECT_TRUE(sub.info->flags & eMultiMesh::SubMirrored);
}

TEST_F(eMeshFileTest, SkinNamesAreLowerCasedInFileOrder) {
  const tRef<ePolyMesh> mesh = LoadPolyMesh(ePlyWriter().Tag("SKIN").U32(3).Str("Root").Str("").Str("HAND").Bytes());
  ASSERT_TRUE(mesh->skinBones);
  ASSERT_EQ(mesh->skinBones->bones.size(), 3u);
  EXPECT_EQ(mesh->skinBones->bones[0].name, eTag("root"));
  // An empty name keeps its place, so the bones after it keep their numbers.
  EXPECT_EQ(mesh->skinBones->bones[1].name, eTag());
  EXPECT_EQ(mesh->skinBones->bones[2].name, eTag("hand"));
}

TEST_F(eMeshFileTest, TheWrittenBodyReadsBackAndWritesTheSameBytes) {
  ePlyWriter w;
  w.Bounds(-1, -2, -3, 4, 5, 6).Mesh(0x152, 0, 2, 0x1).Str("textures/a").Mesh(0x152, 2, 0, 0).Str("textures/b");
  const tRef<ePolyMesh> mesh = LoadPolyMesh(w.Bytes());
  auto body = [](const eMultiMesh& from) {
    IO::eMemoryStream stream;
    // The qualified name turns off virtual dispatch, so the base class version runs even on a poly
    // mesh. What it writes has no file tag, which is why "EPLY" is put in front before loading.
    from.eMultiMesh::WriteBody(stream);
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<size_t>(stream.GetLength()));
  };
  const std::string first = body(*mesh);
  const tRef<ePolyMesh> again = LoadPolyMesh("EPLY" + first);
  EXPECT_EQ(again->bounds.min.z, -3.0f);
  EXPECT_EQ(again->bounds.max.x, 4.0f);
  // The sub-mesh without triangles is not written.
  ASSERT_EQ(again->subMeshes.size(), 1u);
  EXPECT_EQ(again->subMeshes[0].info->triangleCount, 2u);
  EXPECT_EQ(again->subMeshes[0].info->format, 0x152u);
  // The empty sub-mesh was already dropped in the first body, so from there on writing and reading
  // change nothing.
  EXPECT_EQ(body(*again), first);
}

TEST_F(eMeshFileTest, TheBodyWritesTheNamesItsReaderLooksFor) {
  // A specular sub-mesh (written without its specular flag, so the reader
  // looks for one name), a sub-mesh whose material is gone and a plain one:
  // each must read back, and the chunks after them start where they should.
  ePlyWriter w;
  w.Mesh(0x152, 0, 1, 0x200).U32(7).Str("textures/d").Str("textures/s");
  w.Mesh(0x152, 1, 1, 0).Str("textures/b").Mesh(0x152, 2, 1, 0).Str("textures/c").Bounds(1, 2, 3, 4, 5, 6);
  const tRef<ePolyMesh> mesh = LoadPolyMesh(w.Bytes());
  ASSERT_EQ(mesh->subMeshes.size(), 3u);
  // The reader expects a name for each sub-mesh, so the writer has to put one down even where no
  // material is left to supply it.
  mesh->subMeshes[1].material = nullptr;
  IO::eMemoryStream stream;
  mesh->eMultiMesh::WriteBody(stream);
  const std::string body(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<size_t>(stream.GetLength()));
  // A second bounds chunk of six zero floats goes at the end. It replaces the bounds from the
  // body, whose largest z was 6, and is found only if every name before it was read at its right
  // length.
  const tRef<ePolyMesh> again = LoadPolyMesh("EPLY" + body + "BNDS" + std::string(24, '\0'));
  ASSERT_EQ(again->subMeshes.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(again->subMeshes[i].info->firstTriangle, i);
    EXPECT_EQ(again->subMeshes[i].info->triangleCount, 1u);
  }
  EXPECT_EQ(again->bounds.max.z, 0.0f);
}

TEST_F(eMeshFileTest, CopiesShareRecordsSkinBonesAndAdjacency) {
  const tRef<ePolyMesh> mesh = LoadPolyMesh(TrianglePair().Bytes());
  // Asked for before copying, so that there is a table for the copy to share.
  eMultiMesh::eAdjacency& table = mesh->GetAdjacency();
  const tRef<eResource> copy = mesh->Instance(eResource::CopyFlag);
  const auto& other = static_cast<const eMultiMesh&>(*copy);
  ASSERT_EQ(other.subMeshes.size(), 1u);
  EXPECT_EQ(other.subMeshes[0].info.Get(), mesh->subMeshes[0].info.Get());
  EXPECT_EQ(other.adjacency.Get(), &table);
  EXPECT_EQ(other.subMeshes[0].groupIndex, -1);
}

TEST_F(eMeshFileTest, AMorphingVariantTurnsTheFirstTextureIntoAMorphMaterial) {
  Put("/textures/tank.dds", RenderTests::MakeDds(4, 4, 1, 0));
  Put("/textures/tank#rust.dds", RenderTests::MakeDds(4, 4, 1, 0));
  // The cache is shared by the whole program, so it is emptied here and again at the end to keep
  // the entry from other tests.
  TexVariantCache::Clear();
  TexVariantEntry& tank = TexVariantCache::Add("/textures/tank");
  tank.variants.push_back(TexVariant{eTag("rust"), 0});
  const tRef<ePolyView> view(new ePolyView(), kAdoptRef);
  view->SetMesh(tRef<eMultiMesh>(new ePolyMesh(), kAdoptRef));
  eMultiMesh::eSubMesh sub;
  sub.material = Render::CreateSimpleMaterial("/textures/tank");
  // Set to a chosen mode to see below that the replacement material takes it over.
  sub.material->SetVertexMode(Render::eMaterial::VertexSkin);
  view->GetMesh()->subMeshes.push_back(sub);

  eTexModContext context;
  context.flags = eTexModContext::FlagMorph;
  // The context holds a pointer to the cache entry, so the cache must stay untouched until
  // ApplyTexMod has run.
  context.inUse.push_back(&tank);
  context.current = eTexModContext::eModifier{false, eTag("rust"), nullptr};
  view->ApplyTexMod(context);
  // Fetched after the change, since the sub-mesh now holds a different material. It blends the
  // base picture in slot 0 with the variant in slot 1, whose name is the base name, "#" and the
  // tag.
  Render::eMaterial* material = view->GetMesh()->subMeshes[0].material.Get();
  ASSERT_NE(dynamic_cast<Render::eTwoTextureMorphMaterial*>(material), nullptr);
  EXPECT_EQ(material->GetVertexMode(), Render::eMaterial::VertexSkin);
  ASSERT_NE(material->GetBitmap(0), nullptr);
  EXPECT_EQ(material->GetBitmap(0)->GetName(), "/textures/tank");
  ASSERT_NE(material->GetBitmap(1), nullptr);
  EXPECT_EQ(material->GetBitmap(1)->GetName(), "/textures/tank#rust");
  TexVariantCache::Clear();
}

}  // namespace

}  // namespace MeshFileTests
