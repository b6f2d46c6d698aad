#include "render/camera.h"

#include <cmath>
#include <numbers>
#include <string>

#include "core/console.h"
#include "core/error.h"
#include "core/eventable.h"
#include "core/format.h"
#include "core/named_entry.h"
#include "core/service.h"
#include "core/string_helpers.h"
#include "device/render_services.h"
#include "io/key_tree.h"
#include "math/rotation.h"
#include "render/haze.h"
#include "render/render_device.h"
#include "startup/services.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = kPi / 180.0f;
constexpr float kDirectionEpsilonSq = 1e-10f;
constexpr float kVerticalEpsilon = 1e-7f;
constexpr float kDivisorEpsilon = 0.00001f;
constexpr float kFarReach = 5000.0f;  // the far plane is never beyond the target's distance plus this

// Kept at least kDivisorEpsilon in magnitude, with its sign (0 counts as
// positive), so that a degenerate view gives a large finite value instead of
// an infinity or NaN.
float AwayFromZero(float value) {
  if (std::fabs(value) >= kDivisorEpsilon) return value;
  return value < 0.0f ? -kDivisorEpsilon : kDivisorEpsilon;
}

// The direction from a to b, or +z when they (nearly) coincide.
Vec3 DirectionOrUp(const Vec3& from, const Vec3& to) {
  Vec3 d;
  to.Minus(d, from);
  if (d.LengthSquared() <= kDirectionEpsilonSq) return Vec3::UnitZ;
  d.SetLength(d, 1.0f);
  return d;
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
  Vec3 out;
  out.SetCross(a, b);
  return out;
}

// The depth-bias switches of the render device (registered there).
bool UseDeviceDepthBias() {
  static Core::eConsoleVariable* variable = Core::FindVariable("r_useDepthBias");
  return variable && variable->IsOn();
}

float ScaleBias() {
  static Core::eConsoleVariable* variable = Core::FindVariable("r_scaleBias");
  return variable ? variable->GetFloat() : 1.0f;
}

int ReadInt(const eRegistry::eNode* node, const char* key, int fallback) {
  const eRegistry::eNode* child = node ? node->FindChild(key) : nullptr;
  if (!child) return fallback;
  int value = 0;
  return Core::StringToInt(value, child->value.c_str());
}

// A boolean text: "false", "no", "off" (any case), "0" and an empty text are
// off, anything else on.
bool IsTrueText(const char* text) {
  bool on = false;
  if (!Core::ParseBool(on, text)) return false;
  for (const char* off : {"false", "no", "off"}) {
    if (Core::NamesEqualNoCase(text, off)) return false;
  }
  return true;
}

// The start-up configures the cameras once the key tree is loaded.
const Core::tBinding g_initCameras(Startup::Rendering().initCameras, &eCamera::InitAll);

// Each screen mode gives the scene and parallel cameras its size.
const Core::tBinding g_setViewportSize(Device::Services::Render().setViewportSize, [](int32_t width, int32_t height) {
  const Vec2 size(static_cast<float>(width), static_cast<float>(height));
  eCamera::Perspective().SetViewport(size);
  eCamera::Parallel().SetViewport(size);
});

// The sound listener follows a camera that the devices hold by handle.
const Core::tBinding g_readCamera(Device::Services::Render().readCamera,
                                  [](Device::Services::eCameraHandle handle, Device::Services::eCameraView& view) {
                                    const auto* camera = static_cast<const eCamera*>(handle);
                                    if (camera != &eCamera::Preview() && camera != &eCamera::Parallel() &&
                                        camera != &eCamera::Perspective() && camera != &eCamera::ShadowMap()) {
                                      return false;
                                    }
                                    view.eye = camera->GetEye();
                                    view.target = camera->GetTarget();
                                    view.viewAngle = camera->GetViewAngle();
                                    view.yawAngle = camera->GetYawAngle();
                                    view.direction = camera->GetForward();
                                    return true;
                                  });

}  // namespace

eCamera::eCamera() : viewAngle_(35.0f * kDegrees) {}

// --- The four cameras -----------------------------------------------------------------------

eCamera& eCamera::Preview() {
  static eCamera camera;
  return camera;
}

eCamera& eCamera::Parallel() {
  static eCamera camera;
  return camera;
}

eCamera& eCamera::Perspective() {
  static eCamera camera;
  return camera;
}

eCamera& eCamera::ShadowMap() {
  static eCamera camera;
  return camera;
}

eCamera* eCamera::Find(const char* name) {
  using eCameraGetter = eCamera& (*)();
  static const Core::eNamedEntry<eCameraGetter> kCameras[] = {{"preview", &Preview},
                                                              {"parallel", &Parallel},
                                                              {"perspective", &Perspective},
                                                              {"shadowmap", &ShadowMap},
                                                              {nullptr, nullptr}};
  const auto* entry = Core::FindNamedEntry(kCameras, name);
  return entry ? &entry->value() : nullptr;
}

void eCamera::InitAll() {
  // A camera the key tree leaves out takes the settings of an empty node:
  // otherwise it would keep its constructed field of view of 0, and the
  // scene camera would draw the level as a parallel projection.
  for (eCamera* camera : {&Preview(), &Parallel(), &Perspective(), &ShadowMap()}) camera->LoadSettings(nullptr);
  const eRegistry::eKey cameras("camera");
  if (!cameras.Exists()) return;
  for (auto it = eRegistry::eIterator::Begin(cameras); it != eRegistry::eIterator::End(cameras); ++it) {
    const eRegistry::eNode* node = it.Current().GetNode();
    eCamera* camera = Find(node->name.c_str());
    if (!camera) ERROR_RAISE(eFormat("unknown camera - %1%") << node->name);
    camera->LoadSettings(node);
  }
}

void eCamera::ReloadPerspective() {
  const eRegistry::eKey key("camera/perspective");
  if (key.Exists()) Perspective().LoadSettings(key.GetNode());
}

void eCamera::LoadSettings(const eRegistry::eNode* node) {
  viewAngle_ = static_cast<float>(ReadInt(node, "ViewAngle", 23)) * kDegrees;
  fieldOfView_ = static_cast<float>(ReadInt(node, "Fov", 32)) * kDegrees;
  distance_ = static_cast<float>(ReadInt(node, "Distance", 2000));
  maxHeight_ = static_cast<float>(ReadInt(node, "MaxHeight", 512));
  minHeight_ = static_cast<float>(ReadInt(node, "MinHeight", 0));
  const eRegistry::eNode* centred = node ? node->FindChild("Centered") : nullptr;
  centred_ = centred && IsTrueText(centred->value.c_str());
}

// --- Placing the camera ---------------------------------------------------------------------

void eCamera::SetPosition(const Vec3& target) {
  if (target.x == target_.x && target.y == target_.y && target.z == target_.z) return;
  target_ = target;
  Update("Position");
}

void eCamera::SetViewport(const Vec2& size) {
  if (size.x == viewWidth_ && size.y == viewHeight_) return;
  viewWidth_ = size.x;
  viewHeight_ = size.y;
  if (centred_) target_ = Vec3(viewWidth_ / 2.0f, viewHeight_ / 2.0f, 0.0f);
  Update("Viewport");
}

void eCamera::SetDistance(float distance) {
  if (distance == distance_) return;
  distance_ = distance;
  Update("Distance");
}

void eCamera::SetViewAngle(float radians) {
  if (radians == viewAngle_) return;
  viewAngle_ = radians;
  ++viewChanges_;
  Update("ViewAngle");
}

void eCamera::SetYawAngle(float radians) {
  if (radians == yawAngle_) return;
  yawAngle_ = radians;
  ++viewChanges_;
  Update("YawAngle");
}

void eCamera::SetFieldOfView(float radians) {
  if (radians == fieldOfView_) return;
  fieldOfView_ = radians;
  Update("Fov");
}

void eCamera::SetHeightRange(float minHeight, float maxHeight) {
  if (minHeight == minHeight_ && maxHeight == maxHeight_) return;
  minHeight_ = minHeight;
  maxHeight_ = maxHeight;
  Update("HeightRange");
}

void eCamera::SetClipOverrides(float nearOverride, float farOverride) {
  nearOverride_ = nearOverride;
  farOverride_ = farOverride;
}

bool eCamera::IsParallel() const { return std::fabs(fieldOfView_) < kDivisorEpsilon; }

void eCamera::Update(const char*) {
  if (locked_) return;
  ++updates_;
  sine_ = std::sin(viewAngle_);
  cosine_ = std::cos(viewAngle_);
  tangent_ = std::tan(viewAngle_);
  const Vec3 offset(std::sin(yawAngle_) * cosine_, std::cos(yawAngle_) * cosine_, sine_);
  Vec3 eye;
  eye.SetAddScaled(target_, offset, distance_);
  const Vec3 direction = DirectionOrUp(eye, target_);
  // Looking straight down (or up) the yaw has no horizontal direction to
  // turn: it becomes a roll, so that changing it still turns the picture.
  const float roll = std::fabs(std::fabs(direction.z) - 1.0f) <= kVerticalEpsilon ? -yawAngle_ : 0.0f;
  SetEye(eye, target_, roll);
  FitClipPlanes();
  UpdateProjection();
  UpdateMatrices();
  NotifyChanged();
}

void eCamera::SetLookAt(const Vec3& eye, const Vec3& target, float roll, bool fitClipPlanes) {
  ++viewChanges_;
  ++updates_;
  target_ = target;
  distance_ = std::sqrt(Vec3::DistanceSquared(eye, target));
  // The angles follow the eye, so that whoever reads them (or an update made
  // from them) gets this eye again. The yaw stays within half a turn of the
  // old one, so that it never jumps by a full turn; looking straight down or
  // up there is no horizontal direction to take it from, and it stays.
  const double dx = static_cast<double>(eye.x) - target.x;
  const double dy = static_cast<double>(eye.y) - target.y;
  const double dz = static_cast<double>(eye.z) - target.z;
  if (dx * dx + dy * dy + dz * dz > kDirectionEpsilonSq) {
    viewAngle_ = static_cast<float>(std::atan2(dz, std::hypot(dx, dy)));
    const Vec3 direction = DirectionOrUp(eye, target);
    if (std::fabs(std::fabs(direction.z) - 1.0f) > kVerticalEpsilon) {
      const double turn = 2.0 * std::numbers::pi;
      const double yaw = std::atan2(dx, dy);
      yawAngle_ = static_cast<float>(yawAngle_ + std::remainder(yaw - yawAngle_, turn));
    }
  }
  SetEye(eye, target, roll);
  if (fitClipPlanes) {
    FitClipPlanes();
  } else {
    near_ = 2.0f;
    far_ = 5000.0f;
  }
  UpdateProjection();
  UpdateMatrices();
  NotifyChanged();
}

void eCamera::SetDepthBias(float bias) {
  if (UseDeviceDepthBias()) {
    if (Render::eDevice* device = Render::GetDevice()) device->SetDepthBias(static_cast<int>(bias));
    if (depthBias_ == 0.0f) return;
    depthBias_ = 0.0f;
  } else {
    depthBias_ = bias;
  }
  UpdateProjection();
  UpdateMatrices();
}

void eCamera::SetProjectionMatrix(const Mat44& projection) {
  viewMatrix_ = Mat34::Identity;
  projection_ = projection;
  UpdateMatrices();
}

void eCamera::Reflect(const float plane[4]) {
  const float a = plane[0], b = plane[1], c = plane[2], d = plane[3];
  Mat34 mirror;
  mirror.R0 = Vec3(1.0f - 2.0f * a * a, -2.0f * a * b, -2.0f * a * c);
  mirror.R1 = Vec3(-2.0f * a * b, 1.0f - 2.0f * b * b, -2.0f * b * c);
  mirror.R2 = Vec3(-2.0f * a * c, -2.0f * b * c, 1.0f - 2.0f * c * c);
  mirror.T = Vec3(-2.0f * d * a, -2.0f * d * b, -2.0f * d * c);
  TransformPoint(target_, target_, mirror);
  TransformPoint(lookAt_, lookAt_, mirror);
  TransformPoint(eye_, eye_, mirror);
  MultiplyMat34(viewMatrix_, mirror, viewMatrix_);
  // The view matrix's columns are the right, up and forward axes.
  const Vec3 right(viewMatrix_.R0.x, viewMatrix_.R1.x, viewMatrix_.R2.x);
  const Vec3 up(viewMatrix_.R0.y, viewMatrix_.R1.y, viewMatrix_.R2.y);
  const Vec3 forward(viewMatrix_.R0.z, viewMatrix_.R1.z, viewMatrix_.R2.z);
  screenAxes_.R0 = right;
  up.Negated(screenAxes_.R1);
  screenAxes_.R2 = forward;
  screenAxes_.T = Vec3::Zero;
  UpdateMatrices();
}

void eCamera::Assign(const eCamera& other) {
  const int16_t viewChanges = viewChanges_;
  const int16_t updates = updates_;
  *this = other;
  viewChanges_ = viewChanges;
  updates_ = updates;
  if (!IsParallel()) frustum_.Build(inverseViewProjection_);
}

Vec3 eCamera::Unproject(const Vec2& point, float height) const {
  const float* m = inverseViewProjection_.m;
  const float x = point.x;
  const float y = point.y;
  // The clip depth at which the ray's world z is `height`.
  const float z =
      (x * m[2] + y * m[6] + m[14] - height * (x * m[3] + y * m[7] + m[15])) / AwayFromZero(height * m[11] - m[10]);
  const float w = AwayFromZero(x * m[3] + y * m[7] + z * m[11] + m[15]);
  return Vec3((x * m[0] + y * m[4] + z * m[8] + m[12]) / w, (x * m[1] + y * m[5] + z * m[9] + m[13]) / w,
              (x * m[2] + y * m[6] + z * m[10] + m[14]) / w);
}

float eCamera::GetDepth(const Vec3& point) const {
  if (!IsParallel()) {
    const Plane3& nearPlane = frustum_.planes[eFrustum::Near];
    return -nearPlane.Evaluate(point) / AwayFromZero(far_ - near_);
  }
  Vec4 projected;
  Mat44::TransformPoint(projected, point, viewProjection_);
  return projected.z / AwayFromZero(projected.w);
}

// --- Derived data ---------------------------------------------------------------------------

void eCamera::SetEye(const Vec3& eye, const Vec3& target, float roll) {
  BuildOrientation(eye, target, roll);
  viewMatrix_.R0 = Vec3(right_.x, up_.x, forward_.x);
  viewMatrix_.R1 = Vec3(right_.y, up_.y, forward_.y);
  viewMatrix_.R2 = Vec3(right_.z, up_.z, forward_.z);
  viewMatrix_.T = translation_;
  screenAxes_.R0 = right_;
  up_.Negated(screenAxes_.R1);
  screenAxes_.R2 = forward_;
  screenAxes_.T = Vec3::Zero;
}

void eCamera::BuildOrientation(const Vec3& eye, const Vec3& target, float roll) {
  eye_ = eye;
  lookAt_ = target;
  forward_ = DirectionOrUp(eye, target);
  if (std::fabs(std::fabs(forward_.z) - 1.0f) > kVerticalEpsilon) {
    right_ = Cross(Vec3::UnitZ, forward_);
    right_.SetLength(right_, 1.0f);
  } else {
    right_ = Vec3::UnitX;
  }
  Mat3 turn;
  MakeAxisAngleRotation(turn, forward_, roll);
  RotateVector(right_, right_, turn);
  up_ = Cross(forward_, right_);
  up_.SetLength(up_, 1.0f);
  translation_ = Vec3(-DotProduct(eye_, right_), -DotProduct(eye_, up_), -DotProduct(eye_, forward_));
}

void eCamera::FitClipPlanes() {
  if (IsParallel()) return;  // a parallel camera keeps its planes
  const float halfFov = fieldOfView_ / 2.0f;
  const float fromVertical = kPi / 2.0f - viewAngle_;
  const float eyeHeight = target_.z + distance_ * std::sin(viewAngle_);
  // The view-axis depths at which the steepest ray reaches the top of the
  // world and the flattest one its bottom.
  near_ = (eyeHeight - maxHeight_) / AwayFromZero(std::cos(fromVertical - halfFov)) * std::cos(halfFov);
  far_ = (eyeHeight - minHeight_) / AwayFromZero(std::cos(fromVertical + halfFov)) * std::cos(halfFov);
  const float nearest = (distance_ < 500.0f || viewAngle_ < 10.0f * kDegrees) ? 10.0f : 100.0f;
  if (near_ < nearest) near_ = nearest;
  // A flat view never meets the bottom of the world.
  if (!(far_ > 0.0f) || !(far_ > near_)) {
    far_ = distance_ + kFarReach;
  } else if (far_ > distance_ + kFarReach) {
    far_ = distance_ + kFarReach;
  }
  if (farOverride_ != 0.0f) far_ = farOverride_;
  if (nearOverride_ != 0.0f) near_ = nearOverride_;
  Render::eHaze& haze = Render::GetHaze();
  if (farOverride_ == 0.0f && nearOverride_ == 0.0f && haze.enabled) {
    haze.Update();
    if (far_ > haze.cameraEnd) far_ = haze.cameraEnd;
  }
}

void eCamera::UpdateProjection() {
  projection_ = Mat44{};
  float* p = projection_.m;
  if (!IsParallel()) {
    const float scale = 1.0f / std::tan(fieldOfView_ / 2.0f);
    const float depth = far_ / AwayFromZero(far_ - near_);  // equal overrides stay finite
    p[0] = scale;
    p[5] = (viewWidth_ / viewHeight_) * scale;
    p[10] = depth;
    p[11] = 1.0f;
    p[14] = -near_ * depth;
  } else {
    p[0] = 2.0f / viewWidth_;
    p[5] = 2.0f / viewHeight_;
    p[10] = 0.5f / distance_;
    p[15] = 1.0f;
  }
  if (depthBias_ != 0.0f) {
    // Multiplied from the right by the identity with m32 = -k: every
    // projected depth moves by -k.
    const float k = -(ScaleBias() * depthBias_ / 65535.0f);
    for (int row = 0; row < 4; ++row) p[row * 4 + 2] += p[row * 4 + 3] * k;
  }
}

void eCamera::UpdateMatrices() {
  Mat44::FromMat34(view_, viewMatrix_);
  Mat44::Multiply(viewProjection_, view_, projection_);
  // A singular product (a zero-sized viewport) keeps the last inverse.
  Mat44::Invert(inverseViewProjection_, viewProjection_);
  if (std::fabs(fieldOfView_) < kDivisorEpsilon) {
    seesHorizon_ = false;
    return;
  }
  frustum_.Build(inverseViewProjection_);
  const Vec3& upper = frustum_.planes[eFrustum::Top].normal;
  seesHorizon_ = std::fabs(forward_.z) < 0.99f && forward_.x * upper.x + forward_.y * upper.y < 0.0f;
}

void eCamera::NotifyChanged() {
  if (this != &Perspective()) return;
  eEvent event;
  event.id = kEventCameraChanged;
  eEvent::Send(event);
}
