// The chassis manager: the chassis a description's `Chassis` items make
// (one kind, the same kind twice, a second kind that brings the manager,
// every registered name), the fatal descriptions, switching with and without
// the running state, the saved current kind applied at spawn, the exit from
// water over a terrain of water and shore, the "current" property of an
// aircraft, and the blocks the actor's save writes, read back byte for byte.
//
// The eight kind names are registered here with one recording test kind, so
// that the tests see which operations a switch runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "chassis/chassis_base.h"
#include "chassis/chassis_manager.h"
#include "chassis/chassis_registry.h"
#include "chassis/tests/chassis_world.h"
#include "core/service.h"
#include "dda/server.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"

namespace ChassisManagerTests {

using Actor::eChassis;
using Actor::eChassisManager;

// A chassis kind that records what the manager asks of it.
class eRecordingKind : public eChassis {
 public:
  // Returns another recording kind, so a chassis created through this call still has the counters.
  // Kind() below throws when it meets a chassis of any other type.
  tRef<eChassis> CreateNew() const override { return tRef<eChassis>(new eRecordingKind(), kAdoptRef); }
  // Counts only and does not call the base, unlike Deactivate and CopyParams below.
  void Activate() override { ++activations; }
  // The base runs first, so the real deactivation still takes place and the counter only observes
  // it.
  void Deactivate() override {
    eChassis::Deactivate();
    ++deactivations;
  }
  // Forwards to the base so that the parameters really go over. The counter then tells a switch
  // that took the running state from one that did not.
  void CopyParams(const eChassis& other) override {
    eChassis::CopyParams(other);
    ++copies;
  }
  // Leaves the matrix as it is, so a switch cannot shift the actor. The shore tests rely on the
  // actor standing exactly where MoveTo put it.
  void PlaceOnGround(Mat34&, const Vec3*, const Vec3*) override { ++placings; }

  // The counters belong to one object and start at 0 in each new one. They are never reset, so an
  // expected value covers everything since that chassis was made, not just the last switch.
  int activations = 0;
  int deactivations = 0;
  int copies = 0;
  int placings = 0;
};

// Takes no kind name, so one function can stand behind all eight. The tag that KindOf reads is not
// set here.
tRef<eChassis> MakeRecordingKind() { return tRef<eChassis>(new eRecordingKind(), kAdoptRef); }


// Binary mode keeps the file's line ends as they are. A file that cannot be opened gives an empty
// text and no error at this point, so a mistyped name only shows in what the caller does with the
// result.
std::string FixtureText(const std::string& file) {
  std::ifstream in(std::string(KESTRAND_TEST_DATA) + "/manager/" + file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A description's text read into a new prototype.
tRef<eEntity> ParseText(const std::string& text, const std::string& name) {
  IoTests::eTextReader reader(text);
  tRef<eEntity> entity;
  Entity::Raw::Parse(*reader, entity, name);
  reader->Close();
  return entity;
}

// The file name doubles as the prototype's name. The returned reference is taken while the local
// one still holds the entity, so the actor outlives this function.
tRef<eActor> ParseActor(const std::string& file) {
  const tRef<eEntity> entity = ParseText(FixtureText(file), file);
  return tRef<eActor>(Actor::FromEntity(entity.Get()));
}

// An instance of the prototype, not yet spawned.
tRef<eActor> Copy(const eActor& prototype) {
  // Instance is not a const call, hence the cast; callers can then pass the prototype as const.
  tRef<eResource> copy = const_cast<eActor&>(prototype).Instance(eResource::CopyFlag);
  tRef<eActor> actor(static_cast<eActor*>(copy.Get()));
  // The prototype mark is taken off by hand before any Refresh, so that what gets spawned is an
  // ordinary instance.
  actor->SetState(eEntity::StatePrototype, false);
  return actor;
}

// Copy followed at once by Refresh. Tests that must move the actor or read a saved block before it
// spawns call the two steps themselves, because Refresh is where the kind is chosen.
tRef<eActor> Spawn(const eActor& prototype) {
  tRef<eActor> actor = Copy(prototype);
  actor->Refresh();
  return actor;
}

// Throws instead of returning null, so a missing manager fails the test with a message rather than
// a crash. Where having no manager is the expected result, a test has to ask
// Actor::GetChassisManager directly.
eChassisManager& ManagerOf(const eActor& actor) {
  eChassisManager* manager = Actor::GetChassisManager(&actor);
  if (!manager) throw std::runtime_error("no chassis manager");
  return *manager;
}

// The cast gives null both when the set has no such kind and when the chassis is not a recording
// one, so the one check covers both. The result is a reference into the actor's own chassis, valid
// only while the actor lives.
eRecordingKind& Kind(const eActor& actor, const char* kind) {
  auto* chassis = dynamic_cast<eRecordingKind*>(ManagerOf(actor).Find(eTag(kind)));
  if (!chassis) throw std::runtime_error(std::string("no recording chassis ") + kind);
  return *chassis;
}

std::string KindOf(const eActor& actor) {
  const eChassis* chassis = eChassis::From(actor.GetChassis());
  return chassis ? chassis->GetKindTag().GetText() : "<none>";
}

// The reference is the entity the actor is written against. The save test passes the prototype,
// and the description test passes a blank actor so that the description's own content is what
// differs.
std::string Write(eActor& actor, const eEntity& reference) {
  return IoTests::Written([&](eSDLWriter& writer) { actor.Write(writer, reference); });
}

// Reads blocks into an actor that already exists. The text is therefore the bare blocks, with no
// enclosing {actor ...}, which is also the form Write returns.
void ReadText(eActor& actor, const std::string& text) {
  IoTests::eTextReader reader(text);
  actor.LoadBlocks(*reader);
}

// The journal entries of the calls that place the actor and tell it.
class ePlacingJournal {
 public:
  // Entries other than these three names are dropped, so a test can compare the whole list without
  // depending on what else is journalled. The callback holds this object's address, which is why
  // copying is ruled out below.
  ePlacingJournal() {
    Core::SetJournal([this](const std::string& entry) {
      for (const char* name :
           {"Actor::eChassis::Constrain", "Actor::eChassis::UpdateTracks", "Actor::eChassis::OnOwnerMoved"}) {
        if (entry == name) entries.push_back(entry);
      }
    });
  }
  // Removes the journal hook altogether instead of restoring an earlier one, so two of these must
  // not overlap. The tests keep each in a block of its own.
  ~ePlacingJournal() { Core::SetJournal(nullptr); }
  ePlacingJournal(const ePlacingJournal&) = delete;
  ePlacingJournal& operator=(const ePlacingJournal&) = delete;

  std::vector<std::string> entries;
};

// Compared as a whole list, so a missing, repeated or reordered call fails as well.
const std::vector<std::string> kPlaced = {"Actor::eChassis::Constrain", "Actor::eChassis::UpdateTracks",
                                          "Actor::eChassis::OnOwnerMoved"};

// The eight kind names make the recording kind while a test runs, whatever
// real kinds the binary links.
class ChassisManager : public testing::Test {
 protected:
  // Runs before the constructor of a derived fixture, so the terrain names are already known when
  // ChassisManagerShore reads its map.
  ChassisManager() { Scene::InitBuiltInTerrainTypes(); }
  ~ChassisManager() override { Scene::ClearTerrainTypes(); }

 private:
  // As a member this is built before the constructor's body and destroyed after the destructor's,
  // so the recording kinds are in place for the whole test.
  const Actor::eChassisOverride kinds_{
      {"airborne", "foot", "human_carrier", "railway", "track", "water", "torpedo", "wheel"}, &MakeRecordingKind};
};

// --- Descriptions ----------------------------------------------------------------------------

TEST_F(ChassisManager, TheDescriptionsChassisItemsMakeOneChassisPerKindAndAManagerForTheSecondKind) {
  struct eCase {
    const char* file;
    std::vector<std::string> set;  // empty: no manager
    const char* current;
  };
  // In each row with a manager the current kind is the last of the set: amphibian.def makes wheel,
  // then water, and stands in water. A kind named twice, as in same_twice.def, does not bring a
  // manager.
  const eCase cases[] = {
      {"one.def", {}, "wheel"},
      {"same_twice.def", {}, "track"},
      {"tracked.def", {}, "track"},
      {"case.def", {}, "wheel"},
      {"amphibian.def", {"wheel", "water"}, "water"},
      {"aircraft.def", {"airborne", "wheel"}, "wheel"},
      {"every_kind.def",
       {"airborne", "foot", "human_carrier", "railway", "track", "water", "torpedo", "wheel"},
       "wheel"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.file);
    const tRef<eActor> actor = ParseActor(c.file);
    ASSERT_TRUE(actor);
    EXPECT_EQ(KindOf(*actor), c.current);
    EXPECT_EQ(eChassis::From(actor->GetChassis())->GetOwner(), actor.Get());
    const eChassisManager* manager = Actor::GetChassisManager(actor.Get());
    // Asked through the call table as well as through GetChassisManager, since the two answers
    // have to agree.
    EXPECT_EQ(Actor::ChassisCalls().hasManager(actor.Get()), !c.set.empty());
    if (c.set.empty()) {
      EXPECT_EQ(manager, nullptr);
      continue;
    }
    ASSERT_NE(manager, nullptr);
    std::vector<std::string> kinds;
    for (const tRef<eChassis>& chassis : manager->GetSet()) {
      kinds.push_back(chassis->GetKindTag().GetText());
      EXPECT_EQ(chassis->GetOwner(), actor.Get());
      EXPECT_EQ(dynamic_cast<eRecordingKind*>(chassis.Get())->activations, 1) << "one owner, activated once";
    }
    // Compares order as well as content: the set keeps the kinds in the order listed in the table.
    EXPECT_EQ(kinds, c.set);
  }
  // The second item of the same kind read into the first chassis; the first
  // kind of an amphibian, adopted, kept what its item read.
  const tRef<eActor> tracked = ParseActor("same_twice.def");
  EXPECT_TRUE(eChassis::From(tracked->GetChassis())->HasFlag(eChassis::FlagDisableForward));
  EXPECT_TRUE(eChassis::From(tracked->GetChassis())->HasFlag(eChassis::FlagDisableBackward));
  const tRef<eActor> marked = ParseActor("tracked.def");
  const eChassis& marks = *eChassis::From(marked->GetChassis());
  EXPECT_NE(marks.GetTracks(), nullptr);
  ASSERT_NE(marks.GetSwitchCondition(), nullptr);
  EXPECT_EQ(marks.GetSwitchCondition()->terrains.size(), 2u);
  EXPECT_EQ(marks.GetSwitchCondition()->exitFromWater, 1) << "the second Switch adds to the same condition";
  const tRef<eActor> amphibian = ParseActor("amphibian.def");
  // Index 0 is the wheel chassis, the one that existed before the second kind brought the manager.
  const eChassis::eSwitchCondition* wheels = ManagerOf(*amphibian).GetSet()[0]->GetSwitchCondition();
  ASSERT_NE(wheels, nullptr);
  EXPECT_EQ(wheels->exitFromWater, 1);
}

TEST_F(ChassisManager, AnUnknownKindAManagerOnAnotherEntityAndAStrayItemAreFatal) {
  struct eCase {
    const char* file;
    const char* message;
  };
  const eCase cases[] = {
      {"hover.def", "Unknown chassis 'hover'"},
      {"not_actor.def", "Use chassis_manager with eActor"},
      {"bad_current.def", "unexpected token"},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.file);
    // The parse runs inside the lambda so that its fatal error comes back as text. The whole
    // message is compared, not a part of it.
    EXPECT_EQ(CoreTests::FatalMessage([&] { (void)ParseText(FixtureText(c.file), c.file); }), c.message);
  }
}

// --- Switching ---------------------------------------------------------------------------------

TEST_F(ChassisManager, AnInstanceOwnsCopiesOfEveryKindAndStartsInItsLast) {
  const tRef<eActor> prototype = ParseActor("described_current.def");
  const tRef<eActor> actor = Copy(*prototype);
  const eChassisManager& manager = ManagerOf(*actor);
  ASSERT_EQ(manager.GetSet().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    // The copy must not share chassis objects with its prototype, or a switch on one actor would
    // change the other.
    EXPECT_NE(manager.GetSet()[i].Get(), ManagerOf(*prototype).GetSet()[i].Get());
    EXPECT_EQ(manager.GetSet()[i]->GetOwner(), actor.Get());
  }
  // The copy has not been refreshed, so this is the kind it carries from the prototype, before a
  // spawn could choose another.
  EXPECT_EQ(KindOf(*actor), "airborne");
  EXPECT_EQ(manager.GetSavedCurrent().GetText(), "airborne") << "the description's current kind goes with the copy";
}

TEST_F(ChassisManager, ASwitchToTheCurrentChassisDoesNothingAndOneToABrokenChassisOnlyMakesItCurrent) {
  // The recording actor keeps the stop events ({20, 0, 0}) it is sent.
  const tRef<eEntity> prototype =
      ParseText(std::string("{") + ChassisTests::kActorClass + R"( {Chassis "airborne"} {Chassis "wheel"}})", "air");
  const tRef<eActor> actor = Spawn(*Actor::FromEntity(prototype.Get()));
  // A reference into the actor, so it shows events as they arrive and clear() empties the actor's
  // own list.
  auto& recorded = dynamic_cast<ChassisTests::eRecordingActor&>(*actor).events;
  const std::vector<std::vector<intptr_t>> stopped = {{eChassis::EventStop, 0, 0}};
  eChassisManager& manager = ManagerOf(*actor);
  eRecordingKind& wheel = Kind(*actor, "wheel");
  eRecordingKind& air = Kind(*actor, "airborne");
  ASSERT_EQ(KindOf(*actor), "wheel");
  // Drops whatever the spawn recorded, so that only the switches below count.
  recorded.clear();
  {
    const ePlacingJournal journal;
    // The copy of the running state is asked for, yet nothing may be copied: the manager has to
    // notice that the target is already current before it does anything else.
    manager.SwitchTo(&wheel, true);
    EXPECT_TRUE(journal.entries.empty());
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(wheel.copies, 0);
    EXPECT_EQ(wheel.deactivations, 0);
  }
  {
    // Outside the set: nothing.
    const tRef<eChassis> stranger = MakeRecordingKind();
    const ePlacingJournal journal;
    manager.SwitchTo(stranger.Get(), true);
    EXPECT_EQ(KindOf(*actor), "wheel");
    EXPECT_TRUE(journal.entries.empty());
  }
  {
    air.SetFlag(eChassis::FlagBroken, true);
    const ePlacingJournal journal;
    manager.SwitchTo(&air, true);
    EXPECT_EQ(KindOf(*actor), "airborne");
    EXPECT_EQ(air.copies, 1) << "the running state is taken over all the same";
    // The chassis being left is deactivated even though its successor is broken.
    EXPECT_EQ(wheel.deactivations, 1);
    EXPECT_TRUE(journal.entries.empty()) << "a broken chassis neither places the actor nor tells it";
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(air.placings, 0);
  }
  {
    const ePlacingJournal journal;
    manager.SwitchTo(&wheel, false);
    EXPECT_EQ(KindOf(*actor), "wheel");
    EXPECT_EQ(wheel.copies, 0) << "no copy asked";
    // The airborne chassis still carries its broken flag, and leaving it brings no Deactivate
    // call, unlike the wheels in the block before.
    EXPECT_EQ(air.deactivations, 0);
    EXPECT_EQ(journal.entries, kPlaced);
    EXPECT_EQ(wheel.placings, 1) << "the new chassis puts the actor on the ground";
    EXPECT_EQ(recorded, stopped);
  }
}

TEST_F(ChassisManager, LeavingTheWorldTakesEveryKindsCollisionTrackAway) {
  const tRef<eActor> actor = Spawn(*ParseActor("amphibian.def"));
  // The flag is set by hand on both chassis, including the one that is not current, since a
  // shutdown that reached only the current chassis would leave the other marked.
  for (const tRef<eChassis>& chassis : ManagerOf(*actor).GetSet()) chassis->SetFlag(eChassis::FlagTrackInserted, true);
  actor->SendExtenderEvent(Entity::eExtender::EventShutdown);
  for (const tRef<eChassis>& chassis : ManagerOf(*actor).GetSet()) {
    EXPECT_FALSE(chassis->HasFlag(eChassis::FlagTrackInserted)) << chassis->GetKindTag().GetText();
  }
}

TEST_F(ChassisManager, TheActorsManagerEntriesAreBound) {
  const Actor::eChassisCalls& calls = Actor::ChassisCalls();
  // These lines check only that something is bound. What hasManager and isAirborne answer is
  // checked in other tests here.
  EXPECT_TRUE(calls.create.IsBound());
  EXPECT_TRUE(calls.readManager.IsBound());
  EXPECT_TRUE(calls.writeManager.IsBound());
  EXPECT_TRUE(calls.hasManager.IsBound());
  EXPECT_TRUE(calls.properties.IsBound());
  EXPECT_TRUE(calls.isAirborne.IsBound());
}

TEST_F(ChassisManager, ASavedCurrentKindIsAppliedAtSpawnAndAnUnknownOneLetsTheTerrainChoose) {
  struct eCase {
    const char* current;
    const char* kind;
    int airCopies;
    bool airborneWanted;
    size_t warnings;
  };
  // The airborne chassis applies everywhere ({Terrain not}), so the
  // terrain chooses it, taking over the wheels' running state.
  const std::string description = R"({actor {Chassis "airborne" {Switch {Terrain not}}} {Chassis "wheel"}})";
  const tRef<eEntity> prototype = ParseText(description, "aircraft");
  // A saved kind wins over the terrain: "wheel" stays although the airborne chassis applies
  // everywhere. "boat" is not in the set, so it warns once and then goes the way of the row
  // without a saved kind, with one copy into the airborne chassis. In those last two rows the
  // actor is airborne without that being wanted, because the terrain chose it.
  const eCase cases[] = {
      {"airborne", "airborne", 0, true, 0},
      {"wheel", "wheel", 0, false, 0},
      {"boat", "airborne", 1, false, 1},
      {nullptr, "airborne", 1, false, 0},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.current ? c.current : "none");
    const tRef<eActor> actor = Copy(*Actor::FromEntity(prototype.Get()));
    // Read between the copy and Refresh, because Refresh uses up the saved kind.
    if (c.current) ReadText(*actor, std::string("{ChassisManager {Current \"") + c.current + "\"}}");
    const CoreTests::eWarnings warnings;
    actor->Refresh();
    EXPECT_EQ(KindOf(*actor), c.kind);
    EXPECT_EQ(Kind(*actor, "airborne").copies, c.airCopies);
    EXPECT_EQ(ManagerOf(*actor).IsAirborneWanted(), c.airborneWanted);
    EXPECT_EQ(warnings.Count("Chassis manager: no chassis 'boat'"), c.warnings);
    EXPECT_TRUE(ManagerOf(*actor).GetSavedCurrent().IsEmpty()) << "applied once";
    EXPECT_EQ(Actor::ChassisCalls().isAirborne(actor.Get()), std::string(c.kind) == "airborne");
  }
}

// The shore fixture: 40 x 40 cells of 10 units, water below the level -10
// in the columns 0 to 29 (ground at -30, then -31, then -33), dry ground at
// 0 from column 30.
class ChassisManagerShore : public ChassisManager {
 protected:
  // With cells of 10 units these fall in columns 5, 15, 25 and 35, one in the middle of each
  // height band, well away from its borders.
  static constexpr float kStartX = 50.0f;   // water, ground at -30
  static constexpr float kLowerX = 150.0f;  // water, 1 unit lower
  static constexpr float kDeepX = 250.0f;   // water, 3 units lower
  static constexpr float kShoreX = 350.0f;  // dry ground
  static constexpr float kY = 200.0f;

  // The territory has to exist before its height map can be filled.
  ChassisManagerShore() {
    Scene::CreateTerritory();
    eTerritory& territory = *Scene::GetCurrentTerritory();
    // A cell gives its height and then one number for each of the two name tables that follow:
    // {-30, 4, 5} is water in both at height -30, and {0, 1, 1} is ground in both.
    SceneTests::ReadNet(*territory.GetHeightmap(),
                        SceneTests::NetFile(40, 40,
                                            [](int x, int) -> SceneTests::eNetCell {
                                              if (x < 10) return {-30, 4, 5};
                                              if (x < 20) return {-31, 4, 5};
                                              if (x < 30) return {-33, 4, 5};
                                              return {0, 1, 1};
                                            },
                                            {{1, "ground"}, {4, "water"}}, {{1, "ground"}, {5, "water"}}));
    territory.SetWaterLevel(-10.0f);
  }
  // Runs before the base destructor, so the territory goes while the terrain types still exist.
  ~ChassisManagerShore() override { Scene::ReleaseTerritory(); }

  // Only writes the position and tells nobody, so each move must be followed by an event or a call
  // that makes the manager look. The height stays 0 over water too, so the exit height of -30
  // expected below is the ground's, not the actor's.
  static void MoveTo(eActor& actor, float x) { actor.GetTransform().T = Vec3(x, kY, 0.0f); }
};

TEST_F(ChassisManagerShore, TheTerrainChoosesTheKindAndAnExitFromWaterKeepsTheWheelsUntilTheGroundFallsAway) {
  // Copied rather than spawned, so that the actor already stands on the shore when Refresh chooses
  // its kind.
  const tRef<eActor> actor = Copy(*ParseActor("amphibian.def"));
  MoveTo(*actor, kShoreX);
  actor->Refresh();
  ASSERT_EQ(KindOf(*actor), "wheel") << "on dry ground";
  eChassisManager& manager = ManagerOf(*actor);
  MoveTo(*actor, kStartX);
  actor->SendExtenderEvent(Entity::eExtender::EventActor);
  ASSERT_EQ(KindOf(*actor), "water") << "the terrain changed to water";

  manager.BeginExitFromWater();
  EXPECT_EQ(KindOf(*actor), "wheel") << "the exit choice is taken at once";
  EXPECT_TRUE(manager.IsWatchingExit());
  EXPECT_FLOAT_EQ(manager.GetExitHeight(), -30.0f);
  EXPECT_TRUE(manager.HasMaskBit(Entity::eExtender::EventQuant)) << "the watch asks every quant";

  struct eStep {
    float x;
    const char* kind;
    bool watching;
  };
  // The steps run on one actor, each from the state the last one left. Measured from the start at
  // -30, the ground at -31 is 1 lower and the watch goes on, while -33 is 3 lower and ends it. The
  // deep step has to come last, since no watch is left after it.
  const eStep steps[] = {
      {kLowerX, "wheel", true},  // 1 unit below the start: the wheels keep climbing
      {kStartX, "wheel", true},
      {kDeepX, "water", false},  // 3 units below: back to the water chassis
  };
  for (const eStep& step : steps) {
    SCOPED_TRACE(step.x);
    MoveTo(*actor, step.x);
    actor->SendExtenderEvent(Entity::eExtender::EventQuant);
    EXPECT_EQ(KindOf(*actor), step.kind);
    EXPECT_EQ(manager.IsWatchingExit(), step.watching);
    EXPECT_EQ(manager.HasMaskBit(Entity::eExtender::EventQuant), step.watching);
  }

  // A watch that reaches the shore ends there: the terrain chooses the
  // wheels itself.
  MoveTo(*actor, kStartX);
  // A new watch, begun from the water chassis that the deep step brought back.
  manager.BeginExitFromWater();
  MoveTo(*actor, kShoreX);
  actor->SendExtenderEvent(Entity::eExtender::EventQuant);
  EXPECT_EQ(KindOf(*actor), "wheel");
  EXPECT_FALSE(manager.IsWatchingExit());
}

// --- Properties and saving ------------------------------------------------------------------

TEST_F(ChassisManager, TheCurrentPropertySwapsAirAndGround) {
  const tRef<eActor> actor = Spawn(*ParseActor("aircraft.def"));
  eRecordingKind& air = Kind(*actor, "airborne");
  // Sets the property through its text form and DDA::Unpack, so the property's reading is tested
  // along with the switch.
  auto set = [&](const char* value) {
    IoTests::eTextReader reader(std::string("{chassis {current \"") + value + "\"}}");
    DDA::Unpack(*actor, *reader);
  };
  set("airborne");
  EXPECT_EQ(KindOf(*actor), "airborne");
  EXPECT_TRUE(ManagerOf(*actor).IsAirborneWanted());
  EXPECT_EQ(air.copies, 1) << "the air takes over the running state";
  set("wheel");
  EXPECT_EQ(KindOf(*actor), "wheel");
  EXPECT_FALSE(ManagerOf(*actor).IsAirborneWanted());
  const std::string packed = IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(*actor, writer); });
  EXPECT_NE(packed.find("{current wheel}"), std::string::npos) << packed;
  // Without an airborne chassis there is no such property.
  const tRef<eActor> amphibian = Spawn(*ParseActor("amphibian.def"));
  const std::string other = IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(*amphibian, writer); });
  EXPECT_EQ(other.find("current"), std::string::npos) << other;
}

TEST_F(ChassisManager, TheSaveWritesEveryKindInOrderAndTheCurrentKindOnlyWhenItDiffers) {
  struct eCase {
    const char* file;
    const char* switchTo;  // null: as spawned
    std::vector<std::string> present;
    bool current;  // a ChassisManager block is written
  };
  // described_current.def appears twice: as spawned it is in the kind its description names, so no
  // block is needed, and after the switch to the wheels the save has to name them.
  const eCase cases[] = {
      {"amphibian.def", nullptr, {"{Chassis \"wheel\"}", "{Chassis \"water\"}"}, false},
      {"aircraft.def", nullptr, {"{Chassis \"airborne\"}", "{Chassis \"wheel\"}", "{Current \"wheel\"}"}, true},
      {"described_current.def", nullptr, {"{Chassis \"wheel\"}", "{Chassis \"airborne\"}"}, false},
      {"described_current.def", "wheel", {"{Current \"wheel\"}"}, true},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.switchTo ? " switched" : ""));
    const tRef<eActor> prototype = ParseActor(c.file);
    const tRef<eActor> actor = Spawn(*prototype);
    if (c.switchTo) ManagerOf(*actor).SwitchTo(ManagerOf(*actor).Find(eTag(c.switchTo)), true);
    const std::string text = Write(*actor, *prototype);
    size_t at = 0;
    for (const std::string& item : c.present) {
      // Each search starts where the previous item was found, which is what checks the order. A
      // missing item leaves the position alone, so the items after it are still looked for.
      const size_t found = text.find(item, at);
      EXPECT_NE(found, std::string::npos) << item << " in order in " << text;
      if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(text.find("ChassisManager") != std::string::npos, c.current) << text;
    // Read into a fresh instance and written again: the same bytes, and
    // spawned it is in the kind that was saved.
    const tRef<eActor> again = Copy(*prototype);
    ReadText(*again, text);
    // Compared before Refresh, because spawning clears the saved current kind. The second text
    // therefore shows what reading alone has kept.
    EXPECT_EQ(Write(*again, *prototype), text);
    again->Refresh();
    EXPECT_EQ(KindOf(*again), KindOf(*actor));
  }
}

TEST_F(ChassisManager, ADescriptionWrittenAndReadBackWritesTheSameBytes) {
  for (const char* file :
       {"one.def", "tracked.def", "aircraft.def", "amphibian.def", "described_current.def", "every_kind.def"}) {
    SCOPED_TRACE(file);
    const tRef<eActor> first = ParseActor(file);
    // An actor with nothing described. Written against it, the prototype's own settings count as
    // differences and appear in the text.
    const tRef<eActor> blank(new eActor(), kAdoptRef);
    const std::string text = Write(*first, *blank);
    // The written text is only the blocks inside an actor, so the enclosing item is put back
    // before it is parsed as a description.
    const tRef<eEntity> second = ParseText("{actor " + text + "}", file);
    ASSERT_TRUE(Actor::FromEntity(second.Get()));
    EXPECT_EQ(Write(*Actor::FromEntity(second.Get()), *blank), text);
  }
}

}  // namespace ChassisManagerTests
