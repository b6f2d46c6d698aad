#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/value.h"
#include "dda/vector_requests.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "mission/helper_block.h"
#include "mission/mission_command.h"
#include "mission/objects/trigger.h"
#include "mission/objects/triggers.h"
#include "mission/search.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/tests/test_term.h"
#include "mission/threads/thread_executer.h"
#include "mission/threads/thread_statement.h"
#include "platform/counted_ref.h"
#include "scene/play_flag.h"
#include "scene/services.h"
#include "testsupport/io/text_data.h"

namespace {

using Helper::eTrigger;
using Helper::Triggers;
using MissionTests::eTestTerm;

// A command that switches off the trigger whose actions run it.
class eSwitchOff : public Helper::eCommand {
 public:
  const char* GetClassName() const override { return "test_switch_off"; }
  void Process(const Helper::eCommandContext& context) override {
    if (context.trigger) context.trigger->SetState(false);
  }
};

// Play runs, the test commands are bound (with test_switch_off beside them),
// the shared generator is given back as it was, and no trigger is left
// behind.
class TriggerRuns : public testing::Test {
 protected:
  void SetUp() override {
    Scene::SetPlayRunning(true);
    savedRandom_ = Core::g_GameRandom;
    Triggers().Clear();
    eTestTerm::Journal().clear();
    Helper::MissionCommandCalls().createCommand.Bind([](const char* name, int32_t) -> Helper::eCommand* {
      const std::string wanted = name;
      if (wanted == "test_switch_off") return new eSwitchOff;
      if (wanted == "test_log") return new MissionTests::eTestLog;
      return nullptr;
    });
  }
  void TearDown() override {
    Triggers().Clear();
    Triggers().SetPropertyMode(0);
    Core::g_GameRandom = savedRandom_;
    Scene::SetPlayRunning(false);
  }

  // A trigger read from its block in the "triggers" block.
  static eTrigger* Read(const std::string& text) {
    IoTests::eTextReader reader(text);
    DDA::Unpack(Triggers(), *reader);
    reader->Close();
    return Triggers().back();
  }
  static eTestTerm* Term(eTrigger* trigger, size_t index) {
    return static_cast<eTestTerm*>(trigger->GetCondition()[index]);
  }
  // A quant (50 ms unless said), with the triggers' update in it as the
  // scene makes it (the game generator current).
  static void RunQuant(int32_t ms = 50) {
    MissionTests::RunQuant(ms);
    eQuantControl& control = Core::GetQuantControl();
    control.PushState(1);
    Scene::MissionCalls().updateTriggers();
    control.PopState();
  }
  static void RunUntil(int32_t ms) {
    while (Core::GetTime() < ms) RunQuant();
  }
  // A helper block's content, as the scene's reader hands it over.
  static void LoadHelpers(const std::string& content) {
    IoTests::eTextReader reader(content + "}");
    Helper::Load(*reader);
    reader->ExpectBlockEnd();
    reader->Close();
  }
  static std::string Saved() {
    return IoTests::Written([](eSDLWriter& writer) { Helper::Save(writer, Helper::kPartMission); });
  }

  MissionTests::eTestCommands commands_;
  eRandom savedRandom_;
};

constexpr const char* kTwoTriggers =
    "{a {condition {terms {\"1.test\"}}} {actions {test_log {value 1}}}}"
    "{b {condition {terms {\"1.test\"}}} {actions {test_log {value 2}}}}";

TEST_F(TriggerRuns, TheFirstTestFallsAtOnceThenEveryPeriodFromARandomPhase) {
  Read(kTwoTriggers);
  // The seed's first two draws give the phases floor(f x 250) = 70 and 246.
  Core::g_GameRandom.SetSeed(12345);
  const uint32_t draws = Core::g_GameRandom.GetCount();
  std::vector<std::vector<int32_t>> tested(2);
  std::vector<int> checks(2, 0);
  while (Core::GetTime() < 1000) {
    RunQuant(100);
    for (size_t i = 0; i < 2; ++i) {
      if (Term(Triggers()[i], 0)->checks != checks[i]) tested[i].push_back(Core::GetTime());
      checks[i] = Term(Triggers()[i], 0)->checks;
    }
  }
  // Quanta of 100 ms: both at the first quant, then at the first quant at
  // or after 100 + phase + k x 250 (170, 420, 670, 920 and 346, 596, 846):
  // the schedule keeps its phase rather than restarting from each test.
  EXPECT_EQ(tested[0], (std::vector<int32_t>{100, 200, 500, 700, 1000}));
  EXPECT_EQ(tested[1], (std::vector<int32_t>{100, 400, 600, 900}));
  // One draw per trigger, at its first test.
  EXPECT_EQ(Core::g_GameRandom.GetCount() - draws, 2u);
}

TEST_F(TriggerRuns, WithoutAutoresetATriggerFiresOnceWithAutoresetItFollowsItsCondition) {
  // An empty condition is true: fired at the first test, and never again.
  Read("{once {actions {test_log {value 1}}}}");
  RunUntil(2000);
  EXPECT_EQ(MissionTests::LoggedTimes(), std::vector<int32_t>{50});
  EXPECT_TRUE(Triggers()[0]->IsOn());
  Triggers().Clear();

  // With autoreset and an empty condition it fires once and stays on.
  MissionTests::CommandLog().clear();
  Read("{always {autoreset} {actions {test_log {value 2}}}}");
  RunUntil(4000);
  EXPECT_EQ(MissionTests::CommandLog().size(), 1u);
  Triggers().Clear();

  // With autoreset and a term: on at true, off (and the terms reset) at
  // false, on again at true.
  MissionTests::CommandLog().clear();
  eTrigger* follow = Read("{follow {autoreset} {condition {terms {\"1.test\"}}} {actions {test_log {value 3}}}}");
  eTestTerm* term = Term(follow, 0);
  RunUntil(4500);
  EXPECT_TRUE(MissionTests::CommandLog().empty());
  term->value = true;
  RunUntil(5000);
  EXPECT_TRUE(follow->IsOn());
  EXPECT_EQ(MissionTests::CommandLog().size(), 1u);
  EXPECT_EQ(term->resets, 0);
  term->value = false;
  RunUntil(5500);
  EXPECT_FALSE(follow->IsOn());
  EXPECT_EQ(term->resets, 1);
  term->value = true;
  RunUntil(6000);
  EXPECT_EQ(MissionTests::CommandLog().size(), 2u);
  EXPECT_EQ(MissionTests::CommandLog()[0].context.trigger, follow);
}

TEST_F(TriggerRuns, TheEditorsOnSwitchRunsNothingAndADisabledTriggerIsLeftAlone) {
  eTrigger* edited = Read("{edited {autoreset} {condition {terms {\"1.test\"}}} {actions {test_log}}}");
  DDA::eValue value;
  value.Set(true);
  ASSERT_TRUE(DDA::Set(*edited, DDA::ePath("on"), value, &typeid(bool)));
  EXPECT_TRUE(edited->IsOn());
  EXPECT_EQ(Term(edited, 0)->resets, 0);
  // The next test finds the condition false: off, and the condition reset,
  // still without running anything.
  RunUntil(500);
  EXPECT_FALSE(edited->IsOn());
  EXPECT_EQ(Term(edited, 0)->resets, 1);
  EXPECT_TRUE(MissionTests::CommandLog().empty());
  Triggers().Clear();

  // Disabled ("#"): not tested, not switched by commands; enabled again it is
  // tested at its schedule.
  eTrigger* disabled = Read("{## off {condition {terms {\"1.test\" {value}}}} {actions {test_log}}}");
  ASSERT_TRUE(disabled->IsDisabled());
  RunUntil(1000);
  disabled->SetState(true);
  EXPECT_FALSE(disabled->IsOn());
  EXPECT_EQ(Term(disabled, 0)->checks, 0);
  Triggers().SetItemEnabled(disabled, true);
  RunUntil(1500);
  EXPECT_TRUE(disabled->IsOn());
  EXPECT_EQ(MissionTests::CommandLog().size(), 1u);
}

// The editor's mission-state view: each trigger shows only its state, and
// switching it there switches the trigger with its effects.
TEST_F(TriggerRuns, InTheStateViewATriggerIsOneSwitchThatRunsItsActions) {
  eTrigger* trigger = Read("{viewed {autoreset} {condition {terms {\"1.test\"}}} {actions {test_log}}}");
  Triggers().SetPropertyMode(1);
  DDA::eListing listing;
  {
    DDA::eRequest request;
    request.mode = DDA::eRequest::List;
    request.listing = &listing;
    trigger->DDA_Handle();
  }
  ASSERT_EQ(listing.size(), 1u);
  listing[0].value.Set(true);
  ASSERT_TRUE(DDA::SetFromEditor(*trigger, listing[0]));
  EXPECT_TRUE(trigger->IsOn());
  EXPECT_EQ(MissionTests::CommandLog().size(), 1u);
  listing[0].value.Set(false);
  ASSERT_TRUE(DDA::SetFromEditor(*trigger, listing[0]));
  EXPECT_FALSE(trigger->IsOn());
  EXPECT_EQ(Term(trigger, 0)->resets, 1);
}

TEST_F(TriggerRuns, ACommandSwitchingOffItsTriggerResetsTheConditionAndALostMissionSwitchesNothing) {
  eTrigger* trigger = Read("{self {condition {terms {\"1.test\" {value}}}} {actions {test_switch_off} {test_log}}}");
  Triggers().Update();
  EXPECT_FALSE(trigger->IsOn());
  // Reset by the command's switch to off, and again once the start returned.
  EXPECT_EQ(Term(trigger, 0)->resets, 2);
  EXPECT_EQ(MissionTests::CommandLog().size(), 1u);  // the actions went on

  // Once the mission is lost no trigger changes state, by test or command.
  commands_.outcome = Helper::kOutcomeLost;
  const size_t logged = MissionTests::CommandLog().size();
  RunUntil(1000);
  trigger->SetState(true);
  EXPECT_FALSE(trigger->IsOn());
  EXPECT_EQ(MissionTests::CommandLog().size(), logged);
}

TEST_F(TriggerRuns, NothingIsTestedWhilePlayDoesNotRunAndTheSceneRunsTheTriggersEveryQuant) {
  eTrigger* trigger = Read("{idle {condition {terms {\"1.test\"}}}}");
  Scene::SetPlayRunning(false);
  Scene::MissionCalls().updateTriggers();
  EXPECT_EQ(Term(trigger, 0)->checks, 0);
  EXPECT_EQ(trigger->GetNextCheck(), 0);
  Scene::SetPlayRunning(true);
  Scene::MissionCalls().updateTriggers();
  EXPECT_EQ(Term(trigger, 0)->checks, 1);
}

// An entity that counts its state updates.
class eCountingEntity : public eGameEntity {
 public:
  void UpdateState() override {
    ++updates;
    eGameEntity::UpdateState();
  }
  int updates = 0;
};

TEST_F(TriggerRuns, TheMissionStartHidesTaggedEntitiesOnceAndStartsTheTermsInOrder) {
  Read("{first {condition {terms {\"1.test\"} {\"2.test\"}}}}");
  Read("{second {condition {terms {\"1.test\"}}}}");
  eTags hiddenTag;
  hiddenTag.FromString("hidden", ' ');
  tRef<eCountingEntity> shown(new eCountingEntity, kAdoptRef);
  tRef<eCountingEntity> hidden(new eCountingEntity, kAdoptRef);
  shown->SetTags(hiddenTag);
  hidden->SetTags(hiddenTag);
  hidden->SetState(eEntity::StateHidden, true);

  eEvent first;
  first.id = Helper::kEventMissionStart;
  eEvent::Send(first);  // the first of the two: nothing
  EXPECT_TRUE(eTestTerm::Journal().empty());
  eEvent second = first;
  second.param = 1;
  eEvent::Send(second);
  EXPECT_TRUE(shown->HasState(eEntity::StateHidden));
  EXPECT_EQ(shown->updates, 1);
  EXPECT_EQ(hidden->updates, 0);
  EXPECT_EQ(eTestTerm::Journal(), (std::vector<std::string>{"start 1", "start 2", "start 1"}));
  EXPECT_EQ(Core::GetQuantControl().GetState(), 0);
  shown->SetTags(eTags());
  hidden->SetTags(eTags());

  // The world torn down: every trigger goes.
  eEvent gone;
  gone.id = Helper::kEventWorldGone;
  eEvent::Send(gone);
  EXPECT_TRUE(Triggers().empty());
}

// Counts every visit and checks the contexts nest.
class eCountingSearch : public Helper::eSearch {
 public:
  void VisitCommand(std::string_view name) override { commands.emplace_back(name); }
  void PushContext(int32_t context) override {
    contexts.push_back(context);
    ++pushes;
  }
  void PopContext() override {
    EXPECT_FALSE(contexts.empty());
    if (!contexts.empty()) contexts.pop_back();
    ++pops;
  }
  std::vector<std::string> commands;
  std::vector<int32_t> contexts;
  int pushes = 0;
  int pops = 0;
};

TEST_F(TriggerRuns, EverySearchWalksEachTriggerAndTheBaseVisitorChangesNothing) {
  Read(kTwoTriggers);
  Read("{empty}");
  const std::string before = Saved();
  Helper::eSearch base;
  Triggers().Search(base);
  EXPECT_EQ(Saved(), before);

  eCountingSearch counting;
  Triggers().Search(counting);
  EXPECT_EQ(counting.pushes, counting.pops);
  EXPECT_EQ(counting.pushes, 6);  // a command and a term context per trigger
  EXPECT_TRUE(counting.contexts.empty());
  // The kinds of the terms and commands, among the statements' own.
  std::vector<std::string> kinds;
  for (const std::string& name : counting.commands) {
    if (name == "test" || name == "test_log") kinds.push_back(name);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"test", "test_log", "test", "test_log"}));
}

TEST_F(TriggerRuns, TheTriggersBlockKeepsNamesMarksAndPropertiesAndSavesTheSameTextTwice) {
  LoadHelpers(
      "{triggers {\"Alarm\" {autoreset} {condition {type 1} {terms {\"1.test\"} {\"2.test\"}}}"
      " {actions {test_log {value 4}}}} {## Spare {on}} {\"3\"}}");
  ASSERT_EQ(Triggers().size(), 3u);
  eTrigger* alarm = Triggers().Find(eTag("ALARM"));
  ASSERT_NE(alarm, nullptr);
  EXPECT_TRUE(alarm->IsAutoreset());
  EXPECT_EQ(alarm->GetCondition().GetType(), Helper::eCondition::TypeAny);
  EXPECT_EQ(alarm->GetCondition().GetExpression(), "1 | 2");
  EXPECT_EQ(alarm->GetActions().Size(), 1u);
  eTrigger* spare = Triggers().Find(eTag("spare"));
  ASSERT_NE(spare, nullptr);
  EXPECT_TRUE(spare->IsDisabled());
  EXPECT_TRUE(spare->IsOn());
  EXPECT_EQ(Triggers().Find(eTag("missing")), nullptr);

  const std::string saved = Saved();
  EXPECT_NE(saved.find("{## spare"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("disabled"), std::string::npos) << saved;
  EXPECT_EQ(Saved(), saved);
  // Read back into an empty collection, it writes the same text.
  Triggers().Clear();
  LoadHelpers(saved);
  EXPECT_EQ(Saved(), saved);

  // An empty collection writes nothing.
  Triggers().Clear();
  EXPECT_EQ(Saved(), "");
}

// The editor may delete a trigger while play runs: the threads its actions
// started end with it (they stood on its freed statements), and the threads
// of other triggers go on.
TEST_F(TriggerRuns, DeletingATriggerDuringPlayEndsItsThreadsOnly) {
  Read("{doomed {actions {delay {time 1}} {test_log {value 1}}}}");
  Read("{kept {actions {delay {time 1}} {test_log {value 2}}}}");
  RunQuant();
  ASSERT_EQ(Helper::Thread::Manager().Executers().size(), 2u);

  DDA::ePath path;
  path.Push("doomed", -1);
  path.SetGroup(false);
  ASSERT_TRUE(DDA::DeleteVectorItem(Triggers(), path));
  ASSERT_EQ(Triggers().size(), 1u);
  // Stepping a thread of the deleted trigger would read its freed actions.
  EXPECT_EQ(Helper::Thread::Manager().Executers().size(), 1u);
  EXPECT_EQ(Helper::Thread::Manager().Executers()[0]->trigger, Triggers()[0]);

  RunUntil(2000);
  ASSERT_EQ(MissionTests::CommandLog().size(), 1u);
  EXPECT_EQ(MissionTests::CommandLog()[0].context.trigger, Triggers()[0]);
  EXPECT_TRUE(Helper::Thread::Manager().Executers().empty());
}

}  // namespace
