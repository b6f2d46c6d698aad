/*
 * Tests the text format of game entities in both directions: what parsing sets or refuses, and
 * what writing an instance leaves in or out. The reading tests parse a description and inspect its
 * zones, flags and generic data. The writing tests parse a prototype, make an instance of it and
 * write that instance against the prototype, so that values equal to the description drop out. The
 * scene double's saveOptions decide which instance state is written and must be set before the
 * writing call.
 */
#include <gtest/gtest.h>

#include <string>

#include "entity/game_entity/game_entity.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/body_simulator.h"
#include "io/sdl_writer.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace {

using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;
using EntityTests::WrittenGame;

// A minimal valid shape. An obstacle or area without a shape is refused, so tests about other keys
// add this one.
constexpr const char* kCircle = "{Circle2 {Center 0 0} {Radius 2}}";

// A plain substring search, not a search for whole keys: "Tag" is also found inside "Tags". That
// makes the checks for absence stricter than they look.
bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class GameEntityFormat : public testing::Test {
 protected:
  // Declared before services_, so it is built first and destroyed last.
  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
};

// Each text has one fault, and the message expected for it tells which rule refused it.
TEST_F(GameEntityFormat, BadZoneAndSimulationBlocksAreRefused) {
  struct eCase {
    std::string text;
    const char* message;
  };
  // Masks depend on the zone: Proper Body is refused for obstacles and areas, Permit Sensible for
  // obstacles and the body. Mass is no mask word, and a mask list takes no number. Velocity has
  // six values only inside Simulation; at the top level it is a lone word, so the first number
  // breaks the block.
  const eCase cases[] = {
      {std::string("{game_entity {Obstacle {Proper Body} ") + kCircle + "}}", "This area mask is not enabled"},
      {std::string("{game_entity {Area {Proper Body} ") + kCircle + "}}", "This area mask is not enabled"},
      {std::string("{game_entity {Obstacle {Permit Sensible} ") + kCircle + "}}", "This area mask is not enabled"},
      {"{game_entity {Body {Permit Sensible}}}", "This area mask is not enabled"},
      {std::string("{game_entity {Area {Permit Mass} ") + kCircle + "}}", "unexpected token"},
      {std::string("{game_entity {Area {Permit Body 1} ") + kCircle + "}}", "unexpected token"},
      {"{game_entity {Obstacle \"door\" {Rotate}}}", "null volume for area"},
      {"{game_entity {Area {Permit Body}}}", "null volume for area"},
      {"{game_entity {Obstacle {Sphere3 {Center 0 0 0} {Radius 1}}}}", "Expected bounding area"},
      {"{game_entity {Velocity 1 2 3 4 5 6}}", "Block terminator expected!"},
      {"{game_entity {Simulation {Mass 2}}}", "unexpected token"},
      {"{game_entity {Simulation {Wheels 2}}}", "Invalid block identifier!"},
      {"{game_entity {Props wood}}", "unexpected token"},
  };
  for (const eCase& c : cases) {
    // The parsed entity is discarded; only the raised message matters, and it may hold more than
    // the expected part.
    const std::string message = CoreTests::RaisedMessage([&] { (void)ParseGameEntity(c.text); });
    EXPECT_TRUE(Holds(message, c.message)) << c.text << " gave " << message;
  }
}

// One obstacle and one area, differing in each setting a zone block can carry, are read from a
// single entity.
TEST_F(GameEntityFormat, ZonesTakeTheirKindMasksMotionNameAndShape) {
  const tRef<eGameEntity> entity = ParseGameEntity(std::string("{game_entity") + " {Obstacle \"Door\" " + kCircle +
                                                   " {Static} {Tag \"wood big\"}}" + " {Area {Permit Body Sensible} " +
                                                   "{Sphere3 {Center 0 0 1} {Radius 4}} {Rotate} {Tags \"x\" \"y\"}}}");
  const std::vector<eGameEntityZone*>& zones = entity->GetZones();
  // Zones keep the order of the text. The body zone is not among them, as it is listed only when a
  // Body block is given.
  ASSERT_EQ(zones.size(), 2u);
  const eGameEntityZone& door = *zones[0];
  EXPECT_EQ(door.GetKind(), eGameEntityZone::KindObstacle);
  EXPECT_EQ(door.GetMotion(), eGameEntityZone::MotionStatic);
  // A static zone does not move with its entity, so one shape object serves as both local and
  // world shape.
  EXPECT_EQ(door.GetWorld(), door.GetLocal());
  EXPECT_TRUE(door.HasFlag(eGameEntityZone::FlagListed) && door.HasFlag(eGameEntityZone::FlagOwnsBounding));
  EXPECT_FALSE(door.HasFlag(eGameEntityZone::FlagDetector));
  // Names are stored in lower case: the text said "Door".
  EXPECT_EQ(door.GetName().GetText(), "door");
  // The zone's name joins its tags, and the single string "wood big" was split in two.
  EXPECT_TRUE(door.GetTags().Contains(eTag("door")) && door.GetTags().Contains(eTag("big")));
  EXPECT_EQ(door.GetHandle().GetCategory(), eGameEntityZone::MaskObstacle);
  EXPECT_EQ(door.GetHandle().GetStorage(), &services_.obstacles);
  EXPECT_EQ(door.GetHandle().owner, entity.Get());
  const eGameEntityZone& area = *zones[1];
  EXPECT_EQ(area.GetKind(), eGameEntityZone::KindArea);
  EXPECT_TRUE(area.HasFlag(eGameEntityZone::FlagDetector));
  EXPECT_EQ(area.GetMotion(), eGameEntityZone::MotionRotate);
  // Without a Proper block an area has no category, while an obstacle gets the obstacle one by
  // default.
  EXPECT_EQ(area.GetHandle().GetCategory(), 0u);
  EXPECT_EQ(area.GetHandle().GetMask(), eGameEntityZone::MaskBody | eGameEntityZone::MaskSensible);
  EXPECT_EQ(area.GetLocal()->GetType(), eBoundingObject::kSphere3);
  // Exactly the two given tags: this area has no name that could add a third.
  EXPECT_EQ(area.GetTags().Size(), 2u);
}

// The test is on the first eight letters, ignoring case, so "Interior_Hall" passes and the
// seven-letter "interio" does not.
TEST_F(GameEntityFormat, AnInteriorNameNeedsAllEightLetters) {
  struct eCase {
    const char* name;
    bool interior;
  };
  for (const eCase c : {eCase{"interior", true}, eCase{"Interior_Hall", true}, eCase{"interio", false}}) {
    const tRef<eGameEntity> entity =
        ParseGameEntity(std::string("{game_entity {Area \"") + c.name + "\" " + kCircle + "}}");
    const eGameEntityZone& zone = *entity->GetZones()[0];
    EXPECT_EQ(zone.HasFlag(eGameEntityZone::FlagInterior), c.interior) << c.name;
    // An interior name also supplies a default mask, which other unnamed or named areas do not
    // get.
    EXPECT_EQ(zone.GetHandle().GetMask(), c.interior ? eGameEntityZone::MaskSensible : 0u) << c.name;
  }
  // A permit block still decides.
  const tRef<eGameEntity> given =
      ParseGameEntity(std::string("{game_entity {Area \"interior\" {Permit Body} ") + kCircle + "}}");
  // The given mask replaces the default from the name; Sensible is not kept beside it.
  EXPECT_EQ(given->GetZones()[0]->GetHandle().GetMask(), eGameEntityZone::MaskBody);
}

// The mere presence of a Body block disables the body zone and puts it in the zone list.
TEST_F(GameEntityFormat, ABodyBlockSwitchesTheBodyOffAndKeepsOrSetsItsMasks) {
  const tRef<eGameEntity> bare = ParseGameEntity("{game_entity {Body}}");
  EXPECT_FALSE(bare->GetBodyZone().IsEnabled());
  // Being disabled does not touch the masks: the default category is still there.
  EXPECT_EQ(bare->GetBodyZone().GetHandle().GetCategory(), eGameEntityZone::MaskBody);
  EXPECT_EQ(bare->GetBodyZone().GetHandle().GetMask(), 0u);
  ASSERT_EQ(bare->GetZones().size(), 1u);
  // The same object, not a copy, so a change made through the list reaches the body.
  EXPECT_EQ(bare->GetZones()[0], &bare->GetBodyZone());
  // The contrast: without the block the body is enabled.
  EXPECT_TRUE(ParseGameEntity("{game_entity}")->GetBodyZone().IsEnabled());

  const tRef<eGameEntity> masked =
      ParseGameEntity("{game_entity {Body \"hull\" {Proper Sensible Particle} {Permit Body} {Ignored}}}");
  const eGameEntityZone& body = masked->GetBodyZone();
  // Proper replaces the default category, so MaskBody is gone from it. Proper sets the category
  // and Permit the mask.
  EXPECT_EQ(body.GetHandle().GetCategory(), eGameEntityZone::MaskSensible | eGameEntityZone::MaskParticle);
  EXPECT_EQ(body.GetHandle().GetMask(), eGameEntityZone::MaskBody);
  EXPECT_EQ(body.GetName().GetText(), "hull");
  EXPECT_EQ(masked->GetZones().size(), 1u);
}

// Reads many keys at once, some of them repeated, to show which ones add up, which ones replace
// and which are accepted without effect.
TEST_F(GameEntityFormat, TopLevelKeysSetTheirFieldsAndLoneSubBlockWordsNothing) {
  CoreTests::eWarnings warnings;
  // Static, Rotate, DefaultMaterial and Sensible have a meaning inside other blocks; alone at this
  // level they must merely parse. The last argument is the description's name.
  const tRef<eGameEntity> entity = ParseGameEntity(
      "{game_entity {Mass 2.5} {Tag \"red  blue\"} {Tag \"blue green\"} {Props \"wood\" \"small\"}"
      " {Props clear \"metal\"} {HearingBias -2} {Discovered 0} {Examined} {Explosive} {PillarFallen}"
      " {Impregnability full} {Impregnability glass} {SimulatorId \"Grenade\"} {Collider \"Light\"}"
      " {DisableObstacles} {Static} {Rotate} {DefaultMaterial} {Sensible}"
      " {Simulation {Able} {DisableLinked 1} {State 0} {Velocity 1 2 3 4 5 6}}}",
      "crate");
  EXPECT_EQ(entity->GetOwnMass(), 2.5f);
  // The double space yields no empty tag, the second Tag key adds to the first, and the repeated
  // "blue" is kept once.
  EXPECT_EQ(entity->GetTags().ToString(' '), "red blue green");
  const eGameEntity::eGeneric& generic = *entity->GetGeneric();
  EXPECT_EQ(generic.props.ToString(' '), "metal crate");  // the description's name joins at the end
  // The sign is dropped and the value scaled by 20: -2 gives 40, just as 2 does at the end of this
  // test.
  EXPECT_EQ(generic.hearingBias, 40.0f);
  EXPECT_EQ(generic.simulatorId.GetText(), "grenade");
  EXPECT_EQ(generic.collider.GetText(), "light");
  EXPECT_FALSE(entity->HasFlag(eGameEntity::FlagDiscovered));
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagExamined));
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagExplosive));
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagPillarFallen));
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagObstaclesDisabled));
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagSimulationAble));
  EXPECT_TRUE(entity->HasFlag(eGameEntity::FlagDisableLinked));
  // State 0 asks for no start, even though the same block makes the entity able to simulate.
  EXPECT_FALSE(entity->HasFlag(eGameEntity::FlagStartOnLoad));
  EXPECT_EQ(entity->GetImpregnability(), eGameEntity::ImpregnabilityFull);  // the unknown name kept it
  EXPECT_EQ(warnings.Count("Unknown impregnability \"glass\" in crate{0xffffraw}"), 1u);
  // Parsing does not apply the velocity; it waits in a shared list. The last three of the six
  // numbers are the angular part, so z is 6.
  ASSERT_EQ(Entity::PendingVelocities().size(), 1u);
  EXPECT_EQ(Entity::PendingVelocities()[0].angular.z, 6.0f);

  // A flag without a number counts as 1.
  for (const char* text : {"{game_entity {Discovered}}", "{game_entity {Discovered 1}}"}) {
    EXPECT_TRUE(ParseGameEntity(text)->HasFlag(eGameEntity::FlagDiscovered)) << text;
  }
  // Discovered is also the default, so only an explicit 0 takes it away.
  EXPECT_TRUE(ParseGameEntity("{game_entity}")->HasFlag(eGameEntity::FlagDiscovered));
  EXPECT_EQ(ParseGameEntity("{game_entity {HearingBias 2}}")->GetGeneric()->hearingBias, 40.0f);
}

// Entries are keyed by the optional second string. The four keys make two entries: "building"
// overwrites "tree" for no name, and "swamp" overwrites "tree" for "door".
TEST_F(GameEntityFormat, ASecondObstacleIdOfANameReplacesTheFirst) {
  const tRef<eGameEntity> entity = ParseGameEntity(
      "{game_entity {ObstacleId \"tree\"} {ObstacleId \"tree\" \"Door\"} {ObstacleId \"building\"}"
      " {ObstacleId \"swamp\" \"door\"}}");
  const std::vector<eGameEntity::eGeneric::eObstacleId>& ids = entity->GetGeneric()->obstacleIds;
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_TRUE(ids[0].name.IsEmpty());
  EXPECT_EQ(ids[0].id, 3);  // "building" replaced "tree"
  EXPECT_EQ(ids[1].name.GetText(), "door");
  // An unknown class is stored as 255 instead of raising an error, and it still replaces the valid
  // id read before.
  EXPECT_EQ(ids[1].id, 255);  // an unknown class
}

// A zone is switched off only if it holds each tag in the list. The first area has "wood" from its
// Tag key and "door" from its name; "gate" has neither and stays on.
TEST_F(GameEntityFormat, AreaDisableSwitchesOffTheZonesHoldingEveryTag) {
  const std::string text = std::string("{game_entity {Area \"door\" {Tag \"wood\"} ") + kCircle + "} {Area \"gate\" " +
                           kCircle + "} {AreaDisable \"wood door\"} {AreaDisable \"\"}}";
  const tRef<eGameEntity> entity = ParseGameEntity(text);
  EXPECT_FALSE(entity->GetZones()[0]->IsEnabled());
  EXPECT_TRUE(entity->GetZones()[1]->IsEnabled());
}

// Saved with the mission's options (0xF): nothing of the game entity's
// instance state.
TEST_F(GameEntityFormat, AnInstanceEqualToItsDescriptionWritesNoGameKeys) {
  scene_.saveOptions = 0xF;
  const tRef<eGameEntity> prototype = ParseGameEntity("{game_entity {Simulation {Able}} {Mass 3} {Tag \"a\"}}");
  const tRef<eGameEntity> entity = GameCopyOf(*prototype);
  const std::string text = WrittenGame(*entity, *prototype);
  // Each of these keys was set in the prototype or belongs to instance state, and the copy has
  // changed none of them.
  for (const char* key : {"Simulation", "Discovered", "Examined", "Interaction", "Mass", "Tag", "Area"}) {
    EXPECT_FALSE(Holds(text, key)) << key << " in " << text;
  }
  // From here on the instance differs from its prototype, and the differences are written under
  // the same save options.
  entity->SetFlag(eGameEntity::FlagSimulationAble, false);
  entity->SetFlag(eGameEntity::FlagDiscovered, false);
  entity->SetImpregnability(eGameEntity::ImpregnabilityHarmless);
  const std::string changed = WrittenGame(*entity, *prototype);
  // Written as an explicit 0, because a missing key would read back as the prototype's true.
  EXPECT_TRUE(Holds(changed, "{Simulation {Able 0}}")) << changed;
  EXPECT_TRUE(Holds(changed, "{Discovered 0}")) << changed;
  EXPECT_TRUE(Holds(changed, "{Impregnability harmless}")) << changed;
}

// The two option values differ in 0x12F - 0xF = 0x120; without those bits the running simulation
// and the interaction are left out.
TEST_F(GameEntityFormat, TheInstanceStateIsWrittenWithItsSaveBitOnly) {
  const tRef<eGameEntity> prototype = ParseGameEntity("{game_entity {Simulation {Able}}}");
  const tRef<eGameEntity> entity = GameCopyOf(*prototype, "{Interaction {Delay 3}}");
  // Asserted because the next line goes through the simulator. Starting relies on the prototype's
  // {Able}.
  ASSERT_TRUE(entity->StartSimulation(0, "test"));
  entity->GetSimulator()->GetBody().SetVelocity(Vec3(1, 2, 3));
  scene_.saveOptions = 0x12F;
  const std::string full = WrittenGame(*entity, *prototype);
  EXPECT_TRUE(Holds(full, "{Interaction {Delay 3}}")) << full;
  // The linear velocity comes first and the angular one, here zero, after it. Able is absent
  // because it equals the prototype's.
  EXPECT_TRUE(Holds(full, "{Simulation {State 1}{Velocity 1 2 3 0 0 0}}")) << full;
  scene_.saveOptions = 0xF;
  const std::string mission = WrittenGame(*entity, *prototype);
  EXPECT_FALSE(Holds(mission, "Interaction") || Holds(mission, "Simulation")) << mission;
  // An interaction state with nothing to say leaves no block.
  scene_.saveOptions = 0x12F;
  const tRef<eGameEntity> quiet = GameCopyOf(*prototype);
  EXPECT_FALSE(Holds(WrittenGame(*quiet, *prototype), "Interaction"));
  // One handler for each of the two instances written, although the second had no interaction
  // block.
  EXPECT_EQ(services_.handlers.size(), 2u);  // made for the writing
}

// Three ways of saving switched-off zones, tried in turn on one entity: by name, by one key for
// the obstacles, or not at all.
TEST_F(GameEntityFormat, DisabledZonesAreWrittenUnlessTheObstaclesAreOffOrTheEntityHidden) {
  scene_.saveOptions = 0x12F;
  // The third area has no name. The text expected below has a line for each of the two named
  // zones.
  const tRef<eGameEntity> prototype = ParseGameEntity(std::string("{game_entity {Obstacle \"door\" ") + kCircle +
                                                      "} {Area \"gate\" " + kCircle + "} {Area " + kCircle + "}}");
  const tRef<eGameEntity> entity = GameCopyOf(*prototype, "{Interaction {Delay 1}}");
  for (eGameEntityZone* zone : entity->GetZones()) zone->SetFlag(eGameEntityZone::FlagEnabled, false);
  const std::string zones = WrittenGame(*entity, *prototype);
  // The lines follow the order of the zones and end in a carriage return and a line feed.
  EXPECT_TRUE(Holds(zones, "{AreaDisable \"door\"}\r\n{AreaDisable \"gate\"}\r\n")) << zones;
  EXPECT_FALSE(Holds(zones, "DisableObstacles"));

  entity->EnableObstacles(false);
  const std::string obstacles = WrittenGame(*entity, *prototype);
  // The single key stands in for the separate ones: the zones are still disabled, but no
  // AreaDisable is written.
  EXPECT_TRUE(Holds(obstacles, "{DisableObstacles}")) << obstacles;
  EXPECT_FALSE(Holds(obstacles, "AreaDisable")) << obstacles;

  // Hiding suppresses the zone keys only; the interaction state is still saved.
  entity->SetState(eEntity::StateHidden, true);
  const std::string hidden = WrittenGame(*entity, *prototype);
  EXPECT_TRUE(Holds(hidden, "{Interaction {Delay 1}}")) << hidden;
  EXPECT_FALSE(Holds(hidden, "DisableObstacles") || Holds(hidden, "AreaDisable")) << hidden;
}

// Written, read into a fresh copy of the description, written again: the
// same text.
TEST_F(GameEntityFormat, WhatIsWrittenReadsBackToTheSameText) {
  scene_.saveOptions = 0x13F;
  const tRef<eGameEntity> prototype =
      ParseGameEntity(std::string("{game_entity {Area \"gate\" ") + kCircle + "} {Simulation {Able}} {Examined}}");
  // Each key moves the instance away from the prototype's value or adds state the prototype lacks,
  // so that all of it has to be written.
  const tRef<eGameEntity> entity =
      GameCopyOf(*prototype,
                 "{Position 5 6} {Simulation {Able 0}} {Discovered 0} {Examined 0} {Impregnability full} {PillarFallen}"
                 " {AreaDisable \"gate\"} {Interaction {Delay 2}}");
  const std::string first = WrittenGame(*entity, *prototype);
  // Starts from the prototype, not from the first instance, so a difference can reach the copy
  // only through the text.
  const tRef<eGameEntity> again = GameCopyOf(*prototype, first);
  EXPECT_EQ(WrittenGame(*again, *prototype), first);
  // Equal texts alone would not notice a key lost in both writings, so the first one is searched
  // as well.
  for (const char* key : {"{Simulation", "{Discovered 0}", "{Examined 0}", "{Impregnability full}", "{PillarFallen}",
                          "{AreaDisable \"gate\"}", "{Interaction {Delay 2}}"}) {
    EXPECT_TRUE(Holds(first, key)) << key << " missing from " << first;
  }
}

}  // namespace
