// The scene view's camera: the step of each drawn frame (eyes view, camera
// keys, edge scroll, glide, following, lift, clip area), the lift over the
// ground, the screen-to-ground scale, and the operations that place the
// camera (target, centring, following, gliding, turning).
//
// Float expressions keep the order of the behaviour they implement; the
// camera is frame-side and draws nothing from the game's generator.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "editor/control/scene_control.h"
#include "editor/control/scene_view.h"
#include "editor/services.h"
#include "entity/entity.h"
#include "io/key_tree.h"
#include "math/box2.h"
#include "mission/objects/camera_paths.h"
#include "platform/clock.h"
#include "render/camera.h"
#include "scene/camera/camera_shaker.h"
#include "scene/camera/clip_regions.h"
#include "scene/play/scenario_message.h"
#include "scene/scene_links.h"
#include "scene/scene_object.h"
#include "scene/terrain/territory.h"

namespace {

// The camera's clipping to the current player's region and the lift: on in
// play, and in the editor while its check box says so.
Core::eConsoleVariable s_camClip("cam_clip", 0);
Core::eConsoleVariable s_liftAuto("cam_liftAuto", 1);
Core::eConsoleVariable s_liftSteadyUp("cam_liftSteadyUp", 50.0f);
Core::eConsoleVariable s_liftSteadyDown("cam_liftSteadyDown", 50.0f);
Core::eConsoleVariable s_liftSpeed("cam_liftSpeed", 20.0f);
Core::eConsoleVariable s_liftAcceleration("cam_liftAcceleration", 0.3f);
Core::eConsoleVariable s_liftRadius("cam_liftRadius", 1.5f);
// Registered for the console and the start-up files; the camera reads
// neither.
Core::eConsoleVariable s_follow("cam_follow", 1);
Core::eConsoleVariable s_followPosition("cam_followPosition", 0.6f);

// One step unit of the camera is 10 ms; a longer pause counts as 10 units.
constexpr float kStepMs = 10.0f;
constexpr float kMaxStepFactor = 10.0f;
// Per step unit: the keys' turn and tilt in degrees, their zoom in world
// units (20 units a metre, 0.7 m), the scroll keys' push in pixels.
constexpr float kKeyTurn = 2.0f;
constexpr float kKeyTilt = 0.7f;
constexpr float kKeyZoom = 20.0f * 0.7f;
constexpr float kKeyScroll = 50.0f;
// The lift's radius is `cam_liftRadius` metres.
constexpr float kUnitsPerMetre = 20.0f;
// Where no clip area holds the camera.
constexpr float kFreeArea = 100000.0f;
// The eyes view looks 20 units ahead of the visor.
constexpr float kEyesAhead = 20.0f;
// The screen-to-ground scale is measured at this view angle, and never
// taken below this many units a pixel.
constexpr float kScaleViewAngle = 0.7853982f;
constexpr float kMinUnitsPerPixel = 0.05f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kTiny = 0.00001f;
// A quick glide's duration.
constexpr float kQuickGlide = 0.01f;
// A slow glide's camera path lasts two seconds.
constexpr int32_t kGlidePathMs = 2000;

float ClampTo(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

// The number a key-tree text holds, when it is all of it and finite.
bool ParseDegrees(const std::string& text, float& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) return false;
  out = value;
  return true;
}

}  // namespace

// --- The step ---------------------------------------------------------------------------------

float eSceneView::TakeStepFactor() {
  const int64_t now = Platform::QueryPerformanceCounter();
  const int64_t last = lastStep_;
  lastStep_ = now;
  if (last < 0) return 1.0f;
  const double ms = static_cast<double>(std::max<int64_t>(0, now - last)) * 1000.0 /
                    static_cast<double>(Platform::QueryPerformanceFrequency());
  return std::min(static_cast<float>(ms) / kStepMs, kMaxStepFactor);
}

void eSceneView::UpdateCamera(bool skip) {
  if (skip) return;
  const float k = TakeStepFactor();
  if ((viewFlags_ & kLocked) || !Scene::GetCurrent()) return;
  eCamera& camera = eCamera::Perspective();

  if (viewFlags_ & kEyesView) {
    SceneEditor::Services::eUnitEyes eyes;
    if (SceneEditor::Services::GameControl().eyesPoint(eyes)) {
      // Another unit's eyes start their averages afresh: the view does not
      // drift over from the last unit's.
      if (eyes.unit != eyesUnit_) {
        eyesPosition_.Reset();
        eyesTarget_.Reset();
        eyesUnit_ = eyes.unit;
      }
      Vec3 ahead;
      ahead.SetAddScaled(eyes.position, eyes.direction, kEyesAhead);
      const Vec3 eye = eyesPosition_.Add(eyes.position);
      const Vec3 target = eyesTarget_.Add(ahead);
      camera.SetLookAt(eye, target, 0.0f, false);
      viewFlags_ |= kCameraMoved;
      return;
    }
  }

  MoveByKeys(SceneEditor::Services::GameControl().cameraKeys(), k);

  const Vec3 target = camera.GetTarget();
  Vec2 d(0.0f, 0.0f);
  if (scrollOffset_.x != 0 || scrollOffset_.y != 0) d = ScreenToGround(scrollOffset_, k);
  if (std::fabs(glide_.duration) >= kTiny) {
    glide_.elapsed += 0.001f * k;
    const float t = ClampTo(glide_.elapsed / glide_.duration, 0.0f, 1.0f);
    const Vec2 position(glide_.start.x + (glide_.end.x - glide_.start.x) * t,
                        glide_.start.y + (glide_.end.y - glide_.start.y) * t);
    d.x += position.x - target.x;
    d.y += position.y - target.y;
    if (glide_.elapsed >= glide_.duration) glide_ = eGlide{};
  }
  eEntity* followed = followed_.Get();
  if (followed) {
    const Vec3 previous = followOffset_;
    followOffset_.x += d.x;
    followOffset_.y += d.y;
    const Vec3& at = followed->GetPosition();
    d.x += (at.x + previous.x) - target.x;
    d.y += (at.y + previous.y) - target.y;
  }
  if (s_camClip.GetInt() != 0 && StepLift(k)) viewFlags_ |= kReapplyTarget;
  if (Scene::CameraShaker().GetEndTime() != 0) viewFlags_ |= kReapplyTarget;

  Vec2 taken(0.0f, 0.0f);
  if (!Scene::IsSessionFlagSet()) {
    const Box2 area = s_camClip.GetInt() != 0
                          ? Scene::Clippers().GetParams(Scene::LinkedCurrentPlayer()).camera
                          : Box2(Vec2(-kFreeArea, -kFreeArea), Vec2(kFreeArea, kFreeArea));
    const float x = target.x + d.x;
    const float y = target.y + d.y;
    taken = Vec2(x - ClampTo(x, area.min.x, area.max.x), y - ClampTo(y, area.min.y, area.max.y));
    d.x -= taken.x;
    d.y -= taken.y;
  }
  if (followed) {
    if (followMode_ == kFollowLookAt) {
      camera.SetLookAt(camera.GetEye(), followed->GetPosition(), 0.0f, false);
      return;
    }
    followOffset_.x -= taken.x;
    followOffset_.y -= taken.y;
  }
  const Vec3 next(target.x + d.x, target.y + d.y, target.z);
  if (!(viewFlags_ & kReapplyTarget) && next.x == target.x && next.y == target.y) return;
  viewFlags_ &= static_cast<uint8_t>(~kReapplyTarget);
  SetTarget(next);
}

void eSceneView::MoveByKeys(uint32_t keys, float k) {
  if (keys & kKeyTurnLeft) Scene::SetYawAngle(Scene::GetYawAngle() + kKeyTurn * k);
  if (keys & kKeyTurnRight) Scene::SetYawAngle(Scene::GetYawAngle() - kKeyTurn * k);
  if (keys & kKeyTiltUp) Scene::SetViewAngle(Scene::GetViewAngle() + kKeyTilt * k);
  if (keys & kKeyTiltDown) Scene::SetViewAngle(Scene::GetViewAngle() - kKeyTilt * k);
  const float distance = eCamera::Perspective().GetDistance();
  if (keys & kKeyZoomIn) Scene::SetCameraDistance(distance - kKeyZoom * k);
  if (keys & kKeyZoomOut) Scene::SetCameraDistance(distance + kKeyZoom * k);
  constexpr uint32_t kScrollKeys = kKeyScrollUp | kKeyScrollDown | kKeyScrollLeft | kKeyScrollRight;
  if (!(keys & kScrollKeys)) return;
  const int step = static_cast<int>(kKeyScroll * k);
  tPoint2<int> offset(0, 0);
  if (keys & kKeyScrollUp) offset.y -= step;
  if (keys & kKeyScrollDown) offset.y += step;
  if (keys & kKeyScrollLeft) offset.x -= step;
  if (keys & kKeyScrollRight) offset.x += step;
  SetScrollOffset(offset);
}

// --- The lift ---------------------------------------------------------------------------------

bool eSceneView::StepLift(float k) {
  if (s_liftAuto.GetInt() == 0) return false;
  float& v = lift_.velocity;
  const float a = s_liftAcceleration.GetFloat() * k;
  const float diff = lift_.target - lift_.height;
  if (std::fabs(diff) < kTiny ||
      (-s_liftSteadyDown.GetFloat() <= diff && diff <= s_liftSteadyUp.GetFloat() && std::fabs(v) < kTiny)) {
    v = 0.0f;
    return false;
  }
  // Twice the square of the velocity over the acceleration: the lift brakes
  // early and comes to rest on the target softly.
  const float stop = a > 0.0f ? 2.0f * v * v / a : INFINITY;
  const float top = s_liftSpeed.GetFloat() * k;
  if (diff > 0.0f) {
    if (v < 0.0f) v = 0.0f;
    v = diff > stop ? std::min(v + a, top) : std::max(v - a, 0.0f);
  } else {
    if (v > 0.0f) v = 0.0f;
    v = -diff > stop ? std::max(v - a, -top) : std::min(v + a, 0.0f);
  }
  lift_.height += v;
  return v != 0.0f;
}

float eSceneView::GetGroundUnder(const Vec3& point, float radius) const {
  // Without a territory the ground lies at height 0, as a territory without
  // terrain says.
  const eTerritory* territory = Scene::GetCurrentTerritory();
  float highest = -1e38f;
  for (const Vec3& sample : liftSamples_) {
    Vec3 ground(point.x + radius * sample.x, point.y + radius * sample.y, 0.0f);
    if (territory) {
      ground.z = territory->GetHeight(ground);
      (void)territory->ClampToWater(ground);
    }
    highest = std::max(highest, ground.z);
  }
  return highest;
}

// --- Placing the camera -----------------------------------------------------------------------

Vec2 eSceneView::ScreenToGround(const tPoint2<int>& offset, float factor) const {
  const eCamera& scene = eCamera::Perspective();
  eCamera measure;
  measure.Assign(scene);
  measure.SetLocked(false);
  measure.SetViewAngle(kScaleViewAngle);
  const float width = std::max(measure.GetViewport().x, 1.0f);
  const float height = scene.GetTarget().z;
  const Vec3 centre = measure.Unproject(Vec2(0.0f, 0.0f), height);
  const Vec3 next = measure.Unproject(Vec2(2.0f / width, 0.0f), height);
  float p = std::sqrt(Vec3::DistanceSquared(centre, next));
  if (!std::isfinite(p) || p < kMinUnitsPerPixel) p = kMinUnitsPerPixel;
  Vec2 forward(scene.GetTarget().x - scene.GetEye().x, scene.GetTarget().y - scene.GetEye().y);
  if (forward.LengthSquared() <= kTiny) {
    forward = Vec2(1.0f, 0.0f);
  } else {
    (void)forward.ScaleToLength(1.0f);
  }
  const Vec2 right(-forward.y, forward.x);
  const Vec2 down(-forward.x, -forward.y);
  const float s = factor * p * scrollSpeed_;
  const float dx = static_cast<float>(offset.x);
  const float dy = static_cast<float>(offset.y);
  return Vec2(s * (dx * right.x + dy * down.x), s * (dx * right.y + dy * down.y));
}

void eSceneView::SetTarget(const Vec3& point) {
  eCamera& camera = eCamera::Perspective();
  Vec3 target = point;
  if (s_camClip.GetInt() != 0 && s_liftAuto.GetInt() != 0) {
    const float radius = s_liftRadius.GetFloat() * kUnitsPerMetre;
    const Vec3 eye = camera.GetEye();
    // Ground close under the eye lifts it at once, with no climb.
    const float close = GetGroundUnder(eye, radius / 2.0f);
    if (close + radius / 2.0f > eye.z) {
      lift_.height = close + radius / 2.0f;
      lift_.velocity = 0.0f;
    }
    lift_.target = GetGroundUnder(eye, radius) + radius;
    target.z = lift_.height;
  }
  Scene::eCameraShaker& shaker = Scene::CameraShaker();
  if (shaker.GetEndTime() != 0) {
    shaker.Apply(target);
  } else {
    camera.SetPosition(target);
  }
  viewFlags_ |= kCameraMoved | kListenerStale;
}

void eSceneView::CenterOn(const Vec3& point) {
  SetScrollOffset(tPoint2<int>(0, 0));
  SetTarget(point);
  if (eEntity* entity = followed_.Get()) SetFollow(entity, followMode_);
}

void eSceneView::SetFollow(eEntity* entity, int32_t mode) {
  if (!entity && followMode_ == kFollowLookAt) ApplyRotation();
  followMode_ = mode;
  followed_.Set(entity);
  if (!entity) return;
  eCamera::Perspective().GetTarget().Minus(followOffset_, entity->GetPosition());
}

eEntity* eSceneView::GetFollowed() const { return followed_.Get(); }

bool eSceneView::IsFollowing(const eEntity* entity) const { return entity && followed_.Get() == entity; }

void eSceneView::GlideTo(const Vec2& point, bool quick) {
  StopCamera();
  const eCamera& camera = eCamera::Perspective();
  const Vec3 target = camera.GetTarget();
  if (quick) {
    glide_ = eGlide{Vec2(target.x, target.y), point, kQuickGlide, 0.0f};
    return;
  }
  // One key over the point, as the camera looks now but lowered by the
  // target's height: the camera paths fly there from the present view.
  const Vec3 shift(point.x - target.x, point.y - target.y, -target.z);
  Helper::Camera::eKeyFrame key;
  camera.GetEye().Plus(key.position, shift);
  target.Plus(key.lookAt, shift);
  key.fov = camera.GetFieldOfView();
  key.time = kGlidePathMs;
  auto path = std::make_unique<Helper::Camera::eTrajectory>();
  path->AddKey(key);
  Helper::Camera::Trajectories().Play(std::move(path), Helper::Camera::PlayFromCamera);
}

void eSceneView::SetScrollOffset(const tPoint2<int>& offset) {
  if (offset == scrollOffset_) return;
  scrollOffset_ = offset;
  StopCamera();
}

void eSceneView::StopCamera() {
  glide_ = eGlide{};
  Helper::Camera::Trajectories().Stop();
}

void eSceneView::ApplyRotation() {
  Scene::SetYawAngle(Scene::GetYawAngle() - yawFilter_.Mean());
  Scene::SetViewAngle(Scene::GetViewAngle() + pitchFilter_.Mean());
  eCamera::Perspective().Update("sceneview");
  if (eSceneControl* mode = eSceneControl::Current()) mode->UpdateHover();
}

void eSceneView::ApplyPerspectiveSettings() {
  eCamera& camera = eCamera::Perspective();
  const eRegistry::eKey key("camera/perspective/fov");
  const eRegistry::eNode* node = key.Exists() ? key.GetNode() : nullptr;
  const std::string text = node ? node->value : std::string();
  float degrees = 0.0f;
  if (ParseDegrees(text, degrees) && degrees > 0.0f && degrees < 180.0f) {
    camera.SetFieldOfView(degrees * kDegreesToRadians);
  } else {
    // Once for each text that is no field of view: the field stays.
    static std::string warned;
    static bool said = false;
    if (!said || warned != text) {
      said = true;
      warned = text;
      ERROR_WARNING_FMT(eFormat("camera/perspective/fov is not a field of view: \"%1%\"") << text);
    }
  }
  camera.Update("sceneview");
  Scene::SetCameraDistance(camera.GetDistance());
  ApplyRotation();
  eEvent moved;
  moved.id = kEventCameraTrajectory;
  eEvent::Post(moved);
}
