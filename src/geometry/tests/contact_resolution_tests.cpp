#include "geometry/contact_resolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/body_contact.h"
#include "geometry/rigid_body.h"
#include "geometry_test_helpers.h"

namespace {

using GeometryTest::Near;

// A body of mass 1 at a point, with no gravity: only the contacts move it.
void Place(eRigidBody& body, const Vec3& at, const Vec3& velocity) {
  ASSERT_TRUE(body.SetMass(Vec3(1, 1, 1), 1.0f));
  body.SetGravity(Vec3::Zero);
  Mat34 placement = Mat34::Identity;
  placement.T = at;
  body.SetTransform(placement);
  body.SetVelocity(velocity);
  body.Update();
}

class ContactResolutionTest : public testing::Test {
 protected:
  void SetUp() override { Physics::ClearContacts(); }
  void TearDown() override { Physics::ClearContacts(); }
};

TEST_F(ContactResolutionTest, TangentsCompleteARightHandedFrame) {
  const Vec3 normals[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0.6f, 0, 0.8f}, {0.48f, -0.6f, 0.64f}};
  for (const Vec3& n : normals) {
    Vec3 t1, t2, cross;
    Physics::TangentBasis(n, t1, t2);
    EXPECT_NEAR(t1.Length(), 1.0f, 1e-6f);
    EXPECT_NEAR(DotProduct(t1, n), 0.0f, 1e-6f);
    EXPECT_TRUE(Near(t2, cross.SetCross(n, t1), 0));
  }
  Vec3 t1, t2;
  Physics::TangentBasis(Vec3::UnitZ, t1, t2);
  EXPECT_TRUE(Near(t1, Vec3(0, -1, 0), 0));
  EXPECT_TRUE(Near(t2, Vec3(1, 0, 0), 0));
}

TEST_F(ContactResolutionTest, OnlyContactsApproachingFasterThanTheThresholdGetAnImpulse) {
  // A resting body pressed 'depth' into the ground approaches at depth/120
  // ms: 0.0059 stays below the 0.0025 m/s threshold, 0.0061 does not.
  for (const float depth : {0.0059f, 0.0061f}) {
    eRigidBody body;
    Place(body, Vec3::Zero, Vec3::Zero);
    Physics::PostContact(eBodyContact(&body, nullptr, Vec3::Zero, Vec3::UnitZ, depth, 0.0f, 0.0f));
    Physics::ResolveContacts(20.0f);
    EXPECT_TRUE(Physics::GetContactList().empty());
    const float expected = depth < 0.006f ? 0.0f : Physics::kContactVelocityThreshold + depth / 120.0f;
    EXPECT_NEAR(body.GetVelocity().z, expected, 1e-9f) << depth;
  }
  // With restitution it leaves at the threshold plus (1 + e) d / 120 ms.
  eRigidBody body;
  Place(body, Vec3::Zero, Vec3::Zero);
  Physics::PostContact(eBodyContact(&body, nullptr, Vec3::Zero, Vec3::UnitZ, 0.012f, 0.0f, 0.5f));
  Physics::ResolveContacts(20.0f);
  EXPECT_NEAR(body.GetVelocity().z, 5e-5f + 1.5f * 0.012f / 120.0f, 1e-8f);
}

TEST_F(ContactResolutionTest, WithoutFrictionTheImpulseIsAlongTheNormal) {
  eRigidBody body;
  Place(body, Vec3::Zero, Vec3(0.01f, 0.002f, -0.01f));
  // Off the centre, so that the impulse also turns the body.
  Physics::PostContact(eBodyContact(&body, nullptr, Vec3(1, 0.5f, -1), Vec3::UnitZ, 0.0f, 0.0f, 0.0f));
  Physics::ResolveContacts(20.0f);
  EXPECT_FLOAT_EQ(body.GetVelocity().x, 0.01f);
  EXPECT_FLOAT_EQ(body.GetVelocity().y, 0.002f);
  EXPECT_GT(body.GetVelocity().z, -0.01f);
  // The turn is about an axis across the normal.
  EXPECT_NEAR(body.GetAngularVelocity().z, 0.0f, 1e-9f);
  EXPECT_NE(body.GetAngularVelocity().x, 0.0f);
  // The contact point no longer approaches.
  EXPECT_GE(body.GetPointVelocity(Vec3(1, 0.5f, -1)).z, 0.0f);
}

TEST_F(ContactResolutionTest, FrictionHoldsInsideItsConeAndSlidesOutside) {
  struct Case {
    float friction;
    float slide;  // the tangent velocity left
  };
  // Landing at 0.01 units/ms while sliding at 0.01: the normal impulse
  // (threshold + 0.01) can stop the slide with friction 10, not with 0.5,
  // which takes off half of the normal change.
  const float x = Physics::kContactVelocityThreshold + 0.01f;
  const Case cases[] = {{10.0f, 0.0f}, {0.5f, 0.01f - 0.5f * x}};
  for (const Case& c : cases) {
    eRigidBody body;
    Place(body, Vec3::Zero, Vec3(0.01f, 0, -0.01f));
    Physics::PostContact(eBodyContact(&body, nullptr, Vec3::Zero, Vec3::UnitZ, 0.0f, c.friction, 0.0f));
    Physics::ResolveContacts(20.0f);
    EXPECT_NEAR(body.GetVelocity().x, c.slide, 1e-7f) << c.friction;
    EXPECT_NEAR(body.GetVelocity().y, 0.0f, 1e-9f);
    EXPECT_NEAR(body.GetVelocity().z, Physics::kContactVelocityThreshold, 1e-7f);
  }
}

TEST_F(ContactResolutionTest, BodiesThatTouchFormOneIslandAndGroundAloneJoinsNothing) {
  eRigidBody a, b, c;
  const auto contact = [](eRigidBody* first, eRigidBody* second, float x) {
    return eBodyContact(first, second, Vec3(x, 0, 0), Vec3::UnitZ, 0.0f, 1.0f, 0.0f);
  };
  // a and b each touch the ground, and each other.
  std::vector<eBodyContact> list = {contact(&a, nullptr, 1), contact(&b, nullptr, 2), contact(&a, &b, 3),
                                    contact(&c, nullptr, 4)};
  std::vector<eBodyContact> island;
  Physics::TakeIsland(list, island);
  ASSERT_EQ(island.size(), 3u);
  EXPECT_EQ(island[0].point.x, 1.0f);
  EXPECT_EQ(island[1].point.x, 3.0f);  // through a
  EXPECT_EQ(island[2].point.x, 2.0f);  // through b
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].point.x, 4.0f);

  // Two bodies on the ground only: two islands.
  list = {contact(&a, nullptr, 1), contact(&b, nullptr, 2)};
  Physics::TakeIsland(list, island);
  EXPECT_EQ(island.size(), 1u);
  EXPECT_EQ(list.size(), 1u);
}

TEST_F(ContactResolutionTest, TwoBodiesApproachingEachOtherSeparate) {
  eRigidBody lower, upper;
  Place(lower, Vec3(0, 0, 0), Vec3(0, 0, 0.01f));
  Place(upper, Vec3(0, 0, 2), Vec3(0, 0, -0.01f));
  // Normal from the lower body (B) to the upper one (A).
  Physics::PostContact(eBodyContact(&upper, &lower, Vec3(0, 0, 1), Vec3::UnitZ, 0.0f, 0.0f, 0.0f));
  Physics::ResolveContacts(20.0f);
  EXPECT_NEAR(upper.GetVelocity().z - lower.GetVelocity().z, Physics::kContactVelocityThreshold, 1e-7f);
  // Equal masses share the impulse.
  EXPECT_NEAR(upper.GetVelocity().z + lower.GetVelocity().z, 0.0f, 1e-7f);
}

TEST_F(ContactResolutionTest, TheListIsEmptyEvenWhenTheImpulseLimitStopsAnIsland) {
  // Pressed from above and below at once: each impulse worsens the other
  // contact, until the island's budget of impulses is spent.
  eRigidBody body;
  Place(body, Vec3::Zero, Vec3::Zero);
  Physics::PostContact(eBodyContact(&body, nullptr, Vec3::Zero, Vec3::UnitZ, 5.0f, 0.0f, 0.0f));
  Physics::PostContact(eBodyContact(&body, nullptr, Vec3::Zero, Vec3::NegUnitZ, 5.0f, 0.0f, 0.0f));
  Physics::ResolveContacts(20.0f);
  EXPECT_TRUE(Physics::GetContactList().empty());
  EXPECT_TRUE(std::isfinite(body.GetVelocity().z));
}

}  // namespace
