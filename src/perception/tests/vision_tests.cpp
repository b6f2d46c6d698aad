// The vision profiles: the "visions" file read from the game folder (the
// fixture tests/data/vision.set), the rules that give a target's range by
// kind, pose, stillness and stealth, the night factor, and the reader's
// fatal errors.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "core/tag.h"
#include "entity/class_registry.h"
#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "io/resource_name.h"
#include "perception/services.h"
#include "perception/vision.h"
#include "render/lights.h"
#include "scene/environment/thunder.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/text_data.h"

namespace {

constexpr float kDegree = std::numbers::pi_v<float> / 180.0f;

// The file is read in binary, so its bytes reach the test folder unchanged. A path that can't be
// opened raises nothing here and gives an empty string, so a missing fixture first shows up where
// the text is used.
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// A human target: the entity kind bit that the human rules test.
class eVisionTestHuman : public eGameEntity {
 public:
  // Both bits are passed in one SetKind call, so the target counts as a game entity and as a
  // human. A rule for humans looks at this kind and not at the class name.
  eVisionTestHuman() { SetKind(KindGameEntity | KindHuman); }
  tRef<eResource> New() const override { return tRef<eResource>(new eVisionTestHuman(), kAdoptRef); }
};
tRef<eEntity> MakeVisionTestHuman() { return tRef<eEntity>(new eVisionTestHuman(), kAdoptRef); }
// Registration runs during static initialization, before any test, so that Target can name
// "vision_test_human" in the text it parses.
const Entity::eClassRegistration g_visionTestHuman("vision_test_human", &MakeVisionTestHuman);

// The "visions" block of the text read into the named profiles.
void ReadVisionsText(const std::string& text) {
  // The reader is walked by hand to where ReadVisions takes over: the outer brace and the word
  // "visions" are consumed here, the named blocks by ReadVisions, and the closing brace is checked
  // afterwards. A block that ReadVisions leaves half read would therefore fail at ExpectBlockEnd.
  IoTests::eTextReader reader(text);
  reader->ExpectBlockStart();
  (void)reader->GetIdent();
  Actor::ReadVisions(*reader);
  reader->ExpectBlockEnd();
  reader->Close();
}

class Visions : public IoTests::GameFolderTest {
 protected:
  // The order matters: the profile file has to be in the folder before the resources are mounted
  // and LoadVisions looks for it. The two bound calls read pose_ and stealthy_ when they are
  // called, so a test changes the answer by setting the member, without touching the target.
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("set/vision/vision.set", FileText(std::string(KESTRAND_TEST_DATA) + "/vision.set"));
    IO::MountResources("", -1);
    Actor::LoadVisions();
    Perception::HumanCalls().pose.Bind([this](const eGameEntity*) { return pose_; });
    Perception::HumanCalls().isStealthy.Bind([this](const eGameEntity*) { return stealthy_; });
  }
  // The bound lambdas hold this fixture's address, so they go before the fixture does. Daylight
  // and the thunder flash are global state; resetting them here also covers a night test that
  // stops early.
  void TearDown() override {
    Perception::HumanCalls().pose.Unbind();
    Perception::HumanCalls().isStealthy.Unbind();
    Render::SetDaylight(true);
    Scene::Environment::ThunderFlashActive = false;
    Actor::ReleaseVisions();
    IoTests::GameFolderTest::TearDown();
  }

  // A failed lookup is recorded with EXPECT, because ASSERT can't be used in a function that
  // returns a value, and the default profile then stands in for the null pointer so that the test
  // can go on. The reference returned doesn't keep the profile alive: after a reload or
  // ReleaseVisions it is valid only if something else holds the profile.
  static const Actor::eVision& Named(const char* name) {
    const Actor::eVision* vision = Actor::FindVision(eTag(name));
    EXPECT_NE(vision, nullptr) << name;
    static const Actor::eVision none;
    return vision ? *vision : none;
  }
  // A target of the class with the description tags, standing still or not.
  static tRef<eGameEntity> Target(const char* type, const char* props, bool still) {
    // With type "game_entity" and props "steel tank" the text becomes {game_entity {Props "steel
    // tank"}}; empty props leave the whole Props block out.
    std::string text = std::string("{") + type;
    if (*props) text += std::string(" {Props \"") + props + "\"}";
    tRef<eGameEntity> target = EntityTests::ParseGameEntity(text + "}");
    target->SetFlag(eGameEntity::FlagStanding, still);
    return target;
  }

  int32_t pose_ = 0;
  bool stealthy_ = false;
};

TEST_F(Visions, TheFileFillsTheNamedProfilesInDegreesAndMetres) {
  ASSERT_EQ(Actor::GetVisions().size(), 4u);
  const Actor::eVision& eyes = Named("eyes");
  EXPECT_EQ(eyes.name, eTag("eyes"));
  EXPECT_FLOAT_EQ(eyes.hFov, 120.0f * kDegree);
  EXPECT_FLOAT_EQ(eyes.vFov, 90.0f * kDegree);
  // Lengths are kept in units, 20 to the metre, so these 100 units are 5 metres.
  EXPECT_FLOAT_EQ(eyes.uncover, 100.0f);
  EXPECT_EQ(eyes.wide, 0);
  ASSERT_EQ(eyes.visibilities.size(), 2u);
  EXPECT_TRUE(eyes.visibilities[0]->IsHumanRule());
  EXPECT_EQ(eyes.visibilities[0]->GetKeyword(), "human");
  EXPECT_EQ(eyes.visibilities[1]->GetKeyword(), "tank");
  // The largest rule: the tank at 100 m.
  EXPECT_FLOAT_EQ(eyes.range, 2000.0f);
  // Comparing addresses shows that the lookup ignores case and finds the same object, not an equal
  // one.
  EXPECT_EQ(&Named("EYES"), &eyes);
  EXPECT_EQ(Actor::FindVision(eTag("nobody")), nullptr);

  EXPECT_FLOAT_EQ(Named("cover-detector").hFov, 360.0f * kDegree);
  // The curve takes two members: wide is a flag that says a curve is in use, and power holds its
  // number.
  EXPECT_EQ(Named("wide2").wide, 1);
  EXPECT_FLOAT_EQ(Named("wide2").power, 2.0f);

  // Two blocks of one name fill one profile: the second's rules replace the
  // first's, the properties it does not name keep their values.
  const Actor::eVision& twice = Named("twice");
  EXPECT_FLOAT_EQ(twice.hFov, 90.0f * kDegree);
  EXPECT_FLOAT_EQ(twice.uncover, 60.0f);
  EXPECT_FLOAT_EQ(twice.vFov, 45.0f * kDegree);
  ASSERT_EQ(twice.visibilities.size(), 1u);
  EXPECT_TRUE(twice.visibilities[0]->IsHumanRule());
  EXPECT_FLOAT_EQ(twice.range, 240.0f);

  // Every profile has its own serial.
  EXPECT_NE(eyes.GetSerial(), twice.GetSerial());
}

// The sample game folder's profiles, which its units and cover searches name.
TEST_F(Visions, TheShippedProfilesReadWithTheAllRoundCoverDetector) {
  // SetUp has already loaded the fixture's four profiles. Writing over the same path and loading
  // again must replace them, which is why the count below is two and not a mixture of both files.
  Write("set/vision/vision.set",
        FileText(std::string(KESTRAND_SAMPLE_DATA) + "/resource/set/vision/vision.set"));
  Actor::LoadVisions();
  ASSERT_EQ(Actor::GetVisions().size(), 2u);
  EXPECT_FLOAT_EQ(Named("cover-detector").hFov, 360.0f * kDegree);
  EXPECT_FLOAT_EQ(Named("eyes").range, 3000.0f);
  const tRef<eGameEntity> human = Target("vision_test_human", "", false);
  // Pose 2 is squatting. The target is not standing still either, so the 800 units, 40 metres,
  // must come from a rule that doesn't ask for stillness.
  pose_ = 2;
  EXPECT_FLOAT_EQ(Named("cover-detector").GetRangeFor(human.Get()), 800.0f);
}

TEST_F(Visions, AProfileHeldElsewhereOutlivesTheReloadAndARuleLessProfileSeesOneMetre) {
  // The two references are the table's and this one. LoadVisions builds new objects and drops the
  // table's reference to the old ones, so the count falls to 1 and the old profile keeps its range
  // of 2000.
  tRef<Actor::eVision> held(Actor::FindVision(eTag("eyes")));
  EXPECT_EQ(held->RefCount(), 2);
  Actor::LoadVisions();
  EXPECT_EQ(held->RefCount(), 1);
  EXPECT_NE(Actor::FindVision(eTag("eyes")), held.Get());
  EXPECT_FLOAT_EQ(held->range, 2000.0f);

  ReadVisionsText(R"({visions {"bare" {h_fov 10}}})");
  // With no rule to take a maximum from, the range falls back to 20 units.
  EXPECT_FLOAT_EQ(Named("bare").range, 20.0f);
  EXPECT_TRUE(Named("bare").visibilities.empty());
  Actor::ReleaseVisions();
  EXPECT_TRUE(Actor::GetVisions().empty());
}

// The range "eyes" gives each target, in daylight: a human rule that only
// applies to standing-still humans, then an actor rule for the tag "tank".
TEST_F(Visions, TheFirstMatchingRuleGivesTheRangeByKindStillnessAndPose) {
  struct eCase {
    const char* what;
    const char* type;
    const char* props;
    bool still;
    // The value the bound pose call returns: 0 standing, 1 lying, 2 squatting, 3 crawling. 4
    // stands for a pose the rules don't know.
    int32_t pose;
    float range;
  };
  // Rules are tried in order, and the first whose conditions hold decides, even when its answer is
  // 0. So the tagged human in pose 4 gets 0 and doesn't fall through to the tank rule, while the
  // moving one fails the stillness condition and does reach it, for 2000.
  const eCase cases[] = {
      {"a standing human", "vision_test_human", "", true, 0, 800.0f},
      {"a lying human", "vision_test_human", "", true, 1, 200.0f},
      {"a squatting human (squat as the rule's range)", "vision_test_human", "", true, 2, 800.0f},
      {"a crawling human", "vision_test_human", "", true, 3, 200.0f},
      {"a human in an unknown pose", "vision_test_human", "", true, 4, 0.0f},
      {"an unknown pose stays with the human rule", "vision_test_human", "tank", true, 4, 0.0f},
      {"a human rule before the actor rule wins", "vision_test_human", "tank", true, 0, 800.0f},
      {"a moving human skips the still rule", "vision_test_human", "", false, 0, 0.0f},
      {"and the next rule is tried", "vision_test_human", "tank", false, 0, 2000.0f},
      {"a tank", "game_entity", "tank", false, 0, 2000.0f},
      {"a tank among other tags", "game_entity", "steel tank", true, 0, 2000.0f},
      {"no rule for a hut", "game_entity", "hut", true, 0, 0.0f},
  };
  const Actor::eVision& eyes = Named("eyes");
  for (const eCase& c : cases) {
    pose_ = c.pose;
    const tRef<eGameEntity> target = Target(c.type, c.props, c.still);
    EXPECT_FLOAT_EQ(eyes.GetRangeFor(target.Get()), c.range) << c.what;
  }
  EXPECT_EQ(eyes.GetRangeFor(nullptr), 0.0f);
}

TEST_F(Visions, StealthRulesApplyOnlyToSneakingHumansAndTagLessActorRulesToAll) {
  // In units the rules give 600 for a sneaking human, 40 if he crawls, 100 for other humans and
  // 140 for the rest.
  ReadVisionsText(R"({visions {"sneak" {human 30 stealth {crawl 2}} {human 5} {actor 7}}})");
  const Actor::eVision& sneak = Named("sneak");
  const tRef<eGameEntity> human = Target("vision_test_human", "", false);
  stealthy_ = true;
  EXPECT_FLOAT_EQ(sneak.GetRangeFor(human.Get()), 600.0f);
  pose_ = 3;
  EXPECT_FLOAT_EQ(sneak.GetRangeFor(human.Get()), 40.0f);
  stealthy_ = false;
  // The pose is still crawling, but without stealth the first rule is skipped. The second names no
  // crawl range, so its own 5 metres apply.
  EXPECT_FLOAT_EQ(sneak.GetRangeFor(human.Get()), 100.0f);
  EXPECT_FLOAT_EQ(sneak.GetRangeFor(Target("game_entity", "", false).Get()), 140.0f);
  // The profile's range is the largest that its rules can give, whatever the target last asked
  // about.
  EXPECT_FLOAT_EQ(sneak.range, 600.0f);
}

TEST_F(Visions, AtNightATargetOutsideEveryLightIsSeenAtThirteenPercentUnlessLightningShowsIt) {
  const Actor::eVision& eyes = Named("eyes");
  const tRef<eGameEntity> human = Target("vision_test_human", "", true);
  Render::SetDaylight(false);
  // There is no light in this test, so the night factor applies in full: 800 * 0.13 = 104 units.
  EXPECT_FLOAT_EQ(eyes.GetRangeFor(human.Get()), 800.0f * 0.13f);
  Scene::Environment::ThunderFlashActive = true;
  EXPECT_FLOAT_EQ(eyes.GetRangeFor(human.Get()), 800.0f);
  Scene::Environment::ThunderFlashActive = false;
  // No rule: nothing to scale.
  EXPECT_EQ(eyes.GetRangeFor(Target("game_entity", "hut", true).Get()), 0.0f);
  Render::SetDaylight(true);
  EXPECT_FLOAT_EQ(eyes.GetRangeFor(human.Get()), 800.0f);
}

TEST_F(Visions, ThePoseRangesAreReadInMetresThroughTheirProperties) {
  ReadVisionsText(R"({visions {"poses" {human 10 {squat 3}} {human {stay 4} {crawl 1}}}})");
  const Actor::eVision& poses = Named("poses");
  ASSERT_EQ(poses.visibilities.size(), 2u);
  // The cast is unchecked and holds because both blocks in the text are human rules.
  const auto& first = static_cast<const Actor::eHumanVisibility&>(*poses.visibilities[0]);
  EXPECT_FLOAT_EQ(first.range, 200.0f);
  // A pose that is not named takes the rule's number, here 10 metres or 200 units; squat, which is
  // named, becomes 3 * 20 = 60.
  EXPECT_FLOAT_EQ(first.stay, 200.0f);
  EXPECT_FLOAT_EQ(first.squat, 60.0f);
  EXPECT_FLOAT_EQ(first.crawl, 200.0f);
  // Without a number the rule's own range is 0, its pose ranges as given.
  const auto& second = static_cast<const Actor::eHumanVisibility&>(*poses.visibilities[1]);
  EXPECT_FLOAT_EQ(second.range, 0.0f);
  EXPECT_FLOAT_EQ(second.stay, 80.0f);
  EXPECT_FLOAT_EQ(second.squat, 0.0f);
  EXPECT_FLOAT_EQ(second.crawl, 20.0f);
  // The rule's own range is 0, so the 80 comes from its pose ranges, of which stay is the largest.
  EXPECT_FLOAT_EQ(second.GetRange(), 80.0f);
}

TEST_F(Visions, BadKeywordsWordsAndCurvePowersAreFatal) {
  struct eCase {
    const char* text;
    const char* message;  // empty: read without an error
  };
  // The lower bound of the curve power is excluded and the upper one included: 1 is refused and
  // 1.01 read, 10 is read and 10.5 refused. The last case shows that one human rule may carry both
  // conditions and no number.
  const eCase cases[] = {
      {R"({visions {"w" {wide 1}}})", "Curve power should be in range (1..10]"},
      {R"({visions {"w" {wide 10.5}}})", "Curve power should be in range (1..10]"},
      {R"({visions {"w" {wide 0}}})", "Curve power should be in range (1..10]"},
      {R"({visions {"w" {wide 10}}})", ""},
      {R"({visions {"w" {wide 1.01}}})", ""},
      {R"({visions {"x" {sight 5}}})", "unexpected token"},
      {R"({visions {"x" {human 5 quiet}}})", "unexpected token"},
      {R"({visions {"x" {human still stealth}}})", ""},
  };
  for (const eCase& c : cases) {
    // Each case starts from an empty table, so that the count of 1 below can't include a profile
    // from an earlier case.
    Actor::ReleaseVisions();
    if (*c.message) {
      EXPECT_EQ(CoreTests::FatalMessage([&] { ReadVisionsText(c.text); }), c.message) << c.text;
    } else {
      ReadVisionsText(c.text);
      EXPECT_EQ(Actor::GetVisions().size(), 1u) << c.text;
    }
  }
  // The last case is read without an error and nothing is released after it, so its profile can
  // still be looked up.
  EXPECT_EQ(Named("x").visibilities.size(), 1u);
}

}  // namespace
