/*
 * Edits the shared working list of covers in the scene view. Fill takes the list from the cover
 * database and Store hands it back; scene events and Activate decide when. A press in OnInputDown
 * sets the state, OnMouseMove turns the selection while a turning state lasts, and OnInputUp
 * finishes the action. A left click either appends a record, while the preview is held, or changes
 * the selection.
 */
#include "editor/mission/cover_manager.h"

#include <cmath>

#include "bone/bone.h"
#include "editor/control/pick_point.h"
#include "editor/history.h"
#include "editor/services.h"
#include "gui/cursors.h"
#include "gui/device_state.h"
#include "math/mat44.h"
#include "mission/objects/pointed.h"
#include "render/camera.h"

namespace SceneEditor {

namespace {

eSceneControl* CreateCoverManager() { return new eCoverManager(); }
const eSceneControl::eRegistration s_coverManagerRegistration(eCoverManager::kModeName, &CreateCoverManager);

}  // namespace

eCoverManager::eCoverManager() {
  Subscribe(kEventSceneSaving);
  Subscribe(kEventSceneLoaded);
  // The manager sends itself the loaded event, so one created after the scene was loaded gets its
  // list through the same path as any later load.
  eEvent loaded;
  loaded.id = kEventSceneLoaded;
  eEvent::Send(loaded, this);
}

eCoverManager::~eCoverManager() = default;

void eCoverManager::Fill() {
  Services::Covers().fillEditorList(CoverList());
  loaded_ = true;
}

void eCoverManager::Store() { Services::Covers().storeEditorList(CoverList()); }

void eCoverManager::HandleEvent(eEvent& event) {
  eSceneEditor::HandleEvent(event);
  if (event.id == kEventSceneLoaded) {
    // The selection refers to covers by their index in the list, so it is cleared before the list
    // is replaced.
    selection_.Clear();
    Fill();
  } else if (event.id == kEventSceneSaving) {
    // Without an earlier Fill, saving would hand the database a list that was never read from it.
    if (loaded_) Store();
  }
}

void eCoverManager::Activate(bool active) {
  eSceneEditor::Activate(active);
  selection_.Clear();
  const GUI::eBusyCursor busy;
  if (active) {
    Fill();
  } else {
    Store();
  }
}

eBone* eCoverManager::GetHeldModel() {
  // The flag records the attempt, not its success: a preview that could not be loaded is not
  // looked up again on every call.
  if (!previewLooked_) {
    preview_ = Helper::LoadEditorView(kPreviewKey);
    previewLooked_ = true;
  }
  return preview_.Get();
}

Vec3 eCoverManager::MouseGround() {
  tPoint2<int> mouse;
  GUI::GetMousePosition(mouse);
  Vec3 ground = currentGround_;
  // A hit is remembered as the starting value for the next call, when the mouse may be over no
  // ground.
  if (Scene::PickPoint(mouse, ground)) currentGround_ = ground;
  return ground;
}

void eCoverManager::MouseRay(Vec3& from, Vec3& to) {
  tPoint2<int> mouse;
  GUI::GetMousePosition(mouse);
  const Vec3 view = Scene::PixelToView(mouse);
  const Mat44& inverse = eCamera::Perspective().GetInverseViewProjection();
  // Depth 0 is the near plane and depth 1 the far one; the inverse matrix takes both points back
  // to world space.
  ProjectPoint(from, Vec3(view.x, view.y, 0.0f), inverse);
  ProjectPoint(to, Vec3(view.x, view.y, 1.0f), inverse);
}

void eCoverManager::OnMouseMove(const tPoint2<int>& point) {
  eSceneEditor::OnMouseMove(point);
  if (subState_ != kStateTurnGroup && subState_ != kStateTurnEach) return;
  const float heading = GetMouseHeading();
  const float d = heading - referenceHeading_;
  // A tiny step keeps the stored angle, so slow moves still add up.
  if (std::fabs(d) < 0.00001f) return;
  if (subState_ == kStateTurnGroup) {
    selection_.RotateAround(d);
  } else {
    for (int i = 0; i < selection_.GetCount(); ++i) selection_.Rotate(i, d);
  }
  // Each move turns by the difference since the last one: from reference 1.0 to heading 1.2 the
  // selection turns 0.2, and 1.2 becomes the reference.
  referenceHeading_ = heading;
}

bool eCoverManager::OnInputDown(const eInputEvent& event) {
  const bool plain = (event.modifiers & kModifiers) == 0;
  switch (event.key) {
    case kKeyZ:
    case kKeyC:
      if (!plain) return false;
      SetState(event.key == kKeyZ ? kStateTurnEach : kStateTurnGroup);
      // Taken when the key goes down, so the first mouse move turns by its own step and not by the
      // whole heading.
      referenceHeading_ = GetMouseHeading();
      return true;
    case kKeyDelete:
      selection_.DeleteItems();
      return true;
    case kLeftButton:
      if (GetDragState() == 0) OnPress();
      return false;
    case kRightButton:
      if (GetDragState() != 0) return false;
      PressRightButton();
      return false;
    default:
      return false;
  }
}

bool eCoverManager::OnInputUp(const eInputEvent& event) {
  switch (event.key) {
    case kKeyZ:
    case kKeyC:
      // Releasing either key ends either kind of turn; other states are left alone.
      if (subState_ == kStateTurnGroup || subState_ == kStateTurnEach) SetState(kStateNone);
      return false;
    case kLeftButton:
      OnLeftRelease(event.modifiers);
      // Has to come before OnRelease, since it still needs the drag state and box of this press.
      OnRelease();
      return false;
    case kRightButton:
      if (subState_ == kStatePressed) {
        Vec3 ground;
        tPoint2<int> mouse;
        GUI::GetMousePosition(mouse);
        // Over no ground nothing moves; the last known point is not used here, unlike when adding
        // a cover.
        if (Scene::PickPoint(mouse, ground)) selection_.Move(ground, 1);
      }
      // This also drops a held preview, so a right click ends the adding of covers.
      ResetDrag();
      OnRelease();
      return false;
    default:
      return false;
  }
}

void eCoverManager::OnLeftRelease(uint32_t modifiers) {
  const bool shift = (modifiers & kModShift) != 0;
  if (GetDragState() == 2) {
    if (!shift) selection_.Clear();
    selection_.SelectInBox(GetDragBox());
    PostCoversChanged();
  } else if (GetDragState() == 1) {
    if (IsHolding()) {
      // The preview stays attached: each further click adds a cover.
      Cover::eRecord record;
      const Vec3 ground = MouseGround();
      // Only the position is set. The default flags of 0 make the cover manual, switched on and of
      // kind 0, and manual covers are kept by the database.
      record.x = ground.x;
      record.y = ground.y;
      CoverList().push_back(record);
      CoversChanged();
      PostCoversChanged();
      return;
    }
    if (!shift) selection_.Clear();
    Vec3 from;
    Vec3 to;
    MouseRay(from, to);
    const int32_t hit = PickCover(from, to);
    // Without Shift the selection was just emptied, so the toggle selects the hit cover. With
    // Shift, clicking a selected cover takes it out and leaves the others.
    if (hit >= 0) selection_.Toggle(hit);
    PostCoversChanged();
  }
}

void eCoverManager::OnFrame(Render::eContext& context) {
  eSceneEditor::OnFrame(context);
  for (const Cover::eRecord& record : CoverList()) Services::Covers().drawRecord(context, record);
}

}  // namespace SceneEditor
