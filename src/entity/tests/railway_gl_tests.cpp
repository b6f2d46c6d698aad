// A railway piece's active path drawn through the frame core on the OpenGL
// back end (SDL's offscreen driver) with the sample game folder's shaders:
// under v_rails, lines ten units long that alternate between green and a
// colour from red to blue along the path. Skipped where no OpenGL context can
// be made.
#include <gtest/gtest.h>

#include "core/console.h"
#include "entity/extenders/railway.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "entity/tests/debug_lines_gl_fixture.h"
#include "entity/tests/entity_test_support.h"
#include "testsupport/core/state_guards.h"

namespace {

using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;

// Locomotion's straight segments, as the drawing asks them.
struct eDrawnLine {
  Vec2 a;
  Vec2 b;
};

const eDrawnLine& LineOf(const Trajectory::eBasic* segment) { return *reinterpret_cast<const eDrawnLine*>(segment); }

class RailwayGl : public EntityTests::eDebugLinesGlTest {
 protected:
  void SetUp() override {
    Entity::eLocomotionCalls& calls = Entity::LocomotionCalls();
    calls.makeLine.Bind([](const Vec2& a, const Vec2& b) {
      return reinterpret_cast<Trajectory::eBasic*>(new eDrawnLine{a, b});
    });
    calls.deleteTrajectory.Bind([](Trajectory::eBasic* segment) { delete &const_cast<eDrawnLine&>(LineOf(segment)); });
    calls.getLength.Bind([](const Trajectory::eBasic* segment) {
      const eDrawnLine& line = LineOf(segment);
      return std::hypot(line.b.x - line.a.x, line.b.y - line.a.y);
    });
    calls.getPoint.Bind([](const Trajectory::eBasic* segment, float t) {
      const eDrawnLine& line = LineOf(segment);
      return Vec2(line.a.x + t * (line.b.x - line.a.x), line.a.y + t * (line.b.y - line.a.y));
    });
    eDebugLinesGlTest::SetUp();
  }
  void TearDown() override {
    for (const Core::eServiceBase* service : Entity::LocomotionCalls().Services()) {
      const_cast<Core::eServiceBase*>(service)->Unbind();
    }
    eDebugLinesGlTest::TearDown();
  }

  static constexpr uint32_t kGreen = 0xFF00FF00;
  static constexpr uint32_t kBlue = 0xFF0000FF;
  const CoreTests::eSavedVariable rails_{*Core::FindVariable("v_rails")};
};

TEST_F(RailwayGl, UnderVRailsTheActivePathIsDrawnGreenThenTowardsBlue) {
  if (!Opened()) return;
  const tRef<eGameEntity> prototype = ParseGameEntity(
      R"({game_entity {Skeleton {Bone "track"}} {Extender "railway" {LinkPoint 0 0} {LinkPoint 20 0} {Path 0 1}}})");
  const tRef<eGameEntity> entity = GameCopyOf(*prototype);
  entity->SetLayer(scene_.editingLayer);
  entity->Spawn();
  entity->SetState(eEntity::StatePositionGiven, true);
  entity->OnTransformChanged(eEntity::ChangedPosition, 0);
  ASSERT_NE(Entity::eRailway::Find(entity.Get())->GetSegment(0), nullptr);

  // Twenty units: a green line to the middle, then one that ends blue.
  Core::FindVariable("v_rails")->SetInt(1);
  DrawFrame(*entity);
  EXPECT_TRUE(ColourNear(Vec3(5, 0, 0), kGreen));
  EXPECT_TRUE(ColourNear(Vec3(15, 0, 0), kBlue));
  EXPECT_FALSE(ColourNear(Vec3(15, 0, 0), kGreen));
  EXPECT_EQ(PixelOf(Vec3(10, 6, 0), kSize) | 0xFF000000u, kBackground);

  // Broken, or in another layer than the one edited: nothing.
  entity->SetLayer(scene_.editingLayer + 1);
  DrawFrame(*entity);
  EXPECT_FALSE(ColourNear(Vec3(5, 0, 0), kGreen));
  entity->SetLayer(scene_.editingLayer);
  Entity::eRailway::BreakRail(entity.Get());
  DrawFrame(*entity);
  EXPECT_FALSE(ColourNear(Vec3(5, 0, 0), kGreen));
}

}  // namespace
