// Modifier files: what each kind does to the units a filter accepts, that a
// round of application starts from the described values every time, how the
// files are named, read and written, and which names and values are refused.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "entity/game_entity/game_entity_armor.h"
#include "io/repository.h"
#include "mission/modifier_services.h"
#include "mission/objects/modifier_files.h"
#include "mission/tests/mission_actor_fixture.h"
#include "mission/tests/selection_fixture.h"
#include "scene/files/level_location.h"
#include "scene/files/scene_manager.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/game_folder.h"

namespace {

using Helper::eModifierFile;
using Helper::ModifierFiles;
using MissionTests::eActorEntity;
using MissionTests::ReadInto;

// A weapon as the modifier files see it: its place, accuracy factor and one
// aim range (both ranges behave alike).
struct eWeaponDouble {
  // Compared with the mask a modifier gives, so "gun1" fits "gun*" and "mg" does not.
  std::string place;
  // The range a reset goes back to; scaling changes only the current range beside it.
  float described = 100.0f;
  float range = 100.0f;
  float accuracy = 1.0f;
  // Set by the first scaling and not cleared afterwards. Until then a reset leaves the range
  // alone, since nothing has changed it.
  bool ownParameters = false;
};
// The weapon pointer serves as a handle only: the bound calls turn it back into the double with
// WeaponOf before they touch it. Code that used it as a real weapon would read the wrong memory,
// so a new weaponry call must be bound here before a modifier uses it.
Actor::eWeapon* AsWeapon(eWeaponDouble& weapon) { return reinterpret_cast<Actor::eWeapon*>(&weapon); }
eWeaponDouble& WeaponOf(const Actor::eWeapon* weapon) {
  return *reinterpret_cast<eWeaponDouble*>(const_cast<Actor::eWeapon*>(weapon));
}

// What the bound health calls answer for one entity. The described maximum stands apart from the
// current one, so that a round can start again from it after the maximum was scaled.
struct eHealthDouble {
  float health = 0.0f;
  float maximum = 0.0f;
  float described = 0.0f;
};

class Modifiers : public MissionTests::eMissionWorld {
 protected:
  // Routes the health and weapon calls to the two maps below, after the base has set up its world.
  // The closures that look entities up hold this fixture, so they must not stay bound once the
  // test is over.
  void SetUp() override {
    eMissionWorld::SetUp();
    Helper::eVitalityLimitCalls& vitality = Helper::VitalityLimitCalls();
    vitality.getHealth.Bind([this](const eGameEntity* actor, float& health, float& maximum) {
      // An entity without an entry reports that it has no health. The lookup uses find because
      // operator[] would create the entry and make the answer true the next time.
      auto found = health_.find(actor);
      if (found == health_.end()) return false;
      health = found->second.health;
      maximum = found->second.maximum;
      return true;
    });
    // The described maximum is left as it is. If it followed the scaled one, a second round would
    // build on the first.
    vitality.setHealth.Bind([this](eGameEntity* actor, float health, float maximum) {
      health_[actor].health = health;
      health_[actor].maximum = maximum;
    });
    vitality.getDescribedMaximum.Bind([this](const eGameEntity* actor) { return health_[actor].described; });
    Helper::eWeaponryCalls& weaponry = Helper::WeaponryCalls();
    // The handles point into the vector kept for this entity, so they hold only until that vector
    // grows or is assigned again. An entity without an entry gets an empty list.
    weaponry.getWeapons.Bind([this](const eGameEntity* actor) {
      std::vector<Actor::eWeapon*> weapons;
      for (eWeaponDouble& weapon : weapons_[actor]) weapons.push_back(AsWeapon(weapon));
      return weapons;
    });
    weaponry.getPlaceName.Bind([](const Actor::eWeapon* weapon) { return WeaponOf(weapon).place; });
    // The factor is assigned, not multiplied, so the double shows the last value that was set.
    weaponry.setAccuracyFactor.Bind([](Actor::eWeapon* weapon, float factor) { WeaponOf(weapon).accuracy = factor; });
    // Scales multiply onto the current range: two calls with 2 take 100 to 200 and then to 400.
    weaponry.scaleAimRange.Bind([](Actor::eWeapon* weapon, float scale) {
      WeaponOf(weapon).ownParameters = true;
      WeaponOf(weapon).range *= scale;
    });
    weaponry.resetAimRange.Bind([](const eGameEntity*, Actor::eWeapon* weapon) {
      if (WeaponOf(weapon).ownParameters) WeaponOf(weapon).range = WeaponOf(weapon).described;
    });
  }
  // Empties the shared file list and unbinds the calls while the fixture's maps still exist, then
  // lets the base take its world down.
  void TearDown() override {
    ModifierFiles().Clear();
    // Names each call that SetUp binds. A call bound there and missing here would keep a closure
    // on a destroyed fixture.
    for (Core::eServiceBase* call : std::initializer_list<Core::eServiceBase*>{
             &Helper::VitalityLimitCalls().getHealth, &Helper::VitalityLimitCalls().setHealth,
             &Helper::VitalityLimitCalls().getDescribedMaximum, &Helper::WeaponryCalls().getWeapons,
             &Helper::WeaponryCalls().getPlaceName, &Helper::WeaponryCalls().setAccuracyFactor,
             &Helper::WeaponryCalls().scaleAimRange, &Helper::WeaponryCalls().resetAimRange}) {
      call->Unbind();
    }
    eMissionWorld::TearDown();
  }

  // A file of the list holding the modifiers of the text (a .mod file's
  // content).
  eModifierFile& File(const std::string& modifiers, bool disabled = false) {
    // Nothing here deletes the file: it is handed to the list, and the returned reference holds
    // until the list is cleared.
    auto* file = new eModifierFile();
    ReadInto(file->modifiers, modifiers);
    file->disabled = disabled;
    ModifierFiles().AppendItem(file);
    return *file;
  }
  // A modifier for the unit with mission id 1.
  static std::string ForUnit1(const std::string& parameters) {
    // The parameters go in with their own braces, so "{armor {scale 2}}" becomes one complete
    // modifier. Several results can be joined into the text of one file.
    return "{modifier {filter {include {mids {mids 1}}}} {parameters " + parameters + "}}";
  }

  std::map<const eGameEntity*, eHealthDouble> health_;
  std::map<const eGameEntity*, std::vector<eWeaponDouble>> weapons_;
};

// The file scales the armour of unit 1 by 0.5 and then by 2. A factor of 2 shows that the later
// scale replaces the earlier one, since multiplying them would give 1.
TEST_F(Modifiers, TheLastArmourScaleWinsAndOnlyAcceptedEntitiesGetOne) {
  eActorEntity* unit = Unit(1);
  eActorEntity* other = Unit(2);
  eGameEntity* thing = Thing(0.0f, 0.0f);
  File(ForUnit1("{armor {scale 0.5}}") + ForUnit1("{armor {scale 2}}"));
  // The second round must end with the same numbers as the first, so nothing may carry over from
  // one application to the next.
  for (int round = 0; round < 2; ++round) {
    for (eGameEntity* entity : {static_cast<eGameEntity*>(unit), static_cast<eGameEntity*>(other), thing}) {
      ModifierFiles().ApplyTo(entity);
    }
    EXPECT_FLOAT_EQ(unit->GetArmour().GetFactor(), 2.0f);
    EXPECT_TRUE(unit->HasOwnArmour());
    // The shared default record of entities without armour stays untouched.
    EXPECT_FALSE(other->HasOwnArmour());
    EXPECT_FALSE(thing->HasOwnArmour());
    // Writing a scale into the shared record would change every entity that has no armour of its
    // own.
    EXPECT_FLOAT_EQ(eGameEntityArmor::Default().GetFactor(), 1.0f);
  }
  // A disabled file stays loaded but changes nothing: the reset remains.
  ModifierFiles().Item(0)->disabled = true;
  ModifierFiles().ApplyTo(unit);
  EXPECT_FLOAT_EQ(unit->GetArmour().GetFactor(), 1.0f);
  EXPECT_EQ(ModifierFiles().Item(0)->modifiers.size(), 2u);
}

// Each round gives 100 * 2 * 2 = 400 for both weapons. Without the reset at its start, the second
// round would reach 1600.
TEST_F(Modifiers, WeaponScalesCompoundWithinARoundButNotAcrossRounds) {
  eActorEntity* unit = Unit(1);
  weapons_[unit] = {{"gun1"}, {"mg"}};
  File(ForUnit1("{aim_range {place \"*\"} {scale 2}}") + ForUnit1("{aim_range {place \"*\"} {scale 2}}") +
       ForUnit1("{accuracy {place \"gun*\"} {scale 0.5}}"));
  for (int round = 0; round < 3; ++round) {
    ModifierFiles().ApplyTo(unit);
    for (const eWeaponDouble& weapon : weapons_[unit]) EXPECT_FLOAT_EQ(weapon.range, 400.0f) << weapon.place;
  }
  EXPECT_FLOAT_EQ(weapons_[unit][0].accuracy, 0.5f);
  EXPECT_FLOAT_EQ(weapons_[unit][1].accuracy, 1.0f) << "the mask does not fit \"mg\"";
  // A thing that is no actor has no weapons to ask for.
  eGameEntity* thing = Thing(0.0f, 0.0f);
  // The entry is there so that a wrong lookup would have a weapon to change.
  weapons_[thing] = {{"gun1"}};
  ModifierFiles().ApplyTo(thing);
  EXPECT_FLOAT_EQ(weapons_[thing][0].range, 100.0f);
}

// "150" takes 50 of 100 to 75 of 150, so the unit keeps the same share of its health. Each refused
// value must leave both numbers alone and warn once.
TEST_F(Modifiers, HealthScalesTheCurrentValueAndRefusesNoPositiveNumber) {
  struct eCase {
    const char* value;
    float health, maximum;      // before
    float wantHealth, wantMax;  // after
    bool warned;
  };
  // Besides empty text, words, zero and negatives, the table holds a number with text after it,
  // infinity, not-a-number, and 1e39, which is above the largest float of about 3.4e38.
  const eCase cases[] = {
      {"150", 50.0f, 100.0f, 75.0f, 150.0f, false}, {"", 50.0f, 100.0f, 50.0f, 100.0f, true},
      {"abc", 50.0f, 100.0f, 50.0f, 100.0f, true},  {"0", 50.0f, 100.0f, 50.0f, 100.0f, true},
      {"-20", 50.0f, 100.0f, 50.0f, 100.0f, true},  {"12x", 50.0f, 100.0f, 50.0f, 100.0f, true},
      {"inf", 50.0f, 100.0f, 50.0f, 100.0f, true},  {"1e39", 50.0f, 100.0f, 50.0f, 100.0f, true},
      {"nan", 50.0f, 100.0f, 50.0f, 100.0f, true},
  };
  eActorEntity* unit = Unit(1);
  for (const eCase& c : cases) {
    // Each case appends a file, so without this the files of earlier cases would be applied as
    // well.
    ModifierFiles().Clear();
    // An empty value is not written, so the block is left empty.
    File(ForUnit1(std::string("{health") + (*c.value ? std::string(" {value \"") + c.value + "\"}" : "") + "}"));
    // The described maximum equals the current one, so a reset changes nothing here and a
    // difference can come only from the value under test.
    health_[unit] = {c.health, c.maximum, c.maximum};
    CoreTests::eWarnings warnings;
    ModifierFiles().ApplyTo(unit);
    EXPECT_FLOAT_EQ(health_[unit].health, c.wantHealth) << c.value;
    EXPECT_FLOAT_EQ(health_[unit].maximum, c.wantMax) << c.value;
    EXPECT_EQ(warnings.Count(std::string("Modifier health \"") + c.value + "\" ignored"), c.warned ? 1u : 0u)
        << c.value;
  }
  // An old maximum below 1 counts as 1.
  health_[unit] = {0.5f, 0.5f, 0.5f};
  // With the old maximum raised to 1, health becomes 0.5 * 10 / 1 = 5. Dividing by the real 0.5
  // would give 10.
  Helper::SetMaximumHealth(unit, 10.0f);
  EXPECT_FLOAT_EQ(health_[unit].maximum, 10.0f);
  EXPECT_FLOAT_EQ(health_[unit].health, 5.0f);
}

// Covers two texts: the modifiers inside a file, and the mission's list of files. In both, what
// was written must read back and give the same text again.
TEST_F(Modifiers, ModifiersAndTheMissionListWriteBackWhatTheyRead) {
  eModifierFile& file = File(
      "{modifier {name \"veterans\"} {filter {include {mids {mids 1}}} {exclude {tag {tag \"crew\"}}}}"
      " {parameters {armor {scale 1}} {speed {scale 3}} {health {value \"150\"}}"
      " {aim_range {place \"gun*\"} {scale 1.5}} {accuracy}}}");
  ASSERT_EQ(file.modifiers.size(), 1u);
  // An unknown kind yields no parameter; a scale of 1 is not written.
  EXPECT_EQ(file.modifiers[0]->parameters.size(), 4u);
  const std::string packed = MissionTests::PackedText(file.modifiers);
  EXPECT_EQ(packed.find("speed"), std::string::npos);
  EXPECT_EQ(packed.find("scale 1\n"), std::string::npos);
  // The first text cannot be compared with the written one, because the unknown kind is dropped on
  // reading. The comparison therefore starts from the written text, which a second pass must not
  // change.
  Helper::eModifiers again;
  ReadInto(again, packed);
  EXPECT_EQ(MissionTests::PackedText(again), packed);

  // The mission's list: names only, the disabled mark on disabled files.
  ModifierFiles().Clear();
  // The file with the empty name writes no name, yet it must keep its place in the list: three
  // items come back, not two.
  for (const char* name : {"hard.mod", "easy.mod", ""}) {
    auto* item = new eModifierFile();
    item->SetName(name);
    ModifierFiles().AppendItem(item);
  }
  ModifierFiles()[1]->disabled = true;
  const std::string list = MissionTests::PackedText(ModifierFiles());
  EXPECT_EQ(list.find("name \"\""), std::string::npos) << list;
  ModifierFiles().Clear();
  ReadInto(ModifierFiles(), list);
  ASSERT_EQ(ModifierFiles().size(), 3u) << list;
  EXPECT_EQ(ModifierFiles()[0]->GetName(), "hard.mod");
  EXPECT_FALSE(ModifierFiles()[0]->disabled);
  EXPECT_TRUE(ModifierFiles()[1]->disabled);
  EXPECT_EQ(MissionTests::PackedText(ModifierFiles()), list);
}

// A name without a leading slash goes under "/map/" and the level's folder, and a slash that
// already ends the level is not doubled. A name that starts with a slash is kept as it stands.
TEST(ModifierFilePaths, ANameWithoutFolderLivesBesideTheMap) {
  EXPECT_EQ(eModifierFile::FullPath("hard.mod", "village"), "/map/village/hard.mod");
  EXPECT_EQ(eModifierFile::FullPath("hard.mod", "village/"), "/map/village/hard.mod");
  EXPECT_EQ(eModifierFile::FullPath("/mods/hard.mod", "village"), "/mods/hard.mod");
}

// Puts the level at "village:m1" for the test. The location is shared by the whole program, so the
// one found at the start is kept and set again before the game folder goes.
class ModifierFileLoading : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    saved_ = Scene::GetLevelLocation();
    Scene::eLevelLocation location;
    location.Parse("village:m1");
    Scene::SetLevelLocation(location);
  }
  void TearDown() override {
    Scene::SetLevelLocation(saved_);
    IoTests::GameFolderTest::TearDown();
  }
  Scene::eLevelLocation saved_;
};

TEST_F(ModifierFileLoading, FilesAreFoundOnlyInTheGameTree) {
  // The second modifier is empty but still counts, so the file holds two.
  Write("map/village/hard.mod", "{modifiers {modifier {parameters {armor {scale 2}}}} {modifier}}\n");
  IO::Repository::Clear();
  IO::MountResources("", -1);
  eModifierFile file;
  file.SetName("/map/village/hard.mod");
  file.Load();
  EXPECT_EQ(file.modifiers.size(), 2u);
  // Loading without clearing first would give four modifiers if the new ones were appended.
  file.Load();
  EXPECT_EQ(file.modifiers.size(), 2u) << "a load replaces what was loaded";

  struct eCase {
    const char* name;
    const char* warning;
  };
  // A missing file and a path that leaves the game tree give different warnings. Counted from
  // /map/village, two steps up reach the root and the third leaves it; in the last name the first
  // step already reaches the root.
  const eCase cases[] = {
      {"/map/village/none.mod", "File \"/map/village/none.mod\" not found"},
      {"../../../outside.mod", "Modifier file refused - ../../../outside.mod"},
      {"/map/../../outside.mod", "Modifier file refused - /map/../../outside.mod"},
  };
  for (const eCase& c : cases) {
    CoreTests::eWarnings warnings;
    file.SetName(c.name);
    // On the first case the object still holds the two modifiers loaded above, so a failed load
    // must also drop the old content.
    file.Load();
    EXPECT_TRUE(file.modifiers.empty()) << c.name;
    EXPECT_EQ(warnings.Count(c.warning), 1u) << c.name;
  }
  file.SetName("");
  file.Load();
  EXPECT_TRUE(file.modifiers.empty());
}

}  // namespace
