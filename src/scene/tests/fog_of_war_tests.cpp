// The fog-of-war switch: pushes and pops over the mission's setting, which
// no pop removes, and the `Fog` block's value read and written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "device/services.h"
#include "render/scene_services.h"
#include "scene/play/fog_of_war.h"
#include "testsupport/io/text_data.h"
#include "view/services.h"

namespace {

namespace Fog = Scene::FogOfWar;

class FogOfWar : public ::testing::Test {
 protected:
  void SetUp() override { Fog::Reset(); }
  void TearDown() override { Fog::Reset(); }
};

TEST_F(FogOfWar, ThePushedStateHoldsUntilPoppedAndTheBottomStays) {
  EXPECT_TRUE(Fog::IsOn());
  Fog::Push(0);
  Fog::Push(1);
  EXPECT_TRUE(Fog::IsOn());
  Fog::Pop();
  EXPECT_FALSE(Fog::IsOn());
  Fog::Pop();
  EXPECT_TRUE(Fog::IsOn());
  for (int i = 0; i < 3; ++i) Fog::Pop();
  EXPECT_TRUE(Fog::IsOn());
  EXPECT_EQ(Fog::Depth(), 1);

  // The mission's setting changes beneath a pushed state and shows once it
  // is popped.
  Fog::Push(0);
  Fog::SetBase(0);
  Fog::Pop();
  EXPECT_FALSE(Fog::IsOn());
  Fog::Reset();
  EXPECT_TRUE(Fog::IsOn());
}

TEST_F(FogOfWar, TheFogBlockHoldsTheMissionsSettingAlone) {
  // The bottom is written, whatever is pushed on it, and reads back as the
  // only element.
  Fog::SetBase(0);
  Fog::Push(1);
  const std::string written = IoTests::Written([](eSDLWriter& writer) { Fog::Save(writer); });
  Fog::Reset();
  Fog::Push(1);
  IoTests::eTextReader reader(written);
  Fog::Load(*reader);
  EXPECT_EQ(Fog::Depth(), 1);
  EXPECT_FALSE(Fog::IsOn());

  // Any non-zero value, or none at all, is on.
  for (const char* text : {"3", ""}) {
    Fog::SetBase(0);
    IoTests::eTextReader other(text);
    Fog::Load(*other);
    EXPECT_TRUE(Fog::IsOn()) << '"' << text << '"';
    EXPECT_EQ(Fog::Depth(), 1);
  }
}

TEST_F(FogOfWar, TheDevicesRendererAndViewsAskTheSwitch) {
  Fog::Push(0);
  EXPECT_FALSE(Device::Services::Scene().fogOfWar());
  EXPECT_FALSE(Render::Services::Scene().isFogOfWarOn());
  EXPECT_FALSE(View::SceneCalls().isFogOfWarOn());
  Fog::Pop();
  EXPECT_TRUE(Device::Services::Scene().fogOfWar());
  EXPECT_TRUE(Render::Services::Scene().isFogOfWarOn());
  EXPECT_TRUE(View::SceneCalls().isFogOfWarOn());
}

// What a scene does when it is torn down while the program exits: the
// switch is reset by a static destroyed after the switch's own first use.
// Memory freed just before is taken again at once; a switch that was
// destroyed with the other statics would write into it.
[[noreturn]] void ExitWhileASceneIsTornDown() {
  struct eExitingScene {
    ~eExitingScene() {
      auto* taken = new unsigned char[2];
      taken[0] = taken[1] = 0xAB;
      Fog::Reset();
      Fog::Push(0);
      const bool intact = taken[0] == 0xAB && taken[1] == 0xAB && !Fog::IsOn();
      std::_Exit(intact ? 0 : 3);
    }
  };
  // Made before the switch is first used, so destroyed after it.
  static eExitingScene scene;
  Fog::Push(1);
  std::exit(0);
}

TEST(FogOfWarDeathTest, ASwitchResetWhileTheProgramExitsWritesIntoNoFreedMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWhileASceneIsTornDown(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
