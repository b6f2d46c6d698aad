// Lands made in code for the terrain editor's tests: a big mesh from a list
// of positions and faces (position, normal up, white, one texture
// coordinate set: 36 bytes a vertex), a flat grid of squares, and a fixture
// that binds such a mesh as the land, puts the mouse where the test says (a
// pixel is the ground point of the same x and y, at the height the test
// sets), holds the modifier keys the test holds and runs on a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "core/eventable.h"
#include "editor/control/pick_point.h"
#include "editor/control/scene_control.h"
#include "editor/history.h"
#include "editor/land/land_context.h"
#include "editor/land/land_editor.h"
#include "entity/game_entity/game_entity.h"
#include "gui/device_state.h"
#include "testsupport/fake_clock.h"
#include "view/big_mesh/big_mesh.h"

namespace LandTests {

inline tRef<eBigMesh> MakeMesh(const std::vector<Vec3>& positions, const std::vector<uint32_t>& indices) {
  constexpr uint32_t kFormat = 0x152;
  constexpr size_t kStride = 36;
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  mesh->stride = static_cast<int32_t>(kStride);
  mesh->fvf = kFormat;
  eMultiMesh::eSubMesh sub;
  sub.info = tRef<eMultiMesh::eSMInfo>(new eMultiMesh::eSMInfo(), kAdoptRef);
  sub.info->format = kFormat;
  mesh->AddSubMesh(sub);
  mesh->AddVertices(static_cast<int32_t>(positions.size()));
  for (size_t i = 0; i < positions.size(); ++i) {
    const Vec3& p = positions[i];
    const float vertex[9] = {p.x, p.y, p.z, 0, 0, 1, 0, p.x / 64, p.y / 64};
    uint8_t* at = mesh->vertexCopy.data() + i * kStride;
    std::memcpy(at, vertex, 24);
    const uint32_t white = 0xFFFFFFFF;
    std::memcpy(at + 24, &white, 4);
    std::memcpy(at + 28, vertex + 7, 8);
  }
  mesh->indexList = indices;
  mesh->indexCount = static_cast<int32_t>(indices.size());
  mesh->subMeshes[0].info->triangleCount = mesh->GetFaceCount();
  mesh->BuildGrid();
  return mesh;
}

// cells x cells squares of `step` units from the origin, vertex (x, y) at
// index y (cells + 1) + x.
inline tRef<eBigMesh> FlatMesh(int32_t cells, float step) {
  const int32_t side = cells + 1;
  std::vector<Vec3> positions;
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) positions.emplace_back(static_cast<float>(x) * step, static_cast<float>(y) * step, 0.0f);
  }
  std::vector<uint32_t> indices;
  for (int32_t y = 0; y < cells; ++y) {
    for (int32_t x = 0; x < cells; ++x) {
      const auto a = static_cast<uint32_t>(y * side + x);
      const uint32_t b = a + 1, c = a + static_cast<uint32_t>(side), d = c + 1;
      for (const uint32_t index : {a, b, d, a, d, c}) indices.push_back(index);
    }
  }
  return MakeMesh(positions, indices);
}

class LandEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reads_.mousePosition = [this] { return mouse_; };
    reads_.keyModifiers = [this] { return modifiers_; };
    GUI::SetDeviceReadsForTests(&reads_);
    Scene::SetPickForTests([this](const tPoint2<int>& pixel, Vec3& out) {
      out = Vec3(static_cast<float>(pixel.x), static_cast<float>(pixel.y), groundZ_);
      return true;
    });
    SceneEditor::History::Clear(0);
    // The registry's mode, current: the land operations apply only then.
    eSceneControl::SetCurrent(SceneEditor::eLandEditor::kModeName);
    editor_ = dynamic_cast<SceneEditor::eLandEditor*>(eSceneControl::Current());
    ASSERT_NE(editor_, nullptr);
    land_ = tRef<eGameEntity>(new eGameEntity(), kAdoptRef);
    Bind(FlatMesh(10, 20.0f));
    updates_.id = editor_->GetUpdateEventId();
    updates_.Subscribe(updates_.id);
  }
  void TearDown() override {
    eSceneControl::SetCurrent(eTag());
    eSceneControl::Remove(eTag(SceneEditor::eLandEditor::kModeName));
    editor_ = nullptr;
    SceneEditor::History::Clear(0);
    SceneEditor::LandContext().Clear();
    Scene::SetPickForTests(nullptr);
    GUI::SetDeviceReadsForTests(nullptr);
  }

  void Bind(tRef<eBigMesh> mesh) {
    mesh_ = mesh;
    SceneEditor::eLandContext& context = SceneEditor::LandContext();
    context.Clear();
    context.landEntity = land_.Get();
    context.bigMesh = mesh_.Get();
  }

  float Z(uint32_t vertex) const { return mesh_->GetPosition(vertex).z; }
  void MoveTo(int x, int y) {
    mouse_ = tPoint2<int>(x, y);
    editor_->OnMouseMove(mouse_);
  }
  void Press(int32_t button, uint32_t modifiers = 0) {
    Device::Input::eInputEvent event;
    event.key = button;
    event.modifiers = modifiers;
    event.flags = Device::Input::eInputEvent::kPress;
    EXPECT_FALSE(editor_->OnInputDown(event));
  }
  void Release(int32_t button) {
    Device::Input::eInputEvent event;
    event.key = button;
    event.flags = Device::Input::eInputEvent::kRelease;
    EXPECT_FALSE(editor_->OnInputUp(event));
  }

  // Records the "cmUpdateLMBar" events: tool mask and code.
  struct eUpdates : eEventable {
    void HandleEvent(eEvent& event) override {
      if (event.id == id) seen.emplace_back(static_cast<int32_t>(event.param), static_cast<int32_t>(event.data));
    }
    int id = 0;
    std::vector<std::pair<int32_t, int32_t>> seen;
  };

  TestSupport::eFakeClock clock_;
  GUI::eDeviceReads reads_;
  tPoint2<int> mouse_{100, 100};
  uint32_t modifiers_ = 0;
  float groundZ_ = 0.0f;
  SceneEditor::eLandEditor* editor_ = nullptr;
  tRef<eGameEntity> land_;
  tRef<eBigMesh> mesh_;
  eUpdates updates_;
};

}  // namespace LandTests
