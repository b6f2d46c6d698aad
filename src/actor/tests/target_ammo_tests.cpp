// The ammunition table: preferences in file order with the catch-all,
// the shooter's control, the grenade's blast radius and the target's
// cover, volumes of broken components, cover conditions of a class, and
// the file's errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/components.h"
#include "actor/target_ammo.h"
#include "actor/target_select.h"
#include "actor/tests/blocks_fixtures.h"
#include "actor/tests/fake_world.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "items/stuff.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace TargetAmmoTests {

namespace {

using Actor::Sensor::eEntry;
using ActorTests::eBlocksFixtures;
using ActorTests::eFakeWorld;

// The two constants belong to different words of a sensor record: this bit goes into relation, the
// next into status. The numbers repeat bits that the selection code tests, so a change of layout
// there must be made here too.
constexpr uint32_t kRecognised = 0x1;
constexpr uint32_t kPositionKnown = 0x10000000;

// A stuff of the tags, with a fire of the radius (metres) when given.
tRef<eStuff> Stuff(const char* tags, float fireMetres = 0.0f) {
  tRef<eStuff> stuff(new eStuff(), kAdoptRef);
  // A radius of zero leaves the damage block out altogether, so such a stuff has no blast and a
  // test can tell the effect of its tags from that of its radius.
  if (fireMetres > 0.0f) {
    IoTests::eTextReader reader("{Damage fire {radius " + std::to_string(fireMetres) + "} {time 10}}");
    stuff->LoadBlocks(*reader);
  }
  eTags list;
  list.FromString(tags, ' ');
  stuff->AddAllTags(list);
  return stuff;
}

class AmmoTable : public testing::Test {
 protected:
  // The ammunition table is shared state that outlives a fixture, so it is cleared both before a
  // test loads its file and after it ends. The shooter gets no target class, since the tests class
  // its subjects only.
  AmmoTable() {
    // Whatever an earlier test (a mission started on the sample data) left.
    Target::ClearSelection();
    IO::Repository::MountFolder(std::string(KESTRAND_TEST_DATA) + "/target/", "resource/set/target/");
    shooter_ = world_.NewActor();
  }
  ~AmmoTable() override {
    Target::ClearSelection();
    IO::Repository::Remove(eResourceName("/set/target/"));
  }
  // The reader is opened by the mounted name, so the folder must be mounted first. An error raised
  // while loading leaves before Close is reached, which is the path the format test takes.
  static void LoadFile(const std::string& file) {
    eSDLReader reader(eResourceName("/set/target/" + file), "select_ammo");
    Target::LoadAmmoClasses(reader);
    reader.Close();
  }
  tRef<eActor> Unit(const char* targetClass) {
    tRef<eActor> unit = world_.NewActor();
    eBlocksFixtures::ReadText(*unit, std::string("{TargetClass \"") + targetClass + "\"}");
    return unit;
  }
  // A null unit gives a record that is unrecognised but has a known position; a unit makes it
  // recognised. The point lies x units along one axis, and the tests use x directly as the
  // distance from the shooter.
  static eEntry Seen(eActor* unit, float x) {
    eEntry entry;
    entry.unit = unit;
    entry.entity = unit;
    entry.point = Vec3(x, 0.0f, 0.0f);
    entry.status = kPositionKnown;
    entry.relation = unit ? kRecognised : 0u;
    return entry;
  }
  // The value -100 stands for no entry at all. It has to differ from -1, the preference of a real
  // catch-all entry, or the two outcomes would look the same.
  int32_t Preference(const eStuff& ammo, const eEntry& subject) {
    const Target::eAmmoEntry* entry = Target::SelectAmmo(ammo, *shooter_, subject);
    return entry ? entry->preference : -100;
  }

  eFakeWorld world_;
  // Declared after the world, so the shooter's reference is released before the world is
  // destroyed.
  tRef<eActor> shooter_;
};

TEST_F(AmmoTable, EntriesRankInFileOrderAndEndInACatchAll) {
  LoadFile("ammo.set");
  const std::vector<Target::eAmmoClass>& table = Target::GetAmmoTable();
  ASSERT_EQ(table.size(), 3u);
  ASSERT_EQ(table[0].entries.size(), 4u);
  // The preference counts down with the position: with three entries ahead of the catch-all they
  // get 2, 1 and 0, and the catch-all gets -1. Reordering entries in the file therefore changes
  // these numbers.
  EXPECT_EQ(table[0].entries[0].preference, 2);
  EXPECT_EQ(table[0].entries[1].preference, 1);
  EXPECT_EQ(table[0].entries[2].preference, 0);
  // The catch-all has no ammunition tags and both enabling flags, so neither the kind of round nor
  // the shooter's control can rule it out once its class has been chosen.
  const Target::eAmmoEntry& catchAll = table[0].entries[3];
  EXPECT_EQ(catchAll.preference, -1);
  EXPECT_TRUE(catchAll.ammo.IsEmpty());
  EXPECT_EQ(catchAll.flags, Target::eAmmoEntry::FlagEnableForAi | Target::eAmmoEntry::FlagEnableForUser);
  EXPECT_EQ(table[0].entries[0].volume, eTag("turret"));
  EXPECT_EQ(table[1].cover, Target::eAmmoClass::CoverBush);
  EXPECT_EQ(table[2].cover, Target::eAmmoClass::CoverAny);
}

TEST_F(AmmoTable, TheShootersControlTheGrenadesRadiusAndTheVolumesDecide) {
  LoadFile("ammo.set");
  tRef<eActor> tank = Unit("tank");
  Actor::eComponentList& components = tank->GetComponents();
  components.Create(eTag("turret"));
  Entity::eVolume* turret = tank->GetVolumeSet().Add(std::make_unique<Entity::eVolume>(eTag("turret")));
  // The volume points at the list's own element, so the broken state set on components[0] further
  // down is seen through the volume without linking it again.
  turret->component = &components[0];
  const eEntry seenTank = Seen(tank.Get(), 100.0f);
  const tRef<eStuff> ap = Stuff("shell ap");
  const tRef<eStuff> he = Stuff("shell he");
  Actor::eBrain& brain = *shooter_->GetBrain();

  EXPECT_EQ(Preference(*ap, seenTank), 2) << "the first entry, its turret intact";
  EXPECT_EQ(Preference(*he, seenTank), -1) << "{enable_for_ai 0}: an AI shooter gets the catch-all";
  // Nothing but the control changes between this check and the one before, so the step from -1 to
  // 1 comes from the entry's flag. Control goes back to 0 afterwards so that later checks run for
  // an AI shooter.
  brain.SetControl(1);
  EXPECT_EQ(Preference(*he, seenTank), 1) << "a user-controlled shooter keeps it";
  brain.SetControl(0);
  // With its turret broken the first entry drops out, and armour-piercing rounds fit neither of
  // the next two, so the result falls from 2 straight to -1.
  Actor::eComponentGeneric::SetState(components[0], Actor::ComponentBroken);
  EXPECT_EQ(Preference(*ap, seenTank), -1) << "the only turret volume's component is broken";

  // The grenade (a bare enable_for_ai keeps AI shooters): a blast of 3 m
  // (60 units) against a target that is no actor, and one in cover.
  const tRef<eStuff> grenade = Stuff("grenade", 3.0f);
  // World units are twenty to the metre here: 3 m gives 60. The distances of 60 and 59 below are
  // chosen around this number.
  ASSERT_EQ(grenade->GetDamageRadius(), 60.0f);
  eEntry spot = Seen(nullptr, 60.0f);
  // A null unit leaves the relation at 0, which would mean an unrecognised subject. Setting the
  // bit by hand makes the odd case of a recognised record that has no actor to take a class from.
  spot.relation = kRecognised;
  EXPECT_EQ(Target::SelectAmmo(*grenade, *shooter_, spot), nullptr) << "recognised without an actor: no class";
  tRef<eActor> other = Unit("tank");
  eEntry near = Seen(other.Get(), 60.0f);
  tRef<ActorTests::eFakeCover> cover = world_.GiveCover(*other);
  cover->shields = true;
  EXPECT_EQ(Preference(*grenade, near), 0) << "a radius equal to the distance is allowed";
  // At 59 the blast of 60 would reach back to the shooter, so the grenade's entry is refused. The
  // distance returns to 60 before the cover stops shielding, so that each refusal has a single
  // cause.
  near.point.x = 59.0f;
  EXPECT_EQ(Preference(*grenade, near), -1) << "one unit more is not";
  near.point.x = 60.0f;
  cover->shields = false;
  EXPECT_EQ(Preference(*grenade, near), -1) << "the target's cover must shield it";
}

TEST_F(AmmoTable, ACoverConditionPassesOverAClassAndItsCatchAllAnswers) {
  LoadFile("ammo.set");
  tRef<eActor> soldier = Unit("human");
  tRef<ActorTests::eFakeCover> cover = world_.GiveCover(*soldier);
  const eEntry seen = Seen(soldier.Get(), 100.0f);
  const tRef<eStuff> bullet = Stuff("bullet");
  const Target::eAmmoEntry* open = Target::SelectAmmo(*bullet, *shooter_, seen);
  ASSERT_NE(open, nullptr);
  // Comparing addresses proves which class and which entry answered; a preference alone could not,
  // because different classes use the same numbers.
  EXPECT_EQ(open, &Target::GetAmmoTable()[2].entries[0]) << "not in a bush: the plain class";
  cover->status = 3;
  const Target::eAmmoEntry* bush = Target::SelectAmmo(*bullet, *shooter_, seen);
  // The bush class stands before the plain one, so it is chosen as soon as its condition holds. It
  // has no other entry for a bullet, yet the search does not go on to the plain class, which would
  // have offered a better one.
  EXPECT_EQ(bush, &Target::GetAmmoTable()[1].entries[1]) << "in a bush: the bush class's catch-all";
  EXPECT_EQ(Target::SelectAmmo(*bullet, *shooter_, Seen(nullptr, 10.0f)), nullptr)
      << "unrecognised with a known position: the class \"unknown\", which the table does not list";
  eEntry unknown = Seen(nullptr, 10.0f);
  // Without the known-position bit the subject does not even get the class "unknown". Both cases
  // return null, but by different routes.
  unknown.status = 0;
  EXPECT_EQ(Target::SelectAmmo(*bullet, *shooter_, unknown), nullptr) << "no class at all";
}

TEST_F(AmmoTable, FormatErrorsAreFatal) {
  struct eCase {
    const char* file;
    const char* message;
  };
  const eCase cases[] = {{"ammo_bad_cover.set", "unexpected token"},
                         {"ammo_bad_option.set", "unexpected token"},
                         {"ammo_no_string.set", "String expected!"}};
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = CoreTests::RaisedMessage([&] { LoadFile(c.file); });
    // The message ends where the source location opens with " (". If that is absent, find returns
    // npos and the whole text is compared, so the check fails with the full message shown.
    EXPECT_EQ(text.substr(0, text.find(" (")), c.message) << text;
    EXPECT_NE(text.find(std::string("file \"/set/target/") + c.file + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("\n2:\t"), std::string::npos) << "the line shown: " << text;
    // A failed load may already have added classes, so the table is emptied before the next file
    // is read.
    Target::ClearAmmoTable();
  }
}

}  // namespace

}  // namespace TargetAmmoTests
