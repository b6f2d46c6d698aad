// Bullet hits in a world of placed plates: the damage divisor by the hit's
// angle, a pierce through a thin plate that lowers the damage factor, one
// "bullet_hit" per entity and segment, no damage on an exit face after some
// flight, a far shot without energy, and the water before the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/random.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/game_entity/game_entity_volume.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "items/bullets/bullet.h"
#include "items/bullets/bullets.h"
#include "items/damage/damage_rates.h"
#include "items/damage/damage_value.h"
#include "items/tests/damage_test_support.h"
#include "items/weapons/ballistics.h"
#include "items/weapons/stuff_bullet.h"
#include "scene/terrain/line_trace.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"

namespace {

using Actor::eBullet;


constexpr const char* kHitRules = R"({entities {"" {on bullet_hit {damage_mark "hit"}}}})";

TEST(BulletObliquity, IsOneSquareOnAndOnePointTwoAtGrazing) {
  struct eCase {
    Vec3 normal;
    Vec3 direction;
    float k;
  };
  const float half = std::sqrt(0.5f);
  const eCase cases[] = {
      {Vec3(-1, 0, 0), Vec3(1, 0, 0), 1.0f},         // square on
      {Vec3(1, 0, 0), Vec3(1, 0, 0), 1.0f},          // the normal's sign does not matter
      {Vec3(0, 0, 1), Vec3(1, 0, 0), 1.2f},          // grazing
      {Vec3(-half, half, 0), Vec3(1, 0, 0), 1.1f},   // 45 degrees: half way
  };
  for (const eCase& c : cases) {
    EXPECT_NEAR(Actor::Bullets::Obliquity(c.normal, c.direction), c.k, 1e-5f)
        << c.normal.x << " " << c.normal.y << " " << c.normal.z;
  }
}

// A hit reads the unit energies once and converts with them: every
// conversion must come out exactly as the damage tables' service gives it,
// zeroed and unknown kinds included.
TEST(BulletHitRates, ConvertExactlyAsTheDamageTablesService) {
  Core::eConsoleVariable& projective = *Core::FindVariable("g_enegryperprojective");
  Core::eConsoleVariable& health = *Core::FindVariable("g_enegryperhealth");
  Core::eConsoleVariable& blast = *Core::FindVariable("g_enegryperblastwave");
  const CoreTests::eSavedVariable savedProjective(projective);
  const CoreTests::eSavedVariable savedHealth(health);
  const CoreTests::eSavedVariable savedBlast(blast);
  const struct {
    float projective, health, blast;
  } settings[] = {{1.0f, 0.025f, 4.0f}, {2.5f, 0.03f, 7.0f}, {0.0f, 0.025f, 4.0f}, {0.3f, 0.0f, 0.0f}};
  for (const auto& setting : settings) {
    projective.SetFloat(setting.projective);
    health.SetFloat(setting.health);
    blast.SetFloat(setting.blast);
    const Entity::eDamageRates rates = Damage::CurrentRates();
    for (int32_t from = -1; from <= 6; ++from) {
      for (int32_t to = -1; to <= 6; ++to) {
        for (const float amount : {0.0f, 3.7f, 123.456f}) {
          Entity::eDamageValue value;
          value.Set(from, amount);
          EXPECT_EQ(rates.Get(value, to), value.Get(to))
              << setting.projective << " " << from << " -> " << to << " of " << amount;
          EXPECT_EQ(rates.Convert(from, amount, to), Damage::eValue(from, amount).Get(to))
              << setting.projective << " " << from << " -> " << to << " of " << amount;
        }
      }
    }
    // The armour's answer is the same either way.
    eGameEntityArmor armour;
    for (const float amount : {0.00001f, 0.5f, 40.0f}) {
      eArmorDamage served;
      served.value.Set(Entity::eDamageValue::KindPierce, amount);
      eArmorDamage rated = served;
      rated.rates = &rates;
      armour.Pierce(eArmorHit{}, served);
      armour.Pierce(eArmorHit{}, rated);
      EXPECT_EQ(rated.flags, served.flags) << amount;
      EXPECT_EQ(rated.value.amount, served.value.amount) << amount;
      EXPECT_EQ(rated.value.kind, served.value.kind) << amount;
    }
  }
}

class BulletHits : public ItemsTests::DamageWorld {
 protected:
  void SetUp() override {
    DamageWorld::SetUp();
    LoadRules(kHitRules);
    Core::g_CurrentRandom = &Core::g_GameRandom;
    Core::g_GameRandom.SetSeed(7);
    params_ = tRef<eBullet::eParams>(new eBullet::eParams, kAdoptRef);
    params_->aimRange = 1000.0f;
    params_->projectileDamage = 100.0f;
    // Full damage up to twice the aim range, none beyond.
    curve_.curve.Add(0.0f, 1.0f);
    curve_.curve.Add(2.0f, 1.0f);
    params_->curve = &curve_;
  }
  void TearDown() override {
    Core::FindVariable("dbg_pierce")->SetInt(0);
    Actor::Bullets::ResetIds();
    Core::g_CurrentRandom = &Core::g_InterfaceRandom;
    DamageWorld::TearDown();
  }
  // A bullet at the point flying along x at 10 units per ms.
  std::unique_ptr<eBullet> Shot(const Vec3& from) {
    auto bullet = std::make_unique<eBullet>(nullptr, nullptr);
    bullet->SetParams(params_);
    bullet->Launch(from, Vec3(10, 0, 0), 0.0f);
    return bullet;
  }
  static int Hits() {
    int count = 0;
    for (const std::string& mark : ItemsTests::DamageMarks()) count += mark.starts_with("hit:") ? 1 : 0;
    return count;
  }

  Actor::Weapon::eDamageCurve curve_;
  tRef<eBullet::eParams> params_;
};

TEST_F(BulletHits, AThinPlateIsPiercedOnceAndHalvesNothingButWhatItAbsorbed) {
  // Two plates of one entity, 1 unit of armour each: the bullet goes
  // through both in one segment and raises "bullet_hit" once.
  Place(R"({Skeleton {Bone "root"}} )" + Plate("front", Vec3(0, 0, 10), "{Thickness 1}") + " " +
            Plate("back", Vec3(5, 0, 10), "{Thickness 1}"),
        Vec3(50, 0, 0), "wall");
  Core::FindVariable("dbg_pierce")->SetInt(1);
  CoreTests::eConsoleLines lines({"con_debugs"});
  auto bullet = Shot(Vec3(0, 0, 10));
  EXPECT_EQ(bullet->TraceSegment(Vec3(100, 0, 10)), eBullet::kPierced);
  EXPECT_EQ(Hits(), 1);
  EXPECT_LT(bullet->GetDamageFactor(), 1.0f);
  EXPECT_GT(bullet->GetDamageFactor(), 0.0f);
  ASSERT_FALSE(lines.Lines().empty());
  const std::string prefix = "BUL " + std::to_string(bullet->GetId()) + " []: pierce";
  EXPECT_TRUE(lines.Lines()[0].starts_with(prefix)) << lines.Lines()[0];
  // Beyond the last plate, 0.3 units on.
  EXPECT_GT(bullet->GetPosition().x, 55.0f);
}

TEST_F(BulletHits, AThickPlateStopsTheBulletBeforeItsFace) {
  Place(R"({Skeleton {Bone "root"}} )" + Plate("body", Vec3(0, 0, 10), "{Thickness 1000}"), Vec3(50, 0, 0),
        "bunker");
  auto bullet = Shot(Vec3(0, 0, 10));
  EXPECT_EQ(bullet->TraceSegment(Vec3(100, 0, 10)), eBullet::kRicochet);
  EXPECT_EQ(Hits(), 1);
  EXPECT_NEAR(bullet->GetPosition().x, 49.9f - 0.3f, 0.05f);
}

TEST_F(BulletHits, AFarShotWithoutEnergyKeepsItsFactor) {
  Place(R"({Skeleton {Bone "root"}} )" + Plate("body", Vec3(0, 0, 10), "{Thickness 1}"), Vec3(50, 0, 0), "wall");
  auto bullet = Shot(Vec3(0, 0, 10));
  bullet->SetDamageFactor(0.75f);
  bullet->AddDistance(10000.0f);  // ten aim ranges: beyond the damage curve
  bullet->SetRangeLimit(1e30f);
  EXPECT_NE(bullet->TraceSegment(Vec3(100, 0, 10)), eBullet::kFree);
  EXPECT_FLOAT_EQ(bullet->GetDamageFactor(), 0.75f);
}

}  // namespace

namespace {

TEST_F(BulletHits, AnExitFaceAfterSomeFlightDoesNoDamage) {
  // A block 10 units deep from x 45 to 55, crossed in one segment: its
  // entry and its exit face both lie on the path.
  Place(R"({Skeleton {Bone "root"}} {Volume "body" {Bone "root"} {Box 10 20 20} {Position 0 0 10} {Thickness 1}})",
        Vec3(50, 0, 0), "block");
  auto flying = Shot(Vec3(0, 0, 10));
  flying->AddDistance(100.0f);
  EXPECT_EQ(flying->TraceSegment(Vec3(100, 0, 10)), eBullet::kPierced);
  // At the muzzle (nothing flown yet) the exit face takes its share too.
  auto fresh = Shot(Vec3(0, 0, 10));
  EXPECT_EQ(fresh->TraceSegment(Vec3(100, 0, 10)), eBullet::kPierced);
  EXPECT_LT(flying->GetDamageFactor(), 1.0f);
  EXPECT_LT(fresh->GetDamageFactor(), flying->GetDamageFactor());
}

TEST_F(BulletHits, WaterThenGroundSplashesThenStopsAndAnFgProjectileStopsAtTheWater) {
  MakeGround();
  Core::FindVariable("dbg_pierce")->SetInt(1);
  CoreTests::eConsoleLines lines({"con_debugs"});
  // Straight down into the water cell (6, 6): the surface at -10, the
  // ground under it at -30.
  auto bullet = Shot(Vec3(65, 65, 50));
  EXPECT_EQ(bullet->TraceSegment(Vec3(65, 65, -100)), eBullet::kStoppedHere);
  EXPECT_TRUE(bullet->Has(eBullet::kUnderWater));
  EXPECT_LT(bullet->GetPosition().z, -10.0f);  // on the ground under the water
  ASSERT_FALSE(lines.Lines().empty());
  EXPECT_NE(lines.Lines()[0].find("]: water"), std::string::npos) << lines.Lines()[0];

  // A projectile tagged "fg" stops on the water surface, without a splash.
  eStuffBullet fg;
  eTags tags;
  tags.Add(eTag("fg"));
  fg.AddAllTags(tags);
  eBullet floating(nullptr, &fg);
  floating.SetParams(params_);
  floating.Launch(Vec3(65, 65, 50), Vec3(0, 0, -10), 0.0f);
  const size_t logged = lines.Lines().size();
  EXPECT_EQ(floating.TraceSegment(Vec3(65, 65, -100)), eBullet::kStoppedHere);
  EXPECT_TRUE(floating.Has(eBullet::kStopped));
  EXPECT_NEAR(floating.GetPosition().z, -10.0f, 1e-3f);
  EXPECT_NEAR(floating.GetDistance(), 60.0f, 1e-3f);
  EXPECT_EQ(lines.Lines().size(), logged);  // no "water" line
}

}  // namespace

namespace {

// The segment's trace hands each hit the face it crossed; looking the face
// up again along the path must come to the same judgement, on straight and
// oblique shots through a turned block, entries and exits alike.
TEST_F(BulletHits, TheCarriedFaceJudgesAsTheFaceFoundAgainAlongThePath) {
  Place(R"({Skeleton {Bone "root"}} {Volume "body" {Bone "root"} {Box 10 20 20} {Orientation 0.8776 0.4794 0 -0.4794 0.8776 0 0 0 1}
            {Position 0 0 10} {Thickness 1}})",
        Vec3(50, 0, 0), "block");
  std::mt19937 random(102);
  std::uniform_real_distribution<float> spread(-6.0f, 6.0f);
  int judged = 0;
  for (int shot = 0; shot < 40; ++shot) {
    SCOPED_TRACE(shot);
    const Vec3 from(0, spread(random), 10 + spread(random));
    const Vec3 to(100, spread(random), 10 + spread(random));
    auto carried = Shot(from);
    auto found = Shot(from);
    if (shot % 2) {
      carried->AddDistance(100.0f);
      found->AddDistance(100.0f);
    }
    Vec3 span;
    to.Minus(span, from);
    const float length = span.Length();
    const Vec3 u(span.x / length, span.y / length, span.z / length);
    std::vector<Scene::eTraceHit> hits(1);
    hits[0].kind = Scene::eTraceHit::kEntityVolume;
    hits[0].entity = entities_.back().Get();
    std::vector<eVolumeHit> faces;
    carried->ExpandEntityHits(hits, u, length, &faces);
    ASSERT_EQ(hits.size(), faces.size());
    std::vector<eGameEntity*> carriedEntities;
    std::vector<eGameEntity*> foundEntities;
    for (size_t i = 0; i < hits.size(); ++i) {
      const int32_t a = Actor::Bullets::ResolveHit(*carried, hits[i], faces[i], u, carriedEntities);
      const int32_t b = Actor::Bullets::ResolveHit(*found, hits[i], u, foundEntities);
      EXPECT_EQ(a, b);
      EXPECT_EQ(carried->GetDamageFactor(), found->GetDamageFactor());
      EXPECT_EQ(carried->GetBounceNormal().x, found->GetBounceNormal().x);
      EXPECT_EQ(carried->GetBounceNormal().y, found->GetBounceNormal().y);
      EXPECT_EQ(carried->GetBounceNormal().z, found->GetBounceNormal().z);
      ++judged;
    }
  }
  // Most shots cross the block: its entry and its exit.
  EXPECT_GT(judged, 40);
}

}  // namespace

namespace {

// The armour's setting for the struck volume (the first whose masks match
// its name) rules the whole hit: the thickness the damage is damped by, the
// pierce test and whether the wound is kept. A setting changed between two
// hits rules the second.
TEST_F(BulletHits, TheStruckVolumesArmourSettingRulesTheHitAndAChangedSettingTheNext) {
  const auto read = [](std::string text, const auto& body) {
    IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
    eSDLReader reader(stream);
    body(reader);
    reader.Close();
  };
  // A material that keeps damage marks (but draws none).
  read(R"({steel {Wound {Range 5 9} {Stage}}})", [](eSDLReader& reader) { Entity::ReadMaterials(reader); });
  struct eMaterials {
    ~eMaterials() { Entity::ClearMaterials(); }
  } materials;
  eGameEntity* wall = Place(R"({Skeleton {Bone "root"}} )" +
                                Plate("hull_front", Vec3(0, 0, 10), R"({Thickness 1} {Material "steel"})") +
                                R"( {Armor {setting "deck" {volumes "deck"} {thickness 0.5}})"
                                R"( {setting "hull" {volumes "hull*"} {thickness 1000} {disable_damage_acc 1}}})",
                            Vec3(50, 0, 0), "wall");
  eGameEntityArmor& armour = wall->GetArmour();
  ASSERT_EQ(armour.GetSettings().size(), 2u);
  // The plate's own 1 unit would let the round through; the setting's 1000
  // stop it, and it keeps no wound.
  auto first = Shot(Vec3(0, 0, 10));
  EXPECT_EQ(first->TraceSegment(Vec3(100, 0, 10)), eBullet::kRicochet);
  EXPECT_TRUE(armour.GetWounds().IsEmpty());

  read(R"({setting "hull" {thickness 0.5} {disable_damage_acc 0}})", [&](eSDLReader& reader) { armour.Read(reader); });
  auto second = Shot(Vec3(0, 0, 10));
  EXPECT_EQ(second->TraceSegment(Vec3(100, 0, 10)), eBullet::kPierced);
  EXPECT_LT(second->GetDamageFactor(), 1.0f);
  EXPECT_FALSE(armour.GetWounds().IsEmpty());
}

}  // namespace
