// The unmasking rules of "/set/unmasking.set": the reader with its errors,
// the profile list that loading appends to, the terms, the rates by
// distance and time, and the entries the scene, the actors and the mission
// commands bind.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "core/service.h"
#include "core/tags.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "io/repository.h"
#include "mission/commands/services.h"
#include "perception/services.h"
#include "perception/unmask.h"
#include "platform/counted_ref.h"
#include "scene/services.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"

namespace UnmaskTests {

namespace {

using Actor::Unmask::eRule;
using Unmasking::eProfile;

// Returns a test data file byte for byte, binary mode keeping its line ends. The function returns
// a value, so it can't use a fatal assertion: a file that won't open records a failure and yields
// an empty text.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(KESTRAND_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// An actor that counts as a human (its kind's human bit).
class eTestHuman : public eActor {
 public:
  // Adds the human bit and keeps the other kind bits. The cast is needed because the or of two
  // small integers is an int.
  eTestHuman() { SetKind(static_cast<uint8_t>(GetKind() | KindHuman)); }
};

// Each test gets a game folder of its own, an observer at the origin and a unit 10 units away, and
// loads its rules from a text written into that folder. Loading appends to a global list, so
// TearDown must empty it or the next test would find the profiles of this one.
class UnmaskRules : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    observer_ = NewActor(Vec3(0, 0, 0));
    unit_ = NewActor(Vec3(10, 0, 0));
  }
  void TearDown() override {
    Actor::Unmask::Clear();
    // Tests bind lambdas that capture their local variables by reference. Those are gone by now,
    // so a binding left in place would reach dead objects when called.
    Perception::GameControlCalls().examinationPartner.Unbind();
    Perception::HumanCalls().skinDescription.Unbind();
    IoTests::GameFolderTest::TearDown();
  }
  static tRef<eActor> NewActor(const Vec3& at) {
    tRef<eActor> actor(new eActor(), kAdoptRef);
    actor->SetState(eEntity::StatePrototype, false);
    actor->SetPlacement(&at, nullptr, eEntity::PlacePosition | eEntity::PlaceExactHeight);
    return actor;
  }
  // The text as the game folder's "/set/unmasking.set", read as the world's
  // set-up reads it.
  void LoadFile(const std::string& text) {
    // The file has to exist before the repository is cleared and mounted again, so that the mount
    // finds it. The profile list is not cleared here: a second load adds to the first.
    Write("set/unmasking.set", text);
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Scene::PerceptionCalls().loadUnmaskingRules();
  }
  void LoadFixture() { LoadFile(Fixture("unmasking.set")); }
  static std::vector<std::string> Names() { return Helper::PerceptionCalls().unmaskingProfiles(); }
  // The rate is measured to the last known position passed in, which may differ from where the
  // unit stands.
  float Rate(const eProfile& profile, const Vec3& lastKnown, float elapsedMs) const {
    return profile.GetRate(*observer_, *unit_, lastKnown, elapsedMs);
  }

  tRef<eActor> observer_;
  tRef<eActor> unit_;
};

TEST_F(UnmaskRules, TheFixtureReadsItsProfilesInFileOrder) {
  LoadFixture();
  // The repeated name stays in the list as an entry of its own.
  EXPECT_EQ(Names(), (std::vector<std::string>{"plain", "mixed", "quick", "plain"}));
  EXPECT_EQ(Actor::SensorCalls().unmaskProfileNames(), Names());
  ASSERT_EQ(Actor::Unmask::GetProfileCount(), 4);
  EXPECT_EQ(Actor::Unmask::GetProfile(-1), nullptr);
  EXPECT_EQ(Actor::Unmask::GetProfile(4), nullptr);
  // The first of two of one name is found, exactly by its name.
  EXPECT_EQ(Helper::PerceptionCalls().findProfile("plain"), Actor::Unmask::GetProfile(0));
  EXPECT_EQ(Actor::Unmask::FindProfile("Plain"), nullptr);
  EXPECT_EQ(Actor::Unmask::FindProfile(""), nullptr);

  const eProfile& mixed = *Actor::Unmask::GetProfile(1);
  // Asserted, not expected, because the rules are indexed below.
  ASSERT_EQ(mixed.rules.size(), 3u);
  const eRule& defaults = mixed.rules[0];
  // The default rule: 1000 ms up to 20 units and 5000 ms at 100 units, with 20 units to the metre.
  EXPECT_EQ(defaults.timeNear, 1000.0f);
  EXPECT_EQ(defaults.timeFar, 5000.0f);
  EXPECT_EQ(defaults.rangeNear, 20.0f);
  EXPECT_EQ(defaults.rangeFar, 100.0f);
  EXPECT_EQ(defaults.instantRange, 0.0f);
  const eRule& tagged = mixed.rules[1];
  // This rule sets an instant range, while the values checked after it are still the defaults.
  EXPECT_EQ(tagged.instantRange, 40.0f);
  EXPECT_EQ(tagged.rangeNear, 20.0f);
  EXPECT_EQ(tagged.rangeFar, 100.0f);
  EXPECT_EQ(tagged.timeNear, 1000.0f);
  EXPECT_EQ(tagged.timeFar, 5000.0f);
  // The cast gives null for a term of another type, so each one is asserted before it is read.
  const auto* all = dynamic_cast<const Actor::Unmask::eAndTerm*>(tagged.term.get());
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->terms.size(), 2u);
  const auto* skin = dynamic_cast<const Actor::Unmask::eSkinTerm*>(all->terms[0].get());
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->tags.ToString(' '), "enemy");
  const auto* speed = dynamic_cast<const Actor::Unmask::eSpeedTerm*>(all->terms[1].get());
  ASSERT_NE(speed, nullptr);
  // Speeds are kept in units per millisecond: 20000 units to the kilometre and 3600000 ms to the
  // hour make 10 km/h about 0.0556.
  EXPECT_FLOAT_EQ(speed->speed, 10.0f * 20000.0f / 3600000.0f);  // 10 km/h
  const auto* examine = dynamic_cast<const Actor::Unmask::eExamineTerm*>(mixed.rules[2].term.get());
  ASSERT_NE(examine, nullptr);
  EXPECT_TRUE(examine->tags.IsEmpty());

  // Loading again appends a second copy; the names still find the first.
  const eProfile* first = Actor::Unmask::FindProfile("mixed");
  // The pointer was taken before this load and is compared after it, so a profile must keep its
  // address while the list grows.
  Scene::PerceptionCalls().loadUnmaskingRules();
  EXPECT_EQ(Actor::Unmask::GetProfileCount(), 8);
  EXPECT_EQ(Actor::Unmask::FindProfile("mixed"), first);
  // The scene's tear-down empties the list.
  Scene::PerceptionCalls().releaseUnmaskingRules();
  // The pointers and references taken above are not used from here on, since their profiles have
  // left the list.
  EXPECT_EQ(Actor::Unmask::GetProfileCount(), 0);
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(Actor::Unmask::FindProfile("plain"), nullptr);
}

// Between the two ranges it is the rate that is interpolated, not the time. At 60 units, half-way
// from 20 to 100, a second gives the mean of 100 and 20, which is 60; a mean time of 3000 ms would
// give 33.3. At 40 units, a quarter of the way, it gives 80.
TEST_F(UnmaskRules, ARuleRatesByDistanceAndElapsedTime) {
  LoadFixture();
  const eRule& defaults = Actor::Unmask::FindProfile("plain")->rules[0];
  const eRule& tagged = Actor::Unmask::FindProfile("mixed")->rules[1];
  const eRule& quick = Actor::Unmask::FindProfile("quick")->rules[0];
  const Vec3 eye(0, 0, 0);
  struct eCase {
    const char* name;
    const eRule* rule;
    float distance;
    float elapsedMs;
    float rate;
  };
  // The edges matter most here: the far range still counts at exactly 100, while the instant range
  // ends just before 40. Inside it the 60 ms of a single look already give the full 100. The quick
  // rule's zero times must also give 100 and not divide by zero.
  const eCase cases[] = {
      {"within 1 m: all of it in 1 s", &defaults, 20.0f, 1000.0f, 100.0f},
      {"at the observer", &defaults, 0.0f, 250.0f, 25.0f},
      {"half-way: between the two times", &defaults, 60.0f, 1000.0f, 60.0f},
      {"at 5 m exactly: the far rate", &defaults, 100.0f, 1000.0f, 20.0f},
      {"beyond 5 m: nothing", &defaults, 100.01f, 1000.0f, 0.0f},
      {"inside the instant range", &tagged, 39.9f, 60.0f, 100.0f},
      {"at the instant range exactly: not instant", &tagged, 40.0f, 1000.0f, 80.0f},
      {"no time at either range: the first look", &quick, 10.0f, 60.0f, 100.0f},
      {"no time, at the far range", &quick, 100.0f, 60.0f, 100.0f},
  };
  for (const eCase& c : cases) {
    // With the eye at the origin and the target on one axis, the case's distance is the distance
    // measured.
    EXPECT_FLOAT_EQ(c.rule->GetRate(eye, Vec3(0, c.distance, 0), c.elapsedMs), c.rate) << c.name;
  }
  // The distance is the straight one in 3D.
  EXPECT_FLOAT_EQ(defaults.GetRate(Vec3(0, 0, 100), Vec3(0, 60, 20), 1000.0f), 20.0f);
}

TEST_F(UnmaskRules, EmptyAndHoldsEmptyOrFailsAndNotInvertsIt) {
  // Not takes the term that follows it in the same block, as in "{Not Or}", and gets no braces
  // around its operand.
  LoadFile(R"({unmasking {Profile "terms"
      {Rule {And}} {Rule {Or}} {Rule {Not Or}} {Rule {Not And}} {Rule {Not True}}
      {Rule {And {True} {Or {Not True} {True}}}} {Rule {Or {Not True} {And {True} {Not True}}}}}})");
  const eProfile& profile = *Actor::Unmask::FindProfile("terms");
  // In rule order. The sixth holds because its Or has one true term beside the negated one, and
  // the last fails because its And contains a negated True.
  const bool expected[] = {true, false, true, false, false, true, false};
  // Must stop the test on a mismatch, since the loop indexes the expected values by rule.
  ASSERT_EQ(profile.rules.size(), std::size(expected));
  for (size_t i = 0; i < profile.rules.size(); ++i) {
    EXPECT_EQ(profile.rules[i].term->Matches(*observer_, *unit_), expected[i]) << "rule " << i;
  }
}

// The rule with the instant range would give 100 at once at this distance, so a sum of 50 also
// shows that a rule whose term fails adds nothing.
TEST_F(UnmaskRules, MatchingRulesAddTheirRates) {
  LoadFixture();
  const eProfile& mixed = *Actor::Unmask::FindProfile("mixed");
  // Exactly at the near range, where 500 ms give half of the full 100 for each matching rule with
  // default times.
  const Vec3 near(20, 0, 0);
  // Unexamined, not a human: only the negated empty Or holds.
  EXPECT_FLOAT_EQ(Rate(mixed, near, 500.0f), 50.0f);
  // In an examination pair the examine rule adds its rate.
  const tRef<eActor> examiner = NewActor(Vec3(0, 5, 0));
  // The partner is a third actor, not the observer, so an examination by anyone counts. The lambda
  // answers for the unit alone.
  Perception::GameControlCalls().examinationPartner.Bind(
      [&](const eGameEntity* entity) -> eGameEntity* { return entity == unit_.Get() ? examiner.Get() : nullptr; });
  // The negated Or and the examine rule give 50 each.
  EXPECT_FLOAT_EQ(Rate(mixed, near, 500.0f), 100.0f);
  // A profile without rules gives nothing.
  EXPECT_FLOAT_EQ(eProfile().GetRate(*observer_, *unit_, near, 500.0f), 0.0f);
}

TEST_F(UnmaskRules, ExamineAndSkinAskTheirOwners) {
  // The checks below address the rules by their place here, from 0 for the bare Examine to 7 for
  // the Item. Speed 0 fails for a standing unit, so the speed must be above the limit and not just
  // equal to it.
  LoadFile(R"({unmasking {Profile "asks"
      {Rule {Examine}} {Rule {Examine "officer"}} {Rule {Examine "officer medic"}} {Rule {Skin ""}}
      {Rule {Skin "enemy"}} {Rule {Speed 0}} {Rule {Pose ""}} {Rule {Item ""}}}})");
  const eProfile& profile = *Actor::Unmask::FindProfile("asks");
  // Bound to the plain actor; the human further down needs a lambda of its own.
  auto matches = [&](size_t rule) { return profile.rules[rule].term->Matches(*observer_, *unit_); };
  // Unbound: nobody is examined, nobody has a skin; a standing unit is not
  // moving; without a state machine or an inventory there is no pose or
  // item.
  for (size_t rule = 0; rule < profile.rules.size(); ++rule) EXPECT_FALSE(matches(rule)) << rule;

  // Tagged as an officer and nothing else, which separates the three Examine rules.
  tRef<eActor> partner = NewActor(Vec3(0, 0, 0));
  eTags officer;
  officer.FromString("officer", ' ');
  partner->SetTags(officer);
  // Whichever side of the pair the unit is on, the other party counts.
  Perception::GameControlCalls().examinationPartner.Bind(
      [&](const eGameEntity* entity) -> eGameEntity* { return entity == unit_.Get() ? partner.Get() : nullptr; });
  EXPECT_TRUE(matches(0));
  EXPECT_TRUE(matches(1));
  // One of the two tags is missing, so a term with several tags needs them all.
  EXPECT_FALSE(matches(2));

  // A human's skin names a description whose prototype's tags count.
  Write("entity/disguise.def", R"({game_entity {Tag "enemy"}})");
  // The description was written after the last mount, so the folder is mounted again before the
  // descriptions are read from it.
  IO::Repository::Clear();
  IO::MountResources("", -1);
  Entity::Raw::Init();
  // The binding answers for whatever entity it is asked about, including the unit. The failure
  // that follows therefore comes from the term's own test for a human, not from a missing skin.
  Perception::HumanCalls().skinDescription.Bind([](const eGameEntity*) { return std::string("disguise"); });
  EXPECT_FALSE(matches(4)) << "not a human";
  const tRef<eActor> human(new eTestHuman(), kAdoptRef);
  human->SetState(eEntity::StatePrototype, false);
  auto humanMatches = [&](size_t rule) { return profile.rules[rule].term->Matches(*observer_, *human); };
  EXPECT_TRUE(humanMatches(3));
  EXPECT_TRUE(humanMatches(4));
  // No description has this name, and so even rule 3, which held for "disguise", now fails.
  Perception::HumanCalls().skinDescription.Bind([](const eGameEntity*) { return std::string("nothing"); });
  EXPECT_FALSE(humanMatches(3));
  // This test is the one in its class that loads descriptions, so it drops them itself.
  Entity::Raw::eDescs::Clear(true);
}

// Each text breaks the grammar in one place, and loading it goes the same way as in the game, so
// the message must carry both the reason and the path of the file.
TEST_F(UnmaskRules, ABadFileIsAFatalErrorNamingFileAndLine) {
  struct eCase {
    const char* name;
    const char* text;
    const char* message;
  };
  // A rule is one term followed by parameters such as Range, which is why a second term after True
  // is refused as a foreign token. A block left out and a value left out are told apart by what
  // the reader expected at that point.
  const eCase cases[] = {
      {"a profile holding a foreign block", R"({unmasking {Profile "a" {Vision "b"}}})", "unexpected token"},
      {"a foreign block outside", R"({unmasking {Rule {True}}})", "unexpected token"},
      {"a foreign rule parameter", R"({unmasking {Profile "a" {Rule {True} {Speed 3}}}})", "unexpected token"},
      {"a foreign term", R"({unmasking {Profile "a" {Rule {Instant 3}}}})", "unexpected token"},
      {"Not twice", R"({unmasking {Profile "a" {Rule {Not Not True}}}})", "unexpected token"},
      {"Not around a term block", R"({unmasking {Profile "a" {Rule {Not {Or}}}}})", "unexpected token"},
      {"a rule without a term", R"({unmasking {Profile "a" {Rule}}})", "Block start expected!"},
      {"a range of one number", R"({unmasking {Profile "a" {Rule {True} {Range 1}}}})", "Number expected!"},
      {"a skin without tags", R"({unmasking {Profile "a" {Rule {Skin}}}})", "String expected!"},
      {"a profile without a name", R"({unmasking {Profile {Rule {True}}}})", "String expected!"},
      {"another signature", R"({vision {Profile "a"}})", "File signature mismatch"},
  };
  for (const eCase& c : cases) {
    const std::string message = CoreTests::RaisedMessage([&] { LoadFile(c.text); });
    // Looks for a part of the message, as the text around it differs from case to case.
    EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    EXPECT_NE(message.find("/set/unmasking.set"), std::string::npos) << c.name << ": " << message;
    // Empties the list between cases, so that a profile stored before an error can't carry over
    // into the next file.
    Actor::Unmask::Clear();
  }
}

TEST_F(UnmaskRules, TermsNestedTooDeeplyAreRefused) {
  std::string nested;
  // Each turn opens one more level, giving 70 against a limit of 64. The closing braces below
  // balance them, so the depth is what gets reported.
  for (int i = 0; i < 70; ++i) nested += "{And ";
  nested += std::string(70, '}');
  const std::string message =
      CoreTests::RaisedMessage([&] { LoadFile(R"({unmasking {Profile "a" {Rule )" + nested + "}}}"); });
  EXPECT_NE(message.find("nested deeper than 64"), std::string::npos) << message;
}

// The values are in seconds. The sensor adds them to the current time in milliseconds, so a human
// noticed at 10000 is shown until 12000 and a vehicle until 15000.
TEST(UnmaskBindings, TheRevealTimesAreConsoleVariables) {
  EXPECT_EQ(Actor::Unmask::g_revealTimeHuman.GetFloat(), 2.0f);
  EXPECT_EQ(Actor::Unmask::g_revealTimeVehicle.GetFloat(), 5.0f);
}

}  // namespace

}  // namespace UnmaskTests

namespace UnmaskTests {

namespace {

// A service entry that nothing has bound is listed in the report under its name, so a name's
// absence shows that the entry is bound. The test shares its suite name with the one on the reveal
// times, and googletest then requires both to use the same fixture class, here the plain one.
TEST(UnmaskBindings, TheStandInReportNamesNeitherTheRulesNorTheStores) {
  std::string report;
  // The line break keeps the end of one group's text and the start of the next from joining into a
  // name.
  for (const Core::eServiceGroup* group : Core::ReportedGroups()) report += Core::DescribeStandIns(*group) + "\n";
  // These are the names as the report spells them, compared as text: an entry renamed there would
  // pass this test unnoticed unless it is renamed here too.
  for (const char* name : {"Actor::Unmask::LoadRules", "Actor::Unmask::ReleaseRules", "Visibility::InitStore",
                           "Visibility::ReleaseStore", "Visibility::GetPlayerRecord",
                           "Visibility::GetUnmaskProfileNames", "Unmasking::GetProfileNames",
                           "Unmasking::FindProfile"}) {
    EXPECT_EQ(report.find(name), std::string::npos) << name << " in\n" << report;
  }
}

}  // namespace

}  // namespace UnmaskTests
