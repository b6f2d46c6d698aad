/*
 * Checks how material records are parsed from bracketed text and how they are then looked up. One
 * group of tests feeds a record body straight to a fresh material through ReadBody and compares
 * its fields, its wound lookup and its damage stage choice. The tests on the MaterialTable fixture
 * instead put a material file into memory, load it into the shared table and query that by tag,
 * both directly and through the calls the physics uses. Text that does not fit is expected to
 * raise a fatal error, whose message is captured and compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "entity/game_entity/game_entity_material.h"
#include "geometry/physics_calls.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"

namespace {

// Reads one record body from the text.
void ReadBody(eGameEntityMaterial& material, const std::string& text) {
  // The text holds just the groups, without the braces and name that surround a record in the
  // table file.
  IoTests::eTextReader reader(text);
  material.Read(*reader);
}

class MaterialTable : public ::testing::Test {
 protected:
  // The table outlives a test, so it is emptied here, which also happens when a failed ASSERT
  // leaves the test body early.
  ~MaterialTable() override { Entity::ClearMaterials(); }
};

TEST(GameEntityMaterial, ARecordWithoutGroupsKeepsItsDefaults) {
  eGameEntityMaterial material;
  ReadBody(material, "");
  EXPECT_TRUE(material.name.IsEmpty());
  EXPECT_TRUE(material.ricochetChance.empty());
  // Exact comparison works because the defaults are expected to be these very literals, not
  // results of arithmetic.
  EXPECT_EQ(material.gravityScale, 1.1f);
  EXPECT_EQ(material.velocityDamping, 1.2f);
  EXPECT_EQ(material.Friction(), 1.0f);
  EXPECT_EQ(material.Restitution(), 0.3f);
  EXPECT_EQ(material.damageScale, 1.0f);
  EXPECT_EQ(material.damageRadius, 1.0f);
  EXPECT_EQ(material.pierceEfficiency, 1.0f);
  EXPECT_EQ(material.blastEfficiency, 1.0f);
  EXPECT_TRUE(material.damageStages.empty());
  EXPECT_TRUE(material.wounds.empty());
  EXPECT_EQ(material.FindWound(5.0f), nullptr);
}

TEST(GameEntityMaterial, EveryGroupSetsItsFields) {
  eGameEntityMaterial material;
  // The keyword is spelled VelocityDumping while the field is velocityDamping, so a search for one
  // misses the other.
  ReadBody(material,
           "{Ricochet {GravityScale 2} {VelocityDumping 0.5}} {Physics {Friction 0.2} {Restitution 0.7}}"
           " {Damage {Radius 0.5} {Scale 3} {Stage \"\" 0.25} {Stage \"\"}} {Efficiency {Pierce 0.4} {Blast 1.5}}"
           " {Wound {Range 5 9} {Scale 2} {Calibre 7.62} {Stage 0.5} {Stage}}");
  EXPECT_EQ(material.gravityScale, 2.0f);
  EXPECT_EQ(material.velocityDamping, 0.5f);
  EXPECT_EQ(material.Friction(), 0.2f);
  EXPECT_EQ(material.Restitution(), 0.7f);
  // 0.5 becomes 10, a factor of 20 applied on reading; the default of 1 in a record without the
  // key stays unscaled.
  EXPECT_EQ(material.damageRadius, 10.0f);  // metres in the file
  EXPECT_EQ(material.damageScale, 3.0f);
  ASSERT_EQ(material.damageStages.size(), 2u);
  EXPECT_EQ(material.damageStages[0].sprite.Get(), nullptr);
  EXPECT_EQ(material.damageStages[0].threshold, 0.25f);
  // A stage written without a number gets threshold 0, the same as the wound stage below.
  EXPECT_EQ(material.damageStages[1].threshold, 0.0f);
  EXPECT_EQ(material.pierceEfficiency, 0.4f);
  EXPECT_EQ(material.blastEfficiency, 1.5f);
  ASSERT_EQ(material.wounds.size(), 1u);
  const eGameEntityMaterial::eWound& wound = material.wounds[0];
  EXPECT_EQ(wound.low, 5.0f);
  EXPECT_EQ(wound.high, 9.0f);
  EXPECT_EQ(wound.scale, 2.0f);
  EXPECT_EQ(wound.calibre, 7.62f);
  ASSERT_EQ(wound.stages.size(), 2u);
  EXPECT_EQ(wound.stages[0].threshold, 0.5f);
  EXPECT_EQ(wound.stages[0].first.Get(), nullptr);
  EXPECT_EQ(wound.stages[0].second.Get(), nullptr);
  EXPECT_EQ(wound.stages[1].threshold, 0.0f);
}

TEST(GameEntityMaterial, AChanceListReplacesTheOneBeforeAndIsSortedByAngle) {
  eGameEntityMaterial material;
  // The second list is deliberately out of order (30, 5, 15), and nothing of the first list (10
  // and 20) may survive.
  ReadBody(material, "{Ricochet {Chance {10 0.5} {20 0.25}} {Chance {30 0.1} {5 0.9} {15 0.4}}}");
  ASSERT_EQ(material.ricochetChance.size(), 3u);
  const float angles[] = {5.0f, 15.0f, 30.0f};
  const float chances[] = {0.9f, 0.4f, 0.1f};
  for (size_t i = 0; i < 3; ++i) {
    // Angles are written in degrees and stored in radians, so 30 becomes about 0.5236. The
    // tolerance allows for rounding in that product, while probabilities are stored as read.
    EXPECT_NEAR(material.ricochetChance[i].angle, angles[i] * 0.017453292f, 1e-6f) << i;
    EXPECT_EQ(material.ricochetChance[i].probability, chances[i]) << i;
  }
}

TEST(GameEntityMaterial, FindWoundExcludesTheLowEndAndTakesTheFirstMatch) {
  eGameEntityMaterial material;
  ReadBody(material, "{Wound {Range 5 10} {Scale 1}} {Wound {Range 0 20} {Scale 2}}");
  // The cases below point into this vector, so its size has to be certain before its elements are
  // addressed.
  ASSERT_EQ(material.wounds.size(), 2u);
  const struct {
    float calibre;
    const eGameEntityMaterial::eWound* expected;
  } cases[] = {
      {5.0f, &material.wounds[1]},   // the low end is outside the first range
      {5.01f, &material.wounds[0]},  // covered by both: the first
      {10.0f, &material.wounds[0]},  // the high end is inside
      {10.5f, &material.wounds[1]}, {0.0f, nullptr}, {20.0f, &material.wounds[1]}, {21.0f, nullptr},
  };
  // Comparing addresses tells which record was found. Calibre 0 finds nothing because the low end
  // of the range 0 to 20 is excluded too.
  for (const auto& c : cases) EXPECT_EQ(material.FindWound(c.calibre), c.expected) << c.calibre;
}

TEST(GameEntityMaterial, TheStageOfADamageIsTheHighestThresholdReachedAndTheEarlierOfEqualOnes) {
  eGameEntityMaterial material;
  ReadBody(material, "{Damage {Stage \"\" 0.5} {Stage \"\" 0.2} {Stage \"\" 0.5} {Stage \"\" 0.8}}");
  // The stages are left unsorted on purpose. Damage 0.6 reaches 0.5, 0.2 and 0.5 again; the
  // highest is 0.5, and index 0 wins over index 2. Reaching a threshold exactly counts, as 0.2 and
  // 0.8 show.
  const auto& stages = material.damageStages;
  const struct {
    float damage;
    const eGameEntityMaterial::eDamageStage* expected;
  } cases[] = {{0.1f, nullptr}, {0.2f, &stages[1]}, {0.6f, &stages[0]}, {0.8f, &stages[3]}, {1.0f, &stages[3]}};
  for (const auto& c : cases) EXPECT_EQ(eGameEntityMaterial::ChooseStage(stages, c.damage), c.expected) << c.damage;
  EXPECT_EQ(eGameEntityMaterial::ChooseStage(std::vector<eGameEntityMaterial::eWoundStage>{}, 1.0f), nullptr);
}

TEST(GameEntityMaterial, AKeywordOutOfPlaceIsFatal) {
  // The first five texts use keywords that are valid in another group, so each group has to reject
  // what it does not own.
  for (const char* text : {"{Ricochet {Friction 1}}", "{Physics {Chance}}", "{Damage {Calibre 3}}",
                           "{Wound {Radius 1}}", "{Efficiency {Scale 2}}", "{Stage \"\"}", "{wood}"}) {
    eGameEntityMaterial material;
    // The first 16 characters are exactly "unexpected token"; the rest of the message is left
    // open.
    EXPECT_EQ(CoreTests::FatalMessage([&] { ReadBody(material, text); }).substr(0, 16), "unexpected token") << text;
  }
}

TEST_F(MaterialTable, TheFileFillsTheTableInOrderAndThePhysicsFindsItsRecords) {
  IoTests::PutMemoryFile("resource/set/material.set",
                         R"({materials {"Wood" {Physics {Friction 0.6}}} {steel} {{Physics {Friction 0.1}}})"
                         R"( {wood {Physics {Friction 0.9}}}})");
  Entity::LoadMaterials();
  // The second wood counts as a record of its own, although a lookup by name does not reach it.
  ASSERT_EQ(Entity::MaterialCount(), 4u);
  // Names are compared without regard to case, and the first of a name wins.
  const eGameEntityMaterial* wood = Entity::FindMaterial(eTag("WOOD"));
  ASSERT_NE(wood, nullptr);
  EXPECT_EQ(wood->Friction(), 0.6f);
  EXPECT_NE(Entity::FindMaterial(eTag("steel")), nullptr);
  // A record without a name is named by the empty tag.
  const eGameEntityMaterial* unnamed = Entity::FindMaterial(eTag());
  ASSERT_NE(unnamed, nullptr);
  EXPECT_EQ(unnamed->Friction(), 0.1f);
  // An unknown name gives null, not the default material.
  EXPECT_EQ(Entity::FindMaterial(eTag("sand")), nullptr);

  EXPECT_EQ(Physics::EntityCalls().findMaterial(eTag("wood")), wood);
  EXPECT_EQ(Physics::EntityCalls().getDefaultMaterial(), Entity::GetDefaultMaterial());
  EXPECT_EQ(Entity::GetDefaultMaterial()->Friction(), 1.0f);

  // Loading again empties the table first.
  Entity::LoadMaterials();
  EXPECT_EQ(Entity::MaterialCount(), 4u);
  Entity::ClearMaterials();
  EXPECT_EQ(Entity::MaterialCount(), 0u);
  EXPECT_EQ(Physics::EntityCalls().findMaterial(eTag("wood")), nullptr);
}

TEST_F(MaterialTable, ARecordHeldAcrossAReloadStaysValidAndIsNoLongerFound) {
  IoTests::PutMemoryFile("resource/set/material.set", R"({materials {wood {Physics {Restitution 0.5}}}})");
  Entity::LoadMaterials();
  // The shared pointer makes the test a co-owner, so clearing the table does not destroy the
  // record.
  const std::shared_ptr<eGameEntityMaterial> kept = Entity::FindMaterialRef(eTag("wood"));
  ASSERT_NE(kept, nullptr);
  Entity::ClearMaterials();
  IoTests::PutMemoryFile("resource/set/material.set", R"({materials {wood {Physics {Restitution 0.1}}}})");
  Entity::LoadMaterials();
  // Read after the table dropped it: the sanitizer build sees a freed record.
  EXPECT_EQ(kept->Restitution(), 0.5f);
  // Since the old record is still alive, the new one cannot have been given its address, which
  // makes this comparison meaningful.
  EXPECT_NE(Entity::FindMaterial(eTag("wood")), kept.get());
  EXPECT_EQ(Entity::FindMaterial(eTag("wood"))->Restitution(), 0.1f);
}

TEST_F(MaterialTable, AWrongSignatureOrABadBodyIsFatal) {
  IoTests::PutMemoryFile("resource/set/material.set", R"({colliders})");
  EXPECT_NE(CoreTests::FatalMessage([] { Entity::LoadMaterials(); }).find("File signature mismatch"),
            std::string::npos);
  // Blast belongs to the Efficiency group, so the error comes from inside a record body and has to
  // pass out through LoadMaterials.
  IoTests::PutMemoryFile("resource/set/material.set", R"({materials {wood {Physics {Blast 1}}}})");
  EXPECT_EQ(CoreTests::FatalMessage([] { Entity::LoadMaterials(); }).substr(0, 16), "unexpected token");
}

}  // namespace
