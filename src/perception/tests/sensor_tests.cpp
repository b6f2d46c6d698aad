// The sensor's block, its copy for each actor, its unmasking profile by
// name, its switches and schedule, and the entries the actors, the scene,
// its files, the placer and the mission commands bind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "core/checksum.h"
#include "core/console.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/service.h"
#include "entity/entity.h"
#include "entity/placement/placement_services.h"
#include "entity/services.h"
#include "items/delivery.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/vec3.h"
#include "mission/commands/services.h"
#include "mission/unit_services.h"
#include "perception/sensor.h"
#include "perception/sensor_entry.h"
#include "perception/unmask.h"
#include "perception/visor.h"
#include "platform/counted_ref.h"
#include "scene/actor_services.h"
#include "scene/files/scene_file.h"
#include "scene/id_registries.h"
#include "scene/play/play_services.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace SensorTests {

namespace {

using Actor::eSensor;

// Two profiles of the unmasking file, as the world's set-up reads them.
void LoadProfiles() {
  // The text holds a whole block, so the opening brace and the leading word are consumed here.
  // Read is handed only the Profile blocks and must stop before the outer closing brace, which
  // ExpectBlockEnd then takes.
  IoTests::eTextReader reader(R"({unmasking {Profile "sentry" {Rule {True}}} {Profile "scout" {Rule {True}}}})");
  reader->ExpectBlockStart();
  (void)reader->GetIdent();
  Actor::Unmask::Read(*reader);
  reader->ExpectBlockEnd();
  reader->Close();
}

// Common ground for the tests below and the base of SensorMemory: a clock at a known time, the two
// profiles loaded and one bare actor to act as owner. The profiles are global state, so they are
// loaded before each test and cleared after it.
class Sensor : public testing::Test {
 protected:
  void SetUp() override {
    // Times in the tests count from this 5000 ms: a first look is expected at 5100, and a new
    // memory entry is dated 5000.
    Core::GetQuantControl().SetTime(5000);
    LoadProfiles();
    owner_ = tRef<eActor>(new eActor(), kAdoptRef);
    owner_->SetState(eEntity::StatePrototype, false);
  }
  void TearDown() override { Actor::Unmask::Clear(); }

  // A sensor that read the blocks, as an actor description's sensor block
  // gives them.
  static tRef<eSensor> Read(const std::string& blocks) {
    tRef<eSensor> sensor(new eSensor(), kAdoptRef);
    IoTests::eTextReader reader(blocks);
    sensor->Load(*reader);
    reader->Close();
    return sensor;
  }
  // Gives the exact text the sensor writes, so the tests also notice a parameter written that
  // should not be.
  static std::string Written(eSensor& sensor) {
    return IoTests::Written([&](eSDLWriter& writer) { sensor.Write(writer, 0); });
  }

  // Built with the fixture, so it captures the clock before SetUp changes it. Being declared ahead
  // of owner_, it is also destroyed after it.
  const CoreTests::eQuantControlState time_;
  tRef<eActor> owner_;
};

// Times are kept as given, while the three ranges are multiplied by 20 on reading: ThreatZone 10
// gives 200, AttackZone 2 gives 40 and InformRange 50 gives 1000. The getters return the
// multiplied values, and so do the defaults in the first case.
TEST_F(Sensor, TheBlockSetsTheParametersInTheirUnits) {
  struct eCase {
    const char* blocks;
    float recognize;
    float remember;
    float threat;
    float attack;
    float inform;
    bool operatable;
  };
  // The last three cases fix how the switch is read: 0 turns it off, the bare word turns it on, a
  // number such as 3 counts as on, and a later block overrides an earlier one.
  const eCase cases[] = {
      {"", 2.0f, 120.0f, 300.0f, 100.0f, 400.0f, true},
      {"{RecognizeTime 1.5} {RememberTime 30}", 1.5f, 30.0f, 300.0f, 100.0f, 400.0f, true},
      {"{ThreatZone 10} {AttackZone 2} {InformRange 50}", 2.0f, 120.0f, 200.0f, 40.0f, 1000.0f, true},
      {"{OperatableRequired 0}", 2.0f, 120.0f, 300.0f, 100.0f, 400.0f, false},
      {"{OperatableRequired 0} {OperatableRequired}", 2.0f, 120.0f, 300.0f, 100.0f, 400.0f, true},
      {"{OperatableRequired 3}", 2.0f, 120.0f, 300.0f, 100.0f, 400.0f, true},
  };
  for (const eCase& c : cases) {
    const tRef<eSensor> sensor = Read(c.blocks);
    EXPECT_EQ(sensor->GetRecognizeTime(), c.recognize) << c.blocks;
    EXPECT_EQ(sensor->GetRememberTime(), c.remember) << c.blocks;
    EXPECT_EQ(sensor->GetThreatZone(), c.threat) << c.blocks;
    EXPECT_EQ(sensor->GetAttackZone(), c.attack) << c.blocks;
    EXPECT_EQ(sensor->GetInformRange(), c.inform) << c.blocks;
    EXPECT_EQ(sensor->IsOperatableRequired(), c.operatable) << c.blocks;
  }
}

// Actor kinds that load no sensor share the one empty sensor made at
// start-up: the entries answer for it as for no sensor and never change
// it, and an actor given a sensor of its own holds that one instead.
TEST_F(Sensor, ActorsWithoutASensorShareTheEmptySensorThatAnswersAsNone) {
  const tRef<eActor> other(new eActor(), kAdoptRef);
  // GetSensor gives a valid pointer even for an actor that was never given a sensor, so callers
  // tell the shared one apart with isDummy or AsSensor, not by a null test.
  eResource* shared = owner_->GetSensor();
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(other->GetSensor(), shared);
  EXPECT_EQ(shared, static_cast<const eResource*>(&Actor::GetEmptySensor()));
  const Actor::eSensorCalls& calls = Actor::SensorCalls();
  EXPECT_TRUE(calls.isDummy(shared));
  EXPECT_EQ(Actor::AsSensor(shared), nullptr);
  EXPECT_FALSE(Perception::IsSensorWorking(*owner_));
  // Every entry passes it over: nothing it is told changes it.
  calls.attach(shared, owner_.Get());
  calls.wake(shared);
  calls.setSenseless(shared, false);
  calls.stimulus(shared, 4, Vec3(10, 0, 0), other.Get());
  EXPECT_FALSE(calls.nextQuant(shared));
  calls.reset(shared);
  const eSensor& empty = Actor::GetEmptySensor();
  EXPECT_EQ(empty.GetOwner(), nullptr);
  EXPECT_TRUE(empty.IsDisabled());
  EXPECT_TRUE(empty.GetVisors().empty());
  // The instance is shared, so an entry stored here by one actor's stimulus would turn up in the
  // memory of every other actor without a sensor.
  for (const eSensor::eList& list : empty.GetLists()) EXPECT_TRUE(list.empty());
  for (int32_t stage = 0; stage < 4; ++stage) EXPECT_TRUE(calls.memory(shared, stage).empty());
  EXPECT_FALSE(calls.hasExternalTarget(shared));
  EXPECT_TRUE(calls.seenLists(shared).empty());
  EXPECT_EQ(calls.getUnmaskProfile(shared), "");
  // A sensor of its own.
  const tRef<eSensor> own = Read("");
  owner_->SetSensor(own);
  EXPECT_EQ(owner_->GetSensor(), own.Get());
  EXPECT_FALSE(calls.isDummy(own.Get()));
  EXPECT_EQ(other->GetSensor(), shared);
  // A null reference does not leave the actor without a sensor: it puts the shared one back.
  owner_->SetSensor(tRef<eResource>());
  EXPECT_EQ(owner_->GetSensor(), shared);
}

TEST_F(Sensor, VisorsAreUniqueByTheirLowerCaseName) {
  // The second block has the same name once lower-cased, so it takes over the first one's place
  // and its bone becomes "neck". The unnamed visor is still stored, which makes two visors, not
  // three or one.
  const tRef<eSensor> sensor = Read(R"({visor "Eyes" {bone "head"}} {visor "eyes" {bone "neck"}} {visor "" {bone "x"}})");
  ASSERT_EQ(sensor->GetVisors().size(), 2u);
  EXPECT_EQ(sensor->GetVisors()[0]->GetName().GetText(), "eyes");
  EXPECT_EQ(sensor->GetVisors()[0]->GetBoneName().GetText(), "neck");
  // Without an owner no visor is found; the empty name never is.
  EXPECT_EQ(sensor->FindVisor(eTag("eyes")), nullptr);
  // FindVisor answers only once there is an owner. The name asked for is matched without regard to
  // case, so "EYES" finds the visor stored as "eyes".
  sensor->Attach(owner_.Get());
  EXPECT_EQ(sensor->FindVisor(eTag("EYES")), sensor->GetVisors()[0].get());
  EXPECT_EQ(sensor->FindVisor(eTag("")), nullptr);
  EXPECT_EQ(sensor->FindVisor(eTag("ears")), nullptr);
}

TEST_F(Sensor, ABadBlockIsTheReadersFatalError) {
  // One case for each kind of mistake: a word the block does not know, text where a number
  // belongs, and a visor with no name before its body.
  for (const char* blocks : {"{Hearing 3}", "{RememberTime \"long\"}", "{visor {bone \"head\"}}"}) {
    // FatalMessage runs the read and returns the text of the fatal error, so an empty string here
    // means that the block was accepted.
    const std::string message = CoreTests::FatalMessage([&] { (void)Read(blocks); });
    EXPECT_FALSE(message.empty()) << blocks;
  }
}

TEST_F(Sensor, TheProfileIsKeptByNameAndWrittenAlone) {
  const tRef<eSensor> sensor =
      Read(R"({UnmaskProfile "scout"} {RememberTime 30} {ThreatZone 10} {visor "eyes" {bone "head"}})");
  EXPECT_EQ(sensor->GetUnmaskProfile(), Actor::Unmask::FindProfile("scout"));
  // Only the profile is the sensor's own: the rest is the description's.
  EXPECT_EQ(Written(*sensor), "{UnmaskProfile \"scout\"}");
  // The scene releases its profiles: none is read, and none is written.
  Actor::Unmask::Clear();
  // The name is looked up at each call and no pointer to a profile is kept. That is why clearing
  // the profiles gives null here instead of a stale pointer.
  EXPECT_EQ(sensor->GetUnmaskProfile(), nullptr);
  EXPECT_EQ(Written(*sensor), "");
  LoadProfiles();
  // The sensor was not told of the reload: the name it kept finds the newly read profile by
  // itself.
  EXPECT_EQ(sensor->GetUnmaskProfile(), Actor::Unmask::FindProfile("scout"));
  // A name no profile has gives none.
  EXPECT_EQ(Read(R"({UnmaskProfile "nobody"})")->GetUnmaskProfile(), nullptr);
  // Setting null drops the name as well, so nothing is written although "scout" is still loaded.
  sensor->SetUnmaskProfile(nullptr);
  EXPECT_EQ(Written(*sensor), "");
}

TEST_F(Sensor, ASavedGamesSubjectsAreReadOverAndAWrittenBlockReadsBack) {
  const tRef<eSensor> sensor = Read(R"({Subject 268435458 3 0 -1 1 2 3 40 0 100 0 0 ""} {External 7}
      {UnmaskProfile "sentry"})");
  EXPECT_EQ(sensor->GetUnmaskProfile(), Actor::Unmask::FindProfile("sentry"));
  // The first text is not compared with the input, since reading may drop parts of it. What has to
  // hold is that a written block, read and written again, gives the same text.
  const std::string written = Written(*sensor);
  const tRef<eSensor> again = Read(written);
  EXPECT_EQ(Written(*again), written);
}

TEST_F(Sensor, ACopyHasNoProfileAndRemembersForAVariedTime) {
  // Keeps the random state of the rest of the run apart from what this test draws.
  const CoreTests::eRandomState saved;
  const tRef<eSensor> description =
      Read(R"({UnmaskProfile "sentry"} {RememberTime 100} {RecognizeTime 3} {ThreatZone 10} {AttackZone 2}
      {InformRange 50} {OperatableRequired 0} {visor "eyes" {bone "head"}})");
  eRandom generator(77, 0);
  // Copied before anything is drawn, so its next number is the very one the copy is going to use.
  eRandom expected = generator;
  // Makes the local generator the current one, so that Instance draws from it and the draw can be
  // counted and repeated.
  const Core::eRandomScope scope(generator);
  const tRef<eResource> copy = description->Instance(eResource::CopyFlag);
  ASSERT_NE(copy.Get(), description.Get());
  const eSensor& sensor = *Actor::AsSensor(copy.Get());
  // Exactly one number may be drawn for a copy. A second draw would shift each later number taken
  // from the same generator.
  EXPECT_EQ(generator.GetCount(), 1u);
  // The factor is 1 / 2^24, which turns the drawn number into a fraction r. The remembered time is
  // then 100 * (0.8 + 0.4 * r): 80 for r = 0, 100 for r = 0.5, and close to 120 as r nears 1.
  const float r = static_cast<float>(expected.Next()) * (1.0f / 16777216.0f);
  EXPECT_FLOAT_EQ(sensor.GetRememberTime(), 100.0f * (0.8f + 0.4f * r));
  // Profile and owner belong to the single sensor and not to the description, so a copy starts
  // without either and has to be attached before it can work.
  EXPECT_EQ(sensor.GetUnmaskProfile(), nullptr);
  EXPECT_EQ(sensor.GetOwner(), nullptr);
  EXPECT_EQ(sensor.GetRecognizeTime(), 3.0f);
  // The multiplied value is copied as it is: 10 was read as 200, and applying the factor of 20
  // again would give 4000.
  EXPECT_EQ(sensor.GetThreatZone(), 200.0f);
  EXPECT_EQ(sensor.GetAttackZone(), 40.0f);
  EXPECT_EQ(sensor.GetInformRange(), 1000.0f);
  EXPECT_FALSE(sensor.IsOperatableRequired());
  ASSERT_EQ(sensor.GetVisors().size(), 1u);
  EXPECT_EQ(sensor.GetVisors()[0]->GetName().GetText(), "eyes");
}

// Three things are needed at once: an owner, the owner's operatable state unless the block waives
// it, and a sensor that is not disabled. The steps change one of them at a time, so each answer
// has a single cause.
TEST_F(Sensor, ItWorksWithAnOperatableOwnerUnlessSwitchedOff) {
  const tRef<eSensor> sensor = Read("");
  EXPECT_FALSE(sensor->IsWorking()) << "no owner";
  sensor->Attach(owner_.Get());
  owner_->SetActorState(eActor::StateOperatable, false);
  EXPECT_FALSE(sensor->IsWorking());
  owner_->SetActorState(eActor::StateOperatable, true);
  EXPECT_TRUE(sensor->IsWorking());
  // Mode 1 switches the sensor off and mode 0 switches it on again, with the owner left operatable
  // throughout.
  sensor->SetMode(1);
  EXPECT_FALSE(sensor->IsWorking());
  sensor->SetMode(0);
  EXPECT_TRUE(sensor->IsWorking());
  sensor->SetDisabled(true);
  EXPECT_FALSE(sensor->IsWorking());
  // The block waives only the check on the owner's state. An owner is still attached, as a sensor
  // without one does not work.
  const tRef<eSensor> free = Read("{OperatableRequired 0}");
  free->Attach(owner_.Get());
  owner_->SetActorState(eActor::StateOperatable, false);
  EXPECT_TRUE(free->IsWorking());
}

TEST_F(Sensor, WakingBringsTheLooksForwardAndCalmsAgainAfterThreeSeconds) {
  const tRef<eSensor> sensor = Read("");
  sensor->Attach(owner_.Get());
  EXPECT_FALSE(sensor->IsCalm());
  // Both schedules start 100 ms after the current time, here 5000 + 100.
  EXPECT_EQ(sensor->GetNextLookTime(), 5100);
  EXPECT_EQ(sensor->GetNextInformTime(), 5100);
  sensor->SetCalm(true);
  // Zero means that no return to calm is pending, since the sensor is calm already.
  EXPECT_EQ(sensor->GetCalmAt(), 0);
  Core::GetQuantControl().SetTime(9000);
  sensor->SetCalm(false);
  // Waking from calm puts both schedules 100 ms ahead of the clock, 9000 + 100, and sets the
  // return to calm 3000 ms ahead, at 12000.
  EXPECT_EQ(sensor->GetNextLookTime(), 9100);
  EXPECT_EQ(sensor->GetNextInformTime(), 9100);
  EXPECT_EQ(sensor->GetCalmAt(), 12000);
  // Not calm already: the looks keep their times.
  Core::GetQuantControl().SetTime(9050);
  sensor->SetCalm(false);
  // Only the calm deadline moves, to 9050 + 3000. If each wake also moved the looks, a sensor
  // woken every 50 ms would have its next look pushed away each time and would never get to it.
  EXPECT_EQ(sensor->GetNextLookTime(), 9100);
  EXPECT_EQ(sensor->GetCalmAt(), 12050);
}

TEST_F(Sensor, TheActorsEntriesMakeReadCopyAndNameTheProfile) {
  // The other modules reach the sensor through this table of bound functions, so the test goes
  // through the table and checks the result on the sensor itself.
  Actor::eSensorCalls& calls = Actor::SensorCalls();
  const tRef<eResource> made = calls.create(owner_.Get());
  ASSERT_NE(Actor::AsSensor(made.Get()), nullptr);
  {
    IoTests::eTextReader reader(R"({visor "eyes" {bone "head"}} {OperatableRequired 0})");
    calls.read(made.Get(), *reader);
    reader->Close();
  }
  // The copy keeps the visor and the waived operatable check that were read into the first sensor.
  // The second matters below, where it works although the owner was never made operatable.
  const tRef<eResource> copy = calls.instance(made.Get(), owner_.Get());
  eSensor& sensor = *Actor::AsSensor(copy.Get());
  calls.attach(copy.Get(), owner_.Get());
  EXPECT_EQ(sensor.GetOwner(), owner_.Get());
  EXPECT_TRUE(sensor.IsWorking());
  calls.setSenseless(copy.Get(), true);
  EXPECT_TRUE(sensor.IsDisabled());
  calls.setSenseless(copy.Get(), false);

  calls.setUnmaskProfile(copy.Get(), "scout");
  EXPECT_EQ(calls.getUnmaskProfile(copy.Get()), "scout");
  // An unknown name does not leave the earlier one in force: the profile reads back as empty, not
  // as "scout".
  calls.setUnmaskProfile(copy.Get(), "nobody");
  EXPECT_EQ(calls.getUnmaskProfile(copy.Get()), "");
  // The mission command sets the profile it found.
  owner_->SetSensor(copy);
  // This entry takes the actor and a profile already looked up, not a sensor and a name. It
  // therefore reaches the copy only because the owner was given it just before.
  Helper::PerceptionCalls().setProfile(owner_.Get(), Helper::PerceptionCalls().findProfile("sentry"));
  EXPECT_EQ(calls.getUnmaskProfile(copy.Get()), "sentry");
  Helper::PerceptionCalls().setProfile(owner_.Get(), nullptr);
  EXPECT_EQ(sensor.GetUnmaskProfile(), nullptr);

  // The placer finds the visors and switches the sensor off.
  Entity::eCrewCalls& crew = Entity::CrewCalls();
  EXPECT_EQ(crew.findVisor(owner_.Get(), eTag("eyes")), sensor.GetVisors()[0].get());
  // Mode 1 ends in the same disabled flag that setSenseless changes, and mode 0 clears it.
  crew.setSensorMode(owner_.Get(), 1);
  EXPECT_TRUE(sensor.IsDisabled());
  crew.setSensorMode(owner_.Get(), 0);
  EXPECT_FALSE(sensor.IsDisabled());
  // The visors work while the sensor does.
  EXPECT_TRUE(Perception::IsSensorWorking(*owner_));
  sensor.SetDisabled(true);
  EXPECT_FALSE(Perception::IsSensorWorking(*owner_));
  owner_->SetSensor(tRef<eResource>());
}

TEST_F(Sensor, TheSceneFilesReadAndWriteTheBlock) {
  owner_->SetSensor(tRef<eResource>(new eSensor(), kAdoptRef));
  eSensor& sensor = *Actor::AsSensor(owner_->GetSensor());
  sensor.SetUnmaskProfile(Actor::Unmask::FindProfile("scout"));
  const std::string written =
      IoTests::Written([&](eSDLWriter& writer) { Scene::SceneFileCalls().writeSensor(writer, owner_.Get()); });
  EXPECT_EQ(written, "{UnmaskProfile \"scout\"}");
  // Cleared first, so that the profile found after reading can only have come from the text.
  sensor.SetUnmaskProfile(nullptr);
  {
    // What is written has no brace of the enclosing block, so one is added. The entry has to stop
    // in front of it, or ExpectBlockEnd would fail.
    IoTests::eTextReader reader(written + "}");
    Scene::SceneFileCalls().readSensor(owner_.Get(), *reader);
    reader->ExpectBlockEnd();
    reader->Close();
  }
  EXPECT_EQ(sensor.GetUnmaskProfile(), Actor::Unmask::FindProfile("scout"));
  // An actor without a sensor passes the block over.
  const tRef<eActor> bare(new eActor(), kAdoptRef);
  IoTests::eTextReader reader(written + "}");
  // The shared sensor takes nothing from the block, yet the entry must still consume all of it.
  // Otherwise the reader would stand at UnmaskProfile when the closing brace is expected.
  Scene::SceneFileCalls().readSensor(bare.Get(), *reader);
  reader->ExpectBlockEnd();
  reader->Close();
  owner_->SetSensor(tRef<eResource>());
}

TEST(SensorBindings, TheStandInReportNamesNoEntryTheSensorBinds) {
  std::string report;
  for (const Core::eServiceGroup* group : Core::ReportedGroups()) report += Core::DescribeStandIns(*group) + "\n";
  for (const char* name :
       {"Actor::eSensor::Create", "Actor::eSensor::Read", "Actor::eSensor::Instance", "Actor::eSensor::Attach",
        "Actor::eSensor::Rebind", "Actor::eSensor::Reset", "Actor::eSensor::OnReset", "Actor::eSensor::SetResting",
        "Actor::eSensor::SetSenseless", "Actor::eSensor::GetUnmaskProfile", "Actor::eSensor::SetUnmaskProfile",
        "Actor::eSensor::SetUnmasking", "Actor::eSensor::FindVisor", "Actor::eSensor::SetMode",
        "eActor::ResetSensor", "Actor::eSensor::Write", "Actor::eSensor::GetAllies",
        "Actor::eSensor::ReleaseExternal", "Actor::eSensor::HasExternalTarget", "Actor::eSensor::FindSubject",
        "Actor::eSensor::GetSeenLists", "Actor::eSensor::IsDummy", "Actor::eSensor::AddToChecksum", "Actor::eSensor::AddNoise", "Actor::eSensor::GetThreatAt",
        "Actor::eSensor::Update", "Actor::eSensor::Stimulus", "Actor::eSensor::OnSignal", "Actor::eSensor::GetMemory",
        "Actor::eSensor::GetExternal"}) {
    EXPECT_EQ(report.find(name), std::string::npos) << name << " in\n" << report;
  }
}

}  // namespace

}  // namespace SensorTests

namespace SensorTests {

namespace {

using Actor::Sensor::eMemoryEntry;

// A sensor with units registered in the scene's identifier table.
class SensorMemory : public Sensor {
 protected:
  // The base goes first because Attach needs its owner. Live entries are counted for the whole
  // process, so the tests compare with the number found here and not with zero.
  void SetUp() override {
    Sensor::SetUp();
    sensor_ = tRef<eSensor>(new eSensor(), kAdoptRef);
    sensor_->Attach(owner_.Get());
    liveBefore_ = Actor::Sensor::GetLiveEntries();
  }
  // The sensor is let go while the units its entries point to still exist, and the units are
  // unregistered while units_ still holds them. The save option is unbound because a test may have
  // bound it, and the base cleans up last.
  void TearDown() override {
    sensor_ = tRef<eSensor>();
    for (const tRef<eActor>& unit : units_) Scene::RegisterEntity(unit.Get(), false);
    units_.clear();
    Entity::SceneCalls().getSaveOptions.Unbind();
    Sensor::TearDown();
  }
  // A unit registered under an identifier of its own (no world is set up,
  // so the identifier is taken as it is).
  eActor& Unit() {
    tRef<eActor> unit(new eActor(), kAdoptRef);
    unit->SetState(eEntity::StatePrototype, false);
    // Identifiers follow the order of creation: 100 for the first unit of a test, 101 for the
    // second.
    unit->SetId(static_cast<uint16_t>(100 + units_.size()));
    Scene::RegisterEntity(unit.Get(), true);
    // The registry is given a bare pointer, so this list is what keeps the unit alive. The
    // returned reference stays good as the list grows, since only the handles move.
    units_.push_back(unit);
    return *unit;
  }
  // Gives the units of one list in the list's own order, with null for an entry that has no unit.
  // List 0 holds those not classified, 1 the enemies and 2 the friends.
  std::vector<eGameEntity*> List(int list) const {
    std::vector<eGameEntity*> units;
    for (const eMemoryEntry* entry : sensor_->GetLists()[static_cast<size_t>(list)]) units.push_back(entry->unit);
    return units;
  }
  static void SaveGameState(bool on) {
    // The flag is captured by value because the bound function is called after this one has
    // returned.
    Entity::SceneCalls().getSaveOptions.Bind([on] { return on ? Entity::eSceneCalls::kSaveInstanceState : 0u; });
  }

  tRef<eSensor> sensor_;
  std::vector<tRef<eActor>> units_;
  size_t liveBefore_ = 0;
};

TEST_F(SensorMemory, ANewEntryIsAnUnclassifiedEnemyUntilTheSensorForgetsIt) {
  eActor& unit = Unit();
  // The first call makes the entry and the second finds the same one, while FindEntry only looks.
  // The single reference checked below is the one the sensor holds.
  eMemoryEntry* entry = sensor_->GetEntry(&unit);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(sensor_->GetEntry(&unit), entry);
  EXPECT_EQ(sensor_->FindEntry(&unit), entry);
  EXPECT_EQ(entry->actor, &unit);
  EXPECT_EQ(entry->GetReferences(), 1);
  EXPECT_EQ(entry->GetList(), eMemoryEntry::ListEnemy);
  EXPECT_EQ(entry->positionTime, 5000);
  EXPECT_EQ(entry->hitPoints[0], 1.0f);
  EXPECT_EQ(entry->weaponRange, 1.0f);
  EXPECT_EQ(entry->storeIndex, -1);
  EXPECT_EQ(List(1), (std::vector<eGameEntity*>{&unit}));
  EXPECT_EQ(Actor::Sensor::GetLiveEntries(), liveBefore_ + 1);
  EXPECT_TRUE(Actor::SensorCalls().hasVisibleRecordOf(sensor_.Get(), &unit) == false);
  // Having an entry for a unit is not enough for hasVisibleRecordOf: the Visible flag must be set
  // too.
  entry->state |= eMemoryEntry::Visible;
  EXPECT_TRUE(Actor::SensorCalls().hasVisibleRecordOf(sensor_.Get(), &unit));

  // A brain keeps the entry past the sensor's reset: it finds it released.
  Actor::Sensor::AddReference(*entry);
  Actor::SensorCalls().reset(sensor_.Get());
  EXPECT_TRUE(List(1).empty());
  EXPECT_EQ(sensor_->FindEntry(&unit), nullptr);
  // The sensor has given up its reference, but the extra one keeps the memory in use. A holder
  // must therefore test Released before using the unit, which is null from now on.
  EXPECT_TRUE(entry->Has(eMemoryEntry::Released));
  EXPECT_EQ(entry->unit, nullptr);
  EXPECT_EQ(Actor::Sensor::GetLiveEntries(), liveBefore_ + 1);
  // This was the last reference, so the entry is freed and the count returns to its starting
  // value. The pointer must not be used after this.
  Actor::Sensor::DropReference(entry);
  EXPECT_EQ(Actor::Sensor::GetLiveEntries(), liveBefore_);
}

TEST_F(SensorMemory, AUnitBeingShutDownIsLetGoAtOnce) {
  eActor& unit = Unit();
  // Set before the entry is made, so that making it already finds the unit on its way out.
  unit.SetState(eEntity::StateShutDown, true);
  const eMemoryEntry* entry = sensor_->CreateEntry(&unit);
  EXPECT_EQ(entry->unit, nullptr);
  EXPECT_EQ(entry->actor, nullptr);
  EXPECT_FALSE(entry->Has(eMemoryEntry::PositionKnown | eMemoryEntry::Visible));
  EXPECT_EQ(sensor_->FindEntry(&unit), nullptr);
  // The entry stays in the list without its unit, so code that walks a list has to expect a null
  // unit.
  EXPECT_EQ(List(1), (std::vector<eGameEntity*>{nullptr}));
}

TEST_F(SensorMemory, AUnitThatGoesIsForgottenAndTheOthersKeepTheirOrder) {
  eActor& first = Unit();
  eActor& second = Unit();
  eActor& third = Unit();
  for (eActor* unit : {&first, &second, &third}) (void)sensor_->CreateEntry(unit);
  Entity::Delivery::Notify(&second, 1);  // changed: kept
  EXPECT_EQ(List(1), (std::vector<eGameEntity*>{&first, &second, &third}));
  // The sensor learns of this through the delivery alone. Code 4 removes the unit's entry, where
  // code 1 above left it in place.
  Entity::Delivery::Notify(&second, 4);
  EXPECT_EQ(List(1), (std::vector<eGameEntity*>{&first, &third}));
  EXPECT_EQ(sensor_->FindEntry(&second), nullptr);
  EXPECT_EQ(Actor::Sensor::GetLiveEntries(), liveBefore_ + 2);
}

TEST_F(SensorMemory, AFreedSlotIsReusedAndA256thReferenceIsFatal) {
  eMemoryEntry* entry = Actor::Sensor::NewEntry();
  Actor::Sensor::AddReference(*entry);
  Actor::Sensor::DropReference(entry);
  // A freed slot is handed out again at the same address. A pointer kept past the last reference
  // would therefore quietly show another entry's data.
  EXPECT_EQ(Actor::Sensor::NewEntry(), entry);
  // A new entry starts at zero references, so 255 additions fill the count exactly.
  for (int i = 0; i < 255; ++i) Actor::Sensor::AddReference(*entry);
  EXPECT_EQ(entry->GetReferences(), 255);
  EXPECT_EQ(CoreTests::FatalMessage([&] { Actor::Sensor::AddReference(*entry); }), "Reference count overflow");
  EXPECT_EQ(entry->GetReferences(), 255);
  // Count and flags share one state word. A 256th reference would carry out of the count into the
  // flag bits, so it is refused and both parts are left as they were.
  EXPECT_EQ(entry->state & ~eMemoryEntry::RefMask, 0u);
  // Frees the entry directly, whatever its count says, which spares dropping 255 references one by
  // one.
  Actor::Sensor::FreeEntry(entry);
}

TEST_F(SensorMemory, ASavedGameKeepsTheHostileSubjectsAndTheExternalUnit) {
  eActor& first = Unit();
  eActor& second = Unit();
  // The 7 lies in the bits of the reference count. Neither it nor InStore may survive loading: the
  // entry is expected to have one reference, its own list's, and no store flag.
  const std::string hostileKnown = std::to_string(eMemoryEntry::PositionKnown | eMemoryEntry::InStore | 7u);
  const std::string blocks =
      "{Subject " + hostileKnown + " 3 0 " + std::to_string(first.GetId()) + " 1 2 3 40 10 20 30 40 \"\"}" +
      "{Subject " + hostileKnown + " 67 0 " + std::to_string(second.GetId()) + " 4 5 6 0 0 0 0 0 \"\"}" +
      "{Subject " + hostileKnown + " 3 0 -1 7 8 9 5 0 0 0 0 \"\"}" +
      // Not hostile, no position: kept, but not saved again.
      "{Subject 0 1 0 -1 0 0 0 0 0 0 0 0 \"\"}" +
      // Unknown units: an entry without a unit, and no external entry.
      "{Subject " + hostileKnown + " 3 0 4000 0 0 0 0 0 0 0 0 \"\"} {External 4000}" +
      "{External " + std::to_string(second.GetId()) + "} {UnmaskProfile \"scout\"}";
  IoTests::eTextReader reader(blocks);
  sensor_->Load(*reader);
  reader->Close();
  // Subjects keep the order in which they were read. The one with identifier -1 and the one whose
  // unit 4000 is unknown both stay as enemies without a unit.
  EXPECT_EQ(List(1), (std::vector<eGameEntity*>{&first, &second, nullptr, nullptr}));
  EXPECT_EQ(List(0), (std::vector<eGameEntity*>{nullptr}));
  const eMemoryEntry& entry = *sensor_->FindEntry(&first);
  EXPECT_EQ(entry.GetReferences(), 1);
  EXPECT_FALSE(entry.Has(eMemoryEntry::InStore));
  EXPECT_EQ(entry.uncertainty, 40.0f);
  EXPECT_EQ(entry.lastAttackTime, 40);
  // The 67 in the text is 64 + 3. The part above the classification bits is dropped on loading and
  // 3 remains.
  EXPECT_EQ(sensor_->FindEntry(&second)->classification, 3u);  // the per-player count is this run's
  ASSERT_NE(sensor_->GetExternalEntry(), nullptr);
  EXPECT_EQ(sensor_->GetExternalEntry()->unit, &second);
  // The external unit shares the entry already made for its Subject, so that entry has one
  // reference from the list and one from the external slot.
  EXPECT_EQ(sensor_->GetExternalEntry()->GetReferences(), 2);
  EXPECT_TRUE(Actor::SensorCalls().hasExternalTarget(sensor_.Get()));

  // A mission keeps only the profile; a saved game the four hostile
  // subjects with a position and the external unit.
  SaveGameState(false);
  EXPECT_EQ(Written(*sensor_), "{UnmaskProfile \"scout\"}");
  SaveGameState(true);
  const std::string saved = Written(*sensor_);
  size_t subjects = 0;
  // Each search starts one character past the last hit, so every occurrence is counted once. The
  // non-hostile subject without a position is the one left out of the four.
  for (size_t at = saved.find("Subject"); at != std::string::npos; at = saved.find("Subject", at + 1)) ++subjects;
  EXPECT_EQ(subjects, 4u) << saved;
  EXPECT_NE(saved.find("{External " + std::to_string(second.GetId()) + "}"), std::string::npos) << saved;
  const tRef<eSensor> loaded(new eSensor(), kAdoptRef);
  IoTests::eTextReader again(saved);
  loaded->Load(*again);
  again->Close();
  // A second sensor with no owner reads the saved text and writes it back unchanged, so saving
  // loses nothing that it had written itself.
  EXPECT_EQ(Written(*loaded), saved);

  Actor::SensorCalls().releaseExternalTarget(sensor_.Get());
  EXPECT_FALSE(Actor::SensorCalls().hasExternalTarget(sensor_.Get()));
}

TEST_F(SensorMemory, TheMissionTheMoraleAndTheTalkReadTheLists) {
  eActor& enemy = Unit();
  eActor& friendA = Unit();
  eActor& friendB = Unit();
  // Builds a Subject block in which only the state, the classification and the unit differ. The
  // position and the other numbers are zero.
  const auto subject = [](uint32_t state, uint32_t classification, const eActor& unit) {
    return "{Subject " + std::to_string(state) + " " + std::to_string(classification) + " 0 " +
           std::to_string(unit.GetId()) + " 0 0 0 0 0 0 0 0 \"\"}";
  };
  const uint32_t visible = eMemoryEntry::Visible | eMemoryEntry::PositionKnown;
  // The friends are given in the reverse of their creation order, so the results below show that
  // lists follow reading order and not identifiers.
  IoTests::eTextReader reader(subject(visible, eMemoryEntry::Classified | eMemoryEntry::Hostile, enemy) +
                              subject(0, eMemoryEntry::ApparentFriend, friendB) +
                              subject(visible, eMemoryEntry::ApparentFriend, friendA));
  sensor_->Load(*reader);
  reader->Close();
  // Made without kAdoptRef, so the actor's reference is held besides sensor_ and not instead of
  // it.
  owner_->SetSensor(tRef<eResource>(sensor_.Get()));

  const std::vector<Helper::eSensorEntry> enemies = Helper::SensorCalls().getMemory(owner_.Get(), 1);
  ASSERT_EQ(enemies.size(), 1u);
  EXPECT_EQ(enemies[0].unit, &enemy);
  // The sensor's own flags are translated into the mission's: Visible becomes StatePerceived, and
  // being in the enemy list becomes StateEnemy.
  EXPECT_EQ(enemies[0].state, Helper::eSensorCalls::StatePerceived | Helper::eSensorCalls::StateEnemy);
  EXPECT_EQ(enemies[0].flags, Helper::eSensorCalls::FlagUnit);
  const std::vector<Helper::eSensorEntry> friends = Helper::SensorCalls().getMemory(owner_.Get(), 2);
  ASSERT_EQ(friends.size(), 2u);
  EXPECT_EQ(friends[0].state, 0u);
  EXPECT_EQ(friends[1].state, Helper::eSensorCalls::StatePerceived);
  // Lists are numbered 0 to 3, and asking for number 4 gives an empty result instead of reading
  // past them.
  EXPECT_TRUE(Helper::SensorCalls().getMemory(owner_.Get(), 4).empty());
  // Friends not in view count as allies too: friendB was read with state 0 and still comes first.
  EXPECT_EQ(Scene::MoraleCalls().getAllies(owner_.Get()), (std::vector<eActor*>{&friendB, &friendA}));

  const std::vector<Actor::Sensor::eSeenUnit> seen = Actor::SensorCalls().seenLists(sensor_.Get());
  ASSERT_EQ(seen.size(), 3u);
  // Enemies come before friends, whatever the order of reading. Here current follows the Visible
  // flag, so friendB is listed but not as current.
  EXPECT_TRUE(seen[0].current && seen[0].enemy && seen[0].unit == &enemy);
  EXPECT_TRUE(!seen[1].current && !seen[1].enemy && seen[1].unit == &friendB);
  EXPECT_TRUE(seen[2].current && !seen[2].enemy);
  EXPECT_FALSE(Actor::SensorCalls().isDummy(sensor_.Get()));
  owner_->SetSensor(tRef<eResource>());
}

TEST_F(SensorMemory, TheSyncRecordHoldsWhatTheSyncLevelAsks) {
  Core::eConsoleVariable& level = *Core::FindVariable("mp_syncLevel");
  const CoreTests::eSavedVariable savedLevel(level);
  {
    IoTests::eTextReader reader(R"({visor "eyes" {bone "head"}})");  // no profile: not ready, not listed
    sensor_->Load(*reader);
    reader->Close();
  }
  eActor& unit = Unit();
  // The record carries this number and not the registry's identifier, which is 100 for this unit.
  unit.SetMid(7);
  (void)sensor_->CreateEntry(&unit);
  (void)sensor_->CreateEntry(nullptr);
  // Made by hand from the record's layout: the visors, the four lists'
  // counts, the next inform and look times (5,100 ms).
  const std::vector<uint8_t> counts = {1, 0, 0, 0, 0,    0,    0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                       0, 0, 0, 0, 0xEC, 0x13, 0, 0, 0xEC, 0x13, 0, 0};
  // Each entry: its actor's id (16 bits), '.', the state word (one
  // reference, list 1) and the classification word.
  std::vector<uint8_t> everything = counts;
  // The second entry has no unit and so records 0 for its actor. Each entry takes 2 + 1 + 4 + 4 =
  // 11 bytes with the low byte first, which brings the full record to 28 + 22 = 50 bytes.
  for (uint8_t id : {7, 0}) {
    for (uint8_t byte : {id, uint8_t{0}, uint8_t{'.'}, uint8_t{1}, uint8_t{0}, uint8_t{0x20}, uint8_t{0}, uint8_t{0},
                         uint8_t{0}, uint8_t{0}, uint8_t{0}}) {
      everything.push_back(byte);
    }
  }
  struct eCase {
    int level;
    std::vector<uint8_t> record;
  };
  // The levels are not a rising scale: 1 writes nothing, 2 only the counts and times, while both 0
  // and 3 write the entries as well.
  const eCase cases[] = {{1, {}}, {2, counts}, {0, everything}, {3, everything}};
  for (const eCase& c : cases) {
    level.SetInt(c.level);
    std::vector<uint8_t> record;
    sensor_->WriteSyncState(record);
    EXPECT_EQ(record, c.record) << "level " << c.level;
  }
  // Without an owner, nothing; the checksum entry folds the record in.
  const tRef<eSensor> unowned(new eSensor(), kAdoptRef);
  std::vector<uint8_t> record;
  unowned->WriteSyncState(record);
  EXPECT_TRUE(record.empty());
  eChecksum checksum;
  eChecksum expected;
  expected.Add(everything.data(), everything.size());
  // The level is still 3 from the last case, so the entry folds in the full record. If the cases
  // are reordered, one that writes everything has to stay last.
  Actor::SensorCalls().addToChecksum(sensor_.Get(), checksum);
  EXPECT_EQ(checksum.GetValue(), expected.GetValue());
}

TEST_F(SensorMemory, AFifthNoiseReusesTheOldestOfFour) {
  eActor& enemy = Unit();
  (void)sensor_->CreateEntry(&enemy);  // not a noise: never reused
  std::vector<eMemoryEntry*> noises;
  for (int i = 0; i < 4; ++i) {
    // The third is the oldest.
    Core::GetQuantControl().SetTime(i == 2 ? 1000 : 2000 + i);
    // The four are dated 2000, 2001, 1000 and 2003. The oldest is neither first nor last, so
    // picking by position would be noticed.
    noises.push_back(sensor_->AddNoise(Vec3(static_cast<float>(i), 0, 0), 10.0f, false));
  }
  // Marks the slot with a flag that its next use must clear, which the masked comparison at the
  // end checks.
  noises[2]->state |= eMemoryEntry::Quiet;
  Core::GetQuantControl().SetTime(9000);
  // The reconnoitre command's point of interest; nothing for an actor
  // without a sensor.
  Helper::VisibilityCalls().addNoise(owner_.Get(), Vec3(50, 60, 0), 30.0f, 1);
  // The sensor is attached to the owner, but the owner does not hold it yet. The call went to the
  // shared empty sensor and this noise kept its time.
  EXPECT_EQ(noises[2]->positionTime, 1000);
  owner_->SetSensor(tRef<eResource>(sensor_.Get()));
  Helper::VisibilityCalls().addNoise(owner_.Get(), Vec3(50, 60, 0), 30.0f, 1);
  owner_->SetSensor(tRef<eResource>());
  const std::vector<eMemoryEntry*>& enemies = sensor_->GetLists()[1];
  ASSERT_EQ(enemies.size(), 5u);
  // The enemy is at index 0 and the noises follow at 1 to 4, so the third noise is at 3. Reuse
  // rewrites the entry where it stands and does not move it to the end.
  EXPECT_EQ(enemies[3], noises[2]);
  const eMemoryEntry& reused = *noises[2];
  EXPECT_EQ(reused.position.x, 50.0f);
  EXPECT_EQ(reused.uncertainty, 30.0f);
  EXPECT_EQ(reused.positionTime, 9000);
  const uint32_t expected = eMemoryEntry::Recon | eMemoryEntry::FirstHand | eMemoryEntry::Sourceless |
                            eMemoryEntry::PositionKnown;
  // Quiet is part of the mask but not of the expected value, so it must be gone. Bits outside the
  // mask, such as the reference count, are not compared.
  EXPECT_EQ(reused.state & (expected | eMemoryEntry::Quiet), expected);
  EXPECT_EQ(reused.unit, nullptr);
  EXPECT_FALSE(noises[0]->Has(eMemoryEntry::Recon));
}

TEST_F(SensorMemory, AnEntrysThreatFallsWithDistanceAndAge) {
  struct eCase {
    const char* name;
    float range;
    int32_t age;  // ms
    float distance;
    Vec2 threat;
  };
  // Threat is rate * (2 - distance / range) * (1 - age / 60000), never below zero. With rate 10
  // and range 100, distance 100 gives 10 and distance 300 gives 0, while an age of 30000 at
  // distance 0 gives 20 * 0.5 = 10. Range 0 counts as 1, so half a unit away gives 10 * 1.5 = 15.
  const eCase cases[] = {
      {"at the entry: twice its rates", 100.0f, 0, 0.0f, Vec2(20.0f, 8.0f)},
      {"at its range", 100.0f, 0, 100.0f, Vec2(10.0f, 4.0f)},
      {"at twice its range", 100.0f, 0, 200.0f, Vec2(0.0f, 0.0f)},
      {"beyond", 100.0f, 0, 300.0f, Vec2(0.0f, 0.0f)},
      {"half a minute old", 100.0f, 30000, 0.0f, Vec2(10.0f, 4.0f)},
      {"a minute old", 100.0f, 60000, 0.0f, Vec2(0.0f, 0.0f)},
      {"range 0 at its spot", 0.0f, 0, 0.0f, Vec2(20.0f, 8.0f)},
      {"range 0 half a unit off", 0.0f, 0, 0.5f, Vec2(15.0f, 6.0f)},
  };
  for (const eCase& c : cases) {
    eMemoryEntry entry;
    // The height of 7 plays no part, as the distance is measured on the ground plane only.
    entry.position = Vec3(100, 100, 7);
    entry.attackRates[0] = 10.0f;
    entry.attackRates[1] = 4.0f;
    entry.weaponRange = c.range;
    // May go below zero, as in the last age case: 5000 - 60000 = -55000. Only the difference from
    // the clock matters.
    entry.positionTime = 5000 - c.age;
    const Vec2 threat = eSensor::GetThreatAt(entry, Vec2(100.0f + c.distance, 100.0f));
    EXPECT_FLOAT_EQ(threat.x, c.threat.x) << c.name;
    EXPECT_FLOAT_EQ(threat.y, c.threat.y) << c.name;
  }
}

TEST_F(SensorMemory, ThePowerOfEachSideSumsItsEntries) {
  eActor& enemy = Unit();
  eActor& friendly = Unit();
  eActor& unseen = Unit();
  // Both subjects are dated at the current 5000, so age takes nothing off their threat. The friend
  // has no PositionKnown flag and is still expected to count.
  IoTests::eTextReader reader(
      "{Subject " + std::to_string(eMemoryEntry::PositionKnown) + " 3 0 " + std::to_string(enemy.GetId()) +
      " 0 0 0 0 0 5000 0 0 \"\"} {Subject 0 4 0 " + std::to_string(friendly.GetId()) + " 0 0 0 0 0 5000 0 0 \"\"}");
  sensor_->Load(*reader);
  reader->Close();
  eMemoryEntry* noise = sensor_->AddNoise(Vec3(0, 0, 0), 10.0f, false);
  eMemoryEntry* unknown = sensor_->CreateEntry(&unseen);  // no known position: no threat
  // All four get the same rates, so a sum tells how many entries went into it: each one at
  // distance 0 adds 2 to x and 4 to y.
  for (eMemoryEntry* entry : {sensor_->FindEntry(&enemy), sensor_->FindEntry(&friendly), noise, unknown}) {
    entry->attackRates[0] = 1.0f;
    entry->attackRates[1] = 2.0f;
    entry->weaponRange = 100.0f;
  }
  // False asks for the hostile side. The enemy and the noise give 2 + 2 = 4 and 4 + 4 = 8; had the
  // entry without a position counted, the sums would be 6 and 12.
  const Vec2 hostile = sensor_->GetPower(Vec2(0, 0), false);
  EXPECT_FLOAT_EQ(hostile.x, 4.0f);  // the enemy's and the noise's, twice over
  EXPECT_FLOAT_EQ(hostile.y, 8.0f);
  // The friend, and the owner, whose own rates are not known yet.
  const Vec2 ours = sensor_->GetPower(Vec2(0, 0), true);
  EXPECT_FLOAT_EQ(ours.x, 2.0f);
  EXPECT_FLOAT_EQ(ours.y, 4.0f);
  // The vehicle brain asks for the hostile side's.
  const Vec2 asked = Actor::SensorCalls().threatAt(sensor_.Get(), Vec3(0, 0, 50));
  EXPECT_FLOAT_EQ(asked.x, 4.0f);
  EXPECT_FLOAT_EQ(asked.y, 8.0f);
}

}  // namespace

}  // namespace SensorTests
