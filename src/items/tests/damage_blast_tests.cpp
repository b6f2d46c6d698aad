// Blast waves in a world of placed entities: when the wave arrives and what
// share each volume gets, the shielding of walls along the rays, the events
// once per entity and per volume, components damaged once, the wave's end
// and its speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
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
#include "testsupport/core/log_capture.h"

namespace {

using ItemsTests::DamageMarks;
using Marks = std::vector<std::string>;

constexpr const char* kRules = R"({entities {"" {on blast_hit {damage_mark "hit"} {damage_normal}} {on blast {damage_mark "blast"}}}})";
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
                 Vec3(distance + 0.1f, 0.0f, 0.0f), name);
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
  // The plate's centre stands 100.1 units away: 100.1 / 300 units per second.
  ASSERT_EQ(blast.GetTargets().size(), 1u);
  EXPECT_EQ(blast.GetTargets()[0].arrival, 1000 + 333);
  EXPECT_NEAR(EnergyOf(blast, "soldier"), 8.0f * 5.0f / 8.0f, 1e-3f);
  EXPECT_EQ(blast.GetDuration(), 666);

  UpdateAt(1332);
  EXPECT_TRUE(DamageMarks().empty());
  UpdateAt(1333);
  // The context faces back along the wave, out of the struck face.
  EXPECT_EQ(DamageMarks(), (Marks{"hit:soldier/body:5.00", "normal:-1.0 0.0 0.0", "blast:soldier/body:5.00"}));
  // Every share is out; the wave lives until it has reached r1.
  UpdateAt(1666);
  EXPECT_EQ(Damage::Effects().size(), 1u);
  UpdateAt(1667);
  EXPECT_TRUE(Damage::Effects().empty());
  EXPECT_EQ(DamageMarks().size(), 3u);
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
  eGameEntity* tank = Place(body, Vec3(100.1f, 0.0f, 0.0f), "tank");
  Blast();
  UpdateAt(2000);
  EXPECT_EQ(Count("hit:tank/"), 1);
  EXPECT_EQ(Count("blast:tank/left:"), 1);
  EXPECT_EQ(Count("blast:tank/right:"), 1);
  EXPECT_EQ(DamageMarks().size(), 4u);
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
  EXPECT_EQ(DamageMarks().size(), 3u);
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
  EXPECT_EQ(blast.GetTargets()[0].arrival, 1000 + 500500);
}

TEST_F(Blasts, DbgBlastLogsTheWaveAndEachShareWithTheArmourBeforeAndAfter) {
  const CoreTests::eSavedVariable saved(*Core::FindVariable("dbg_blast"));
  Core::FindVariable("dbg_blast")->SetBool(true);
  const CoreTests::eConsoleLines lines({"con_debugs"});
  PlateAt("soldier", 100.0f, "{Thickness 8}");
  Blast();
  UpdateAt(2000);
  EXPECT_EQ(lines.Count("blastwave [c4 = 8, r0 = 40, r1 = 200]"), 1u);
  EXPECT_EQ(lines.Count("BLAST[8/2-10]: "), 1u);
  // The display name, the volume, the share, then the resistance before and
  // after: the shared default armour records no wounds, so it stays.
  EXPECT_EQ(lines.Count("/body (5) 8->8"), 1u);
}

TEST_F(Blasts, EntitiesThatShotsPassThroughOrWithLinksDisabledAreSpared) {
  const struct {
    const char* what;
    int32_t impregnability;
    bool linksDisabled;
    size_t marks;
  } cases[] = {
      {"an ordinary entity", eGameEntity::ImpregnabilityDisabled, false, 3u},
      {"harmless (bullet mode 1) is still struck", eGameEntity::ImpregnabilityHarmless, false, 3u},
      {"bullet mode 2 lets the wave through", eGameEntity::ImpregnabilityFull, false, 0u},
      {"entity flag bit 6", eGameEntity::ImpregnabilityDisabled, true, 0u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Damage::ClearEffects();
    DamageMarks().clear();
    entities_.clear();
    SetTime(1000);
    eGameEntity* soldier = PlateAt("soldier", 100.0f);
    soldier->SetImpregnability(c.impregnability);
    soldier->SetFlag(eGameEntity::FlagDisableLinked, c.linksDisabled);
    const Damage::eEffectBlastwave& blast = Blast();
    // The share is still worked out (and shields what stands behind);
    // only its delivery is skipped.
    EXPECT_NEAR(EnergyOf(blast, "soldier"), 5.0f, 1e-3f);
    UpdateAt(2000);
    EXPECT_EQ(DamageMarks().size(), c.marks);
    EXPECT_TRUE(Damage::Effects().empty());
  }
}

TEST_F(Blasts, VolumesWithoutTheBlastFlagOrBeyondR1AreNoTargets) {
  PlateAt("far", 250.0f);
  PlateAt("deaf", 50.0f, "{able clear {bullet}}");
  const Damage::eEffectBlastwave& blast = Blast();
  EXPECT_TRUE(blast.GetTargets().empty());
}

}  // namespace

namespace {

// The reference: the same rays cast by a slab test against the volumes'
// axis boxes, the shares summed with the armour's absorption written out
// (a quarter of the thickness in blast-wave units, all of a weaker share).
struct eRefBox {
  Vec3 min;
  Vec3 max;
  float thickness = 0.0f;
  const Entity::eVolume* volume = nullptr;
};

bool SlabDistance(const eRefBox& box, const Vec3& origin, const Vec3& unit, float reach, float& distance) {
  const float o[3] = {origin.x, origin.y, origin.z};
  const float d[3] = {unit.x, unit.y, unit.z};
  const float lo[3] = {box.min.x, box.min.y, box.min.z};
  const float hi[3] = {box.max.x, box.max.y, box.max.z};
  float entry = 0.0f;
  float exit = reach;
  bool inside = true;
  for (int axis = 0; axis < 3; ++axis) {
    if (o[axis] < lo[axis] || o[axis] > hi[axis]) inside = false;
    if (std::fabs(d[axis]) < 1e-7f) {
      if (o[axis] < lo[axis] || o[axis] > hi[axis]) return false;
      continue;
    }
    float t0 = (lo[axis] - o[axis]) / d[axis];
    float t1 = (hi[axis] - o[axis]) / d[axis];
    if (t0 > t1) std::swap(t0, t1);
    entry = std::max(entry, t0);
    exit = std::min(exit, t1);
    if (entry > exit) return false;
  }
  distance = inside ? exit : entry;
  return true;
}

std::vector<float> ReferenceShares(const Damage::eEffectDescBlastwave& desc, const Vec3& centre,
                                   const std::vector<eRefBox>& boxes) {
  std::vector<float> shares(boxes.size(), 0.0f);
  for (size_t t = boxes.size(); t-- > 0;) {
    const Vec3 mid((boxes[t].min.x + boxes[t].max.x) * 0.5f, (boxes[t].min.y + boxes[t].max.y) * 0.5f,
                   (boxes[t].min.z + boxes[t].max.z) * 0.5f);
    Vec3 to;
    mid.Minus(to, centre);
    const float length = std::sqrt(DotProduct(to, to));
    const Vec3 unit = length > 1e-6f ? Vec3(to.x / length, to.y / length, to.z / length) : Vec3::UnitZ;
    std::vector<std::pair<float, size_t>> hits;
    for (size_t i = boxes.size(); i-- > 0;) {
      float distance = 0.0f;
      if (SlabDistance(boxes[i], centre, unit, desc.r1, distance)) hits.emplace_back(distance, i);
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    float absorbed = 0.0f;
    for (const auto& [distance, i] : hits) {
      const float share = desc.Profile(distance) - absorbed;
      if (share <= 0.0f) break;
      shares[i] = std::max(shares[i], share);
      absorbed += std::min(share, boxes[i].thickness / 4.0f);
    }
  }
  return shares;
}

TEST_F(Blasts, SharesAgreeWithASlabReferenceOnRandomScenesWithAwkwardCases) {
  std::mt19937 random(18165);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int compared = 0;
  for (int scene = 0; scene < 12; ++scene) {
    SCOPED_TRACE(scene);
    Damage::ClearEffects();
    entities_.clear();
    prototypes_.clear();
    desc_.energy = 1.0f + 30.0f * unit(random);
    desc_.r0 = 100.0f * unit(random);
    // Every fourth scene has no falling edge (r0 = r1).
    desc_.r1 = scene % 4 == 0 ? desc_.r0 : desc_.r0 + 10.0f + 200.0f * unit(random);
    const int count = 5 + static_cast<int>(unit(random) * 25.0f);
    std::vector<eRefBox> boxes;
    for (int i = 0; i < count; ++i) {
      const float sx = 2.0f + 30.0f * unit(random);
      const float sy = 2.0f + 30.0f * unit(random);
      const float sz = 2.0f + 30.0f * unit(random);
      const float thickness = i % 3 == 0 ? 0.0f : 60.0f * unit(random);
      // The first entity of every other scene stands over the blast's
      // centre, which is then inside its volume.
      const bool over = i == 0 && scene % 2 == 1;
      const float r = over ? 0.0f : (desc_.r1 + 20.0f) * unit(random);
      const float a = 6.2831853f * unit(random);
      const Vec3 at(r * std::cos(a), r * std::sin(a), over ? kCentre.z - sz * 0.5f : 40.0f * unit(random) - 20.0f);
      char text[256];
      std::snprintf(text, sizeof text,
                    R"({Skeleton {Bone "root"}} {Volume "v" {Bone "root"} {Box %g %g %g} {Position 0 0 %g} {Thickness %g}})",
                    static_cast<double>(sx), static_cast<double>(sy), static_cast<double>(sz),
                    static_cast<double>(sz * 0.5f), static_cast<double>(thickness));
      eGameEntity* entity = Place(text, at, "e" + std::to_string(i));
      Entity::eVolume* volume = entity->GetVolumeSet().Volumes()[0];
      volume->Sync();
      const Vec3 c = volume->world.T;
      boxes.push_back({Vec3(c.x - sx * 0.5f, c.y - sy * 0.5f, c.z - sz * 0.5f),
                       Vec3(c.x + sx * 0.5f, c.y + sy * 0.5f, c.z + sz * 0.5f), thickness, volume});
    }
    const Damage::eEffectBlastwave& blast = Blast();
    // The scene's query finds what its bounds reach; the reference keeps
    // only the boxes that come within r1 of the centre.
    std::vector<eRefBox> reached;
    for (const eRefBox& box : boxes) {
      const float dx = std::max({box.min.x - kCentre.x, 0.0f, kCentre.x - box.max.x});
      const float dy = std::max({box.min.y - kCentre.y, 0.0f, kCentre.y - box.max.y});
      const float dz = std::max({box.min.z - kCentre.z, 0.0f, kCentre.z - box.max.z});
      const bool listed = std::any_of(blast.GetTargets().begin(), blast.GetTargets().end(),
                                      [&box](const Damage::eBlastTarget& t) { return t.volume == box.volume; });
      if (dx * dx + dy * dy + dz * dz < desc_.r1 * desc_.r1 * 0.99f) {
        EXPECT_TRUE(listed) << "a volume within r1 is a target";
      }
      if (listed) reached.push_back(box);
    }
    // The reference casts in the blast's order of targets.
    std::vector<eRefBox> ordered;
    for (const Damage::eBlastTarget& target : blast.GetTargets()) {
      for (const eRefBox& box : reached) {
        if (box.volume == target.volume) ordered.push_back(box);
      }
    }
    const std::vector<float> expected = ReferenceShares(desc_, kCentre, ordered);
    ASSERT_EQ(expected.size(), blast.GetTargets().size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(blast.GetTargets()[i].energy, expected[i], 2e-3f * std::max(1.0f, expected[i])) << i;
      EXPECT_TRUE(std::isfinite(blast.GetTargets()[i].direction.x));
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);
}

}  // namespace
