// A camera: one view of the scene. A target point, an eye placed around it
// by distance, view angle (elevation above the horizontal plane through the
// target) and yaw, a perspective projection with a horizontal field of view
// or, with a field of view of 0, a parallel one; the viewport size, near and
// far planes fitted to the world's height range, a depth bias that layers
// set before they draw, and the matrices and frustum derived from all of
// these. World z is up; matrices take row vectors.
//
// Four cameras exist for the whole run: `preview`, `parallel`, `perspective`
// (the scene camera, whose every update sends event 107 to its subscribers)
// and `shadowmap`. Their settings come from the key tree, one node per
// camera under `camera`. A locked camera ignores updates until it is
// unlocked; its next update applies everything set meanwhile. Cameras take
// no lock: they belong to the thread that renders.
#pragma once

#include <cstdint>

#include "io/key_tree.h"
#include "math/frustum.h"
#include "math/mat34.h"
#include "math/mat44.h"
#include "math/vec2.h"
#include "math/vec3.h"

class eCamera {
 public:
  static constexpr int kEventCameraChanged = 107;

  // View angle 35 degrees, yaw 0, field of view 0, distance 1000, heights 0
  // to 512, viewport 640 x 480, target at the origin, neither centred nor
  // locked.
  eCamera();

  // --- The four cameras -------------------------------------------------------------
  static eCamera& Preview();
  static eCamera& Parallel();
  static eCamera& Perspective();
  static eCamera& ShadowMap();
  // The camera of a name (case ignored), or null.
  static eCamera* Find(const char* name);

  // Once, when the key tree is loaded: each child of `camera` configures the
  // camera of its name; another name is the fatal "unknown camera - <name>".
  // A camera without a child takes every default, as an empty child gives.
  static void InitAll();
  // At scene start: `camera/perspective` into the perspective camera again,
  // when that node exists.
  static void ReloadPerspective();
  // ViewAngle and Fov in whole degrees, Distance, MaxHeight and MinHeight,
  // Centered; integers, decimal or hexadecimal with "0x"; missing keys take
  // 23, 32, 2000, 512, 0 and off.
  // A null node gives every default.
  void LoadSettings(const eRegistry::eNode* node);

  // --- Placing the camera -----------------------------------------------------------
  // Each asks for an update when the value changed (a locked camera ignores it).
  void SetPosition(const Vec3& target);
  // A centred camera also moves its target to the middle of the new size.
  void SetViewport(const Vec2& size);
  void SetDistance(float distance);
  // These two also count as a change of view (GetViewChangeCount).
  void SetViewAngle(float radians);
  void SetYawAngle(float radians);
  // 0 makes the camera parallel.
  void SetFieldOfView(float radians);
  void SetHeightRange(float minHeight, float maxHeight);
  void SetCentred(bool centred) { centred_ = centred; }
  void SetLocked(bool locked) { locked_ = locked; }
  // A non-zero override replaces the fitted plane from the next fit on.
  void SetClipOverrides(float nearOverride, float farOverride);

  // Recomputes the camera from its angles. The reason is for readers of the
  // code only.
  void Update(const char* reason = "");
  // Places the camera from an explicit eye; the view angle and yaw become
  // those of the eye around the target (the yaw unchanged straight down or
  // up). Without fitClipPlanes near is 2 and far 5000.
  void SetLookAt(const Vec3& eye, const Vec3& target, float roll, bool fitClipPlanes);
  // The depth offset of the layer about to draw: with r_useDepthBias the
  // device's depth-bias state, else folded into the projection.
  void SetDepthBias(float bias);
  // Identity view and the given projection (shadow maps).
  void SetProjectionMatrix(const Mat44& projection);
  // Mirrors the camera in the plane (a, b, c, d) (water reflection).
  void Reflect(const float plane[4]);
  // Every field but the two counters, and the frustum rebuilt.
  void Assign(const eCamera& other);

  // The world point on the view ray through a point in normalised device
  // coordinates (x and y from -1 to 1) whose z is `height`.
  Vec3 Unproject(const Vec2& point, float height) const;
  // A normalised depth of a world point, for sorting by distance.
  float GetDepth(const Vec3& point) const;

  // --- What the camera gives --------------------------------------------------------
  float GetViewAngle() const { return viewAngle_; }
  float GetYawAngle() const { return yawAngle_; }
  float GetFieldOfView() const { return fieldOfView_; }
  float GetDistance() const { return distance_; }
  float GetMaxHeight() const { return maxHeight_; }
  float GetMinHeight() const { return minHeight_; }
  Vec2 GetViewport() const { return Vec2(viewWidth_, viewHeight_); }
  const Vec3& GetTarget() const { return target_; }
  bool IsCentred() const { return centred_; }
  bool IsLocked() const { return locked_; }
  bool IsParallel() const;
  const Vec3& GetEye() const { return eye_; }
  const Vec3& GetLookAt() const { return lookAt_; }
  const Vec3& GetForward() const { return forward_; }
  const Vec3& GetRight() const { return right_; }
  const Vec3& GetUp() const { return up_; }
  bool SeesHorizon() const { return seesHorizon_; }
  float GetNear() const { return near_; }
  float GetFar() const { return far_; }
  float GetDepthBias() const { return depthBias_; }
  int16_t GetViewChangeCount() const { return viewChanges_; }
  int16_t GetUpdateCount() const { return updates_; }
  const Mat34& GetScreenAxes() const { return screenAxes_; }
  const Mat34& GetViewMatrix() const { return viewMatrix_; }
  const Mat44& GetView() const { return view_; }
  const Mat44& GetProjection() const { return projection_; }
  const Mat44& GetViewProjection() const { return viewProjection_; }
  const Mat44& GetInverseViewProjection() const { return inverseViewProjection_; }
  const eFrustum& GetFrustum() const { return frustum_; }

 private:
  void SetEye(const Vec3& eye, const Vec3& target, float roll);
  void BuildOrientation(const Vec3& eye, const Vec3& target, float roll);
  void FitClipPlanes();
  void UpdateProjection();
  void UpdateMatrices();
  void NotifyChanged();

  float sine_ = 0.0f;
  float cosine_ = 0.0f;
  float tangent_ = 0.0f;
  float viewAngle_;
  float yawAngle_ = 0.0f;
  float fieldOfView_ = 0.0f;
  float distance_ = 1000.0f;
  float maxHeight_ = 512.0f;
  float minHeight_ = 0.0f;
  float viewWidth_ = 640.0f;
  float viewHeight_ = 480.0f;
  Vec3 target_;
  bool centred_ = false;
  bool locked_ = false;
  Vec3 eye_;
  Vec3 lookAt_;
  Vec3 forward_;
  Vec3 right_;
  Vec3 up_;
  Vec3 translation_;  // -(eye . right), -(eye . up), -(eye . forward)
  bool seesHorizon_ = false;
  float far_ = 0.0f;
  float farOverride_ = 0.0f;
  float near_ = 0.0f;
  float nearOverride_ = 0.0f;
  float depthBias_ = 0.0f;
  int16_t viewChanges_ = 0;
  int16_t updates_ = 0;
  Mat34 screenAxes_{};
  Mat34 viewMatrix_{};
  Mat44 view_;
  Mat44 projection_;
  Mat44 viewProjection_;
  Mat44 inverseViewProjection_;
  eFrustum frustum_;
};
