/*
 * Drives the manager that clears away surplus corpses and other entities. Loaded text defines
 * groups, Register sorts an entity into a group's list, and a pass run by the after-quant event
 * moves what exceeds the group's limit to a pending list with a due time. Once due, an entity is
 * faded or marked for removal, unless it has been looted or picked up, which puts it back in its
 * list. The manager is a single shared object, so the fixture empties it around each test and
 * controls the clock, random numbers and scene answers it depends on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/service.h"
#include "core/tags.h"
#include "entity/class_registry.h"
#include "entity/game_entity/entity_manager.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/services.h"
#include "entity/extenders/stuff_extender.h"
#include "entity/tests/entity_test_support.h"
#include "io/repository.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/game_folder.h"
#include "testsupport/io/text_data.h"

namespace {

using Entity::eManager;

// Stands in for an actor by its kind bits alone, which is enough for the manager to class it as 3
// instead of the 1 of a plain game entity.
class eCorpseTestActor : public eGameEntity {
 public:
  eCorpseTestActor() { SetKind(KindGameEntity | KindActor); }
};
// kAdoptRef lets the reference take over the count the new object starts with, so it is not
// counted twice.
tRef<eEntity> CreateCorpseTestActor() { return tRef<eEntity>(new eCorpseTestActor(), kAdoptRef); }
// Registered while the program's globals are set up, so the class name is known before a test
// parses "{corpse_test_actor}".
const Entity::eClassRegistration g_corpseTestActorClass("corpse_test_actor", &CreateCorpseTestActor);

// The manager as a fresh scene finds it, its neighbours as doubles (dead
// actors, item holders, open exchanges, the scene's state), game time 0 with
// a 20 ms quant and a seeded generator; everything is put back afterwards.
class CorpseManager : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    // Groups and scene settings are cleared by separate calls, and both are needed: dropping the
    // groups is not enough to reset Enabled and CountScale.
    Manager().DropGroups();
    eManager::ClearSettings();
    savedTime_ = Core::GetQuantControl().GetTime();
    savedStep_ = Core::GetQuantControl().GetQuantStep();
    Core::GetQuantControl().SetTime(0);
    Core::GetQuantControl().SetQuantStep(20);
    // The current generator is a global pointer. It is kept here and replaced by a seeded member,
    // so a test can predict the delays with a second generator of the same seed.
    savedRandom_ = Core::g_CurrentRandom;
    random_.SetSeed(1234);
    Core::g_CurrentRandom = &random_;
    // The answers come from the fixture's sets at the moment of the call, so a test changes a
    // corpse's state by inserting or erasing its address. The lambdas hold this, so TearDown has
    // to detach them before the fixture is gone.
    Entity::ActorCalls().isDead.Bind([this](const eGameEntity* actor) { return dead_.count(actor) != 0; });
    Entity::ItemCalls().holdsItem.Bind([this](const eGameEntity* entity) { return holders_.count(entity) != 0; });
    Entity::GameControlCalls().isInExchange.Bind(
        [this](const eGameEntity* entity) { return exchanging_.count(entity) != 0; });
    Entity::SceneCalls().getState.Bind([this] { return sceneState_; });
  }
  void TearDown() override {
    Entity::ActorCalls().isDead.Unbind();
    // The stuff holders answer again, as in the program.
    Entity::ItemCalls().holdsItem.Bind(&Entity::eStuffExtender::HoldsItem);
    Entity::GameControlCalls().isInExchange.Unbind();
    Entity::SceneCalls().getState.Unbind();
    // random_ dies with the fixture, so the global pointer must be back on the old generator
    // before then.
    Core::g_CurrentRandom = savedRandom_;
    Core::GetQuantControl().SetTime(savedTime_);
    Core::GetQuantControl().SetQuantStep(savedStep_);
    Manager().DropGroups();
    eManager::ClearSettings();
    IoTests::GameFolderTest::TearDown();
  }

  static eManager& Manager() { return eManager::Get(); }

  // Settings the text does not mention keep their value, so a test can load its groups first and
  // send "{Enabled}" or a new CountScale later.
  static void Configure(const std::string& text) {
    IoTests::eTextReader reader(text);
    Manager().Load(*reader);
  }

  // A game entity of the description name; actors are of the actor kind.
  tRef<eGameEntity> Make(const std::string& name, bool actor = true) {
    tRef<eGameEntity> entity = EntityTests::ParseGameEntity(actor ? "{corpse_test_actor}" : "{game_entity}");
    // Groups match on the description name, so it has to be set before the entity is registered.
    entity->SetDescName(name);
    // Holding a reference keeps the entity alive to the end of the test, even after the manager
    // has marked it for removal. Its address in the sets below therefore stays its own.
    made_.push_back(entity);
    return entity;
  }

  // One quant at the game time: event 1023 as the quant control sends it.
  static void QuantAt(int32_t time) {
    // The time is set before the event goes out, because the manager compares the current game
    // time with its next run and with the due times.
    Core::GetQuantControl().SetTime(time);
    eEvent event;
    event.id = eQuantControl::kEventAfterQuant;
    eEvent::Send(event);
  }

  // Lists run parallel to the groups: index 0 is the first group of the configured text. The index
  // is not checked, so the group must exist.
  static size_t Listed(int32_t group) { return Manager().GetGroupLists()[group].size(); }
  static bool IsListed(int32_t group, const eEntity* entity) {
    for (const auto& link : Manager().GetGroupLists()[group]) {
      if (link.Get() == entity) return true;
    }
    return false;
  }
  // Points into the manager's own pending list, so the result should be used before another pass
  // changes that list. Null means that the entity is not pending.
  static const eManager::ePending* PendingOf(const eEntity* entity) {
    for (const auto& record : Manager().GetPending()) {
      if (record.entity.Get() == entity) return &record;
    }
    return nullptr;
  }
  // The fog class is packed into the state bits, so it is masked out and shifted down to a plain
  // number.
  static uint32_t FogClassOf(const eEntity& entity) {
    return (entity.GetState() & eEntity::StateFogClassMask) >> eEntity::StateFogClassShift;
  }

  // These three sets are the answers of the neighbour doubles, keyed by entity address. An entity
  // in none of them is alive, holds no items and is in no exchange.
  std::set<const eGameEntity*> dead_;
  std::set<const eGameEntity*> holders_;
  std::set<const eGameEntity*> exchanging_;
  // 1 lets entities be registered. The registration test uses 2 for a scene that is still loading.
  int32_t sceneState_ = 1;
  std::vector<tRef<eGameEntity>> made_;
  eRandom random_;

 private:
  int32_t savedTime_ = 0;
  int32_t savedStep_ = 1;
  eRandom* savedRandom_ = nullptr;
};

TEST_F(CorpseManager, ReadsGroupsInFileOrderAndWarnsOfBuryOncePerGroup) {
  const CoreTests::eWarnings warnings;
  // The texts cover the spellings the reader accepts. Names are brought to lower case with forward
  // slashes, so "Units\Soldier" is stored as units/soldier, and a scale is found whatever its
  // case, as "X0.5" shows.
  Configure(R"({Group "corpses" Actor Dead {Remove Dissolve} {Entity "Units\Soldier"} {Limit 10}})"
            R"({Group Stuff {Remove Bury} {Remove Bury} {Entity "crate"} {Entity "box"}})"
            R"({Group "wrecks" GameEntity {DeadVehicles} {Remove Instant} {Limit -1}})"
            R"({Group "odd" {Remove Limit}} {Enabled} {CountScale "X0.5"})");
  const auto& groups = Manager().GetGroups();
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups[0].name, "corpses");
  // The class is a sum of bits: 1 for a game entity, 2 for an actor, 4 for an item holder and 8
  // for the dead. Actor Dead is 1 + 2 + 8 = 11, and Stuff is 1 + 4 = 5.
  EXPECT_EQ(groups[0].classMask, 11);
  EXPECT_EQ(groups[0].removal, eManager::RemoveDissolve);
  EXPECT_EQ(groups[0].entityNames, std::vector<std::string>{"units/soldier"});
  EXPECT_EQ(groups[0].limit, 10);
  EXPECT_EQ(groups[1].classMask, 5);
  EXPECT_EQ(groups[1].removal, eManager::RemoveBury);
  // Without a Limit key the limit is 0, which makes the whole group surplus. That differs from -1,
  // which means no limit.
  EXPECT_EQ(groups[1].limit, 0);
  EXPECT_EQ(groups[1].entityNames, (std::vector<std::string>{"crate", "box"}));
  EXPECT_EQ(groups[2].flags, eManager::GroupDeadVehicles);
  EXPECT_EQ(groups[2].limit, -1);
  // Another keyword in a removal block leaves the removal as it was.
  EXPECT_EQ(groups[3].removal, eManager::RemoveNone);
  EXPECT_TRUE(Manager().IsEnabled());
  // The scale is kept as an index into the known words, not as a factor: "x0.5" is 1. An unknown
  // word such as "x7" below gives -1.
  EXPECT_EQ(Manager().GetCountScale(), 1);
  EXPECT_EQ(Manager().GetGroupLists().size(), 4u);
  // The stuff group names Bury twice, yet one warning is expected.
  EXPECT_EQ(warnings.Count("Bury removes instantly"), 1u);

  Configure(R"({Enabled 0} {CountScale "x7"})");
  EXPECT_FALSE(Manager().IsEnabled());
  EXPECT_EQ(Manager().GetCountScale(), -1);
}

TEST_F(CorpseManager, AnyOtherWordInAGroupIsUnexpected) {
  // The cases put a wrong word after the group name, after a class word and inside the braces.
  // Enabled is a key beside the groups, so it is refused within one.
  for (const char* text : {R"({Group "a" Limit})", R"({Group "a" Actor soldier})", R"({Group "a" Actor 3})",
                           R"({Group "a" {Enabled}})", R"({Group "a" {Entity "x"} {Bogus}})"}) {
    // A refused text may leave its group half read, so each case starts from none.
    Manager().DropGroups();
    EXPECT_EQ(CoreTests::FatalMessage([&] { Configure(text); }), "unexpected token") << text;
  }
}

TEST_F(CorpseManager, WritesOnlyTheSceneSettingsAndReadsThemBack) {
  const auto written = [] { return IoTests::Written([](eSDLWriter& writer) { Manager().Write(writer, 0); }); };
  // Settings at their defaults write nothing. The same holds for a scale that was not recognised,
  // as the next check shows.
  EXPECT_EQ(written(), "");
  Configure(R"({CountScale "x7"})");
  EXPECT_EQ(written(), "");
  Configure(R"({Group "a" Actor {Entity "s"}} {Enabled} {CountScale "x3"})");
  const std::string text = written();
  // The groups belong to the settings file and must stay out of the scene's text.
  EXPECT_EQ(text.find("Group"), std::string::npos) << text;
  // Without this the values checked below could be left over from the first load instead of coming
  // from the written text.
  eManager::ClearSettings();
  Configure(text);
  EXPECT_TRUE(Manager().IsEnabled());
  EXPECT_EQ(Manager().GetCountScale(), 3);
}

TEST_F(CorpseManager, CountScalesLimits) {
  struct eCase {
    const char* scale;
    int32_t scaled;
  };
  // An odd limit shows the rounding: 11 at x0.5 is 5.5, cut to 5. The word "none" leaves the limit
  // as it is.
  for (const eCase& c :
       {eCase{"x1", 11}, eCase{"x0.5", 5}, eCase{"x2", 22}, eCase{"x3", 33}, eCase{"x5", 55}, eCase{"none", 11}}) {
    Configure(std::string("{CountScale \"") + c.scale + "\"}");
    EXPECT_EQ(Manager().ScaledLimit(11), c.scaled) << c.scale;
  }
}

// A limit too large to scale, such as the largest number written as "no
// limit", stays the largest number: nothing the group holds is removed, and
// the pass never reaches past the group's list.
TEST_F(CorpseManager, ALimitBeyondWhatScalingCanHoldKeepsEveryCorpse) {
  struct eCase {
    const char* limit;
    const char* scale;
    int32_t scaled;
  };
  // The limits sit at the edges of 32 bits. 858993460 x 5 is 4294967300, which would wrap to 4 and
  // cost one of the five corpses. 715827883 x 3 is 2147483649, two above the largest number, while
  // 429496729 x 5 is 2147483645 and still fits, so it is not cut off.
  for (const eCase& c : {eCase{"2147483647", "x2", 2147483647}, eCase{"858993460", "x5", 2147483647},
                         eCase{"715827883", "x3", 2147483647}, eCase{"1073741824", "x2", 2147483647},
                         eCase{"2147483647", "x0.5", 1073741823}, eCase{"429496729", "x5", 2147483645}}) {
    const std::string where = std::string(c.limit) + " " + c.scale;
    Manager().DropGroups();
    eManager::ClearSettings();
    Configure(std::string(R"({Group "dead" Actor Dead {Remove Instant} {Entity "soldier"} {Limit )") + c.limit +
              "}} {Enabled} {CountScale \"" + c.scale + "\"}");
    EXPECT_EQ(Manager().ScaledLimit(Manager().GetGroups()[0].limit), c.scaled) << where;
    std::vector<tRef<eGameEntity>> corpses;
    // Five corpses are one more than the wrapped limit of 4, so such a wrap could show in the
    // list.
    for (int i = 0; i < 5; ++i) {
      corpses.push_back(Make("soldier"));
      dead_.insert(corpses.back().Get());
      eManager::Register(corpses.back().Get());
    }
    QuantAt(0);
    EXPECT_TRUE(Manager().GetPending().empty()) << where;
    EXPECT_EQ(Listed(0), 5u) << where;
  }
  // Limits below zero mean no limit whatever the scale, and scale without
  // wrapping either.
  Configure(R"({CountScale "x5"})");
  // The smallest number is spelt as a subtraction because 2147483648 does not fit an int before
  // the minus is applied. Scaled by 5 it stays at the lower end, while -1 simply becomes -5.
  EXPECT_EQ(Manager().ScaledLimit(-2147483647 - 1), -2147483647 - 1);
  EXPECT_EQ(Manager().ScaledLimit(-1), -5);
}

TEST_F(CorpseManager, ClassifiesByExactClassAndDescriptionName) {
  // Several groups share a name and differ only in class, so a wrong class sends an entity to the
  // wrong index. The nameless group lists no entity and must catch nothing, while the wrecks group
  // takes its members by flag and needs no name.
  Configure(R"({Group "living" Actor {Entity "soldier"}})"
            R"({Group "dead" Actor Dead {Entity "soldier"}})"
            R"({Group "loot" Stuff {Entity "crate"}})"
            R"({Group "props" GameEntity {Entity "crate"}})"
            R"({Group "nameless" Actor})"
            R"({Group "wrecks" {DeadVehicles}})"
            R"({Group "scenery" {Entity "tree"}})");
  const tRef<eGameEntity> soldier = Make("soldier");
  const tRef<eGameEntity> corpse = Make("soldier");
  dead_.insert(corpse.Get());
  const tRef<eGameEntity> officer = Make("officer");
  const tRef<eGameEntity> crate = Make("crate", false);
  const tRef<eGameEntity> lootCrate = Make("crate", false);
  // The two crates are alike but for this: holding items makes the class 5 instead of 1, and so
  // the loot group instead of the props.
  holders_.insert(lootCrate.Get());
  const tRef<eGameEntity> wreck = EntityTests::ParseGameEntity("{game_entity {Props \"vehicle\"}}");
  // The wrecks group wants a vehicle that is also destroyed. The tag is the one difference from
  // the intact vehicle, which belongs to no group.
  eTags destroyed;
  destroyed.Add(eTag("destroyed"));
  wreck->SetTags(destroyed);
  const tRef<eGameEntity> intactVehicle = EntityTests::ParseGameEntity("{game_entity {Props \"vehicle\"}}");
  const tRef<eEntity> tree = EntityTests::ParseEntity("{entity}");
  tree->SetDescName("tree");

  struct eCase {
    const eEntity* entity;
    uint8_t entityClass;
    int32_t group;
  };
  // The officer is an actor like the living soldier, but no group names him, so the answer is -1.
  // The tree is not a game entity, has class 0 and fits the group given without a class. Null is
  // accepted and belongs nowhere.
  for (const eCase& c : {eCase{soldier.Get(), 3, 0}, eCase{corpse.Get(), 11, 1}, eCase{officer.Get(), 3, -1},
                         eCase{lootCrate.Get(), 5, 2}, eCase{crate.Get(), 1, 3}, eCase{wreck.Get(), 1, 5},
                         eCase{intactVehicle.Get(), 1, -1}, eCase{tree.Get(), 0, 6}, eCase{nullptr, 0, -1}}) {
    EXPECT_EQ(eManager::ClassOf(c.entity), c.entityClass) << (c.entity ? c.entity->GetDescName() : "none");
    EXPECT_EQ(Manager().Classify(c.entity), c.group) << (c.entity ? c.entity->GetDescName() : "none");
  }
}

TEST_F(CorpseManager, RegistersOnlyWhenEnabledAndNoSceneIsLoading) {
  Configure(R"({Group "living" Actor {Entity "soldier"}})");
  const tRef<eGameEntity> soldier = Make("soldier");
  eManager::Register(soldier.Get());
  // The manager is off until Enabled is read, so the call leaves the list empty.
  EXPECT_EQ(Listed(0), 0u);
  Configure("{Enabled}");
  sceneState_ = 2;
  eManager::Register(soldier.Get());
  EXPECT_EQ(Listed(0), 0u);
  sceneState_ = 1;
  eManager::Register(soldier.Get());
  // Registering twice must leave one entry, or the entity would use up two places of the limit.
  eManager::Register(soldier.Get());
  EXPECT_EQ(Listed(0), 1u);
}

// The example of the policy: dead soldiers beyond 10 at x0.5 dissolve.
TEST_F(CorpseManager, DeadSoldiersBeyondTheScaledLimitDissolveFiveToNineteenSecondsLater) {
  // 10 at x0.5 gives a working limit of 5, so the first five corpses fit exactly and nothing is
  // due to go.
  Configure(R"({Group "dead" Actor Dead {Remove Dissolve} {Entity "soldier"} {Limit 10}})"
            R"({Enabled} {CountScale "x0.5"})");
  std::vector<tRef<eGameEntity>> corpses;
  for (int i = 0; i < 5; ++i) {
    corpses.push_back(Make("soldier"));
    dead_.insert(corpses.back().Get());
    eManager::Register(corpses.back().Get());
  }
  QuantAt(1000);
  EXPECT_TRUE(Manager().GetPending().empty());
  // The next pass is set 200 ms after the time of this one: 1000 + 200.
  EXPECT_EQ(Manager().GetNextRun(), 1200);

  for (int i = 0; i < 3; ++i) {
    corpses.push_back(Make("soldier"));
    dead_.insert(corpses.back().Get());
    eManager::Register(corpses.back().Get());
  }
  // The pass runs every 200 ms of game time, not every quant.
  QuantAt(1199);
  EXPECT_TRUE(Manager().GetPending().empty());

  // Seeded like the fixture's generator, it repeats the draws of the pass, provided one number is
  // drawn for each corpse in the order they were registered.
  eRandom reference;
  reference.SetSeed(1234);
  QuantAt(1200);
  ASSERT_EQ(Manager().GetPending().size(), 3u);
  // Eight corpses less the limit of five leaves three to go, and those are the ones registered
  // first.
  EXPECT_EQ(Listed(0), 5u);
  for (int i = 0; i < 3; ++i) {
    const eManager::ePending* record = PendingOf(corpses[i].Get());
    ASSERT_NE(record, nullptr) << i;
    // The factor is 1 / 2^24 and brings the draw to a fraction below 1. A fraction of 0.5 gives
    // floor(7.5) = 7, so 12 seconds, and a due time of 1200 + 12000 = 13200.
    const float unit = static_cast<float>(reference.Next()) * (1.0f / 16777216.0f);
    const int32_t seconds = 5 + static_cast<int32_t>(std::floor(15.0f * unit));
    EXPECT_EQ(record->due, 1200 + seconds * 1000) << i;
    EXPECT_GE(seconds, 5);
    EXPECT_LE(seconds, 19);
    // Waiting corpses already have fog class 1, but their opacity is untouched until the delay is
    // over.
    EXPECT_EQ(FogClassOf(*corpses[i]), 1u);
    EXPECT_EQ(corpses[i]->GetOpacity(), 255);
  }
  EXPECT_FALSE(IsListed(0, corpses[0].Get()));
  EXPECT_TRUE(IsListed(0, corpses[3].Get()));

  // Past 19 s every one is due; each pass then fades by the quant step x 0.05.
  QuantAt(1200 + 19000);
  // A step of 20 ms x 0.05 takes 1 off the opacity, from 255 to 254.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(corpses[i]->GetOpacity(), 254) << i;
  // 2540 x 0.05 is 127, so two more passes go from 254 to 127 and then to 0, where the entity is
  // marked for removal.
  Core::GetQuantControl().SetQuantStep(2540);
  QuantAt(1200 + 19200);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(corpses[i]->GetOpacity(), 127) << i;
  QuantAt(1200 + 19400);
  EXPECT_TRUE(Manager().GetPending().empty());
  EXPECT_EQ(Manager().GetRemovedCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(corpses[i]->HasState(eEntity::StateRemoveMode)) << i;
  EXPECT_FALSE(corpses[3]->HasState(eEntity::StateRemoveMode));
}

TEST_F(CorpseManager, ADeadSoldierLeavesTheLivingGroupAndIsCountedOnce) {
  // Both limits are 1, so a soldier counted in both groups would put one of them over its limit.
  Configure(R"({Group "living" Actor {Remove Instant} {Entity "soldier"} {Limit 1}})"
            R"({Group "dead" Actor Dead {Remove Instant} {Entity "soldier"} {Limit 1}} {Enabled})");
  const tRef<eGameEntity> first = Make("soldier");
  const tRef<eGameEntity> second = Make("soldier");
  eManager::Register(first.Get());
  eManager::Register(second.Get());
  dead_.insert(first.Get());
  // Registering again after death is what moves the soldier: the entry in the living list goes and
  // one in the dead list appears.
  eManager::Register(first.Get());
  EXPECT_FALSE(IsListed(0, first.Get()));
  EXPECT_TRUE(IsListed(1, first.Get()));
  EXPECT_EQ(Listed(0), 1u);
  QuantAt(0);
  EXPECT_TRUE(Manager().GetPending().empty());
}

TEST_F(CorpseManager, InstantRemovalRemovesOnceAndOnlyAfterTheDelay) {
  // No limit given: the whole group is excess at the next pass.
  Configure(R"({Group "dead" Actor Dead {Remove Instant} {Entity "soldier"}})"
            R"({Group "kept" Actor Dead {Entity "officer"}} {Enabled})");
  const tRef<eGameEntity> corpse = Make("soldier");
  const tRef<eGameEntity> officer = Make("officer");
  dead_.insert(corpse.Get());
  dead_.insert(officer.Get());
  eManager::Register(corpse.Get());
  eManager::Register(officer.Get());
  QuantAt(0);
  ASSERT_EQ(Manager().GetPending().size(), 1u);
  // Without a removal mode the entity only leaves the list.
  EXPECT_EQ(Listed(1), 0u);
  // The delay is random, so the due time is read from the record and the later times are built on
  // it.
  const int32_t due = Manager().GetPending()[0].due;
  // A pass does run here, as the last one was at 0, and it finds the corpse 1 ms short of its
  // time. The next pass then falls at due - 1 + 200 = due + 199, which is the time used below.
  QuantAt(due - 1);
  EXPECT_FALSE(corpse->HasState(eEntity::StateRemoveMode));
  QuantAt(due + 199);
  EXPECT_TRUE(corpse->HasState(eEntity::StateRemoveMode));
  EXPECT_EQ(Manager().GetRemovedCount(), 1);
  // The entity lives on until the scene frees it: it is not removed again.
  QuantAt(due + 399);
  EXPECT_EQ(Manager().GetRemovedCount(), 1);
  EXPECT_TRUE(Manager().GetPending().empty());
  // Bury removes the same way.
  Configure(R"({Group "buried" Actor Dead {Remove Bury} {Entity "grave"}})");
  const tRef<eGameEntity> grave = Make("grave");
  dead_.insert(grave.Get());
  eManager::Register(grave.Get());
  // The first pass makes the grave pending. 19000 ms later even the longest delay has run out, so
  // the second pass removes it.
  QuantAt(due + 599);
  QuantAt(due + 599 + 19000);
  EXPECT_TRUE(grave->HasState(eEntity::StateRemoveMode));
  EXPECT_EQ(Manager().GetRemovedCount(), 2);
}

TEST_F(CorpseManager, ALootedOrCarriedCorpseIsGivenBackAndListedAgain) {
  Configure(R"({Group "dead" Actor Dead {Remove Dissolve} {Entity "soldier"}} {Enabled})");
  const tRef<eGameEntity> looted = Make("soldier");
  const tRef<eGameEntity> carried = Make("soldier");
  const tRef<eGameEntity> carrier = Make("carrier");
  for (const auto& corpse : {looted, carried}) {
    dead_.insert(corpse.Get());
    eManager::Register(corpse.Get());
  }
  QuantAt(0);
  ASSERT_EQ(Manager().GetPending().size(), 2u);
  // The two corpses are held back for different reasons: one is open in an exchange, the other is
  // linked to a carrier. Either must cancel the removal, even though neither is due yet at 200.
  exchanging_.insert(looted.Get());
  carried->CreateLinker().SetLink(carrier.Get(), Entity::eLinker::LinkCarried);
  QuantAt(200);
  EXPECT_TRUE(Manager().GetPending().empty());
  for (const auto& corpse : {looted, carried}) {
    EXPECT_TRUE(IsListed(0, corpse.Get()));
    EXPECT_EQ(corpse->GetOpacity(), 255);
    // The fog class set while waiting has to go back to the entity's own, or a returned corpse
    // would keep the mark of a pending one.
    EXPECT_EQ(FogClassOf(*corpse), static_cast<uint32_t>(corpse->GetFogClass()));
  }
  // Once the exchange closes it is excess again, with a new delay.
  exchanging_.clear();
  carried->GetLinker().SetLink(nullptr, Entity::eLinker::LinkNone);
  QuantAt(400);
  EXPECT_EQ(Manager().GetPending().size(), 2u);
  // The old due time is not taken up again. A new delay of at least 5 seconds counts from this
  // pass, so 5400 is the earliest.
  EXPECT_GE(Manager().GetPending()[0].due, 400 + 5000);
}

TEST_F(CorpseManager, SceneEventsResetAndReadTheSettingsFile) {
  {
    // A game without the file makes its scenes without a policy.
    const CoreTests::eWarnings warnings;
    Configure(R"({Group "old" Actor {Entity "x"}})");
    eEvent newWorld;
    newWorld.id = eManager::kEventNewWorld;
    // A new world drops the old groups before it looks for the settings file, so none are left
    // when the file is not there.
    eEvent::Send(newWorld);
    EXPECT_TRUE(Manager().GetGroups().empty());
    EXPECT_TRUE(Manager().GetGroupLists().empty());
    EXPECT_EQ(warnings.Count("File not found - /set/entitymanager.set"), 1u);
  }
  Write("set/entitymanager.set", R"({entitymanager {Group "dead" Actor Dead {Entity "soldier"}}})");
  IO::MountResources("", -1);
  // These values differ from the file's, so the checks below tell what was replaced, the group,
  // from what was kept, Enabled and the scale.
  Configure(R"({Group "old" Actor {Entity "x"}} {Enabled} {CountScale "x2"})");
  // Reading the file at game-data start keeps the scene settings.
  Startup::Entities().initManager();
  ASSERT_EQ(Manager().GetGroups().size(), 1u);
  EXPECT_EQ(Manager().GetGroups()[0].name, "dead");
  EXPECT_TRUE(Manager().IsEnabled());
  const tRef<eGameEntity> corpse = Make("soldier");
  dead_.insert(corpse.Get());
  eManager::Register(corpse.Get());
  EXPECT_EQ(Listed(0), 1u);

  eEvent destroying;
  destroying.id = eManager::kEventDestroying;
  eEvent::Send(destroying);
  // The end of a scene resets the settings and empties the lists. The group's list itself is still
  // there to be asked for its size.
  EXPECT_FALSE(Manager().IsEnabled());
  EXPECT_EQ(Manager().GetCountScale(), 0);
  EXPECT_EQ(Listed(0), 0u);

  // Moves the next run to 5200, so that the reset by the new world can be seen. Without that
  // reset, a scene whose clock starts again at 0 would wait until 5200 for its first pass.
  QuantAt(5000);
  EXPECT_EQ(Manager().GetNextRun(), 5200);
  eEvent newWorld;
  newWorld.id = eManager::kEventNewWorld;
  eEvent::Send(newWorld);
  EXPECT_EQ(Manager().GetNextRun(), 0);
  EXPECT_EQ(Manager().GetGroups().size(), 1u);
}

}  // namespace
