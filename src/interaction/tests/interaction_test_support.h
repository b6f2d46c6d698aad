// What the interaction tests share: a game folder holding the interaction
// data they write (with the terrain tables every load brings), game
// entities read from text whose tables come from it, and two test words of
// the action language, which the vocabulary above this area does not give
// yet: "mark" records that it ran and what its context held,
// "mark_later" schedules itself as a delayed call of the entity,
// "run_inherited" runs the handler above the running one, "capture" keeps
// its context and "effect_later" schedules an effect.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/interaction_info.h"
#include "interaction/action.h"
#include "interaction/entity_handler.h"
#include "interaction/entity_info.h"
#include "interaction/rules.h"

namespace InteractionTests {

// What the test actions did, in order; each test starts it empty.
std::vector<std::string>& Marks();

// "mark" [text]: appends the text when it runs, followed by the context's
// handler position as "@row" and, when the context has one, "/name".
class eMarkAction : public Interaction::eAction {
 public:
  void Execute(Interaction::eInfo& info) override;
  void ExecuteDelayed(Interaction::eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  std::string text;
};

// "mark_later" seconds [name] [text]: AddCall of itself with a frozen copy
// of the context; when due, its delayed half marks "<text> later".
class eMarkLaterAction : public eMarkAction {
 public:
  void Execute(Interaction::eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  float delay = 0.0f;
  eTag name;
};

// "capture" label: keeps a copy of its context under the label.
struct eCaptured {
  std::string label;
  Interaction::eInfo info;
};
std::vector<eCaptured>& Captured();
// What a captured context holds, in the order of its flag bits: the label,
// then "data:<three decimals>", "position:<x y z, one decimal each>", "normal:...", "stuff",
// "effector", "volume:<name>" and "name:<name>", each only when given.
std::string Describe(const eCaptured& captured);

// A game folder with the terrain tables (terrains.set names the effect of
// its "grass" kind), the interaction data the test writes, and game
// entities made from text.
class RulesTest : public EntityTests::DescriptionTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes entity.set and effects.set, mounts the folder and loads the
  // interaction data.
  void Load(const std::string& entitySet, const std::string& effectsSet = "{effects}");
  // A game entity copied from a prototype read from the text (empty: a
  // bare game entity) under the description name, its table chosen.
  tRef<eGameEntity> Make(const std::string& name, const std::string& text = "");
  // Its interaction state, made when missing.
  static Interaction::eEntityHandler& State(eGameEntity& entity) { return *entity.CreateInteractionHandler(); }
  // The table of the entity's type.
  static const Interaction::eEntityInfo* Table(const eGameEntity& entity) {
    return entity.GetGeneric() ? entity.GetGeneric()->interactionType : nullptr;
  }
  // Runs the column of the entity's table that the kind and variant name.
  static void RunSlot(eGameEntity& entity, int kind, int variant = 0);
  // The ground of the test world as the current territory: 8 x 8 cells of
  // 10 units of grass at height 0, but the cell (6, 6) (x and y 60 to 70),
  // water over ground at -30; the water level at -10.
  static void MakeGround();

  std::vector<tRef<eGameEntity>> made_;
};

}  // namespace InteractionTests
