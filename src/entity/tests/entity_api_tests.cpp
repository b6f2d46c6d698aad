// The entity API: views acted on by name, impulses and the quarter-turn
// limit, and what makes an actor a wreck.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/class_registry.h"
#include "entity/entity_api.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/linker.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/body_simulator.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "view/decal/decal_view.h"
#include "view/services.h"
#include "view/view.h"

namespace {

using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;

// A view that keeps the commands it was given.
class eCommandedView : public eView {
 public:
  // The base is not called, so a command leaves its number in the list and no flag on the view.
  // FlagHidden can then only come from the code under test.
  uint32_t SetActive(uint32_t command) override {
    commands.push_back(command);
    return 0;
  }
  std::vector<uint32_t> commands;
};

class EntityApi : public testing::Test {
 protected:
  // Parses a prototype and returns a live copy of it. The prototype is kept in the fixture, so it
  // outlives the copies that a test holds in locals.
  tRef<eGameEntity> Entity(const std::string& keys) {
    prototypes_.push_back(ParseGameEntity("{game_entity " + keys + "}"));
    return GameCopyOf(*prototypes_.back());
  }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  std::vector<tRef<eGameEntity>> prototypes_;
};

// --- Views ----------------------------------------------------------------------------------

class ProcessViews : public EntityApi {
 protected:
  // A model: hull > turret > gun, with a "smoke" and a "lamp" view on the
  // turret, a "smoke" view on the gun and one on the hull.
  void SetUp() override {
    entity_ = Entity(R"({Skeleton {Bone "hull" {Bone "turret" {Bone "gun"}}}})");
    Hang("hull", "smoke");
    Hang("turret", "smoke");
    Hang("turret", "lamp");
    Hang("gun", "smoke");
  }
  // The bone's view list keeps the view alive once the local reference ends; the map holds plain
  // pointers, valid as long as entity_ keeps its model. Keys read "bone/name", as two views may
  // share a name.
  void Hang(const char* bone, const char* name) {
    eBone* target = entity_->GetSkeleton()->FindBone(eTag(bone));
    ASSERT_NE(target, nullptr) << bone;
    tRef<eCommandedView> view(new eCommandedView(), kAdoptRef);
    view->SetName(eTag(name));
    target->GetViews().push_back(ViewEntry{tRef<eView>(view.Get())});
    views_[std::string(bone) + "/" + name] = view.Get();
  }
  // The views that were given a command or have the hidden bit.
  std::set<std::string> Touched() const {
    // Commands add up until a test clears them, so an earlier action still shows here unless its
    // list was emptied.
    std::set<std::string> touched;
    for (const auto& [name, view] : views_) {
      if (!view->commands.empty() || view->HasFlag(eView::FlagHidden)) touched.insert(name);
    }
    return touched;
  }

  tRef<eGameEntity> entity_;
  std::map<std::string, eCommandedView*> views_;
};

// Action 0 on "smoke" below the turret takes in the turret itself and the gun, but neither the
// hull's smoke nor the lamp. Both matching views get command 1 | 4, that is 5.
TEST_F(ProcessViews, ActionsOnNamedViewsOfASubtree) {
  Entity::ProcessView(*entity_, 0, eTag("smoke"), eTag("turret"));
  EXPECT_EQ(Touched(), (std::set<std::string>{"turret/smoke", "gun/smoke"}));
  EXPECT_EQ(views_["gun/smoke"]->commands, std::vector<uint32_t>{1u | 4u});

  struct eCase {
    int32_t action;
    uint32_t command;  // 0: none
    bool hidden;
  };
  // The order counts: action 4 sets the hidden bit and action 3, run last, clears it, both without
  // a command. Run before 4, action 3 would have nothing to undo and prove nothing.
  for (const eCase c : {eCase{1, 2u | 4u, false}, eCase{2, 2u, false}, eCase{4, 0, true}, eCase{3, 0, false}}) {
    eCommandedView& lamp = *views_["turret/lamp"];
    // Each case must see its own command alone, so that an action which sends none leaves the list
    // empty.
    lamp.commands.clear();
    Entity::ProcessView(*entity_, c.action, eTag("lamp"), eTag());
    EXPECT_EQ(lamp.commands, c.command ? std::vector<uint32_t>{c.command} : std::vector<uint32_t>{}) << c.action;
    EXPECT_EQ(lamp.HasFlag(eView::FlagHidden), c.hidden) << c.action;
  }
}

// An empty view name matches each view and an empty bone name stands for the whole model, so
// hiding touches all four. No command is sent on the way, which is why showing them again leaves
// nothing touched.
TEST_F(ProcessViews, EmptyNamesMeanEveryViewAndWarningsChangeNothing) {
  // Reached through the views' own call, as an effect on a spawned entity does.
  View::EntityCalls().processView(entity_.Get(), 4, eTag(), eTag());
  EXPECT_EQ(Touched().size(), 4u);
  Entity::ProcessView(*entity_, 3, eTag(), eTag());
  EXPECT_TRUE(Touched().empty());

  CoreTests::eWarnings warnings;
  // Both calls are aimed at all views, so a missing bone must not fall back to the whole model,
  // and an unknown action must not reach any view.
  Entity::ProcessView(*entity_, 0, eTag(), eTag("wheel"));
  Entity::ProcessView(*entity_, 7, eTag(), eTag());
  EXPECT_TRUE(Touched().empty());
  EXPECT_EQ(warnings.Count("bone wheel not present in entity test"), 1u);
  EXPECT_EQ(warnings.Count("Unimplemented ProcessView() action = 7"), 1u);
}

// The call returns the bone's flags after the change, or 0 when there is no such bone. The gun is
// never named: it loses and regains FlagEnabled through its parent, while the hull above the
// turret keeps its own.
TEST_F(ProcessViews, ABoneShownOrHiddenWithItsSubtree) {
  eBone* turret = entity_->GetSkeleton()->FindBone(eTag("turret"));
  eBone* gun = entity_->GetSkeleton()->FindBone(eTag("gun"));
  EXPECT_EQ(Entity::SetBoneVisible(*entity_, eTag("wheel"), false), 0);
  const uint16_t hidden = Entity::SetBoneVisible(*entity_, eTag("turret"), false);
  EXPECT_EQ(hidden, turret->GetFlags());
  EXPECT_EQ(hidden & (eBone::FlagVisible | eBone::FlagEnabled), 0);
  EXPECT_FALSE(gun->HasFlag(eBone::FlagEnabled));
  EXPECT_TRUE(entity_->GetSkeleton()->FindBone(eTag("hull"))->HasFlag(eBone::FlagEnabled));
  const uint16_t shown = Entity::SetBoneVisible(*entity_, eTag("turret"), true);
  EXPECT_EQ(shown & (eBone::FlagVisible | eBone::FlagEnabled), eBone::FlagVisible | eBone::FlagEnabled);
  EXPECT_TRUE(gun->HasFlag(eBone::FlagEnabled));
}

// --- Impulses -------------------------------------------------------------------------------

class Impulses : public EntityApi {
 protected:
  // The turn limit is an angle per quant, so the step must be fixed for the expected numbers to
  // hold.
  void SetUp() override { Core::GetQuantControl().SetQuantStep(50); }

  // A simulated crate of a 40-unit box, its centre of mass 20 up.
  tRef<eGameEntity> Crate() {
    tRef<eGameEntity> crate = Entity(R"({Skeleton {Bone "hull"}} {Simulation {Able}} )"
                                     R"({Volume "hull" {Bone "hull"} {Box 40 40 40}})");
    const Vec3 at(0, 0, 20);
    // NotifyTransform() follows the placement so that the entity's dependents take up the new
    // position before a simulation starts from it.
    crate->SetPlacement(&at, nullptr, eEntity::PlacePosition);
    crate->NotifyTransform();
    return crate;
  }
  static eRigidBody& Body(eGameEntity& entity) { return entity.GetSimulator()->GetBody(); }
  // A quarter turn a quant of 50 ms, in radians per millisecond.
  static double QuarterTurn() { return 0.25 * 2.0 * std::numbers::pi / 1000.0 / 0.05; }
  // The largest component by size, not the vector's length. The limit is checked against this
  // number.
  static double Largest(const Vec3& v) {
    return std::max({std::fabs(double{v.x}), std::fabs(double{v.y}), std::fabs(double{v.z})});
  }

  // Built before SetUp() changes the step, so it sees the state from before the test.
  CoreTests::eQuantControlState quantControl_;
};

TEST_F(Impulses, ThroughTheCentreWholeAndOffCentreHeldToAQuarterTurn) {
  const tRef<eGameEntity> crate = Crate();
  // This first impulse also starts the simulation; there is no body to ask for until it has been
  // applied. It goes through the centre of mass, so it adds no turn.
  ASSERT_TRUE(Entity::ApplyImpulse(*crate, Vec3(0, 0, 20), Vec3(0, 0, 10)));
  ASSERT_TRUE(crate->HasFlag(eGameEntity::FlagSimulated));
  eRigidBody& body = Body(*crate);
  const Vec3 centre = body.GetPosition();
  const Vec3 moments = body.GetInertia();
  // Dividing the largest turning component by the smallest moment can only overestimate the speed
  // about an axis, so a turn that passes this check is within the limit about each of them.
  const double smallest = std::min({moments.x, moments.y, moments.z});
  EXPECT_NEAR(body.GetLinearImpulse().z, 0.2f, 1e-6f);  // 10 m/s to units per ms

  struct eCase {
    Vec3 arm;  // from the centre of mass
    Vec3 impulse;
  };
  // A zero arm gives no turn at all, the tiny impulse stays below the limit, and the large ones
  // are there to go beyond it. For the third, 1e6 * 0.02 = 20000 at an arm of 20 along y gives a
  // turn of -400000 about z.
  for (const eCase c : {eCase{Vec3::Zero, Vec3(300, -200, 50)}, eCase{Vec3(0, 20, 0), Vec3(0.001f, 0, 0)},
                        eCase{Vec3(0, 20, 0), Vec3(1e6f, 0, 0)}, eCase{Vec3(15, -10, 5), Vec3(2e5f, 4e5f, -1e5f)}}) {
    // Nothing resets the body between cases and its impulses add up, so each case is judged by the
    // difference it makes.
    const Vec3 linearBefore = body.GetLinearImpulse();
    const Vec3 angularBefore = body.GetAngularImpulse();
    const Vec3 point(centre.x + c.arm.x, centre.y + c.arm.y, centre.z + c.arm.z);
    ASSERT_TRUE(Entity::ApplyImpulse(*crate, point, c.impulse));
    const Vec3 linear = Difference(body.GetLinearImpulse(), linearBefore);
    const Vec3 angular = Difference(body.GetAngularImpulse(), angularBefore);
    // The whole impulse always moves the body.
    EXPECT_NEAR(linear.x, c.impulse.x * 0.02f, std::fabs(c.impulse.x) * 1e-5f + 1e-6f);
    EXPECT_NEAR(linear.y, c.impulse.y * 0.02f, std::fabs(c.impulse.y) * 1e-5f + 1e-6f);
    // The turn: whole when it stays within a quarter turn a quant, else cut
    // to exactly that.
    const Vec3 full = CrossProduct(c.arm, Vec3(c.impulse.x * 0.02f, c.impulse.y * 0.02f, c.impulse.z * 0.02f));
    // The same estimate that decides the cut: the uncut turn over the smallest moment, in radians
    // per millisecond.
    const double predicted = Largest(full) / smallest;
    if (predicted <= QuarterTurn()) {
      EXPECT_NEAR(angular.x, full.x, Largest(full) * 1e-4 + 1e-9);
      EXPECT_NEAR(angular.z, full.z, Largest(full) * 1e-4 + 1e-9);
    } else {
      // The cut scales the whole vector down, so its size lands on the limit while the ratios
      // between the components stay as they were.
      EXPECT_NEAR(Largest(angular) / smallest, QuarterTurn(), QuarterTurn() * 1e-4);
      // Still about the same axis.
      EXPECT_NEAR(angular.x / Largest(angular), full.x / Largest(full), 1e-4);
      EXPECT_NEAR(angular.y / Largest(angular), full.y / Largest(full), 1e-4);
    }
  }
}

// A refusal must leave no simulator behind. A point at the origin is merely reported on the debug
// console, and the impulse is still applied.
TEST_F(Impulses, RefusalsZeroPointsAndBodiesTooThinToTurn) {
  const tRef<eGameEntity> held = Crate();
  held->SetFlag(eGameEntity::FlagSimulationAble, false);
  EXPECT_FALSE(Entity::ApplyImpulse(*held, Vec3(0, 0, 20), Vec3(0, 0, 10)));
  EXPECT_EQ(held->GetSimulator(), nullptr);

  const tRef<eGameEntity> crate = Crate();
  {
    CoreTests::eConsoleLines debug({"con_debugs"});
    ASSERT_TRUE(Entity::ApplyImpulse(*crate, Vec3::Zero, Vec3(0, 0, 1)));
    EXPECT_EQ(debug.Count("impulse point for test"), 1u);
    EXPECT_EQ(debug.Count("is zero"), 1u);
  }

  eRigidBody& body = Body(*crate);
  // One tiny moment, about y, is enough to drop the turn. The impulse below would give 5 * 0.02 *
  // 30 = 3 about z, whose moment is a harmless 1, yet nothing is added, while the push along x
  // stays finite.
  ASSERT_TRUE(body.SetMassProperties(body.GetGravity(), Vec3(1.0f, 1e-7f, 1.0f), body.GetMass()));
  const Vec3 angularBefore = body.GetAngularImpulse();
  ASSERT_TRUE(Entity::ApplyImpulse(*crate, Vec3(0, 30, 20), Vec3(5, 0, 0)));
  const Vec3 angular = Difference(body.GetAngularImpulse(), angularBefore);
  EXPECT_EQ(Largest(angular), 0.0);
  EXPECT_TRUE(std::isfinite(body.GetLinearImpulse().x));
}

// --- Falling down ----------------------------------------------------------------------------

// A game entity of the given kind bits that says whether it is linked.
class eFallingTestEntity : public eGameEntity {
 public:
  // Answers from a plain member, so a test can make the entity count as linked without building a
  // link. Become() opens up SetKind() in the same way.
  bool IsLinked() const override { return linked; }
  void Become(uint8_t kind) { SetKind(kind); }
  bool linked = false;
};
tRef<eEntity> CreateFallingTestEntity() { return tRef<eEntity>(new eFallingTestEntity(), kAdoptRef); }
// Runs during static initialisation, so the name can already be used in descriptions when the
// tests parse them.
const Entity::eClassRegistration g_fallingTestEntityClass("falling_test_entity", &CreateFallingTestEntity);

TEST_F(Impulses, FalldownSpinsAPropAndLeavesWhatMayNotFall) {
  const CoreTests::eRandomState random;
  bool refused = false;
  bool steady = false;
  std::vector<std::string> raised;
  // The three calls answer from locals captured by reference: changing a local later changes the
  // answer without binding again.
  Entity::ActorCalls().refusesFalldown.Bind([&refused](const eGameEntity*) { return refused; });
  Entity::HumanCalls().isStateSteady.Bind([&steady](const eGameEntity*) { return steady; });
  Entity::InteractionCalls().raise.Bind(
      [&raised](eGameEntity*, const eTag& event) { raised.push_back(event.GetText()); });
  // Parses a fresh entity and uses it directly instead of copying it. It starts as a prototype, so
  // that state is taken off to make it count as live. The cast holds because the text names the
  // class registered above.
  auto make = [this](uint8_t kind) {
    tRef<eGameEntity> made = ParseGameEntity(R"({falling_test_entity {Skeleton {Bone "hull"}} {Simulation {Able}} )"
                                             R"({Volume "hull" {Bone "hull"} {Box 40 40 40}}})");
    static_cast<eFallingTestEntity&>(*made).Become(kind);
    made->SetState(eEntity::StatePrototype, false);
    prototypes_.push_back(made);
    return made;
  };
  // The kinds are nested sets of bits: a human is also an actor, and an actor is also a game
  // entity.
  constexpr uint8_t kGame = eEntity::KindGameEntity;
  constexpr uint8_t kActor = kGame | eEntity::KindActor;
  constexpr uint8_t kHuman = kActor | eEntity::KindHuman;

  // A prop: a spin about a horizontal axis from three draws.
  const tRef<eGameEntity> prop = make(kGame);
  Core::g_GameRandom.SetSeed(99);
  Core::g_CurrentRandom = &Core::g_GameRandom;
  // The count is read after seeding, so that the difference covers just what Falldown() and the
  // start of the simulation draw.
  const uint32_t drawsBefore = Core::g_GameRandom.GetCount();
  Entity::Falldown(*prop);
  ASSERT_TRUE(prop->HasFlag(eGameEntity::FlagSimulated));
  // The last three draws made: x, y and the speed (starting the simulation
  // may draw before).
  const uint32_t draws = Core::g_GameRandom.GetCount() - drawsBefore;
  ASSERT_GE(draws, 3u);
  eRandom reference;
  reference.SetSeed(99);
  // Moves the reference to where the last three draws began. Had five been made, two would be
  // skipped here.
  for (uint32_t skipped = 0; skipped < draws - 3; ++skipped) reference.Next();
  // A 24-bit draw becomes a number from -1 up to but not including 1: 0 gives -1 and 8388608 gives
  // 0. The speed runs from 0 to just under 30 degrees a second, in radians per millisecond at most
  // about 0.00052.
  const double x = reference.Next() / 16777216.0 * 2.0 - 1.0;
  const double y = reference.Next() / 16777216.0 * 2.0 - 1.0;
  const double speed = reference.Next() / 16777216.0 * 30.0 * std::numbers::pi / 180.0 / 1000.0;
  const Vec3 spin = Body(*prop).GetAngularVelocity();
  // The draws for x and y give a direction only. Dividing by their length leaves the speed to the
  // third draw, and z stays 0 because the axis is horizontal.
  EXPECT_NEAR(spin.x, x / std::hypot(x, y) * speed, 1e-9);
  EXPECT_NEAR(spin.y, y / std::hypot(x, y) * speed, 1e-9);
  EXPECT_EQ(spin.z, 0.0f);

  // Simulated already: its spin stays.
  Body(*prop).SetAngularVelocity(Vec3(0, 0, 0.25f));
  Entity::Falldown(*prop);
  EXPECT_EQ(Body(*prop).GetAngularVelocity().z, 0.25f);

  const tRef<eGameEntity> linked = make(kGame);
  static_cast<eFallingTestEntity&>(*linked).linked = true;
  Entity::Falldown(*linked);
  EXPECT_FALSE(linked->HasFlag(eGameEntity::FlagSimulated));

  // The same tank is tried twice: the refusal is asked for at each call and leaves no mark that
  // would stop a later fall.
  const tRef<eGameEntity> tank = make(kActor);
  refused = true;
  Entity::Falldown(*tank);
  EXPECT_FALSE(tank->HasFlag(eGameEntity::FlagSimulated));
  refused = false;
  Entity::Falldown(*tank);
  EXPECT_TRUE(tank->HasFlag(eGameEntity::FlagSimulated));

  // A human never starts a simulation: it raises "falldown" or keeps its
  // footing.
  const tRef<eGameEntity> soldier = make(kHuman);
  // The first call finds the soldier unsteady and raises the event; the second finds it steady and
  // does nothing. So one entry is expected for two calls.
  Entity::Falldown(*soldier);
  steady = true;
  Entity::Falldown(*soldier);
  EXPECT_EQ(raised, std::vector<std::string>{"falldown"});
  EXPECT_FALSE(soldier->HasFlag(eGameEntity::FlagSimulated));

  // The bound functions refer to locals of this test, so nothing may call them once it has
  // returned.
  Entity::ActorCalls().refusesFalldown.Unbind();
  Entity::HumanCalls().isStateSteady.Unbind();
  Entity::InteractionCalls().raise.Unbind();
}

TEST_F(EntityApi, IsLinkedToLooksUpBothWays) {
  const tRef<eGameEntity> tank = Entity(R"({Skeleton {Bone "hull"}})");
  const tRef<eGameEntity> gun = Entity(R"({Skeleton {Bone "hull"}})");
  const tRef<eGameEntity> shell = Entity(R"({Skeleton {Bone "hull"}})");
  const tRef<eGameEntity> other = Entity(R"({Skeleton {Bone "hull"}})");
  // The link is set on the part that is attached and names what it hangs on: the shell is held by
  // the gun, and the gun is hitched to the tank.
  gun->CreateLinker().SetLink(tank.Get(), Entity::eLinker::LinkHitched);
  shell->CreateLinker().SetLink(gun.Get(), Entity::eLinker::LinkHeld);
  const struct {
    const eEntity* a;
    const eEntity* b;
    bool linked;
  } cases[] = {
      {tank.Get(), gun.Get(), true},   {gun.Get(), tank.Get(), true},   {shell.Get(), tank.Get(), true},
      {tank.Get(), shell.Get(), true}, {other.Get(), gun.Get(), false}, {tank.Get(), tank.Get(), false},
      {nullptr, tank.Get(), false},    {shell.Get(), nullptr, false},
  };
  // The shell and the tank count as linked through the gun, in either order of the arguments. An
  // entity is not linked to itself, and a null on either side gives false.
  for (const auto& c : cases) EXPECT_EQ(Entity::IsLinkedTo(c.a, c.b), c.linked);
  // Undone from the far end of the chain while all the entities are still alive.
  shell->GetLinker().SetLink(nullptr, Entity::eLinker::LinkNone);
  gun->GetLinker().SetLink(nullptr, Entity::eLinker::LinkNone);
}

// --- Swapping the model ----------------------------------------------------------------------

class SwappedSkeleton : public EntityTests::DescriptionTest {
 protected:
  // The base sets up first, then the files are written, then Describe() runs, since it needs the
  // files in place. The crate has no volume and the wreck has one, so a swap shows in the volume
  // count as well as in the bones.
  void SetUp() override {
    DescriptionTest::SetUp();
    Write("entity/crate.def", R"({game_entity {Skeleton {Bone "lid"}}})");
    Write("entity/wreck.def", R"({game_entity {Skeleton {Bone "hull" {Bone "hatch"}}} )"
                              R"({Volume "hull" {Bone "hull"} {Box 10 10 10}}})");
    Describe();
  }
  EntityTests::eGameServices services_;
};

TEST_F(SwappedSkeleton, AnUnknownDescriptionLeavesTheEntityAndAKnownOneGivesItsModelAndVolumes) {
  const tRef<eEntity> spawned = Entity::eSpawn().SetName("crate").SetCreateOnly().Spawn();
  auto* crate = dynamic_cast<eGameEntity*>(spawned.Get());
  ASSERT_NE(crate, nullptr);
  const Vec3 at(30, 40, 0);
  crate->SetPlacement(&at, nullptr, eEntity::PlacePosition);
  eSkeleton* before = crate->GetSkeleton();

  CoreTests::eWarnings warnings;
  // An unknown name must be found out before anything is taken away: the entity still has the very
  // same skeleton object, not an equal one.
  EXPECT_FALSE(Entity::SetSkeleton(*crate, "nowhere", false));
  EXPECT_EQ(warnings.Count("SetSkeleton() failed: entity 'nowhere'"), 1u);
  EXPECT_EQ(crate->GetSkeleton(), before);
  EXPECT_NE(crate->GetSkeleton()->FindBone(eTag("lid")), nullptr);
  EXPECT_EQ(crate->GetVolumeSet().Size(), 0u);

  ASSERT_TRUE(Entity::SetSkeleton(*crate, "wreck", false));
  EXPECT_EQ(crate->GetSkeleton()->FindBone(eTag("lid")), nullptr);
  EXPECT_NE(crate->GetSkeleton()->FindBone(eTag("hatch")), nullptr);
  // The new model must point back to the crate, not to the prototype it came from, and the
  // position given before the swap must survive it.
  EXPECT_EQ(crate->GetSkeleton()->GetOwner(), crate);
  EXPECT_EQ(crate->GetVolumeSet().Size(), 1u);
  EXPECT_EQ(crate->GetPosition().x, 30.0f);
  // The prototype's model is not the one the entity got.
  EXPECT_NE(crate->GetSkeleton(), Entity::Raw::GetPrototype("wreck")->GetSkeleton());
}

// A view of a chosen kind that copies as itself.
class eKindView : public eView {
 public:
  explicit eKindView(int kind = KindBase) : kind_(kind) {}
  int GetKind() const override { return kind_; }
  // Hands the kind on. With the default argument a copy would report KindBase, and the test below
  // could not tell which views were copied.
  tRef<eResource> New() const override { return tRef<eResource>(new eKindView(kind_), kAdoptRef); }

 private:
  int kind_;
};

TEST_F(SwappedSkeleton, AttachingViewsCopiesTheDrawnKindsOfTheWholeModelOntoTheBone) {
  // The views are hung on the prototype's own model, which is what attaching reads from. Of the
  // four hung here, only the light and the sprite are expected on the crate; the decal pool is
  // left out just as the base kind is.
  eBone* model = Entity::Raw::GetPrototype("wreck")->GetSkeleton();
  ASSERT_NE(model, nullptr);
  auto hang = [](eBone* bone, int kind) {
    tRef<eKindView> view(new eKindView(kind), kAdoptRef);
    bone->GetViews().push_back(ViewEntry{tRef<eView>(view.Get())});
  };
  eBone* hatch = model->FindBone(eTag("hatch"));
  hang(model->FindBone(eTag("hull")), eView::KindLight);
  hang(hatch, eView::KindSprite);
  hang(hatch, eView::KindBase);  // not one of the drawn kinds
  hang(hatch, eView::KindMeshDecalPool);

  const tRef<eEntity> crate = Entity::eSpawn().SetName("crate").SetCreateOnly().Spawn();
  ASSERT_TRUE(crate);
  // An empty result stands for both failures, a bone the crate lacks and an unknown description,
  // and neither may leave a view on the lid.
  EXPECT_TRUE(Entity::AttachViewToBone(*crate, "wreck", eTag("fx"), eTag("hatch")).IsEmpty());  // no such bone
  EXPECT_TRUE(Entity::AttachViewToBone(*crate, "nowhere", eTag("fx"), eTag("lid")).IsEmpty());
  eBone* lid = crate->GetSkeleton()->FindBone(eTag("lid"));
  ASSERT_NE(lid, nullptr);
  EXPECT_TRUE(lid->GetViews().empty());

  // Through the views' call: named after the description.
  View::EntityCalls().attachViewToBone(crate.Get(), "wreck", eTag("lid"));
  ASSERT_EQ(lid->GetViews().size(), 2u);
  std::vector<int> kinds;
  for (const ViewEntry& entry : lid->GetViews()) {
    kinds.push_back(entry.view->GetKind());
    EXPECT_EQ(entry.view->GetName(), eTag("wreck"));
    EXPECT_EQ(entry.view->GetOwner(), lid);
  }
  EXPECT_EQ(kinds, (std::vector<int>{eView::KindLight, eView::KindSprite}));  // depth first
  // The lid owns a copy; sharing the prototype's view would tie the crate to the views of each
  // other user of that model.
  EXPECT_NE(lid->GetViews()[0].view.Get(), model->FindBone(eTag("hull"))->GetViews()[0].view.Get());
}

// --- Wrecks ---------------------------------------------------------------------------------

class eApiTestActor : public eGameEntity {
 public:
  // Sets the actor bit at construction, so an entity parsed from text is an actor without further
  // steps.
  eApiTestActor() { SetKind(KindGameEntity | KindActor); }
};
tRef<eEntity> CreateApiTestActor() { return tRef<eEntity>(new eApiTestActor(), kAdoptRef); }
const Entity::eClassRegistration g_apiTestActorClass("api_test_actor", &CreateApiTestActor);

TEST_F(EntityApi, IsWreckedTable) {
  EXPECT_FALSE(Entity::IsWrecked(nullptr));
  const tRef<eGameEntity> actor = ParseGameEntity(R"({api_test_actor {Skeleton {Bone "hull"}}})");
  ASSERT_TRUE(actor->GetKind() & eEntity::KindActor);
  uint32_t flags = 0;
  std::string broken;
  // Bound once for the whole table: each row changes the two locals that these functions read.
  Entity::ActorCalls().getActorFlags.Bind([&flags](const eGameEntity*) { return flags; });
  Entity::ActorCalls().isComponentBroken.Bind(
      [&broken](const eGameEntity*, const eTag& component) { return component.GetText() == broken; });
  // A "destroyed" tag is enough, and so is a broken body or turret, but not a broken gun. Actor
  // flag 0x100 overrules both the tag and the broken body, while 0x200 changes nothing.
  struct eCase {
    uint32_t flags;
    const char* tags;
    const char* broken;
    bool wrecked;
  } cases[] = {
      {0, "", "", false},
      {0, "destroyed", "", true},
      {0, "", "body", true},
      {0, "", "turret", true},
      {0, "", "gun", false},
      {0x100, "destroyed", "body", false},
      {0x200, "destroyed", "", true},
      {0, "hidden", "", false},
  };
  for (const eCase& c : cases) {
    flags = c.flags;
    broken = c.broken;
    eTags tags;
    tags.FromString(c.tags, ' ');
    actor->SetTags(tags);
    EXPECT_EQ(Entity::IsWrecked(actor.Get()), c.wrecked) << c.flags << " '" << c.tags << "' '" << c.broken << "'";
  }
  actor->SetTags(eTags());
  Entity::ActorCalls().getActorFlags.Unbind();
  Entity::ActorCalls().isComponentBroken.Unbind();
}

// --- Decals stamped again --------------------------------------------------------------------

class eCountedDecal : public eDecalView {
 public:
  // Counts the call and still lets the decal do its work.
  void Invalidate() override {
    ++invalidated;
    eDecalView::Invalidate();
  }
  int invalidated = 0;
};

TEST_F(EntityApi, DecalsOfEntitiesInTheBoxAreStampedAgainWhileTheSceneRuns) {
  const tRef<eGameEntity> near = Entity(R"({Skeleton {Bone "hull" {Bone "turret"}}})");
  const tRef<eGameEntity> gone = Entity(R"({Skeleton {Bone "hull"}})");
  // Shut down but still in the scene's list, so its decal must be passed over although the entity
  // lies in the box.
  gone->SetState(eEntity::StateShutDown, true);
  auto hang = [](eGameEntity& entity, const char* bone) {
    tRef<eCountedDecal> decal(new eCountedDecal(), kAdoptRef);
    // The bone's list and the returned reference both hold the decal, so the test can read its
    // counter at any time.
    entity.GetSkeleton()->FindBone(eTag(bone))->GetViews().push_back(ViewEntry{tRef<eView>(decal.Get())});
    return decal;
  };
  const tRef<eCountedDecal> turretDecal = hang(*near, "turret");
  const tRef<eCountedDecal> goneDecal = hang(*gone, "hull");
  int32_t state = 0;
  Entity::SceneCalls().getState.Bind([&state] { return state; });
  // The list has a null entry in the middle: it must be skipped without ending the walk, or what
  // follows it would be missed.
  Entity::SceneCalls().getEntities.Bind([&] { return std::vector<eEntity*>{near.Get(), nullptr, gone.Get()}; });
  // The entities stand at the origin and this box lies 900 above it, so a hit shows that only x
  // and y are compared.
  const Box3 around(Vec3(-50, -50, 900), Vec3(50, 50, 901));  // any height
  // Hanging the decal may have counted already, so later values are compared with this one.
  const int before = turretDecal->invalidated;

  View::EntityCalls().invalidateDecals(around);  // the scene is not running
  EXPECT_EQ(turretDecal->invalidated, before);
  state = 1;
  View::EntityCalls().invalidateDecals(around);
  EXPECT_EQ(turretDecal->invalidated, before + 1);
  EXPECT_EQ(goneDecal->invalidated, 0);
  // The scene still counts as running here, so it is the distance alone that keeps the decal from
  // being stamped.
  Entity::RestampDecalsInBox(Box3(Vec3(5000, 5000, 0), Vec3(5100, 5100, 0)));  // elsewhere
  EXPECT_EQ(turretDecal->invalidated, before + 1);

  Entity::SceneCalls().getState.Unbind();
  Entity::SceneCalls().getEntities.Unbind();
}

}  // namespace
