// The words whose work the entities do: "tear" through the slicer, and the
// railway's "rail_switch" and "rail_break".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "entity/extenders/extender.h"
#include "entity/extenders/railway.h"
#include "entity/game_entity/game_entity_colliders.h"
#include "entity/spawn.h"
#include "geometry/interaction_info.h"
#include "rules/tests/skeleton_world.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace {

using RulesTests::EntityNotes;
using RulesTests::SkeletonWorld;
using Strings = std::vector<std::string>;

// Each test spawns entities from the definitions written in SetUp, runs a word on them and reads
// its effects from the bones, the railway and the notes. A note reads "text@type", so it tells
// which entity ran the action.
class EntityBodyWords : public SkeletonWorld {
 protected:
  // The base comes first, because writing definitions and loading rules need its world.
  void SetUp() override {
    SkeletonWorld::SetUp();
    Write("entity/tank.def", R"({game_entity {Simulation {Able}}
      {Skeleton {Bone "hull" {Bone "turret" {Position 0 0 30}} {Bone "wheel"}}}
      {Volume "hull" {Bone "hull"} {Box 40 40 20}}
      {Volume "turret" {Bone "turret"} {Sphere 10}}})");
    // The type of the piece that "tear" makes from the tank's "turret" bone; the notes
    // "piece@turret" come from it.
    Write("entity/turret.def", R"({game_entity {Simulation {Able}} {Skeleton {Bone "basis"}}})");
    // Path 0 is the right side and path 1 the left. The generic handlers loaded below turn each
    // switch event into a note.
    Write("entity/switch.def", R"({game_entity {Skeleton {Bone "track"}}
      {Extender "railway" {LinkPoint 0 0} {LinkPoint 20 20} {LinkPoint 40 0} {Path 0 1} {Path 0 1 2}}})");
    Load(R"({entities {"generic" {on "switch_left" {note_entity "left"}} {on "switch_right" {note_entity "right"}}}})");
    IoTests::eTextReader colliders(R"({"default"})");
    eGameEntityColliders::Read(*colliders);
  }
  // Undoes SetUp in reverse: the entities are released while the colliders and the world still
  // exist. The colliders are static and would otherwise outlast the test.
  void TearDown() override {
    kept_.clear();
    eGameEntityColliders::Clear();
    SkeletonWorld::TearDown();
  }
  // Gives null when what was spawned is not a game entity, so callers assert the result before
  // use. The fixture holds a reference of its own until TearDown.
  tRef<eGameEntity> Spawn(const char* name) {
    tRef<eEntity> spawned = Entity::eSpawn().SetName(name).SetPosition(Vec3(100, 0, 0)).Spawn();
    kept_.push_back(spawned);
    return tRef<eGameEntity>(dynamic_cast<eGameEntity*>(spawned.Get()));
  }
  static bool Has(eEntity& entity, const char* bone) { return entity.GetSkeleton()->FindBone(eTag(bone)) != nullptr; }

  std::vector<tRef<eEntity>> kept_;
};

TEST_F(EntityBodyWords, TearCutsTheBoneOffAQuantLaterAndRunsItsActionsForThePiece) {
  const tRef<eGameEntity> tank = Spawn("tank");
  ASSERT_TRUE(tank);
  Interaction::eComplexAction& tear = Actions(R"({tear "turret" bone "turret" id "torn" {note_entity "piece"}})");
  Interaction::eInfo info(tank.Get());
  tear.Execute(info);
  // The event that runs the word may still use the bone.
  EXPECT_TRUE(Has(*tank, "turret"));
  // Execute only asks for the cut; this step carries it out and creates the piece, which then runs
  // the nested action.
  EXPECT_TRUE(Step(*tank));
  EXPECT_FALSE(Has(*tank, "turret"));
  EXPECT_EQ(EntityNotes(), Strings{"piece@turret"});

  // The part is gone: the slicer says so, and nothing runs.
  CoreTests::eWarnings warnings;
  tear.Execute(info);
  EXPECT_TRUE(Step(*tank));
  EXPECT_EQ(warnings.Count("bone \"turret\" already cutted from entity"), 1u);
  EXPECT_EQ(EntityNotes().size(), 1u);
}

// A missing volume is an ordinary case and stays silent, unlike a bone that is already gone, which
// gives a warning.
TEST_F(EntityBodyWords, TearFromTheVolumeCutsTheHitVolumesBoneAndNothingWithoutOne) {
  const tRef<eGameEntity> tank = Spawn("tank");
  ASSERT_TRUE(tank);
  Interaction::eComplexAction& tear = Actions(R"({tear "turret" bone from_volume {note_entity "piece"}})");
  CoreTests::eWarnings warnings;
  Interaction::eInfo bare(tank.Get());
  tear.Execute(bare);
  EXPECT_TRUE(Step(*tank));
  EXPECT_TRUE(Has(*tank, "turret"));
  EXPECT_TRUE(EntityNotes().empty());
  EXPECT_TRUE(warnings.Lines().empty());

  Interaction::eInfo hit(tank.Get());
  hit.SetVolumeName(eTag("turret"));
  // Turns the volume's name into the volume itself. The assert after it keeps the test from
  // slipping into the case above, where nothing is cut.
  hit.Resolve(false, true);
  ASSERT_NE(hit.GetVolume(), nullptr);
  tear.Execute(hit);
  EXPECT_TRUE(Step(*tank));
  EXPECT_FALSE(Has(*tank, "turret"));
  // The wheel hangs on the same hull bone as the turret, so only the hit volume's own bone was
  // cut.
  EXPECT_TRUE(Has(*tank, "wheel"));
  EXPECT_EQ(EntityNotes(), Strings{"piece@turret"});
}

TEST_F(EntityBodyWords, RailSwitchTogglesOrTakesItsPathAndRailBreakBreaks) {
  const tRef<eGameEntity> track = Spawn("switch");
  ASSERT_TRUE(track);
  // The refresh makes the railway show its starting side, which gives the first note.
  track->SendExtenderEvent(Entity::eExtender::EventRefresh);
  Entity::eRailway& rail = *Entity::eRailway::Find(track.Get());
  ASSERT_EQ(rail.GetActivePath(), 0);
  // Made, the piece showed its side.
  EXPECT_EQ(EntityNotes(), Strings{"right@switch"});
  EntityNotes().clear();
  Run(*track, "{rail_switch}");
  EXPECT_EQ(rail.GetActivePath(), 1);
  EXPECT_EQ(EntityNotes(), Strings{"left@switch"});
  Run(*track, "{rail_switch 0}");
  EXPECT_EQ(rail.GetActivePath(), 0);
  EXPECT_EQ(EntityNotes(), (Strings{"left@switch", "right@switch"}));

  // A wheel set on the piece holds it.
  rail.Lock(true);
  // While locked, the switch neither changes the path nor sends an event.
  Run(*track, "{rail_switch}");
  EXPECT_EQ(rail.GetActivePath(), 0);
  rail.Lock(false);

  Run(*track, "{rail_break}");
  EXPECT_TRUE(rail.IsBroken());

  // Anything else is no track: nothing happens.
  const tRef<eGameEntity> tank = Spawn("tank");
  Run(*tank, "{rail_switch 1} {rail_break}");
  EXPECT_EQ(Entity::eRailway::Find(tank.Get()), nullptr);
  // The two notes are those of the switches before the lock: the locked switch, the break and the
  // tank have added none.
  EXPECT_EQ(EntityNotes().size(), 2u);
}

}  // namespace
