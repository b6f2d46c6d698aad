#include <gtest/gtest.h>

#include <cmath>

#include "core/eventable.h"
#include "io/key_tree.h"
#include "render/camera.h"
#include "render/camera_state.h"
#include "testsupport/core/raised_errors.h"

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

// A perspective camera as the key tree's defaults make one.
eCamera PerspectiveCamera(float viewAngleDegrees, float distance) {
  eCamera camera;
  camera.SetLocked(true);
  camera.SetFieldOfView(32.0f * kDegrees);
  camera.SetDistance(distance);
  camera.SetViewAngle(viewAngleDegrees * kDegrees);
  camera.SetLocked(false);
  camera.Update();
  return camera;
}

class eEventCounter : public eEventable {
 public:
  eEventCounter() { Subscribe(eCamera::kEventCameraChanged); }
  void HandleEvent(eEvent& event) override {
    if (event.id == eCamera::kEventCameraChanged) ++count;
  }
  int count = 0;
};

// The four cameras are global: each test puts the perspective camera back.
class eCameraTest : public testing::Test {
 protected:
  void SetUp() override { saved_.Assign(eCamera::Perspective()); }
  void TearDown() override {
    eCamera::Perspective().Assign(saved_);
    eRegistry::GetRoot().Clear();
  }
  eCamera saved_;
};

TEST_F(eCameraTest, TheEyeLiesAtTheDistanceAlongTheViewAngleAndYaw) {
  eCamera camera;
  camera.Update();
  EXPECT_NEAR(camera.GetEye().x, 0.0f, 1e-3f);
  EXPECT_NEAR(camera.GetEye().y, 819.15f, 0.01f);
  EXPECT_NEAR(camera.GetEye().z, 573.58f, 0.01f);
  EXPECT_NEAR(camera.GetForward().y, -0.81915f, 1e-4f);

  // Straight down the yaw becomes a roll, so it still turns the picture.
  camera.SetViewAngle(90.0f * kDegrees);
  const Vec3 right = camera.GetRight();
  camera.SetYawAngle(90.0f * kDegrees);
  EXPECT_NEAR(DotProduct(right, camera.GetRight()), 0.0f, 1e-4f);
  EXPECT_NEAR(camera.GetForward().z, -1.0f, 1e-6f);
}

TEST_F(eCameraTest, AFieldOfViewOfZeroIsParallelAndKeepsItsPlanesWithoutAFrustum) {
  eCamera camera;
  camera.SetLookAt(Vec3(0, -100, 100), Vec3(0, 0, 0), 0.0f, false);
  EXPECT_EQ(camera.GetNear(), 2.0f);
  EXPECT_EQ(camera.GetFar(), 5000.0f);
  camera.Update();
  EXPECT_EQ(camera.GetNear(), 2.0f);
  EXPECT_EQ(camera.GetFar(), 5000.0f);
  const float* p = camera.GetProjection().m;
  EXPECT_FLOAT_EQ(p[0], 2.0f / 640.0f);
  EXPECT_FLOAT_EQ(p[5], 2.0f / 480.0f);
  EXPECT_NEAR(camera.GetDistance(), 141.42f, 0.01f);
  EXPECT_FLOAT_EQ(p[10], 0.5f / camera.GetDistance());
  EXPECT_EQ(p[11], 0.0f);
  EXPECT_EQ(p[15], 1.0f);
  EXPECT_FALSE(camera.SeesHorizon());
  // The frustum was never built.
  for (const Plane3& plane : camera.GetFrustum().planes) EXPECT_EQ(plane.normal.LengthSquared(), 0.0f);
}

TEST_F(eCameraTest, TheClipPlanesFitTheHeightRangeWithinTheirLimits) {
  EXPECT_GE(PerspectiveCamera(30, 400).GetNear(), 10.0f);
  const eCamera steep = PerspectiveCamera(45, 2000);
  EXPECT_GE(steep.GetNear(), 100.0f);
  EXPECT_GT(steep.GetFar(), steep.GetNear());
  EXPECT_LE(steep.GetFar(), 2000.0f + 5000.0f);
  // Below half the field of view the flattest ray never meets the ground.
  EXPECT_EQ(PerspectiveCamera(10, 1000).GetFar(), 1000.0f + 5000.0f);

  eCamera overridden = PerspectiveCamera(45, 2000);
  overridden.SetClipOverrides(0.0f, 3000.0f);
  overridden.Update();
  EXPECT_EQ(overridden.GetFar(), 3000.0f);
  // Equal overrides leave no depth range; the projection stays finite.
  overridden.SetClipOverrides(100.0f, 100.0f);
  overridden.Update();
  EXPECT_TRUE(std::isfinite(overridden.GetProjection().m[10]));
  EXPECT_TRUE(std::isfinite(overridden.GetDepth(Vec3(0, 0, 0))));

  eCamera lookAt = PerspectiveCamera(45, 2000);
  lookAt.SetLookAt(Vec3(10, 20, 300), Vec3(0, 0, 0), 0.0f, false);
  EXPECT_EQ(lookAt.GetNear(), 2.0f);
  EXPECT_EQ(lookAt.GetFar(), 5000.0f);
  EXPECT_TRUE(std::isfinite(lookAt.GetProjection().m[10]));
}

TEST_F(eCameraTest, UnprojectingTheScreenCentreAtTheTargetsHeightGivesTheTarget) {
  for (const float angle : {5.0f, 35.0f, 60.0f, 89.0f}) {
    SCOPED_TRACE(angle);
    eCamera camera = PerspectiveCamera(angle, 1500);
    camera.SetPosition(Vec3(300, -200, 40));
    const Vec3 point = camera.Unproject(Vec2(0, 0), 40.0f);
    EXPECT_NEAR(point.x, 300.0f, 0.5f);
    EXPECT_NEAR(point.y, -200.0f, 0.5f);
    EXPECT_NEAR(point.z, 40.0f, 0.05f);
  }
}

TEST_F(eCameraTest, OnlyThePerspectiveCameraAnnouncesItsChanges) {
  eEventCounter counter;
  eCamera other = PerspectiveCamera(35, 1000);
  other.SetLookAt(Vec3(0, 0, 100), Vec3(1, 1, 0), 0.0f, true);
  eCamera::Preview().Update();
  eCamera::ShadowMap().Update();
  EXPECT_EQ(counter.count, 0);
  eCamera::Perspective().Update();
  eCamera::Perspective().SetLookAt(Vec3(0, 0, 100), Vec3(1, 1, 0), 0.0f, true);
  EXPECT_EQ(counter.count, 2);
  eCamera::Perspective().SetLocked(true);
  eCamera::Perspective().Update();
  eCamera::Perspective().SetLocked(false);
  EXPECT_EQ(counter.count, 2);
}

TEST_F(eCameraTest, CamerasAreConfiguredFromTheKeyTreeAndAnUnknownOneIsFatal) {
  eRegistry::eNode& root = eRegistry::GetRoot();
  root.CreatePath("camera/perspective/ViewAngle", false)->value = "0x2D";
  root.CreatePath("camera/perspective/Fov", false)->value = "40";
  root.CreatePath("camera/perspective/Centered", false)->value = "true";
  root.CreatePath("camera/parallel/Distance", false)->value = "750";
  root.CreatePath("camera/parallel/Centered", false)->value = "false";
  eCamera::InitAll();
  const eCamera& perspective = eCamera::Perspective();
  EXPECT_FLOAT_EQ(perspective.GetViewAngle(), 45.0f * kDegrees);
  EXPECT_FLOAT_EQ(perspective.GetFieldOfView(), 40.0f * kDegrees);
  EXPECT_EQ(perspective.GetDistance(), 2000.0f);  // missing keys take their defaults
  EXPECT_EQ(perspective.GetMaxHeight(), 512.0f);
  EXPECT_TRUE(perspective.IsCentred());
  EXPECT_EQ(eCamera::Parallel().GetDistance(), 750.0f);
  EXPECT_FLOAT_EQ(eCamera::Parallel().GetViewAngle(), 23.0f * kDegrees);
  EXPECT_FALSE(eCamera::Parallel().IsCentred());

  // A scene start reads the perspective camera again.
  root.CreatePath("camera/perspective/Distance", false)->value = "1234";
  eCamera::ReloadPerspective();
  EXPECT_EQ(eCamera::Perspective().GetDistance(), 1234.0f);

  root.CreatePath("camera/overhead/Fov", false)->value = "10";
  EXPECT_EQ(CoreTests::FatalMessage([] { eCamera::InitAll(); }), "unknown camera - overhead");
}

TEST_F(eCameraTest, ACentredCameraFollowsItsViewportAndAnUnchangedSizeDoesNothing) {
  eCamera camera = PerspectiveCamera(35, 1000);
  const int16_t updates = camera.GetUpdateCount();
  camera.SetViewport(Vec2(640, 480));
  EXPECT_EQ(camera.GetUpdateCount(), updates);
  camera.SetCentred(true);
  camera.SetViewport(Vec2(800, 600));
  EXPECT_EQ(camera.GetUpdateCount(), updates + 1);
  EXPECT_EQ(camera.GetTarget().x, 400.0f);
  EXPECT_EQ(camera.GetTarget().y, 300.0f);
  EXPECT_EQ(camera.GetTarget().z, 0.0f);
}

TEST_F(eCameraTest, AStateAppliesInOneUpdateAndAZeroFieldOfViewKeepsTheCameras) {
  eCamera& camera = eCamera::Perspective();
  camera.Assign(PerspectiveCamera(35, 1000));
  eCameraState state;
  state.Capture();
  EXPECT_TRUE(state.IsPending());
  EXPECT_FLOAT_EQ(state.fov, 32.0f * kDegrees);
  state.position = Vec2(50, 60);
  state.altitude = 5;
  state.distance = 1800;
  state.viewAngle = 50.0f * kDegrees;
  state.fov = 0.0f;
  const int16_t updates = camera.GetUpdateCount();
  const int16_t viewChanges = camera.GetViewChangeCount();
  state.Apply(false);
  EXPECT_FALSE(state.IsPending());
  EXPECT_EQ(camera.GetUpdateCount(), updates + 1);
  EXPECT_GT(camera.GetViewChangeCount(), viewChanges);
  EXPECT_FALSE(camera.IsLocked());
  EXPECT_EQ(camera.GetDistance(), 1800.0f);
  EXPECT_FLOAT_EQ(camera.GetFieldOfView(), 32.0f * kDegrees);
  EXPECT_EQ(camera.GetTarget().x, 50.0f);
  EXPECT_EQ(camera.GetTarget().z, 5.0f);
}

}  // namespace
