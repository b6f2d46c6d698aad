// The game-entity words: how they read, what they do to volumes, bodies,
// burning and tags, the fade-out of "hide", the saved volume queue of
// "for_each_volume" and the exploding inventory's table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "core/random.h"
#include "entity/extenders/burning.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/placement/placer.h"
#include "geometry/body_simulator.h"
#include "items/damage/effect.h"
#include "items/damage/effect_registry.h"
#include "items/damage/fire.h"
#include "geometry/interaction_info.h"
#include "interaction/entity_handler.h"
#include "io/sdl_writer.h"
#include "items/box.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/stuff.h"
#include "scene/play/entity_identity.h"
#include "scene/play/statistics.h"
#include "rules/game_entity/game_entity_words.h"
#include "rules/tests/generic_world.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace {

using Entity::ePlacer;
using Strings = std::vector<std::string>;

// What the sub-actions of the volume queue saw: the volume's name.
Strings& VolumeVisits() {
  // One list serves the whole test program, since the recording action is created by the parser
  // and has no way to reach a fixture member. It outlives each test, so SetUp empties it.
  static Strings visits;
  return visits;
}

class eNoteVolume : public Interaction::eAction {
 public:
  // Records one entry per run, so both the order and the number of visits can be compared. A
  // context without a volume gives "-", which keeps a run with no volume visible in the list.
  void Execute(Interaction::eInfo& info) override {
    VolumeVisits().push_back(info.GetVolume() ? info.GetVolume()->GetName().GetText() : "-");
  }
};
// Registered during static initialisation, before a test body runs, so "{note_volume}" can be
// parsed as a sub-action inside the for_each_volume texts.
const Interaction::tActionRegistrar<eNoteVolume> g_noteVolume("note_volume");

// A crate that can be simulated: mass 10, one box volume.
constexpr const char* kWordsCrate = R"({game_entity {Mass 10} {Simulation {Able}} {Skeleton {Bone "hull"}}
  {Volume "hull" {Bone "hull"} {Box 40 40 40}}})";

// Three tagged volumes along x on the model's first bone, one untagged.
constexpr const char* kWordsWall = R"({game_entity {Skeleton {Bone "base" {Bone "top" {Position 0 0 30}}}}
  {Volume "far" {Bone "base"} {Box 4 4 4} {Position 30 0 0} {Tags "brick"}}
  {Volume "left" {Bone "base"} {Box 4 4 4} {Position -10 0 0} {Tags "brick"}}
  {Volume "near" {Bone "base"} {Box 4 4 4} {Position 5 0 0} {Tags "brick"}}
  {Volume "roof" {Bone "top"} {Box 4 4 4}}})";

class GameEntityWords : public RulesTests::GenericWordsTest {
 protected:
  void SetUp() override {
    GenericWordsTest::SetUp();
    // The clock starts at 1000 and not at 0. Due times and burn ends below are counted from it,
    // for instance 1000 + 10000 for a burn of ten seconds.
    Core::GetQuantControl().SetTime(1000);
    VolumeVisits().clear();
  }
  // Gives access to the parsed fields of the concrete action. T must be the type registered for
  // the word or a base of it; otherwise the cast gives null, the expectation names the word and
  // the caller receives a null pointer.
  template <class T>
  static std::unique_ptr<T> ParseAs(const std::string& word, const std::string& text) {
    std::unique_ptr<Interaction::eAction> action = Parse(word, text);
    auto* typed = dynamic_cast<T*>(action.get());
    EXPECT_NE(typed, nullptr) << word;
    (void)action.release();
    // The release above ends the ownership of the base pointer, so the typed pointer becomes the
    // one owner and the action is not deleted twice.
    return std::unique_ptr<T>(typed);
  }
  // Runs the entity's due delayed calls at the due time of the first one;
  // the time it ran at.
  static int32_t RunNextCall(eGameEntity& entity) {
    const Interaction::eEntityHandler& handler = *entity.GetInteractionHandler();
    EXPECT_FALSE(handler.GetCalls().empty());
    // The expectation above records a failure but does not stop the function, and front() on an
    // empty list is undefined, so the function leaves here with -1, a time that no caller expects.
    if (handler.GetCalls().empty()) return -1;
    // The due time is copied before Update runs, because running the call may remove it from the
    // list or queue the next one.
    const int32_t due = *handler.GetCalls().front().due;
    // The clock jumps straight to the due time, so a test does not depend on a frame length and
    // the returned time is exactly the moment the call ran.
    Core::GetQuantControl().SetTime(due);
    entity.GetInteractionHandler()->Update();
    return due;
  }

  // As members, the two guards are constructed before SetUp changes the clock and destroyed after
  // the test body has finished.
  const CoreTests::eQuantControlState time_;
  const CoreTests::eRandomState random_;
};

// --- Reading ------------------------------------------------------------------------------------

TEST_F(GameEntityWords, BadParametersAreFatalWithTheirMessage) {
  // One row per rejected text; the message has to match exactly.
  struct eCase {
    const char* word;
    const char* text;
    const char* message;
  };
  for (const eCase& c : {
           // The misspelt ability is deliberate: "bullet" is accepted further down. The two
           // explode_inventory rows show that amounts must rise strictly, since an equal amount
           // (10, 10) is refused just like a smaller one (10, 5).
           eCase{"volume", "enable bulet", "invalid volume able"},
           eCase{"volumes", R"("a b" disable select wall)", "invalid volume able"},
           eCase{"volume", "on all", "invalid parameter"},
           eCase{"area", "open", "Invalid area action"},
           eCase{"burn", R"(fx "flame" colour)", "Unknown burn parameter"},
           eCase{"tags", R"(swap "a")", "Invalid tag operation"},
           eCase{"impulse", "up 2 sideways 1", "invalid parameter"},
           eCase{"blastwave", "c4 10 r2 3", "invalid parameter"},
           eCase{"fire", "radius 2 size 3", "invalid parameter"},
           eCase{"stat_notify", "vanish", "invalid parameter"},
           eCase{"stat_notify", "die frozen", "invalid parameter"},
           eCase{"land", "maybe", "invalid parameter"},
           eCase{"explode_inventory", R"({10 "a" 40} {10 "b" 50})", "Items must be sorted by amount"},
           eCase{"explode_inventory", R"({10 "a" 40} {5 "b" 50})", "Items must be sorted by amount"},
           eCase{"signal", "nothing 3", "Unknown signal"},
       }) {
    // The parse runs inside the lambda so that FatalMessage can catch the error and hand back its
    // text. Word and text are printed on a mismatch because many rows share one message.
    EXPECT_EQ(CoreTests::FatalMessage([&] { (void)Parse(c.word, c.text); }), c.message) << c.word << " " << c.text;
  }
}

TEST_F(GameEntityWords, LengthsSpeedsAndTimesAreKeptInWorldUnits) {
  // Lengths are multiplied by 20: r0 5 becomes 100. r1 2 would become 40, which lies inside r0, so
  // it ends at 100 as well. The energy 40 is not scaled.
  const auto blast = ParseAs<Interaction::eAction_Blastwave>("blastwave", "c4 40 r0 5 r1 2 position");
  EXPECT_FLOAT_EQ(blast->desc.r0, 100.0f);
  EXPECT_FLOAT_EQ(blast->desc.r1, 100.0f) << "r1 below r0 is raised to it";
  EXPECT_FLOAT_EQ(blast->desc.energy, 40.0f);
  EXPECT_TRUE(blast->usePosition);
  // Read as km/h and kept in units per millisecond: 36 km/h is 10 m/s, times 20 units is 200 per
  // second, divided by 1000 is 0.2.
  EXPECT_FLOAT_EQ(ParseAs<Interaction::eAction_ConstrainVelocity>("constrain_velocity", "36")->maxSpeed, 0.2f);
  // Acceleration is divided by 1000 twice, once for each time factor: 9.81 x 20 / 1000000 =
  // 0.0001962.
  EXPECT_FLOAT_EQ(ParseAs<Interaction::eAction_Gravity>("gravity", "9.81")->gravity, 0.0001962f);
  EXPECT_FLOAT_EQ(ParseAs<Interaction::eAction_RemoveGrass>("remove_grass", "2.5")->radius, 50.0f);
  // Radius 1.5 becomes 30 units and time 2 becomes 2000 ms, while heating stays as written. The
  // volume name compares equal to "hull" although the text has a capital letter.
  const auto fire = ParseAs<Interaction::eAction_Fire>("fire", R"(radius 1.5 time 2 heating 3 volume "Hull")");
  EXPECT_FLOAT_EQ(fire->desc.radius, 30.0f);
  EXPECT_EQ(fire->desc.time, 2000);
  EXPECT_FLOAT_EQ(fire->desc.heating, 3.0f);
  EXPECT_EQ(fire->volume, eTag("hull"));
  // Here "volume" is followed by another keyword and not by a quoted name, which selects the
  // volume of the context. With no time given, the default is a centre of 45 with a spread of 7.
  const auto burn = ParseAs<Interaction::eAction_Burn>("burn", R"(volume fx "Flame")");
  EXPECT_TRUE(burn->fromContextVolume);
  EXPECT_FLOAT_EQ(burn->time.center, 45.0f);
  EXPECT_FLOAT_EQ(burn->time.spread, 7.0f);
  const auto inactive = ParseAs<Interaction::eAction_Inactive>("inactive", "");
  EXPECT_TRUE(inactive->on) << "a switch without a number is on";
  // The word "explosive" also yields an eAction_Inactive, so both switches share the reading of
  // the optional number.
  EXPECT_FALSE(ParseAs<Interaction::eAction_Inactive>("explosive", "0")->on);
}

// --- Volumes and tags ---------------------------------------------------------------------------

TEST_F(GameEntityWords, VolumeAbilitiesSwitchOnTheContextVolumeOrTheTaggedOnes) {
  const tRef<eGameEntity> wall = Make(kWordsWall);
  Entity::eVolume* far = wall->GetVolumeSet().Find(eTag("far"));
  Entity::eVolume* roof = wall->GetVolumeSet().Find(eTag("roof"));
  ASSERT_TRUE(far && roof);
  // Starting from zero shows that "enable all" sets all fifteen bits by itself and does not depend
  // on what the definition had switched on.
  far->flags = 0;
  Interaction::eInfo info(wall.Get());
  info.SetVolume(far);
  Parse("volume", "enable all")->Execute(info);
  EXPECT_EQ(far->flags, 0x7FFF);
  Parse("volume", "disable")->Execute(info);
  EXPECT_EQ(far->flags, 0x7FFF) << "no ability word changes nothing";
  // Several abilities may follow one verb. The two named here cover the bits 0x1002, so 0x7FFF
  // becomes 0x6FFD and the other bits stay as they were.
  Parse("volume", "disable bullet window")->Execute(info);
  EXPECT_EQ(far->flags, 0x7FFF & ~0x1002);

  roof->flags = 0;
  // A second context without a volume: "volume" has no target in it, while "volumes" finds its
  // targets by tag on the entity and needs none.
  Interaction::eInfo bare(wall.Get());
  Parse("volume", "enable select")->Execute(bare);  // no context volume: nothing
  Parse("volumes", R"("brick" enable hole)")->Execute(bare);
  EXPECT_EQ(roof->flags, 0) << "untagged volumes stay";
  EXPECT_TRUE(far->flags & Entity::eVolume::kHole);
  EXPECT_TRUE(wall->GetVolumeSet().Find(eTag("left"))->flags & Entity::eVolume::kHole);
}

TEST_F(GameEntityWords, TagsAreAddedAndRemoved) {
  const tRef<eGameEntity> unit = Make();
  Interaction::eInfo info(unit.Get());
  Parse("tags", R"(add "burnt wreck")")->Execute(info);
  // The tag is already there, so adding it again must not list it twice.
  Parse("tags", R"(add "wreck")")->Execute(info);
  EXPECT_EQ(unit->GetTags().ToString(' '), "burnt wreck");
  Parse("tags", R"(remove "burnt")")->Execute(info);
  EXPECT_EQ(unit->GetTags().ToString(' '), "wreck");
}

// --- Bodies -------------------------------------------------------------------------------------

TEST_F(GameEntityWords, AnImpulseUpwardsPushesTheMassAtTheEntity) {
  Core::GetQuantControl().SetQuantStep(50);
  const tRef<eGameEntity> crate = Make(kWordsCrate);
  const Vec3 at(40, -20, 0);
  crate->SetPlacement(&at, nullptr, eEntity::PlacePosition);
  crate->NotifyTransform();
  ASSERT_FLOAT_EQ(crate->GetMass(), 10.0f);
  // The number after "up" is a speed that is multiplied by the mass: 2 x 10 gives the push of 20
  // along z. With no position in the context, the push acts at the entity's own position.
  const auto impulse = ParseAs<Interaction::eAction_Impulse>("impulse", "up 2");
  Interaction::eInfo info(crate.Get());
  Vec3 point;
  Vec3 push;
  // Three numbers are drawn even though the text asks for no random direction. The generator is
  // shared, so a different count would shift the later random results.
  const uint32_t draws = Core::g_CurrentRandom->GetCount();
  impulse->Compute(info, *crate, point, push);
  EXPECT_EQ(Core::g_CurrentRandom->GetCount(), draws + 3) << "only the random direction draws";
  EXPECT_NEAR(Difference(point, at).Length(), 0.0f, 1e-4f);
  EXPECT_NEAR(push.x, 0.0f, 1e-6f);
  EXPECT_NEAR(push.y, 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(push.z, 20.0f);

  // The crate was not simulated before this, so the word itself has to start the simulation. The
  // body then holds 20 x 20 / 1000 = 0.4, in units per millisecond times mass.
  impulse->Execute(info);
  ASSERT_TRUE(crate->HasFlag(eGameEntity::FlagSimulated));
  EXPECT_NEAR(crate->GetSimulator()->GetBody().GetLinearImpulse().z, 0.4f, 1e-6f) << "20 m/s x mass to units";

  // The context's direction and position count when given.
  info.SetPosition(Vec3(1, 2, 3));
  info.SetDirection(Vec3(1, 0, 0));
  // "dir" follows the context's direction and is multiplied by the mass, 3 x 10 = 30 along x. "fz"
  // is a plain force component and stays 5. The point now comes from the context's position.
  ParseAs<Interaction::eAction_Impulse>("impulse", "dir 3 fz 5")->Compute(info, *crate, point, push);
  EXPECT_FLOAT_EQ(point.z, 3.0f);
  EXPECT_FLOAT_EQ(push.x, 30.0f);
  EXPECT_FLOAT_EQ(push.z, 5.0f);
}

TEST_F(GameEntityWords, ConstrainVelocityCapsOnlyASimulatedBody) {
  const tRef<eGameEntity> crate = Make(kWordsCrate);
  Interaction::eInfo info(crate.Get());
  const auto cap = Parse("constrain_velocity", "36");
  ASSERT_TRUE(crate->StartSimulation(0, "test"));
  eRigidBody& body = crate->GetSimulator()->GetBody();
  // The length of this velocity is 1, five times the cap of 0.2. Scaling gives (0.12, 0, 0.16),
  // which keeps the ratio of x to z at 0.75.
  body.SetVelocity(Vec3(0.6f, 0.0f, 0.8f));
  cap->Execute(info);
  EXPECT_NEAR(body.GetVelocity().Length(), 0.2f, 1e-6f);
  EXPECT_NEAR(body.GetVelocity().x / body.GetVelocity().z, 0.75f, 1e-5f) << "the direction stays";
  // A speed of 0.1 is below the cap and must not be raised to it.
  body.SetVelocity(Vec3(0.1f, 0.0f, 0.0f));
  cap->Execute(info);
  EXPECT_FLOAT_EQ(body.GetVelocity().x, 0.1f);
  crate->StopSimulation();
  // The body is still reached through the reference taken before the stop. The speed of 1 is far
  // above the cap, so only the missing simulation can explain that it stays.
  body.SetVelocity(Vec3(1.0f, 0.0f, 0.0f));
  cap->Execute(info);
  EXPECT_FLOAT_EQ(body.GetVelocity().x, 1.0f) << "a body at rest is left alone";
}

TEST_F(GameEntityWords, APillarFallsAwayFromTheContextAndStandsUpAgain) {
  const tRef<eGameEntity> pillar = Make(kWordsCrate);
  struct eCase {
    Vec3 from;
    Vec3 axis;  // the expected turn axis, unit length
  };
  // The axis is up crossed with the flat direction away from the context's position. From (-3, -4,
  // 7) that direction is (0.6, 0.8), the height being ignored, and the axis is (-0.8, 0.6, 0).
  // Straight above there is no flat direction, so the fall goes along x, which gives the axis (0,
  // 1, 0).
  for (const eCase& c : {eCase{Vec3(-10, 0, 0), Vec3(0, 1, 0)}, eCase{Vec3(-3, -4, 7), Vec3(-0.8f, 0.6f, 0)},
                         eCase{Vec3(0, 0, 50), Vec3(0, 1, 0)}}) {
    // The previous case left the pillar falling. Stopping it first makes each case begin outside
    // the simulation.
    pillar->StopSimulation();
    Interaction::eInfo info(pillar.Get());
    info.SetPosition(c.from);
    Parse("pillar_fall", "")->Execute(info);
    ASSERT_TRUE(pillar->HasFlag(eGameEntity::FlagSimulated));
    const Vec3 w = pillar->GetSimulator()->GetBody().GetAngularVelocity();
    const float speed = w.Length();
    // The speed is random between 0.24 and 0.44 turns per second, here in radians per millisecond.
    // The lower end can occur, so it gets a small allowance for rounding; the upper end is not
    // reached.
    EXPECT_GE(speed, 0.24f * 2.0f * 3.141593f / 1000.0f - 1e-7f);
    EXPECT_LT(speed, 0.44f * 2.0f * 3.141593f / 1000.0f);
    EXPECT_NEAR(w.x / speed, c.axis.x, 1e-5f);
    EXPECT_NEAR(w.y / speed, c.axis.y, 1e-5f);
    EXPECT_FLOAT_EQ(w.z, 0.0f);
  }

  // Raised: upright, the forward axis kept in the plane, out of simulation.
  pillar->SetFlag(eGameEntity::FlagPillarFallen, true);
  // A leaning pose, still orthonormal: the forward axis points along y and upwards. Flattened and
  // normalised it becomes (0, 1, 0); with the up axis at (0, 0, 1), the side axis must be (-1, 0,
  // 0).
  Mat34& m = pillar->WorldMatrix();
  m.R0 = Vec3(0.0f, 0.6f, 0.8f);
  m.R1 = Vec3(-1.0f, 0.0f, 0.0f);
  m.R2 = Vec3(0.0f, -0.8f, 0.6f);
  Interaction::eInfo info(pillar.Get());
  Parse("pillar_up", "")->Execute(info);
  EXPECT_FALSE(pillar->HasFlag(eGameEntity::FlagPillarFallen));
  EXPECT_FALSE(pillar->HasFlag(eGameEntity::FlagSimulated));
  // Standing up also takes away the ability to simulate, which this crate's definition had given
  // it.
  EXPECT_FALSE(pillar->HasFlag(eGameEntity::FlagSimulationAble));
  const Mat34& up = pillar->GetWorldMatrix();
  EXPECT_NEAR(up.R0.y, 1.0f, 1e-6f);
  EXPECT_NEAR(up.R1.x, -1.0f, 1e-6f);
  EXPECT_NEAR(up.R2.z, 1.0f, 1e-6f);
}

TEST_F(GameEntityWords, ABlastwaveGoesOffAtTheEntityTheContextOrTheBone) {
  const tRef<eGameEntity> tank = Make(R"({game_entity {Skeleton {Bone "hull" {Bone "turret" {Position 0 0 30}}}}})");
  const tRef<eGameEntity> thrower = Make();
  const Vec3 at(100, 50, 0);
  tank->SetPlacement(&at, nullptr, eEntity::PlacePosition);
  tank->NotifyTransform();
  Interaction::eInfo info(tank.Get());
  // The context carries a position in all cases, so the cases without the word "position" also
  // show that it is ignored unless asked for.
  info.SetPosition(Vec3(1, 2, 3));
  struct eCase {
    const char* text;
    Vec3 expected;
  };
  eBone* turret = tank->GetSkeleton()->FindBone(eTag("turret"));
  ASSERT_NE(turret, nullptr);
  Vec3 onTurret;
  // The expected point comes from the bone's own matrix, so it has to be computed after the tank
  // has been placed. The offset counts in the frame of the bone.
  TransformPoint(onTurret, Vec3(0, 0, 2), turret->GetWorldMatrix());
  // A bone that exists wins over "position", and an offset is added in the frame of the chosen
  // place. A bone name that the skeleton lacks falls back to the entity's position without an
  // error.
  for (const eCase& c : {eCase{"c4 10 r0 1 r1 4", at}, eCase{"c4 10 r0 1 offset 0 0 2", Vec3(100, 50, 2)},
                         eCase{"c4 10 r0 1 position", Vec3(1, 2, 3)},
                         eCase{R"(c4 10 r0 1 position bone "turret" offset 0 0 2)", onTurret},
                         eCase{R"(c4 10 r0 1 bone "nothing")", at}}) {
    // The effect list is global. Clearing it for each case makes entry 0 the blast of this case.
    Damage::ClearEffects();
    Scene::CurrentDamageCause().Clear();
    Scene::CurrentDamageCause().who.Set(thrower.Get());
    Scene::CurrentDamageCause().kind = Scene::kDamageBlast;
    Parse("blastwave", c.text)->Execute(info);
    // The cause is cleared before the checks, so the effect passes only if it took its own copy of
    // the kind and the thrower when it was created.
    Scene::CurrentDamageCause().Clear();
    ASSERT_EQ(Damage::Effects().size(), 1u) << c.text;
    const Damage::eEffect& blast = *Damage::Effects()[0];
    EXPECT_NEAR(Difference(blast.position, c.expected).Length(), 0.0f, 1e-4f) << c.text;
    EXPECT_EQ(blast.cause.kind, Scene::kDamageBlast) << "the damage in progress is the cause";
    EXPECT_EQ(blast.cause.who.GetEntity(), thrower.Get());
  }
  Damage::ClearEffects();
}

// --- Fire and burning ---------------------------------------------------------------------------

TEST_F(GameEntityWords, AFireOnAVolumeWithoutRadiusTakesTheTunedSphereRadius) {
  // The formula for a sphere's radius from its volume, 12.566371 being 4 pi, but with the exponent
  // 0.33 and not a third. For 33.5 this gives about 1.986 where the exact cube root gives about
  // 2.000, so replacing it with cbrt changes the radius.
  EXPECT_FLOAT_EQ(Interaction::eAction_Fire::RadiusOfVolume(33.5f), std::pow(3.0f * 33.5f / 12.566371f, 0.33f));
  EXPECT_NE(Interaction::eAction_Fire::RadiusOfVolume(33.5f), std::cbrt(3.0f * 33.5f / 12.566371f));
}

TEST_F(GameEntityWords, BurnAddsPointAndVolumeFiresAndStops) {
  const tRef<eGameEntity> crate = Make(kWordsCrate);
  Interaction::eInfo info(crate.Get());
  Parse("burn", R"(fx "flame" time 10)")->Execute(info);
  // With false, Find only looks and returns null when the entity has no burning part; it does not
  // create one.
  Entity::eBurning* burning = Entity::eBurning::Find(crate.Get(), false);
  ASSERT_NE(burning, nullptr);
  ASSERT_EQ(burning->GetItems().size(), 1u);
  EXPECT_NE(dynamic_cast<Entity::eBurning::eItemPoint*>(burning->GetItems()[0].get()), nullptr);
  EXPECT_EQ(burning->GetBurnEnd(), 1000 + 10000);

  info.SetVolume(crate->GetVolumeSet().Find(eTag("hull")));
  // The context's volume is used, so the new item burns on "hull". "fake" still adds the item but
  // leaves the burn end alone: a real burn of 20 seconds would have moved it from 11000 to 21000.
  Parse("burn", R"(volume fx "flame" time 20 fake)")->Execute(info);
  ASSERT_EQ(burning->GetItems().size(), 2u);
  auto* onVolume = dynamic_cast<Entity::eBurning::eItemVolume*>(burning->GetItems()[1].get());
  ASSERT_NE(onVolume, nullptr);
  EXPECT_EQ(onVolume->GetVolumeName(), eTag("hull"));
  EXPECT_EQ(burning->GetBurnEnd(), 1000 + 10000) << "a fake burn ignites nothing";
  // The context still holds the hull volume, yet the name given in the text decides, and an
  // unknown name does not fall back to the context.
  Parse("burn", R"(fx "flame" volume "nothing")")->Execute(info);
  EXPECT_EQ(burning->GetItems().size(), 2u) << "a volume the entity lacks gets no fire";

  // Both stop words are told apart by this mark: "stop" removes the fires and keeps it,
  // "stop_retry" also clears it.
  burning->SetBurned(true);
  Parse("burn", "stop")->Execute(info);
  EXPECT_TRUE(burning->GetItems().empty());
  EXPECT_TRUE(burning->IsBurned());
  Parse("burn", "stop_retry")->Execute(info);
  EXPECT_FALSE(burning->IsBurned());
}

TEST_F(GameEntityWords, AFireOnANamedVolumeBurnsAtItsCentreWithTheVolumesRadius) {
  const tRef<eGameEntity> crate = Make(kWordsCrate);
  Entity::eVolume* hull = crate->GetVolumeSet().Find(eTag("hull"));
  // The radius is derived from the trace volume, so the check below needs the shape as well as the
  // named volume.
  ASSERT_TRUE(hull && hull->traceVolume);
  Interaction::eInfo info(crate.Get());
  Damage::ClearEffects();
  Parse("fire", R"(volume "nothing")")->Execute(info);
  EXPECT_TRUE(Damage::Effects().empty()) << "a volume the entity lacks: no fire";
  // No radius is given, so it has to be worked out from the volume's measured content. The context
  // has no volume set; the name alone finds it.
  Parse("fire", R"(volume "hull" time 3)")->Execute(info);
  ASSERT_EQ(Damage::Effects().size(), 1u);
  const Damage::eEffect& fire = *Damage::Effects()[0];
  ASSERT_NE(fire.GetDesc(), nullptr);
  EXPECT_FLOAT_EQ(fire.GetDesc()->GetRadius(),
                  Interaction::eAction_Fire::RadiusOfVolume(hull->traceVolume->GetVolume()));
  EXPECT_NEAR(Difference(fire.position, hull->world.T).Length(), 0.0f, 1e-4f);
  Damage::ClearEffects();
}

// --- hide ---------------------------------------------------------------------------------------

TEST_F(GameEntityWords, HideFadesOutInStepsAndRemovesTheEntityOneStepLater) {
  struct eCase {
    float time;
    int32_t step;  // ms
    int32_t drop;  // opacity per step
  };
  // From 255 in drops of 12 the opacity passes 3 after 21 steps and is held at 0 on the 22nd. In
  // drops of 16 it passes 15 after 15 steps and reaches 0 on the 16th.
  for (const eCase& c : {eCase{2.0f, 100, 12}, eCase{1.0f, 62, 16}}) {
    // The case before has moved the clock forward; the first step is expected at 1000 again.
    Core::GetQuantControl().SetTime(1000);
    const tRef<eGameEntity> unit = Make();
    Interaction::eInfo info(unit.Get());
    const auto hide = Parse("hide", std::to_string(c.time));
    hide->Execute(info);
    EXPECT_EQ(unit->GetOpacity(), 255);
    // The fog class changes as soon as the word runs, while the opacity waits for the first
    // delayed call.
    EXPECT_EQ((unit->GetState() & eEntity::StateFogClassMask) >> eEntity::StateFogClassShift, 1u);
    std::vector<int> seen{255};
    int32_t last = RunNextCall(*unit);
    EXPECT_EQ(last, 1000) << "the first step comes at once";
    seen.push_back(unit->GetOpacity());
    // The limit of 40 is above the 22 steps of the longest case, so a fade that never reaches 0
    // ends in a failed comparison and not in an endless loop.
    for (int i = 0; i < 40 && unit->GetOpacity() > 0; ++i) {
      const int32_t at = RunNextCall(*unit);
      EXPECT_NEAR(at - last, c.step, 1) << c.time;
      last = at;
      seen.push_back(unit->GetOpacity());
    }
    std::vector<int> expected;
    // The last step is usually shorter than the drop, so 0 is appended separately and no negative
    // value is expected.
    for (int a = 255; a > 0; a -= c.drop) expected.push_back(a);
    expected.push_back(0);
    EXPECT_EQ(seen, expected) << c.time;
    EXPECT_FALSE(unit->HasState(eEntity::StateRemoved));
    RunNextCall(*unit);
    EXPECT_TRUE(unit->HasState(eEntity::StateRemoved)) << "removed one step after reaching 0";
  }
}

// --- for_each_volume ----------------------------------------------------------------------------

TEST_F(GameEntityWords, ForEachVolumeVisitsTheVolumesNearestFirstAcrossASave) {
  const tRef<eGameEntity> wall = Make(kWordsWall);
  // The two numbers are the pause and its spread in seconds, so the gap between two visits lies
  // between 400 and 600 ms.
  const auto each = Parse("for_each_volume", R"("brick" 0.5 0.1 {note_volume})");
  Interaction::eInfo info(wall.Get());
  // Distances are measured from the hit volume at x = -10: "left" itself is at 0, "near" at 15 and
  // "far" at 40. "roof" has no "brick" tag and is not visited.
  info.SetVolume(wall->GetVolumeSet().Find(eTag("left")));
  each->Execute(info);
  EXPECT_EQ(VolumeVisits(), Strings{"left"}) << "the first at once";

  // A save in between: the queue and its index come back with the state.
  const std::string saved =
      IoTests::Written([&](eSDLWriter& writer) { wall->GetInteractionHandler()->Write(writer); });
  EXPECT_NE(saved.find("volumes_queue"), std::string::npos) << saved;
  // A new entity from the same definition, with no calls of its own. What happens on it afterwards
  // can only come from the saved text.
  const tRef<eGameEntity> loaded = Make(kWordsWall);
  {
    // The handler writes its content without an enclosing block, so braces are put around it for
    // the reader to open and close.
    IoTests::eTextReader reader("{" + saved + "}");
    (*reader).ExpectBlockStart();
    loaded->CreateInteractionHandler()->Read(*reader);
    (*reader).ExpectBlockEnd();
  }
  int32_t last = 1000;
  // Two volumes are left but three calls are needed: "near", "far" and a last one that finds the
  // queue used up and removes it.
  for (int i = 0; i < 3; ++i) {
    const int32_t at = RunNextCall(*loaded);
    EXPECT_GE(at - last, 400);
    EXPECT_LE(at - last, 600);
    last = at;
  }
  EXPECT_EQ(VolumeVisits(), (Strings{"left", "near", "far"}));
  EXPECT_TRUE(loaded->GetInteractionHandler()->GetCalls().empty()) << "done after the last volume";
  // The state is kept per action, with the action's address as the key, so this asks for the queue
  // of this very word.
  EXPECT_EQ(loaded->GetInteractionHandler()->Get(each.get()), nullptr) << "the queue is gone";
}

TEST_F(GameEntityWords, ForEachVolumeWithoutAHitVolumeStartsNearestTheContextPosition) {
  const tRef<eGameEntity> wall = Make(kWordsWall);
  const auto each = Parse("for_each_volume", R"("brick" {note_volume})");
  Interaction::eInfo info(wall.Get());
  // From x = 1000 the distances are 970 to "far", 995 to "near" and 1010 to "left", the reverse of
  // the order along x.
  info.SetPosition(Vec3(1000, 0, 0));
  each->Execute(info);
  for (int i = 0; i < 3; ++i) RunNextCall(*wall);
  EXPECT_EQ(VolumeVisits(), (Strings{"far", "near", "left"}));

  // The queue lost (the state cleared under it): a warning, nothing more.
  const CoreTests::eWarnings warnings;
  Interaction::eInfo fresh(wall.Get());
  // Called directly on a context whose queue has already been used up, which is the situation of a
  // delayed call that finds no data.
  each->ExecuteDelayed(fresh);
  EXPECT_EQ(warnings.Count("ForEachVolume data lost"), 1u);
}

// --- Places -------------------------------------------------------------------------------------

TEST_F(GameEntityWords, LinkWordsRunTheirListsForTheOccupants) {
  // "cargo" stays empty on purpose: it stands for a place that exists but has no occupant.
  const tRef<eGameEntity> car = Make(R"({game_entity {Placer {Place "driver"} {Place "gunner"} {Place "cargo"}}})");
  const tRef<eGameEntity> driver = Make();
  const tRef<eGameEntity> gunner = Make();
  ePlacer& placer = car->GetPlacer();
  ASSERT_TRUE(placer.TakePlace(driver.Get(), placer.FindPlaceIndexByTag(eTag("driver"))));
  ASSERT_TRUE(placer.TakePlace(gunner.Get(), placer.FindPlaceIndexByTag(eTag("gunner"))));
  Interaction::eInfo info(car.Get());
  // The sub-actions run with each occupant as the context's entity, so the tag lands on the driver
  // and the gunner and not on the car.
  Parse("for_each_link", R"({tags add "crew"})")->Execute(info);
  EXPECT_TRUE(driver->GetTags().Contains(eTag("crew")));
  EXPECT_TRUE(gunner->GetTags().Contains(eTag("crew")));
  EXPECT_FALSE(car->GetTags().Contains(eTag("crew")));
  EXPECT_EQ(info.GetEntity(), car.Get()) << "the caller's context stays";

  // The place is found by its tag whatever the case of the letters: "Gunner" matches "gunner".
  Parse("with_linked_entity", R"("Gunner" {tags add "aimer"})")->Execute(info);
  Parse("with_linked_entity", R"("cargo" {tags add "lost"})")->Execute(info);
  // An empty place and an unknown place are both skipped quietly. The list must not run for the
  // car instead, which the missing "lost" tag shows.
  Parse("with_linked_entity", R"("roof" {tags add "lost"})")->Execute(info);
  EXPECT_TRUE(gunner->GetTags().Contains(eTag("aimer")));
  EXPECT_FALSE(driver->GetTags().Contains(eTag("aimer")));
  EXPECT_FALSE(car->GetTags().Contains(eTag("lost")));
}

// --- Switches -----------------------------------------------------------------------------------

TEST_F(GameEntityWords, SwitchWordsSetTheirFlags) {
  const tRef<eGameEntity> crate = Make(kWordsCrate);
  Interaction::eInfo info(crate.Get());
  Parse("explosive", "")->Execute(info);
  EXPECT_TRUE(crate->HasFlag(eGameEntity::FlagExplosive));
  Parse("explosive", "0")->Execute(info);
  EXPECT_FALSE(crate->HasFlag(eGameEntity::FlagExplosive));
  Parse("inactive", "1")->Execute(info);
  EXPECT_TRUE(crate->HasState(eEntity::StateHidden));
  Parse("inactive", "0")->Execute(info);
  EXPECT_FALSE(crate->HasState(eEntity::StateHidden));

  // Needed for both words that follow: "gravity" is checked on the simulator's body, and
  // "physics_work 0" must have a running simulation to stop.
  ASSERT_TRUE(crate->StartSimulation(0, "test"));
  Parse("gravity", "5")->Execute(info);
  // The number is given as a positive strength and applied downwards: 5 x 20 / 1000000 = 0.0001
  // along negative z.
  EXPECT_FLOAT_EQ(crate->GetSimulator()->GetBody().GetGravity().z, -0.0001f);
  Parse("physics_work", "0")->Execute(info);
  EXPECT_FALSE(crate->HasFlag(eGameEntity::FlagSimulated)) << "off stops a running simulation";
  EXPECT_FALSE(crate->HasFlag(eGameEntity::FlagSimulationAble));
  Parse("physics_work", "")->Execute(info);
  EXPECT_TRUE(crate->HasFlag(eGameEntity::FlagSimulationAble));
}

TEST_F(GameEntityWords, SetHeaterTakesTheDamageInProgressOnly) {
  const tRef<eGameEntity> crate = Make(kWordsCrate);
  const tRef<eGameEntity> arsonist = Make();
  Interaction::eInfo info(crate.Get());
  // The damage cause is global, so it is emptied first to make sure that no earlier damage counts
  // as being in progress.
  Scene::CurrentDamageCause().Clear();
  Parse("set_heater", "")->Execute(info);
  EXPECT_EQ(Entity::eBurning::Find(crate.Get(), false), nullptr) << "no damage in progress: nothing";
  Scene::CurrentDamageCause().who.Set(arsonist.Get());
  Scene::CurrentDamageCause().kind = Scene::kDamageBlast;
  // With a cause set, the word creates the burning part that the crate did not have yet. The cause
  // is cleared again before the checks, so the heater must have been stored by then.
  Parse("set_heater", "")->Execute(info);
  Scene::CurrentDamageCause().Clear();
  Entity::eBurning* burning = Entity::eBurning::Find(crate.Get(), false);
  ASSERT_NE(burning, nullptr);
  ASSERT_NE(burning->GetHeater().Get(), nullptr);
  EXPECT_EQ(burning->GetHeater().Get()->GetEntity(), arsonist.Get());
}

// What the statistics were told.
class eWordsStatsRecorder : public Scene::Stats::eProcessor {
 public:
  explicit eWordsStatsRecorder(Strings& seen) : seen_(seen) {}
  // Keeps each event as "kind damageKind", so a whole run can be compared as a list of strings.
  bool Process(const Scene::Stats::eEvent& event) override {
    seen_.push_back(std::to_string(event.kind) + " " + std::to_string(event.damageKind));
    return false;
  }

 private:
  // Only a reference: the list belongs to the test and must outlive the recorder that the
  // collector holds.
  Strings& seen_;
};

TEST_F(GameEntityWords, StatNotifyTellsTheStatisticsOfActorsOnly) {
  Strings seen;
  Scene::GetStatisticsCollector().Clear();
  Scene::GetStatisticsCollector().AddProcessor(std::make_unique<eWordsStatsRecorder>(seen));
  const tRef<eGameEntity> actor = Make("{rules_actor}");
  const tRef<eGameEntity> prop = Make();
  ASSERT_TRUE(actor->GetKind() & eEntity::KindActor);
  // The damage in progress supplies the damage kind for the texts that do not name one themselves.
  Scene::CurrentDamageCause().kind = Scene::kDamageShot;
  for (const char* text : {"die", "break burned", "leave"}) {
    Interaction::eInfo info(actor.Get());
    Parse("stat_notify", text)->Execute(info);
    // The same text is also run for an entity that is not an actor. The list ends with three
    // entries and not six, so those runs must report nothing.
    Interaction::eInfo other(prop.Get());
    Parse("stat_notify", text)->Execute(other);
  }
  Scene::CurrentDamageCause().Clear();
  Scene::GetStatisticsCollector().Clear();
  // "die" and "break" both arrive as event 3 and "leave" as event 5. The second number is 1 from
  // the damage in progress, except where "burned" replaces it with 5.
  EXPECT_EQ(seen, (Strings{"3 1", "3 5", "5 1"}));
}

// --- explode_inventory --------------------------------------------------------------------------

TEST_F(GameEntityWords, TheExplosionRadiusGrowsWithinTheEntryThatHoldsTheEnergy) {
  const auto explode = ParseAs<Interaction::eAction_ExplodeInventory>(
      "explode_inventory", R"({10 "Effects\Small" 40} {50 "effects/big" 100})");
  ASSERT_EQ(explode->entries.size(), 2u);
  // Descriptions are normalised while reading: lower case, and a backslash becomes a slash.
  EXPECT_EQ(explode->entries[0].description, "effects/small");
  struct eCase {
    float energy;
    int entry;  // -1: none
    float radius;
  };
  // The first entry whose amount is at least the energy is taken, so exactly 10 still belongs to
  // entry 0. The radius starts from the previous entry's and adds the difference times energy /
  // amount: 5 gives 40 x 5 / 10 = 20 and 30 gives 40 + 60 x 30 / 50 = 76. The share is of the
  // whole amount, not of the part above 10. Above the last amount there is no entry.
  for (const eCase& c : {eCase{5, 0, 20}, eCase{10, 0, 40}, eCase{30, 1, 76}, eCase{50, 1, 100}, eCase{60, -1, 0}}) {
    float radius = -1.0f;
    const auto* entry = explode->Lookup(c.energy, radius);
    if (c.entry < 0) {
      EXPECT_EQ(entry, nullptr) << c.energy;
      continue;
    }
    ASSERT_EQ(entry, &explode->entries[static_cast<size_t>(c.entry)]) << c.energy;
    EXPECT_FLOAT_EQ(radius, c.radius) << c.energy;
  }

  // No explosives carried: nothing goes off and nothing is spawned.
  const tRef<eGameEntity> crate = Make(kWordsCrate);
  Interaction::eInfo info(crate.Get());
  const size_t spawned = spawned_.size();
  explode->Execute(info);
  EXPECT_EQ(spawned_.size(), spawned);
}

// A main inventory box that only lists its items (owned).
class eWordsListBox : public Inventory::eBox {
 public:
  explicit eWordsListBox(eGameEntity* owner) : owner_(owner) {}
  // The box deletes the items that Add created.
  ~eWordsListBox() override {
    for (Inventory::eItem* item : items_) delete item;
  }
  // The box holds owning raw pointers, so a copy would delete the same items a second time.
  eWordsListBox(const eWordsListBox&) = delete;
  eWordsListBox& operator=(const eWordsListBox&) = delete;

  void Add(const eStuff* stuff, int32_t amount) { items_.push_back(new Inventory::eItem({stuff, amount})); }

  eGameEntity* GetOwner() const override { return owner_; }
  int32_t GetWidth() const override { return 4; }
  int32_t GetHeight() const override { return 4; }
  const std::vector<Inventory::eItem*>& GetItems() const override { return items_; }
  // The grid side of the interface is inert: nothing is found, fits or is taken, and PutAt hands
  // the item straight back as not placed. Code under test that needs more than GetItems and
  // GetOwner needs a fuller box.
  Inventory::eItem* GetItemAt(Inventory::eCell) const override { return nullptr; }
  int32_t CountFitAt(const Inventory::eItem&, Inventory::eCell) const override { return 0; }
  int32_t FindPlace(const Inventory::eItem&, Inventory::eCell&) const override { return 0; }
  Inventory::eItem* PutAt(Inventory::eItem* item, Inventory::eCell, int32_t) override { return item; }
  Inventory::eItem* Take(Inventory::eCell, int32_t) override { return nullptr; }
  void Remove(Inventory::eItem*) override {}
  void LinkItem(Inventory::eItem*, bool) override {}
  void ReserveFor(const void*, const std::type_info&, const Inventory::eItem&, Inventory::eCell) override {}
  void ReserveAt(const void*, const std::type_info&, Inventory::eCell) override {}
  void UnreserveAt(const void*, const std::type_info&, Inventory::eCell) override {}

 private:
  eGameEntity* owner_;
  std::vector<Inventory::eItem*> items_;
};

TEST_F(GameEntityWords, TheCarriedExplosivesGoOffAsOneBlastAndSpawnTheEntrysEffect) {
  // The definitions have to be written before Describe and Stuff::Init, and the stuff can only be
  // looked up after these. The two effect entities need files too, because the word spawns them by
  // name.
  Write("set/stuff/dummy_checker", "{item}");
  Write("set/stuff/grenade", R"({item {Tag "grenade"} {Damage blastwave {energy 40} {area 2 10}}})");
  Write("set/stuff/mine", R"({item {Tag "mine"} {Damage fire {radius 1} {time 5}}})");
  Write("entity/effects/big_boom.def", "{game_entity}");
  Write("entity/shockwave.def", "{game_entity}");
  Describe();
  Stuff::Init();
  eTags grenadeTags;
  grenadeTags.FromString("grenade", ' ');
  eTags mineTags;
  mineTags.FromString("mine", ' ');
  const eStuff* grenade = Stuff::Find(grenadeTags);
  const eStuff* mine = Stuff::Find(mineTags);
  ASSERT_TRUE(grenade && mine);

  const tRef<eGameEntity> truck = Make();
  const Vec3 at(30, 40, 0);
  truck->SetPlacement(&at, nullptr, eEntity::PlacePosition);
  truck->NotifyTransform();
  eWordsListBox box(truck.Get());
  // The sum counts the blast energy of each piece: 2 x 40 for the first stack, 1 x 40 for the
  // amount -1 and nothing for the five mines, together 120.
  box.Add(grenade, 2);
  box.Add(grenade, -1);  // counts as one
  box.Add(mine, 5);      // no blast wave: nothing
  // The callback refers to the local truck and box, so it must be taken out again before they go
  // out of scope.
  Inventory::SetLookup({[&](const eGameEntity* entity) -> Inventory::eBox* {
                          return entity == truck.Get() ? &box : nullptr;
                        },
                        {}});
  EXPECT_FLOAT_EQ(Interaction::eAction_ExplodeInventory::ExplosiveAmount(*truck), 120.0f);

  // The limit of 200 is above any energy this load can give, and 10 is below it, so the second
  // entry is always the one chosen.
  const auto explode = ParseAs<Interaction::eAction_ExplodeInventory>(
      "explode_inventory", R"({10 "small" 40} {200 "Big_Boom" 100})");
  Damage::ClearEffects();
  // A copy of the generator, taken before the word runs, yields the same next number without using
  // up the real one. This relies on the energy being the first draw that Execute makes.
  eRandom replay = *Core::g_CurrentRandom;
  // The blast uses a random share of the carried energy, from 0.4 up to about 0.9. With 120
  // carried that is 48 to about 108.
  const float energy = (0.4f + 0.49999997f * static_cast<float>(replay.Next()) * (1.0f / 16777216.0f)) * 120.0f;
  Interaction::eInfo info(truck.Get());
  explode->Execute(info);
  // Reset before the checks, since a failed ASSERT leaves the test at once and would keep a
  // callback to objects that no longer exist.
  Inventory::SetLookup({});
  ASSERT_EQ(Damage::Effects().size(), 1u);
  const auto& blast = static_cast<const Damage::eEffectDescBlastwave&>(*Damage::Effects()[0]->GetDesc());
  EXPECT_FLOAT_EQ(blast.energy, energy);
  // The same rule as in Lookup, with 200 as the amount: an energy of 100 would give 40 + 60 x 100
  // / 200 = 70, and the inner radius is half of that.
  EXPECT_FLOAT_EQ(blast.r1, 40.0f + 60.0f * energy / 200.0f);
  EXPECT_FLOAT_EQ(blast.r0, blast.r1 * 0.5f);
  EXPECT_NEAR(Difference(Damage::Effects()[0]->position, at).Length(), 0.0f, 1e-4f);
  Damage::ClearEffects();
  Strings names;
  for (const tRef<eEntity>& entity : spawned_) names.push_back(entity->GetDescName());
  // The order counts: the entry's own effect is spawned first, then the shockwave, which the table
  // does not mention.
  EXPECT_EQ(names, (Strings{"big_boom", "shockwave"}));
  Stuff::Deinit();
}

}  // namespace
