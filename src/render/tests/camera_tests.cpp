#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "core/eventable.h"
#include "io/key_tree.h"
#include "io/repository.h"
#include "render/camera.h"
#include "render/camera_state.h"
#include "render/render_device.h"
#include "render_fixture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/math_near.h"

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

// A world point mirrored in the plane n . p + d = 0 (n of unit length).
Vec3 Mirrored(const Vec3& p, const Vec3& n, float d) {
  const float side = 2.0f * (DotProduct(n, p) + d);
  return Vec3(p.x - side * n.x, p.y - side * n.y, p.z - side * n.z);
}

Vec3 InView(const eCamera& camera, const Vec3& p) {
  Vec3 out;
  TransformPoint(out, p, camera.GetViewMatrix());
  return out;
}

// Projected depth z / w of a world point.
float ProjectedDepth(const eCamera& camera, const Vec3& p) {
  Vec4 clip;
  Mat44::TransformPoint(clip, p, camera.GetViewProjection());
  return clip.z / clip.w;
}

class eEventCounter : public eEventable {
 public:
  eEventCounter() { Subscribe(eCamera::kEventCameraChanged); }
  void HandleEvent(eEvent& event) override {
    if (event.id == eCamera::kEventCameraChanged) ++count;
  }
  int count = 0;
};

// The four cameras are global: each test puts them back.
class eCameraTest : public testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < 4; ++i) saved_[i].Assign(*Cameras()[i]);
  }
  void TearDown() override {
    for (size_t i = 0; i < 4; ++i) Cameras()[i]->Assign(saved_[i]);
    eRegistry::GetRoot().Clear();
  }
  static std::array<eCamera*, 4> Cameras() {
    return {&eCamera::Preview(), &eCamera::Parallel(), &eCamera::Perspective(), &eCamera::ShadowMap()};
  }
  // The four as the program starts, before the key tree configures them.
  static void ResetCameras() {
    for (eCamera* camera : Cameras()) camera->Assign(eCamera());
  }
  eCamera saved_[4];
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

// After a look-at the angles give back its eye: worked out in double from
// the camera's distance, view angle and yaw, and by the camera's own update.
// The yaw is the one nearest the camera's previous yaw (no full turns added);
// looking straight down or up there is no horizontal direction, and the yaw
// stays as it was.
TEST_F(eCameraTest, ALookAtLeavesTheViewAngleAndYawThatGiveItsEye) {
  struct eCase {
    Vec3 target;
    Vec3 offset;  // eye - target
    float yawBefore;
  };
  const double pi = std::numbers::pi;
  std::vector<eCase> cases = {
      {Vec3(0, 0, 0), Vec3(0, 0, 800), 0.7f},             // straight down
      {Vec3(50, -20, 300), Vec3(0, 0, -250), -2.0f},      // straight up
      {Vec3(10, 10, 0), Vec3(-0.01f, -900, 400), 3.1f},   // just above -pi, reached from 3.1 past +pi
      {Vec3(10, 10, 0), Vec3(0.01f, -900, 400), -3.1f},   // just below +pi, reached from -3.1 past -pi
      {Vec3(10, 10, 0), Vec3(-0.01f, -900, 400), -3.1f},  // just above -pi, reached from -3.1 directly
      {Vec3(0, 0, 0), Vec3(300, 400, 0), 7.5f},           // level, a yaw beyond a full turn
      {Vec3(0, 0, 0), Vec3(0, 1000, 0.001f), 0.0f},       // almost level
  };
  std::mt19937 random(74);
  std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_real_distribution<float> yaw(-10.0f, 10.0f);
  for (int i = 0; i < 200; ++i) {
    const Vec3 target(coordinate(random), coordinate(random), coordinate(random));
    Vec3 offset(unit(random), unit(random), unit(random));
    if (offset.LengthSquared() < 1e-4f) offset = Vec3(0, 1, 1);
    offset.SetLength(offset, 1.0f + 3000.0f * (unit(random) + 1.0f) / 2.0f);
    cases.push_back({target, offset, yaw(random)});
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    const eCase& c = cases[i];
    SCOPED_TRACE(i);
    eCamera camera = PerspectiveCamera(35, 1000);
    camera.SetYawAngle(c.yawBefore);
    const Vec3 eye(c.target.x + c.offset.x, c.target.y + c.offset.y, c.target.z + c.offset.z);
    camera.SetLookAt(eye, c.target, 0.0f, false);

    const double dx = static_cast<double>(eye.x) - c.target.x;
    const double dy = static_cast<double>(eye.y) - c.target.y;
    const double dz = static_cast<double>(eye.z) - c.target.z;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double tolerance =
        2e-6 * (distance + std::fabs(c.target.x) + std::fabs(c.target.y) + std::fabs(c.target.z)) + 1e-4;
    const double viewAngle = camera.GetViewAngle();
    const double yawAfter = camera.GetYawAngle();
    EXPECT_LE(std::fabs(viewAngle), pi / 2 + 1e-6);
    EXPECT_LE(std::fabs(yawAfter - c.yawBefore), pi + 1e-5);
    if (dx == 0.0 && dy == 0.0) {
      EXPECT_NEAR(viewAngle, dz > 0 ? pi / 2 : -pi / 2, 1e-6);
      EXPECT_EQ(camera.GetYawAngle(), c.yawBefore);
    }
    const double again[3] = {c.target.x + distance * std::sin(yawAfter) * std::cos(viewAngle),
                             c.target.y + distance * std::cos(yawAfter) * std::cos(viewAngle),
                             c.target.z + distance * std::sin(viewAngle)};
    EXPECT_NEAR(again[0], eye.x, tolerance);
    EXPECT_NEAR(again[1], eye.y, tolerance);
    EXPECT_NEAR(again[2], eye.z, tolerance);

    // The camera's own update from the angles keeps the eye and the view.
    const Vec3 forward = camera.GetForward();
    camera.Update();
    EXPECT_NEAR(camera.GetEye().x, eye.x, 4 * tolerance);
    EXPECT_NEAR(camera.GetEye().y, eye.y, 4 * tolerance);
    EXPECT_NEAR(camera.GetEye().z, eye.z, 4 * tolerance);
    EXPECT_NEAR(DotProduct(camera.GetForward(), forward), 1.0f, 1e-5f);
  }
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

// Distance 1000, view angle 35 degrees, field of view 32 degrees on 640 x
// 480: the eye is 573.58 high, the steepest ray meets the top of the world
// (512) at a depth below 100, so near is raised to 100; the flattest meets
// the ground at a depth of 573.58 / cos(71) x cos(16).
TEST_F(eCameraTest, ThePerspectiveProjectionHasTheFieldOfViewTheAspectAndTheFittedDepthRange) {
  const eCamera camera = PerspectiveCamera(35, 1000);
  const double halfFov = 16.0 * kDegrees;
  const double farPlane = 1000.0 * std::sin(35.0 * kDegrees) / std::cos(71.0 * kDegrees) * std::cos(halfFov);
  EXPECT_EQ(camera.GetNear(), 100.0f);
  EXPECT_NEAR(camera.GetFar(), farPlane, 0.05);
  const float* p = camera.GetProjection().m;
  const double near = camera.GetNear();
  const double far = camera.GetFar();
  const double expected[16] = {1.0 / std::tan(halfFov),
                               0,
                               0,
                               0,  //
                               0,
                               (640.0 / 480.0) / std::tan(halfFov),
                               0,
                               0,  //
                               0,
                               0,
                               far / (far - near),
                               1,  //
                               0,
                               0,
                               -near * far / (far - near),
                               0};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(p[i], expected[i], 1e-4 * (1.0 + std::fabs(expected[i]))) << i;
}

// A perspective camera measures depth from its near plane (0) to its far
// plane (1) along the view axis; a parallel one gives the projected z / w,
// 0 at the eye and 1 at twice the distance.
TEST_F(eCameraTest, TheDepthOfAPointRunsFromTheNearToTheFarPlane) {
  const eCamera perspective = PerspectiveCamera(35, 1000);
  const Vec3& eye = perspective.GetEye();
  const Vec3& forward = perspective.GetForward();
  const float near = perspective.GetNear();
  const float far = perspective.GetFar();
  const auto along = [&](float depth) {
    Vec3 point;
    point.SetAddScaled(eye, forward, depth);
    return point;
  };
  EXPECT_NEAR(perspective.GetDepth(along(near)), 0.0f, 1e-4f);
  EXPECT_NEAR(perspective.GetDepth(along(far)), 1.0f, 1e-4f);
  EXPECT_NEAR(perspective.GetDepth(Vec3(0, 0, 0)), (1000.0f - near) / (far - near), 1e-4f);
  // Off the axis only the depth along it counts.
  Vec3 aside;
  aside.SetAddScaled(along(500.0f), perspective.GetRight(), 120.0f);
  EXPECT_NEAR(perspective.GetDepth(aside), (500.0f - near) / (far - near), 1e-4f);

  eCamera parallel;
  parallel.Update();
  ASSERT_TRUE(parallel.IsParallel());
  Vec3 twice;
  twice.SetAddScaled(parallel.GetEye(), parallel.GetForward(), 2000.0f);
  EXPECT_NEAR(parallel.GetDepth(parallel.GetEye()), 0.0f, 1e-5f);
  EXPECT_NEAR(parallel.GetDepth(Vec3(0, 0, 0)), 0.5f, 1e-5f);
  EXPECT_NEAR(parallel.GetDepth(twice), 1.0f, 1e-5f);
}

// With a vertical half-opening of about 12.1 degrees (16 across 4:3), a
// view angle below that lets the upper screen edge look above the horizon;
// looking straight down never does.
TEST_F(eCameraTest, TheCameraSeesTheHorizonWhenTheUpperEdgeLooksAboveIt) {
  const struct {
    float viewAngle;
    bool seesHorizon;
  } cases[] = {{5, true}, {11, true}, {13, false}, {35, false}, {90, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(PerspectiveCamera(c.viewAngle, 1000).SeesHorizon(), c.seesHorizon) << c.viewAngle;
  }
}

// Mirrored in a tilted plane, the camera sees every world point as it saw
// the point's mirror image: eye, target and axes are mirrored and the view
// takes the mirror first. Its frustum holds what the mirrored view shows.
TEST_F(eCameraTest, AReflectedCameraSeesTheMirrorImageOfTheWorld) {
  const Vec3 normal(0.6f, 0.0f, 0.8f);
  const float offset = -10.0f;
  const float plane[4] = {normal.x, normal.y, normal.z, offset};
  eCamera original = PerspectiveCamera(35, 1000);
  original.SetPosition(Vec3(100, 50, 0));
  eCamera mirrored;
  mirrored.Assign(original);
  mirrored.Reflect(plane);

  EXPECT_TRUE(TestSupport::Near(mirrored.GetEye(), Mirrored(original.GetEye(), normal, offset), 0.01f));
  EXPECT_TRUE(TestSupport::Near(mirrored.GetTarget(), Mirrored(original.GetTarget(), normal, offset), 0.01f));
  EXPECT_TRUE(TestSupport::Near(mirrored.GetLookAt(), Mirrored(original.GetLookAt(), normal, offset), 0.01f));
  for (const Vec3& p : {Vec3(0, 0, 0), Vec3(300, -200, 40), Vec3(-50, 700, 120)}) {
    SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
    const Vec3 image = Mirrored(p, normal, offset);
    EXPECT_TRUE(TestSupport::Near(InView(mirrored, p), InView(original, image), 0.01f));
    EXPECT_NEAR(ProjectedDepth(mirrored, p), ProjectedDepth(original, image), 1e-5f);
    EXPECT_NEAR(mirrored.GetDepth(p), original.GetDepth(image), 1e-4f);
  }
  // The screen axes are the mirrored right, up (negated) and forward.
  const Mat34& axes = mirrored.GetScreenAxes();
  const auto direction = [&](const Vec3& v) { return Mirrored(v, normal, 0.0f); };
  Vec3 down;
  original.GetUp().Negated(down);
  EXPECT_TRUE(TestSupport::Near(axes.R0, direction(original.GetRight()), 1e-5f));
  EXPECT_TRUE(TestSupport::Near(axes.R1, direction(down), 1e-5f));
  EXPECT_TRUE(TestSupport::Near(axes.R2, direction(original.GetForward()), 1e-5f));
  EXPECT_TRUE(mirrored.GetFrustum().ContainsPoint(mirrored.GetTarget()));
  EXPECT_FALSE(mirrored.GetFrustum().ContainsPoint(Mirrored(Vec3(100, 50, 5000), normal, offset)));

  // Mirroring twice gives the camera back.
  mirrored.Reflect(plane);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(mirrored.GetViewProjection().m[i], original.GetViewProjection().m[i], 1e-4f) << i;
  }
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

// A camera the key tree leaves out is configured as by an empty node: a
// perspective camera of 32 degrees, never the parallel one its constructed
// field of view of 0 would make of it.
TEST_F(eCameraTest, ACameraWithoutItsNodeTakesTheDefaultsOfAnEmptyOne) {
  eRegistry::eNode& root = eRegistry::GetRoot();
  // The node put under "camera" (none, the parallel camera's field of view,
  // an empty perspective node) and the camera it names.
  const struct {
    const char* path;
    const char* value;
    eCamera* named;
  } cases[] = {{nullptr, nullptr, nullptr},
               {"camera/parallel/Fov", "0", &eCamera::Parallel()},
               {"camera/perspective", "", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "no camera node");
    root.Clear();
    if (c.path) root.CreatePath(c.path, false)->value = c.value;
    ResetCameras();
    eCamera::InitAll();
    for (eCamera* camera : Cameras()) {
      if (camera == c.named) {
        EXPECT_TRUE(camera->IsParallel());
        continue;
      }
      EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 32.0f * kDegrees);
      EXPECT_FALSE(camera->IsParallel());
      EXPECT_FLOAT_EQ(camera->GetViewAngle(), 23.0f * kDegrees);
      EXPECT_EQ(camera->GetDistance(), 2000.0f);
      EXPECT_EQ(camera->GetMaxHeight(), 512.0f);
      EXPECT_EQ(camera->GetMinHeight(), 0.0f);
      EXPECT_FALSE(camera->IsCentred());
    }
  }
}

// The dialog layer draws through the parallel camera in screen pixels: the
// sample game's key tree must set it up so that a dialog at pixel (x, y) is
// shown there, and leave the scene camera a perspective one.
TEST_F(eCameraTest, TheSampleKeyTreeMakesTheParallelCameraMapPixelsOneToOne) {
  IO::Repository::Clear();
  IoTests::eWorkingFolder folder;
  ASSERT_TRUE(folder.Enter(KESTRAND_SAMPLE_DATA));
  IO::Repository::Mount("resource/", "resource/");
  eRegistry::LoadFile(eRegistry::kFileName);
  ResetCameras();
  eCamera::InitAll();
  eCamera& parallel = eCamera::Parallel();
  parallel.SetViewport(Vec2(800, 600));  // the screen mode comes after the key tree
  EXPECT_TRUE(parallel.IsParallel());
  // The scene camera sees the level in perspective; the shadow pass looks
  // along the sun's parallel rays.
  EXPECT_FLOAT_EQ(eCamera::Perspective().GetFieldOfView(), 32.0f * kDegrees);
  EXPECT_TRUE(eCamera::ShadowMap().IsParallel());

  const struct { float x, y; } pixels[] = {{0, 0}, {800, 600}, {400, 300}, {123, 456}, {799, 1}};
  for (const auto& pixel : pixels) {
    Vec3 clip;
    ProjectPoint(clip, Vec3(pixel.x, pixel.y, 0.0f), parallel.GetViewProjection());
    EXPECT_NEAR((clip.x + 1.0f) * 400.0f, pixel.x, 1e-2f) << pixel.x << "," << pixel.y;
    EXPECT_NEAR((1.0f - clip.y) * 300.0f, pixel.y, 1e-2f) << pixel.x << "," << pixel.y;
    EXPECT_GT(clip.z, 0.0f);
    EXPECT_LT(clip.z, 1.0f);
  }
  IO::Repository::Clear();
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

// Layers set a depth bias on their camera before they draw. Without
// r_useDepthBias the camera folds it into its projection: every projected
// depth moves by r_scaleBias x bias / 65535 towards the viewer. With it the
// bias, truncated to a level, goes at once to the device as (2 - level) x
// r_scaleBias / 65535, and the camera's own bias drops to 0.
class eCameraDepthBiasTest : public RenderTests::eRenderTest {
 protected:
  const CoreTests::eSavedVariable useBias_{RenderTests::Variable("r_useDepthBias")};
  const CoreTests::eSavedVariable scaleBias_{RenderTests::Variable("r_scaleBias")};
};

TEST_F(eCameraDepthBiasTest, TheBiasMovesTheProjectedDepthOrGoesToTheDevice) {
  RenderTests::Variable("r_stateOptimize").SetInt(0);
  RenderTests::Variable("r_scaleBias").SetFloat(2.0f);
  RenderTests::Variable("r_useDepthBias").SetInt(0);
  eCamera parallel;
  parallel.Update();
  for (eCamera camera : {PerspectiveCamera(35, 1000), parallel}) {
    SCOPED_TRACE(camera.IsParallel() ? "parallel" : "perspective");
    RenderTests::Variable("r_useDepthBias").SetInt(0);
    const Vec3 target = camera.GetTarget();
    const float plain = ProjectedDepth(camera, target);
    const Mat44 plainProjection = camera.GetProjection();
    Log().Clear();
    for (const float bias : {1.0f, 0.2f}) {
      camera.SetDepthBias(bias);
      EXPECT_EQ(camera.GetDepthBias(), bias);
      EXPECT_NEAR(ProjectedDepth(camera, target), plain - 2.0f * bias / 65535.0f, 1e-6f) << bias;
    }
    EXPECT_EQ(Log().Count("SetRenderState", {D3D9::RS_DEPTHBIAS}), 0u);

    // The camera holds 0.2 from above; on the device its bias goes back to 0.
    RenderTests::Variable("r_useDepthBias").SetInt(1);
    camera.SetDepthBias(1.7f);
    EXPECT_EQ(Log().Count("SetRenderState", {D3D9::RS_DEPTHBIAS, D3D9::FloatBits(1.0f * 2.0f / 65535.0f)}), 1u);
    EXPECT_EQ(camera.GetDepthBias(), 0.0f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(camera.GetProjection().m[i], plainProjection.m[i]) << i;
    camera.SetDepthBias(0.2f);
    EXPECT_EQ(Log().Count("SetRenderState", {D3D9::RS_DEPTHBIAS, D3D9::FloatBits(2.0f * 2.0f / 65535.0f)}), 1u);
    EXPECT_EQ(camera.GetDepthBias(), 0.0f);
  }
}

}  // namespace
