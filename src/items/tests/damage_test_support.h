// What the damage tests share: a game folder with interaction rules whose
// "damage_mark" action records each event it runs for, the scene's storages
// over a test world with entities placed in it, a ground with water cells,
// the game clock held, and an empty effect registry.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "testsupport/core/state_guards.h"

namespace ItemsTests {

// What the "damage_mark" action recorded, in order: its text, the entity's
// description name, the context's volume name and data (two decimals); and
// what "damage_normal" recorded: "normal:x y z" (one decimal each).
std::vector<std::string>& DamageMarks();

class DamageWorld : public EntityTests::DescriptionTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes entity.set (and the terrain tables every load brings) and loads
  // the interaction data.
  void LoadRules(const std::string& entitySet);
  // A copy of the description body placed at the point, its zones in storage
  // and its table chosen.
  eGameEntity* Place(const std::string& body, const Vec3& at, const std::string& name = "test");
  // A thin upright plate facing x (0.2 x 20 x 20 units) centred on the point,
  // with the name and extra volume keys.
  static std::string Plate(const std::string& name, const Vec3& centre, const std::string& more = "");
  // 8 x 8 cells of 10 units of ground at height 0 from (0, 0), but the
  // cells (6, 5), (6, 6) and (6, 7), at -30 under water at -10, hold the terrain_pp kinds
  // "shallow_water", "water" and "deep_water".
  static void MakeGround();
  // Moves the game clock to the time.
  static void SetTime(int32_t ms);

  std::vector<tRef<eGameEntity>> prototypes_;
  std::vector<tRef<eGameEntity>> entities_;
  CoreTests::eQuantControlState clock_;
};

}  // namespace ItemsTests
