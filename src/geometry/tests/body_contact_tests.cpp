/*
 * Checks the process-wide contact list: how contacts enter it, leave it with their bodies, and are
 * thinned by the reducer. Tests build contacts through one helper, post them, then read the list
 * back by position, so posting order matters. The fixture empties the list around each test
 * because it outlives them. The last test covers only how two materials' values combine.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geometry/body_contact.h"
#include "geometry/material_record.h"
#include "geometry/rigid_body.h"
#include "geometry_test_helpers.h"
#include "testsupport/core/raised_errors.h"

namespace {

using GeometryTest::Near;

class BodyContactTest : public testing::Test {
 protected:
  void SetUp() override { Physics::ClearContacts(); }
  void TearDown() override { Physics::ClearContacts(); }

  // The normal, friction and restitution are fixed, so tests vary only bodies, point and depth.
  static eBodyContact At(eRigidBody* a, eRigidBody* b, const Vec3& point, float depth) {
    return eBodyContact(a, b, point, Vec3::UnitZ, depth, 1.0f, 0.3f);
  }
  static const std::vector<eBodyContact>& List() { return Physics::GetContactList(); }
};

TEST_F(BodyContactTest, AContactNeedsBodyAAndMarksItsBodiesForTheSimpleStep) {
  eRigidBody a, b;
  const eBodyContact contact = At(&a, &b, Vec3::Zero, 0.1f);
  // Checked before posting: constructing the contact is enough to mark both bodies.
  EXPECT_TRUE(a.UsesSimpleStep());
  EXPECT_TRUE(b.UsesSimpleStep());
  Physics::PostContact(contact);
  EXPECT_EQ(List().size(), 1u);

  EXPECT_EQ(CoreTests::FatalMessage([&] { Physics::PostContact(At(nullptr, &b, Vec3::Zero, 0.1f)); }),
            "Contact without body");
  // The refused contact must leave the list as it was.
  EXPECT_EQ(List().size(), 1u);
}

TEST_F(BodyContactTest, ABodyThatGoesTakesItsContactsWithIt) {
  eRigidBody stays;
  auto goes = std::make_unique<eRigidBody>();
  Physics::PostContact(At(&stays, nullptr, Vec3(1, 0, 0), 0));
  Physics::PostContact(At(goes.get(), nullptr, Vec3(2, 0, 0), 0));
  // Here the dying body is bodyB, so removal has to match either side.
  Physics::PostContact(At(&stays, goes.get(), Vec3(3, 0, 0), 0));
  Physics::PostContact(At(&stays, nullptr, Vec3(4, 0, 0), 0));
  goes.reset();
  ASSERT_EQ(List().size(), 2u);
  EXPECT_EQ(List()[0].point.x, 1.0f);
  EXPECT_EQ(List()[1].point.x, 4.0f);
}

TEST_F(BodyContactTest, TheReducerKeepsTheDeepestThenTheFarthest) {
  eRigidBody body;
  // At depth 9 this would win as deepest if counted; it survives in addition to the four.
  Physics::PostContact(At(&body, nullptr, Vec3(99, 0, 0), 9));  // before Begin: not the reducer's
  eContactReducer reducer;
  reducer.Begin(4);
  const struct {
    Vec3 point;
    float depth;
  } posted[] = {
      {{0, 0, 0}, 0.1f},  {{10, 0, 0}, 0.5f}, {{10.5f, 0, 0}, 0.4f},
      {{-10, 0, 0}, 0.1f}, {{0, 10, 0}, 0.0f}, {{0, 0.5f, 0}, 0.3f},
  };
  for (const auto& p : posted) Physics::PostContact(At(&body, nullptr, p.point, p.depth));
  reducer.End();
  // The deepest; the one farthest from it (distance plus depth); the one
  // farthest from both; then from all three.
  const Vec3 kept[] = {{99, 0, 0}, {10, 0, 0}, {-10, 0, 0}, {0, 10, 0}, {0, 0, 0}};
  // For the last place, distance to the nearest kept point plus depth gives the origin 10 + 0.1,
  // beating (0, 0.5, 0) with 9.5 + 0.3.
  ASSERT_EQ(List().size(), std::size(kept));
  for (size_t i = 0; i < std::size(kept); ++i) EXPECT_TRUE(Near(List()[i].point, kept[i], 0)) << i;

  // No more than the maximum: all stay, in order.
  Physics::ClearContacts();
  reducer.Begin(4);
  for (int i = 0; i < 4; ++i) Physics::PostContact(At(&body, nullptr, Vec3(static_cast<float>(i), 0, 0), 0));
  reducer.End();
  ASSERT_EQ(List().size(), 4u);
  EXPECT_EQ(List()[3].point.x, 3.0f);
}

TEST_F(BodyContactTest, MaterialsCombineToTheLargerFrictionAndTheSmallerRestitution) {
  const Physics::eMaterialRecord ice(0.1f, 0.8f), sand(2.0f, 0.05f);
  EXPECT_EQ(Physics::CombineFriction(ice, sand), 2.0f);
  EXPECT_EQ(Physics::CombineFriction(sand, ice), 2.0f);
  EXPECT_EQ(Physics::CombineRestitution(ice, sand), 0.05f);
  const Physics::eMaterialRecord fresh;
  EXPECT_EQ(fresh.Friction(), 1.0f);
  EXPECT_EQ(fresh.Restitution(), 0.3f);
}

}  // namespace
