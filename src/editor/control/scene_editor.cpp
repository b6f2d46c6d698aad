/*
 * Moves the selection with the mouse and previews an object being held. A right press waits in
 * state 17 until the band has grown, then OnMouseMove enters state 18 and each DragStep moves the
 * selection from grabPoint_ to the ground now under the mouse. The edge timer feeds the same
 * DragStep when the camera moves and the mouse does not.
 */
#include "editor/control/scene_editor.h"

#include <cmath>

#include "bone/bone.h"
#include "editor/control/pick_point.h"
#include "editor/selection.h"
#include "gui/cursors.h"
#include "gui/device_state.h"
#include "math/mat34.h"
#include "render/draw_state.h"

namespace {

tPoint2<int> MousePosition() {
  tPoint2<int> mouse{0, 0};
  GUI::GetMousePosition(mouse);
  return mouse;
}

}  // namespace

eSceneEditor::eSceneEditor() {
  Subscribe(kEventMouseAtEdge);
  Subscribe(kEventMouseInside);
  Subscribe(kEventSceneDestroying);
}

void eSceneEditor::HandleEvent(eEvent& event) {
  eSceneControl::HandleEvent(event);
  switch (event.id) {
    case kEventMouseAtEdge:
      atEdge_ = true;
      break;
    case kEventMouseInside:
      if (atEdge_) {
        atEdge_ = false;
        KillTimer(kEdgeTimer);
      }
      break;
    case kEventSceneDestroying:
      CancelHold();
      break;
    default:
      break;
  }
}

void eSceneEditor::OnTimer(int key) {
  if (key == kEdgeTimer) DragStep(MousePosition());
}

void eSceneEditor::Activate(bool active) {
  if (active) holding_ = false;
}

void eSceneEditor::OnRelease() {
  // Done before the base call, so a SetState override still sees the drag's points and state.
  if (subState_ != kStateNone) SetState(kStateNone);
  eSceneControl::OnRelease();
}

void eSceneEditor::OnMouseMove(const tPoint2<int>& point) {
  eSceneControl::OnMouseMove(point);
  if (subState_ == kStatePressed) {
    const Rect rect = GetDragRect();
    // Both sides must be small to keep waiting: 2 by 2 waits, 3 by 0 goes on.
    if (rect.right - rect.left <= 2 && rect.bottom - rect.top <= 2) return;
    // The step that passes the threshold only takes hold of the ground
    // there: the selection follows from this point on.
    if (!Scene::PickPoint(point, grabPoint_)) return;
    if (subState_ != kStateDragging) SetState(kStateDragging);
    DragStep(point);
  } else if (subState_ == kStateDragging) {
    DragStep(point);
  }
}

void eSceneEditor::DragStep(const tPoint2<int>& point) {
  Vec3 ground;
  // No ground under the mouse: nothing moves, and the grab point stays
  // where the last step ended.
  if (!Scene::PickPoint(point, ground)) return;
  const Vec3 delta(ground.x - grabPoint_.x, ground.y - grabPoint_.y, ground.z - grabPoint_.z);
  GetSelection().Move(delta, 0);
  // Advancing the grab point makes the steps add up: ground x going 10, 12, 15 moves the selection
  // by 2, then 3.
  grabPoint_ = ground;
}

float eSceneEditor::GetMouseHeading() {
  Vec3 mouse;
  if (!Scene::PickPoint(MousePosition(), mouse)) return 0.0f;
  const Vec3 centre = GetSelection().GetCentre();
  const Vec3 d(mouse.x - centre.x, mouse.y - centre.y, mouse.z - centre.z);
  const float s = d.x * d.x + d.y * d.y + d.z * d.z;
  constexpr float kMinSquared = 0.00001f * 0.00001f;
  // Written as a negated comparison so that a NaN distance also gives 0.
  if (!(s > kMinSquared)) return 0.0f;
  const float length = std::sqrt(s);
  // The heading is 0 along +x and about 1.57 along +y, within -pi to pi.
  return std::atan2(d.y / length, d.x / length);
}

bool eSceneEditor::UpdateCursor() {
  if (holding_) {
    GUI::SelectCursor(kHoldCursor);
    return true;
  }
  return eSceneControl::UpdateCursor();
}

void eSceneEditor::PressRightButton() {
  OnPress();
  if (IsHolding()) {
    SetDragState(0);
    return;
  }
  // State 3 is never promoted to a drawn band, yet being non-zero it keeps OnMouseMove from
  // resetting the points that GetDragRect measures.
  SetDragState(kDragPressOnly);
  SetState(kStatePressed);
}

void eSceneEditor::BeginHold() {
  dragState_ = 0;
  holding_ = true;
}

void eSceneEditor::OnFrame(Render::eContext& context) {
  if (subState_ == kStateDragging && atEdge_) SetTimer(kEdgeTimer, kEdgeTimerMs);
  eSceneControl::OnFrame(context);
  GetSelection().Draw(context);
  if (!holding_) return;
  eBone* model = GetHeldModel();
  if (!model) return;
  Vec3 ground;
  if (!Scene::PickPoint(MousePosition(), ground)) return;
  // Half see-through, drawn as a preview.
  Render::eDrawState& state = Render::GetDrawState();
  state.overrideAlpha = kHeldOpacity;
  state.drawFlags = kHeldDrawFlags;
  Mat34 world = Mat34::Identity;
  world.T = ground;
  (void)model->SetWorldMatrix(world);
  model->Draw(context);
  // The draw state is shared, so no drawing flags and full opacity are put back for whatever is
  // drawn next.
  state.drawFlags = 0;
  state.overrideAlpha = 255;
}
