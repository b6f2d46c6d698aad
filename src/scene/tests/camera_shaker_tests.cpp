// The camera shaker against a trace of the shared generator: the one draw a
// shake request always takes, which requests shake by strength and distance,
// the amplitude's cap, the displacement and roll each quant drawn from a
// copy of the generator (predicted here from the generator's own formula)
// and fading to the end, and the paused camera left undisplaced.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/console.h"
#include "core/eventable.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "render/camera.h"
#include "scene/camera/camera_shaker.h"
#include "scene/id_registries.h"
#include "testsupport/core/state_guards.h"

namespace {

// The generator's formula, kept apart from the one under test.
struct eReferenceDraws {
  uint32_t seed;
  uint32_t Step() {
    seed = seed * 2147001325u + 715136305u;
    return seed >> 8;
  }
  double Unit() { return Step() * (1.0 / 16777216.0); }
  double Signed() { return (Step() - 8388608.0 + 0.5) * (1.0 / 8388608.0); }
};

// The scene camera at the origin looking along +y with a 60-degree field of
// view; the game generator current with a known seed; the shaker reset.
class CameraShaker : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_.Assign(eCamera::Perspective());
    eCamera& camera = eCamera::Perspective();
    camera.SetFieldOfView(1.0471976f);
    camera.SetLookAt(Vec3(0, 0, 0), Vec3(0, 100, 0), 0.0f, false);
    Core::g_GameRandom.SetSeed(20261215u);
    Core::g_CurrentRandom = &Core::g_GameRandom;
    Core::GetQuantControl().SetTime(1000);
    Scene::CameraShaker().Reset();
  }
  void TearDown() override {
    Scene::CameraShaker().Reset();
    eCamera::Perspective().Assign(saved_);
  }

  const CoreTests::eRandomState random_;
  const CoreTests::eQuantControlState time_;
  const CoreTests::eSavedVariable shakeSwitch_{*Core::FindVariable("cam_shake")};
  eCamera saved_;
};

TEST_F(CameraShaker, ARequestAlwaysDrawsOnceAndShakesByStrengthAndDistance) {
  Scene::eCameraShaker& shaker = Scene::CameraShaker();
  Core::FindVariable("cam_shake")->SetInt(0);
  const uint32_t count = Core::g_GameRandom.GetCount();
  shaker.Shake(Vec3(0, 100, 0), 10.0f);
  EXPECT_EQ(Core::g_GameRandom.GetCount(), count + 1);
  EXPECT_EQ(shaker.GetEndTime(), 0);
  Core::FindVariable("cam_shake")->SetInt(1);

  struct eCase {
    Vec3 point;
    float strength;
    bool shakes;
  };
  const eCase cases[] = {
      {{0, 400, 0}, 2.0f, false},   // 20 m, weak
      {{0, 400, 0}, 3.0f, true},    // 20 m, strong
      {{0, 290, 0}, 2.0f, true},    // within 15 m anything shakes
      {{0, 2010, 0}, 9.0f, false},  // beyond 100 m
      {{0, -50, 0}, 9.0f, false},   // behind the camera
      {{3000, 200, 0}, 9.0f, false},
  };
  for (const eCase& c : cases) {
    shaker.Reset();
    const uint32_t before = Core::g_GameRandom.GetCount();
    shaker.Shake(c.point, c.strength);
    EXPECT_EQ(shaker.GetEndTime() != 0, c.shakes) << c.point.x << ' ' << c.point.y << " strength " << c.strength;
    EXPECT_EQ(Core::g_GameRandom.GetCount(), before + 1);
  }

  // Shakes add up to 1.5 m.
  shaker.Reset();
  for (float strength : {4.0f, 4.0f, 4.0f}) shaker.Shake(Vec3(0, 100, 0), strength);
  EXPECT_EQ(shaker.GetAmplitude(), 30.0f);
}

TEST_F(CameraShaker, EachQuantDrawsFromACopyAndFadesToTheEnd) {
  Scene::eCameraShaker& shaker = Scene::CameraShaker();
  eReferenceDraws reference{Core::g_GameRandom.GetSeed()};
  const double r = reference.Unit();
  shaker.Shake(Vec3(0, 100, 0), 2.0f);
  const double duration = 0.7 + 0.3 * r;
  EXPECT_NEAR(shaker.GetDuration(), duration, 1e-6);
  const int32_t end = 1000 + static_cast<int32_t>(static_cast<float>(duration) * 1000.0f);
  EXPECT_EQ(shaker.GetEndTime(), end);
  EXPECT_EQ(shaker.GetAmplitude(), 6.0f);

  // Halfway (to the millisecond) through the shake, by the quant's event.
  const int32_t half = (end - 1000) / 2;
  Core::GetQuantControl().SetTime(end - half);
  const eRandom before = Core::g_GameRandom;
  eEvent quant;
  quant.id = eQuantControl::kEventAfterQuant;
  eEvent::Send(quant);
  EXPECT_EQ(Core::g_GameRandom.GetSeed(), before.GetSeed()) << "the shared sequence is untouched";
  EXPECT_EQ(Core::g_GameRandom.GetCount(), before.GetCount());

  const double z = reference.Signed();
  const double y = reference.Signed();
  const double x = reference.Signed();
  const double amplitude = 6.0 * (half / 1000.0) / duration;
  const double length = reference.Unit() * amplitude;
  const double scale = length / std::sqrt(x * x + y * y + z * z);
  const double roll = reference.Signed() * amplitude * 0.05 * 3.14159265358979 / 180.0;
  const Vec3& offset = shaker.GetOffset();
  EXPECT_NEAR(offset.x, x * scale, 1e-4);
  EXPECT_NEAR(offset.y, y * scale, 1e-4);
  EXPECT_NEAR(offset.z, z * scale, 1e-4);
  EXPECT_NEAR(shaker.GetRoll(), roll, 1e-6);
  EXPECT_LE(std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z), 3.0f + 1e-3f)
      << "at most half the amplitude halfway";

  // At the end it stops.
  Core::GetQuantControl().SetTime(end);
  shaker.Update();
  EXPECT_EQ(shaker.GetEndTime(), 0);
  EXPECT_EQ(shaker.GetAmplitude(), 0.0f);
}

TEST_F(CameraShaker, APausedCameraIsNotDisplaced) {
  Scene::eCameraShaker& shaker = Scene::CameraShaker();
  shaker.Shake(Vec3(0, 100, 0), 5.0f);
  Core::GetQuantControl().SetTime(1100);
  shaker.Update();
  ASSERT_GT(shaker.GetOffset().LengthSquared(), 0.0f);
  eQuantControl& quant = Core::GetQuantControl();
  const Vec3 target(10, 20, 30);

  quant.BeginPause(eQuantControl::IdOf(this));
  shaker.Apply(target);
  EXPECT_EQ(eCamera::Perspective().GetTarget().x, 10.0f);
  EXPECT_EQ(eCamera::Perspective().GetTarget().z, 30.0f);
  quant.EndPause(eQuantControl::IdOf(this));

  shaker.Apply(target);
  const Vec3& moved = eCamera::Perspective().GetTarget();
  EXPECT_NEAR(moved.x, 10.0f + shaker.GetOffset().x, 1e-4);
  EXPECT_NEAR(moved.y, 20.0f + shaker.GetOffset().y, 1e-4);
  EXPECT_NEAR(moved.z, 30.0f + shaker.GetOffset().z, 1e-4);

  // A new world starts still.
  eEvent setup;
  setup.id = Scene::kEventWorldSetup;
  eEvent::Send(setup);
  EXPECT_EQ(shaker.GetAmplitude(), 0.0f);
}

}  // namespace
