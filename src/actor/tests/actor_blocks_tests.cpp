// The actor block of descriptions and scene files, the brain block, the
// actor's properties and its part of the simulation checksum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/tests/actor_test_orders.h"
#include "actor/tests/blocks_fixtures.h"
#include "actor/tests/fake_world.h"
#include "actor/tests/fsm_test_support.h"
#include "core/checksum.h"
#include "dda/path.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/value.h"
#include "dda/value_list.h"
#include "scene/id_registries.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace ActorBlocksTests {

namespace {

using ActorTests::eBlocksFixtures;
using ActorTests::eFakeWorld;

// The files are set up after the world and the warnings last, so warnings_ counts what the tests
// read and not what the members before it do while they are built.
class ActorBlocks : public testing::Test {
 protected:
  eFakeWorld world_;
  eBlocksFixtures files_;
  CoreTests::eWarnings warnings_;
};

// Gives -1 for a constant the brain lacks, which none of the expected values equals. The actor
// must have a brain, as the pointer is not checked.
float Const(const eActor& actor, const char* name) { return actor.GetBrain()->GetConst(eTag(name), -1.0f); }

// Reads the shared "tank" prototype, which many tests below spawn from. It is taken as const,
// since a change to it would show in those tests.
TEST_F(ActorBlocks, ADescriptionReadsTheActorsKeywordsAndTheBrainsBlock) {
  const eActor& tank = eBlocksFixtures::Prototype("tank");
  ASSERT_NE(tank.GetBrain(), nullptr);
  EXPECT_EQ(Const(tank, "attack/range/far"), 5.0f) << "groups join their names with '/'";
  EXPECT_EQ(Const(tank, "x"), 2.0f) << "\"X\" and \"x\" are one constant, the later value wins";
  EXPECT_EQ(tank.GetBrain()->GetFireMode(), Actor::FireHold);
  ASSERT_EQ(tank.GetComponents().Size(), 1u);
  EXPECT_EQ(tank.GetComponents()[0].GetName(), eTag("engine"));
  EXPECT_EQ(tank.GetComponents()[0].desc->repairTime, 30000);
  EXPECT_EQ(tank.GetTargetClass(), eTag("tank")) << "tags are lower-cased";
  ASSERT_EQ(tank.GetTargetClassTags().size(), 2u);
  EXPECT_EQ(tank.GetTargetClassTags()[1], eTag("heavy"));
  EXPECT_TRUE(tank.GetAbility(Actor::eAbles::Crew));
  EXPECT_FALSE(tank.GetAbility(Actor::eAbles::Talk));
}

// Each case is a complete description, read into an actor of its own. The keywords are applied
// from left to right, so a later one can add to, replace or undo what an earlier one did.
TEST_F(ActorBlocks, KeywordsOfOneBlockChangeTheActorAsTheyStand) {
  struct eCase {
    const char* text;
    std::function<void(const eActor&)> check;
  };
  const eCase cases[] = {
      {"{actor {Able \"talk\" \"fight\"} {Able clear \"crew\" \"-talk\"}}",
       [](const eActor& a) {
         // Traced: the first Able gives {talk, fight}, "clear" empties it, "crew" is added, and
         // "-talk" takes away a tag that is no longer there. Crew alone is left.
         EXPECT_TRUE(a.GetAbility(Actor::eAbles::Crew));
         EXPECT_FALSE(a.GetAbility(Actor::eAbles::Talk));
         EXPECT_FALSE(a.GetAbility(Actor::eAbles::Fight)) << "clear empties the set";
       }},
      {"{actor {Brain \"actor\" {Const \"a\" 1}} {Brain \"nobody\" {Const \"b\" 2}}}",
       [](const eActor& a) {
         // The name "nobody" raises no error here, because the actor already has a brain and the
         // second block is simply read into it.
         EXPECT_EQ(Const(a, "a"), 1.0f);
         EXPECT_EQ(Const(a, "b"), 2.0f) << "the first brain reads the second block";
       }},
      {"{actor {Brain \"actor\" {HoldFire} {ReturnFire}}}",
       [](const eActor& a) { EXPECT_EQ(a.GetBrain()->GetFireMode(), Actor::FireReturn); }},
      {"{actor {Brain \"actor\" {ReturnFire} {HoldFire}}}",
       [](const eActor& a) { EXPECT_EQ(a.GetBrain()->GetFireMode(), Actor::FireHold); }},
      {"{actor {Brain \"actor\" {Control 5} {HoldPosition}}}",
       [](const eActor& a) {
         // 5 is 101 in binary; its low two bits are 01, so the control becomes 1.
         EXPECT_EQ(a.GetBrain()->GetControl(), 1) << "the low two bits";
         EXPECT_EQ(a.GetBrain()->GetMoveMode(), Actor::MoveHold);
       }},
      {"{actor {PatherID \"wheels\"} {CapturedByUser} {AutoOperatable 0} {TargetSelector \"Sniper\"}}",
       [](const eActor& a) {
         // The pather id is kept inside the actor's state word, under the mask, and needs no shift
         // to be read. The flags checked next lie in the same word.
         EXPECT_EQ(a.GetActorState() & eActor::StatePatherMask, 1u);
         EXPECT_TRUE(a.HasActorState(eActor::StateCapturedByUser));
         EXPECT_FALSE(a.HasActorState(eActor::StateAutoOperatable));
         EXPECT_EQ(a.GetTargetSelector(), eTag("sniper"));
       }},
      {"{actor {Player 3} {Player 40} {MaskPlayer 18}}",
       [](const eActor& a) {
         // Player 3 sets the mask as well. The refused 40 and 18 then leave both fields alone, so
         // the mask is still 3 although a MaskPlayer keyword was read.
         EXPECT_EQ(a.GetPlayer(), 3) << "an invalid player is not stored";
         EXPECT_EQ(a.GetMaskPlayer(), 3);
       }},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.text);
    const tRef<eActor> actor = ActorTests::ReadDescription(c.text);
    ASSERT_NE(actor, nullptr);
    c.check(*actor);
  }
  // The counts cover the whole loop, so they also show that no other case gave these warnings.
  EXPECT_EQ(warnings_.Count("Invalid player 40 in \""), 1u);
  EXPECT_EQ(warnings_.Count("Invalid player 18 in \""), 1u);
}

// Each reader must raise a fatal error; RaisedMessage runs it and hands back the text of that
// error for comparison.
TEST_F(ActorBlocks, BadDescriptionsAreFatalWithTheirSource) {
  struct eCase {
    std::function<void()> read;
    const char* message;
    const char* source;
  };
  const eCase cases[] = {
      {[] { (void)eBlocksFixtures::Read("bad_pather.def"); }, "Unit: Wrong pather name", "eactorserialize, 108"},
      {[] { (void)eBlocksFixtures::Read("bad_brain.def"); }, "Unknown brain", "eactorserialize, 173"},
      {[] { (void)ActorTests::ReadDescription("{actor {Able wrong \"crew\"}}"); }, "unexpected token",
       "etaggedflags, 143"},
      {[] { (void)ActorTests::ReadDescription("{actor {Component \"engine\" {State melted}}}"); },
       "Invalid component state", "eactorcomponent, 109"},
      {[] { (void)ActorTests::ReadDescription("{actor {Brain \"actor\" {Const \"a\" {State \"x\"}}}}"); },
       "Invalid block identifier!", ""},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string text = CoreTests::RaisedMessage(c.read);
    // Just the first line of the error is compared. Without a line break find gives npos, and
    // substr then keeps the whole text.
    const std::string first = text.substr(0, text.find('\n'));
    // The source stands in brackets at the end of the line. Cutting at the last " (" leaves the
    // bare message, so "Unknown brain" must match exactly and not just occur somewhere.
    EXPECT_EQ(first.substr(0, first.rfind(" (")), c.message) << first;
    EXPECT_NE(first.find(c.source), std::string::npos) << first;
  }
}

TEST_F(ActorBlocks, AnInstanceLikeItsPrototypeWritesOnlyWhatIsAlwaysWritten) {
  const tRef<eActor> tank = ActorTests::Spawn(eBlocksFixtures::Prototype("tank"));
  // Set by hand, so that whether the keyword appears below depends on the save flags alone.
  tank->SetActorState(eActor::StateOperatable, true);
  for (const uint32_t flags : {0x1u, 0xFu, 0x12Fu}) {
    SCOPED_TRACE(flags);
    // WriteActor is not passed the flags, so this object has to stay alive until the text has been
    // written.
    const ActorTests::eSaveFlags save(flags);
    const std::string text = eBlocksFixtures::WriteActor(*tank);
    EXPECT_NE(text.find("{Player 0}"), std::string::npos) << text;
    EXPECT_NE(text.find("{Able}"), std::string::npos) << "the ables as differences: none";
    EXPECT_NE(text.find("{Component \"engine\"}"), std::string::npos);
    EXPECT_EQ(text.find("MaskPlayer"), std::string::npos);
    EXPECT_EQ(text.find("MID"), std::string::npos);
    // Comparing two truth values checks both directions: the keyword must be there with 0x12F and
    // must be missing with 0x1 and 0xF.
    EXPECT_EQ(text.find("{Operatable}") != std::string::npos, flags == 0x12Fu) << "only a saved game carries it";
    // The space after RepairTime keeps the search from matching RepairTimeLeft, which is a
    // different keyword.
    for (const char* never : {"PatherID", "Brain", "TargetClass", "RepairTime "}) {
      EXPECT_EQ(text.find(never), std::string::npos) << never;
    }
  }
}

// Write, read into a second instance, write again: the two texts must be equal in each save mode.
// The checks on the first instance make sure that there are differing values to carry.
TEST_F(ActorBlocks, AnInstanceBlockReadsBackIntoAFreshInstanceByteForByte) {
  const eActor& prototype = eBlocksFixtures::Prototype("tank");
  for (const uint32_t flags : {0x1u, 0xFu, 0x12Fu}) {
    SCOPED_TRACE(flags);
    const ActorTests::eSaveFlags save(flags);
    // Operatable in a saved game's block, read without a world: the zones
    // wait unregistered for the world instead of reaching a storage that was
    // never set up.
    const tRef<eActor> first = ActorTests::Spawn(prototype);
    first->SetActorState(eActor::StateOperatable, true);
    eBlocksFixtures::ReadInto(*first, "tank_instance.blocks");
    EXPECT_EQ(first->GetPlayer(), 1);
    EXPECT_EQ(first->GetMid(), 12);
    const Actor::eComponent& engine = first->GetComponents()[0];
    EXPECT_EQ(engine.state, Actor::ComponentBroken);
    EXPECT_EQ(engine.repairTimeLeft, 500);
    EXPECT_TRUE(first->HaveComponentsChanged()) << "the look waits for the next quant";
    const std::string text = eBlocksFixtures::WriteActor(*first);
    EXPECT_NE(text.find("{Component \"engine\" {State broken}{RepairTimeLeft 500}}"), std::string::npos) << text;
    const tRef<eActor> second = ActorTests::Spawn(prototype);
    // The flag starts cleared, so it can only come from the text. With 0x12F the keyword is
    // written and sets it; with 0x1 and 0xF nothing is written and it stays off.
    second->SetActorState(eActor::StateOperatable, false);
    eBlocksFixtures::ReadText(*second, text);
    EXPECT_EQ(second->HasActorState(eActor::StateOperatable), flags == 0x12Fu);
    // A keyword that is written but not read back would be missing or different in the second
    // text.
    EXPECT_EQ(eBlocksFixtures::WriteActor(*second), text);
  }
}

TEST_F(ActorBlocks, AComponentBlockTheInstanceLacksIsSkippedWithAWarning) {
  const tRef<eActor> tank = ActorTests::Spawn(eBlocksFixtures::Prototype("tank"));
  // MID stands behind the unknown component on purpose: it is read correctly only if the nested
  // State block is skipped up to the right closing brace.
  eBlocksFixtures::ReadText(*tank, "{Component \"gun\" {State broken}} {MID 4}");
  EXPECT_EQ(warnings_.Count("component 'gun' not found in \""), 1u);
  EXPECT_EQ(tank->GetComponents().Size(), 1u);
  EXPECT_EQ(tank->GetMid(), 4) << "reading goes on after the block";
  eBlocksFixtures::ReadText(*tank, "{Component \"engine\" {RepairTimeLeft 40000}}");
  // 40000 is above 32767, the largest signed 16-bit number; stored in such a field it would come
  // back as 40000 - 65536 = -25536.
  EXPECT_EQ(tank->GetComponents()[0].repairTimeLeft, 40000) << "a repair of 40 s does not wrap";
  EXPECT_NE(eBlocksFixtures::WriteActor(*tank).find("{RepairTimeLeft 40000}"), std::string::npos);
}

// The same brain file is read and written in three save modes. For each, some parts must appear in
// the text and others must not, and the text must survive a round through a second brain.
TEST_F(ActorBlocks, TheBrainBlockCarriesWhatTheSaveModeAsksFor) {
  struct eCase {
    uint32_t flags;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const eCase cases[] = {
      {0x1, {"{Properties", "{fire_mode return}", "{move_radius 7.5}"}, {"Orders", "ZonePosition", "{Order ", "Seen"}},
      {0xF, {"{Properties", "{Orders", "{eCountedOrder 700}", "{ZonePosition 10 20}"}, {"{Order ", "SeenCorpse"}},
      {0x12F,
       {"{Orders", "{ZonePosition 10 20}", "{Order \"eComplexOrder\"", "{SeenCorpse 0x1f}", "{StayInCover}",
        "{StayHere}"},
       {}},
  };
  const eActor& prototype = eBlocksFixtures::Prototype("tank");
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.flags);
    const ActorTests::eSaveFlags save(c.flags);
    const tRef<eActor> first = ActorTests::Spawn(prototype);
    eBlocksFixtures::ReadBrainInto(*first, "tank_brain.blocks");
    first->GetBrain()->PostLoad();  // the refresh after loading installs the state order
    const std::string text = eBlocksFixtures::WriteBrain(*first);
    for (const char* part : c.present) EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    for (const char* part : c.absent) EXPECT_EQ(text.find(part), std::string::npos) << part << "\n" << text;
    const tRef<eActor> second = ActorTests::Spawn(prototype);
    eBlocksFixtures::ReadBrainText(*second, text);
    // The second brain needs the same step as the first before it is written, or the two texts
    // would describe brains in different states.
    second->GetBrain()->PostLoad();
    EXPECT_EQ(eBlocksFixtures::WriteBrain(*second), text);
  }
  // The file with the unknown order is read once per case, which makes three warnings. The second
  // brain reads the written text, where that order no longer occurs, so the count does not reach
  // six.
  EXPECT_EQ(warnings_.Count("eunknownorder"), 3u) << "the queue skips the unknown order";
}

TEST_F(ActorBlocks, AnUnknownStateOrderIsWarnedAboutAndTheBrainLoads) {
  const tRef<eActor> tank = ActorTests::Spawn(eBlocksFixtures::Prototype("tank"));
  // The unknown order comes with a block of its own, which must be skipped whole for the
  // StayInCover behind it to be read.
  eBlocksFixtures::ReadBrainText(*tank, "{Order \"eunknownorder\" {eCountedOrder 3}} {StayInCover}");
  EXPECT_EQ(warnings_.Count("Invalid order \"eunknownorder\""), 1u);
  EXPECT_TRUE(tank->GetBrain()->HasStatus(Actor::eBrain::StatusStayInCover)) << "reading goes on";
}

TEST_F(ActorBlocks, TheZoneStartsWhereTheActorStandsUntilAPositionIsRead) {
  const tRef<eActor> tank = ActorTests::Spawn(eBlocksFixtures::Prototype("tank"));
  // The tank is placed before Guard is read, so the 300 expected as the centre comes from its
  // matrix.
  tank->WorldMatrix().T = Vec3(300, 400, 0);
  eBlocksFixtures::ReadBrainText(*tank, "{Guard}");
  EXPECT_EQ(tank->GetBrain()->GetMoveMode(), Actor::MoveZone);
  EXPECT_EQ(tank->GetBrain()->GetZoneCentre().x, 300.0f);
  // A position that is read replaces the one taken from the actor, and Guard need not be repeated.
  eBlocksFixtures::ReadBrainText(*tank, "{ZonePosition 5 6}");
  EXPECT_EQ(tank->GetBrain()->GetZoneCentre().y, 6.0f);
}

TEST_F(ActorBlocks, BrainPropertiesUseTheirNamesAndSavedWhenRules) {
  const tRef<eActor> tank = ActorTests::Spawn(eBlocksFixtures::Prototype("soldier"));
  Actor::eBrain& brain = *tank->GetBrain();
  const ActorTests::eSaveFlags save(0x1);
  eBlocksFixtures::ReadBrainText(*tank, "{Properties {fire_mode RETURN} {move_speed slow} {control nobody}}");
  EXPECT_EQ(brain.GetFireMode(), Actor::FireReturn) << "names are case-blind";
  EXPECT_TRUE(brain.GetModes() & Actor::eBrain::ModeSlow);
  // -1 has all bits set, and the two that are kept, 11 in binary, make 3. An unknown name
  // therefore ends as a control value and not as an error.
  EXPECT_EQ(brain.GetControl(), 3) << "an unknown name gives -1, of which the mode word keeps two bits";
  brain.SetControl(0);
  // 20 units make a metre: 140 / 20 = 7, the value left out of the text, and 150 / 20 = 7.5, which
  // is written in metres.
  brain.SetZoneRadius(140.0f);
  EXPECT_EQ(eBlocksFixtures::WriteBrain(*tank).find("move_radius"), std::string::npos) << "7 m is not written";
  brain.SetZoneRadius(150.0f);
  EXPECT_NE(eBlocksFixtures::WriteBrain(*tank).find("{move_radius 7.5}"), std::string::npos);
}

TEST_F(ActorBlocks, TheDebugFunctionPrintsTheEventLog) {
  const tRef<eActor> soldier = ActorTests::Spawn(eBlocksFixtures::Prototype("soldier"));
  const ActorTests::eDebugAi ai;
  // The time is set before the event is logged, because the entry carries it: the printed line
  // shows 4200.
  world_.SetTime(4200);
  soldier->GetBrain()->LogEvent("took cover");
  // The console is captured from here on, just before the printing, so the heading is its first
  // line and the event its second.
  const CoreTests::eConsoleLines debug({"con_debugs"});
  soldier->GetBrain()->PrintEvents();
  ASSERT_GE(debug.Lines().size(), 2u);
  EXPECT_NE(debug.Lines()[0].find("events log ================================================"), std::string::npos);
  EXPECT_NE(debug.Lines()[1].find("Q: 4200 E: took cover"), std::string::npos) << debug.Lines()[1];
}

TEST_F(ActorBlocks, TheMidPropertyRefusesAnIdentifierAnotherActorHas) {
  const tRef<eActor> first = ActorTests::Spawn(eBlocksFixtures::Prototype("soldier"));
  const tRef<eActor> second = ActorTests::Spawn(eBlocksFixtures::Prototype("soldier"));
  first->SetMid(21);
  second->SetMid(22);
  // Both identifiers have to be registered, as a clash is found by asking the registry who holds
  // 21.
  Scene::RegisterActor(first.Get(), true);
  Scene::RegisterActor(second.Get(), true);
  eBlocksFixtures::SetProperty(*second, "mid", 21);
  EXPECT_EQ(warnings_.Count("Changing mid for "), 1u);
  EXPECT_EQ(second->GetMid(), 22);
  eBlocksFixtures::SetProperty(*second, "mid", 30);
  EXPECT_EQ(second->GetMid(), 30);
  // An accepted change also moves the registration: the actor is found under 30, and its old 22 is
  // free again.
  EXPECT_EQ(Scene::FindActor(30), second.Get());
  EXPECT_EQ(Scene::FindActor(22), nullptr);
  eBlocksFixtures::SetProperty(*second, "player", 0);
  EXPECT_EQ(second->GetPlayer(), eActor::kNoPlayer) << "0 in the editor stands for no player";
  eBlocksFixtures::SetProperty(*second, "player", 4);
  // The property counts from one and the field from zero, so 4 is stored as 3.
  EXPECT_EQ(second->GetPlayer(), 3) << "shown one-based";
  // The registry was handed plain pointers, so both actors are taken out before their references
  // end.
  Scene::RegisterActor(first.Get(), false);
  Scene::RegisterActor(second.Get(), false);
}

// The "unmasking" property offers none and the sensors' profile names.
TEST_F(ActorBlocks, TheUnmaskingPropertyOffersTheProfileNames) {
  // Stands in for the sensors' profile names. The property must put its empty choice before these
  // two.
  Actor::SensorCalls().unmaskProfileNames.Bind([] { return std::vector<std::string>{"sniper", "scout"}; });
  const tRef<eActor> soldier = ActorTests::Spawn(eBlocksFixtures::Prototype("soldier"));
  DDA::eListing listing;
  {
    // DDA_Handle takes no arguments and answers the request that is alive around the call. The
    // inner scope ends that request before the listing is examined, so the listing has to be
    // declared outside it.
    DDA::eRequest request;
    request.mode = DDA::eRequest::List;
    request.listing = &listing;
    soldier->DDA_Handle();
  }
  const DDA::eListEntry* entry = DDA::FindListEntry(listing, DDA::ePath("unmasking"));
  ASSERT_NE(entry, nullptr);
  const DDA::eBrowseItems& names = DDA::GetValueList(entry->value.hints, 0);
  Actor::SensorCalls().unmaskProfileNames.Unbind();
  // Two profile names and the empty choice make three; index 2 is therefore the second profile.
  ASSERT_EQ(names.Size(), 3u);
  EXPECT_STREQ(names.Text(0), "");
  EXPECT_STREQ(names.Text(2), "scout");
}

// The checksum's parts in their order: the game entity, the player, the
// MID, the sensor's, the brain's, the chassis', the pather id, operatable,
// selected, the state machine's.
TEST_F(ActorBlocks, TheChecksumFoldsTheActorsPartsInTheirOrder) {
  // The expected sum is built by hand beside the real one. The doubles note the running value when
  // their turn comes, so a part folded in the wrong place shows at that point and not just in the
  // final sum.
  const tRef<eActor> tank = ActorTests::Spawn(eBlocksFixtures::Prototype("tank"));
  world_.GiveSensor(*tank);
  world_.GiveChassis(*tank);
  tank->SetMid(7);
  std::vector<uint32_t> atSensor;
  std::vector<uint32_t> atChassis;
  // This double adds nothing and just notes the value it is given, so the expected sum has no
  // sensor bytes.
  Actor::SensorCalls().addToChecksum.Bind([&](const eResource*, eChecksum& c) { atSensor.push_back(c.GetValue()); });
  Actor::ChassisCalls().addToChecksum.Bind([&](const eResource*, eChecksum& c) {
    atChassis.push_back(c.GetValue());
    // The chassis adds one byte of its own, which shows that what a part folds in really reaches
    // the actor's sum.
    const uint8_t part = 0x5A;
    c.Add(&part, 1);
  });
  eChecksum actual;
  tank->AddToChecksum(actual);
  eChecksum expected;
  // The qualified name calls the game entity's version and not the actor's override, giving the
  // sum as it stands before the actor adds anything.
  tank->eGameEntity::AddToChecksum(expected);
  const uint8_t player = tank->GetPlayer();
  // The type fixes the width: the MID is folded in as two bytes, so a wider integer would not do
  // here.
  const uint16_t mid = 7;
  expected.Add(&player, 1);
  expected.Add(&mid, 2);
  ASSERT_EQ(atSensor.size(), 1u);
  EXPECT_EQ(atSensor[0], expected.GetValue()) << "entity, player (1), MID (2), then the sensor";
  // The brain's own method is used for the expected sum, so this checks where the brain stands in
  // the order and not which bytes it adds.
  tank->GetBrain()->AddToChecksum(expected);
  ASSERT_EQ(atChassis.size(), 1u);
  EXPECT_EQ(atChassis[0], expected.GetValue()) << "the brain before the chassis";
  const uint8_t part = 0x5A;
  expected.Add(&part, 1);
  // In order: pather id 0, operatable, selected 0. Each flag is widened to a 32-bit word. The
  // state machine adds nothing for this tank, so no word follows for it.
  const uint32_t words[] = {0, tank->HasActorState(eActor::StateOperatable) ? 1u : 0u, 0};
  for (const uint32_t word : words) expected.Add(&word, 4);
  EXPECT_EQ(actual.GetValue(), expected.GetValue()) << "pather, operatable, selected: four bytes each";
}

}  // namespace

}  // namespace ActorBlocksTests
