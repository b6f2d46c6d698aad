// Blast waves in a world of placed entities: when the wave arrives and what
// share each volume gets, the shielding of walls along the rays, the events
// once per entity and per volume, components damaged once, the wave's end
// and its speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "items/damage/blastwave.h"
#include "items/damage/effect_desc.h"
#include "items/damage/effect_registry.h"
#include "items/services.h"
#include "items/tests/damage_test_support.h"
#include "scene/play/entity_identity.h"

namespace {

using ItemsTests::DamageMarks;
using Marks = std::vector<std::string>;

constexpr const char* kRules = R"({entities {"" {on blast_hit {damage_mark "hit"}} {on blast {damage_mark "blast"}}}})";
const Vec3 kCentre(0.0f, 0.0f, 10.0f);

class Blasts : public ItemsTests::DamageWorld {
 protected:
  void SetUp() override {
    DamageWorld::SetUp();
    LoadRules(kRules);
    desc_.energy = 8.0f;
    desc_.r0 = 40.0f;    // 2 m
    desc_.r1 = 200.0f;  // 10 m
  }

  // A thin plate of the name whose near face stands `distance` units from
  // the blast along x.
  eGameEntity* PlateAt(const std::string& name, float distance, const std::string& more = "") {
    return Place(R"({Skeleton {Bone "root"}} )" + Plate("body", Vec3(0.0f, 0.0f, 10.0f), more),
                 Vec3(distance + 0.5f, 0.0f, 0.0f), name);
  }
  // Applies the blast at the centre; the effect.
  Damage::eEffectBlastwave& Blast() {
    Scene::eDamageCause cause;
    cause.kind = Scene::kDamageBlast;
    desc_.Apply(kCentre, Vec3::UnitZ, cause);
    EXPECT_EQ(Damage::Effects().size(), 1u);
    return static_cast<Damage::eEffectBlastwave&>(*Damage::Effects().back());
  }
  static float EnergyOf(const Damage::eEffectBlastwave& blast, const std::string& entity) {
    for (const Damage::eBlastTarget& target : blast.GetTargets()) {
      if (target.entity && target.entity->GetDescName() == entity) return target.energy;
    }
    return -1.0f;
  }
  static int Count(const std::string& prefix) {
    return static_cast<int>(std::count_if(DamageMarks().begin(), DamageMarks().end(),
                                          [&prefix](const std::string& mark) { return mark.starts_with(prefix); }));
  }
  static void UpdateAt(int32_t ms) {
    SetTime(ms);
    Damage::UpdateEffects();
  }

  Damage::eEffectDescBlastwave desc_;
};

TEST_F(Blasts, AVolumeFiveMetresAwayIsReachedAfter333MsAndGetsFiveEighthsUnshielded) {
  PlateAt("soldier", 100.0f);
  const Damage::eEffectBlastwave& blast = Blast();
  // The plate's centre stands 100.5 units away: 100.5 / 300 units per second.
  ASSERT_EQ(blast.GetTargets().size(), 1u);
  EXPECT_EQ(blast.GetTargets()[0].arrival, 1000 + 335);
  EXPECT_NEAR(EnergyOf(blast, "soldier"), 8.0f * 5.0f / 8.0f, 1e-3f);
  EXPECT_EQ(blast.GetDuration(), 666);

  UpdateAt(1334);
  EXPECT_TRUE(DamageMarks().empty());
  UpdateAt(1335);
  EXPECT_EQ(DamageMarks(), (Marks{"hit:soldier/body:5.00", "blast:soldier/body:5.00"}));
  // Every share is out; the wave lives until it has reached r1.
  UpdateAt(1666);
  EXPECT_EQ(Damage::Effects().size(), 1u);
  UpdateAt(1667);
  EXPECT_TRUE(Damage::Effects().empty());
  EXPECT_EQ(DamageMarks().size(), 2u);
}

TEST_F(Blasts, AWallAbsorbsTheShareAlongItsRaysAndTheSoldierBehindGetsTheRest) {
  const struct {
    const char* what;
    const char* wall;  // thickness; empty: no wall
    float soldier;
  } cases[] = {
      // profile(100) = 5; the wall, met at 55 units with 7.25, takes its
      // thickness 10 in energy (2.5 blastwave units) and breaks.
      {"no wall", "", 5.0f},
      {"a thin wall", "{Thickness 10}", 5.0f - 10.0f / 4.0f},
      {"a thick wall", "{Thickness 1000}", 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Damage::ClearEffects();
    entities_.clear();
    PlateAt("soldier", 100.0f);
    if (*c.wall) {
      Place(std::string(R"({Skeleton {Bone "root"}} {Volume "wall" {Bone "root"} {Box 10 100 50} {Position 0 0 25} )") +
                c.wall + "}",
            Vec3(60.0f, 0.0f, 0.0f), "wall");
    }
    const Damage::eEffectBlastwave& blast = Blast();
    EXPECT_NEAR(EnergyOf(blast, "soldier"), c.soldier, 1e-3f);
    if (*c.wall) {
      EXPECT_GT(EnergyOf(blast, "wall"), 7.0f);
    }
  }
}

TEST_F(Blasts, AnEntityGetsBlastHitOnceBlastPerVolumeAndASharedComponentIsDamagedOnce) {
  std::vector<eGameEntity*> broken;
  Damage::ActorCalls().breakComponent.Bind(
      [&broken](eGameEntity* actor, Entity::eVolume*) { broken.push_back(actor); });
  const std::string body = R"({Skeleton {Bone "root"}} )" + Plate("left", Vec3(0.0f, -15.0f, 10.0f)) +
                           Plate("right", Vec3(0.0f, 15.0f, 10.0f));
  eGameEntity* tank = Place(body, Vec3(100.5f, 0.0f, 0.0f), "tank");
  Blast();
  UpdateAt(2000);
  EXPECT_EQ(Count("hit:tank/"), 1);
  EXPECT_EQ(Count("blast:tank/left:"), 1);
  EXPECT_EQ(Count("blast:tank/right:"), 1);
  EXPECT_EQ(DamageMarks().size(), 3u);
  EXPECT_TRUE(broken.empty());

  // Both volumes of one component: the second is passed over entirely.
  DamageMarks().clear();
  int component = 0;
  for (Entity::eVolume* volume : tank->GetVolumeSet().Volumes())
    volume->component = reinterpret_cast<Actor::eComponent*>(&component);
  Blast();
  UpdateAt(3000);
  EXPECT_EQ(Count("hit:tank/"), 1);
  EXPECT_EQ(Count("blast:tank/"), 1);
  EXPECT_EQ(DamageMarks().size(), 2u);
  EXPECT_EQ(broken, (std::vector<eGameEntity*>{tank}));
  for (Entity::eVolume* volume : tank->GetVolumeSet().Volumes()) volume->component = nullptr;
  Damage::ActorCalls().breakComponent.Unbind();
}

TEST_F(Blasts, AZeroWaveSpeedIsClampedSoEveryTimeStaysFinite) {
  Core::eConsoleVariable& speed = *Core::FindVariable("g_damageSpeed");
  const CoreTests::eSavedVariable saved(speed);
  EXPECT_FLOAT_EQ(Entity::DamageCalls().getBlastSpeed(), 15.0f);
  for (const float bad : {0.0f, -5.0f}) {
    speed.SetFloat(bad);
    EXPECT_FLOAT_EQ(Damage::GetBlastSpeed(), 0.01f);
    EXPECT_FLOAT_EQ(Entity::DamageCalls().getBlastSpeed(), 0.01f);
  }
  PlateAt("soldier", 100.0f);
  const Damage::eEffectBlastwave& blast = Blast();
  EXPECT_EQ(blast.GetDuration(), 1000000);
  ASSERT_EQ(blast.GetTargets().size(), 1u);
  EXPECT_EQ(blast.GetTargets()[0].arrival, 1000 + 502500);
}

TEST_F(Blasts, VolumesWithoutTheBlastFlagOrBeyondR1AreNoTargets) {
  PlateAt("far", 250.0f);
  PlateAt("deaf", 50.0f, "{able clear {bullet}}");
  const Damage::eEffectBlastwave& blast = Blast();
  EXPECT_TRUE(blast.GetTargets().empty());
}

}  // namespace
