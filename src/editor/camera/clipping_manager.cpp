/*
 * Lets the mouse take and move the edges of the three boxes of the clip preset being edited. Each
 * mouse move is turned into a ground point, which goes to HoverAt while no drag is on and to
 * DragTo during one. The two share edges_, one entry per box: the hover fills it and the drag only
 * reads it, so a move over an edge has to come before the press that starts a drag. Entering and
 * leaving the mode also switches the console variable that shows the boxes.
 */
#include "editor/camera/clipping_manager.h"

#include <cmath>

#include "core/console.h"
#include "device/key_code.h"
#include "editor/control/pick_point.h"
#include "editor/history.h"
#include "gui/cursors.h"
#include "math/box2.h"
#include "scene/camera/clip_regions.h"

namespace SceneEditor {

namespace {

const eSceneControl::eRegistration s_clippingManagerRegistration(
    eClippingManager::kModeName, []() -> eSceneControl* { return new eClippingManager(); });

// The variable is looked up once, on first use, and the result is kept even when it is null, so
// both helpers below test the pointer.
Core::eConsoleVariable* BoxWorldVariable() {
  static Core::eConsoleVariable* variable = Core::FindVariable("v_boxWorld");
  return variable;
}

bool ReadBoxWorld() {
  Core::eConsoleVariable* variable = BoxWorldVariable();
  return variable != nullptr && variable->GetBool();
}

void WriteBoxWorld(bool on) {
  if (Core::eConsoleVariable* variable = BoxWorldVariable()) variable->SetBool(on);
}

// The edge of the box the point is on; kEdgeNone when none.
uint8_t ClipEdgeAt(const Box2& box, const Vec3& p) {
  const float reach = eClippingManager::kEdgeReach;
  const bool withinY = box.min.y <= p.y && p.y <= box.max.y;
  const bool withinX = box.min.x <= p.x && p.x <= box.max.x;
  // The order of the tests settles corners and narrow boxes: in a box from (0, 0) to (100, 100)
  // the point (5, 3) is near two edges and gets the left one. A point just outside counts too, so
  // (-8, 50) also takes the left edge, but (-5, -5) takes none.
  if (std::fabs(p.x - box.min.x) <= reach && withinY) return eClippingManager::kEdgeLeft;
  if (std::fabs(p.y - box.min.y) <= reach && withinX) return eClippingManager::kEdgeBottom;
  if (std::fabs(p.x - box.max.x) <= reach && withinY) return eClippingManager::kEdgeRight;
  if (std::fabs(p.y - box.max.y) <= reach && withinX) return eClippingManager::kEdgeTop;
  return eClippingManager::kEdgeNone;
}

}  // namespace

eClippingManager::eClippingManager() : savedBoxWorld_(ReadBoxWorld()) {}

eClippingManager::~eClippingManager() {
  // Destroyed while current (the registry's shut-down sends no
  // deactivation): the variable is put back all the same.
  if (active_) WriteBoxWorld(savedBoxWorld_);
}

Scene::eClipper& eClippingManager::CurrentPreset() {
  Scene::eClippers& presets = Scene::Clippers();
  // Given the tag, FindByName yields the preset itself; given a C string, as in PresetEdited, it
  // yields an index that is negative when the name is absent.
  return presets.FindByName(presets.GetEditedName());
}

void eClippingManager::PresetEdited() {
  Scene::eClippers& presets = Scene::Clippers();
  const eTag& name = presets.GetEditedName();
  if (name.IsEmpty() || presets.FindByName(name.GetText().c_str()) < 0) return;
  History::MarkChangedOutside(History::kKindMap);
}

// Returns a reference into the preset, so writing to the result edits the preset directly. An
// index other than camera or pather means the world box.
Box2& eClippingManager::BoxOf(Scene::eClipper& preset, int index) {
  switch (index) {
    case kBoxCamera:
      return preset.camera;
    case kBoxPather:
      return preset.pather;
    default:
      return preset.world;
  }
}

bool eClippingManager::AnyEdge() const {
  for (const uint8_t edge : edges_) {
    if (edge != kEdgeNone) return true;
  }
  return false;
}

void eClippingManager::Activate(bool active) {
  eSceneEditor::Activate(active);
  // A repeated activation must stop here: it would save the "on" written by the first one and lose
  // the value to put back.
  if (active == active_) return;
  active_ = active;
  if (active) {
    savedBoxWorld_ = ReadBoxWorld();
    WriteBoxWorld(true);
  } else {
    WriteBoxWorld(savedBoxWorld_);
    dragging_ = false;
  }
}

void eClippingManager::OnMouseMove(const tPoint2<int>& point) {
  eSceneEditor::OnMouseMove(point);
  Vec3 ground;
  // Where the mouse meets no ground, the taken edges and the boxes stay as they are.
  if (!Scene::PickPoint(point, ground)) return;
  if (dragging_) {
    DragTo(ground);
  } else {
    HoverAt(ground);
  }
}

void eClippingManager::HoverAt(const Vec3& ground) {
  Scene::eClipper& preset = CurrentPreset();
  bool taken = false;
  for (int box = kBoxCamera; box <= kBoxWorld; ++box) {
    // Only the first box with an edge under the mouse keeps one: an edge
    // taken by an earlier hover must not be dragged along unseen.
    const uint8_t edge = taken ? kEdgeNone : ClipEdgeAt(BoxOf(preset, box), ground);
    edges_[static_cast<size_t>(box)] = edge;
    taken = taken || edge != kEdgeNone;
  }
}

// A point at or past the opposite edge is ignored, not clamped: with max.x at 100 a left edge
// follows to 99.5, but a jump to 120 leaves it where it last was.
void eClippingManager::DragTo(const Vec3& ground) {
  Scene::eClipper& preset = CurrentPreset();
  bool moved = false;
  for (int index = kBoxCamera; index <= kBoxWorld; ++index) {
    Box2& box = BoxOf(preset, index);
    // Kept for the comparison below, so that a drag step that shifts nothing does not mark the map
    // as changed.
    const Box2 before = box;
    switch (edges_[static_cast<size_t>(index)]) {
      case kEdgeLeft:
        if (ground.x < box.max.x) box.min.x = ground.x;
        break;
      case kEdgeRight:
        if (ground.x > box.min.x) box.max.x = ground.x;
        break;
      case kEdgeBottom:
        if (ground.y < box.max.y) box.min.y = ground.y;
        break;
      case kEdgeTop:
        if (ground.y > box.min.y) box.max.y = ground.y;
        break;
      default:
        break;
    }
    moved = moved || box.min.x != before.min.x || box.min.y != before.min.y || box.max.x != before.max.x ||
            box.max.y != before.max.y;
  }
  if (moved) PresetEdited();
}

bool eClippingManager::OnInputDown(const eInputEvent& event) {
  if ((static_cast<uint32_t>(event.key) & Device::Input::kKeyMask) != kLeftButton || !AnyEdge()) return false;
  dragging_ = true;
  return true;
}

bool eClippingManager::OnInputUp(const eInputEvent& event) {
  // Only the left button ends the drag. The release is reported as not handled even when it did
  // end one.
  if ((static_cast<uint32_t>(event.key) & Device::Input::kKeyMask) == kLeftButton) dragging_ = false;
  return false;
}

bool eClippingManager::UpdateCursor() {
  if (dragging_ || AnyEdge()) {
    GUI::SelectCursor(kDragCursor);
    return true;
  }
  return eSceneEditor::UpdateCursor();
}

}  // namespace SceneEditor
