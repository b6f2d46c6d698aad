// The scene view's frame: the scene, the lift's samples on demand, the
// arrow toward the current objective, and what the current mode draws over
// them; and the arrow's sprite with its animation.
#include <cmath>
#include <memory>
#include <string>

#include "core/console.h"
#include "core/random.h"
#include "editor/control/scene_control.h"
#include "editor/control/scene_view.h"
#include "editor/mission_editor.h"
#include "gui/cursors.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "math/mat34.h"
#include "math/mat44.h"
#include "mission/objects/tasks.h"
#include "render/camera.h"
#include "render/image/bitmap_loading.h"
#include "render/layer_registry.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_animation.h"
#include "scene/files/screenshot_view.h"
#include "scene/play/scenario_message.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "view/shape_draw.h"

namespace {

// Draws the lift's sample points around the eye.
Core::eConsoleVariable s_liftVolume("v_camAutoLiftingVolume", 0);
Core::eConsoleVariable* LiftRadiusVariable() { return Core::FindVariable("cam_liftRadius"); }

constexpr const char* kArrowName = "/interface/scene/objectives/arrow_obj";
constexpr const char* kArrowAnimation = "/interface/scene/objectives/arrow_obj.fx";
// The arrow's animation states: played from its start (shown), and held at
// its start (hidden).
constexpr uint8_t kArrowShownState = Sprite::eTimerState::Restart | Sprite::eTimerState::Play;
constexpr uint8_t kArrowHiddenState = Sprite::eTimerState::Restart;
// The objective counts as in view within this much of the projected
// screen's half-size, and between these depths.
constexpr float kInViewReach = 0.7f;
constexpr float kInViewNear = 0.1f;
constexpr float kInViewFar = 1.0f;
// The arrow stands on an ellipse of 0.8 of the view's half-width, above a
// strip of 200 pixels kept for the interface at the bottom.
constexpr float kArrowReach = 0.8f;
constexpr float kArrowBottomStrip = 200.0f;
constexpr float kPi = 3.14159265358979f;
constexpr float kLiftMarkHalf = 5.0f;

void DrawLiftMark(Render::eContext& context, const Vec3& at, uint32_t argb) {
  for (const Vec3& axis : {Vec3::UnitX, Vec3::UnitY, Vec3::UnitZ}) {
    Vec3 from;
    Vec3 to;
    from.SetAddScaled(at, axis, -kLiftMarkHalf);
    to.SetAddScaled(at, axis, kLiftMarkHalf);
    Render::DrawLine(context, from, to, argb, Render::LAYER_DEBUG);
  }
}

}  // namespace

void eSceneView::Draw(Render::eContext& context) {
  if (eScene* scene = Scene::GetCurrent()) {
    if (Scene::GetState() == Scene::StateRunning || Scene::eScreenShotView::Get().GetSprite()) scene->Draw(context);
  }
  if (s_liftVolume.GetInt() != 0) {
    const Core::eConsoleVariable* radiusVariable = LiftRadiusVariable();
    const float radius = (radiusVariable ? radiusVariable->GetFloat() : 1.5f) * 20.0f;
    const Vec3& eye = eCamera::Perspective().GetEye();
    for (const Vec3& sample : liftSamples_) {
      Vec3 at;
      DrawLiftMark(context, at.SetAddScaled(eye, sample, radius), 0xFFFFFF00);
      DrawLiftMark(context, at.SetAddScaled(eye, sample, radius / 2.0f), 0xFFFF0000);
    }
  }
  if (!Scene::IsSessionFlagSet()) DrawObjectiveArrow(context);
  DrawOverlay(context);
}

void eSceneView::DrawOverlay(Render::eContext& context) {
  if (eSceneControl* mode = eSceneControl::Current()) mode->OnFrame(context);
  SceneEditor::eMissionEditor::DrawHelpers(context);
}

void eSceneView::DrawObjectiveArrow(Render::eContext& context) {
  eSprite* arrow = arrow_.Get();
  if (!arrow || !arrowShown_) return;
  Vec3 objective;
  if (!Scene::GetObjectivePosition(objective)) return;
  const eCamera& camera = eCamera::Perspective();
  Vec3 projected;
  ProjectPoint(projected, objective, camera.GetViewProjection());
  if (std::fabs(projected.x) <= kInViewReach && std::fabs(projected.y) <= kInViewReach && projected.z >= kInViewNear &&
      projected.z <= kInViewFar) {
    return;
  }
  Vec3 direction;
  objective.Minus(direction, camera.GetTarget());
  const float length = direction.Length();
  if (!(length > 0.0f)) return;
  direction.Scale(1.0f / length);
  const float a = std::atan2(DotProduct(direction, camera.GetUp()), DotProduct(direction, camera.GetRight()));
  const float width = static_cast<float>(GetSize().x);
  const float height = static_cast<float>(GetSize().y);
  const float v = (height - kArrowBottomStrip) / 2.0f;
  const tPoint2<int> origin = ToScreen(tPoint2<int>(0, 0));
  const float turn = kPi - a;
  Mat34 placed = Mat34::Identity;
  placed.R0 = Vec3(std::cos(turn), std::sin(turn), 0.0f);
  placed.R1 = Vec3(-std::sin(turn), std::cos(turn), 0.0f);
  placed.T = Vec3(static_cast<float>(origin.x) + (kArrowReach * std::cos(a) + 1.0f) * width / 2.0f,
                  static_cast<float>(origin.y) + v - kArrowReach * v * std::sin(a), 0.0f);
  arrow->Draw(context, Render::LAYER_DIALOG, placed, nullptr);
}

void eSceneView::LoadObjectiveArrow() {
  // A game folder without the picture shows no arrow (rather than the
  // missing picture's checker).
  bool isImage = false;
  if (!Bitmap::FindBitmapFile(kArrowName, isImage)) return;
  // The sprite's random phase comes from the interface's generator.
  const Core::eRandomScope draws(Core::g_InterfaceRandom);
  arrow_ = GUI::CreateSprite(kArrowName);
  if (!arrow_) return;
  arrow_->CenterOrigin();
  static const eResourceName animation(kArrowAnimation);
  if (!IO::Repository::Exists(animation)) return;
  eSDLReader reader(animation, "animator");
  tRef<Sprite::eFXAnimator> animator(new Sprite::eFXAnimator(), kAdoptRef);
  animator->Load(reader);
  reader.Close();
  arrow_->SetAnimator(std::move(animator));
  arrow_->ControlTimers(kArrowHiddenState);
}

void eSceneView::ShowObjectiveArrow(bool on) {
  arrowShown_ = on;
  if (on) {
    SetTimer(kTimerArrow, kArrowShownMs);
  } else {
    KillTimer(kTimerArrow);
  }
  if (!arrow_) return;
  // A restart draws the sprite's random phase: from the interface's
  // generator even when an event of the quant (a task changed, the mission
  // started) shows the arrow.
  const Core::eRandomScope draws(Core::g_InterfaceRandom);
  arrow_->ControlTimers(on ? kArrowShownState : kArrowHiddenState);
}
