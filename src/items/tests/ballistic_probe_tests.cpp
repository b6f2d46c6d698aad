// The path probe over the ridge fixture of the terrain tests: 40 x 40 cells
// of 10 units, flat ground at 0, a ridge of height 50 at x 200 to 210, a
// lake (water level -10) from x 300 on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/console.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/spatial_storage.h"
#include "items/weapons/ballistic_probe.h"
#include "scene/camera/clip_regions.h"
#include "scene/scene_storage.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"

namespace {

using Actor::eBallisticProbe;
using Scene::eTraceHit;

constexpr float kGravity = 0.0001962f;

class BallisticProbe : public SceneTests::eTerrainTest {
 protected:
  void SetUp() override {
    SceneTests::eTerrainTest::SetUp();
    const Box3 map(Vec3(-1000, -1000, -1000), Vec3(1000, 1000, 1000));
    Scene::GetSpatialStorage(0).Init(map);
    Scene::GetSpatialStorage(1).Init(map);
    RidgeTerritory();
    SetArea(0, 0, 400, 400);
    ceiling_ = Actor::g_maxAltitude.GetFloat();
  }
  void TearDown() override {
    Actor::g_maxAltitude.SetFloat(ceiling_);
    entities_.clear();
    Scene::Clippers().Reset();
    Scene::GetSpatialStorage(0).Clear();
    Scene::GetSpatialStorage(1).Clear();
    SceneTests::eTerrainTest::TearDown();
  }
  static void SetArea(float x0, float y0, float x1, float y1) {
    Scene::Clippers().Common().world = Box2(Vec2(x0, y0), Vec2(x1, y1));
  }
  // Steps a probe until it ends, at most `limit` chords; false when it
  // did not end.
  static bool RunBounded(eBallisticProbe& probe, int limit = 100000) {
    for (int i = 0; i < limit; ++i) {
      if (!probe.Step()) return true;
    }
    return false;
  }
  // A brute-force walk of the arc in 2 ms chords (each within 0.0001 units
  // of it) through the same scene trace, optionally lowered by `drop`: the
  // horizontal distance from the launch point to its first hit, or -1 when
  // it leaves the area first. The probe's chords lie under the arc by at
  // most 0.1 m (2 units), so its hit lies between the hits of the arc
  // lowered by 2 and of the arc itself.
  static float Walk(const eBallisticProbe& probe, float drop) {
    const Vec3 start = probe.PointAt(0.0);
    Vec3 from = start;
    from.z -= drop;
    for (double t = 2.0; t < 30000.0; t += 2.0) {
      Vec3 to = probe.PointAt(t);
      to.z -= drop;
      Scene::eLineTrace trace(eBallisticProbe::kDefaultFlags, nullptr, 0);
      trace.SetSegment(from, to);
      std::vector<eTraceHit> hits;
      if (trace.Run(&hits)) return Across(hits[0].point, start);
      if (to.x < 0 || to.x > 400 || to.y < 0 || to.y > 400) break;
      from = to;
    }
    return -1.0f;
  }
  static float Across(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }
  static float Length(const Vec3& a, const Vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  }

  float ceiling_ = 0.0f;
  std::vector<tRef<eGameEntity>> entities_;
};

TEST_F(BallisticProbe, ArcsEndWhereAFineWalkMeetsTheGroundAndNoHitLiesPastItsChord) {
  std::mt19937 random(18167);
  std::uniform_real_distribution<float> speed(0.05f, 0.6f);
  std::uniform_real_distribution<float> climb(-0.05f, 0.3f);
  std::uniform_real_distribution<float> across(-0.05f, 0.05f);
  int hits = 0;
  for (int i = 0; i < 60; ++i) {
    // Awkward ones first: grazing the ridge's top, straight at its face,
    // nearly flat, and a drop into the lake.
    const Vec3 velocity = i == 0   ? Vec3(0.3f, 0.0f, 0.1f)
                          : i == 1 ? Vec3(0.5f, 0.0f, 0.0f)
                          : i == 2 ? Vec3(0.6f, 0.0f, 0.0595f)
                          : i == 3 ? Vec3(0.4f, 0.0f, 0.2f)
                                   : Vec3(speed(random), across(random), climb(random));
    std::vector<eTraceHit> results;
    std::vector<Vec3> points;
    eBallisticProbe probe;
    probe.Init(nullptr, &results, Vec3(50, 200, 20), velocity);
    probe.SetRecorder(&points);
    probe.Run();
    const float arc = Walk(probe, 0.0f);
    const float lowered = Walk(probe, 2.0f);
    ASSERT_LE(results.size(), 1u);
    if (lowered < 0.0f) {
      EXPECT_TRUE(results.empty()) << i;
      continue;
    }
    if (arc >= 0.0f) {
      ASSERT_EQ(results.size(), 1u) << i;
    } else if (results.empty()) {
      continue;  // a graze within 0.1 m: either answer is right
    }
    ++hits;
    const eTraceHit& hit = results[0];
    EXPECT_EQ(hit.kind, eTraceHit::kTerrain) << i;
    const float across = Across(hit.point, probe.PointAt(0.0));
    // The scene trace places a crossing inside a long chord to within a
    // few units on the ridge's steep face: a quarter of a metre of slack.
    EXPECT_GE(across, lowered - 5.0f) << i;
    if (arc >= 0.0f) {
      EXPECT_LE(across, arc + 5.0f) << i;
    }
    // The hit lies on the last chord, not past its end, and the path length
    // is the chords before it plus the hit's distance.
    ASSERT_GE(points.size(), 2u);
    const Vec3& from = points[points.size() - 2];
    EXPECT_EQ(points.back().x, hit.point.x);
    float before = 0.0f;
    for (size_t k = 1; k + 1 < points.size(); ++k) before += Length(points[k - 1], points[k]);
    EXPECT_NEAR(hit.distance, before + Length(from, hit.point), 0.001f * hit.distance + 0.01f) << i;
    const float chord = Length(from, probe.PointAt(static_cast<double>(probe.GetTime())));
    EXPECT_LE(Length(from, hit.point), chord + 0.01f) << i;
  }
  EXPECT_GT(hits, 30);
}

TEST_F(BallisticProbe, AChordEndingInTheRidgeTopHitsItWithinTheChord) {
  std::vector<eTraceHit> results;
  eBallisticProbe probe;
  probe.Init(nullptr, &results, Vec3(150, 200, 80), Vec3(1, 0, 0));
  // Only the end lies in the ridge (under its top of 50): the march's last
  // sample is the end itself, and nothing past it is reported.
  const Vec3 end(205, 200, 49.5f);
  EXPECT_TRUE(probe.TraceSegment(end));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_LE(results[0].distance, Length(Vec3(150, 200, 80), end) + 0.001f);
  EXPECT_GE(results[0].point.x, 200.0f);
  EXPECT_LE(results[0].point.x, 205.0f);
  EXPECT_EQ(probe.GetTraceCount(), 1);
}

TEST_F(BallisticProbe, ALaunchWithoutHorizontalSpeedIsNotProbedAndANaNHitsNothing) {
  for (const Vec3& velocity :
       {Vec3(0, 0, 1), Vec3(0.000001f, 0, -1), Vec3(std::numeric_limits<float>::quiet_NaN(), 0.5f, 0),
        Vec3(0.5f, 0, std::numeric_limits<float>::quiet_NaN())}) {
    std::vector<eTraceHit> results(1);
    eBallisticProbe probe;
    probe.Init(nullptr, &results, Vec3(50, 200, 20), velocity);
    probe.Run();
    EXPECT_TRUE(results.empty()) << velocity.x << " " << velocity.z;
    if (std::isfinite(velocity.x) && std::isfinite(velocity.z)) {
      EXPECT_EQ(probe.GetTraceCount(), 0);
    }
  }
}

TEST_F(BallisticProbe, AnArcAboveTheCeilingSkipsItsTopAndStillFindsTheFarSideHit) {
  const Vec3 velocity(0.0415f, 0, 0.8f);  // a mortar: its top at about 1650 units, down in the lake
  std::vector<eTraceHit> below, all;
  eBallisticProbe ceiling, open;
  Actor::g_maxAltitude.SetFloat(1000.0f);
  ceiling.Init(nullptr, &below, Vec3(10, 200, 20), velocity);
  ceiling.Run();
  Actor::g_maxAltitude.SetFloat(1e9f);
  open.Init(nullptr, &all, Vec3(10, 200, 20), velocity);
  open.Run();
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(below.size(), 1u);
  EXPECT_LT(Length(below[0].point, all[0].point), 3.0f);
  EXPECT_GT(below[0].point.x, 300.0f) << "past the ridge, in the lake";
  EXPECT_LT(ceiling.GetTraceCount(), open.GetTraceCount());
  EXPECT_LT(below[0].distance, all[0].distance) << "the skipped stretch is not measured";
}

TEST_F(BallisticProbe, ALaunchAboveTheCeilingComesDownInsteadOfGoingBackInTime) {
  Actor::g_maxAltitude.SetFloat(100.0f);
  for (const Vec3& velocity : {Vec3(0.15f, 0, 0), Vec3(0.15f, 0, -0.05f), Vec3(0.15f, 0, 0.02f)}) {
    std::vector<eTraceHit> results;
    eBallisticProbe probe;
    probe.Init(nullptr, &results, Vec3(20, 200, 150), velocity);
    ASSERT_TRUE(RunBounded(probe, 10000)) << velocity.z;
    ASSERT_EQ(results.size(), 1u) << velocity.z;
    EXPECT_GT(probe.GetTime(), 0);
  }
}

TEST_F(BallisticProbe, LeavingTheSceneAreaGivesNoResult) {
  SetArea(0, 0, 150, 400);
  std::vector<eTraceHit> results(1);
  eBallisticProbe probe;
  probe.Init(nullptr, &results, Vec3(50, 200, 20), Vec3(0.5f, 0, 0.3f));
  probe.Run();
  EXPECT_TRUE(results.empty());
  EXPECT_GT(probe.GetCurrent().x, 150.0f);
}

TEST_F(BallisticProbe, ABlockingVolumeIsKindFourWithItsEntityAndWaterIsKindOne) {
  const tRef<eGameEntity> prototype = EntityTests::ParseGameEntity(
      R"({game_entity {Skeleton {Bone "hull"}} {Volume "hull" {Bone "hull"} {Box 20 20 200} {Position 0 0 0}
          {able clear {bullet}}}})");
  entities_.push_back(EntityTests::GameCopyOf(*prototype));
  eGameEntity* wall = entities_.back().Get();
  const Vec3 at(120, 200, 0);
  wall->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
  wall->NotifyTransform();
  wall->Refresh();

  std::vector<eTraceHit> results;
  eBallisticProbe probe;
  probe.Init(nullptr, &results, Vec3(50, 200, 20), Vec3(0.5f, 0, 0.05f));
  probe.Run();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].kind, eTraceHit::kEntityVolume);
  EXPECT_EQ(results[0].entity, wall);
  EXPECT_NEAR(results[0].point.x, 110.0f, 0.5f);
  EXPECT_NEAR(results[0].distance, Length(Vec3(50, 200, 20), results[0].point), 0.5f);

  // The shooter itself is never hit.
  probe.Init(wall, &results, Vec3(50, 200, 20), Vec3(0.5f, 0, 0.05f));
  probe.Run();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].kind, eTraceHit::kTerrain);

  // Over the ridge into the lake: the water (trace kind 2) is kind 1.
  probe.Init(nullptr, &results, Vec3(250, 200, 20), Vec3(0.15f, 0, 0.0f));
  probe.Run();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].kind, eTraceHit::kTerrain);
  EXPECT_NEAR(results[0].point.z, -10.0f, 0.05f);
}

TEST_F(BallisticProbe, AFlatFastShotDoublesItsStepWhileItsChordsStayWithinATenthOfAMetre) {
  SetArea(-100000, -100000, 100000, 100000);
  std::vector<eTraceHit> results;
  eBallisticProbe probe;
  probe.Init(nullptr, &results, Vec3(0, 200, 60), Vec3(2.0f, 0, 0));
  std::vector<int32_t> steps;
  int64_t before = 0;
  for (int i = 0; i < 100000; ++i) {
    const int32_t step = probe.GetStep();
    const bool more = probe.Step();
    const double duration = static_cast<double>(probe.GetTime() - before);
    before = probe.GetTime();
    // A chord of duration T strays g T^2 / 8 from the arc.
    if (more) {
      EXPECT_LT(kGravity * duration * duration / 8.0, 2.0) << "chord " << i << " of " << duration << " ms";
    }
    steps.push_back(step);
    if (!more) break;
  }
  ASSERT_EQ(results.size(), 1u);
  EXPECT_GT(*std::max_element(steps.begin(), steps.end()), 20) << "the step grew";
  EXPECT_LT(steps.size(), 20u);
}

TEST_F(BallisticProbe, TheStepNeverFallsToZeroNorGrowsIntoOverflow) {
  // A pull so strong that every chord strays: the step halves each time
  // and the walk still ends on the ground. (A step of 1 ms would need 32
  // units/ms^2 and more, which leaves the area's height range first.)
  std::vector<eTraceHit> results;
  eBallisticProbe probe;
  probe.Init(nullptr, &results, Vec3(50, 200, 3000), Vec3(0.3f, 0, 0));
  probe.SetGravity(8.0f);
  std::vector<int32_t> steps;
  while (steps.size() < 1000) {
    steps.push_back(probe.GetStep());
    if (!probe.Step()) break;
  }
  EXPECT_EQ(steps, (std::vector<int32_t>{20, 10})) << "halved while the chords stray";
  EXPECT_GE(probe.GetStep(), 1);
  EXPECT_EQ(results.size(), 1u);

  // Without gravity a slow straight path doubles its step up to the cap.
  SetArea(-1e6f, -1e6f, 1e6f, 1e6f);
  probe.Init(nullptr, &results, Vec3(50, 200, 20), Vec3(0.00002f, 0, 0.00001f));
  probe.SetGravity(0.0f);
  ASSERT_TRUE(RunBounded(probe));
  EXPECT_EQ(probe.GetStep(), eBallisticProbe::kLongestStep);
  EXPECT_GT(probe.GetTime(), 0);
  EXPECT_TRUE(results.empty()) << "it leaves the height range of the area";
}

}  // namespace
