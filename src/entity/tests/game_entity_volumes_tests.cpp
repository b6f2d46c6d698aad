// A game entity's volume set: the materials binding gives its volumes, across
// missions too, the volumes it removes, the thickness check, the overlap
// bookkeeping and the debug colours.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "bone/skeleton.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"

namespace {

using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;

// Holds what the tests need around a volume set: a scene double and game services made anew for
// each test, and a material table that is emptied when the test ends.
class VolumeSet : public ::testing::Test {
 protected:
  ~VolumeSet() override { Entity::ClearMaterials(); }

  // Puts the records in the file the loader reads and loads it. A test that changes tables halfway
  // clears the old one first.
  static void LoadTable(const std::string& records) {
    IoTests::PutMemoryFile("resource/set/material.set", "{materials " + records + "}");
    Entity::LoadMaterials();
  }
  // The material is read through the description, which copies share with their prototype, so this
  // shows what binding left there. The result is null when the set has no volume of that name.
  static const eGameEntityMaterial* MaterialOf(const eGameEntity& entity, const char* volume) {
    const Entity::eVolume* found = entity.GetVolumeSet().Find(eTag(volume));
    return found ? found->GetGeneric().GetMaterial() : nullptr;
  }
  // The names come in the set's own order, so comparing the list checks the order of the volumes
  // that stay as well as which ones went.
  static std::vector<std::string> Names(const eGameEntity& entity) {
    std::vector<std::string> names;
    for (const Entity::eVolume* volume : entity.GetVolumeSet().Volumes()) names.push_back(volume->GetName().GetText());
    return names;
  }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
};

// The order of choice is the volume's own "Material", then the entity's "DefaultMaterial", then a
// material named by the props. "small" matches no record in the table and is passed over.
TEST_F(VolumeSet, VolumesWithoutAMaterialTakeTheOneThePropsNameAndKeepTheirOwn) {
  LoadTable("{steel} {wood} {flesh}");
  const tRef<eGameEntity> crate = ParseGameEntity(
      R"({game_entity {Props "small" "wood" "flesh"} {Volume "lid" {Box 1 1 1}} {Volume "nails" {Box 1 1 1} {Material "steel"}}})");
  // The first default name in its own order ("flesh" before "wood") wins.
  EXPECT_EQ(crate->GetVolumeSet().GetMaterial().get(), Entity::FindMaterial(eTag("flesh")));
  EXPECT_EQ(MaterialOf(*crate, "lid"), Entity::FindMaterial(eTag("flesh")));
  EXPECT_EQ(MaterialOf(*crate, "nails"), Entity::FindMaterial(eTag("steel")));

  const tRef<eGameEntity> box =
      ParseGameEntity(R"({game_entity {Props "wood"} {Volume DefaultMaterial "steel"} {Volume "lid" {Box 1 1 1}}})");
  // The prop "wood" is in the table too, but the default material named in the description comes
  // before it.
  EXPECT_EQ(MaterialOf(*box, "lid"), Entity::FindMaterial(eTag("steel")));
  // A copy shares the descriptions, and with them their materials.
  EXPECT_EQ(MaterialOf(*GameCopyOf(*box), "lid"), Entity::FindMaterial(eTag("steel")));
}

TEST_F(VolumeSet, WithoutADefaultNameTheDefaultMaterialIsWarnedAboutUnlessTheNameEndsInX) {
  LoadTable("{steel}");
  // The cases mark the edges of the rule: "crate_x" and "crate_xx" are silent, while a lone "x"
  // with no underscore before it is still warned about. The prop "sand" is in no table, so all
  // five entities end with the default material whether or not a warning is given.
  for (const auto& [name, warned] : {std::tuple{"crate", 1u}, std::tuple{"crate_x", 0u}, std::tuple{"crate_xx", 0u},
                                     std::tuple{"crate_y", 1u}, std::tuple{"x", 1u}}) {
    CoreTests::eWarnings warnings;
    const tRef<eGameEntity> entity =
        ParseGameEntity(R"({game_entity {Props "sand"} {Volume "lid" {Box 1 1 1}}})", name);
    EXPECT_EQ(MaterialOf(*entity, "lid"), Entity::GetDefaultMaterial()) << name;
    EXPECT_EQ(warnings.Count("Undefined material for entity : "), warned) << name;
  }
  // Every volume naming its own material: nothing took the default.
  CoreTests::eWarnings warnings;
  (void)ParseGameEntity(R"({game_entity {Volume "lid" {Box 1 1 1} {Material "steel"}}})");
  EXPECT_EQ(warnings.Count("Undefined material for entity"), 0u);
}

// A prototype outlives the table it was bound to, so making a copy has to look the materials up
// again by name. Keeping the old records would show the first mission's frictions in the second.
TEST_F(VolumeSet, ANewMissionsCopiesFindTheirMaterialsInTheNewTableByName) {
  LoadTable("{wood {Physics {Friction 0.6}}} {steel {Physics {Friction 0.2}}}");
  const tRef<eGameEntity> prototype = ParseGameEntity(
      R"({game_entity {Props "wood"} {Volume "lid" {Box 1 1 1}} {Volume "nails" {Box 1 1 1} {Material "steel"}}})");
  const tRef<eGameEntity> first = GameCopyOf(*prototype);
  EXPECT_EQ(MaterialOf(*first, "lid")->Friction(), 0.6f);

  // The mission ends; the next one loads another table. The prototype stays
  // cached with the records of the first.
  Entity::ClearMaterials();
  // The records are in the opposite order this time and have other values. A lookup by position
  // would give "lid" the steel record with 0.3 instead of the wood one with 0.9.
  LoadTable("{steel {Physics {Friction 0.3}}} {wood {Physics {Friction 0.9}}}");
  const tRef<eGameEntity> second = GameCopyOf(*prototype);
  EXPECT_EQ(MaterialOf(*second, "lid"), Entity::FindMaterial(eTag("wood")));
  EXPECT_EQ(MaterialOf(*second, "nails"), Entity::FindMaterial(eTag("steel")));
  // The set's own material has to be renewed as well, not only those of the single volumes.
  EXPECT_EQ(second->GetVolumeSet().GetMaterial().get(), Entity::FindMaterial(eTag("wood")));
  EXPECT_EQ(MaterialOf(*second, "lid")->Friction(), 0.9f);

  // A table without the name: the volume counts as having none.
  Entity::ClearMaterials();
  // "wood" is gone from this table, so "lid" falls back to the default material as if no name had
  // been given.
  LoadTable("{steel}");
  const tRef<eGameEntity> third = GameCopyOf(*prototype);
  EXPECT_EQ(MaterialOf(*third, "lid"), Entity::GetDefaultMaterial());
  // The first copy still reads a live record (the sanitizer build would see
  // a freed one).
  EXPECT_GT(MaterialOf(*first, "nails")->Friction(), 0.0f);
}

TEST_F(VolumeSet, RebindDeletesTheVolumesWhoseBoneWentAndValidateTheShapelessOnes) {
  const tRef<eGameEntity> prototype =
      ParseGameEntity(R"({game_entity {Skeleton {Bone "a"} {Bone "b"} {Bone "c"}})"
                      R"( {Volume "va" {Bone "a"} {Box 1 1 1}} {Volume "vb" {Bone "b"} {Box 1 1 1}})"
                      R"( {Volume "vc" {Bone "c"} {Box 1 1 1}} {Volume "none" {Bone "c"}}})");
  // Reading ended by dropping the volume without a shape.
  EXPECT_EQ(Names(*prototype), (std::vector<std::string>{"va", "vb", "vc"}));
  const tRef<eGameEntity> entity = GameCopyOf(*prototype);
  (void)entity->GetSkeleton()->FindBone(eTag("b"))->Detach();
  entity->GetVolumeSet().Rebind();
  EXPECT_EQ(Names(*entity), (std::vector<std::string>{"va", "vc"}));
  // The list of pointers has to shrink together with the volumes, or it would still hold the
  // deleted one.
  EXPECT_EQ(entity->GetVolumeSet().Pointers().size(), 2u);

  // The set takes ownership of the volume. It has a name but no shape, which is what validation
  // looks for; the earlier rebinding looked at bones.
  entity->GetVolumeSet().Add(std::make_unique<Entity::eVolume>(eTag("hollow")));
  CoreTests::eWarnings warnings;
  entity->GetVolumeSet().Validate(entity.Get());
  EXPECT_EQ(warnings.Count("Invalid volume \"hollow\" in test"), 1u);
  EXPECT_EQ(Names(*entity), (std::vector<std::string>{"va", "vc"}));
}

// "plated" has 5 on every side and passes. "front" leaves its other sides at 0 and is still warned
// about once, not once per side. "shell" has no thickness at all, but with only the touch flag it
// does not count as armoured and is skipped. "blast" has only the blast flag, which is enough to
// be checked. That makes two warnings.
TEST_F(VolumeSet, TheThicknessCheckWarnsOncePerArmouredVolumeWithASideOfNoThickness) {
  const tRef<eGameEntity> entity = ParseGameEntity(R"({game_entity)"
                                                   R"( {Volume "plated" {Box 1 1 1} {Thickness 5}})"
                                                   R"( {Volume "front" {Box 1 1 1} {Thickness {Front 1}}})"
                                                   R"( {Volume "shell" {Box 1 1 1} {able clear {touch}}})"
                                                   R"( {Volume "blast" {Box 1 1 1} {able clear {blast}}}})");
  CoreTests::eWarnings warnings;
  entity->GetVolumeSet().CheckThickness();
  EXPECT_EQ(warnings.Count("Incorrect thickness for volume"), 2u);
  EXPECT_EQ(warnings.Count("Incorrect thickness for volume \"front\" in entity test"), 1u);
  EXPECT_EQ(warnings.Count("Incorrect thickness for volume \"blast\" in entity test"), 1u);
}

TEST_F(VolumeSet, CopyingAnEntityChecksTheThicknessOnlyWhileDbgVolumesIsOn) {
  // The loop changes a global variable, so its value is kept here for the length of the test.
  const CoreTests::eSavedVariable saved(Entity::dbg_volumes);
  const tRef<eGameEntity> prototype =
      ParseGameEntity(R"({game_entity {Volume "bare" {Box 1 1 1}} {Volume "plated" {Box 1 1 1} {Thickness 5}}})");
  // Both 1 and 2 count as on, and the last 0 shows that the check can be switched off again. Each
  // round makes one new copy, in which only "bare" lacks thickness, so one warning is expected.
  for (const int value : {0, 1, 2, 0}) {
    Entity::dbg_volumes.SetInt(value);
    CoreTests::eWarnings warnings;
    (void)GameCopyOf(*prototype);
    EXPECT_EQ(warnings.Count("Incorrect thickness for volume"), value != 0 ? 1u : 0u) << value;
    EXPECT_EQ(warnings.Count("Incorrect thickness for volume \"bare\" in entity"), value != 0 ? 1u : 0u) << value;
  }
}

TEST_F(VolumeSet, AnOverlapEndsOnTheQuantStepAfterItWasLastSeen) {
  std::vector<std::tuple<eGameEntity*, int32_t, eGameEntity*>> raised;
  // The handler calls are collected instead of run, so the test can check their number, order and
  // arguments.
  Entity::InteractionCalls().runPairHandler.Bind(
      [&](eGameEntity* entity, int32_t handler, eGameEntity* other) { raised.emplace_back(entity, handler, other); });
  // Two different handler numbers, so that a begin and an end can be told apart in the collected
  // calls.
  services_.slots[Entity::eInteractionCalls::SlotOverlapBegin] = 7;
  services_.slots[Entity::eInteractionCalls::SlotOverlapEnd] = 8;
  const tRef<eGameEntity> prototype = ParseGameEntity(R"({game_entity {Volume "zone" {Box 1 1 1}}})");
  const tRef<eGameEntity> entity = GameCopyOf(*prototype);
  const tRef<eGameEntity> other = GameCopyOf(*prototype);
  eGameEntityVolumes& set = entity->GetVolumeSet();
  Entity::eVolume& volume = *set.Volumes()[0];
  EXPECT_FALSE(set.NeedsUpdates());

  volume.BeginOverlap(other.Get());
  volume.BeginOverlap(other.Get());  // the same quant
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0], std::make_tuple(entity.Get(), 7, other.Get()));
  // An open overlap makes the set ask for updates and the entity for quants; without them no step
  // would come to end it.
  EXPECT_TRUE(set.NeedsUpdates());
  EXPECT_TRUE(entity->IsQuantable());

  // A step ends the overlaps not seen since the last step and forgets the sighting of the others.
  // This one finds the overlap seen and keeps it.
  set.StepOverlaps();
  // Reported again before the next step, the overlap is only marked as seen; no second begin is
  // raised.
  volume.BeginOverlap(other.Get());  // still overlapping
  set.StepOverlaps();
  EXPECT_EQ(raised.size(), 1u);
  EXPECT_TRUE(set.NeedsUpdates());

  set.StepOverlaps();  // not seen this quant
  ASSERT_EQ(raised.size(), 2u);
  // The end is raised without the other entity: the handler gets null in its place.
  EXPECT_EQ(raised[1], std::make_tuple(entity.Get(), 8, static_cast<eGameEntity*>(nullptr)));
  EXPECT_FALSE(set.NeedsUpdates());
  // Both bits must be clear, or the next contact would be taken for the old overlap and raise no
  // begin.
  EXPECT_EQ(volume.state & (Entity::eVolume::StateOverlapping | Entity::eVolume::StateOverlapSeen), 0);
}

TEST(VolumeColour, EachModeShowsItsFlagAndEveryOtherModeIsBlack) {
  using V = Entity::eVolume;
  struct eCase {
    int mode;
    uint16_t flags;
    uint32_t argb;
  };
  // Mode 0 turns the whole set of flags into one colour, and the rows with two flags show which
  // wins: overlap before blast, blast before ground contact. Modes 1 to 11 each test a single flag
  // and ignore the others, so the default flags without select are black in mode 7. Modes outside
  // 0 to 11, negative ones too, give black even with every bit set. Black here is opaque,
  // 0xff000000, not 0. The visible flag has a different colour in mode 0 than in mode 1.
  const eCase cases[] = {
      {0, V::kDefaultFlags, 0xffffffff},
      {0, V::kOverlap | V::kBlast, 0xff00ffff},
      {0, V::kBlast | V::kContactGround, 0xffff00ff},
      {0, V::kContactGround, 0xff7f7f7f},
      {0, V::kVisible, 0xff00ff00},
      {1, V::kVisible, 0xff0000f0},
      {2, V::kBullet, 0xffffff00},
      {3, V::kBlast, 0xffff00ff},
      {4, V::kOverlap, 0xff00ffff},
      {5, V::kContact, 0xffffffff},
      {6, V::kContactGround, 0xff7f7f7f},
      {7, V::kSelect, 0xffff0000},
      {8, V::kObstacle, 0xff00ff00},
      {9, V::kFloat, 0xff007f00},
      {10, V::kTouch, 0xff00007f},
      {11, V::kWindow, 0xff7f007f},
      {7, V::kDefaultFlags & ~V::kSelect, 0xff000000},
      {12, 0xffff, 0xff000000},
      {40, 0xffff, 0xff000000},
      {-1, 0xffff, 0xff000000},
  };
  for (const eCase& c : cases) EXPECT_EQ(Entity::VolumeColour(c.mode, c.flags), c.argb) << c.mode << " " << c.flags;
}

}  // namespace
