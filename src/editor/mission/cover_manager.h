// The mission editor's cover mode ("cover_manager"): adds manual covers
// (each left click while the preview is attached adds one at the ground
// under the mouse), picks and box-selects covers, moves the selection with
// the right button, turns it (Z: each cover, C: the group about its
// centre), deletes it (automatic covers are reset and stay), and draws every
// cover of the working list through the cover database's painter.
//
// The working list is filled from the cover database when a scene was
// loaded (event 1011) and when the mode is activated, and handed back when
// the mode is deactivated and before the scene is saved (event 1035).
// Cover edits are not recorded in the undo history.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "editor/control/scene_editor.h"
#include "editor/mission/cover_selection.h"
#include "platform/counted_ref.h"

class eBone;

namespace SceneEditor {

class eCoverManager : public eSceneEditor {
 public:
  static constexpr const char* kModeName = "cover_manager";
  static constexpr int kEventSceneLoaded = 1011;
  static constexpr int kEventSceneSaving = 1035;
  // Sub-states of turning: the group about its centre, each cover.
  static constexpr int kStateTurnGroup = 260;
  static constexpr int kStateTurnEach = 261;
  // Device codes.
  static constexpr int32_t kKeyZ = 44;
  static constexpr int32_t kKeyC = 46;
  static constexpr int32_t kKeyDelete = 211;
  static constexpr int32_t kLeftButton = 256;
  static constexpr int32_t kRightButton = 512;
  static constexpr uint32_t kModShift = 0x1000000;
  static constexpr uint32_t kModifiers = 0x7000000;
  // The key-tree key naming the preview model.
  static constexpr const char* kPreviewKey = "editor/view/cover";

  // Subscribes to 1035 and 1011 and fills the list at once.
  eCoverManager();
  ~eCoverManager() override;

  void HandleEvent(eEvent& event) override;
  // Clears the selection; fills the list on activation, hands it back on
  // deactivation.
  void Activate(bool active) override;
  void OnMouseMove(const tPoint2<int>& point) override;
  bool OnInputDown(const eInputEvent& event) override;
  bool OnInputUp(const eInputEvent& event) override;
  // The base's frame, then every record through the cover painter.
  void OnFrame(Render::eContext& context) override;
  eSelectionAbstract& GetSelection() override { return selection_; }
  eSelectionCover& Selection() { return selection_; }
  // The preview model, drawn at the mouse while attached.
  eBone* GetHeldModel() override;
  void ResetDrag() override { CancelHold(); }

  // Fills the working list from the cover database.
  void Fill();
  // Hands the working list back to the cover database.
  void Store();
  bool IsLoaded() const { return loaded_; }

 private:
  void OnLeftRelease(uint32_t modifiers);
  // The ground under the mouse; the last known point when there is none.
  Vec3 MouseGround();
  // The segment of the camera's ray through the mouse, near to far plane.
  void MouseRay(Vec3& from, Vec3& to);

  eSelectionCover selection_;
  tRef<eBone> preview_;
  bool previewLooked_ = false;
  bool loaded_ = false;
};

}  // namespace SceneEditor
