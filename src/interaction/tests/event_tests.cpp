/*
 * Tests the parser for the event pattern that follows "on" in a rule. Parsed patterns are kept in
 * one registry, so equal texts yield the same object and a pointer comparison is enough to tell
 * patterns apart. The fixture empties that registry around each test, which makes the counts
 * exact. The remaining tests cover rejected texts and the description a pattern gives of itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "interaction/event.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

// Parses one pattern from the text, as read behind "on".
const Interaction::eEvent* Parse(const std::string& text) {
  // The reader ends with this call but the pattern does not: it belongs to the registry and stays
  // valid until ClearEvents().
  IoTests::eTextReader reader(text);
  return Interaction::ParseEvent(*reader);
}

class Events : public testing::Test {
 protected:
  // Clearing before the test matters as much as after it, since patterns left by anything run
  // earlier would spoil the expected counts.
  void SetUp() override { Interaction::ClearEvents(); }
  void TearDown() override { Interaction::ClearEvents(); }
};

TEST_F(Events, TheSamePatternTextGivesTheSameObjectAndOthersANewOne) {
  const Interaction::eEvent* on = Parse("move on");
  EXPECT_EQ(Interaction::EventCount(), 1u);
  EXPECT_EQ(Parse("move on"), on);
  EXPECT_EQ(Interaction::EventCount(), 1u);
  EXPECT_EQ(Parse("MOVE ON"), on) << "words are compared lower-cased";
  const Interaction::eEvent* off = Parse("move off");
  EXPECT_NE(off, on);
  EXPECT_EQ(Interaction::EventCount(), 2u);

  const struct {
    const char* a;
    const char* b;
    bool same;
  } pairs[] = {
      {R"("Door_Open")", R"("door_open")", true},              // effect names without regard to case
      {R"("fire")", R"(fire "fire")", false},                   // an effect and the fire kind
      {"animation_end", R"(animation_end "")", true},           // no name is the empty name
      {R"(terrain_pp "sand" enter)", R"(terrain_pp "sand" leave)", false},
      {R"(ik begin "turret")", R"(ik end "turret")", false},
      {"blow", "blow opponent", false},
      {"bullet_hit", "bullet_hit", true},
  };
  // The patterns pile up over the loop without harm, because only the identity of the two results
  // is compared. The last pair shows that a kind without any parameter is shared as well.
  for (const auto& pair : pairs) {
    EXPECT_EQ(Parse(pair.a) == Parse(pair.b), pair.same) << pair.a << " / " << pair.b;
  }
}

TEST_F(Events, AMissingOrWrongParameterIsAFatalErrorAndAddsNoPattern) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"move {", "Identifier expected!"},          // the on/off word is mandatory
      {"move sideways", "unexpected token"},       // and must be one of the pair
      {"terrain_pp enter", "String expected!"},    // the terrain name is mandatory
      {"blow inherit", "unexpected token"},        // blow takes any word for its parameter
      {"overlap on", "unexpected token"},          // overlap's words are begin and end
      {"board on", "unexpected token"},            // board's are in and out
      {"exploded", "unexpected token"},            // no such kind
  };
  for (const auto& c : cases) {
    // Nothing valid is parsed in this test, so the count has to stay at 0 after every case. A
    // pattern registered before its parameters were checked would show up here.
    EXPECT_EQ(CoreTests::FatalMessage([&] { Parse(c.text); }), c.message) << c.text;
    EXPECT_EQ(Interaction::EventCount(), 0u) << c.text;
  }
}

TEST_F(Events, EachPatternDescribesItselfForTheTrace) {
  // A description is not always the source text. Names come out lower-cased, a bare string gains
  // the word "effect", movement_mode_changed is shortened, and ik puts its name before begin or
  // end although the file has it behind.
  const struct {
    const char* text;
    int kind;
    const char* description;
  } cases[] = {
      {"overlap begin", Interaction::EventOverlap, "overlap begin"},
      {"overlap end", Interaction::EventOverlap, "overlap end"},
      {"blow opponent", Interaction::EventBlow, "blow opponent"},
      {"blow", Interaction::EventBlow, "blow"},
      {R"("X")", Interaction::EventEffect, R"(effect "x")"},
      {R"(animation_end "Open")", Interaction::EventAnimationEnd, R"(animation_end "open")"},
      {R"(fire "gun")", Interaction::EventFire, R"(fire "gun")"},
      {"movement_mode_changed", Interaction::EventMovementModeChanged, "movement_mode"},
      {"bullet_hit", Interaction::EventBulletHit, "bullet_hit"},
      {"spawn", Interaction::EventSpawn, "spawn"},
      {"crew out", Interaction::EventCrew, "crew out"},
      {"board in", Interaction::EventBoard, "board in"},
      {"grounded off", Interaction::EventGrounded, "grounded off"},
      {"swim on", Interaction::EventSwim, "swim on"},
      {R"(ik end "Turret")", Interaction::EventIK, R"(ik "turret" end)"},
      {"ik begin", Interaction::EventIK, R"(ik "" begin)"},
      {R"(terrain_fx "grass" leave)", Interaction::EventTerrainFX, R"(terrain_fx "grass" leave)"},
  };
  for (const auto& c : cases) {
    const Interaction::eEvent* event = Parse(c.text);
    EXPECT_EQ(event->Kind(), c.kind) << c.text;
    EXPECT_EQ(event->Describe(), c.description) << c.text;
  }
}

}  // namespace
