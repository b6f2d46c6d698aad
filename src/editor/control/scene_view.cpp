// The scene view as a dialog: its creation, its events and timers, and the
// mouse (panning, turning, zooming) with what it hands to the current mode.
// The camera's step is in scene_camera.cpp, the frame in scene_view_draw.cpp.
#include "editor/control/scene_view.h"

#include <strings.h>

#include <cmath>

#include "dda/dispatcher.h"
#include "device/key_code.h"
#include "device/sound/sound_manager.h"
#include "editor/control/scene_control.h"
#include "editor/services.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/hint.h"
#include "gui/input_root.h"
#include "mission/objects/camera_paths.h"
#include "mission/objects/tasks.h"
#include "render/camera.h"
#include "render/sprite/sprite.h"
#include "scene/camera/clip_regions.h"
#include "scene/files/scene_manager.h"
#include "scene/play/scenario_message.h"
#include "scene/scene_object.h"

namespace {

eSceneView* g_sceneView = nullptr;

using Device::Input::MouseButtonCode;
const int32_t kLeftButton = static_cast<int32_t>(MouseButtonCode(0));
const int32_t kRightButton = static_cast<int32_t>(MouseButtonCode(1));
const int32_t kMiddleButton = static_cast<int32_t>(MouseButtonCode(2));
// Held with the left button, Space pans the camera.
constexpr uint32_t kSpaceScanCode = 0x39;
// A middle-button drag turns by this many degrees a pixel.
constexpr float kTurnPerPixel = 0.2f;
// A pan moves the ground under the mouse this many times the edge scroll's
// speed.
constexpr float kPanFactor = 7.0f;
// The wheel's notch, in world units, with Ctrl, with Shift and alone.
constexpr float kWheelCtrl = 150.0f;
constexpr float kWheelShift = 10.0f;
constexpr float kWheelPlain = 50.0f;

bool MiddleButtonHeld() { return (GUI::GetMouseButtons() & MouseButtonCode(2)) != 0; }

// The lift pattern: rings c = 0, 0.2 ... 1.0, ring c with the smallest
// whole number of points not below 29c + 1 (1, 7, 13, 19, 25, 30), point k
// at (5c cos a, 5c sin a, -sqrt(1 - c^2)) with a = 2 pi k / (29c + 1).
std::vector<Vec3> BuildLiftSamples() {
  std::vector<Vec3> samples;
  for (int ring = 0; ring <= 5; ++ring) {
    const float c = static_cast<float>(ring) * 0.2f;
    const float spread = 29.0f * c + 1.0f;
    const int count = static_cast<int>(std::ceil(spread));
    for (int k = 0; k < count; ++k) {
      const float a = 2.0f * 3.14159265358979f * static_cast<float>(k) / spread;
      samples.emplace_back(5.0f * c * std::cos(a), 5.0f * c * std::sin(a), -std::sqrt(std::max(0.0f, 1.0f - c * c)));
    }
  }
  return samples;
}

// Searches the tree for the dialog registered as "scenario".
eDialog* FindScenarioDialog(eDialog& dialog) {
  if (strcasecmp(dialog.GetName().c_str(), "scenario") == 0) return &dialog;
  for (eDialog* child : dialog.GetChildren()) {
    if (!child) continue;
    if (eDialog* found = FindScenarioDialog(*child)) return found;
  }
  return nullptr;
}

bool ShownAndEnabled(const eDialog* dialog) {
  return dialog && dialog->IsVisibleInChain() && dialog->IsEnabledInChain();
}

}  // namespace

eSceneView::eSceneView() : liftSamples_(BuildLiftSamples()) {
  // It takes the keyboard (the modes' keys reach it while it holds the
  // focus, and a focus set to none comes to it) and the wheel.
  flags2 |= kFocusable | kWheelReceiver;
  g_sceneView = this;
}

eSceneView::~eSceneView() {
  if (g_sceneView == this) g_sceneView = nullptr;
}

eSceneView* eSceneView::Instance() { return g_sceneView; }

void eSceneView::Create() {
  eDialog::Create();
  SetName("scene_view");
  for (int id : {GUI::kEventScreenEdge, GUI::kEventScreenInside, eScene::kEventInitDone, eScene::kEventWorldDestroyed,
                 eCamera::kEventCameraChanged, kEventCameraTrajectory, GUI::kEventModalChanged,
                 Scene::kEventSessionFlag, Scene::kEventPlayStarts, Helper::eTask::kEventTaskChanged,
                 GUI::kEventDesktopSized}) {
    Subscribe(id);
  }
  SetTimer(kTimerListener, kListenerFirstMs);
  g_sceneView = this;
  ResetLiftFromCamera();
  if (viewFlags_ & kRetakeMouse) RetakeMouseReference();
  LoadObjectiveArrow();
  if (eEntity* unit = SceneEditor::Services::GameControl().manualUnit()) SetFollow(unit, kFollowOffset);
}

void eSceneView::Detach() {
  arrow_.Reset();
  if (g_sceneView == this) g_sceneView = nullptr;
  eDialog::Detach();
}

void eSceneView::DDA_Handle() {
  eDialog::DDA_Handle();
  // The cinematic bands of game control's view: the child "shutter" answers
  // "shutter/on" and "shutter/frame"; without it they reach nothing.
  if (DDA::BeginGroup("shutter")) {
    if (eDialog* shutter = FindByPath("shutter")) shutter->DDA_Handle();
    DDA::EndGroup();
  }
}

void eSceneView::RetakeMouseReference() {
  GUI::GetMousePosition(mouseReference_);
  ResetFilters();
  viewFlags_ &= static_cast<uint8_t>(~kRetakeMouse);
}

void eSceneView::ResetFilters() {
  pitchFilter_.Reset();
  yawFilter_.Reset();
  edgeFilter_.Reset();
}

void eSceneView::ResetLiftFromCamera() {
  const float height = eCamera::Perspective().GetTarget().z;
  lift_ = eLift{0.0f, height, height};
}

void eSceneView::SetEyesView(bool on) {
  if (on && !(viewFlags_ & kEyesView)) {
    eyesPosition_.Reset();
    eyesTarget_.Reset();
  }
  viewFlags_ = on ? static_cast<uint8_t>(viewFlags_ | kEyesView) : static_cast<uint8_t>(viewFlags_ & ~kEyesView);
}

void eSceneView::SetLocked(bool locked) {
  viewFlags_ = locked ? static_cast<uint8_t>(viewFlags_ | kLocked) : static_cast<uint8_t>(viewFlags_ & ~kLocked);
}

// --- Events and timers ------------------------------------------------------------------------

void eSceneView::HandleEvent(eEvent& event) {
  const bool locked = (viewFlags_ & kLocked) != 0;
  switch (event.id) {
    case GUI::kEventModalChanged:
      if (event.data == 0 && GUI::ModalDialogs().Empty()) {
        GUI::GetMousePosition(mouseReference_);
        ResetFilters();
      }
      if (scrollOffset_.x != 0 || scrollOffset_.y != 0) {
        edgeFilter_.Reset();
        scrollOffset_ = tPoint2<int>(0, 0);
        if (eSceneControl* mode = eSceneControl::Current()) mode->UpdateHover();
      }
      return;
    case eCamera::kEventCameraChanged:
      viewFlags_ |= kReapplyTarget;
      return;
    case kEventCameraTrajectory:
      viewFlags_ |= kListenerStale;
      return;
    case GUI::kEventScreenEdge: {
      if (locked) return;
      if (MiddleButtonHeld()) {
        edgeFilter_.Reset();
        scrollOffset_ = tPoint2<int>(0, 0);
        return;
      }
      if (viewFlags_ & kRetakeMouse) RetakeMouseReference();
      const Vec2 push(static_cast<float>(scrollOffset_.x + static_cast<int>(event.data)),
                      static_cast<float>(scrollOffset_.y + event.extra1));
      const Vec2& mean = edgeFilter_.Add(push);
      SetScrollOffset(tPoint2<int>(static_cast<int>(mean.x), static_cast<int>(mean.y)));
      return;
    }
    case GUI::kEventScreenInside:
      if (locked) return;
      edgeFilter_.Reset();
      scrollOffset_ = tPoint2<int>(0, 0);
      return;
    case Scene::kEventSessionFlag:
      if (event.param == 0) ApplyPerspectiveSettings();
      return;
    case Helper::eTask::kEventTaskChanged:
      ShowObjectiveArrow(true);
      return;
    case Scene::kEventPlayStarts:
      if (event.param != 0) ShowObjectiveArrow(true);
      return;
    case GUI::kEventDesktopSized:
      if (GUI::eDesktop* desktop = GUI::GetDesktop()) Resize(desktop->GetSize().x, desktop->GetSize().y);
      return;
    case eScene::kEventWorldDestroyed:
    case eScene::kEventInitDone:
      viewFlags_ |= kReapplyTarget | kRetakeMouse;
      ResetFilters();
      glide_ = eGlide{};
      if (event.id == eScene::kEventInitDone) {
        ResetLiftFromCamera();
      } else {
        lift_ = eLift{};
      }
      SetLocked(false);
      RetakeMouseReference();
      return;
    default:
      eDialog::HandleEvent(event);
  }
}

void eSceneView::OnTimer(int key) {
  if (key == kTimerListener) {
    SetTimer(kTimerListener, kListenerPeriodMs);
    if (viewFlags_ & kListenerStale) {
      viewFlags_ &= static_cast<uint8_t>(~kListenerStale);
      Device::Sound::Manager().UpdateListener();
    }
  } else if (key == kTimerArrow) {
    ShowObjectiveArrow(false);
  } else {
    eDialog::OnTimer(key);
  }
}

// --- Input ------------------------------------------------------------------------------------

int eSceneView::OnDrag(int phase) {
  eSceneControl* mode = eSceneControl::Current();
  if (mode && mode->OnDragDrop(phase)) return phase;
  return eDialog::OnDrag(phase);
}

void eSceneView::OnMouseMove(const eInputEvent& message) {
  tPoint2<int> cursor{0, 0};
  GUI::GetMousePosition(cursor);
  if ((viewFlags_ & kLocked) || cursor == mouseReference_) return;
  if (viewFlags_ & kRetakeMouse) RetakeMouseReference();
  if (!MiddleButtonHeld()) {
    eSceneControl* mode = eSceneControl::Current();
    if (viewFlags_ & kPanning) {
      const Vec2 d = ScreenToGround(
          tPoint2<int>(mouseReference_.x - cursor.x, mouseReference_.y - cursor.y), kPanFactor);
      eCamera& camera = eCamera::Perspective();
      const Vec3& target = camera.GetTarget();
      camera.SetPosition(Vec3(target.x + d.x, target.y + d.y, target.z));
      if (mode) mode->UpdateHover();
    } else if (mode) {
      mode->OnMouseMove(cursor);
    }
    GUI::RefreshHint(*this);
  } else if (cursor != mouseReference_) {
    StopCamera();
    pitchFilter_.Add(static_cast<float>(cursor.y - mouseReference_.y) * kTurnPerPixel);
    yawFilter_.Add(static_cast<float>(cursor.x - mouseReference_.x) * kTurnPerPixel);
    ApplyRotation();
  }
  eDialog::OnMouseMove(message);
  mouseReference_ = cursor;
}

bool eSceneView::OnMouseDown(const eInputEvent& message) {
  if (viewFlags_ & kLocked) return true;
  if (message.key == kLeftButton && GUI::IsKeyDown(kSpaceScanCode)) {
    GUI::SetMouseCapture(this);
    viewFlags_ |= kPanning;
    return true;
  }
  // A click in the scene gives the keyboard back to the scene (or the
  // scenario window), before the mode sees the press: what the user types
  // next is for the scene, not for a field that had the focus.
  if (message.key == kLeftButton || message.key == kRightButton || message.key == kMiddleButton) {
    GUI::SetKeyboardFocus(GUI::GetDefaultFocusDialog());
  }
  eSceneControl* mode = eSceneControl::Current();
  if (mode && mode->OnInputDown(message)) return true;
  return eDialog::OnMouseDown(message);
}

bool eSceneView::OnMouseUp(const eInputEvent& message) {
  if (viewFlags_ & kLocked) return true;
  if (message.key == kLeftButton && (viewFlags_ & kPanning)) {
    GUI::ReleaseMouseCapture(this);
    viewFlags_ &= static_cast<uint8_t>(~kPanning);
    return true;
  }
  if (eSceneControl* mode = eSceneControl::Current()) (void)mode->OnInputUp(message);
  return eDialog::OnMouseUp(message);
}

bool eSceneView::OnInput(eInputEvent& message) {
  if (message.kind == eInputEvent::kKeyboard) {
    if (eSceneControl* mode = eSceneControl::Current()) {
      const bool taken =
          (message.flags & eInputEvent::kRelease) ? mode->OnInputUp(message) : mode->OnInputDown(message);
      if (taken) return true;
    }
  }
  return eDialog::OnInput(message);
}

void eSceneView::OnWheel(int32_t steps) {
  if ((viewFlags_ & kLocked) || MiddleButtonHeld()) return;
  StopCamera();
  const uint32_t modifiers = GUI::GetKeyModifiers();
  const float step = (modifiers & Device::Input::kCtrl)    ? kWheelCtrl
                     : (modifiers & Device::Input::kShift) ? kWheelShift
                                                           : kWheelPlain;
  const float sign = invertWheel_ ? -1.0f : 1.0f;
  Scene::SetCameraDistance(eCamera::Perspective().GetDistance() + sign * static_cast<float>(steps) * step);
}

bool eSceneView::UpdateCursor() {
  eSceneControl* mode = eSceneControl::Current();
  return mode && mode->UpdateCursor();
}

void eSceneView::GetHint(std::string& out) {
  if (eSceneControl* mode = eSceneControl::Current()) {
    mode->GetTooltip(out);
    return;
  }
  eDialog::GetHint(out);
}

// --- The default focus ------------------------------------------------------------------------

namespace GUI {

eDialog* GetDefaultFocusDialog() {
  if (eDesktop* desktop = GetDesktop()) {
    eDialog* scenario = FindScenarioDialog(*desktop);
    if (ShownAndEnabled(scenario)) return scenario;
  }
  eSceneView* view = eSceneView::Instance();
  return ShownAndEnabled(view) ? view : nullptr;
}

}  // namespace GUI
