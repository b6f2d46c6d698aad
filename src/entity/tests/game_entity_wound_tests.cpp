// The wounds of an armour: which damage mark a hit adds to, the bounds on
// fractions, marks and holes, which calibres leave holes, invalid frames,
// and the "wounds" block read back and bound again by volume name. The
// decals themselves are checked on pixels (game_entity_wound_gl_tests.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/game_entity/game_entity_wound.h"
#include "entity/tests/entity_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"

namespace {

using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;

class Wounds : public ::testing::Test {
 protected:
  Wounds() {
    // A damage radius of 1 m (20 units); holes for calibres in (5, 9].
    IoTests::PutMemoryFile("resource/set/material.set",
                           R"({materials {steel {Damage {Radius 1}} {Wound {Range 5 9} {Stage}}} {bare}})");
    Entity::LoadMaterials();
    prototype_ = ParseGameEntity(
        R"({game_entity {Skeleton {Bone "body"} {Bone "turret"}})"
        R"( {Volume "hull" {Bone "body"} {Box 40 40 2} {Thickness 10} {Material "steel"}})"
        R"( {Volume "turret" {Bone "turret"} {Box 4 4 2} {Position 0 0 4} {Thickness 10} {Material "steel"}})"
        R"( {Volume "skirt" {Bone "body"} {Box 4 4 1} {Thickness 10} {Material "steel"} {able {nowounddecal}}})"
        R"( {Volume "plain" {Bone "body"} {Box 4 4 1} {Thickness 10} {Material "bare"}})"
        R"( {Armor {setting "x"}}})");
    tank_ = GameCopyOf(*prototype_);
  }
  ~Wounds() override { Entity::ClearMaterials(); }

  eArmorHit HitAt(const char* volume, Vec3 point) const {
    eArmorHit hit;
    hit.point = point;
    hit.direction = Vec3(0, 0, -1);
    hit.volume = tank_->GetVolumeSet().Find(eTag(volume));
    return hit;
  }
  eGameEntityWound& TankWounds() { return tank_->GetArmour().GetWounds(); }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  tRef<eGameEntity> prototype_;
  tRef<eGameEntity> tank_;
};

TEST_F(Wounds, AHitWithinTheDamageRadiusAddsToThatMarkAndWholeWoundToTheVolumesFirst) {
  eGameEntityWound& wounds = TankWounds();
  wounds.AddDamage(HitAt("hull", Vec3(0, 0, 1)), 0.2f, 0.0f, false);
  wounds.AddDamage(HitAt("hull", Vec3(0, 19.9f, 1)), 0.1f, 0.0f, false);  // within 20 units
  ASSERT_EQ(wounds.Damages().size(), 1u);
  EXPECT_FLOAT_EQ(wounds.Damages()[0].fraction, 0.3f);
  wounds.AddDamage(HitAt("hull", Vec3(0, 20.1f, 1)), 0.1f, 0.0f, false);
  ASSERT_EQ(wounds.Damages().size(), 2u);
  // Between the two, the larger fraction takes the hit.
  wounds.AddDamage(HitAt("hull", Vec3(0, 10, 1)), 0.5f, 0.0f, false);
  EXPECT_FLOAT_EQ(wounds.Damages()[0].fraction, 0.8f);
  EXPECT_FLOAT_EQ(wounds.Damages()[1].fraction, 0.1f);
  // The mark sits where the first hit was, on the hull's bone.
  const Vec3 origin = wounds.GetPosition(wounds.Damages()[0]);
  EXPECT_NEAR(origin.y, 0.0f, 1e-4f);
  EXPECT_NEAR(origin.z, 1.0f, 1e-4f);

  // Whole wound: anywhere on the volume goes to its first mark, never to a
  // mark of another volume close by.
  wounds.AddDamage(HitAt("hull", Vec3(0, 300, 1)), 0.1f, 0.0f, true);
  EXPECT_EQ(wounds.Damages().size(), 2u);
  EXPECT_FLOAT_EQ(wounds.Damages()[0].fraction, 0.9f);
  wounds.AddDamage(HitAt("turret", Vec3(0, 0, 1)), 0.1f, 0.0f, true);
  EXPECT_EQ(wounds.Damages().size(), 3u);
  EXPECT_EQ(wounds.Damages()[2].volumeName, eTag("turret"));
}

TEST_F(Wounds, FractionsStayBetweenZeroAndOne) {
  eGameEntityWound& wounds = TankWounds();
  const eArmorHit hit = HitAt("hull", Vec3(0, 0, 1));
  for (float added : {0.7f, 0.7f, 5.0f}) {
    wounds.AddDamage(hit, added, 0.0f, false);
    EXPECT_LE(wounds.Damages()[0].fraction, 1.0f);
  }
  EXPECT_EQ(wounds.Damages()[0].fraction, 1.0f);
  wounds.Accumulate(*wounds.FindDamage(hit, false), -3.0f);
  EXPECT_EQ(wounds.Damages()[0].fraction, 0.0f);
  // The effective thickness of a spot used up is nothing, never negative.
  wounds.AddDamage(hit, 2.0f, 0.0f, false);
  EXPECT_EQ(tank_->GetArmour().GetEffectiveThickness(hit), 0.0f);
}

TEST_F(Wounds, OnlyProjectilesMakeHolesAndNoneOnVolumesThatShowNoDecals) {
  eGameEntityWound& wounds = TankWounds();
  struct eCase {
    const char* volume;
    float calibre;
    float x;  // far from the others, so that no mark is shared
    size_t marks;
    size_t holes;
  };
  // A calibre outside every range makes a record (its decals are none: see
  // the pixel test).
  const eCase cases[] = {
      {"hull", 0.0f, 0, 1, 0},     // a blast: damage only
      {"hull", 9.0f, 0, 1, 1},     // a projectile
      {"hull", 12.0f, 0, 1, 2},    // outside every range
      {"skirt", 7.0f, 100, 2, 2},  // "nowounddecal": damage, no hole
      {"plain", 7.0f, 200, 2, 2},  // a material without wounds records nothing
  };
  for (const eCase& c : cases) {
    wounds.AddDamage(HitAt(c.volume, Vec3(c.x, 0, 1)), 0.1f, c.calibre, false);
    EXPECT_EQ(wounds.Damages().size(), c.marks) << c.volume << " " << c.calibre;
    EXPECT_EQ(wounds.Wounds().size(), c.holes) << c.volume << " " << c.calibre;
  }
  EXPECT_FLOAT_EQ(wounds.Damages()[1].fraction, 0.1f);  // the skirt's
  EXPECT_EQ(wounds.Wounds()[0].calibre, 9.0f);
  EXPECT_FLOAT_EQ(wounds.Wounds()[0].fraction, 0.2f);  // its mark's at the time
}

TEST_F(Wounds, The18thHoleRemovesTheOldestAndThe65thMarkTheOldestMark) {
  eGameEntityWound& wounds = TankWounds();
  for (int i = 0; i < 18; ++i) wounds.AddDamage(HitAt("hull", Vec3(0, 0, 1 + 0.01f * i)), 0.01f, 7.0f, false);
  ASSERT_EQ(wounds.Wounds().size(), eGameEntityWound::kMaxWounds);
  EXPECT_NEAR(wounds.GetPosition(wounds.Wounds().front()).z, 1.01f, 1e-4f);
  EXPECT_NEAR(wounds.GetPosition(wounds.Wounds().back()).z, 1.17f, 1e-4f);

  for (int i = 1; i <= 64; ++i) wounds.AddDamage(HitAt("hull", Vec3(50.0f * i, 0, 1)), 0.1f, 0.0f, false);
  ASSERT_EQ(wounds.Damages().size(), eGameEntityWound::kMaxDamageMarks);
  EXPECT_NEAR(wounds.GetPosition(wounds.Damages().front()).x, 50.0f, 1e-3f);
  EXPECT_NEAR(wounds.GetPosition(wounds.Damages().back()).x, 3200.0f, 1e-2f);
}

TEST_F(Wounds, AnInvalidFrameIsWarnedAboutAndRecordsNothing) {
  eGameEntityWound& wounds = TankWounds();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  CoreTests::eWarnings warnings;
  wounds.AddDamage(HitAt("hull", Vec3(nan, 0, 1)), 0.5f, 7.0f, false);
  EXPECT_EQ(warnings.Count("Wound matrix failed: invalid matrix in test"), 1u);
  EXPECT_TRUE(wounds.IsEmpty());

  // The mark is made; the hole's own frame fails.
  wounds.AddDamage(HitAt("hull", Vec3(0, 0, 1)), 0.5f, 0.0f, false);
  wounds.AddWound(wounds.Damages()[0], HitAt("hull", Vec3(0, nan, 1)), 7.0f);
  EXPECT_EQ(warnings.Count("Wound decal failed: invalid matrix in test"), 1u);
  EXPECT_TRUE(wounds.Wounds().empty());

  // A direction of no length is taken as straight up.
  eArmorHit still = HitAt("turret", Vec3(500, 0, 5));
  still.direction = Vec3(0, 0, 0);
  ASSERT_NE(wounds.GetDamage(still, false), nullptr);
  EXPECT_NEAR(wounds.Damages().back().matrix.R2.z, 1.0f, 1e-5f);
}

TEST_F(Wounds, TheWoundsBlockRoundTripsAndRebindsByVolumeName) {
  eGameEntityWound& wounds = TankWounds();
  wounds.AddDamage(HitAt("hull", Vec3(3, 4, 1)), 0.25f, 7.0f, false);
  wounds.AddDamage(HitAt("turret", Vec3(300, 1, 5)), 0.5f, 0.0f, false);
  const auto write = [](const eGameEntityArmor& armour) {
    return IoTests::Written([&](eSDLWriter& writer) { armour.Write(writer); });
  };
  const std::string first = write(tank_->GetArmour());
  EXPECT_NE(first.find("wounds"), std::string::npos);

  eGameEntityArmor loaded;
  {
    IoTests::eTextReader reader(first + R"({wounds {damage "Gone" 1 7 {matrix 1 0 0 0 1 0 0 0 1 0 0 0}}})");
    loaded.Read(*reader);
  }
  ASSERT_EQ(loaded.GetWounds().Damages().size(), 3u);
  ASSERT_EQ(loaded.GetWounds().Wounds().size(), 1u);
  EXPECT_EQ(loaded.GetWounds().Damages()[2].fraction, 1.0f);  // kept within 0..1
  for (const eGameEntityWound::eDamage& mark : loaded.GetWounds().Damages()) EXPECT_EQ(mark.volume, nullptr);

  // Bound to a fresh copy: the names find its own volumes, the gone one none.
  const tRef<eGameEntity> other = GameCopyOf(*prototype_);
  loaded.BindWounds(other.Get());
  const auto& marks = loaded.GetWounds().Damages();
  EXPECT_EQ(marks[0].volume, other->GetVolumeSet().Find(eTag("hull")));
  EXPECT_EQ(marks[1].volume, other->GetVolumeSet().Find(eTag("turret")));
  EXPECT_EQ(marks[2].volume, nullptr);
  EXPECT_EQ(loaded.GetWounds().Wounds()[0].volume, other->GetVolumeSet().Find(eTag("hull")));
  EXPECT_EQ(loaded.GetWounds().Wounds()[0].calibre, 7.0f);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(marks[i].roll, wounds.Damages()[i].roll);
    EXPECT_EQ(marks[i].fraction, wounds.Damages()[i].fraction);
    EXPECT_EQ(std::memcmp(&marks[i].matrix, &wounds.Damages()[i].matrix, sizeof(Mat34)), 0);
  }
  // Same place on the same model; a mark with no volume is passed over.
  EXPECT_NEAR(loaded.GetWounds().GetPosition(marks[0]).x, 3.0f, 1e-4f);
  EXPECT_EQ(loaded.GetWounds().FindDamage(HitAt("hull", Vec3(0, 0, 0)), true), nullptr);

  // Written again: the same text plus the record that kept its name.
  eGameEntityArmor again;
  {
    IoTests::eTextReader reader(write(loaded));
    again.Read(*reader);
  }
  EXPECT_EQ(write(again), write(loaded));
  const eGameEntityArmor empty;
  EXPECT_EQ(write(empty), "");
}

TEST_F(Wounds, MisplacedWordsInTheBlockAreFatal) {
  for (const char* text :
       {R"({wounds {hole "a" 0 0 7}})", R"({wounds {damage "a" 0 0 {matrix 1 0 0 0 1 0 0 0 1 0 0 0} {pos 1 2 3}}})",
        R"({wounds {wound "a" 0 0 7 {scale 2}}})"}) {
    eGameEntityArmor armour;
    EXPECT_EQ(CoreTests::FatalMessage([&] {
                IoTests::eTextReader reader(text);
                armour.Read(*reader);
              }),
              "unexpected token")
        << text;
  }
}

TEST(WoundDecals, TwelveStayInPlaceAndMoreKeepTheirOrder) {
  eGameEntityWound::eDecals decals;
  for (uint32_t key = 1; key <= 40; ++key) decals.push_back({nullptr, key});
  ASSERT_EQ(decals.size(), 40u);
  std::vector<uint32_t> keys;
  decals.ForEach([&](const eGameEntityWound::eDecal& decal) { keys.push_back(decal.key); });
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(keys[i], i + 1);
  decals.clear();
  EXPECT_TRUE(decals.empty());
  decals.push_back({nullptr, 7});
  EXPECT_EQ(decals[0].key, 7u);
}

TEST_F(Wounds, CopiesStartWithoutWounds) {
  TankWounds().AddDamage(HitAt("hull", Vec3(0, 0, 1)), 0.5f, 0.0f, false);
  EXPECT_TRUE(GameCopyOf(*tank_)->GetArmour().GetWounds().IsEmpty());
}

}  // namespace
