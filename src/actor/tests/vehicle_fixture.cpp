/*
 * Writes a small game folder of weapon, ammunition and target definitions, loads it into the
 * global registries and builds a tank from description text on top of it. SetUp comes first, then
 * MakeTank, because Board, Pass and the accessors dereference the tank it spawns. Attack also
 * needs Board, since it indexes the crew. TearDown releases the actors before it clears the
 * definitions they were built from.
 */
#include "actor/tests/vehicle_fixture.h"

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/target_select.h"
#include "actor/tests/blocks_fixtures.h"
#include "actor/tests/fsm_test_support.h"
#include "actor/vehicle_brain.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/tag.h"
#include "core/tags.h"
#include "entity/files/descriptions.h"
#include "entity/placement/placement_services.h"
#include "entity/placement/placer.h"
#include "io/repository.h"
#include "items/stuff.h"
#include "items/weapons/shooter.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weapon_place.h"
#include "items/weapons/weaponry.h"
#include "scene/play_flag.h"

namespace ActorTests {

namespace {

class eQuietShooter : public Actor::Weapon::eShooter {
 public:
  // Empties the caller's vector before reporting failure, so points left from an earlier
  // prediction can't be taken for a path.
  bool PredictPath(std::vector<Vec3>& out, uint32_t) override {
    out.clear();
    return false;
  }
};

// Only the address counts: it serves as a non-null eVisor pointer that may be compared but must
// not be read through.
int g_visor = 0;

// The outer brace stays open on purpose; MakeTank appends the inventory, the brain and the extra
// keys, then closes it. "gun" must stay before "mg", because Cannon and MachineGun pick their
// places by index.
constexpr const char* kTank = R"({actor
    {Skeleton {Bone revolute "turret" {Terminator} {Speed2 100000} {Position 0 0 10}
      {Bone "sight" {Position 5 0 0}} {Bone "shooter00" {Position 6 0 0}}}}
    {Placer {Place "driver"} {Place "gunner" {Visor "main"}} {Place "commander"}}
    {Extender "weaponry" {Place "gun" {Weapon "cannon"} {Gunner "gunner"} {Rotate}} {Place "mg" {Weapon "mg"}}}
    {TargetSelector "tank"} {TargetClass "tank"})";

}  // namespace

Actor::Weapon::eShooter* VehicleFixture::NewQuietShooter() { return new eQuietShooter(); }

void VehicleFixture::SetUp() {
  IoTests::GameFolderTest::SetUp();
  Target::ClearSelection();
  Write("set/ballistics.set", R"({ballistics {curve "rifle" {0 1} {2 0}}})");
  Write("set/stuff/dummy_checker", "{item}");
  Write("set/stuff/cannon", R"({weapon_bullet {Tag "cannon"} {Range 300 800} {Speed 700} {Foresight "sight"}
      {Gravity 0} {Filling "shell" 2} {RechargeTime 1}})");
  Write("set/stuff/mg", R"({weapon_bullet {Tag "mg"} {Range 100 400} {Speed 700} {Foresight "sight"} {Gravity 0}
      {Filling "belt" 50} {Automatic}})");
  Write("set/stuff/shell.ap", R"({bullet {Tag "stackable"} {Inventory {Size 1 1} {Weight 1}}})");
  Write("set/stuff/shell.he", R"({bullet {Tag "stackable"} {Inventory {Size 1 1} {Weight 1}}})");
  // Neither the default box nor the ammunition table names these kinds; a test brings them in
  // through MakeTank's box argument.
  for (const char* kind : {"hv", "smoke", "canister"}) {
    Write(std::string("set/stuff/shell.") + kind, R"({bullet {Tag "stackable"} {Inventory {Size 1 1} {Weight 1}}})");
  }
  Write("set/stuff/belt", R"({bullet {Tag "stackable"} {Inventory {Size 1 1} {Weight 1}}})");
  Write("set/target/ammo.set", R"({select_ammo {tank {"shell ap" {ground}} {"shell he"}} {human {"belt"} {"shell he"}} {truck}})");
  Write("set/target/select.set", R"({selectors {selector {type "tank"} {group {sort distance}}}})");
  // The repository is cleared and mounted only after the files are written, and the loads that
  // depend on them follow.
  IO::Repository::Clear();
  IO::MountResources("", -1);
  Entity::Raw::Init();
  Stuff::Init();
  Target::LoadSelection();
  Core::GetQuantControl().SetQuantStep(kStep);
  world_.SetTime(kStart);
  // A fixed seed gives every test the same random sequence.
  Core::g_GameRandom = ::eRandom(4321, 0);
  Scene::SetPlayRunning(true);
  Entity::CrewCalls().findVisor.Bind([](eGameEntity*, const eTag& name) {
    return name == eTag("main") ? reinterpret_cast<Actor::eVisor*>(&g_visor) : nullptr;
  });
}

// Also works when a test never called MakeTank, hence the checks on the tank.
void VehicleFixture::TearDown() {
  Entity::CrewCalls().findVisor.Unbind();
  Scene::SetPlayRunning(false);
  for (const tRef<eActor>& member : crew_) {
    // Places are given up while neither the tank nor the soldier has been shut down yet.
    if (tank_) tank_->GetPlacer().FreePlaceOf(member.Get());
  }
  for (const tRef<eActor>& actor : crew_) actor->Shutdown();
  crew_.clear();
  if (tank_) tank_->Shutdown();
  tank_ = tRef<eActor>();
  prototype_ = tRef<eActor>();
  enemies_.clear();
  Target::ClearSelection();
  Stuff::Deinit();
  Entity::Raw::eDescs::Clear(true);
  IoTests::GameFolderTest::TearDown();
}

// Three 1 by 1 items side by side in the first row of MakeTank's 6 by 4 box; a custom list must
// fit that grid too.
const char* const VehicleFixture::kBox = R"({item "shell ap" {cell 0 0}} {item "shell he" {cell 1 0}} {item "belt" {cell 2 0}})";

// Parses the completed description into a prototype and spawns the working tank from it. Tags are
// split at spaces, so "tank vehicle" gives two. The tank belongs to player 0, as the crew does.
eActor& VehicleFixture::MakeTank(const std::string& extra, const char* tags, const std::string& box) {
  prototype_ = ReadDescription(std::string(kTank) + " {Extender \"inventory\" {box {size 6 4} {weight 100} " + box +
                               "}} {Brain \"vehicle\"} " + extra + "}");
  EXPECT_NE(prototype_, nullptr);
  tank_ = Spawn(*prototype_);
  eTags list;
  list.FromString(tags, ' ');
  tank_->SetTags(list);
  tank_->ChangePlayer(0);
  Weaponry().SetActor(tank_.Get());
  chassis_ = world_.GiveChassis(*tank_);
  sensor_ = world_.GiveSensor(*tank_);
  // Reads the member at call time, so a test can change the threat between passes; the position
  // asked about is ignored.
  Actor::SensorCalls().threatAt.Bind([this](const eResource*, const Vec3&) { return threat; });
  EXPECT_NE(Actor::GetVehicleBrain(*tank_), nullptr);
  return *tank_;
}

Actor::eVehicleBrain& VehicleFixture::Brain() const { return *Actor::GetVehicleBrain(*tank_); }

Actor::eWeaponry& VehicleFixture::Weaponry() const { return *Actor::eWeaponry::Of(tank_.Get()); }

Actor::eWeapon& VehicleFixture::Cannon() const { return *Weaponry().GetPlaces()[0]->GetWeapon(); }

Actor::eWeapon& VehicleFixture::MachineGun() const { return *Weaponry().GetPlaces()[1]->GetWeapon(); }

// Each round adds one entry to all three crew vectors, so one index means the same soldier in
// each. Ids come from the crew size before the push: 0x100, 0x101, 0x102.
void VehicleFixture::Board() {
  for (const char* place : {"driver", "gunner", "commander"}) {
    tRef<eActor> soldier = world_.NewHuman();
    soldier->ChangePlayer(0);
    soldier->SetId(static_cast<uint16_t>(0x100 + crew_.size()));
    crewChassis_.push_back(world_.GiveChassis(*soldier));
    crewSensors_.push_back(world_.GiveSensor(*soldier));
    Entity::ePlacer& placer = tank_->GetPlacer();
    EXPECT_TRUE(placer.TakePlace(soldier.Get(), placer.FindPlaceIndexByTag(eTag(place)))) << place;
    crew_.push_back(soldier);
  }
}

// Sets both the brain's status and the sensor's record. The injury bit joins those from Seen,
// giving relation 0x203; with no attacker the record still carries the position.
void VehicleFixture::Attack(size_t crewIndex, const Vec3& from, eActor* attacker) {
  Crew(crewIndex).GetBrain()->SetStatus(Actor::eBrain::StatusAttacked, true);
  Actor::Sensor::eEntry entry = Seen(attacker, from);
  entry.relation |= kInjuredOwner;
  CrewSensor(crewIndex).memory[1].push_back(entry);
}

// Player 1 sets it against the tank's player 0. The fixture holds the reference, so the returned
// pointer lasts until TearDown. Nothing is sensed until the test adds a record.
eActor* VehicleFixture::Enemy(const char* targetClass, const Vec3& at) {
  tRef<eActor> unit = world_.NewActor();
  eBlocksFixtures::ReadText(*unit, std::string("{TargetClass \"") + targetClass + "\"}");
  unit->SetPlacement(&at, nullptr, eEntity::PlacePosition);
  unit->ChangePlayer(1);
  enemies_.push_back(unit);
  return unit.Get();
}

Actor::Sensor::eEntry VehicleFixture::Seen(eActor* unit, const Vec3& at) {
  Actor::Sensor::eEntry entry;
  entry.unit = unit;
  entry.entity = unit;
  entry.point = at;
  entry.status = kPositionKnown | kVisible;
  entry.relation = kRecognised | kHostile;
  entry.updated = Core::GetQuantControl().GetTime();
  return entry;
}

// Both updates run before the clock moves, so they share one time: 10000 in the first pass, 10100
// in the next.
void VehicleFixture::Pass() {
  Brain().Update();
  Weaponry().Update();
  world_.Advance(kStep);
}

}  // namespace ActorTests
