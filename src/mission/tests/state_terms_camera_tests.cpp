// The "camera" term: the view's footprint on flat ground against a
// projection worked out independently in double, the appearance a zone
// takes in, at the edge of, around or outside the view, how long it must
// hold, how many points a test samples, and its written form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/shared_buffer.h"
#include "geometry/bounding_area.h"
#include "mission/command_context.h"
#include "mission/terms/state_terms.h"
#include "mission/tests/selection_fixture.h"
#include "mission/tests/unit_selection_fixture.h"
#include "render/camera.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/core/log_capture.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

struct eAim {
  Vec3 target;
  float yaw;    // degrees
  float angle;  // degrees above the horizontal
  float distance;
  float fov;  // degrees; 0 parallel
};

// Where a ground point shows on the camera's screen, in double, from the
// eye and the axes alone: x and y from -1 to 1 on screen.
struct eScreenPoint {
  double x = 0.0;
  double y = 0.0;
  bool front = false;
};
eScreenPoint ReferenceProjection(const eCamera& camera, double px, double py, double pz) {
  const Vec3& eye = camera.GetEye();
  const double d[3] = {px - eye.x, py - eye.y, pz - eye.z};
  const auto along = [&d](const Vec3& axis) { return d[0] * axis.x + d[1] * axis.y + d[2] * axis.z; };
  const double width = camera.GetViewport().x;
  const double height = camera.GetViewport().y;
  eScreenPoint out;
  const double depth = along(camera.GetForward());
  if (camera.IsParallel()) {
    out.x = along(camera.GetRight()) / (width / 2.0);
    out.y = along(camera.GetUp()) / (height / 2.0);
    out.front = true;
    return out;
  }
  const double scale = 1.0 / std::tan(camera.GetFieldOfView() / 2.0);
  out.front = depth > 0.0;
  out.x = along(camera.GetRight()) / depth * scale;
  out.y = along(camera.GetUp()) / depth * scale * (width / height);
  return out;
}

class CameraTerm : public MissionTests::eSelectionWorld {
 protected:
  void SetUp() override {
    eSelectionWorld::SetUp();
    saved_.Assign(eCamera::Perspective());
    // Flat ground at 0 from -3000 to 3000.
    SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(), SceneTests::NetFile(
                                                                           600, 600,
                                                                           [](int, int) {
                                                                             return SceneTests::eNetCell{0, 1, 1};
                                                                           },
                                                                           {}, {}, -3000.0f, -3000.0f));
  }
  void TearDown() override {
    eCamera::Perspective().Assign(saved_);
    eSelectionWorld::TearDown();
  }

  static eCamera& Aim(const eAim& aim) {
    eCamera& camera = eCamera::Perspective();
    camera.SetLocked(false);
    camera.SetViewport(Vec2(640.0f, 480.0f));
    camera.SetHeightRange(-100.0f, 100.0f);
    camera.SetFieldOfView(static_cast<float>(aim.fov * kDegree));
    camera.SetViewAngle(static_cast<float>(aim.angle * kDegree));
    camera.SetYawAngle(static_cast<float>(aim.yaw * kDegree));
    camera.SetDistance(aim.distance);
    camera.SetPosition(aim.target);
    camera.Update("test");
    return camera;
  }

  static bool Holds(Helper::eTerm& term) {
    term.ClearCache();
    return term.Evaluate(Helper::eCommandContext{});
  }
  static void At(int32_t ms) { Core::GetQuantControl().SetTime(ms); }

  eCamera saved_;
};

// Straight down from 1000 over (0, 0) with a field of view of 90 degrees:
// the view covers x from -1000 to 1000 and y from -750 to 750.
const eAim kDown{Vec3(0, 0, 0), 0.0f, 90.0f, 1000.0f, 90.0f};

TEST_F(CameraTerm, TheFootprintIsTheGroundTheScreenShows) {
  eRandom random;
  random.SetSeed(66);
  const auto uniform = [&random](float low, float high) {
    return low + (high - low) * static_cast<float>(random.Next()) / 16777216.0f;
  };
  for (int round = 0; round < 24; ++round) {
    eAim aim{Vec3(uniform(-300, 300), uniform(-300, 300), 0), uniform(0, 360), uniform(55, 89), uniform(300, 800),
             uniform(30, 60)};
    // The awkward ones: straight down, the axes' yaws, a parallel view.
    if (round == 0) aim = kDown;
    if (round == 1) aim.yaw = 90.0f;
    if (round == 2) aim.yaw = 0.0f;
    if (round == 3) aim.fov = 0.0f;
    if (round == 4) aim = {Vec3(100, -50, 0), 30.0f, 90.0f, 900.0f, 0.0f};
    const eCamera& camera = Aim(aim);
    eBoundingPolygon2 footprint;
    Helper::eTerm_camera::GetFootprint(camera, footprint);
    ASSERT_EQ(footprint.outline.Count(), 4) << round;

    eBoundingBox2 rect;
    footprint.GetBoundingRect(rect);
    const float step = 10.0f;
    int onScreen = 0;
    int mismatches = 0;
    for (float x = rect.min.x - 50.0f; x <= rect.max.x + 50.0f; x += step) {
      for (float y = rect.min.y - 50.0f; y <= rect.max.y + 50.0f; y += step) {
        const eScreenPoint seen = ReferenceProjection(camera, x, y, 0.0);
        const double edge = std::max(std::fabs(seen.x), std::fabs(seen.y));
        if (seen.front && std::fabs(edge - 1.0) < 0.005) continue;  // on the outline within rounding
        const bool visible = seen.front && edge < 1.0;
        onScreen += visible;
        if (visible != footprint.Contains2(Vec2(x, y))) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0) << "round " << round;
    EXPECT_NEAR(footprint.GetArea(), onScreen * step * step, 0.03 * footprint.GetArea()) << "round " << round;
  }
  // Straight down the footprint is the screen's rectangle scaled to the ground.
  eBoundingPolygon2 down;
  Helper::eTerm_camera::GetFootprint(Aim(kDown), down);
  EXPECT_NEAR(down.GetArea(), 2000.0f * 1500.0f, 1.0f);
}

TEST_F(CameraTerm, VisibleForThreeSecondsHoldsAndOneUpdateAtTheBoundRestarts) {
  LoadHelpers(R"({zone "circle" {Name "yard"} {position 0 0 0} {Radius 40}}
                 {zone "circle" {Name "away"} {position 5000 5000 0} {Radius 40}})");
  Aim(kDown);
  Helper::eTerm_camera term;
  term.zone = Helper::eRemapableId("yard");
  term.appearance = Helper::eTerm_camera::Visible;
  term.time = 3.0f;
  EXPECT_FALSE(Holds(term)) << "no zone before the start";
  At(0);
  term.Start();
  EXPECT_NEAR(term.GetZoneSize(), std::numbers::pi * 40 * 40, 1.0);
  // The first update at game time 0 is a change like any other.
  const struct {
    int32_t ms;
    bool holds;
  } steps[] = {{0, false}, {1000, false}, {2950, false}, {3000, true}, {9000, true}};
  for (const auto& step : steps) {
    At(step.ms);
    EXPECT_EQ(Holds(term), step.holds) << step.ms;
    EXPECT_EQ(term.GetCurrentAppearance(), Helper::eTerm_camera::Visible);
  }
  // One update with the zone out of view restarts the time.
  Aim({Vec3(3000, 0, 0), 0.0f, 90.0f, 1000.0f, 90.0f});
  At(9050);
  EXPECT_FALSE(Holds(term));
  EXPECT_EQ(term.GetCurrentAppearance(), Helper::eTerm_camera::Invisible);
  Aim(kDown);
  for (const auto& [ms, holds] : {std::pair{9100, false}, {12050, false}, {12100, true}}) {
    At(ms);
    EXPECT_EQ(Holds(term), holds) << ms;
  }

  // A zone that is gone, or was never there, leaves the term false.
  term.zone = Helper::eRemapableId("nowhere");
  term.Start();
  EXPECT_FALSE(Holds(term));
  term.zone = Helper::eRemapableId("away");
  term.appearance = Helper::eTerm_camera::Invisible;
  term.time = 0.0f;
  term.Start();
  EXPECT_TRUE(Holds(term)) << "a zone far off the view is invisible";
}

TEST_F(CameraTerm, TheSmallerShapeIsSampledAgainstTheLarger) {
  // The straight-down view's edge runs along x = 1000: a zone centred on it
  // is half in view; a zone larger than the view is sampled through the
  // view instead.
  LoadHelpers(R"({zone "circle" {Name "edge"} {position 1000 0 0} {Radius 100}}
                 {zone "circle" {Name "huge"} {position 0 0 0} {Radius 2000}}
                 {zone "circle" {Name "aside"} {position 2000 0 0} {Radius 1700}})");
  Aim(kDown);
  const struct {
    const char* zone;
    int32_t appearance;
    float low;
    float high;
  } cases[] = {
      {"edge", Helper::eTerm_camera::Partial, 0.2f, 0.8f},
      {"huge", Helper::eTerm_camera::Visible, 1.0f, 1.0f},
      // The view's half x > 300 lies inside the zone (its edge runs
      // between x 300 and 340 across the view): about 0.33 of the view.
      {"aside", Helper::eTerm_camera::Partial, 0.1f, 0.6f},
  };
  for (const auto& c : cases) {
    Helper::eTerm_camera term;
    term.zone = Helper::eRemapableId(c.zone);
    At(1000);
    term.Start();
    At(2000);
    double sum = 0.0;
    for (int i = 0; i < 40; ++i) sum += term.UpdateView(eCamera::Perspective(), 1.0f);
    EXPECT_GE(sum / 40.0, c.low) << c.zone;
    EXPECT_LE(sum / 40.0, c.high) << c.zone;
    EXPECT_EQ(term.GetCurrentAppearance(), c.appearance) << c.zone;
  }
}

TEST_F(CameraTerm, AViewThatMeasuresNothingSeesAShareAllTheSame) {
  LoadHelpers(R"({zone "circle" {Name "yard"} {position 0 0 0} {Radius 40}})");
  Helper::eTerm_camera term;
  term.zone = Helper::eRemapableId("yard");
  At(0);
  term.Start();
  // A camera never placed, and one at the horizon whose upper corners never
  // meet the ground.
  const eCamera unplaced;
  At(1000);
  const float share = term.UpdateView(unplaced, 1.0f);
  EXPECT_GE(share, 0.0f);
  EXPECT_LE(share, 1.0f);
  EXPECT_NE(term.GetCurrentAppearance(), 0);
  Aim({Vec3(0, 0, 0), 0.0f, 0.0f, 500.0f, 60.0f});
  At(2000);
  EXPECT_GE(term.UpdateView(eCamera::Perspective(), 1.0f), 0.0f);
}

TEST_F(CameraTerm, TheLongerSinceTheLastTestTheMorePointsWithinThePrecisionsClamp) {
  LoadHelpers(R"({zone "circle" {Name "yard"} {position 0 0 0} {Radius 400}})");
  Aim(kDown);
  CoreTests::eConsoleLines lines({"con_messages"});
  Core::FindVariable("dbg_cameraTerm")->SetInt(1);
  // The zone's 502,655 square units give 12.6 points a second.
  const struct {
    int32_t precision;
    int32_t ms;
    int points;
  } cases[] = {
      {Helper::eTerm_camera::PrecisionDefault, 0, 7},     {Helper::eTerm_camera::PrecisionDefault, 1000, 12},
      {Helper::eTerm_camera::PrecisionDefault, 9000, 21}, {Helper::eTerm_camera::PrecisionLow, 0, 4},
      {Helper::eTerm_camera::PrecisionHigh, 900000, 52},  {Helper::eTerm_camera::PrecisionMedium, 1500, 18},
  };
  for (const auto& c : cases) {
    Helper::eTerm_camera term;
    term.zone = Helper::eRemapableId("yard");
    term.precision = c.precision;
    At(10000);
    term.Start();
    At(10000 + c.ms);
    (void)Holds(term);
    EXPECT_EQ(lines.Count("points = " + std::to_string(c.points)), 1u) << c.precision << " " << c.ms;
  }
  EXPECT_EQ(lines.Count("cameraSquare = 3e+06"), 6u);
  EXPECT_EQ(lines.Count("freq = 1"), 6u);
  Core::FindVariable("dbg_cameraTerm")->SetInt(0);
}

TEST_F(CameraTerm, WritesWhatDiffersFromItsDefaults) {
  const struct {
    const char* text;
    const char* packed;
    const char* shown;
  } cases[] = {
      {"", "", ""},
      {R"({zone "Yard"} {appearance "visible"} {time 3})", R"({zone "yard"}{appearance visible}{time 3})",
       "Zyard :visible t3"},
      {R"({advanced {bound 0.2 0.75} {precision "high"}})", R"({advanced{bound 0.2 0.75}{precision high}})", ""},
      {R"({appearance "partial"} {time 0.5} {advanced {precision "low"}})",
       R"({appearance partial}{time 0.5}{advanced{precision low}})", ":partial t0.5"},
  };
  for (const auto& c : cases) {
    Helper::eTerm_camera term;
    struct eOwner : DDA::eServer {
      explicit eOwner(Helper::eTerm& held) : term(held) {}
      void DDA_Handle() override { term.DDA_Handle(); }
      Helper::eTerm& term;
    } owner(term);
    MissionTests::ReadInto(owner, c.text);
    std::string flat;
    for (char ch : MissionTests::PackedText(owner)) {
      if (ch != '\r' && ch != '\n' && ch != '\t') flat += ch;
    }
    EXPECT_EQ(flat, c.packed) << c.text;
    SharedBuffer shown;
    term.GetDescription(shown);
    EXPECT_EQ(std::string(shown.c_str() ? shown.c_str() : ""), c.shown) << c.text;
  }
}

}  // namespace
