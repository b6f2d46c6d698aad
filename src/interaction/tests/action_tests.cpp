/*
 * Tests how action words become actions, which ids they get and which entities they run for. The
 * tests load small tables from text and look either at the ids given or at Marks(), a shared list
 * the test actions append to. An entry such as "loud@0" is the action's text and the table row it
 * ran from.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/class_registry.h"
#include "interaction/action.h"
#include "interaction/rules.h"
#include "interaction/tests/interaction_test_support.h"
#include "testsupport/core/raised_errors.h"

namespace {

using InteractionTests::Marks;
using Strings = std::vector<std::string>;

// An actor kind for the typed actions.
class eTestActor : public eGameEntity {
 public:
  eTestActor() { SetKind(KindGameEntity | KindActor); }
  tRef<eResource> New() const override { return tRef<eResource>(new eTestActor(), kAdoptRef); }
};
tRef<eEntity> CreateTestActor() { return tRef<eEntity>(new eTestActor(), kAdoptRef); }
const Entity::eClassRegistration g_testActorClass("interaction_test_actor", &CreateTestActor);

}  // namespace

// Ties the class to the actor bit its constructor sets. A specialisation cannot stand in the
// unnamed namespace, and it must come before eMarkActor makes use of eActionFor<eTestActor>.
template <>
struct Interaction::tEntityKindOf<eTestActor> {
  static constexpr uint8_t kKind = eEntity::KindActor;
};

namespace {

// "mark_actor": marks "actor" only on an actor.
class eMarkActor : public Interaction::eActionFor<eTestActor> {
 public:
  void ExecuteFor(Interaction::eInfo&, eTestActor&) override { Marks().push_back("actor"); }
};
const Interaction::tActionRegistrar<eMarkActor> g_markActor("mark_actor");
// "do": an action list of its own, as the words that hold actions have.
const Interaction::tActionRegistrar<Interaction::eComplexAction> g_do("do");

class Actions : public InteractionTests::RulesTest {};

TEST_F(Actions, WordsAreFoundInAnyCaseAndAnUnknownOneIsFatal) {
  EXPECT_EQ(CoreTests::FatalMessage([] { (void)Interaction::FindAction("explode"); }), "unknown action 'explode'");
  EXPECT_TRUE(Interaction::IsActionWord("MARK"));
  Load(R"({entities {"generic" {on spawn {MARK "loud"} {Mark "mixed"}} {on "empty"}}})");
  const tRef<eGameEntity> unit = Make("unit");
  RunSlot(*unit, Interaction::EventSpawn);
  Interaction::eInfo(unit.Get()).Raise(eTag("empty"));
  EXPECT_EQ(Marks(), (Strings{"loud@0", "mixed@0"})) << "an empty handler body runs nothing";
}

TEST_F(Actions, IdsRunInDataOrderWithTheTerrainEffectsFirst) {
  // The ids come out as t0 0, t1 1, e0 2, do 3, nested 4 and e2 5. Here hit is read before bullet,
  // so ids follow the text and not the order of the lists in eTerrainEffect.
  Load(R"({entities {"generic" {on spawn {mark "e0"} {do {mark "nested"}}}} {"b" {on "x" {mark "e2"}}}})",
       R"({effects {"fx_grass" {on hit {mark "t0"}} {on bullet {mark "t1"}}}})");
  Strings texts;
  for (size_t id = 0; id < Interaction::ActionCount(); ++id) {
    Interaction::eAction* action = Interaction::GetActionById(static_cast<int>(id));
    auto* mark = dynamic_cast<InteractionTests::eMarkAction*>(action);
    texts.push_back(mark ? mark->text : "do");
    EXPECT_EQ(Interaction::GetActionId(action), static_cast<int>(id));
  }
  // A word that holds actions is made before the actions it reads.
  EXPECT_EQ(texts, (Strings{"t0", "t1", "e0", "do", "nested", "e2"}));
  const InteractionTests::eMarkAction foreign;
  // An action that is not in the data gets the action count, 6, one past the last id, and looking
  // that id up gives null.
  EXPECT_EQ(Interaction::GetActionId(&foreign), 6);
  EXPECT_EQ(Interaction::GetActionById(6), nullptr);
  EXPECT_EQ(Interaction::GetActionById(-1), nullptr);

  Interaction::Deinit();
  EXPECT_EQ(Interaction::ActionCount(), 0u);
}

TEST_F(Actions, ATypedActionRunsOnlyForItsKindOfEntity) {
  Load(R"({entities {"generic" {on spawn {mark_actor} {mark "any"}}}})");
  const tRef<eGameEntity> crate = Make("crate");
  const tRef<eGameEntity> actor = Make("soldier", "{interaction_test_actor}");
  RunSlot(*crate, Interaction::EventSpawn);
  // The crate has no actor bit, so mark_actor is passed over and the list goes on to the next
  // action.
  EXPECT_EQ(Marks(), Strings{"any@0"});
  Marks().clear();
  RunSlot(*actor, Interaction::EventSpawn);
  EXPECT_EQ(Marks(), (Strings{"actor", "any@0"}));
}

}  // namespace
