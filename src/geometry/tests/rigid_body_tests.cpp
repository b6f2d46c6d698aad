#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/unit_constants.h"
#include "geometry/rigid_body.h"
#include "geometry_test_helpers.h"
#include "math/math_constants.h"
#include "math/quaternion.h"
#include "testsupport/core/log_capture.h"

namespace {

using GeometryTest::Near;

// A body without gravity or damping at the identity placement.
void MakeFree(eRigidBody& body) {
  body.SetGravity(Vec3::Zero);
  body.SetLinearDamping(0.0f);
  body.SetAngularDamping(0.0f);
  body.SetTransform(Mat34::Identity);
  body.Update();
}

TEST(RigidBody, MassPropertiesAreCheckedAndARefusalChangesNothing) {
  struct Case {
    Vec3 moments;
    float mass;
    const char* warning;  // null: accepted
  };
  const Case cases[] = {
      {{1, 1, 3},
       5,
       "TOI_body does not follow the triangle rule: TOI_body[0]+TOI_body[1]>TOI_body[2] (and cyclically)"},
      {{3, 1, 1},
       5,
       "TOI_body does not follow the triangle rule: TOI_body[0]+TOI_body[1]>TOI_body[2] (and cyclically)"},
      {{1, 1, 2}, 5, nullptr},  // equality is allowed
      {{0, 0, 0}, 5, nullptr},  // a point mass
      {{-1, 1, 1}, 5, "TOI_body cannot be negative."},
      {{1, std::nanf(""), 1}, 5, "TOI_body cannot be negative."},
      {{1, 1, 1}, 0, "Mass must be positive."},
      {{1, 1, 1}, -2, "Mass must be positive."},
      {{1, 1, 1}, std::nanf(""), "Mass must be positive."},
      {{1, 1, 1}, INFINITY, "Mass must be positive."},
  };
  for (const Case& c : cases) {
    eRigidBody body;
    const Vec3 moments = body.GetInertia();
    const float mass = body.GetMass();
    const CoreTests::eWarnings warnings;
    const bool accepted = body.SetMass(c.moments, c.mass);
    if (!c.warning) {
      EXPECT_TRUE(accepted);
      EXPECT_TRUE(Near(body.GetInertia(), c.moments, 0));
      EXPECT_EQ(body.GetMass(), c.mass);
      continue;
    }
    EXPECT_FALSE(accepted) << c.warning;
    EXPECT_EQ(warnings.Count(c.warning), 1u) << c.warning;
    EXPECT_TRUE(Near(body.GetInertia(), moments, 0));
    EXPECT_EQ(body.GetMass(), mass);
  }
}

TEST(RigidBody, AFreshBodyIsTheDefaultBoxFallingWithTheGame) {
  eRigidBody body;
  EXPECT_EQ(body.GetMass(), 20.0f);
  EXPECT_TRUE(Near(body.GetInertia(), Physics::BoxInertia(20, Vec3(70, 40, 45)), 1e-2f));
  EXPECT_TRUE(Near(Physics::BoxInertia(12, Vec3(1, 2, 3)), Vec3(13, 10, 5)));
  EXPECT_TRUE(Near(body.GetGravity(), Vec3(0, 0, -Core::Gravity), 0));
  EXPECT_EQ(body.GetLinearDampingTime(), 2000.0f);
  EXPECT_TRUE(body.IsResting());
}

TEST(RigidBody, AStepOfZeroOnlyAppliesImpulses) {
  eRigidBody body;
  MakeFree(body);
  ASSERT_TRUE(body.SetMass(Vec3(2, 2, 2), 4));
  body.SetPosition(Vec3(1, 2, 3));
  body.AddImpulse(Vec3(8, 0, 0));
  body.AddImpulseAtPoint(Vec3(0, 4, 0), Vec3(2, 2, 3));  // one unit along +x from the centre
  body.AddForceAtPoint(Vec3(0, 0, 40), Vec3(1, 2, 3));
  body.Update();
  EXPECT_TRUE(Near(body.GetVelocity(), Vec3(2, 1, 0)));
  EXPECT_TRUE(Near(body.GetAngularVelocity(), Vec3(0, 0, 2)));  // (1,0,0) x (0,4,0) / 2
  EXPECT_TRUE(Near(body.GetPosition(), Vec3(1, 2, 3), 0));
  EXPECT_TRUE(Near(body.GetLinearImpulse(), Vec3::Zero, 0));
  // The force waits for a step that takes time.
  EXPECT_TRUE(Near(body.GetTotalForce(), Vec3(0, 0, 40), 0));

  // Kept impulses stay pending.
  body.AddImpulse(Vec3(4, 0, 0));
  body.CRigidBody::Step(0.0f, true);
  EXPECT_TRUE(Near(body.GetVelocity(), Vec3(2, 1, 0)));
  EXPECT_TRUE(Near(body.GetLinearImpulse(), Vec3(4, 0, 0), 0));
}

TEST(RigidBody, AForceAtAPointActsOnOneStepOnly) {
  eRigidBody pushed, still;
  for (eRigidBody* body : {&pushed, &still}) {
    ASSERT_TRUE(body->SetMass(Vec3(1, 1, 1), 2));  // with the game's gravity
    MakeFree(*body);
  }
  pushed.AddForceAtPoint(Vec3(0, 0.2f, 0), Vec3(1, 0, 0));
  pushed.CRigidBody::Step(10.0f, false);
  EXPECT_TRUE(Near(pushed.GetVelocity(), Vec3(0, 1, 0)));         // 0.2 / 2 * 10
  EXPECT_TRUE(Near(pushed.GetAngularVelocity(), Vec3(0, 0, 2)));  // (1,0,0) x (0,0.2,0) / 1 * 10
  EXPECT_TRUE(Near(pushed.GetTotalForce(), Vec3::Zero, 0));
  const Vec3 velocity = pushed.GetVelocity();
  pushed.CRigidBody::Step(10.0f, false);
  still.CRigidBody::Step(10.0f, false);
  EXPECT_TRUE(Near(pushed.GetVelocity(), velocity, 1e-6f));
  EXPECT_TRUE(Near(still.GetVelocity(), Vec3::Zero, 0));
}

TEST(RigidBody, AFallingBodyApproachesTheTerminalVelocity) {
  // Gravity 9.81 m/s^2 with a damping time of 2 s: 2 s x 9.81 m/s^2 is
  // 0.3924 units per ms, reached along the exponential.
  eRigidBody body;
  body.SetTransform(Mat34::Identity);
  body.Update();
  for (int i = 0; i < 2000 / 50; ++i) body.Step(50.0f);
  // Each step closes the gap to the terminal velocity by the damping's share
  // of a step, 1 - e^(-h/T): after 40 steps of 50 ms nearly 1 - 1/e of it.
  const float share = 1.0f - std::exp(-50.0f / 2000.0f);
  EXPECT_NEAR(body.GetVelocity().z, -0.3924f * (1.0f - std::exp(-40.0f * share)), 1e-4f);
  for (int i = 0; i < 40000 / 50; ++i) body.Step(50.0f);
  EXPECT_NEAR(body.GetVelocity().z, -0.3924f, 1e-4f);
  EXPECT_NEAR(body.GetAcceleration().z, 0.0f, 1e-6f);

  // The simple step after a contact goes the same way.
  eRigidBody simple;
  simple.SetTransform(Mat34::Identity);
  simple.Update();
  for (int i = 0; i < 42000 / 50; ++i) {
    simple.SetUseSimpleStep();
    simple.Step(50.0f);
    EXPECT_FALSE(simple.UsesSimpleStep());
  }
  EXPECT_NEAR(simple.GetVelocity().z, -0.3924f, 1e-4f);
}

TEST(RigidBody, SpeedAndTurnAreHeldToTheirLimits) {
  eRigidBody body;
  MakeFree(body);
  body.SetVelocity(Vec3(0, 30, 40));  // 50 units/ms, ten times the limit
  body.SetAngularVelocity(Vec3(0, 0, -1));
  body.SetUseSimpleStep();
  body.Step(10.0f);
  EXPECT_TRUE(Near(body.GetVelocity(), Vec3(0, 3, 4), 1e-5f));
  // A quarter turn per step of 10 ms, about the same axis.
  EXPECT_TRUE(Near(body.GetAngularVelocity(), Vec3(0, 0, -MATH_PI / 20.0f), 1e-6f));
}

TEST(RigidBody, RestComesFromMovingLessThanTheThresholdWithinTheCheck) {
  // Quanta of 50 ms scale both limits to 2.5 units. The check falls due on
  // the step that takes the timer past 600 ms: the 13th, after 650 ms.
  struct Case {
    Vec3 velocity;  // units per 650 ms
    Vec3 spin;      // radians per 650 ms about z
    bool resting;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, true},      {{2.4f, 0, 0}, {0, 0, 0}, true},
      {{2.6f, 0, 0}, {0, 0, 0}, false},  {{0, 0, 0}, {0, 0, 0.24f}, true},  // an arc of 2.4 at extent 10
      {{0, 0, 0}, {0, 0, 0.26f}, false},                                    // 2.6
  };
  for (const Case& c : cases) {
    eRigidBody body;
    MakeFree(body);
    body.SetRestExtents(Vec3(10, 10, 10));
    body.SetVelocity(Vec3(c.velocity.x / 650.0f, c.velocity.y / 650.0f, c.velocity.z / 650.0f));
    body.SetAngularVelocity(Vec3(0, 0, c.spin.z / 650.0f));
    for (int i = 0; i < 12; ++i) body.Step(50.0f);
    EXPECT_FALSE(body.IsResting());  // placed, not yet checked
    body.Step(50.0f);
    EXPECT_EQ(body.IsResting(), c.resting) << c.velocity.x << " " << c.spin.z;
  }
  // At 20 ms quanta the limit is 1 unit.
  eRigidBody body;
  MakeFree(body);
  body.SetVelocity(Vec3(1.1f / 620.0f, 0, 0));
  for (int i = 0; i < 31; ++i) body.Step(20.0f);
  EXPECT_FALSE(body.IsResting());
}

TEST(RigidBody, OrientationFromAMatrixRoundTrips) {
  const Quat turns[] = {
      Quat::Identity,
      Quat::FromAxisAngle(0.7f, Vec3(0, 0, 1), true),
      Quat::FromAxisAngle(MATH_PI, Vec3(1, 0, 0), true),  // trace -1: the diagonal decides
      Quat::FromAxisAngle(MATH_PI, Vec3(0, 1, 0), true),
      Quat::FromAxisAngle(MATH_PI, Vec3(0, 0, 1), true),
      Quat::FromAxisAngle(3.0f, Vec3(1, -2, 0.5f), true),
      Quat::FromAxisAngle(-2.2f, Vec3(-0.3f, 0.1f, 1), true),
  };
  for (const Quat& q : turns) {
    Mat3 m;
    q.ToMatrix(m);
    Physics::CRigidBody body;
    body.SetOrientationFromMatrix(m);
    const Quat& got = body.GetOrientation();
    EXPECT_NEAR(Quat::Dot(got, got), 1.0f, 1e-6f);
    Mat3 back;
    got.ToMatrix(back);
    EXPECT_TRUE(Near(back, m, 1e-6f));
  }
}

TEST(RigidBody, TheEntityTransformCarriesTheCentreOffset) {
  eRigidBody body;
  Mat34 placed;
  Quat::FromAxisAngle(MATH_PI / 2, Vec3(0, 0, 1), true).ToMatrix(placed);
  placed.T = Vec3(100, 0, 0);
  // The centre of mass 2 units along the entity's local x.
  Vec3 centre;
  TransformPoint(centre, Vec3(2, 0, 0), placed);
  body.SetCentreOfMass(centre, placed);
  EXPECT_TRUE(Near(body.GetCentreOffset(), Vec3(2, 0, 0), 1e-5f));
  body.SetTransform(placed);
  EXPECT_FALSE(body.IsResting());
  EXPECT_TRUE(Near(body.GetPosition(), Vec3(100, 2, 0), 1e-5f));
  Mat34 back;
  body.GetTransform(back);
  EXPECT_TRUE(Near(back, placed, 1e-6f));
  EXPECT_TRUE(Near(back.T, placed.T, 1e-5f));
  // A point on the rim of a body spinning about z moves sideways.
  body.SetAngularVelocity(Vec3(0, 0, 1));
  EXPECT_TRUE(Near(body.GetPointVelocity(Vec3(101, 2, 0)), Vec3(0, 1, 0), 1e-6f));
}

}  // namespace
