/*
 * Exercises the interaction state of an entity over time: delayed effects and calls, tagged flags,
 * and watches on moving bones. A test loads a small rule set, makes an entity from text and takes
 * its state, then sets the game clock by hand and calls Update(). Handlers that run append to
 * Marks(), so the list of marks shows what ran and in which order. Work is scheduled in seconds
 * but stored as due times in milliseconds on that clock, which the fixture starts at 0.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "core/quant_control.h"
#include "entity/class_registry.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "interaction/entity_handler.h"
#include "interaction/tests/interaction_test_support.h"
#include "script/tagged_flags.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace {

using Interaction::eEntityHandler;
using Interaction::eInfo;
using InteractionTests::Marks;
using Strings = std::vector<std::string>;

// An actor kind, for the watches that only an operatable actor keeps up.
class eWatchingActor : public eGameEntity {
 public:
  eWatchingActor() { SetKind(KindGameEntity | KindActor); }
  tRef<eResource> New() const override { return tRef<eResource>(new eWatchingActor(), kAdoptRef); }
};
tRef<eEntity> CreateWatchingActor() { return tRef<eEntity>(new eWatchingActor(), kAdoptRef); }
const Entity::eClassRegistration g_watchingActorClass("interaction_watching_actor", &CreateWatchingActor);

// The only block is row 0, so marks made here end in "@0". "a" schedules "b" without delay and "x"
// schedules "y" five seconds on. No handler exists for "y", so only the list of pending effects
// can show it.
const char* const kStateHandlers = R"({entities {"generic"
  {on "a" {mark "a"} {effect_later "b" 0}}
  {on "b" {mark "b"}}
  {on "x" {mark "x"} {effect_later "y" 5}}
  {on ik begin "turret" {mark "turns"}}
  {on ik end "turret" {mark "stops"}}
}})";

// A turret on a body: the revolute bone the table watches.
std::string Turret(const char* kind = "game_entity") {
  // The kind stands at the head of the block, so the same skeleton serves a plain game entity and
  // the watching actor class registered above.
  return std::string("{") + kind + R"( {Skeleton {Bone "body" {Bone revolute "turret" {Limits -90 90}}}}})";
}

class EntityState : public InteractionTests::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    Load(kStateHandlers);
    // With the clock at 0 a due time is simply the delay times 1000: a delay of 10 seconds is due
    // at 10000.
    Core::GetQuantControl().SetTime(0);
  }
  static void At(int32_t ms) { Core::GetQuantControl().SetTime(ms); }
  // Builds the context a delayed call keeps. It is frozen before it is handed over, as
  // "mark_later" does too, and its name comes back in the mark as "/name".
  static std::unique_ptr<eInfo> Named(eGameEntity& entity, const char* name) {
    auto info = std::make_unique<eInfo>(&entity);
    info->SetName(eTag(name));
    info->Freeze(true);
    return info;
  }
  static Strings EffectNames(const eEntityHandler& state) {
    Strings names;
    for (const eEntityHandler::eDelayedEffect& effect : state.GetEffects()) names.push_back(effect.name.GetText());
    return names;
  }
  static Strings CallNames(const eEntityHandler& state) {
    Strings names;
    for (const eEntityHandler::eDelayedCall& call : state.GetCalls()) names.push_back(call.name.GetText());
    return names;
  }

  // As a member it is built before SetUp() first sets the clock and destroyed after TearDown(), so
  // it spans each time change a test makes.
  CoreTests::eQuantControlState time_;
};

TEST_F(EntityState, AnEffectScheduledDuringAnUpdateIsRaisedInTheNextOne) {
  const tRef<eGameEntity> unit = Make("unit");
  eEntityHandler& state = State(*unit);
  EXPECT_FALSE(state.NeedsUpdate());
  state.AddEffect(eTag("a"), 0.0f);
  EXPECT_TRUE(state.NeedsUpdate());
  // A delay of 0 at game time 0 is due, not "never".
  state.Update();
  EXPECT_EQ(Marks(), Strings{"a@0"});
  // "b" is due at 0 as well, yet it waits: an effect added while an update runs is not taken into
  // that same update. Two handlers that schedule each other with no delay therefore cannot loop
  // within one update.
  EXPECT_EQ(EffectNames(state), Strings{"b"});
  At(20);
  state.Update();
  EXPECT_EQ(Marks(), (Strings{"a@0", "b@0"}));
  EXPECT_FALSE(state.NeedsUpdate()) << "nothing left to do";
}

TEST_F(EntityState, TheSameCallScheduledAgainIsReArmedWithTheSecondDelayAndContext) {
  const tRef<eGameEntity> unit = Make("unit");
  eEntityHandler& state = State(*unit);
  InteractionTests::eMarkAction call;
  call.text = "call";
  At(100);
  // The action object identifies the call, not the name. The first request is due at 100 + 1000 =
  // 1100; the second replaces that with 100 + 2000 = 2100 and brings its own context, while the
  // entry keeps the name "x".
  state.AddCall(&call, Named(*unit, "first"), 1.0f, eTag("x"));
  state.AddCall(&call, Named(*unit, "second"), 2.0f, eTag("y"));
  ASSERT_EQ(state.GetCalls().size(), 1u);
  EXPECT_EQ(state.GetCalls()[0].due, 2100);
  EXPECT_EQ(state.GetCalls()[0].name, eTag("x")) << "the name stays";
  // One millisecond early nothing may run; at exactly 2100 the call does. Its mark has no row
  // because the delayed half of the action writes it.
  At(2099);
  state.Update();
  EXPECT_TRUE(Marks().empty());
  At(2100);
  state.Update();
  EXPECT_EQ(Marks(), Strings{"call later/second"});
  EXPECT_TRUE(state.GetCalls().empty());
}

TEST_F(EntityState, KillingADelayRemovesOneEffectAndOneCallOfTheName) {
  const tRef<eGameEntity> unit = Make("unit");
  eEntityHandler& state = State(*unit);
  // A pending "y" is re-armed by another; but "x", raised while the update
  // holds the pending "y" apart, adds a second "y" of its own.
  state.AddEffect(eTag("x"), 0.0f);
  state.AddEffect(eTag("y"), 10.0f);
  // The outer "y" is due at 10000. Running "x" adds another due at 5000, which ends up ahead of
  // the one held apart.
  state.Update();
  InteractionTests::eMarkAction first;
  InteractionTests::eMarkAction second;
  // These calls get no context. They are due at 1000 and the clock stays at 0 in this test, so
  // neither is executed.
  state.AddCall(&first, nullptr, 1.0f, eTag("y"));
  state.AddCall(&second, nullptr, 1.0f, eTag("z"));
  EXPECT_EQ(EffectNames(state), (Strings{"y", "y"}));
  // One name reaches into both lists: the "y" due at 5000 goes, and so does the call of `first`.
  // The call named "z" is untouched.
  state.KillDelay(eTag("y"));
  EXPECT_EQ(EffectNames(state), Strings{"y"});
  EXPECT_EQ(state.GetEffects()[0].due, 10000) << "the first went, the second stays";
  EXPECT_EQ(CallNames(state), Strings{"z"});
  state.KillDelay(eTag("nothing"));
  EXPECT_EQ(EffectNames(state), Strings{"y"});
}

TEST_F(EntityState, ASavedDelayOfZeroOrOverdueRunsInTheNextUpdate) {
  const tRef<eGameEntity> unit = Make("unit");
  eEntityHandler& state = State(*unit);
  // A saved effect is a name followed by the seconds left. At time 0 the second one lies 20 ms in
  // the past and still runs, after "a". The "b" that "a" schedules meanwhile does not merge with
  // it and stays pending.
  IoTests::eTextReader reader(R"({Effects "a" 0 "b" -0.02})");
  state.Read(*reader);
  EXPECT_EQ(EffectNames(state), (Strings{"a", "b"}));
  state.Update();
  EXPECT_EQ(Marks(), (Strings{"a@0", "b@0"}));
  EXPECT_EQ(EffectNames(state), Strings{"b"}) << "the one the first scheduled";
}

TEST_F(EntityState, AFlagsBlockClearsThenSetsAndClearsByName) {
  const tRef<eGameEntity> unit = Make("unit");
  eEntityHandler& state = State(*unit);
  // "z" is set so that the word "clear" has a visible result of its own: "-y" would explain why
  // "y" is gone, but nothing else in the block removes "z". "X" sets the flag "x", so case is
  // ignored.
  for (const char* name : {"y", "z"}) state.SetFlag(Interaction::GetFlagIndex(eTag(name)));
  IoTests::eTextReader reader(R"({Flags clear "X" "-y"})");
  state.Read(*reader);
  for (const char* name : {"x", "y", "z"}) {
    EXPECT_EQ(state.TestFlag(Interaction::GetFlagIndex(eTag(name))), std::string(name) == "x") << name;
  }
  IoTests::eTextReader bad(R"({Flags keep "x"})");
  EXPECT_EQ(CoreTests::FatalMessage([&] { state.Read(*bad); }), "unexpected token");
}

TEST_F(EntityState, The129thFlagNameIsFatal) {
  // The name table is shared by the whole process. It is put back at the end, since a full table
  // would make the next new flag name fatal in other tests.
  const eTags saved = eTaggedFlags::Names;
  // Starts at the present size because names may be registered already. Each index equals the
  // number in the name added there, so "flag_127" takes the last of the 128 places.
  for (int i = static_cast<int>(eTaggedFlags::Names.Size()); i < eTaggedFlags::kMaxFlags; ++i) {
    Interaction::GetFlagIndex(eTag("flag_" + std::to_string(i)));
  }
  EXPECT_EQ(CoreTests::FatalMessage([] { Interaction::GetFlagIndex(eTag("one_too_many")); }),
            "Number of tagged flags overflow (128 is maximum)");
  EXPECT_EQ(Interaction::GetFlagIndex(eTag("flag_127")), 127) << "known names are still found";
  eTaggedFlags::Names = saved;
}

TEST_F(EntityState, AWatchedBoneRunsItsBeginColumnWithItsDirectionAndItsEndColumnWithout) {
  const tRef<eGameEntity> tank = Make("tank", Turret());
  eEntityHandler& state = State(*tank);
  // The begin and the end handler are two entries of the table: two watches.
  ASSERT_EQ(state.GetWatches().size(), 2u);
  auto* turret = static_cast<eRevoluteBone*>(tank->GetSkeleton()->FindBone(eTag("turret")));
  EXPECT_TRUE(state.NeedsUpdate()) << "a non-actor keeps up its watches";
  state.Update();
  EXPECT_TRUE(Marks().empty()) << "still";

  // Away from its target (its rest, 0): turning.
  turret->SetValue(0.5f);
  state.Update();
  // Passing from 0.5 to -0.5 reverses the turn without a rest in between. The watch reacts to the
  // change between still and turning, so no second begin is marked. After Stop() the turn to -0.4
  // counts as a new one and reports "reverse".
  turret->SetValue(-0.5f);
  state.Update();  // still turning: nothing new
  turret->Stop();
  state.Update();
  turret->SetValue(-0.4f);
  state.Update();
  EXPECT_EQ(Marks(), (Strings{"turns@0/forward", "stops@0", "turns@0/reverse"}));
}

TEST_F(EntityState, AnActorWatchesItsBonesOnlyWhileItCanBeOperated) {
  bool operatable = false;
  // The lambda refers to a local variable and the service table is global, so the binding must be
  // removed before this test returns.
  Entity::ActorCalls().isOperatable.Bind([&](const eGameEntity*) { return operatable; });
  const tRef<eGameEntity> tank = Make("tank", Turret("interaction_watching_actor"));
  eEntityHandler& state = State(*tank);
  ASSERT_EQ(state.GetWatches().size(), 2u);
  EXPECT_FALSE(state.NeedsUpdate());
  EXPECT_FALSE(Entity::InteractionCalls().hasPendingWork(&state));
  operatable = true;
  // The state learns of the new answer through this notice. The watches were there before it; what
  // changes is whether they call for updates.
  state.Notify(Entity::eInteractionCalls::NoticeRefresh, 0);
  EXPECT_TRUE(state.NeedsUpdate());
  Entity::ActorCalls().isOperatable.Unbind();
}

TEST_F(EntityState, ReloadingDropsDelayedWorkAndKeepsFlagsSoundsAndHooks) {
  const tRef<eGameEntity> unit = Make("unit");
  eEntityHandler& state = State(*unit);
  InteractionTests::eMarkAction call;
  state.AddCall(&call, Named(*unit, "kept"), 1.0f, eTag("x"));
  state.AddEffect(eTag("a"), 1.0f);
  state.SetFlag(Interaction::GetFlagIndex(eTag("open")));
  state.LinkSound(eTag("engine"), "vehicle/engine");
  state.AddExtenderHook(3, 0);
  // The reference taken before the reload is used after it, so reloading must keep the same state
  // object and empty its lists in place.
  Interaction::Reload();
  EXPECT_TRUE(state.GetCalls().empty());
  EXPECT_TRUE(state.GetEffects().empty());
  EXPECT_FALSE(state.NeedsUpdate());
  EXPECT_TRUE(state.TestFlag(Interaction::GetFlagIndex(eTag("open"))));
  EXPECT_EQ(state.GetLinkedSounds().size(), 1u);
  EXPECT_EQ(state.GetHooks().size(), 1u);
}

}  // namespace
