// Talk situations and the talk scanner: the situation files (name order,
// priorities, their errors), the condition kinds on doubles of the seen
// lists, components, brain states and health, and the scanner's times:
// the first talk, the pause after a phrase, immediate situations against
// the idle event, cooldowns of events and situations, the kills that make
// a unit brag, and talkers with more situations than a machine word.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/brain_state.h"
#include "actor/components.h"
#include "actor/services.h"
#include "actor/talk.h"
#include "actor/talk_extender.h"
#include "actor/talk_situations.h"
#include "actor/talk_table.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "actor/vitality_extender.h"
#include "core/game_time.h"
#include "core/random.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace TalkSituationTests {

namespace {

using Actor::eTalkExtender;
using Actor::eTalkScanner;
using ActorTests::eFakeWorld;

// Ends in a slash because callers append a folder or file name straight to it.
std::string SituationData() { return std::string(KESTRAND_TEST_DATA) + "/talk/"; }

// Parses one situation without adding it to a talker's list. The name matters beyond labelling: it
// is the phrase a unit says when the situation is chosen.
std::unique_ptr<Actor::eTalkSituation> Situation(const std::string& text, const std::string& name = "s") {
  IoTests::eTextReader reader(text);
  return Actor::ReadTalkSituation(*reader, name);
}

// The talk table, the situation lists and the bound calls outlive a single test, so the
// constructor fills them and the destructor clears the lists, the vehicle target reader and the
// mounted files.
class TalkSituations : public testing::Test {
 protected:
  // The files have to be mounted before the two loads read them. The clock starts at 10000, the
  // base of the time ranges in the tests below.
  TalkSituations() {
    IO::Repository::Mount(SituationData() + "talk.set", "resource/set/talk.set");
    IO::Repository::MountFolder(SituationData() + "german/", "resource/set/talk/german/");
    Actor::LoadTalkTable();
    Actor::LoadTalkSituations();
    Actor::HumanCalls().breedVoice.Bind([](const eActor*) { return eTag("german"); });
    // Reads the fixture's list at each call, so a test can change what is in sight between two
    // checks of the same condition.
    Actor::SensorCalls().seenLists.Bind([this](const eResource*) { return seen_; });
    Actor::SensorCalls().isDummy.Bind([](const eResource*) { return false; });
    world_.SetTime(10000);
  }
  // Runs before the members are destroyed, so the world and the actors still exist while the
  // shared lists are cleared.
  ~TalkSituations() override {
    Actor::ClearTalkTable();
    Actor::ClearTalkSituations();
    Actor::SetVehicleTargetReader(nullptr);
    IO::Repository::Remove(eResourceName("/set/talk.set"));
    IO::Repository::Remove(eResourceName("/set/talk/"));
  }

  // A human of the talker who may talk, with health, a sensor and a talk
  // extender refreshed now.
  tRef<eActor> Soldier(const char* talker = "German") {
    tRef<eActor> soldier = world_.NewHuman();
    eTags tags;
    tags.FromString("human", ' ');
    soldier->SetTags(tags);
    soldier->SetTaggedFlag(eTag("talk"), true);
    soldier->SetActorState(eActor::StateOperatable, true);
    world_.GiveSensor(*soldier);
    soldier->GetOrCreateExtender(eTag("vitality"));
    // The talker picks the situation list: "many" gets the list added under that tag although the
    // bound voice is still "german".
    IoTests::eTextReader reader("{talker \"" + std::string(talker) + "\"}");
    soldier->GetOrCreateExtender(eTag("talk"))->LoadBlocks(*reader);
    // Comes last, when the tags, flags and talker are set. It draws the bravado and starts the
    // scanner's times: at 10000 the first talk falls between 13000 and 17000.
    soldier->SendExtenderEvent(Entity::eExtender::EventRefresh);
    return soldier;
  }
  static eTalkExtender& TalkOf(const eActor& actor) { return *eTalkExtender::Of(&actor); }
  // Takes health points, not a fraction, and writes them directly without any damage event. 40
  // points are enough for {health_level 0.5} to hold.
  static void SetHealth(const eActor& actor, float value) {
    Actor::eVitalityExtender::Of(&actor)->HealthRecord().hcurrent = value;
  }
  // A unit in sight with the tags.
  void See(const char* tags, bool enemy, int count = 1) {
    for (int i = 0; i < count; ++i) {
      tRef<eActor> unit = world_.NewActor();
      eTags list;
      list.FromString(tags, ' ');
      unit->SetTags(list);
      // The first field says whether the unit is seen at this moment, the last whether it is an
      // enemy.
      seen_.push_back({true, unit.Get(), enemy});
      // The seen list only has a bare pointer; this reference keeps the unit alive, even after a
      // test clears seen_.
      units_.push_back(unit);
    }
  }
  // Quanta of 100 ms up to the time; the phrases said on the way with
  // their times.
  struct eSaid {
    int32_t time;
    std::string phrase;
  };
  // Advances before each quantum, so the last one can pass the limit by less than 100 ms: from
  // 10000 with a limit of 10250 the quanta fall at 10100, 10200 and 10300. The journal is cleared
  // every time, so entries from before the call are lost as well.
  std::vector<eSaid> RunUntil(const eActor& actor, int32_t until) {
    std::vector<eSaid> said;
    while (Core::GetTime() < until) {
      world_.Advance(100);
      world_.ClearJournal();
      const_cast<eActor&>(actor).SendExtenderEvent(Entity::eExtender::EventQuant);
      // "Actor::SayPhrase " is 17 characters long, so the cut leaves the bare phrase.
      for (const std::string& entry : world_.Journal({"Actor::SayPhrase "}))
        said.push_back({Core::GetTime(), entry.substr(17)});
    }
    return said;
  }
  // Whole entries since the journal was last cleared, with the call's name still in front of the
  // phrase.
  std::vector<std::string> Said() const { return world_.Journal({"Actor::SayPhrase"}); }

  // Declared first and so destroyed last: the actors held in units_ are released while their world
  // still exists.
  eFakeWorld world_;
  std::vector<Actor::Sensor::eSeenUnit> seen_;
  std::vector<tRef<eActor>> units_;
};

TEST_F(TalkSituations, FilesLoadInNameOrderAndSortByPriority) {
  const Actor::eTalkSituations* list = Actor::FindTalkSituations(eTag("german"));
  ASSERT_NE(list, nullptr);
  std::vector<std::string> names;
  for (const auto& situation : *list) names.push_back(situation->name);
  // By name a_low_health would come first; its priority moves it to the end. Later checks rely on
  // it being the last entry.
  EXPECT_EQ(names, (std::vector<std::string>{"b_always", "c_calm", "a_low_health"}));
  const Actor::eTalkSituation& low = *list->back();
  EXPECT_TRUE(low.immediate);
  // The cooldown in seconds and its spread: 20 +- 10 gives 10 to 30 s.
  EXPECT_EQ(low.timeout[0], 20.0f);
  EXPECT_EQ(low.timeout[1], 10.0f);
  EXPECT_EQ(Actor::FindTalkSituations(eTag("english")), nullptr);
}

TEST_F(TalkSituations, FileErrors) {
  const struct {
    const char* folder;
    const char* message;
  } cases[] = {
      {"none", "Condition must be defined"},
      {"twice", "Condition already defined"},
      {"unknown", "unknown talk situation condition"},
      {"word", "unexpected token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    IO::Repository::MountFolder(SituationData() + "errors/" + c.folder + "/", "resource/set/talk/");
    const std::string message = CoreTests::RaisedMessage([] { Actor::LoadTalkSituations(); });
    // A result of 0 from rfind with start 0 means that the message begins with the expected text;
    // what follows it is free.
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    EXPECT_NE(message.find("(eactortalkscanner, "), std::string::npos) << message;
    // Takes away this case's file only, so that the next case raises its own error and not this
    // one again.
    IO::Repository::Remove(eResourceName("/set/talk/s.set"));
  }
}

TEST_F(TalkSituations, SeenAndEnemyRatio) {
  const tRef<eActor> soldier = Soldier();
  const auto twoTanks = Situation("{Condition {seen enemy tank 2}}");
  // Word order counts: once a kind is read, a following "enemy" is taken as the kind, and no unit
  // here has that tag.
  const auto tankEnemy = Situation("{Condition {seen tank enemy}}");
  const auto ratio = Situation("{Condition {enemy_ratio 2}}");
  const auto empty = Situation("{Condition}");
  EXPECT_TRUE(empty->Holds(*soldier)) << "an empty condition always holds";
  See("tank vehicle", true);
  See("tank vehicle", false);
  EXPECT_FALSE(twoTanks->Holds(*soldier)) << "one enemy tank and an ally's";
  See("tank vehicle", true);
  EXPECT_TRUE(twoTanks->Holds(*soldier));
  EXPECT_FALSE(tankEnemy->Holds(*soldier)) << "\"enemy\" replaced the kind";
  seen_.clear();
  See("human", true, 4);
  See("human", false);
  // Must be ignored: counted as a fifth enemy it would give 5 / 2 = 2.5, and the ratio would hold.
  seen_.push_back({false, units_.front().Get(), true});
  EXPECT_FALSE(ratio->Holds(*soldier)) << "4 / (1 + 1) is not above 2; a unit not seen now counts nothing";
  See("human", true);
  EXPECT_TRUE(ratio->Holds(*soldier)) << "5 / (1 + 1)";
  // Needs no undoing, since the constructor binds the false answer again for each test.
  Actor::SensorCalls().isDummy.Bind([](const eResource*) { return true; });
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)twoTanks->Holds(*soldier); }),
            "Seen units can be checked if sensor is not dummy");
}

TEST_F(TalkSituations, HealthBrokenComponentsAndAction) {
  const tRef<eActor> soldier = Soldier();
  const auto hurt = Situation("{Condition {health_level 0.5}}");
  // Written with a capital on purpose: it has to match the component "engine" below.
  const auto broken = Situation("{Condition {broken \"Engine\"}}");
  const auto action = Situation("{Condition {in_action}}");
  // The outer condition must hold together with at least one child. At 40 health it still fails
  // until the battle state makes {in_action} true.
  const auto nested = Situation("{Condition {health_level 0.5 {broken \"engine\"} {in_action}}}");
  EXPECT_FALSE(hurt->Holds(*soldier));
  SetHealth(*soldier, 40.0f);
  EXPECT_TRUE(hurt->Holds(*soldier));
  EXPECT_FALSE(nested->Holds(*soldier)) << "itself and one of its children";

  const tRef<eActor> tank = ActorTests::Spawn(*ActorTests::ReadDescription("{actor {Component \"engine\"}}"));
  EXPECT_FALSE(broken->Holds(*tank));
  tank->GetComponents()[0].state = Actor::ComponentBroken;
  EXPECT_TRUE(broken->Holds(*tank));
  // The tank was given no vitality extender, and the check is then fatal instead of simply false.
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)hurt->Holds(*tank); }),
            "Health level can be checked only for vitality entities");

  EXPECT_FALSE(action->Holds(*soldier)) << "no brain state";
  auto root = std::make_unique<Actor::eBrainState>();
  Actor::eBrainState* fight = root->AddSubState(std::make_unique<Actor::eBrainState>());
  fight->Tags().push_back(eTag("battle"));
  // The brain takes over the whole tree. The pointer to the battle state stays good, because
  // moving the owner does not move the state itself.
  soldier->GetBrain()->SetState(std::move(root));
  EXPECT_FALSE(action->Holds(*soldier)) << "the battle state is not active";
  soldier->GetBrain()->GetRootState()->EnterSubState(fight);
  EXPECT_TRUE(action->Holds(*soldier));
  EXPECT_TRUE(nested->Holds(*soldier));

  eTags vehicle;
  vehicle.FromString("vehicle", ' ');
  // The vehicle tag makes {in_action} ask the vehicle target reader instead of looking for an
  // active battle state.
  tank->SetTags(vehicle);
  tank->SetBrain(tRef<Actor::eBrain>(new Actor::eBrain(), kAdoptRef));
  EXPECT_FALSE(action->Holds(*tank)) << "no vehicle brain";
  const Actor::eVehicleTargetReader previous =
      Actor::SetVehicleTargetReader([](const Actor::eBrain&) { return true; });
  EXPECT_TRUE(action->Holds(*tank));
  Actor::SetVehicleTargetReader(previous);
  EXPECT_FALSE(action->Holds(*tank)) << "the vehicle brain's reader: a plain brain holds no targets";
}

TEST_F(TalkSituations, TheFirstTalkAndASituationsTimeout) {
  for (uint32_t seed : {1u, 99u, 12345u}) {
    SCOPED_TRACE(seed);
    // The previous seed's run moved the clock on, and the ranges below count from 10000.
    world_.SetTime(10000);
    // Has to precede Soldier(), whose refresh already draws the first talk and the bravado.
    Core::g_InterfaceRandom = eRandom(seed, 0);
    const tRef<eActor> soldier = Soldier();
    const eTalkScanner& scanner = TalkOf(*soldier).GetScanner();
    const int32_t first = scanner.GetNextTalk();
    EXPECT_GE(first, 13000);
    EXPECT_LE(first, 17000);
    const int32_t bravado = scanner.GetBravado();
    EXPECT_TRUE(bravado >= 3 && bravado <= 5) << bravado;
    SetHealth(*soldier, 20.0f);
    // Running one quantum at a time stops at the first phrase. The latest one is due at 17000 +
    // 1500 = 18500, inside the limit of 20000.
    std::vector<eSaid> said;
    while (said.empty() && Core::GetTime() < 20000) said = RunUntil(*soldier, Core::GetTime() + 100);
    ASSERT_EQ(said.size(), 1u);
    // An immediate situation is said at the first check after the start's
    // silence.
    EXPECT_EQ(said[0].phrase, "a_low_health");
    EXPECT_GE(said[0].time, first);
    EXPECT_LE(said[0].time, first + 1500);
    // Its own cooldown, 20 +- 10 s, keeps it back after that.
    const int32_t back = scanner.GetSituationNext().back() - said[0].time;
    // The last entry belongs to a_low_health, which the priorities sort to the end.
    EXPECT_GE(back, 10000);
    EXPECT_LE(back, 30000);
    EXPECT_FALSE(scanner.GetConditionMask().empty());
  }
}

TEST_F(TalkSituations, APauseOfThreeToFiveSecondsFollowsEveryPhrase) {
  const tRef<eActor> soldier = Soldier();
  const eTalkScanner& scanner = TalkOf(*soldier).GetScanner();
  world_.SetTime(scanner.GetNextTalk());
  for (int i = 0; i < 6; ++i) {
    const int32_t now = Core::GetTime();
    Actor::RaiseTalkEvent(soldier.Get(), {22, 0});
    ASSERT_EQ(Said().back(), "Actor::SayPhrase inventory full") << i;
    const int32_t pause = scanner.GetNextTalk() - now;
    EXPECT_GE(pause, 3000);
    EXPECT_LE(pause, 5000);
    // With no cooldown on the event, the silence checked next can only come from the scanner's
    // pause.
    EXPECT_EQ(scanner.GetEventNext()[22], now) << "no cooldown of its own";
    world_.ClearJournal();
    // One millisecond early is still silent; the exact time, set at the end of the loop, lets the
    // next round speak.
    world_.SetTime(scanner.GetNextTalk() - 1);
    Actor::RaiseTalkEvent(soldier.Get(), {22, 0});
    EXPECT_TRUE(Said().empty()) << "silent during the pause";
    world_.SetTime(scanner.GetNextTalk());
  }
}

TEST_F(TalkSituations, OtherSituationsWaitForTheIdleEvent) {
  const tRef<eActor> soldier = Soldier();
  const int32_t idle = TalkOf(*soldier).GetNextIdle();
  EXPECT_GE(idle, 10000 + 15000);
  EXPECT_LE(idle, 10000 + 45000);
  // The extra 100 ms take in the first quantum at or after the idle time, which need not be a
  // multiple of 100.
  const std::vector<eSaid> said = RunUntil(*soldier, idle + 100);
  ASSERT_EQ(said.size(), 1u) << "only at the idle event";
  EXPECT_EQ(said[0].phrase, "b_always");
  EXPECT_GE(said[0].time, idle);
  EXPECT_LE(said[0].time, idle + 100);
}

TEST_F(TalkSituations, TheFifthKillBrags) {
  // A start whose bravado is 4.
  tRef<eActor> soldier;
  // Bravado is drawn from 3 to 5 on refresh, so seeds are tried until one gives 4. The null test
  // covers the first pass, when there is no soldier yet.
  for (uint32_t seed = 1; !soldier || TalkOf(*soldier).GetScanner().GetBravado() != 4; ++seed) {
    Core::g_InterfaceRandom = eRandom(seed, 0);
    soldier = Soldier();
  }
  eTalkScanner& scanner = TalkOf(*soldier).GetScanner();
  std::vector<std::string> phrases;
  for (int kill = 0; kill < 5; ++kill) {
    // Ten seconds outlast both the opening silence of up to 7 s and the pause of up to 5 s, so no
    // kill goes unspoken.
    world_.Advance(10000);
    world_.ClearJournal();
    Actor::RaiseTalkEvent(soldier.Get(), {23, 0});
    for (const std::string& entry : world_.Journal({"Actor::SayPhrase "})) phrases.push_back(entry.substr(17));
  }
  EXPECT_EQ(phrases, (std::vector<std::string>{"kill enemy", "kill enemy", "kill enemy", "kill enemy", "i am rambo"}));
  EXPECT_GE(scanner.GetBravado(), 3) << "drawn again";
  EXPECT_EQ(CoreTests::FatalMessage([&] { scanner.HandleEvent(27); }), "Unknown talk event id");
  // Never attached to an actor or refreshed: the id is checked even then.
  eTalkScanner unstarted;
  EXPECT_EQ(CoreTests::FatalMessage([&] { unstarted.HandleEvent(27); }), "Unknown talk event id");
}

TEST_F(TalkSituations, SeventySituationsAllFlag) {
  for (int i = 0; i < 70; ++i) {
    Actor::AddTalkSituation(eTag("many"), Situation("{Condition}", "always " + std::to_string(i)));
  }
  const tRef<eActor> soldier = Soldier("many");
  eTalkScanner& scanner = TalkOf(*soldier).GetScanner();
  world_.SetTime(scanner.GetNextTalk());
  {
    const Actor::eTalkRandomScope scope;
    scanner.Check();
  }
  // One flag per situation; a single 64-bit word would have no room for numbers 64 to 69.
  ASSERT_EQ(scanner.GetConditionMask().size(), 70u);
  EXPECT_EQ(std::count(scanner.GetConditionMask().begin(), scanner.GetConditionMask().end(), true), 70);
  EXPECT_TRUE(Said().empty()) << "none of them is immediate";
  scanner.SaySituation(true);
  // With all 70 flagged, the first in the list is said.
  EXPECT_EQ(Said(), (std::vector<std::string>{"Actor::SayPhrase always 0"}));
  // The mission's lists go before its last actors: the scanner finds none.
  Actor::ClearTalkSituations();
  world_.ClearJournal();
  // Moves past the pause after "always 0", so the silence below comes from the missing list and
  // not from the pause.
  world_.SetTime(scanner.GetNextTalk());
  scanner.Check();
  scanner.SaySituation(true);
  EXPECT_EQ(scanner.GetSituations(), nullptr);
  EXPECT_TRUE(Said().empty());
}

}  // namespace

}  // namespace TalkSituationTests
