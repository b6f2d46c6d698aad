// Damageable components: their states, tags, looks, pictures and the
// console command g_component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/components.h"
#include "actor/tests/blocks_fixtures.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "bone/animation.h"
#include "bone/animation_system.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/console.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "interaction/action.h"
#include "interaction/entity_info.h"
#include "io/active_template.h"
#include "io/sdl_reader.h"
#include "mission/mine_services.h"
#include "scene/scene_record.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"
#include "view/poly_view.h"

namespace ComponentTests {

namespace {

using ActorTests::eBlocksFixtures;

// Tests spawn tanks from the fixture files and change the state of their engine. `warnings_`
// collects for the whole test, so the counts checked along the way are running totals.
class Components : public testing::Test {
 protected:
  // The bindings are global and outlive the test, and those made by Select() hold plain pointers
  // to its actors. Unbinding in the destructor also covers a test that a failed ASSERT ended
  // early.
  ~Components() override {
    Helper::GameControlSelectionCalls().getSelection.Unbind();
    Helper::GameControlSelectionCalls().getActiveUnit.Unbind();
  }

  tRef<eActor> Tank() { return ActorTests::Spawn(eBlocksFixtures::Prototype("tank")); }

  // Runs the console line; the parser's error text.
  static std::string Run(const std::string& line) {
    // An empty result means that the line was parsed. Complaints of the command itself, such as an
    // unknown operation, arrive as warnings and not here.
    ActiveTemplate::eContext context;
    ActiveTemplate::Execute(context, line);
    return context.error;
  }

  void Select(std::vector<eEntity*> selection, eEntity* active) {
    // The list is copied into the binding but does not keep the entities alive, so the caller has
    // to hold them. A further call replaces the selection.
    Helper::GameControlSelectionCalls().getSelection.Bind([selection] { return selection; });
    Helper::GameControlSelectionCalls().getActiveUnit.Bind([active] { return active; });
  }

  ActorTests::eFakeWorld world_;
  eBlocksFixtures files_;
  CoreTests::eWarnings warnings_;
};

// The reference points into the actor and is good as long as the actor lives. The actor must have
// an "engine", as the tank does.
Actor::eComponent& Engine(eActor& actor) { return *actor.GetComponents().Find(eTag("engine")); }

std::vector<std::string>& ComponentNotes() {
  // Shared by all tests of the program, since an action created by the rules reader has no way to
  // reach a test's locals. Each case therefore empties it before the change it looks at.
  static std::vector<std::string> notes;
  return notes;
}

// Notes its text each time a handler runs it.
class eComponentNote : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo&) override { ComponentNotes().push_back(text_); }
  // Takes the string behind the action's name, so {component_note "break"} notes "break".
  void Parse(eSDLReader& reader) override { text_ = reader.GetString(); }

 private:
  std::string text_;
};

// A global, so the name is registered before the tests run and is known when ReadEntityBlocks
// meets it in the rules.
const Interaction::tActionRegistrar<eComponentNote> g_componentNote("component_note");

// The owner's handlers of a component change, by an interaction table: the
// broken form for broken and destroyed (twice on the way from work to
// destroyed), the work form for work, none when nothing changes.
TEST_F(Components, EachStepOfAChangeRunsTheOwnersHandlerOfItsForm) {
  IoTests::eTextReader blocks(R"({"" {on break {component_note "break"}} {on repair {component_note "repair"}}})");
  Interaction::ReadEntityBlocks(*blocks);
  const struct {
    uint8_t from;
    int32_t to;
    std::vector<std::string> notes;
  } cases[] = {
      {Actor::ComponentWork, Actor::ComponentDestroyed, {"break", "break"}},
      {Actor::ComponentWork, Actor::ComponentBroken, {"break"}},
      {Actor::ComponentDestroyed, Actor::ComponentWork, {"repair"}},
      {Actor::ComponentBroken, Actor::ComponentDestroyed, {"break"}},
      {Actor::ComponentBroken, Actor::ComponentBroken, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.from) << " -> " << c.to);
    const tRef<eActor> tank = Tank();
    tank->GetGeneric()->interactionType = Interaction::GetEntityInfo(eTags());
    ASSERT_NE(tank->GetGeneric()->interactionType, nullptr);
    // Written directly, so that reaching the starting state runs no handler; the change under test
    // goes through SetState.
    Engine(*tank).state = c.from;
    ComponentNotes().clear();
    Actor::eComponentGeneric::SetState(Engine(*tank), c.to);
    EXPECT_EQ(ComponentNotes(), c.notes);
    // The pointer leads into the entity infos that are cleared after the loop, so it is taken back
    // first.
    tank->GetGeneric()->interactionType = nullptr;
  }
  Interaction::ClearEntityInfos();
}

TEST_F(Components, SettingAStateClearsTheRepairAndPassesThroughBroken) {
  struct eCase {
    uint8_t from;
    int32_t to;
    uint8_t state;
    bool viewChanged;
  };
  // Setting the state a component already has still ends its repair, but marks no change of its
  // look.
  const eCase cases[] = {
      {Actor::ComponentWork, Actor::ComponentWork, Actor::ComponentWork, false},
      {Actor::ComponentWork, Actor::ComponentDestroyed, Actor::ComponentDestroyed, true},
      {Actor::ComponentBroken, Actor::ComponentWork, Actor::ComponentWork, true},
      {Actor::ComponentDestroyed, Actor::ComponentBroken, Actor::ComponentBroken, true},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.from) << " -> " << c.to);
    const tRef<eActor> tank = Tank();
    Actor::eComponent& engine = Engine(*tank);
    engine.state = c.from;
    engine.flags = Actor::eComponent::FlagRepairing;
    engine.repairTimeLeft = 900;
    Actor::eComponentGeneric::SetState(engine, c.to);
    EXPECT_EQ(engine.state, c.state);
    EXPECT_EQ(engine.repairTimeLeft, 0);
    // Compares all flags at once, so FlagRepairing must be gone in each case, whether or not the
    // view changed.
    EXPECT_EQ(engine.flags, c.viewChanged ? Actor::eComponent::FlagViewChanged : 0);
    EXPECT_EQ(tank->HaveComponentsChanged(), c.viewChanged);
  }
}

TEST_F(Components, TagsKeepTheNameFirstAndBadBlocksAreFatal) {
  // The second block with the same name goes on with the component of the first. After the first
  // block the tags are engine and motor; `clear` drops motor, engine stays in front, and x and y
  // follow, which makes three.
  const tRef<eActor> actor = ActorTests::ReadDescription(
      "{actor {Component \"engine\" {Tags \"motor\"}} {Component \"engine\" {Tags clear \"x\" \"Y\"}}}");
  const std::vector<eTag>& tags = actor->GetComponents()[0].desc->tags;
  ASSERT_EQ(tags.size(), 3u);
  EXPECT_EQ(tags[0], eTag("engine")) << "lookups by name rely on the first tag";
  EXPECT_EQ(tags[2], eTag("y"));
  // What follows the first " (" is cut off, so the check rests on the message and not on the
  // details in brackets.
  const std::string text =
      CoreTests::RaisedMessage([] { (void)ActorTests::ReadDescription("{actor {Component \"gun\" {Armour 3}}}"); });
  EXPECT_EQ(text.substr(0, text.find(" (")), "unexpected token");
}

// The engine bone's poly view, or null.
eView* EngineView(const eActor& actor) {
  // A bone can carry several views, so the first one of the poly type is picked. The returned
  // pointer keeps nothing alive: a caller who needs the view after a refresh must hold a
  // reference.
  eBone* bone = actor.GetSkeleton()->GetTopBone()->FindBone(eTag("engine"));
  for (const ViewEntry& entry : bone->GetViews()) {
    if (dynamic_cast<const ePolyView*>(entry.view.Get())) return entry.view.Get();
  }
  return nullptr;
}

// Returns the volume's description by reference, so comparing addresses tells whose volume is in
// use.
const Entity::eVolumeGeneric& EngineVolume(const eActor& actor) {
  return actor.GetVolumeSet().Find(eTag("engine"))->GetGeneric();
}

// Broken takes tank_x's engine mesh and hit volume; destroyed finds no
// engine bone in tank_xx, warns and keeps the look; a description without
// siblings keeps its look silently.
TEST_F(Components, TheSiblingsLendTheirLookToTheComponentsBones) {
  const tRef<eActor> tank = Tank();
  const eActor& broken = eBlocksFixtures::Prototype("tank_x");
  // Kept, so that its place is not taken by the next view made.
  const tRef<eView> own(EngineView(*tank));
  ASSERT_NE(own.Get(), nullptr);
  // SetState marks the look as changed, and RefreshComponentViews then brings the bone and its
  // volume up to date, so the two are called in this order.
  Actor::eComponentGeneric::SetState(Engine(*tank), Actor::ComponentBroken);
  tank->RefreshComponentViews();
  const eView* lent = EngineView(*tank);
  EXPECT_NE(lent, own.Get()) << "a copy of the sibling's mesh view";
  EXPECT_EQ(tank->GetSkeleton()->GetTopBone()->FindBone(eTag("engine"))->GetViews().size(), 1u) << "the own mesh went";
  EXPECT_EQ(&EngineVolume(*tank), &EngineVolume(broken)) << "the sibling's volume of the engine";
  EXPECT_EQ(tank->GetVolumeSet().Find(eTag("engine"))->owner, tank.Get()) << "the volume stays the tank's";
  EXPECT_EQ(warnings_.Count("has no broken view"), 0u);

  Actor::eComponentGeneric::SetState(Engine(*tank), Actor::ComponentDestroyed);
  tank->RefreshComponentViews();
  EXPECT_EQ(warnings_.Count("UpdateComponentView(): bone 'engine' has no broken view in "), 1u);
  EXPECT_EQ(EngineView(*tank), lent) << "the look stays as it was";

  const tRef<eActor> alone = ActorTests::ReadDescription("{actor {Component \"engine\"}}");
  Actor::eComponentGeneric::SetState(alone->GetComponents()[0], Actor::ComponentBroken);
  alone->RefreshComponentViews();
  // The count is still the 1 left by the destroyed engine above, so this refresh added none.
  EXPECT_EQ(warnings_.Count("has no broken view"), 1u) << "no sibling, nothing to say";
}

// The bone of the engine's volume takes the sibling's animations and plays
// "break": while the scene is set up its last frame at once (the engine was
// broken before anyone looked), else from its first frame on.
TEST_F(Components, BreakShowsItsEndWhileTheSceneIsSetUpAndPlaysFromItsStartOtherwise) {
  // The scene record is global. Each case sets its state just for the change and the refresh and
  // puts it back before the checks, so a failed ASSERT does not leave it changed for other tests.
  const int32_t saved = Scene::Record().state;
  const struct {
    int32_t scene;
    bool playing;
    bool atTheEnd;
  } cases[] = {
      {Scene::StateLoading, false, true},
      {Scene::StateRunning, true, false},
      {Scene::StateNone, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scene state " << c.scene);
    const tRef<eActor> tank = Tank();
    eBone* engine = tank->GetSkeleton()->GetTopBone()->FindBone(eTag("engine"));
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->GetAnimationSystem().FindAnimation(eTag("break")), nullptr) << "the working tank has none";
    Scene::Record().state = c.scene;
    Actor::eComponentGeneric::SetState(Engine(*tank), Actor::ComponentBroken);
    tank->RefreshComponentViews();
    Scene::Record().state = saved;
    const Bone::eAnimator* animator = engine->GetAnimationSystem().FindAnimator(eTag("break"));
    ASSERT_NE(animator, nullptr) << "break played";
    EXPECT_EQ(animator->IsActive(), c.playing);
    // 5 lies between the first and the last frame of "break", which is enough to tell a finished
    // animation from one just started.
    EXPECT_EQ(animator->GetPosition() > 5.0f, c.atTheEnd) << animator->GetPosition();
  }
}

TEST_F(Components, ThePictureIsLookedUpOnceAndAMissingOneWarnsOnlyWhenAsked) {
  const tRef<eActor> tank = Tank();
  Actor::eComponentGeneric& engine = *Engine(*tank).desc;
  // With the debug variable off, a missing picture gives null silently, and the description
  // remembers that it has looked.
  EXPECT_EQ(engine.GetView(*tank, "/interface/structure/tank.mtl"), nullptr);
  EXPECT_EQ(warnings_.Count("No view"), 0u);
  // Forgets that lookup so it is made again with the variable on. Otherwise the remembered miss
  // would stand and no warning would come.
  engine.viewLookedUp = false;
  // The variable belongs to the whole program, so it is set back to 0 right after the two calls.
  Core::eConsoleVariable& debug = *Core::FindVariable("dbg_componentView");
  debug.SetInt(1);
  EXPECT_EQ(engine.GetView(*tank, "/interface/structure/tank.mtl"), nullptr);
  EXPECT_EQ(engine.GetView(*tank, "/interface/structure/tank.mtl"), nullptr);
  debug.SetInt(0);
  // The component's name goes in front of the extension: "tank.mtl" and "engine" make
  // "tankengine.mtl". Two calls give one warning, as the second finds the lookup already made.
  EXPECT_EQ(warnings_.Count("No view (/interface/structure/tankengine.mtl) for component \"engine\""), 1u)
      << "looked up once per description";
}

TEST_F(Components, TheConsoleCommandActsOnTheSelectionOrTheActiveUnit) {
  const tRef<eActor> active = Tank();
  const tRef<eActor> first = Tank();
  const tRef<eActor> second = Tank();
  const tRef<eActor> soldier = ActorTests::Spawn(eBlocksFixtures::Prototype("soldier"));
  Select({}, active.Get());
  EXPECT_EQ(Run("g_component destroy engine"), "");
  EXPECT_EQ(Engine(*active).state, Actor::ComponentDestroyed) << "nothing selected: the active unit";
  // The soldier stands between the two tanks and has no engine. He causes the one warning, and the
  // second tank's state shows that the command went on past him.
  Select({first.Get(), soldier.Get(), second.Get()}, active.Get());
  EXPECT_EQ(Run("g_component break \"engine\""), "");
  EXPECT_EQ(Engine(*first).state, Actor::ComponentBroken);
  EXPECT_EQ(Engine(*second).state, Actor::ComponentBroken) << "the others are still processed";
  EXPECT_EQ(Engine(*active).state, Actor::ComponentDestroyed) << "the selection comes first";
  EXPECT_EQ(warnings_.Count("Can't find component in entity \""), 1u);
  EXPECT_EQ(Run("g_component restore engine"), "");
  EXPECT_EQ(Engine(*first).state, Actor::ComponentWork);
  EXPECT_EQ(Engine(*second).state, Actor::ComponentWork);
  // Three entities are selected, yet the unknown operation is warned about once, so it is refused
  // for the command as a whole and not for each entity.
  EXPECT_EQ(Run("g_component melt engine"), "");
  EXPECT_EQ(warnings_.Count("Unknown operation for component"), 1u);
  const CoreTests::eConsoleLines messages({"con_messages"});
  EXPECT_EQ(Run("g_component"), "");
  // The console doubles '<' to keep it from reading as markup.
  EXPECT_EQ(messages.Count("component [break, destroy, restore] \"<<<<component_name>\""), 1u);
  // An operation without a component name touches nothing: the second tank is still in the working
  // state that the restore above gave it.
  EXPECT_EQ(Run("g_component destroy"), "");
  EXPECT_EQ(Engine(*second).state, Actor::ComponentWork) << "the help changes nothing";
}

}  // namespace

}  // namespace ComponentTests
