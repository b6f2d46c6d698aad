// A fixture for the terrain editor's tests that binds a land made in code
// (land_meshes.h) as the land, puts the mouse where the test says (a
// pixel is the ground point of the same x and y, at the height the test
// sets), holds the modifier keys the test holds and runs on a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
#include "editor/tests/land_meshes.h"
#include "entity/game_entity/game_entity.h"
#include "gui/device_state.h"
#include "testsupport/fake_clock.h"
#include "view/big_mesh/big_mesh.h"

namespace LandTests {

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
  // Holds the brush for `ms` with the mouse reporting every frame of 100 ms
  // (the last frame shorter), where it is.
  void Hold(int64_t ms) {
    for (int64_t left = ms; left > 0; left -= 100) {
      clock_.AdvanceMs(std::min<int64_t>(left, 100));
      editor_->OnMouseMove(mouse_);
    }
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
