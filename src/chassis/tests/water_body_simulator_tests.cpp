// The waterborne body simulator on a spawned boat: its name, the floating
// volume count and the hull extents, the buoyancy of an intact hull at its
// four corners and of a holed one at its floating volumes, by size share
// and, without sizes, equally.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "chassis/chassis_registry.h"
#include "chassis/chassis_water.h"
#include "chassis/tests/chassis_world.h"
#include "chassis/water_body_simulator.h"
#include "core/quant_control.h"
#include "core/unit_constants.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "geometry/body_simulator.h"
#include "geometry/rigid_body.h"
#include "geometry/trace_volume_box.h"
#include "math/mat34.h"
#include "math/vec3.h"

namespace {

using Actor::eChassis;
using Actor::eChassisWater;
using Actor::eWaterborneSimulator;
using ChassisTests::ChassisWorld;

constexpr float kFerryLevel = -10.0f;

// Four floating volumes spanning 40 x 18 units (two of 240 cubic units at
// the bow, two of 120 at the stern) and one hull volume.
constexpr const char* kFerryBody = R"({Props "vehicle"} {Mass 1000}
  {Skeleton {Bone "body"}}
  {Volume "keel" {Bone "body"} {Box 60 10 10} {Position 0 0 -5} {able clear {contact_ground}}}
  {Volume "float_fl" {Bone "body"} {Box 10 6 4} {Position 15 6 0} {able clear {float}}}
  {Volume "float_fr" {Bone "body"} {Box 10 6 4} {Position 15 -6 0} {able clear {float}}}
  {Volume "float_bl" {Bone "body"} {Box 10 6 2} {Position -15 6 0} {able clear {float}}}
  {Volume "float_br" {Bone "body"} {Box 10 6 2} {Position -15 -6 0} {able clear {float}}})";

class WaterborneWorld : public ChassisWorld {
 protected:
  void SetUp() override {
    ChassisWorld::SetUp();
    ground_ = std::make_unique<ChassisTests::eGround>();
    Core::GetQuantControl().SetQuantStep(20);
    DescribeActor("ferry", kFerryBody);
    Describe();
  }
  void TearDown() override {
    simulator_.reset();
    ground_.reset();
    ChassisWorld::TearDown();
  }

  // The ferry at (x, 200) facing +y, `below` units under its water line
  // of 0.25 m, with a waterborne simulator attached and started.
  eWaterborneSimulator& Ferry(float x, float below) {
    actor_ = SpawnActor("ferry", Vec3(x, 200, 0));
    tRef<eChassis> made = Actor::CreateChassisByName("water");
    ReadInto(*made, "{WaterLine 0.25}");
    tRef<eChassis> chassis = made->Instantiate(actor_);
    actor_->SetChassis(tRef<eResource>(chassis.Get()));
    water_ = eChassisWater::From(chassis.Get());
    Mat34& m = actor_->GetTransform();
    const Vec3 north(0, 1, 0);
    const Vec3 at(x, 200, 0);
    water_->PlaceOnGround(m, &at, &north);
    m.T.z -= below;
    actor_->NotifyTransform();
    simulator_ = std::make_unique<eWaterborneSimulator>();
    simulator_->SetEntity(actor_);
    simulator_->Attach();
    simulator_->SetupBody();
    simulator_->PlaceAtEntity(actor_->GetWorldMatrix());
    simulator_->OnSimulation(true);
    return *simulator_;
  }
  Entity::eVolume* Volume(const char* name) {
    for (Entity::eVolume* volume : actor_->GetVolumeSet().Volumes()) {
      if (volume->GetName() == eTag(name)) return volume;
    }
    return nullptr;
  }

  std::unique_ptr<ChassisTests::eGround> ground_;
  std::unique_ptr<eWaterborneSimulator> simulator_;
  ChassisTests::eRecordingActor* actor_ = nullptr;
  eChassisWater* water_ = nullptr;
};

TEST_F(WaterborneWorld, RegisteredUnderItsNameItMeasuresTheFloatingHull) {
  EXPECT_TRUE(dynamic_cast<eWaterborneSimulator*>(eBodySimulator::Create("Water").get()));
  eWaterborneSimulator& simulator = Ferry(350, 4);
  EXPECT_EQ(simulator.GetFloatingCount(), 4);
  // The spread of the floating volumes' points along the ferry's axes.
  std::vector<eBodySimulator::eSamplePoint> points;
  eBodySimulator::CollectPoints(*actor_, Entity::eVolume::kFloat, points);
  ASSERT_EQ(points.size(), 4u * 16u);
  const Mat34& m = actor_->GetWorldMatrix();
  double low[2] = {1e30, 1e30};
  double high[2] = {-1e30, -1e30};
  for (const eBodySimulator::eSamplePoint& sample : points) {
    const Vec3& p = sample.point;
    const double along[2] = {static_cast<double>(p.x) * m.R0.x + static_cast<double>(p.y) * m.R0.y + static_cast<double>(p.z) * m.R0.z,
                             static_cast<double>(p.x) * m.R1.x + static_cast<double>(p.y) * m.R1.y + static_cast<double>(p.z) * m.R1.z};
    for (int i = 0; i < 2; ++i) {
      low[i] = std::min(low[i], along[i]);
      high[i] = std::max(high[i], along[i]);
    }
  }
  EXPECT_NEAR(simulator.GetHullLength(), high[0] - low[0], 1e-3);
  EXPECT_NEAR(simulator.GetHullWidth(), high[1] - low[1], 1e-3);
  // Facing +y: the length runs along the 40 units of y, the width across
  // the 18 of x.
  EXPECT_GT(simulator.GetHullLength(), 30.0f);
  EXPECT_LE(simulator.GetHullLength(), 40.0f);
  EXPECT_LE(simulator.GetHullWidth(), 18.0f);
  for (const char* name : {"float_fl", "float_fr", "float_bl", "float_br"}) {
    Volume(name)->flags &= static_cast<uint16_t>(~Entity::eVolume::kFloat);
  }
  simulator.MeasureHull();
  EXPECT_EQ(simulator.GetHullLength(), 60.0f);
  EXPECT_EQ(simulator.GetHullWidth(), 60.0f);
}

// An intact hull: a quarter of (1 + d / 40) m g at each corner over
// water, d the depth below the level less the current water line.
TEST_F(WaterborneWorld, AnIntactHullIsCarriedAtItsFourCorners) {
  struct eCase {
    float x;
    float below;
    int corners;
  };
  const eCase cases[] = {
      {350.0f, 4.0f, 4},
      {350.0f, 0.5f, 4},
      {350.0f, 0.0f, 0},    // at the surface: no depth
      {350.0f, -2.0f, 0},   // lifted out
      {315.0f, 4.0f, 2},    // the west corners over land
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.below);
    eWaterborneSimulator& simulator = Ferry(c.x, c.below);
    eRigidBody& body = simulator.GetBody();
    const Vec3 totalBefore = body.GetTotalForce();
    std::vector<eWaterborneSimulator::eBuoyancy> forces;
    simulator.AddBuoyancy(&forces);
    EXPECT_EQ(body.GetLinearDampingTime(), 400.0f);
    EXPECT_EQ(body.GetAngularDampingTime(), 400.0f);
    ASSERT_EQ(static_cast<int>(forces.size()), c.corners);
    const Mat34& m = actor_->GetWorldMatrix();
    const float d = kFerryLevel - water_->GetCurrentWaterLine() - m.T.z;
    const float each = (1.0f + d * 0.025f) / 4.0f * body.GetMass() * Core::Gravity;
    // The corners: the body's centre the hull length along and the width
    // across, at the entity's height; those over water.
    const Vec3& centre = body.GetPosition();
    std::vector<Vec3> corners;
    for (const float along : {simulator.GetHullLength(), -simulator.GetHullLength()}) {
      for (const float side : {simulator.GetHullWidth(), -simulator.GetHullWidth()}) {
        const Vec3 corner(centre.x + along * m.R0.x + side * m.R1.x, centre.y + along * m.R0.y + side * m.R1.y,
                          m.T.z);
        if (corner.x >= ChassisTests::eGround::kLakeX) corners.push_back(corner);
      }
    }
    ASSERT_EQ(forces.size(), c.corners > 0 ? corners.size() : 0u);
    double sum = 0.0;
    for (size_t i = 0; i < forces.size(); ++i) {
      const eWaterborneSimulator::eBuoyancy& force = forces[i];
      EXPECT_EQ(force.force.x, 0.0f);
      EXPECT_EQ(force.force.y, 0.0f);
      EXPECT_EQ(force.force.z, each);
      EXPECT_EQ(force.point.x, corners[i].x);
      EXPECT_EQ(force.point.y, corners[i].y);
      EXPECT_EQ(force.point.z, corners[i].z);
      sum += force.force.z;
    }
    EXPECT_NEAR(body.GetTotalForce().z - totalBefore.z, sum, 1e-6 * std::max(1.0, sum));
  }
  EXPECT_FLOAT_EQ((1.0f + 0.0f) / 4.0f * 1000.0f * Core::Gravity * 4.0f, 1000.0f * Core::Gravity)
      << "at depth 0 the four carry the weight";
}

// Holed: the floating volumes left carry the weight by their size share at
// their centres; without sizes, equally.
TEST_F(WaterborneWorld, AHoledHullIsCarriedByWhatFloatsBySizeOrEqually) {
  for (const bool sized : {true, false}) {
    SCOPED_TRACE(sized ? "by size" : "no sizes");
    eWaterborneSimulator& simulator = Ferry(350, 4);
    Volume("float_fl")->flags &= static_cast<uint16_t>(~Entity::eVolume::kFloat);
    const char* left[] = {"float_fr", "float_bl", "float_br"};
    if (!sized) {
      for (const char* name : left) {
        Volume(name)->traceVolume = tRef<TraceVolume::eObject>(new TraceVolume::eBox(Vec3(0, 0, 0)), kAdoptRef);
      }
    }
    std::vector<eWaterborneSimulator::eBuoyancy> forces;
    simulator.AddBuoyancy(&forces);
    ASSERT_EQ(forces.size(), 3u);
    const float shares[] = {sized ? 0.5f : 1.0f / 3.0f, sized ? 0.25f : 1.0f / 3.0f, sized ? 0.25f : 1.0f / 3.0f};
    const float mass = simulator.GetBody().GetMass();
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(left[i]);
      const Entity::eVolume* volume = Volume(left[i]);
      EXPECT_EQ(forces[i].point.x, volume->world.T.x);
      EXPECT_EQ(forces[i].point.y, volume->world.T.y);
      const float d = kFerryLevel - water_->GetCurrentWaterLine() - volume->world.T.z;
      EXPECT_NEAR(d, 4.0f, 1e-4f);
      EXPECT_FLOAT_EQ(forces[i].force.z, shares[i] * (1.0f + d * 0.025f) * mass * Core::Gravity);
    }
  }
}

TEST_F(WaterborneWorld, ASimulatedStepAddsTheBuoyancyBeforeTheBaseStep) {
  eWaterborneSimulator& simulator = Ferry(350, 4);
  const float before = simulator.GetBody().GetVelocity().z;
  simulator.Advance();
  // Buoyancy (1.1 times the weight here) beats gravity: the body rises.
  EXPECT_GT(simulator.GetBody().GetVelocity().z, before);
  EXPECT_EQ(simulator.GetBody().GetLinearDampingTime(), 400.0f);
  const Vec3& at = actor_->GetPosition();
  EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
}

}  // namespace
