// The generic words: flags, delays, the effector swap, sounds, spawning,
// and what their parsers refuse.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <stdexcept>

#include "core/error.h"
#include "core/quant_control.h"
#include "entity/services.h"
#include "items/bullets/bullet.h"
#include "items/weapons/stuff_weapon.h"
#include "testsupport/io/text_data.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/bounding_volume.h"
#include "geometry/interaction_info.h"
#include "geometry/spatial_storage.h"
#include "interaction/entity_handler.h"
#include "interaction/entity_info.h"
#include "interaction/rules.h"
#include "rules/tests/generic_world.h"
#include "rules/tests/rules_world.h"
#include "scene/scene_storage.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"

namespace {

using RulesTests::GenericWordsTest;
using Strings = std::vector<std::string>;

// An entity without an interaction handler counts as having no flag, so a check that expects false
// passes for such an entity too.
bool HasFlag(const eGameEntity& entity, const char* flag) {
  const Interaction::eEntityHandler* handler = entity.GetInteractionHandler();
  return handler && handler->TestFlag(Interaction::GetFlagIndex(eTag(flag)));
}

class GenericWords : public GenericWordsTest {};

TEST_F(GenericWords, SetSetsAndClearsTheNamedFlag) {
  const tRef<eGameEntity> unit = Make();
  Interaction::eInfo info(unit.Get());
  struct eCase {
    const char* text;
    bool on;
  };
  // All three cases run on the same unit, in this order: no number sets the flag, 0 clears what
  // the first case set, and 2 sets it again. The check asks for the lower-case name each time, so
  // the three spellings must reach one flag.
  for (const eCase& c : {eCase{R"("Alarm")", true}, eCase{R"("alarm" 0)", false}, eCase{R"("ALARM" 2)", true}}) {
    Parse("set", c.text)->Execute(info);
    EXPECT_EQ(HasFlag(*unit, "alarm"), c.on) << c.text;
  }
}

TEST_F(GenericWords, CallAndInheritedRunTheEntitysOwnHandlers) {
  // The unit's own "ping" replaces the generic row's as the one that runs first, and {inherited}
  // reaches the generic one from inside it.
  LoadRules(R"({entities {"generic" {on "ping" {set "base"}}}
                         {"unit" {on "ping" {set "pinged"} {inherited}}
                                 {on "other" {call "ping"} {call "absent"} {set "after"}}}})");
  const tRef<eGameEntity> unit = Make();
  Interaction::eInfo info(unit.Get());
  // Raising "other" calls "ping", which sets "pinged" and then "base" through {inherited}. The
  // call of "absent" finds no handler, and the list still goes on to set "after".
  info.Raise(eTag("other"));
  EXPECT_TRUE(HasFlag(*unit, "pinged"));
  EXPECT_TRUE(HasFlag(*unit, "base")) << "inherited runs the row below the called handler";
  EXPECT_TRUE(HasFlag(*unit, "after")) << "a pattern the type lacks does nothing";
}

// Rules data of one case: loaded for the scope, its entities gone before it unloads.
class GenericWordsDepth : public GenericWordsTest {
 protected:
  // Order matters: the fixture lets go of its entities before the rules they were made under are
  // taken down. TearDown makes the same calls again at the end of the test, with nothing loaded by
  // then.
  void Unload() {
    made_.clear();
    Interaction::Deinit();
    Interaction::ClearActionIds();
  }
};

TEST_F(GenericWordsDepth, HandlersThatRunThemselvesStopAtTheBoundWithOneWarning) {
  const size_t bound = Interaction::eEntityInfo::kMaxRunDepth;
  struct eCase {
    const char* what;
    const char* blocks;
    // Only the first character is tested below, so this must be a real string and not null.
    const char* raised;  // an effect's name, or empty for the spawn event
    size_t notes;        // the handlers that ran before the bound stopped them
    const char* warned;
  };
  // In the first case each run notes and then calls itself, so run number bound makes the call
  // that is refused, after exactly bound notes. In the pair, "ping" is run 1 and every odd run
  // after it, so the refused run, bound + 1, is "ping" only while the bound is even. With an odd
  // bound the expected warning would have to name "pong".
  const eCase cases[] = {
      {"a call of its own event", R"({"unit" {on "ping" {note} {call "ping"} {set "after"}}})", "ping", bound,
       R"(effect "ping")"},
      {"the spawn event calling itself", R"({"unit" {on spawn {note} {call spawn} {set "after"}}})", "", bound,
       "spawn"},
      {"two handlers calling each other",
       R"({"unit" {on "ping" {note} {call "pong"} {set "after"}} {on "pong" {note} {call "ping"}}})", "ping", bound,
       R"(effect "ping")"},
      // The inherited run notes one level below each call: the last call's is the one refused.
      {"inherited then a call",
       R"({"generic" {on "ping" {note}}} {"unit" {on "ping" overload {inherited} {call "ping"} {set "after"}}})",
       "ping", bound - 1, R"(effect "ping")"},
      // Without the skips after the first refusal this would run 2^bound times.
      {"two calls of its own event", R"({"unit" {on "ping" {note} {call "ping"} {call "ping"} {set "after"}}})", "ping",
       bound, R"(effect "ping")"},
  };
  for (const eCase& c : cases) {
    // The prefix supplies an empty generic row for the cases that give only a unit. The inherited
    // case adds a generic row of its own, with the handler that notes.
    LoadRules(std::string("{entities {\"generic\"} ") + c.blocks + "}");
    {
      // This reference has to end with the inner block, before Unload, because clearing made_
      // releases only the references the fixture holds.
      const tRef<eGameEntity> unit = Make();
      const Interaction::eEntityInfo& table = *unit->GetGeneric()->interactionType;
      // One capture spans both raises, so the count of 1 below also shows that the second raise,
      // although refused at the same depth, does not warn again.
      const CoreTests::eWarnings warnings;
      for (int raise = 0; raise < 2; ++raise) {
        // The notes are counted for each raise on its own; without the clear the second raise
        // would show twice as many.
        RulesTests::Notes().clear();
        Interaction::eInfo info(unit.Get());
        if (*c.raised) {
          info.Raise(eTag(c.raised));
        } else {
          // The spawn event has no effect name to raise, so its handler is run directly from its
          // slot in the type's table.
          info.RunIfValid(table.GetSlot(Interaction::eEntityInfo::SlotSpawn));
        }
        // A refusal lasts until the outermost run ends: the next raise runs as deep again.
        EXPECT_EQ(RulesTests::Notes().size(), c.notes) << c.what << ", raise " << raise;
      }
      // Every run that was let through goes past its skipped call to {set "after"}. In the pair
      // only "ping" has that action.
      EXPECT_TRUE(HasFlag(*unit, "after")) << c.what << ": the actions around a skipped run go on";
      EXPECT_EQ(warnings.Lines().size(), 1u) << c.what << ": one warning for the type's event";
      EXPECT_EQ(warnings.Count("Interaction handlers nest more than " + std::to_string(bound) + " deep: " + c.warned +
                               " of \"unit\" is skipped"),
                1u)
          << c.what << "\n"
          << (warnings.Lines().empty() ? "" : warnings.Lines().front());
    }
    Unload();
  }
}

TEST_F(GenericWordsDepth, AChainOfCallsAsDeepAsTheBoundRunsWhole) {
  const int bound = Interaction::eEntityInfo::kMaxRunDepth;
  // Effects "e1" .. "e<depth>", each noting its name and calling the next.
  auto chain = [](int depth) {
    // A depth of 2 gives: {entities {"generic"} {"unit" {on "e1" {note "e1"} {call "e2"}} {on "e2"
    // {note "e2"}}}}. The last effect calls nothing, so a chain of that length needs exactly that
    // many nested runs.
    std::string blocks = R"({entities {"generic"} {"unit")";
    for (int i = 1; i <= depth; ++i) {
      blocks += " {on \"e" + std::to_string(i) + "\" {note \"e" + std::to_string(i) + "\"}";
      if (i < depth) blocks += " {call \"e" + std::to_string(i + 1) + "\"}";
      blocks += "}";
    }
    return blocks + "}}";
  };
  // At the bound, the last effect runs at the deepest level allowed and nothing is refused. With
  // one more, only the extra effect is skipped, so both lengths leave the same number of notes and
  // the same last note, and differ only in the warning.
  for (const int depth : {bound, bound + 1}) {
    LoadRules(chain(depth));
    {
      const tRef<eGameEntity> unit = Make();
      const CoreTests::eWarnings warnings;
      RulesTests::Notes().clear();
      Interaction::eInfo info(unit.Get());
      info.Raise(eTag("e1"));
      // This one must stop the test on failure, since back() in the next check needs at least one
      // note.
      ASSERT_EQ(RulesTests::Notes().size(), static_cast<size_t>(bound)) << depth;
      EXPECT_EQ(RulesTests::Notes().back(), "e" + std::to_string(bound)) << depth;
      EXPECT_EQ(warnings.Count("effect \"e" + std::to_string(bound + 1) + "\" of \"unit\" is skipped"),
                depth > bound ? 1u : 0u)
          << depth;
      EXPECT_EQ(warnings.Lines().size(), depth > bound ? 1u : 0u) << depth;
    }
    Unload();
  }
}

TEST_F(GenericWordsDepth, ActionListsNestedPastTheBoundAreRefusedAtTheirFileAndLine) {
  const int bound = Interaction::eComplexAction::kMaxDepth;
  // Each word opens one list inside the list around it; a handler's body is
  // the outermost list. The word and what it reads before its list stand
  // alone on a line: line 1 + n holds the n-th level.
  struct eWrapper {
    const char* word;
    const char* opening;
  };
  const eWrapper wrappers[] = {
      {"if", "{if true"},
      {"else", "{if false {note} else"},
      {"delay", "{delay 1.5"},
      {"with_effector", "{with_effector"},
      {"spawn", "{spawn \"dust\""},
  };
  // The first line ends in "{on spawn", and each level then starts a new line with one opening.
  // One closing brace per level ends the lists, and the last three end the handler, the unit and
  // the entities block.
  auto handler = [](const char* opening, int levels) {
    std::string text = "{entities {\"generic\"} {\"unit\" {on spawn";
    for (int level = 0; level < levels; ++level) text += std::string("\n") + opening;
    text += " {note}";
    text.append(static_cast<size_t>(levels), '}');
    return text + "}}}";
  };
  for (const eWrapper& w : wrappers) {
    // The bound itself loads.
    LoadRules(handler(w.opening, bound - 1));
    Unload();
    // One deeper is refused at the line of the list too many; so is a depth
    // that overflowed the stack.
    for (const int levels : {bound, 30000}) {
      // Both strings live outside the try block so that they can be checked after the error is
      // gone. If nothing is thrown they stay empty and the two checks below fail.
      std::string message, location;
      try {
        // Being inside the try block, this scope has already ended when the catch block runs.
        const Error::eQuietScope quiet;
        LoadRules(handler(w.opening, levels));
      } catch (const Error::eCustom& error) {
        message = error.message;
        location = error.location;
        Error::Clear();
      }
      EXPECT_EQ(message, "Action lists are nested more than " + std::to_string(bound) + " deep") << w.word << levels;
      // The line is the same for both depths: the refusal comes at the first list too many,
      // however many more follow it.
      EXPECT_NE(location.find("entity.set, " + std::to_string(1 + bound)), std::string::npos)
          << w.word << " " << levels << ": " << location;
      EXPECT_FALSE(Interaction::IsLoaded()) << w.word;
      // A refused load is cleaned up like a good one, so the next wrapper starts from the same
      // state as the first.
      Unload();
    }
  }
  // The refusals left no count behind, and the bound runs to its innermost action.
  LoadRules(handler("{if true", bound - 1));
  const tRef<eGameEntity> unit = Make();
  RulesTests::Notes().clear();
  Interaction::eInfo info(unit.Get());
  info.RunIfValid(unit->GetGeneric()->interactionType->GetSlot(Interaction::eEntityInfo::SlotSpawn));
  // A {note} without a name writes "-", and the single entry shows that only the innermost list
  // has an action that notes.
  EXPECT_EQ(RulesTests::Notes(), Strings{"-"});
}

TEST_F(GenericWords, ConWritesOneDebugLineAndLogNothing) {
  // The capture begins before either word is parsed, so the zero for "a note" covers its parsing
  // as well as its run.
  const CoreTests::eConsoleLines lines({"con_debugs"});
  const tRef<eGameEntity> unit = Make();
  Interaction::eInfo info(unit.Get());
  Parse("con", R"("reached the gate")")->Execute(info);
  Parse("log", R"("a note")")->Execute(info);
  EXPECT_EQ(lines.Count("reached the gate"), 1u);
  EXPECT_EQ(lines.Count("a note"), 0u);
}

TEST_F(GenericWords, ParsersRefuseWhatTheyCannotRun) {
  struct eCase {
    const char* word;
    const char* text;
    const char* message;
  };
  // In the last three cases it is the final word that is refused. The same forms without it, or
  // with a known word such as z in its place, are parsed and run by other tests here.
  const eCase cases[] = {
      {"kill_delay", R"("")", "delay must have a name"},
      {"spawn", R"("dust" offset 0 0 1 upside_down)", "invalid parameter"},
      {"spawn", R"("dust" "bone" sideways)", "invalid parameter"},
      {"start_sound", R"("shot" 2 loud)", "unexpected token"},
  };
  for (const eCase& c : cases) {
    // The refusal comes out of the parse itself, so no action is ever returned and nothing needs
    // to be executed.
    EXPECT_EQ(CoreTests::FatalMessage([&] { (void)Parse(c.word, c.text); }), c.message) << c.word << " " << c.text;
  }
}

TEST_F(GenericWords, RtfuncOnlyWarns) {
  const tRef<eGameEntity> unit = Make();
  Interaction::eInfo info(unit.Get());
  // The capture starts before the parse, so the one warning is the total for parsing and running
  // together.
  const CoreTests::eWarnings warnings;
  Parse("rtfunc", R"("actor/weapon/" "fire")")->Execute(info);
  EXPECT_EQ(warnings.Count("Interaction rt_func does not work"), 1u);
}

TEST_F(GenericWords, WithEffectorRunsForTheEffectorAndNothingWithoutOne) {
  const tRef<eGameEntity> unit = Make();
  const tRef<eGameEntity> shooter = Make();
  // One parsed action is executed with both contexts below, so it must keep nothing from the first
  // run that would change the second.
  auto action = Parse("with_effector", R"({set "hit"})");

  // Without an effector the list is skipped altogether; it does not fall back to the context's own
  // entity, which is why the unit must not get the flag.
  Interaction::eInfo alone(unit.Get());
  action->Execute(alone);
  EXPECT_EQ(alone.GetEntity(), unit.Get()) << "the context is left as it was";
  EXPECT_FALSE(alone.Has(Interaction::eInfo::FlagEffector));
  EXPECT_FALSE(HasFlag(*unit, "hit"));

  Interaction::eInfo info(unit.Get());
  info.SetEffector(shooter.Get());
  // The action exchanges entity and effector in the caller's own context: the shooter becomes the
  // entity, the unit becomes the effector, and {set "hit"} then lands on the shooter. Later
  // actions given the same context act on the shooter as well.
  action->Execute(info);
  EXPECT_TRUE(HasFlag(*shooter, "hit"));
  EXPECT_FALSE(HasFlag(*unit, "hit"));
  EXPECT_EQ(info.GetEntity(), shooter.Get()) << "the swap stays for what follows";
  EXPECT_EQ(info.GetEffector(), unit.Get());
}

TEST_F(GenericWords, DelaysAreScheduledOnTheEntityAndKilledByName) {
  const CoreTests::eQuantControlState time;
  const CoreTests::eRandomState random;
  // A fixed start makes the due time predictable: 1000 plus 2 seconds is 3000, and the spread of
  // 0.5 seconds gives the range 2500 to 3500 checked below.
  Core::GetQuantControl().SetTime(1000);
  const tRef<eGameEntity> unit = Make();
  Interaction::eInfo info(unit.Get());
  info.SetPosition(Vec3(1, 2, 3));
  // Only this delay has a spread and a name. The delay_ex after it has neither a time nor a name,
  // which is why it takes no random draw and cannot be killed by name later on.
  auto delay = Parse("delay", R"(2 0.5 "Later" {set "done"})");
  auto keep = Parse("delay_ex", R"({set "kept"})");
  auto effect = Parse("delay_effect", R"(1 "boom")");
  const uint32_t draws = Core::g_CurrentRandom->GetCount();
  delay->Execute(info);
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), draws + 1) << "one draw for a spread";
  keep->Execute(info);
  effect->Execute(info);
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), draws + 1) << "no draw without a spread";

  const Interaction::eEntityHandler& state = *unit->GetInteractionHandler();
  // The delay_effect is not among the calls; it goes to the handler's separate list of effects.
  // This check has to stop the test on failure because both calls are indexed below, in the order
  // they were executed.
  ASSERT_EQ(state.GetCalls().size(), 2u);
  const int32_t due = *state.GetCalls()[0].due;
  EXPECT_GE(due, 2500);
  EXPECT_LE(due, 3500);
  EXPECT_EQ(state.GetCalls()[0].name, eTag("later"));
  EXPECT_EQ(state.GetCalls()[0].kept, nullptr) << "delay keeps no context";
  ASSERT_NE(state.GetCalls()[1].kept, nullptr) << "delay_ex keeps a copy";
  // The z of 3 comes from the position set on the context before delay_ex ran, so the kept copy
  // carries the context's data.
  EXPECT_FLOAT_EQ(state.GetCalls()[1].kept->GetPosition().z, 3.0f);
  ASSERT_EQ(state.GetEffects().size(), 1u);
  EXPECT_EQ(state.GetEffects()[0].name, eTag("boom"));

  // The name matches whatever its case and removes only the call named "later"; the unnamed
  // delay_ex call stays. Killing a name that no call has changes nothing.
  Parse("kill_delay", R"("LATER")")->Execute(info);
  EXPECT_EQ(state.GetCalls().size(), 1u);
  Parse("kill_delay", R"("nothing")")->Execute(info);
  EXPECT_EQ(state.GetCalls().size(), 1u);

  // The delayed half runs the list with the context it is given.
  static_cast<Interaction::eAction&>(*keep).ExecuteDelayed(info);
  EXPECT_TRUE(HasFlag(*unit, "kept"));
}

TEST_F(GenericWords, LinkedSoundsPlayRestartAndStop) {
  // Declared first, so it is destroyed last: the recorder is still the sound output while the
  // context and the unit reference below go away.
  RulesTests::eSoundRecorder sounds;
  const tRef<eGameEntity> unit = Make();
  Interaction::eInfo info(unit.Get());
  // Linking lower-cases the sound's name, turns the backslash into a slash and preloads it. The
  // second link reuses the name "engine" and is dropped without a preload, and the third has no
  // sound to link.
  Parse("link_sound", R"("Engine" "Vehicle\Engine")")->Execute(info);
  Parse("link_sound", R"("engine" "vehicle/other")")->Execute(info);
  Parse("link_sound", R"("silent")")->Execute(info);
  EXPECT_EQ(unit->GetInteractionHandler()->GetLinkedSounds().size(), 1u) << "a name is linked once";

  auto play = Parse("play_sound", R"("ENGINE")");
  play->Execute(info);
  play->Execute(info);
  Parse("stop_sound", R"("engine" 7)")->Execute(info);
  Parse("play_sound", R"("engine" 1)")->Execute(info);
  Parse("play_sound", R"("never_linked")")->Execute(info);
  Parse("start_sound", R"("Weapons\Shot" 3)")->Execute(info);
  Parse("start_sound", R"("ui/beep" AMBIENT)")->Execute(info);
  // Each linked play first stops the handle kept so far, which is -1 when none is playing. The two
  // plays get handles 1 and 2, stop_sound stops 2 and leaves -1, and the play with 1 loops as
  // handle 3. The 7 given to stop_sound does not reach the output, and the name never linked
  // leaves no line.
  EXPECT_EQ(sounds.calls, (Strings{"preload vehicle/engine", "stop -1", "play vehicle/engine", "stop 1",
                                   "play vehicle/engine", "stop 2", "stop -1", "loop vehicle/engine",
                                   "play weapons/shot", "interface ui/beep"}));
  // The two start_sound calls took handles 4 and 5 but belong to no link, so the engine still
  // holds 3.
  EXPECT_EQ(unit->GetInteractionHandler()->FindLinkedSound(eTag("engine"))->handle, 3);
}

// --- Spawning ------------------------------------------------------------------------------

class Spawning : public GenericWordsTest {
 protected:
  void SetUp() override {
    // The base comes first because it binds the callback that fills spawned_, which the tests of
    // this class read.
    GenericWordsTest::SetUp();
    Write("entity/dust.def", "{game_entity}");
    Write("entity/crater.def", R"({game_entity {Props "crater"}})");
    Write("entity/bullet.def", "{game_entity}");
    Describe();
  }

  // The unit has one bone, "barrel". A spawn at any other name, such as "wheel", therefore finds
  // no bone.
  tRef<eGameEntity> Unit(const Vec3& at) {
    tRef<eGameEntity> unit = Make(R"({game_entity {Skeleton {Bone "barrel" {Position 0 0 5}}}})");
    unit->MoveTo(&at, nullptr);
    return unit;
  }
};

TEST_F(Spawning, TheNewEntityStandsAtTheContextOrTheLocalOffset) {
  const tRef<eGameEntity> unit = Unit(Vec3(100, 0, 0));
  struct eCase {
    const char* text;
    bool withPosition;
    Vec3 expected;
  };
  // The unit stands at (100, 0, 0) and the context, where set, at (10, 20, 0). The plain offset is
  // added to the context: (10, 20, 10). With no_position the unit's own place is the base: (100,
  // 0, 10). The local offset moves 5 along x from the unit, and the plain offset then adds 10 to
  // z: (105, 0, 10).
  const eCase cases[] = {
      {R"("dust" offset 0 0 10)", true, Vec3(10, 20, 10)},
      {R"("dust" no_position offset 0 0 10)", true, Vec3(100, 0, 10)},
      {R"("dust" local_offset 5 0 0 offset 0 0 10)", false, Vec3(105, 0, 10)},
  };
  for (const eCase& c : cases) {
    // Emptied for each case so that index 0 below is this case's entity.
    spawned_.clear();
    Interaction::eInfo info(unit.Get());
    if (c.withPosition) info.SetPosition(Vec3(10, 20, 0));
    Parse("spawn", c.text)->Execute(info);
    ASSERT_EQ(spawned_.size(), 1u) << c.text;
    const Vec3& at = spawned_[0]->GetPosition();
    EXPECT_FLOAT_EQ(at.x, c.expected.x) << c.text;
    EXPECT_FLOAT_EQ(at.y, c.expected.y) << c.text;
    EXPECT_FLOAT_EQ(at.z, c.expected.z) << c.text;
  }
}

TEST_F(Spawning, ItsActionsRunForTheNewEntityAndAMissingBoneSpawnsNothing) {
  const tRef<eGameEntity> unit = Unit(Vec3(0, 0, 0));
  Interaction::eInfo info(unit.Get());
  Parse("spawn", R"("dust" "barrel" z {set "fresh"})")->Execute(info);
  ASSERT_EQ(spawned_.size(), 1u);
  EXPECT_TRUE(HasFlag(static_cast<eGameEntity&>(*spawned_[0]), "fresh"));
  EXPECT_FALSE(HasFlag(*unit, "fresh"));

  // With the bone missing the action list is skipped too; it must not run for the unit in place of
  // the entity that was not made.
  Parse("spawn", R"("dust" "wheel" {set "fresh"})")->Execute(info);
  EXPECT_EQ(spawned_.size(), 1u);
  EXPECT_FALSE(HasFlag(*unit, "fresh"));

  // The removed entity can still be examined because spawned_ holds a reference to it.
  Parse("spawn", R"("dust" {delete})")->Execute(info);
  ASSERT_EQ(spawned_.size(), 2u);
  EXPECT_TRUE(spawned_[1]->HasState(eEntity::StateRemoved)) << "delete inside spawn removes the new entity";
  EXPECT_FALSE(unit->HasState(eEntity::StateRemoved));
}

TEST_F(Spawning, ACraterIsNotSpawnedOverAnother) {
  const tRef<eGameEntity> unit = Unit(Vec3(0, 0, 0));
  auto crater = Parse("spawn", R"("crater")");
  Interaction::eInfo info(unit.Get());
  info.SetPosition(Vec3(50, 50, 0));

  // The old sphere's centre is 2 units from the context's position and its radius is 5, so the new
  // crater would stand inside it.
  eBoundingSphere3 old(5.0f, Vec3(52, 50, 0));
  eSpatialStorage::eHandle handle;
  handle.Init(&Scene::GetSpatialStorage(0), &old, 16, 0);
  handle.Register(-1);
  crater->Execute(info);
  EXPECT_TRUE(spawned_.empty());

  // Now 352 units from the old sphere. The action and the registered sphere are unchanged, so only
  // the distance can explain the different result.
  info.SetPosition(Vec3(-300, 50, 0));
  crater->Execute(info);
  EXPECT_EQ(spawned_.size(), 1u) << "far from the old one";
  // Taken out by hand while the sphere it was given still exists.
  handle.Unregister();
}

TEST_F(Spawning, TheBulletOwnersFogModeIsPutBackAlsoWhenTheSpawnFails) {
  const tRef<eStuffWeaponBullet> weapon(new eStuffWeaponBullet(), kAdoptRef);
  weapon->OnCreate();
  // The bullet needs a view for this test: Launch makes the view entity whose fog mode is changed
  // below, and the check after it stops the test if there is none.
  IoTests::eTextReader view(R"({bullet_view "tracer"})");
  weapon->LoadBlocks(*view);
  const tRef<eGameEntity> owner = Unit(Vec3(0, 0, 0));
  owner->SetFogMode(eEntity::FogAlways);
  Actor::eBullet bullet(owner.Get(), nullptr);
  bullet.SetWeapon(weapon.Get());
  bullet.Launch(Vec3(0, 0, 10), Vec3(1, 0, 0), 1.0f);
  ASSERT_NE(bullet.GetViewEntity(), nullptr);
  bullet.GetViewEntity()->SetFogMode(eEntity::FogNever);

  // The scene reads the owner's mode while the new entity comes in; a
  // failing scene throws there.
  std::vector<int> modes;
  bool failing = false;
  // This takes over from the fixture's callback. The mode is recorded before the throw, so the
  // failing spawn leaves an entry as well, and binding after the launch keeps the bullet's view
  // out of the list.
  Entity::SceneCalls().registerEntity.Bind([&](eEntity* entity, bool) {
    spawned_.emplace_back(entity);
    modes.push_back(owner->GetFogMode());
    if (failing) throw std::runtime_error("the scene is full");
  });
  auto spawn = Parse("spawn", R"("dust")");
  Interaction::eInfo info(owner.Get());
  info.SetBullet(&bullet, nullptr);
  spawn->Execute(info);
  failing = true;
  EXPECT_THROW(spawn->Execute(info), std::runtime_error);
  // The owner itself is set to FogAlways, so FogNever here means that it wore the mode of the
  // bullet's view during both registrations.
  EXPECT_EQ(modes, (std::vector<int>{eEntity::FogNever, eEntity::FogNever}));
  EXPECT_EQ(owner->GetFogMode(), eEntity::FogAlways) << "put back after both";
}

}  // namespace
