// Hit volumes as descriptions and scene files give them: their flags and
// armour sides, the shapes and placements read, traces through them, the
// description every copy shares and what a copy writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/tests/vol_file_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/memory_storage.h"

namespace {

using EntityTests::ParseGameEntity;

// Each test gets its own scene double and game services, and the material table is emptied
// afterwards, so a table loaded by one test cannot decide the materials of the next.
class HitVolume : public ::testing::Test {
 protected:
  ~HitVolume() override { Entity::ClearMaterials(); }

  // A prototype with a bone "hull" and one volume "hull" on it with the
  // keys given.
  static tRef<eGameEntity> WithVolume(const std::string& keys, const std::string& name = "test") {
    // The fixed text leaves the volume's brace open, the keys go in there, and the last two braces
    // close the volume and the entity. The keys must therefore be balanced themselves. The volume
    // is written "Hull" but found as "hull", so names are compared in lower case.
    return ParseGameEntity(R"({game_entity {Skeleton {Bone "hull"}} {Volume "Hull" {Bone "hull"} )" + keys + "}}",
                           name);
  }
  // The reference points into the entity's own set, so the caller has to hold the entity for as
  // long as it uses the volume.
  static Entity::eVolume& Only(eGameEntity& entity) {
    EXPECT_EQ(entity.GetVolumeSet().Size(), 1u);
    return *entity.GetVolumeSet().Volumes()[0];
  }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
};

TEST_F(HitVolume, TheAbleBlockSetsAndClearsFlagsByName) {
  struct eCase {
    const char* keys;
    uint16_t flags;
  };
  // Without an "able" block the flags are 0xFB. "clear" starts from nothing, a bare flag name or a
  // number other than 0 sets the flag, and 0 clears it. The last row keeps the defaults after a
  // word other than "clear": 0xFB without 0x1 is 0xFA, and with 0x4000 it is 0x40FA.
  const eCase cases[] = {
      {"{Box 1 1 1}", 0xFB},
      {"{Box 1 1 1} {able clear}", 0},
      {"{Box 1 1 1} {able {select 0}}", 0xFB & ~0x80},
      {"{Box 1 1 1} {able clear {overlap} {hole 1} {contact 0}}", 0x4 | 0x100},
      {"{Box 1 1 1} {able anything {visible 0} {nowounddecal 3}}", (0xFB & ~0x1) | 0x4000},
  };
  for (const eCase& c : cases) {
    const tRef<eGameEntity> entity = WithVolume(c.keys);
    EXPECT_EQ(Only(*entity).flags, c.flags) << c.keys;
  }
}

TEST_F(HitVolume, ThicknessMakesAVolumeHollowOnlyAfterAKeywordOrWithASideBlock) {
  struct eCase {
    const char* keys;
    bool hollow;
    float front, top, bottom, bottomSecond;
  };
  // The plain number goes to every side first and the side block then overrides single ones. In
  // the last row 4 is given to all, Front becomes 9, Bottom becomes 1 with a second value of 3,
  // and Top keeps the 4. That row is hollow without the keyword because it has a side block.
  const eCase cases[] = {
      {"{Thickness 5}", false, 5, 5, 5, 0},
      {"{Thickness Hollow 5 2}", true, 5, 5, 5, 2},
      {"{Thickness 4 {Front 9} {Bottom 1 3}}", true, 9, 4, 1, 3},
  };
  for (const eCase& c : cases) {
    const tRef<eGameEntity> entity = WithVolume(std::string("{Box 1 1 1} ") + c.keys);
    const Entity::eVolumeGeneric& generic = Only(*entity).GetGeneric();
    EXPECT_EQ(generic.IsHollow(), c.hollow) << c.keys;
    // Sides are indexed: 0 is the front, 1 the top and 5 the bottom.
    EXPECT_EQ(generic.sides[0].thickness, c.front) << c.keys;
    EXPECT_EQ(generic.sides[1].thickness, c.top) << c.keys;
    EXPECT_EQ(generic.sides[5].thickness, c.bottom) << c.keys;
    EXPECT_EQ(generic.sides[5].second, c.bottomSecond) << c.keys;
  }
}

TEST_F(HitVolume, DescriptionKeysFillTheSharedDescription) {
  // The table has to be loaded before the description is read, since a material name that is not
  // found there is a fatal error while reading.
  IoTests::PutMemoryFile("resource/set/material.set", R"({materials {steel {Physics {Friction 0.2}}}})");
  Entity::LoadMaterials();
  const tRef<eGameEntity> entity = WithVolume(
      R"({Sphere 2} {Position 1 2 3} {Tags "armour" "hull"} {Component "engine"} {Density 7} {Material "Steel"})");
  const Entity::eVolume& volume = Only(*entity);
  const Entity::eVolumeGeneric& generic = volume.GetGeneric();
  // The name stays first among the tags.
  ASSERT_EQ(generic.tags.Size(), 2u);
  EXPECT_EQ(generic.tags[0].GetText(), "hull");
  EXPECT_EQ(generic.tags[1].GetText(), "armour");
  EXPECT_EQ(generic.component.GetText(), "engine");
  EXPECT_EQ(generic.density, 7.0f);
  // Compared by address: the description refers to the table's own record. "Steel" in the text
  // finds "steel" in the table.
  EXPECT_EQ(generic.GetMaterial(), Entity::FindMaterial(eTag("steel")));
  EXPECT_TRUE(generic.local.T.x == 1 && generic.local.T.y == 2 && generic.local.T.z == 3);
  ASSERT_NE(volume.traceVolume, nullptr);
  EXPECT_EQ(volume.traceVolume->GetShapeType(), TraceVolume::kSphere);
  EXPECT_EQ(volume.GetName().GetText(), "hull");
  // A volume without a name still has a (tag-less) description.
  const Entity::eVolume unnamed{eTag()};
  EXPECT_TRUE(unnamed.GetGeneric().tags.IsEmpty());
  EXPECT_TRUE(unnamed.GetName().IsEmpty());
}

TEST_F(HitVolume, BadKeysAreFatal) {
  struct eCase {
    const char* text;
    const char* message;
  };
  // The all-zero matrix has a determinant of 0 and so no inverse, which a volume's placement
  // needs. The "DefaultMaterial" row has no volume name: there the word stands in the name's place
  // and sets the material for the entity's volumes.
  const eCase cases[] = {
      {R"({Volume "a" {able {bogus}}})", "unknown flag"},
      {R"({Volume "a" {Thickness 1 {Bone 2}}})", "Wrong side"},
      {R"({Volume "a" {Material "nope"}})", "Unknown material"},
      {R"({Volume "a" {Box 1 1 1} {Matrix34 0 0 0 0 0 0 0 0 0 0 0 0}})", "Not invertable volume matrix"},
      {R"({Volume DefaultMaterial "nope"})", "Unknown material : nope"},
      {R"({Volume "a" {bogus}})", "unexpected token"},
  };
  for (const eCase& c : cases) {
    const std::string text = std::string("{game_entity ") + c.text + "}";
    // Only a part of the message is looked for, so the text around it may change without breaking
    // the test.
    EXPECT_NE(CoreTests::FatalMessage([&] { (void)ParseGameEntity(text); }).find(c.message), std::string::npos)
        << c.text;
  }
}

TEST_F(HitVolume, WithTheMatrixCheckOnANonOrthonormalMatrixIsWarnedAbout) {
  // The check is switched on below through a global variable, so its value is kept here for the
  // length of the test.
  const CoreTests::eSavedVariable saved(Entity::dbg_volumeMatrixLoad);
  CoreTests::eWarnings warnings;
  (void)WithVolume("{Box 1 1 1} {Orientation 2 0 0 0 1 0 0 0 1}");
  (void)WithVolume("{Box 1 1 1} {Orientation 0 1 0 -1 0 0 0 0 1}");
  // With the check off even the matrix scaled by 2 is read without a word.
  EXPECT_EQ(warnings.Count("Not orthonormal matrix for volume"), 0u);
  Entity::dbg_volumeMatrixLoad.SetInt(1);
  (void)WithVolume("{Box 1 1 1} {Orientation 0 1 0 -1 0 0 0 0 1}");
  // The quarter turn has rows of length 1 at right angles to each other, so it passes with the
  // check on as well.
  EXPECT_EQ(warnings.Count("Not orthonormal matrix for volume"), 0u);
  (void)WithVolume("{Box 1 1 1} {Orientation 2 0 0 0 1 0 0 0 1}");
  (void)WithVolume("{Box 1 1 1} {Orientation 1 0 0 0.1 1 0 0 0 1}");
  // Two different faults are caught: the first matrix has a row of length 2, the second has rows
  // whose dot product is 0.1 instead of 0.
  EXPECT_EQ(warnings.Count("Not orthonormal matrix for volume \"hull\" in test"), 2u);
}

// Distances are fractions of the direction vector, not lengths. The box spans x = 4 to 6, so a ray
// from 0 along 10 enters at 4 / 10 = 0.4. Its way out at 0.6 is not reported, because only a
// hollow volume reports exits, with no entering flag. From the centre along 2, the hollow box is
// left at 1 / 2 = 0.5. From z = 9 down 10, the top is met at 8 / 10 = 0.8 and the bottom at
// exactly 1.0, which still counts. A start inside gives side 0 and the ray's own direction as the
// normal.
TEST_F(HitVolume, TracesReportEntriesAndAStartInsideJustPastTheStartAlongTheRay) {
  struct eCase {
    const char* keys;
    Vec3 start, direction;
    std::vector<eVolumeHit> expected;  // volumes left out
  };
  // A 2 x 2 x 2 box whose entity stands at x = 5.
  const eCase cases[] = {
      {"", Vec3(0, 0, 0), Vec3(10, 0, 0), {{nullptr, Vec3(-1, 0, 0), 0.4f, 4, eVolumeHit::FlagEntering}}},
      {"", Vec3(5, 0, 0), Vec3(0, 0, 4), {{nullptr, Vec3(0, 0, 1), 0.001f, 0, eVolumeHit::FlagEntering}}},
      {"{able {hole}}", Vec3(5, 0, 0), Vec3(0, 0, 4), {{nullptr, Vec3(0, 0, 1), 0.0f, 0, eVolumeHit::FlagEntering}}},
      {"{Thickness Hollow 1}",
       Vec3(5, 0, 0),
       Vec3(2, 0, 0),
       {{nullptr, Vec3(1, 0, 0), 0.001f, 0, eVolumeHit::FlagEntering}, {nullptr, Vec3(1, 0, 0), 0.5f, 0, 0}}},
      {"{Thickness {Top 1}}",
       Vec3(5, 0, 9),
       Vec3(0, 0, -10),
       {{nullptr, Vec3(0, 0, 1), 0.8f, 1, eVolumeHit::FlagEntering}, {nullptr, Vec3(0, 0, -1), 1.0f, 5, 0}}},
      {"", Vec3(0, 5, 0), Vec3(10, 0, 0), {}},
  };
  for (const eCase& c : cases) {
    const tRef<eGameEntity> prototype = WithVolume(std::string("{Box 2 2 2} ") + c.keys);
    const tRef<eGameEntity> entity = EntityTests::GameCopyOf(*prototype);
    const Vec3 at(5, 0, 0);
    entity->SetPlacement(&at, nullptr, eEntity::PlacePosition);
    // The expected distances hold only for a box around x = 5, so the move is passed on to the
    // entity before anything is traced.
    entity->NotifyTransform();
    Entity::eVolume& volume = Only(*entity);
    std::vector<eVolumeHit> hits;
    EXPECT_EQ(volume.Trace(c.start, c.direction, hits, false), !c.expected.empty()) << c.keys;
    // This one must stop the test, since the loop below indexes the expected hits by the number of
    // hits found.
    ASSERT_EQ(hits.size(), c.expected.size()) << c.keys;
    for (size_t i = 0; i < hits.size(); ++i) {
      EXPECT_EQ(hits[i].volume, &volume);
      EXPECT_NEAR(hits[i].distance, c.expected[i].distance, 1e-5f) << c.keys << " " << i;
      EXPECT_NEAR(hits[i].normal.x, c.expected[i].normal.x, 1e-5f) << c.keys << " " << i;
      EXPECT_NEAR(hits[i].normal.y, c.expected[i].normal.y, 1e-5f) << c.keys << " " << i;
      EXPECT_NEAR(hits[i].normal.z, c.expected[i].normal.z, 1e-5f) << c.keys << " " << i;
      EXPECT_EQ(hits[i].side, c.expected[i].side) << c.keys << " " << i;
      EXPECT_EQ(hits[i].flags, c.expected[i].flags) << c.keys << " " << i;
    }
  }
}

TEST_F(HitVolume, CopiesShareTheDescriptionAndThePolyhedronCentreMovesThePlacementOnce) {
  // The cube's middle is put at x = 3, away from the origin, so that a centre that is lost or
  // applied twice shows up in the placement.
  const GeometryTest::eVolCube cube(Vec3(3, 0, 0));
  IoTests::PutMemoryFile("resource/vol/cube.vol", GeometryTest::eVolWriter()
                                                      .Vertices(cube.vertices)
                                                      .Indices(cube.indices)
                                                      .Sides({1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6})
                                                      .Bytes());
  const tRef<eGameEntity> prototype = WithVolume(R"({Polyhedron "/vol/cube.vol"})");
  const Entity::eVolume& original = Only(*prototype);
  // Loading centred the hull; the placement takes the centre instead.
  const Vec3 centre = original.GetGeneric().local.T;
  EXPECT_NEAR(centre.x, 3.0f, 0.5f);
  // The copies come with a volume block of their own. Reading it changes the flags of the copy's
  // volume but must neither split off a new description nor move the shared placement again.
  const tRef<eGameEntity> first = EntityTests::GameCopyOf(*prototype, R"({Volume "hull" {able {select 0}}})");
  const tRef<eGameEntity> second = EntityTests::GameCopyOf(*prototype, R"({Volume "hull" {able {select 0}}})");
  EXPECT_EQ(&Only(*first).GetGeneric(), &original.GetGeneric());
  EXPECT_EQ(&Only(*second).GetGeneric(), &original.GetGeneric());
  // Compared exactly: a centre added once more for each copy would give about 6 and then 9 here.
  EXPECT_EQ(original.GetGeneric().local.T.x, centre.x);
  // The hull's front face is where the file put it.
  std::vector<eVolumeHit> hits;
  // The second copy is traced because a shift repeated per copy would be largest there. From x =
  // 10 along -10, a distance of 0.6 means x = 4, the cube's middle at 3 plus half its width of 2.
  ASSERT_TRUE(Only(*second).Trace(Vec3(10, 0, 0), Vec3(-10, 0, 0), hits, false));
  EXPECT_NEAR(hits[0].distance, 0.6f, 1e-4f);
}

TEST_F(HitVolume, ACopyWritesOnlyTheFlagsThatDifferFromItsDescriptionsVolume) {
  const tRef<eGameEntity> prototype = WithVolume("{Box 1 1 1} {able {overlap}}");
  const tRef<eGameEntity> same = EntityTests::GameCopyOf(*prototype);
  // The prototype's own overlap flag differs from the defaults but not from the copy, so nothing
  // is written for it.
  EXPECT_EQ(EntityTests::WrittenGame(*same, *prototype).find("Volume"), std::string::npos);

  const tRef<eGameEntity> changed = EntityTests::GameCopyOf(*prototype);
  // One flag is cleared and one set, so that both written forms appear. The cast is needed because
  // the bit operations work on int.
  Only(*changed).flags = static_cast<uint16_t>((Only(*changed).flags & ~Entity::eVolume::kSelect) | 0x4000);
  const std::string written = EntityTests::WrittenGame(*changed, *prototype);
  EXPECT_NE(written.find(R"({Volume "hull" {able {select 0}{nowounddecal 1}})"), std::string::npos) << written;
  // The written text is read on top of a new copy. The flags it does not mention, overlap among
  // them, come from the prototype, so the whole value matches again.
  const tRef<eGameEntity> read = EntityTests::GameCopyOf(*prototype, written);
  EXPECT_EQ(Only(*read).flags, Only(*changed).flags);

  // A volume that asks for none writes none.
  Only(*changed).state |= Entity::eVolume::StateNoFlagsWritten;
  EXPECT_EQ(EntityTests::WrittenGame(*changed, *prototype).find("Volume"), std::string::npos);
}

}  // namespace
