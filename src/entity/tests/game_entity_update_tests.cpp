/*
 * Checks how a game entity behaves as quanta pass and events arrive: resting, zones that follow
 * moves, terrain, signals, animation handlers, links, constraints, checksum, saving and shutdown.
 * The quant step is fixed at 25 ms, so times follow from the number of quanta run. Where the
 * events themselves matter, a recording subclass notes them and then passes them to the real
 * handling. Services answer through the fixture's doubles or through lambdas bound in a test, and
 * the results are read back from the entity, the doubles or a log.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bone/animation_system.h"
#include "bone/tests/animation_test_support.h"
#include "core/checksum.h"
#include "core/crc32.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/extenders/extender.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/body_simulator.h"
#include "geometry/bounding_area.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"

namespace {

using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;
using EntityTests::WrittenGame;

// A game entity that keeps the events it handles and counts its rest
// changes.
class eRecordingGameEntity : public eGameEntity {
 public:
  // Noted before the base class handles it, so the log keeps the order of arrival even if that
  // handling sends further events.
  void HandleEvent(eEntityEvent& event) override {
    events.push_back({event.kind, event.first, event.second});
    eGameEntity::HandleEvent(event);
  }
  void OnRestChanged() override {
    ++restChanges;
    eGameEntity::OnRestChanged();
  }
  // Objects made through New are recording ones too; the base version would not give this class.
  tRef<eResource> New() const override { return tRef<eResource>(new eRecordingGameEntity(), kAdoptRef); }

  // All three values must match. The whole log is searched, so an event from an earlier step of
  // the test counts as well.
  bool Got(int32_t kind, intptr_t first, intptr_t second) const {
    for (const eEntityEvent& event : events) {
      if (event.kind == kind && event.first == first && event.second == second) return true;
    }
    return false;
  }

  std::vector<eEntityEvent> events;
  int restChanges = 0;
};

// Built directly, without parsing or a game copy, so the tests that spawn one clear its prototype
// state themselves.
tRef<eRecordingGameEntity> Recording() { return tRef<eRecordingGameEntity>(new eRecordingGameEntity(), kAdoptRef); }

// A circle of radius 2 at the entity's origin, so its box is 4 across; the shutdown test relies on
// that width.
constexpr const char* kDoor = "{Obstacle \"door\" {Circle2 {Center 0 0} {Radius 2}}}";

class GameEntityUpdate : public testing::Test {
 protected:
  // Runs after the fixture's members are built, so quantControl_ exists before the step is
  // changed.
  void SetUp() override { Core::GetQuantControl().SetQuantStep(25); }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  CoreTests::eQuantControlState quantControl_;
  CoreTests::eRandomState random_;
};

TEST_F(GameEntityUpdate, AQuantableEntityRestsAfterMoreThan100MsWithoutAMove) {
  tRef<eRecordingGameEntity> entity = Recording();
  entity->SetState(eEntity::StatePrototype, false);
  // Without this a bare entity is not quantable once spawned and rests at once, as the next test
  // shows, so there would be no idle time to count.
  entity->SetState(eEntity::StateForceQuantable, true);
  entity->Spawn();
  ASSERT_TRUE(entity->HasState(eEntity::StateQuantable));
  const Vec3 there(10, 0, 0);
  entity->MoveTo(&there, nullptr);
  EXPECT_FALSE(entity->HasFlag(eGameEntity::FlagResting));
  entity->NextQuant();  // sees the move: idle from here
  // Idle time grows by 25 each quant, giving 25, 50, 75 and 100. The limit must be exceeded, so
  // 100 does not rest yet and the fifth quant, at 125, does.
  for (int quant = 1; quant <= 4; ++quant) {
    entity->NextQuant();
    EXPECT_FALSE(entity->HasFlag(eGameEntity::FlagResting)) << quant * 25 << " ms";
  }
  EXPECT_EQ(entity->GetIdleTime(), 100);
  // Spawning and moving may already have changed the rest state, so only the difference from here
  // is compared.
  const int changes = entity->restChanges;
  entity->NextQuant();
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagResting));
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagObstaclesStatic));
  EXPECT_EQ(entity->restChanges, changes + 1);
  entity->NextQuant();
  EXPECT_EQ(entity->restChanges, changes + 1);  // told once
  // The same position as before: a move ends the rest even when the entity does not change place.
  entity->MoveTo(&there, nullptr);
  EXPECT_FALSE(entity->HasFlag(eGameEntity::FlagResting));
  EXPECT_FALSE(entity->HasFlag(eGameEntity::FlagObstaclesStatic));
}

TEST_F(GameEntityUpdate, AnIdleEntityRestsAtOnceAndAMoveLeavesItResting) {
  const tRef<eGameEntity> entity = GameCopyOf(*ParseGameEntity("{game_entity}"));
  entity->Spawn();
  EXPECT_FALSE(entity->HasState(eEntity::StateQuantable));
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagResting));
  const Vec3 there(10, 0, 0);
  entity->MoveTo(&there, nullptr);
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagResting));
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagObstaclesStatic));
}

// Moves count from the start; the rest of the handling waits until the
// entity is placed, wherever that is.
TEST_F(GameEntityUpdate, AnUnplacedEntityOnlyCountsItsMovesAndAPlacedOneAtTheOriginUpdatesItsZones) {
  const tRef<eGameEntity> prototype = ParseGameEntity(std::string("{game_entity ") + kDoor + "}");
  const tRef<eGameEntity> entity = GameCopyOf(*prototype);
  entity->NotifyTransform();
  entity->NotifyTransform();
  // Counted although the entity has no place yet, while its zone stays out of the storage.
  EXPECT_EQ(entity->GetMoveCounter(), 2);
  eGameEntityZone& door = *entity->FindZone(eTag("door"));
  EXPECT_FALSE(door.GetHandle().IsRegistered());
  const Vec3 origin(0, 0, 0);
  entity->SetPlacement(&origin, nullptr, eEntity::PlacePosition);
  entity->NotifyTransform();
  EXPECT_TRUE(door.GetHandle().IsRegistered());
  EXPECT_EQ(door.GetHandle().GetStorage(), &services_.obstacles);
  EXPECT_EQ(entity->GetAreaRevision(), 3);
}

TEST_F(GameEntityUpdate, AMovingZoneFollowsTheEntitysPositionOnceAndAStaticOneStays) {
  const tRef<eGameEntity> prototype = ParseGameEntity(
      std::string("{game_entity {Obstacle \"post\" {Circle2 {Center 1 0} {Radius 1}} {Static}} ") + kDoor + "}");
  const tRef<eGameEntity> entity = GameCopyOf(*prototype);
  entity->Spawn();
  // The cast relies on both zones being Circle2 in the text above; another shape would be read as
  // the wrong type.
  auto centre = [&entity](const char* zone) {
    return static_cast<const eBoundingCircle2*>(entity->FindZone(eTag(zone))->GetWorld())->centre;
  };
  const Vec3 there(100, 50, 0);
  entity->SetPlacement(&there, nullptr, eEntity::PlacePosition);
  // The same placement twice. If the shift were added to the world shape each time, the door would
  // end at 200 instead of 100.
  entity->SetPlacement(&there, nullptr, eEntity::PlacePosition);
  entity->NotifyTransform();
  EXPECT_EQ(centre("door").x, 100.0f);
  EXPECT_EQ(centre("door").y, 50.0f);
  EXPECT_EQ(centre("post").x, 1.0f);  // static: where it was read
  eBoundingObject* world = entity->FindZone(eTag("door"))->GetWorld();
  std::vector<eSpatialStorage::eHandle*> found;
  eSpatialStorage::eHandle probe;
  const eBoundingCircle2 near(Vec2(100, 50), 0.5f);
  // The probe is a small circle inside the door's, in the same storage and with the obstacle mask.
  // The static post at (1, 0) is far outside it, so one hit is expected. Init takes a pointer to a
  // non-const shape, hence the cast.
  probe.Init(&services_.obstacles, const_cast<eBoundingCircle2*>(&near), 0, eGameEntityZone::MaskObstacle);
  probe.Query(found);
  ASSERT_EQ(found.size(), 1u);
  // The storage refers to the zone's own world shape, not to a copy, so it matters that this
  // object stays alive while registered.
  EXPECT_EQ(found[0]->GetObject(), world);
}

TEST_F(GameEntityUpdate, ANewTerrainTypeUnderTheEntityIsAnEvent) {
  tRef<eRecordingGameEntity> entity = Recording();
  entity->SetState(eEntity::StatePrototype, false);
  entity->Spawn();
  const Vec3 there(250, 0, 0);
  entity->MoveTo(&there, nullptr);
  // The first value is the old type and the second the new one: 0 to 2 here, then 2 to 0 on the
  // way west.
  EXPECT_TRUE(entity->Got(eGameEntity::EventTerrainChanged, 0, 2));
  EXPECT_EQ(entity->GetTerrainType(), 2);
  // West of the origin the terrain double gives type 0.
  const Vec3 west(-250, 0, 0);
  entity->MoveTo(&west, nullptr);
  EXPECT_TRUE(entity->Got(eGameEntity::EventTerrainChanged, 2, 0));
  EXPECT_EQ(entity->GetTerrainType(), 0);
}

TEST_F(GameEntityUpdate, ASignalReachesAListenerWhoseHearingBiasIsBelowItsRadius) {
  const tRef<eGameEntity> prototype = ParseGameEntity("{game_entity {HearingBias 2}}");
  const tRef<eGameEntity> entity = GameCopyOf(*prototype);
  struct eCase {
    bool hears;
    float radius;
    bool reaches;
  };
  // For a bias of 2 the limit is a radius of 40, and it is strict: 40 does not reach and 40.5
  // does. With the hearing flag off even 100 is not heard.
  for (const eCase c : {eCase{true, 40.0f, false}, eCase{true, 40.5f, true}, eCase{false, 100.0f, false}}) {
    entity->SetFlag(eGameEntity::FlagHearsSignals, c.hears);
    EXPECT_EQ(entity->HearsSignal(Entity::eSignal{1, c.radius}), c.reaches) << c.radius;
  }
}

TEST_F(GameEntityUpdate, SignalsAreLoggedWhileTheirSwitchIsOn) {
  // Built before the test touches the switch, so it sees the setting from before.
  CoreTests::eSavedVariable saved(*Core::FindVariable("dbg_signal"));
  const tRef<eGameEntity> entity = GameCopyOf(*ParseGameEntity("{game_entity}"));
  entity->SetId(0x12);
  CoreTests::eConsoleLines debug({"con_debugs"});
  entity->HandleSignal(Entity::eSignal{3, 50.0f});
  EXPECT_EQ(debug.Count("Signal -> "), 0u);
  Core::FindVariable("dbg_signal")->SetInt(1);
  entity->HandleSignal(Entity::eSignal{3, 50.0f});
  // Two signals were handled but one line is expected: the first came while the switch was off.
  EXPECT_EQ(debug.Count("Signal -> test{0x12} : signal_3"), 1u);
}

TEST_F(GameEntityUpdate, AnEndedAnimationRunsTheHandlerItsNameListsOnly) {
  services_.events["open"] = 9;
  const tRef<eGameEntity> entity = GameCopyOf(*ParseGameEntity("{game_entity}"));
  struct eCase {
    intptr_t code;
    const char* name;
    size_t runs;
  };
  // Code 2 with a listed name is the one case that runs a handler. Codes 1 and 3 do not, and
  // neither does code 2 with "close", which has no entry here.
  for (const eCase c : {eCase{2, "open", 1}, eCase{1, "open", 0}, eCase{3, "open", 0}, eCase{2, "close", 0}}) {
    services_.ran.clear();
    const eTag name(c.name);
    // The tag travels as a pointer inside an integer, so it must stay alive until SendEvent
    // returns.
    entity->SendEvent(eEntity::EventAnimation, c.code, reinterpret_cast<intptr_t>(&name));
    ASSERT_EQ(services_.ran.size(), c.runs) << c.code << " " << c.name;
    if (c.runs) {
      EXPECT_EQ(services_.ran[0].second, 9);
    }
  }
}

// The model's own player: an animation that ends, or that the set lacks,
// reaches the game entity as event 5 with the code it was started with.
using GameEntityAnimation = BoneTests::tAnimationTest<GameEntityUpdate>;

TEST_F(GameEntityAnimation, TheModelsPlayerEndingAnAnimationRunsTheHandlerItsNameLists) {
  // The animation moves the bone "lid", which the skeleton text below declares under the same
  // name.
  PutAnimation("open", BoneTests::SlidingBone(3, "lid"));
  services_.events["open"] = 9;
  services_.events["close"] = 4;
  const tRef<eGameEntity> entity = GameCopyOf(*ParseGameEntity(
      R"({game_entity {Skeleton {Bone "lid"} {Animation {sequence "open" {file "/anim/open.anm"}}}}})"));
  Bone::eAnimationSystem& player = entity->GetAnimationSystem();
  using eRuns = std::vector<std::pair<eGameEntity*, int32_t>>;
  // A failed ASSERT leaves only this lambda, not the test, so the lines after the call still run.
  auto playToTheEnd = [&player](intptr_t code) {
    ASSERT_NE(player.Animate(eTag("open"), Bone::ANM_START, 1.0f, static_cast<int32_t>(code)), nullptr);
    // The limit of 100 quanta keeps an animation that never ends from hanging the test; the check
    // after the loop then reports it.
    for (int quant = 0; quant < 100 && player.FindAnimator(eTag("open")); ++quant) RunQuant();
    ASSERT_EQ(player.FindAnimator(eTag("open")), nullptr);
  };
  playToTheEnd(2);
  EXPECT_EQ(services_.ran, (eRuns{{entity.Get(), 9}}));
  services_.ran.clear();
  playToTheEnd(1);  // another code: no handler
  EXPECT_TRUE(services_.ran.empty());
  // The services list a handler for "close" but the model has no such sequence. The handler must
  // run within Animate, as no quant follows.
  player.Animate(eTag("close"), Bone::ANM_START, 1.0f, 2);  // not in the set: ended at once
  EXPECT_EQ(services_.ran, (eRuns{{entity.Get(), 4}}));
}

TEST_F(GameEntityUpdate, RefreshWithObstacleAreasAndNoObstacleIdWarnsEachTime) {
  CoreTests::eWarnings warnings;
  const tRef<eGameEntity> bare = GameCopyOf(*ParseGameEntity(std::string("{game_entity ") + kDoor + "}"));
  bare->SetId(4);
  bare->Refresh();
  // A second Refresh of the same entity warns again; the warning is not limited to the first time.
  bare->Refresh();
  EXPECT_EQ(warnings.Count("No obstacle ID in test{0x4}"), 2u);
  EXPECT_EQ(bare->GetObstacleId(), eGameEntity::kNoObstacleId);

  // Two entries: one tied to the name "door" and one without a name. Refresh picks the nameless
  // one even though a zone is called "door".
  const tRef<eGameEntity> named = GameCopyOf(*ParseGameEntity(
      std::string("{game_entity {ObstacleId \"tree\" \"door\"} {ObstacleId \"building\"} ") + kDoor + "}"));
  named->Refresh();
  // The capture has run since the start of the test, so 2 is still the count from bare and named
  // has added nothing.
  EXPECT_EQ(warnings.Count("No obstacle ID"), 2u);
  EXPECT_EQ(named->GetObstacleId(), 3);  // the entry without a name
  EXPECT_EQ(named->FindZone(eTag("door"))->GetObstacleId(), 3);
}

TEST_F(GameEntityUpdate, LinkingLeavesTheObstaclesOfAStructureBoneAndTellsTheHolderOfAnItem) {
  const tRef<eGameEntity> prototype = ParseGameEntity(std::string("{game_entity ") + kDoor + "}");
  tRef<eRecordingGameEntity> holder = Recording();
  struct eCase {
    int32_t kind;
    bool obstacles;
  };
  // Hitched leaves the door enabled, carried disables it, and the entity's flag must always say
  // the opposite of the zone.
  for (const eCase c : {eCase{Entity::eLinker::LinkHitched, true}, eCase{Entity::eLinker::LinkCarried, false}}) {
    const tRef<eGameEntity> entity = GameCopyOf(*prototype);
    entity->CreateLinker().SetLink(holder.Get(), c.kind);
    // The event is sent by hand after the link is set, with the link kind first and the holder as
    // an integer second.
    entity->SendEvent(eGameEntity::EventLinkChanged, c.kind, reinterpret_cast<intptr_t>(holder.Get()));
    EXPECT_EQ(entity->FindZone(eTag("door"))->IsEnabled(), c.obstacles) << c.kind;
    EXPECT_EQ(entity->HasFlag(eGameEntity::FlagObstaclesDisabled), !c.obstacles) << c.kind;
  }
  // A held item let go: the former holder hears of it as of the linking.
  const tRef<eGameEntity> item = GameCopyOf(*prototype);
  // No link was made for this item, so the event says that a held link has ended, and the holder
  // must be told.
  item->SendEvent(eGameEntity::EventLinkChanged, Entity::eLinker::LinkHeld, reinterpret_cast<intptr_t>(holder.Get()));
  // The item is converted to eEntity* before it becomes an integer. A base pointer may differ from
  // the derived one, and the integers are compared as they stand.
  EXPECT_TRUE(
      holder->Got(eGameEntity::EventItemUnlinked, reinterpret_cast<intptr_t>(static_cast<eEntity*>(item.Get())), 0));
  EXPECT_TRUE(item->FindZone(eTag("door"))->IsEnabled());  // not linked any more
}

TEST_F(GameEntityUpdate, AFallenPillarLiesOnTheGroundTopFirstAlongItsDirection) {
  scene_.height = 4.0f;
  const tRef<eGameEntity> pillar = GameCopyOf(*ParseGameEntity("{game_entity}"), "{PillarFallen}");
  const Vec3 at(1, 2, 30);
  // The direction also rises by 5, but its horizontal part (0, 3) is what counts and normalises to
  // (0, 1). The height 30 likewise gives way to the ground at 4.
  const Vec3 north(0, 3, 5);
  Mat34 placed;
  pillar->Constrain(placed, &at, &north);
  EXPECT_EQ(placed.T.z, 4.0f);
  EXPECT_EQ(placed.T.x, 1.0f);
  EXPECT_NEAR(placed.R2.y, 1.0f, 1e-6f);  // its up axis along the direction
  EXPECT_NEAR(placed.R2.z, 0.0f, 1e-6f);
  const Vec3 straightUp(0, 0, 1);
  pillar->Constrain(placed, &at, &straightUp);
  EXPECT_NEAR(placed.R2.x, 1.0f, 1e-6f);  // no horizontal part: along x
  Mat34 kept;
  // With no direction given the axes are left as they were, although the pillar is fallen.
  pillar->Constrain(kept, &at, nullptr);
  EXPECT_EQ(kept.R0.x, 1.0f);
  EXPECT_EQ(kept.R2.z, 1.0f);
}

// The writer asks for the height alone: it must be the one the whole
// constraint gives, in every mode (and the unknown ones), standing or fallen.
TEST_F(GameEntityUpdate, TheConstrainedHeightIsTheHeightConstrainGives) {
  scene_.height = 4.0f;
  scene_.slope = 0.5f;
  const tRef<eGameEntity> standing = GameCopyOf(*ParseGameEntity("{game_entity}"), "");
  const tRef<eGameEntity> fallen = GameCopyOf(*ParseGameEntity("{game_entity}"), "{PillarFallen}");
  // Heights on both sides of the scene's 4, such as 30 and -2, with negative and distant
  // coordinates.
  const Vec3 places[] = {{0, 0, 0}, {1, 2, 30}, {-7.5f, 3, -2}, {1000, -1000, 0.004f}};
  for (eGameEntity* entity : {standing.Get(), fallen.Get()}) {
    for (int mode = 0; mode < 8; ++mode) {
      entity->SetConstraint(mode);
      for (const Vec3& at : places) {
        entity->WorldMatrix().T = at;
        // Constrain works on a copy and gets no position, so it must take the one in the matrix.
        // The entity's own matrix stays as set for the call below.
        Mat34 constrained = entity->GetWorldMatrix();
        entity->Constrain(constrained, nullptr, nullptr);
        // Compared exactly, not within a tolerance, so both ways must arrive at the same float.
        EXPECT_EQ(entity->ConstrainedHeight(at), constrained.T.z)
            << (entity == fallen.Get() ? "fallen" : "standing") << ", mode " << mode << ", at " << at.x << " " << at.z;
      }
    }
  }
}

TEST_F(GameEntityUpdate, TheChecksumFoldsTheDocumentedValuesInOrder) {
  Entity::ItemCalls().addToChecksum.Bind([](const eGameEntity*, eChecksum& checksum) {
    const uint8_t inventory = 0x5A;
    checksum.Add(&inventory, 1);
  });
  const tRef<eGameEntity> prototype = ParseGameEntity("{game_entity {Simulation {Able}}}");
  // Runs once without and once with a simulation, since the body's values are folded only in the
  // second case.
  for (bool simulated : {false, true}) {
    const tRef<eGameEntity> entity = GameCopyOf(*prototype, "{Interaction {Delay 0}}");
    entity->SetId(0x1234);
    const Vec3 there(10, 20, 0);
    entity->SetPlacement(&there, nullptr, eEntity::PlacePosition);
    entity->NotifyTransform();
    entity->NotifyTransform();
    entity->NextQuant();
    // The first quant sees the moves and the second adds idle time, as in the rest test, so that
    // field does not stay at zero.
    entity->NextQuant();
    // Bytes 0, 7, 14 up to 105 are all different, so a changed order would show. back() is taken
    // as this entity's handler, so no other may be created after it.
    for (size_t i = 0; i < 16; ++i) services_.handlers.back()->state[i] = static_cast<uint8_t>(i * 7);
    if (simulated) {
      ASSERT_TRUE(entity->StartSimulation(0, "test"));
      entity->GetSimulator()->GetBody().SetVelocity(Vec3(1, 2, 3));
    }

    // The expected input is built by hand, field by field. A CRC depends on order and width, so
    // moving a put or changing its size breaks the match.
    std::string bytes;
    auto put = [&bytes](const void* data, size_t size) { bytes.append(static_cast<const char*>(data), size); };
    const uint16_t moves = entity->GetMoveCounter();
    put(&moves, 2);
    const uint16_t id = 0x1234;
    put(&id, 2);
    const Mat34 world = entity->GetWorldMatrix();
    // The matrix goes in as its own 4-byte CRC, not as raw floats.
    const uint32_t matrix = Core::Crc32Update(&world, sizeof world, 0xFFFFFFFFu);
    put(&matrix, 4);
    const uint32_t hidden = 0;
    put(&hidden, 4);
    // The same number as above, because the entity has not moved since its last quant.
    put(&moves, 2);  // seen at the last quant
    const auto idle = static_cast<uint32_t>(entity->GetIdleTime());
    put(&idle, 4);
    const uint32_t simulation = entity->GetFlags() & 0x30u;
    put(&simulation, 4);
    const uint32_t resting = entity->GetFlags() & 0x4u;
    put(&resting, 4);
    put(services_.handlers.back()->state.data(), 16);
    if (simulated) {
      const eRigidBody& body = entity->GetSimulator()->GetBody();
      // Velocity, angular velocity, then position. The components are copied into a plain array so
      // that just three floats go in for each vector.
      for (const Vec3& v : {body.GetVelocity(), body.GetAngularVelocity(), body.GetPosition()}) {
        const float values[3] = {v.x, v.y, v.z};
        put(values, sizeof values);
      }
    }
    // Last in the order. The size of 1 leaves out the literal's closing zero byte.
    put("\x5A", 1);

    eChecksum checksum;
    entity->AddToChecksum(checksum);
    EXPECT_EQ(checksum.GetValue(), Core::Crc32Update(bytes, 0xFFFFFFFFu)) << simulated;
    // Bit 0x20 is set in both runs, as the text makes the entity able; bit 0x10 comes with the
    // running simulation.
    EXPECT_EQ(simulation, simulated ? 0x30u : 0x20u);
  }
}

TEST_F(GameEntityUpdate, StartingOnLoadTakesTheVelocityReadForTheEntitysId) {
  const tRef<eGameEntity> prototype = ParseGameEntity("{game_entity}");
  // A second velocity under id 6, so taking the wrong record would show as 9 where 2 is expected.
  const tRef<eGameEntity> other = GameCopyOf(*prototype, "6 {Simulation {Velocity 9 9 9 0 0 0}}");
  // The first three numbers are the velocity and the last three the angular velocity: 2 is read
  // back as y and 0.5 as the angular z.
  const tRef<eGameEntity> entity = GameCopyOf(*prototype, "7 {Simulation {State} {Velocity 1 2 3 0 0 0.5}}");
  EXPECT_EQ(entity->GetId(), 7);
  entity->Spawn();
  ASSERT_TRUE(entity->HasFlag(eGameEntity::FlagSimulated));
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagSimulationAble));
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagStartOption));
  EXPECT_FALSE(entity->HasFlag(eGameEntity::FlagStanding));
  EXPECT_TRUE(entity->HasState(eEntity::StateQuantable));
  EXPECT_EQ(entity->GetVelocity().y, 2.0f);
  EXPECT_EQ(entity->GetSimulator()->GetBody().GetAngularVelocity().z, 0.5f);
  // Being quantable depended on the simulation, so it ends with it.
  entity->StopSimulation();
  EXPECT_FALSE(entity->HasState(eEntity::StateQuantable));
  EXPECT_EQ(entity->GetVelocity().y, 0.0f);  // from the link: none
}

// A saved game keeps the phases of the bone check and of a running
// simulation's splash test, as the milliseconds from the saved time: the
// loaded entity fires on the quanta the saved one would have and draws no
// new phase from the game's generator.
TEST_F(GameEntityUpdate, ASavedEntityKeepsItsBoneCheckAndSplashPhases) {
  // Set before the text is read, because the phases in it count from the current time: -30 gives
  // 5000 - 30 = 4970 and 120 gives 5120.
  Core::GetQuantControl().SetTime(5000);
  const tRef<eGameEntity> prototype = ParseGameEntity("{game_entity}");
  const tRef<eGameEntity> entity =
      GameCopyOf(*prototype, "7 {Simulation {State} {Velocity 1 2 3 0 0 0} {Splash -30}} {BoneCheck 120}");
  entity->Spawn();
  ASSERT_TRUE(entity->HasFlag(eGameEntity::FlagSimulated));
  EXPECT_EQ(entity->GetSimulator()->GetSplashDue(), 4970);
  // This bit makes the writer include the instance state; with 0 both phases are left out.
  scene_.saveOptions = 0x20;
  // The time is still 5000, so due times of 4970 and 5120 are written as the same -30 and 120 that
  // were read.
  const std::string written = WrittenGame(*entity, *prototype);
  EXPECT_NE(written.find("{Splash -30}"), std::string::npos) << written;
  EXPECT_NE(written.find("{BoneCheck 120}"), std::string::npos) << written;
  // Without the instance state (a map or mission), neither.
  scene_.saveOptions = 0;
  const std::string level = WrittenGame(*entity, *prototype);
  EXPECT_EQ(level.find("BoneCheck"), std::string::npos) << level;
  EXPECT_EQ(level.find("Splash"), std::string::npos) << level;

  // The first quant draws no phase: the check is due at 5120.
  const uint32_t draws = Core::g_CurrentRandom->GetCount();
  // 5025 is before the due time of 5120, so this quant has no reason to draw from the generator,
  // and the count must stay the same.
  Core::GetQuantControl().SetTime(5025);
  entity->StopSimulation();
  entity->NextQuant();
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), draws);
}

TEST_F(GameEntityUpdate, ShuttingDownDropsTheZonesAndTellsTheNeighbours) {
  // One list for all three services, so the order in which they are told is checked too.
  std::vector<std::string> told;
  Entity::ItemCalls().notifyReceivers.Bind(
      [&told](eGameEntity*, uint32_t mask) { told.push_back("receivers " + std::to_string(mask)); });
  Entity::PathfindingCalls().removeCollisionTracks.Bind([&told](eGameEntity*) { told.push_back("tracks"); });
  Entity::VisibilityCalls().coverChanged.Bind([&told](eGameEntity*, const Box3& box) {
    told.push_back("cover " + std::to_string(static_cast<int>(box.max.x - box.min.x)));
  });
  const tRef<eGameEntity> entity = GameCopyOf(*ParseGameEntity(std::string("{game_entity ") + kDoor + "}"));
  entity->Spawn();
  ASSERT_TRUE(entity->FindZone(eTag("door"))->GetHandle().IsRegistered());
  // Drops whatever spawning has told, so the list holds only what Shutdown sends.
  told.clear();
  entity->Shutdown();
  // Cover comes first, with the door's box from -2 to 2, which is 4 across. The receivers follow
  // with mask 7, then the collision tracks.
  EXPECT_EQ(told, (std::vector<std::string>{"cover 4", "receivers 7", "tracks"}));
  EXPECT_TRUE(entity->GetZones().empty());
}

}  // namespace
