/*
 * Checks how far the animation of a place's pose has come right after a soldier takes the place.
 * The scene state is set first, since TakePlace picks the start or the end by it; then the
 * holder's bones are resolved and the soldier is seated.
 */
#include <gtest/gtest.h>

#include "bone/animation.h"
#include "bone/animation_system.h"
#include "bone/tests/animation_test_support.h"
#include "entity/game_entity/game_entity.h"
#include "entity/placement/placer.h"
#include "entity/tests/entity_test_support.h"

namespace {

class PlacePoseBase : public testing::Test {
 protected:
  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
};
using PlacePose = BoneTests::tAnimationTest<PlacePoseBase>;

TEST_F(PlacePose, APosePlaysFromItsStartInARunningSceneAndAsItsFinalPoseOtherwise) {
  PutAnimation("sit", BoneTests::SlidingBone(30, "hull"));
  // State 1 is the running scene; 0 and 2 both have to give the final pose.
  for (const int32_t state : {1, 0, 2}) {
    services_.sceneState = state;
    const tRef<eGameEntity> holder = EntityTests::GameCopyOf(*EntityTests::ParseGameEntity(
        R"({game_entity {Skeleton {Bone "s"}} {Placer {Place "seat" {LinkBone "s"} {Pose "Sit"}}}})"));
    const tRef<eGameEntity> soldier = EntityTests::GameCopyOf(*EntityTests::ParseGameEntity(
        R"({game_entity {Skeleton {Bone "hull"} {Animation {sequence "sit" {file "/anim/sit.anm"}}}}})"));
    holder->GetPlacer().ResolveBones();
    ASSERT_TRUE(holder->GetPlacer().TakePlace(soldier.Get(), 0));
    const Bone::eAnimator* pose = soldier->GetAnimationSystem().FindAnimator(eTag("sit"));
    ASSERT_NE(pose, nullptr) << state;
    // The bounds leave room at both ends: just started is below 2, finished is 28 or more.
    if (state == 1) {
      EXPECT_TRUE(pose->IsActive());
      EXPECT_LT(pose->GetPosition(), 2.0f);
    } else {
      EXPECT_GE(pose->GetPosition(), 28.0f) << state;
    }
    (void)holder->GetPlacer().FreePlace(0);
  }
}

}  // namespace
