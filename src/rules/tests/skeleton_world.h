// What the skeleton and view word tests share: a game folder with the
// interaction rules the test writes (with the terrain tables every load
// brings), game entities read from text with their tables chosen, the game
// clock held, and a "note_entity" word that records that it ran and for which
// entity. A model with a textured cube: its texture "/texture/test/skin" is
// red, its variant "b" blue and "c" green, so that the texture modifiers
// have something to switch and morph.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "interaction/action.h"
#include "interaction/entity_handler.h"
#include "testsupport/core/state_guards.h"

namespace RulesTests {

// What "note_entity" recorded, in order: its text, then "@" and the description
// name of the entity it ran for.
std::vector<std::string>& EntityNotes();

class SkeletonWorld : public EntityTests::DescriptionTest {
 protected:
  static constexpr uint32_t kSkin = 0xFFFF0000u;  // red
  static constexpr uint32_t kVariantB = 0xFF0000FFu;
  static constexpr uint32_t kVariantC = 0xFF00FF00u;

  void SetUp() override;
  void TearDown() override;

  // Writes entity.set (and an empty effects.set), the textures, mounts the
  // folder and loads the interaction data.
  void Load(const std::string& entitySet = "{entities}");
  // A game entity copied from a prototype read from the text under the
  // description name, its table chosen.
  eGameEntity& Make(const std::string& text, const std::string& name = "test");
  // Gives the entity's model a poly view of a cube drawn with the skin
  // texture, and collects the textures the model uses.
  static void GiveSkinnedCube(eGameEntity& entity);
  // The action list read from the text ("{word ...} ..."), kept by the world.
  Interaction::eComplexAction& Actions(const std::string& text);
  // Runs the list for the entity (a context of the entity alone).
  void Run(eGameEntity& entity, const std::string& text);
  static Interaction::eEntityHandler& State(eGameEntity& entity) { return *entity.CreateInteractionHandler(); }
  // Moves the clock to the first pending call's due time and updates the
  // state; false when nothing is pending.
  static bool Step(eGameEntity& entity);
  static void SetTime(int32_t ms);
  static int32_t Time();

  std::vector<tRef<eGameEntity>> made_;
  std::vector<std::unique_ptr<Interaction::eComplexAction>> lists_;
  CoreTests::eQuantControlState clock_;
};

}  // namespace RulesTests
