// The texture tool over the flat 10 x 10 land of the terrain fixture (vertex
// (x, y) at index 11 y + x, 20 units apart) with two land textures in the
// repository.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/console.h"
#include "editor/desktop_state.h"
#include "editor/history.h"
#include "editor/land/land_editor.h"
#include "editor/land/texture_import.h"
#include "editor/land/texture_tool.h"
#include "editor/tests/land_fixture.h"
#include "editor/tests/land_meshes.h"
#include "geometry/planar_tests.h"
#include "gui/tests/widget_test_support.h"
#include "io/memory_stream.h"
#include "io/repository.h"
#include "render/material/two_texture_materials.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"

namespace LandTests {

using SceneEditor::eLandEditor;
using SceneEditor::eLE_TextureTool;
using SceneEditor::eTextureLayer;

inline void PutLandTextures() {
  for (const char* name : {"texture/land/grass.tga", "texture/land/sand.tga", "texture/land/rock.tga"}) {
    IoTests::PutMemoryFile(std::string("resource/") + name,
                           GuiTests::MakeArgbTga(4, 4, [](int, int) { return 0xFF808080u; }));
  }
}

class TextureToolTest : public LandEditorTest {
 protected:
  void SetUp() override {
    LandEditorTest::SetUp();
    IO::Repository::Clear();
    PutLandTextures();
  }
  void TearDown() override {
    LandEditorTest::TearDown();
    IO::Repository::Clear();
  }
  eLE_TextureTool& Tool() { return *static_cast<eLE_TextureTool*>(editor_->GetTool(eLandEditor::kToolTexture)); }
  uint8_t Alpha(uint32_t vertex) const { return mesh_->vertexCopy[static_cast<size_t>(vertex) * 36 + 27]; }
  void SetAlpha(uint32_t vertex, uint8_t alpha) { mesh_->vertexCopy[static_cast<size_t>(vertex) * 36 + 27] = alpha; }
  uint16_t Word(uint32_t face) const { return mesh_->grid.faceWords[face]; }
  // A layer of the two textures, current, with its material.
  void GrassOverSand() {
    Tool().AppendLayer("/texture/land/grass", "/texture/land/sand");
    Tool().CreateMaterial();
  }
  void Brush(float x, float y, int32_t sign, float amount) { Tool().ApplyBrush(Vec3(x, y, 0), {sign, amount}); }
};

// Opacity 0.3: a left step keeps alpha within 0..76 (an alpha above falls
// onto 76 at once), a right step within 178..255; small deltas count 1.
TEST_F(TextureToolTest, OpacityBoundsTheAlphaOfEachButton) {
  GrassOverSand();
  Tool().opacity = 0.3f;
  Tool().radius = 30.0f;
  const uint8_t before[] = {0, 50, 76, 77, 100, 200, 255};
  const struct {
    int32_t sign;
    float amount;
    uint8_t after[7];
  } cases[] = {
      {1, 0.001f, {1, 51, 76, 76, 76, 76, 76}},
      {-1, -0.001f, {178, 178, 178, 178, 178, 199, 254}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sign);
    for (size_t i = 0; i < 7; ++i) {
      SetAlpha(60, before[i]);
      Brush(100, 100, c.sign, c.amount);
      EXPECT_EQ(Alpha(60), c.after[i]) << int{before[i]};
    }
  }
}

// delta = falloff x intensity x amount x ed_tetSpeed; below 1 in size it
// counts 1 with its sign, and 0 only within 0.00001.
TEST_F(TextureToolTest, SmallDeltasCountOne) {
  GrassOverSand();
  Tool().radius = 30.0f;
  Tool().intensity = 1.0f;
  Tool().sharpness = 1.0f;
  const struct {
    float amount;
    int expected;
  } cases[] = {{0.01f, 103}, {0.001f, 101}, {1e-8f, 100}, {-0.001f, 99}, {-0.01f, 97}, {-1e-8f, 100}};
  for (const auto& c : cases) {
    SetAlpha(60, 100);
    Brush(100, 100, c.amount < 0 ? -1 : 1, c.amount);
    EXPECT_EQ(Alpha(60), c.expected) << c.amount;
  }
}

// A step takes the faces meeting the circle to the layer's material and
// lists their corners once each; a corner outside the circle keeps its
// alpha; faces away keep theirs.
TEST_F(TextureToolTest, AStepRepaintsTheFacesUnderTheCircle) {
  GrassOverSand();
  const int32_t material = Tool().GetCurrentLayer()->material;
  ASSERT_EQ(material, 1);
  Tool().radius = 30.0f;
  mesh_->changes.vertices.clear();
  for (uint32_t v = 0; v < 121; ++v) SetAlpha(v, 0);
  Brush(100, 100, 1, 0.01f);
  std::vector<uint32_t> listed = mesh_->changes.vertices;
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end()) << "a vertex listed twice";
  EXPECT_NE(std::find(listed.begin(), listed.end(), 62u), listed.end());  // (140, 100): its face meets the circle
  EXPECT_EQ(Alpha(62), 0);
  EXPECT_GT(Alpha(60), 0);
  // Faces 2 x (5 + 10 x 5) = 110, 111 hold (100, 100); face 0 is far away.
  EXPECT_EQ(Word(110) & 0x7FFF, material);
  EXPECT_EQ(Word(0), 0);
  EXPECT_TRUE(mesh_->changes.rebuilt);
}

// Against every face of a jittered land with both diagonals (random, fixed
// seed): a step paints exactly the faces that meet its circle, whichever
// grid cells hold them, and moves the alpha of exactly their corners well
// inside it. Brushes sit on vertices, on edges, across the land's rim and
// beyond it, small and large.
TEST_F(TextureToolTest, AStepPaintsExactlyTheFacesMeetingItsCircle) {
  std::mt19937 random(9217);
  std::uniform_real_distribution<float> jitter(-6.0f, 6.0f);
  constexpr int32_t kSquares = 30;
  constexpr float kStep = 20.0f;
  std::vector<Vec3> positions;
  for (int32_t y = 0; y <= kSquares; ++y) {
    for (int32_t x = 0; x <= kSquares; ++x) {
      const bool rim = x == 0 || y == 0 || x == kSquares || y == kSquares;
      positions.emplace_back(static_cast<float>(x) * kStep + (rim ? 0.0f : jitter(random)),
                             static_cast<float>(y) * kStep + (rim ? 0.0f : jitter(random)), 0.0f);
    }
  }
  std::vector<uint32_t> indices;
  for (int32_t y = 0; y < kSquares; ++y) {
    for (int32_t x = 0; x < kSquares; ++x) {
      const auto a = static_cast<uint32_t>(y * (kSquares + 1) + x);
      const uint32_t b = a + 1, c = a + kSquares + 1, d = c + 1;
      if (random() % 2 == 0) {
        for (const uint32_t index : {a, b, d, a, d, c}) indices.push_back(index);
      } else {
        for (const uint32_t index : {a, b, c, b, d, c}) indices.push_back(index);
      }
    }
  }
  Bind(MakeMesh(positions, indices));
  GrassOverSand();
  const auto material = static_cast<uint16_t>(Tool().GetCurrentLayer()->material);
  Tool().intensity = 1.0f;
  Tool().sharpness = 1.0f;
  std::uniform_real_distribution<float> anywhere(-40.0f, kSquares * kStep + 40.0f);
  const auto vertexAt = [&] { return positions[random() % positions.size()]; };
  for (int i = 0; i < 60; ++i) {
    const float radius = std::array{0.5f, 15.0f, 37.0f, 120.0f}[static_cast<size_t>(i % 4)];
    const Vec3 a = vertexAt(), b = vertexAt();
    const Vec3 centre = i % 3 == 0   ? a
                        : i % 3 == 1 ? Vec3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, 0)
                                     : Vec3(anywhere(random), anywhere(random), 0);
    SCOPED_TRACE(testing::Message() << "brush " << i << " at " << centre.x << ", " << centre.y << " r " << radius);
    for (uint32_t f = 0; f < mesh_->GetFaceCount(); ++f) mesh_->grid.faceWords[f] = 0;
    for (uint32_t v = 0; v < positions.size(); ++v) SetAlpha(v, 128);
    Tool().radius = radius;
    Brush(centre.x, centre.y, 1, 0.001f);
    std::vector<char> corner(positions.size(), 0);
    for (uint32_t f = 0; f < mesh_->GetFaceCount(); ++f) {
      Vec3 t[3];
      mesh_->GetTriangle(f, t);
      const bool meets = Triangle::IntersectsCircleXY(t[0], t[1], t[2], Vec2(centre.x, centre.y), radius);
      ASSERT_EQ(Word(f), meets ? material : 0) << "face " << f;
      if (meets) {
        for (size_t k = 0; k < 3; ++k) corner[indices[3 * f + k]] = 1;
      }
    }
    for (uint32_t v = 0; v < positions.size(); ++v) {
      const float d2 = Vec3::DistanceSquaredXY(positions[v], Vec2(centre.x, centre.y));
      if (corner[v] && d2 < radius * radius * 0.999f) {
        EXPECT_GT(Alpha(v), 128) << "vertex " << v;
      } else if (!corner[v] || d2 > radius * radius * 1.001f) {
        EXPECT_EQ(Alpha(v), 128) << "vertex " << v;
      }
    }
  }
}

// "Fill" is one stroke asking for a fill: every face takes the material, no
// alpha moves, and one undo takes it all back.
TEST_F(TextureToolTest, FillIsOneUndoableOperation) {
  GrassOverSand();
  for (uint32_t v = 0; v < 121; ++v) SetAlpha(v, 40);
  SceneEditor::History::Clear(0);
  editor_->SelectTool(eLandEditor::kToolTexture);
  editor_->ApplyTextureOnce();
  EXPECT_EQ(SceneEditor::History::GetCount(), 1u);
  for (uint32_t face = 0; face < mesh_->GetFaceCount(); ++face) ASSERT_EQ(Word(face), 1) << face;
  for (uint32_t v = 0; v < 121; ++v) ASSERT_EQ(Alpha(v), 40) << v;
  SceneEditor::History::Undo();
  for (uint32_t face = 0; face < mesh_->GetFaceCount(); ++face) ASSERT_EQ(Word(face) & 0x7FFF, 0) << face;
}

// A brush radius read from the desktop file keeps to the keyboard's range (a
// number past the float range is refused by the reader, and the radius
// stays), so no stroke of the texture tool is a whole-land fill; a brush
// that has no radius after all paints nothing.
TEST_F(TextureToolTest, AReadRadiusKeepsToTheKeyboardsRangeAndOnlyFillFills) {
  const struct {
    const char* value;
    float radius;
  } cases[] = {{"0", 10.0f}, {"-40", 10.0f}, {"5", 10.0f}, {"60", 60.0f}, {"1e9", 3000.0f}, {"1e39", 77.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Tool().radius = 77.0f;
    IoTests::eTextReader reader(std::string("{editor_desktop {land_editor {texture {brushRadius ") + c.value + "}}}}");
    (void)SceneEditor::State::ReadDesktop(*reader, "text");
    EXPECT_EQ(Tool().radius, c.radius);
  }
  GrassOverSand();
  Tool().radius = 10.0f;
  Brush(100, 100, 1, 0.01f);
  int painted = 0;
  for (uint32_t face = 0; face < mesh_->GetFaceCount(); ++face) painted += Word(face) == 1;
  EXPECT_GT(painted, 0);
  EXPECT_LE(painted, 8);
  const std::vector<uint16_t> words = mesh_->grid.faceWords;
  Tool().ApplyArea(eBoundingCircle2(Vec2(100, 100), 0.0f), {1, 1.0f});
  EXPECT_EQ(mesh_->grid.faceWords, words);
}

// Without a material the layer gets one at its first step: a blend of its
// two textures, one-texture bit clear, land flags set.
TEST_F(TextureToolTest, TheFirstStepMakesTheLayersMaterial) {
  Tool().AppendLayer("/texture/land/grass", "");
  const size_t before = mesh_->subMeshes.size();
  Brush(100, 100, 1, 0.01f);
  ASSERT_EQ(mesh_->subMeshes.size(), before + 1);
  const eMultiMesh::eSubMesh& entry = mesh_->subMeshes.back();
  EXPECT_EQ(Tool().GetCurrentLayer()->material, static_cast<int32_t>(before));
  EXPECT_EQ(entry.info->format, 0x152u);
  EXPECT_EQ(entry.info->flags, eLE_TextureTool::kLandMaterialFlags | eLE_TextureTool::kOneTextureFlag);
  ASSERT_NE(dynamic_cast<Render::eTwoTextureBlendMaterial*>(entry.material.Get()), nullptr);
  EXPECT_EQ(eTextureLayer::EntryTexture(entry, 0), "/texture/land/grass");
  EXPECT_EQ(eTextureLayer::EntryTexture(entry, 1), "");
  // Texture 1 set: the one-texture bit goes. Texture 0 cleared: no material,
  // no texture sets.
  Tool().SetTexture(1, "/texture/land/sand");
  EXPECT_EQ(entry.info->flags & eLE_TextureTool::kOneTextureFlag, 0u);
  EXPECT_EQ(eTextureLayer::EntryTexture(entry, 1), "/texture/land/sand");
  Tool().SetTexture(0, "");
  EXPECT_EQ(entry.material.Get(), nullptr);
  EXPECT_EQ(entry.info->format & 0xF00, 0u);
}

// Pick selects the first layer with the face's two textures, whatever
// material that layer is bound to; an unknown pair becomes a new layer.
TEST_F(TextureToolTest, PickSelectsTheLayerOfTheSameTextures) {
  GrassOverSand();          // layer 0, material 1
  Tool().AddLayer();        // layer 1: the same names, no material yet
  Tool().CreateMaterial();  // material 2
  Tool().AppendLayer("/texture/land/rock", "");
  Tool().radius = 30.0f;
  Brush(100, 100, 1, 0.01f);  // faces under (100, 100) take material 3
  Tool().current = 1;
  Tool().ApplyArea(eBoundingCircle2(Vec2(20, 20), 10.0f), {1, 0.01f});  // faces there take material 2
  Tool().current = 2;
  Tool().Pick(Vec3(20, 20, 0));
  EXPECT_EQ(Tool().current, 0);  // layer 0 matches material 2 first
  Tool().Pick(Vec3(100, 100, 0));
  EXPECT_EQ(Tool().current, 2);
  // Material 0 of the fixture has no textures: a new layer of empty names.
  Tool().Pick(Vec3(190, 190, 0));
  EXPECT_EQ(Tool().layers.size(), 4u);
  EXPECT_EQ(Tool().current, 3);
  EXPECT_EQ(Tool().layers[3].material, 0);
  EXPECT_EQ(Tool().layers[3].Describe(), " - ");
}

// Layer upkeep: Add copies the names without the material, Delete of the
// only layer leaves none current, names shorten without folder and both
// extensions, titles keep the folder.
TEST_F(TextureToolTest, LayersAddDeleteAndDescribe) {
  Tool().AppendLayer("/texture/land/grass.old.tga", "/texture/land/sand.tga");
  EXPECT_EQ(Tool().layers[0].Describe(), "grass - sand");
  EXPECT_EQ(Tool().GetTextureTitle(0), "/texture/land/grass.old");
  Tool().AddLayer();
  EXPECT_EQ(Tool().current, 1);
  EXPECT_EQ(Tool().layers[1].textures[1], "/texture/land/sand.tga");
  EXPECT_EQ(Tool().layers[1].material, -1);
  Tool().DeleteLayer();
  EXPECT_EQ(Tool().current, 0);
  Tool().DeleteLayer();
  EXPECT_EQ(Tool().current, -1);
  EXPECT_TRUE(Tool().layers.empty());
  // Nothing to do without a current layer.
  Tool().DeleteLayer();
  Brush(100, 100, 1, 1.0f);
  EXPECT_EQ(mesh_->subMeshes.size(), 1u);
}

// Import: layers of unmatched materials come in without a material; a map
// whose materials all match adds none; a damaged file adds none either.
TEST_F(TextureToolTest, ImportAddsOnlyUnmatchedLayers) {
  GrassOverSand();
  Tool().AppendLayer("/texture/land/rock", "");
  // The other map: half its faces grass over sand, half rock.
  tRef<eBigMesh> other = FlatMesh(2, 20.0f);
  for (const char* first : {"/texture/land/grass", "/texture/land/rock"}) {
    eMultiMesh::eSubMesh entry;
    entry.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
    entry.info->format = 0x152;
    entry.info->flags = eLE_TextureTool::kLandMaterialFlags;
    const std::string second = std::string(first).find("grass") != std::string::npos ? "/texture/land/sand" : "";
    entry.material = tRef<Render::eMaterial>(new Render::eTwoTextureBlendMaterial(first, second), kAdoptRef);
    other->AddSubMesh(entry);
  }
  for (uint32_t face = 0; face < 8; ++face) other->grid.faceWords[face] = face < 4 ? 1 : 2;
  IO::eMemoryStream file(4096);
  other->WriteBody(file);
  const std::string bytes(reinterpret_cast<const char*>(file.GetBuffer()), static_cast<size_t>(file.GetLength()));
  IoTests::PutMemoryFile("resource/map/other/map.ply", bytes);
  std::string message;
  EXPECT_EQ(SceneEditor::ImportMaterials(Tool(), "other", &message), SceneEditor::eImportResult::Imported) << message;
  // The layers are those before, no longer bound (as after an import).
  ASSERT_EQ(Tool().layers.size(), 2u);
  EXPECT_EQ(Tool().layers[0].material, -1);

  Tool().layers.erase(Tool().layers.begin() + 1);
  Tool().current = 0;
  EXPECT_EQ(SceneEditor::ImportMaterials(Tool(), "other", &message), SceneEditor::eImportResult::Imported);
  ASSERT_EQ(Tool().layers.size(), 2u);
  EXPECT_EQ(Tool().layers[1].textures[0], "/texture/land/rock");
  EXPECT_EQ(Tool().layers[1].material, -1);

  IoTests::PutMemoryFile("resource/map/broken/map.ply", bytes.substr(0, bytes.size() / 2));
  EXPECT_EQ(SceneEditor::ImportMaterials(Tool(), "broken", &message), SceneEditor::eImportResult::Damaged);
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(Tool().layers.size(), 2u);
  EXPECT_EQ(SceneEditor::ImportMaterials(Tool(), "nowhere", &message), SceneEditor::eImportResult::NoMesh);
  EXPECT_EQ(SceneEditor::ImportMaterials(Tool(), "../x", &message), SceneEditor::eImportResult::BadName);
  EXPECT_EQ(Tool().layers.size(), 2u);
}

// SyncLayers with the land's own mesh binds layers to the positions of
// their materials and adds the materials no layer has.
TEST_F(TextureToolTest, SyncBindsLayersToTheLandsMaterials) {
  GrassOverSand();
  Tool().layers[0].material = -1;
  Tool().current = 7;
  Tool().SyncLayers(false, nullptr);
  ASSERT_EQ(Tool().layers.size(), 2u);  // the fixture's untextured material 0 too
  EXPECT_EQ(Tool().layers[0].material, 1);
  EXPECT_EQ(Tool().layers[1].material, 0);
  EXPECT_EQ(Tool().current, 1);
  Tool().SyncLayers(true, nullptr);
  EXPECT_EQ(Tool().layers[0].material, 0);
  EXPECT_EQ(Tool().layers[1].material, 1);
}

}  // namespace LandTests
