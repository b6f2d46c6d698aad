// The actor's visibility to each player: the fade, its reversal, own and
// allied actors, the periodic refresh, a reveal and the fog of war.
#include <gtest/gtest.h>

#include <cmath>

#include "actor/actor.h"
#include "actor/tests/fake_world.h"
#include "core/random.h"

namespace ActorVisibilityTests {

namespace {

using ActorTests::eFakeWorld;

class ActorVisibility : public testing::Test {
 protected:
  // The fades are measured for the current player 0, to whom the actor of player 1 is an enemy and
  // so subject to the fog.
  void SetUp() override {
    enemy_ = world_.NewActor();
    enemy_->ChangePlayer(1);
    enemy_->SetActorState(eActor::StateOperatable, true);
    world_.SetRelation(0, 1, Scene::RelationEnemy);
    world_.SetCurrentPlayer(0);
  }
  // Moves the world's clock and leaves it there, so a flag set after FadeAt(2000) starts its fade
  // at 2000.
  float FadeAt(int32_t ms) {
    world_.SetTime(ms);
    return enemy_->GetVisibilityFade();
  }

  eFakeWorld world_;
  tRef<eActor> enemy_;
};

TEST_F(ActorVisibility, TheFadeTakes300MsAndAReversalGoesBackFromWhereItStood) {
  EXPECT_FLOAT_EQ(FadeAt(2000), 0.0f);
  EXPECT_TRUE(enemy_->IsHiddenByFog());
  enemy_->SetVisibleFlag(0, true);
  EXPECT_FLOAT_EQ(FadeAt(2000), 0.0f);
  EXPECT_FLOAT_EQ(FadeAt(2150), 0.5f);
  EXPECT_FLOAT_EQ(FadeAt(2300), 1.0f);
  EXPECT_FLOAT_EQ(FadeAt(2600), 1.0f);
  EXPECT_FALSE(enemy_->IsHiddenByFog());
  // Seen again from 5000; turned back at 120 ms, at 0.4, it fades out from
  // there.
  enemy_->SetVisibleFlag(0, false);
  // The flag was dropped at 2600, so by 5000 the fade-out has long ended and the new fade starts
  // from 0.
  world_.SetTime(5000);
  enemy_->SetVisibleFlag(0, true);
  // 120 ms of 300 give 0.4. Turned back there, the fade needs the same 120 ms to reach 0, at 5240.
  EXPECT_NEAR(FadeAt(5120), 0.4f, 1e-6f);
  enemy_->SetVisibleFlag(0, false);
  EXPECT_NEAR(FadeAt(5121), 0.4f - 1.0f / 300.0f, 1e-5f);
  EXPECT_NEAR(FadeAt(5240), 0.0f, 1e-6f);
}

TEST_F(ActorVisibility, OwnAndAlliedActorsAreAlwaysSeen) {
  const tRef<eActor> own = world_.NewActor();
  own->ChangePlayer(0);
  own->SetActorState(eActor::StateOperatable, true);
  const tRef<eActor> ally = world_.NewActor();
  ally->ChangePlayer(2);
  ally->SetActorState(eActor::StateOperatable, true);
  world_.SetRelation(0, 2, Scene::RelationAlly);
  world_.SetTime(9000);
  for (eActor* actor : {own.Get(), ally.Get()}) {
    EXPECT_FLOAT_EQ(actor->GetVisibilityFade(), 1.0f);
    EXPECT_FALSE(actor->IsHiddenByFog());
  }
  // Another player sees the enemy; its ally then sees it too.
  EXPECT_FALSE(enemy_->IsVisibleTo(0));
  // Set for player 2, the ally of player 0; player 0's own flag stays unset.
  enemy_->SetVisibleFlag(2, true);
  EXPECT_TRUE(enemy_->IsVisibleTo(0));
  EXPECT_FALSE(enemy_->IsVisibleTo(eActor::kNoPlayer));
  // A never-concealed enemy is never hidden.
  enemy_->SetVisibleFlag(2, false);
  enemy_->SetActorState(eActor::StateNeverConcealed, true);
  EXPECT_FALSE(enemy_->IsHiddenByFog());
}

TEST_F(ActorVisibility, TheRefreshComesFiveOrSixSecondsOnAndARevealOutlastsTheObservers) {
  world_.SetTime(10000);
  // A copy of the generator, so the test can foresee the draw without using it up.
  eRandom expected = Core::g_GameRandom;
  enemy_->RefreshVisibility();
  const float r = static_cast<float>(expected.Next()) / 16777216.0f;
  // With r from 0 up to but not including 1 the sum lies in [5, 7) and is cut to whole seconds: r
  // = 0.4 gives 5, r = 0.5 gives 6.
  const int32_t seconds = static_cast<int32_t>(5.0f + 2.0f * r);
  EXPECT_EQ(enemy_->GetVisibilityNextCheck(), 10000 + seconds * 1000);
  EXPECT_TRUE(seconds == 5 || seconds == 6);

  enemy_->RevealTo(0, 2000);
  EXPECT_TRUE(enemy_->IsVisibleTo(0));
  // The reveal ends at 10000 + 2000, sooner than the regular check at 15000 or 16000, so the check
  // is brought forward.
  EXPECT_EQ(enemy_->GetVisibilityNextCheck(), 12000) << "the reveal's end is checked";
  world_.SetTime(11999);
  enemy_->RefreshVisibility();
  EXPECT_TRUE(enemy_->IsVisibleTo(0));
  EXPECT_EQ(enemy_->GetVisibilityNextCheck(), 12000);
  // The end is exclusive: at 11999 the reveal still holds, at 12000 the refresh drops it.
  world_.SetTime(12000);
  enemy_->RefreshVisibility();
  EXPECT_FALSE(enemy_->IsVisibleTo(0));
  enemy_->RevealTo(eActor::kNoPlayer, 2000);  // nobody's
  enemy_->RevealTo(18, 2000);                 // beyond the table
  EXPECT_FALSE(enemy_->IsVisibleTo(0));
}

}  // namespace

}  // namespace ActorVisibilityTests
