#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "editor/history.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "editor/land/land_operation.h"
#include "editor/tests/land_fixture.h"
#include "io/memory_stream.h"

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
  // Taken when the stroke began: the mesh only (no heightmap bound, no
  // grass asked for), no after snapshot before an undo.
  EXPECT_FALSE(operation->GetBefore().meshData.empty());
  EXPECT_TRUE(operation->GetBefore().grassData.empty());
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

// The stroke's snapshot holds the bytes of the mesh's own snapshot, whatever
// the mesh's size and sub-mesh count: written into a stream that grows, they
// are the same.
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
    Stroke(100);
    ASSERT_EQ(History::GetCount(), 1u);
    auto* operation = dynamic_cast<History::eOperationLand*>(History::GetOperation(0));
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->GetBefore().meshData, before);
  }
}

}  // namespace LandTests
