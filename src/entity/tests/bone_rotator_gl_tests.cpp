// The bone rotator's watcher drawn through the frame core on the OpenGL back
// end (SDL's offscreen driver) with the sample game folder's shaders: under
// v_watcher, a yellow cross on the target it watches. Skipped where no OpenGL
// context can be made.
#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "entity/extenders/bone_rotator.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/debug_lines_gl_fixture.h"
#include "entity/tests/entity_test_support.h"
#include "testsupport/core/state_guards.h"

namespace {

using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;

class BoneRotatorGl : public EntityTests::eDebugLinesGlTest {
 protected:
  static constexpr uint32_t kYellow = 0xFFFFFF00;
  const CoreTests::eSavedVariable watcher_{*Core::FindVariable("v_watcher")};
};

TEST_F(BoneRotatorGl, UnderVWatcherTheWatchedTargetIsMarkedWithAYellowCross) {
  if (!Opened()) return;
  const tRef<eGameEntity> prototype = ParseGameEntity(
      R"({game_entity {Skeleton {Bone revolute "light"}} {Extender "bone_rotator" {watchBone "light"}}})");
  const tRef<eGameEntity> entity = GameCopyOf(*prototype);
  entity->Spawn();
  auto& rotator = *dynamic_cast<Entity::eBoneRotatorExtender*>(entity->FindExtender(eTag("bone_rotator")));
  // Half a metre: the first target lies 10 units along x.
  rotator.Watch(Entity::eBoneRotatorExtender::WatchRadius, 0.5f, "");
  ASSERT_TRUE(rotator.GetWatcher().active);
  const Vec3 target = rotator.GetWatcher().target;
  EXPECT_FLOAT_EQ(target.x, 10.0f);

  // The arms away from the lines that run from the bone to the target.
  const Vec3 arms[] = {Vec3(target.x + 6, target.y, target.z), Vec3(target.x, target.y + 6, target.z),
                       Vec3(target.x, target.y - 6, target.z)};
  const Vec3 beside(target.x + 5, target.y + 5, target.z);
  Core::FindVariable("v_watcher")->SetBool(true);
  DrawFrame(*entity);
  for (const Vec3& arm : arms) EXPECT_TRUE(ColourNear(arm, kYellow)) << arm.x << " " << arm.y;
  EXPECT_FALSE(ColourNear(beside, kYellow));
  EXPECT_EQ(PixelOf(beside, kSize) | 0xFF000000u, kBackground);

  Core::FindVariable("v_watcher")->SetBool(false);
  DrawFrame(*entity);
  for (const Vec3& arm : arms) EXPECT_FALSE(ColourNear(arm, kYellow));
}

}  // namespace
