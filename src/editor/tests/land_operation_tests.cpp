#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/console.h"
#include "editor/history.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/land/land_operation.h"
#include "editor/land/height_tool.h"
#include "editor/land/texture_tool.h"
#include "editor/tests/land_fixture.h"
#include "gui/tests/widget_test_support.h"
#include "io/memory_stream.h"
#include "testsupport/io/memory_storage.h"

namespace LandTests {

using SceneEditor::eLandEditor;
namespace History = SceneEditor::History;

class LandOperationTest : public LandEditorTest {
 protected:
  // Vertex data and index list, to compare whole meshes.
  std::pair<std::vector<uint8_t>, std::vector<uint32_t>> MeshState() const {
    return {mesh_->vertexCopy, mesh_->indexList};
  }
  void Stroke(int64_t ms) {
    mouse_ = tPoint2<int>(100, 100);
    Press(eLandEditor::kLeftButton);
    Hold(ms);
    Release(eLandEditor::kLeftButton);
  }
  struct eRefusals : eEventable {
    void HandleEvent(eEvent& event) override {
      if (event.id == History::kEventRefused) seen.emplace_back(event.param, event.data);
    }
    std::vector<std::pair<intptr_t, intptr_t>> seen;
  };
};

TEST_F(LandOperationTest, OneStrokeIsOneLandOperationWithItsBeforeSnapshot) {
  Stroke(1000);
  ASSERT_EQ(History::GetCount(), 1u);
  auto* operation = dynamic_cast<History::eOperationLand*>(History::GetOperation(0));
  ASSERT_NE(operation, nullptr);
  EXPECT_STREQ(operation->GetName(), "Land");
  EXPECT_EQ(operation->description, ": mesh height ");
  EXPECT_EQ(operation->kind, 1);
  EXPECT_EQ(operation->editorMode, 1);
  // A height stroke keeps what it touched: the mesh only (no heightmap
  // bound, no grass asked for), no whole snapshot, no after bytes before an
  // undo.
  EXPECT_TRUE(operation->IsRegional());
  EXPECT_TRUE(operation->GetRegion().HasMesh());
  EXPECT_FALSE(operation->GetRegion().HasHeights());
  EXPECT_TRUE(operation->GetBefore().IsEmpty());
  EXPECT_TRUE(operation->GetAfter().IsEmpty());
  EXPECT_EQ(SceneEditor::LandContext().changedFlags, 3u);
}

// Undo restores the mesh and marks the kinds it changed beside the flags the
// stroke found; redo puts back what the land was when undo was asked; both
// tell every tool bar (code 3). The face and vertex numbering survives (no
// compaction: the unused vertex stays).
TEST_F(LandOperationTest, UndoAndRedoRestoreMeshAndFlags) {
  std::vector<Vec3> positions;
  std::vector<uint32_t> indices;
  for (int32_t y = 0; y <= 10; ++y) {
    for (int32_t x = 0; x <= 10; ++x) positions.emplace_back(x * 20.0f, y * 20.0f, 0.0f);
  }
  positions.emplace_back(500.0f, 500.0f, 0.0f);  // used by no face
  for (uint32_t y = 0; y < 10; ++y) {
    for (uint32_t x = 0; x < 10; ++x) {
      const uint32_t a = y * 11 + x, b = a + 1, c = a + 11, d = c + 1;
      for (const uint32_t index : {a, b, d, a, d, c}) indices.push_back(index);
    }
  }
  for (const int32_t undoStream : {1, 0}) {
    SCOPED_TRACE(undoStream);
    Core::FindVariable("ed_undoStream")->SetInt(undoStream);
    History::Clear(0);
    Bind(MakeMesh(positions, indices));
    SceneEditor::LandContext().changedFlags = 4;
    const auto before = MeshState();
    Stroke(1000);
    const auto after = MeshState();
    ASSERT_NE(after, before);
    updates_.seen.clear();
    History::Undo();
    EXPECT_EQ(MeshState(), before);
    EXPECT_EQ(mesh_->vertexCopy.size(), 122u * 36u);
    // The flags the stroke found, and the kinds the undo changed.
    EXPECT_EQ(SceneEditor::LandContext().changedFlags, 7u);
    History::Redo();
    EXPECT_EQ(MeshState(), after);
    EXPECT_EQ(SceneEditor::LandContext().changedFlags, 7u);
    const std::vector<std::pair<int32_t, int32_t>> codes = {{255, 3}, {255, 3}};
    EXPECT_EQ(updates_.seen, codes);
  }
  Core::FindVariable("ed_undoStream")->SetInt(1);
}

// A stroke of a tool that changes only what lies under its brush keeps what
// it touched: a small brush on a land of 320 x 320 squares costs the
// history a small part of the mesh's bytes, and its undo gives back every byte of
// the mesh (vertices and face words), its redo every byte the stroke left.
// One row per such tool (and way of the height tool).
TEST_F(LandOperationTest, AStrokeWithinItsBrushIsUndoneByteForByte) {
  for (const char* name : {"texture/land/grass.tga", "texture/land/sand.tga"}) {
    IoTests::PutMemoryFile(std::string("resource/") + name,
                           GuiTests::MakeArgbTga(4, 4, [](int, int) { return 0xFF808080u; }));
  }
  const struct {
    const char* name;
    int32_t tool;
    uint32_t modifiers;
  } cases[] = {
      {"raise", eLandEditor::kToolHeight, 0},
      {"smooth", eLandEditor::kToolHeight, SceneEditor::eLE_HeightTool::kModShift},
      {"colour", eLandEditor::kToolColor, 0},
      {"texture", eLandEditor::kToolTexture, 0},
  };
  std::mt19937 random(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    History::Clear(0);
    Bind(FlatMesh(320, 20.0f));
    // Rough ground of every colour and blend.
    std::uniform_real_distribution<float> height(-50.0f, 50.0f);
    for (int32_t v = 0; v < mesh_->vertexCount; ++v) {
      uint8_t* at = mesh_->vertexCopy.data() + static_cast<size_t>(v) * 36;
      const float z = height(random);
      std::memcpy(at + 8, &z, sizeof z);
      for (int byte = 24; byte < 28; ++byte) at[byte] = static_cast<uint8_t>(random());
    }
    mesh_->UpdateCellBoxes();
    editor_->SelectTool(c.tool);
    editor_->GetCurrentTool()->radius = 50.0f;
    if (c.tool == eLandEditor::kToolTexture) {
      auto* texture = static_cast<SceneEditor::eLE_TextureTool*>(editor_->GetCurrentTool());
      texture->AppendLayer("/texture/land/grass", "/texture/land/sand");
      texture->CreateMaterial();
    }
    const auto bytes = [this] { return std::make_pair(mesh_->vertexCopy, mesh_->grid.faceWords); };
    const auto before = bytes();
    modifiers_ = c.modifiers;
    mouse_ = tPoint2<int>(400, 400);
    Press(eLandEditor::kLeftButton);
    Hold(200);
    MoveTo(440, 420);
    Hold(200);
    Release(eLandEditor::kLeftButton);
    modifiers_ = 0;
    const auto after = bytes();
    ASSERT_NE(after, before);
    ASSERT_EQ(History::GetCount(), 1u);
    auto* operation = dynamic_cast<History::eOperationLand*>(History::GetOperation(0));
    ASSERT_NE(operation, nullptr);
    EXPECT_TRUE(operation->IsRegional());
    History::Undo();
    EXPECT_TRUE(bytes() == before);
    History::Redo();
    EXPECT_TRUE(bytes() == after);
    History::Undo();
    EXPECT_TRUE(bytes() == before);
    // Both ways kept, a tenth of the mesh's bytes at most.
    EXPECT_LT(operation->GetSize(), static_cast<int64_t>(mesh_->vertexCopy.size()) / 10);
  }
  editor_->SelectTool(eLandEditor::kToolHeight);
}

// An undo asked for while a stroke runs (CTRL+Z with the button held) ends
// the stroke first: the whole stroke is undone, and moving on changes
// nothing more.
TEST_F(LandOperationTest, AnUndoDuringAStrokeEndsItFirst) {
  const auto before = MeshState();
  mouse_ = tPoint2<int>(100, 100);
  Press(eLandEditor::kLeftButton);
  Hold(300);
  History::Undo();
  EXPECT_EQ(editor_->GetDragState(), 0);
  EXPECT_EQ(MeshState(), before);
  Hold(300);
  Release(eLandEditor::kLeftButton);
  EXPECT_EQ(MeshState(), before);
  History::Redo();
  EXPECT_NEAR(Z(5 * 11 + 5), 75.0f, 1e-3f);
}

TEST_F(LandOperationTest, UndoInAnotherModeAsksForTheLandModeAndChangesNothing) {
  Stroke(1000);
  const auto after = MeshState();
  eRefusals refusals;
  refusals.Subscribe(History::kEventRefused);
  eSceneControl::SetCurrent(eTag());
  History::Undo();
  EXPECT_EQ(MeshState(), after);
  ASSERT_EQ(refusals.seen.size(), 1u);
  EXPECT_EQ(refusals.seen[0], std::make_pair(intptr_t{1}, intptr_t{1}));
  eSceneControl::SetCurrent(eLandEditor::kModeName);
  History::Undo();
  EXPECT_NE(MeshState(), after);
}

TEST_F(LandOperationTest, NoLandNoOperation) {
  SceneEditor::LandContext().Clear();
  Stroke(1000);
  EXPECT_EQ(History::GetCount(), 0u);
}

// A stroke kept whole (here a fill, with no layer to fill with) holds the
// bytes of the mesh's own snapshot, whatever the mesh's size and sub-mesh
// count: written into a stream that grows, they are the same.
TEST_F(LandOperationTest, TheSnapshotHoldsTheMeshSnapshotBytes) {
  const auto written = [](const eBigMesh& mesh) {
    IO::eMemoryStream stream;
    mesh.WriteSnapshot(stream);
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), static_cast<size_t>(stream.GetLength()));
  };
  for (const int32_t cells : {1, 10, 37}) {
    SCOPED_TRACE(cells);
    Bind(FlatMesh(cells, 20.0f));
    // Sub-meshes beyond the first, each a record more than the guess.
    for (int32_t extra = 0; extra < cells; ++extra) {
      eMultiMesh::eSubMesh sub;
      sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
      sub.info->format = 0x152;
      mesh_->AddSubMesh(sub);
    }
    const std::string before = written(*mesh_);
    History::Clear(0);
    editor_->ApplyTextureOnce();
    ASSERT_EQ(History::GetCount(), 1u);
    auto* operation = dynamic_cast<History::eOperationLand*>(History::GetOperation(0));
    ASSERT_NE(operation, nullptr);
    EXPECT_FALSE(operation->IsRegional());
    EXPECT_EQ(operation->GetBefore().meshData, before);
  }
}

}  // namespace LandTests
