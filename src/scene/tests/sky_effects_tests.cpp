// The sky's smaller effects: the blind's fading and strengthening, the
// entry the views call, and the clouds on water's sprite and scrolling.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/game_time.h"
#include "core/quant_control.h"
#include "render/sprite/sprite.h"
#include "scene/environment/environment.h"
#include "scene/environment/sky_effects.h"
#include "scene/tests/sky_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "view/services.h"

namespace {

using Scene::Environment::eBlind;

TEST(Blind, FadesOverHalfASecondAndASecondFlashKeepsTheBrighterOfEachChannel) {
  const CoreTests::eQuantControlState time;
  eBlind blind;
  EXPECT_EQ(blind.GetFadedColor(0), 0u);  // inactive: nothing

  Core::GetQuantControl().SetTime(1000);
  blind.Flash(0xFF800000);
  EXPECT_EQ(blind.GetEndTime(), 1500);
  struct eCase {
    int32_t now;
    uint32_t faded;
  };
  // Each byte, alpha included, by the part of the half second left.
  for (const eCase& c :
       {eCase{1000, 0xFF800000}, eCase{1250, 0x7F400000}, eCase{1400, 0x33190000}, eCase{1500, 0}, eCase{2000, 0}}) {
    EXPECT_EQ(blind.GetFadedColor(c.now), c.faded) << c.now;
  }

  // A quarter of a second later a dimmer flash of other colours: the faded
  // red (64) stays, the new green and blue come in, the alpha byte stays.
  Core::GetQuantControl().SetTime(1250);
  blind.Flash(0x10204060);
  EXPECT_EQ(blind.GetColor(), 0xFF404060u);
  EXPECT_EQ(blind.GetEndTime(), 1750);
  EXPECT_EQ(blind.GetFadedColor(1500), 0x7F202030u);
  EXPECT_EQ(blind.GetFadedColor(1750), 0u);
}

TEST(Blind, TheViewsReachItWhileTheSkyExists) {
  const CoreTests::eQuantControlState time;
  Core::GetQuantControl().SetTime(400);
  View::SceneCalls().flashBlind(0xFFFFFFFF);  // no sky yet: nothing happens
  {
    const CoreTests::eWarnings warnings;  // this game folder has no dome
    Scene::Environment::CreateSkyObjects();
  }
  ASSERT_NE(Scene::Environment::GetBlind(), nullptr);
  EXPECT_FALSE(Scene::Environment::GetBlind()->IsActive());
  View::SceneCalls().flashBlind(0xFFFFFFFF);
  EXPECT_TRUE(Scene::Environment::GetBlind()->IsActive());
  EXPECT_EQ(Scene::Environment::GetBlind()->GetEndTime(), 900);
  Scene::Environment::DestroySkyObjects();
  View::SceneCalls().flashBlind(0xFFFFFFFF);
}

class CloudsOnWater : public RenderTests::eImageTest {
 protected:
  void Quants(int count) {
    for (int i = 0; i < count; ++i) {
      eEvent quant;
      quant.id = 1023;
      eEvent::Send(quant, &clouds_);
    }
  }
  Scene::Environment::eCloudsOnWater clouds_;
};

TEST_F(CloudsOnWater, TheOffsetScrollsByTheWindAndWrapsIntoTheUnitSquare) {
  SceneTests::PutResource("/texture/water/clouds.tga", SceneTests::PictureOfColour(0xFFFFFFFF));
  clouds_.Apply(true, "/texture/water/clouds", Vec2(0.3f, -0.3f), Vec2(4, 4), Vec2(0.1f, 0));
  ASSERT_NE(clouds_.GetSprite(), nullptr);
  EXPECT_EQ(clouds_.GetSize().x, 4.0f);
  EXPECT_EQ(clouds_.GetScrollSpeed().x, 0.1f);
  Quants(4);
  EXPECT_NEAR(clouds_.GetOffset().x, 0.2f, 1e-5f);
  EXPECT_NEAR(clouds_.GetOffset().y, 0.8f, 1e-5f);
}

TEST_F(CloudsOnWater, AMissingPictureWarnsAndLeavesNoSprite) {
  SceneTests::PutResource("/texture/water/clouds.tga", SceneTests::PictureOfColour(0xFFFFFFFF));
  clouds_.Apply(true, "/texture/water/clouds", Vec2(0, 0), Vec2(1, 1), Vec2(0, 0));
  ASSERT_NE(clouds_.GetSprite(), nullptr);
  const CoreTests::eWarnings warnings;
  clouds_.Apply(true, "/texture/water/missing", Vec2(0, 0), Vec2(1, 1), Vec2(0, 0));
  EXPECT_EQ(clouds_.GetSprite(), nullptr);
  EXPECT_EQ(warnings.Count("Specified texture file \"/texture/water/missing\" not exists"), 1u);
  // Switched off: no sprite and no warning, whatever it names.
  clouds_.Apply(false, "/texture/water/missing", Vec2(0, 0), Vec2(1, 1), Vec2(0, 0));
  EXPECT_EQ(clouds_.GetSprite(), nullptr);
  EXPECT_EQ(warnings.Lines().size(), 1u);
}

}  // namespace
