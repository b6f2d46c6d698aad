/*
 * Checks how a happening at a point on the ground is turned into the actions of the terrain effect
 * that the ground's kind names. The fixture loads effect data, then makes the ground, and applies
 * a happening through an entity's context; the marks or captures left behind show what ran. The
 * tests cover the joining of lists, the position taken from the entity, and the errors for an
 * unknown effect and for malformed data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/interaction_info.h"
#include "interaction/terrain_effects.h"
#include "interaction/tests/interaction_test_support.h"
#include "testsupport/core/raised_errors.h"

namespace {

using InteractionTests::Marks;
using Strings = std::vector<std::string>;

// The entity type is loaded without handlers, so whatever is marked must come from the terrain
// effects.
class TerrainEffects : public InteractionTests::RulesTest {
 protected:
  // The data, then the ground, whose kinds the data's terrain tables name.
  void Load(const std::string& effects) {
    RulesTest::Load("{entities {\"generic\"}}", effects);
    MakeGround();
  }
  // The happening at the point (on the grass unless it says otherwise).
  Strings Apply(int kind, const Vec3& at) {
    // Cleared on entry, so the returned list belongs to this happening alone.
    Marks().clear();
    const tRef<eGameEntity> unit = Make("unit");
    Interaction::eInfo info(unit.Get());
    info.SetPosition(at);
    Interaction::ApplyTerrainEffect(kind, info);
    return Marks();
  }
};

// "bullet" and "BULLET" are one happening: their lists join as b1, b2, although the "hit" list
// stands between them.
TEST_F(TerrainEffects, EachHappeningRunsItsListsJoinedInFileOrder) {
  Load(R"({effects
    {"fx_none"}
    {"fx_grass" {on bullet {mark "b1"}} {on hit {mark "h"}} {on BULLET {mark "b2"}} {on detonate {mark "d"}}}
  })");
  const Vec3 grass(30, 30, 0);
  EXPECT_EQ(Apply(Interaction::TerrainBullet, grass), (Strings{"b1@0", "b2@0"}));
  EXPECT_EQ(Apply(Interaction::TerrainHit, grass), Strings{"h@0"});
  EXPECT_EQ(Apply(Interaction::TerrainDetonate, grass), Strings{"d@0"});
  EXPECT_TRUE(Apply(3, grass).empty()) << "no fourth happening";
  // The water's kind names no effect.
  EXPECT_TRUE(Apply(Interaction::TerrainBullet, Vec3(65, 65, -12)).empty());
}

// The position found is written back into the context, so it has one afterwards though none was
// set.
TEST_F(TerrainEffects, AContextWithoutAPositionTakesItsEntitysAndKeepsIt) {
  Load(R"({effects {"fx_grass" {on hit {capture "hit"}}}})");
  const tRef<eGameEntity> unit = Make("unit");
  const Vec3 at(40, 20, 0);
  unit->SetPlacement(&at, nullptr, eEntity::PlacePosition);
  Interaction::eInfo info(unit.Get());
  Interaction::ApplyTerrainEffect(Interaction::TerrainHit, info);
  ASSERT_EQ(InteractionTests::Captured().size(), 1u);
  EXPECT_EQ(InteractionTests::Describe(InteractionTests::Captured()[0]), "hit position:40.0 20.0 0.0");
  EXPECT_TRUE(info.HasPosition());
}

// The data loads although the grass names an absent effect; the error waits for a happening on
// that ground. A misspelt keyword, in contrast, fails during the load and names the file.
TEST_F(TerrainEffects, AKindNamingAnEffectNoBlockHasIsFatalAtItsFirstHappening) {
  Load(R"({effects {"fx_sand" {on hit {mark}}}})");
  EXPECT_EQ(CoreTests::FatalMessage([&] { Apply(Interaction::TerrainHit, Vec3(30, 30, 0)); }),
            "Unknown terrain effect : fx_grass");
  const std::string message = CoreTests::RaisedMessage([&] {
    Load(R"({effects {"fx_grass" {when hit}}})");
  });
  EXPECT_NE(message.find("unexpected token"), std::string::npos) << message;
  EXPECT_NE(message.find("effects.set"), std::string::npos) << message;
}

}  // namespace
