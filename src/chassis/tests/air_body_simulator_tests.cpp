// The airborne body simulator on a spawned actor with a chassis that
// records what the simulator asks of it, and the falling aircraft's forces
// and component check on bodies and actors of the tests' own.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "actor/components.h"
#include "chassis/air_body_simulator.h"
#include "chassis/chassis_base.h"
#include "chassis/tests/chassis_world.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/unit_constants.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/body_contact.h"
#include "geometry/material_record.h"
#include "geometry/rigid_body.h"
#include "math/mat34.h"
#include "math/vec3.h"

namespace {

using Actor::eAirborneSimulator;
using Actor::eChassis;
using ChassisTests::ChassisWorld;

// Counts the calls the simulator makes of the owner's chassis.
class eFallingChassis : public eChassis {
 public:
  void NotifyOwner() override { ++notified; }
  void StepFlight() override { ++steps; }
  int32_t notified = 0;
  int32_t steps = 0;
};

class AirBodySimulatorTest : public ChassisWorld {
 protected:
  void SetUp() override {
    ChassisWorld::SetUp();
    ground_ = std::make_unique<ChassisTests::eGround>();
    Core::GetQuantControl().SetQuantStep(20);
    DescribeActor("plane", "{Props \"vehicle\"}");
    Describe();
    actor_ = SpawnActor("plane", Vec3(100.0f, 100.0f, 50.0f));
    ASSERT_TRUE(actor_);
    chassis_ = tRef<eFallingChassis>(new eFallingChassis(), kAdoptRef);
    chassis_->SetOwner(actor_);
    actor_->SetChassis(tRef<eResource>(chassis_.Get()));
    simulator_.SetEntity(actor_);
    simulator_.SetupBody();
    simulator_.PlaceAtEntity(actor_->GetWorldMatrix());
  }
  void TearDown() override {
    Physics::ClearContacts();
    ground_.reset();
    ChassisWorld::TearDown();
  }

  std::unique_ptr<ChassisTests::eGround> ground_;
  ChassisTests::eRecordingActor* actor_ = nullptr;
  tRef<eFallingChassis> chassis_;
  eAirborneSimulator simulator_;
};

TEST_F(AirBodySimulatorTest, RegisteredUnderItsName) {
  std::unique_ptr<eBodySimulator> made = eBodySimulator::Create("Airborne");
  EXPECT_TRUE(dynamic_cast<eAirborneSimulator*>(made.get()));
}

// The start breaks the chassis, slows the damping and rolls the body about
// its forward axis by one signed draw; a stop changes none of it.
TEST_F(AirBodySimulatorTest, StartBreaksTheChassisAndRollsFromOneDraw) {
  Mat34& m = actor_->GetTransform();
  m.R0 = Vec3(0.0f, 1.0f, 0.0f);
  m.R1 = Vec3(-1.0f, 0.0f, 0.0f);
  eRandom& random = *Core::g_CurrentRandom;
  random = eRandom(12345u, 0u);
  eRandom copy = random;
  const double r = copy.Next();
  const double g = (r - 8388608.0 + 0.5) / 8388608.0;

  simulator_.OnSimulation(true);
  EXPECT_TRUE(chassis_->IsBroken());
  EXPECT_EQ(chassis_->notified, 1);
  EXPECT_EQ(simulator_.GetBody().GetLinearDampingTime(), 20000.0f);
  EXPECT_EQ(random.GetCount(), 1u);
  const Vec3& w = simulator_.GetBody().GetAngularVelocity();
  const double rate = 30.0 * 3.14159265358979323846 / 180000.0;
  EXPECT_NEAR(w.x, 0.0, 1e-12);
  EXPECT_NEAR(w.y, g * rate, 1e-9);
  EXPECT_NEAR(w.z, 0.0, 1e-12);
  EXPECT_LE(std::fabs(w.y), rate + 1e-9);

  simulator_.OnSimulation(false);
  EXPECT_EQ(random.GetCount(), 1u);
  EXPECT_EQ(chassis_->notified, 1);
}

TEST_F(AirBodySimulatorTest, ForcesComeFromTheChassisUnlessStanding) {
  actor_->SetFlag(eGameEntity::FlagStanding, true);
  simulator_.Advance();
  EXPECT_EQ(chassis_->steps, 0);
  actor_->SetFlag(eGameEntity::FlagStanding, false);
  simulator_.Advance();
  EXPECT_EQ(chassis_->steps, 1);
}

TEST_F(AirBodySimulatorTest, ContactsTakeFixedCoefficients) {
  Physics::ClearContacts();
  const Physics::eMaterialRecord rubber(1.5f, 0.9f);
  simulator_.AddContact(Vec3(100.0f, 100.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f), 0.5f, rubber, rubber);
  ASSERT_EQ(Physics::GetContactList().size(), 1u);
  const eBodyContact& contact = Physics::GetContactList().front();
  EXPECT_EQ(contact.friction, 0.2f);
  EXPECT_EQ(contact.restitution, 0.001f);
  EXPECT_EQ(contact.bodyA, &simulator_.GetBody());
  EXPECT_EQ(contact.bodyB, nullptr);
}

// --- The forces -----------------------------------------------------------------------------------

Mat34 Frame(const Vec3& forward, const Vec3& side, const Vec3& up) {
  Mat34 m = Mat34::Identity;
  m.R0 = forward;
  m.R1 = side;
  m.R2 = up;
  return m;
}

struct eForceCase {
  const char* name;
  Mat34 frame;
  float speedRatio;  // of the max speed
  uint8_t intact;
  // The expected force at the centre, in units of m x g (the tail aside).
  Vec3 force;
};

TEST(AirFallingForces, LiftAndThrustAtTheCentre) {
  const float c60 = 0.5f;
  const float s60 = 0.8660254f;
  const Mat34 level = Frame(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1));
  const Mat34 banked = Frame(Vec3(1, 0, 0), Vec3(0, c60, -s60), Vec3(0, s60, c60));
  const Mat34 noseUp = Frame(Vec3(0.6f, 0, 0.8f), Vec3(0, 1, 0), Vec3(-0.8f, 0, 0.6f));
  const uint8_t wings = Actor::IntactWingLeft | Actor::IntactWingRight;
  const float thrust = 0.0004f;  // units per ms squared
  const float t = thrust / Core::Gravity;
  const eForceCase cases[] = {
      {"level, full lift", level, 0.75f, wings, Vec3(0, 0, 0.75f)},
      {"level, faster still", level, 1.2f, wings, Vec3(0, 0, 0.75f)},
      {"level, slow", level, 0.5f, wings, Vec3(0, 0, 0.5f)},
      {"one wing gone", level, 1.0f, Actor::IntactWingLeft, Vec3(0, 0, 0)},
      {"the other wing gone", level, 1.0f, Actor::IntactWingRight, Vec3(0, 0, 0)},
      {"banked 60 degrees", banked, 1.0f, wings, Vec3(0, 0, 0.375f)},
      {"engine, level", level, 0.0f, Actor::IntactEngine, Vec3(t, 0, -0.1f * t)},
      {"engine, nose up", noseUp, 0.0f, Actor::IntactEngine, Vec3(0.6f * t, 0, -0.1f * t)},
      {"nothing left", level, 1.0f, 0, Vec3(0, 0, 0)},
  };
  for (const eForceCase& c : cases) {
    SCOPED_TRACE(c.name);
    eRigidBody body;
    ASSERT_TRUE(body.SetMass(Vec3(100.0f, 100.0f, 100.0f), 40.0f));
    body.SetTransform(Mat34::Identity);
    const float maxSpeed = 0.05f;
    Actor::AddFallingForces(body, c.frame, c.speedRatio * maxSpeed, maxSpeed, thrust, c.intact);
    const double mg = 40.0 * Core::Gravity;
    EXPECT_NEAR(body.GetTotalForce().x, c.force.x * mg, 1e-6 * mg);
    EXPECT_NEAR(body.GetTotalForce().y, c.force.y * mg, 1e-6 * mg);
    EXPECT_NEAR(body.GetTotalForce().z, c.force.z * mg, 1e-6 * mg);
    EXPECT_EQ(body.GetTotalTorque().Length(), 0.0f);
  }
}

// The tail pushes along the up axis 10 m behind the centre: no lift, a
// torque that lifts the tail (and so lowers the nose back towards level
// from a climb).
TEST(AirFallingForces, TailActsBehindTheCentre) {
  eRigidBody body;
  ASSERT_TRUE(body.SetMass(Vec3(100.0f, 100.0f, 100.0f), 40.0f));
  Mat34 at = Mat34::Identity;
  at.T = Vec3(10.0f, 20.0f, 30.0f);
  body.SetTransform(at);
  const Mat34 level = Frame(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1));
  Actor::AddFallingForces(body, level, 0.0f, 0.05f, 0.0f, Actor::IntactTail);
  const float f = 40.0f * 0.3f * 20.0f / 1000000.0f;
  EXPECT_FLOAT_EQ(body.GetTotalForce().z, f);
  // r = (-200, 0, 0), F = (0, 0, f): r x F = (0, 200 f, 0).
  EXPECT_FLOAT_EQ(body.GetTotalTorque().y, 200.0f * f);
  EXPECT_EQ(body.GetTotalTorque().x, 0.0f);
  EXPECT_EQ(body.GetTotalTorque().z, 0.0f);
}

// With lift only the body falls at a quarter of gravity, damped: one
// second of 20 ms quanta against the closed form in double.
TEST(AirFallingForces, LiftOnlyFallsAtAQuarterOfGravity) {
  eRigidBody body;
  ASSERT_TRUE(body.SetMass(Vec3(100.0f, 100.0f, 100.0f), 40.0f));
  body.SetTransform(Mat34::Identity);
  body.SetLinearDamping(eAirborneSimulator::kFallDamping);
  const Mat34 level = Frame(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1));
  const uint8_t wings = Actor::IntactWingLeft | Actor::IntactWingRight;
  for (int quant = 0; quant < 50; ++quant) {
    Actor::AddFallingForces(body, level, 1.0f, 0.05f, 0.0004f, wings);
    body.Step(20.0f);
  }
  const double tau = 20000.0;
  const double a = -0.25 * Core::Gravity;
  const double t = 1000.0;
  const double z = tau * a * t - tau * a * tau * (1.0 - std::exp(-t / tau));
  EXPECT_NEAR(body.GetPosition().z, z, 0.01 * std::fabs(z));
  EXPECT_LT(body.GetPosition().z, 0.0f);
}

// --- The component check ------------------------------------------------------------------------

TEST(AirComponentCheck, FirstPhaseFromOneDrawThenEveryPeriod) {
  eRandom& random = *Core::g_CurrentRandom;
  random = eRandom(777u, 0u);
  eRandom copy = random;
  const int32_t first = 5000 + static_cast<int32_t>(static_cast<float>(copy.Next()) / 16777216.0f * 400.0f);
  int32_t checkTime = 0;
  bool due = Actor::IsComponentCheckDue(checkTime, 5000);
  EXPECT_EQ(random.GetCount(), 1u);
  EXPECT_EQ(checkTime, due ? first + 400 : first);
  int32_t checks = due ? 1 : 0;
  for (int32_t now = 5020; now <= 7000; now += 20) checks += Actor::IsComponentCheckDue(checkTime, now) ? 1 : 0;
  EXPECT_EQ(random.GetCount(), 1u);
  // From the first phase on, one check per 400 ms until 7000.
  EXPECT_EQ(checks, (7000 - first) / 400 + 1);
}

TEST_F(AirBodySimulatorTest, IntactComponentsAreTheWorkingOnes) {
  EXPECT_EQ(Actor::FindIntactComponents(*actor_), 0);
  Actor::eComponentList& list = actor_->GetComponents();
  for (const char* name : {"wingleft", "wingright", "body_back", "engine", "turret"}) list.Create(eTag(name));
  EXPECT_EQ(Actor::FindIntactComponents(*actor_), Actor::IntactAll);
  list.Find(eTag("wingright"))->state = Actor::ComponentBroken;
  list.Find(eTag("engine"))->state = Actor::ComponentDestroyed;
  EXPECT_EQ(Actor::FindIntactComponents(*actor_), Actor::IntactWingLeft | Actor::IntactTail);
}

}  // namespace
