// The physics hookup between two game entities: when their touching volumes
// make a contact, which bodies the response names and how deep it is, and
// what a kick and an unknown simulator do.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/random.h"
#include "entity/class_registry.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_colliders.h"
#include "entity/game_entity/linker.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/body_contact.h"
#include "geometry/body_simulator.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/text_data.h"

namespace {

// A game entity that moves at a set velocity without being simulated (as a
// carried one moves with its carrier).
class eDrivenEntity : public eGameEntity {
 public:
  // Returning a plain field lets a test set the approach speed exactly, without running a
  // simulation.
  Vec3 GetVelocityFromLink() const override { return velocity; }
  // Crate casts its copy to eDrivenEntity without a check, so a copy has to be created as this
  // class again.
  tRef<eResource> New() const override { return tRef<eResource>(new eDrivenEntity(), kAdoptRef); }
  Vec3 velocity;
};
tRef<eEntity> CreateDrivenEntity() { return tRef<eEntity>(new eDrivenEntity(), kAdoptRef); }
// Registered during static initialisation, so the class name is known before Crate parses text
// that uses it.
const Entity::eClassRegistration g_drivenEntityClass("driven_test_entity", &CreateDrivenEntity);

// Loads the collider profiles and builds crates from text. The profiles and the contact list are
// shared by the whole process, so the destructor empties both before the next test.
class PhysicsHookup : public ::testing::Test {
 protected:
  PhysicsHookup() {
    // The profiles "shy" and "pointy" start from "default" and change one thing each, so a
    // difference in outcome comes from that one setting.
    IoTests::eTextReader reader(R"({"default" {ColliderId "crate"} {CollideWith "crate"}})"
                                R"({"shy" from "default" {NoContactWith "crate"}})"
                                R"({"pointy" from "default" {PointCollider}})");
    eGameEntityColliders::Read(*reader);
  }
  ~PhysicsHookup() override {
    Physics::ClearContacts();
    eGameEntityColliders::Clear();
  }

  // A placed copy of an able crate with a 40-unit box volume.
  tRef<eDrivenEntity> Crate(const Vec3& at, const char* profile = "default", const std::string& more = "",
                            const char* box = "40 40 40") {
    // The fixture holds the prototypes, so they outlive the copies, which are locals of the test
    // bodies. The extra text comes last so that it can reopen what was set before it, such as the
    // volume "hull".
    prototypes_.push_back(EntityTests::ParseEntity(
        std::string(R"({driven_test_entity {Skeleton {Bone "hull"}} {Simulation {Able}} {Collider ")") + profile +
        R"("} {Volume "hull" {Bone "hull"} {Box )" + box + "}} " + more + "}"));
    tRef<eEntity> copy = EntityTests::CopyOf(*prototypes_.back());
    tRef<eDrivenEntity> crate(static_cast<eDrivenEntity*>(copy.Get()));
    // With the 40-unit box, a crate at x = 0 spans -20 to 20 and one at x = 30 spans 10 to 50, an
    // overlap of 10.
    crate->SetPlacement(&at, nullptr, eEntity::PlacePosition);
    crate->NotifyTransform();
    return crate;
  }
  static eRigidBody* Body(eGameEntity& entity) {
    // Null for an entity without a simulator, such as one that was never started.
    return entity.GetSimulator() ? &entity.GetSimulator()->GetBody() : nullptr;
  }

  // Members are destroyed in reverse order, so the prototypes go first, while the scene and
  // services are still in place.
  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  std::vector<tRef<eEntity>> prototypes_;
};

TEST_F(PhysicsHookup, StandingEntitiesThatAreNotApproachingMakeNoContact) {
  struct eCase {
    float speedOfB;  // along x, B standing at +x of A; world units per millisecond
    bool contact;
  };
  // The crates overlap in all four cases, so speed alone decides. A negative speed brings B
  // closer, and the limit lies between 0.0004 and 0.0006.
  const eCase cases[] = {{0.001f, false}, {0.0f, false}, {-0.0004f, false}, {-0.0006f, true}};
  for (const eCase& c : cases) {
    Physics::ClearContacts();
    const tRef<eDrivenEntity> a = Crate(Vec3(0, 0, 20));
    const tRef<eDrivenEntity> b = Crate(Vec3(30, 0, 20));
    b->velocity = Vec3(c.speedOfB, 0, 0);
    a->ProcessContact(0, b.Get());
    EXPECT_EQ(!Physics::GetContactList().empty(), c.contact) << c.speedOfB;
    // A contact starts A's simulation; without one A is left standing.
    EXPECT_EQ(a->HasFlag(eGameEntity::FlagSimulated), c.contact) << c.speedOfB;
  }
}

TEST_F(PhysicsHookup, AResponseNamesBothBodiesAndIsAtMostHalfAMetreDeep) {
  // At 20 apart the boxes overlap by 20, which is cut to 10; at 36 apart the overlap of 4 is below
  // the limit and is kept.
  for (const auto& [apart, depth] : {std::pair{20.0f, 10.0f}, std::pair{36.0f, 4.0f}}) {
    Physics::ClearContacts();
    const tRef<eDrivenEntity> a = Crate(Vec3(0, 0, 20));
    const tRef<eDrivenEntity> b = Crate(Vec3(apart, 0, 20));
    b->velocity = Vec3(-0.01f, 0, 0);
    a->ProcessContact(0, b.Get());
    ASSERT_EQ(Physics::GetContactList().size(), 1u) << apart;
    const eBodyContact& response = Physics::GetContactList()[0];
    EXPECT_EQ(response.bodyA, Body(*a));
    EXPECT_EQ(response.bodyB, Body(*b));
    EXPECT_NEAR(response.depth, depth, 0.05f) << apart;
    EXPECT_LT(response.normal.x, -0.99f);  // from B towards A
    EXPECT_GT(a->GetPushingMass(), 0.0f);
    // Stopping a simulation takes its body's responses out.
    b->StopSimulation();
    // Responses name bodies by address, so one left behind would name a body whose simulation has
    // ended. It goes as a whole, although A is still simulated.
    EXPECT_TRUE(Physics::GetContactList().empty());
  }
}

TEST_F(PhysicsHookup, AnExcludedSideIsNeverStartedAndTheResponseNamesOnlyTheOther) {
  const tRef<eDrivenEntity> a = Crate(Vec3(0, 0, 20), "shy");
  const tRef<eDrivenEntity> b = Crate(Vec3(30, 0, 20));
  b->velocity = Vec3(-0.01f, 0, 0);
  a->ProcessContact(0, b.Get());
  EXPECT_FALSE(a->HasFlag(eGameEntity::FlagSimulated));
  EXPECT_TRUE(b->HasFlag(eGameEntity::FlagSimulated));
  ASSERT_EQ(Physics::GetContactList().size(), 1u);
  const eBodyContact& response = Physics::GetContactList()[0];
  // ProcessContact was called on A, yet B takes the first place as the only body that responds.
  // The normal turns with it, because it points towards bodyA.
  EXPECT_EQ(response.bodyA, Body(*b));
  EXPECT_EQ(response.bodyB, nullptr);
  EXPECT_GT(response.normal.x, 0.99f);  // B pushed away from A
}

TEST_F(PhysicsHookup, APointColliderGetsAResponseForEachOfItsPointsInsideThePartner) {
  // A's corners at x = 20 lie inside B (x from 10 to 50, wider and higher
  // than A); A moves into B.
  const tRef<eDrivenEntity> a = Crate(Vec3(0, 0, 20), "pointy");
  // B is 80 wide against A's 40, so A's corners at y = -20 and 20 are well inside B and not on its
  // border.
  const tRef<eDrivenEntity> b = Crate(Vec3(30, 0, 20), "default", "", "40 80 80");
  a->velocity = Vec3(0.01f, 0, 0);
  a->ProcessContact(0, b.Get());
  std::vector<Vec3> corners;
  Entity::eVolume& volume = *a->GetVolumeSet().Volumes()[0];
  volume.traceVolume->AppendOutline(volume.world, corners);
  size_t inside = 0;
  // Adds 1 for each corner at least half a unit past B's near face at x = 10, so the corners at x
  // = 20 count and those at -20 do not.
  for (const Vec3& corner : corners) inside += corner.x > 10.5f;
  ASSERT_EQ(inside, 4u);
  const std::vector<eBodyContact>& responses = Physics::GetContactList();
  ASSERT_EQ(responses.size(), inside + 1);
  for (size_t i = 0; i < inside; ++i) {
    EXPECT_EQ(responses[i].bodyA, Body(*a));
    EXPECT_EQ(responses[i].bodyB, Body(*b));
    EXPECT_NEAR(responses[i].point.x, 20.0f, 1e-3f);
    // A corner at x = 20 is 10 past B's face at x = 10, which is also the greatest depth a
    // response may have.
    EXPECT_NEAR(responses[i].depth, 10.0f, 1e-3f);
    EXPECT_LT(responses[i].normal.x, -0.99f);
    EXPECT_GT(responses[i].friction, 0.0f);
  }
  // Then the pair's own response, without friction.
  EXPECT_EQ(responses.back().friction, 0.0f);
}

TEST_F(PhysicsHookup, OverlappingVolumesBeginAnOverlapWithThePartnerAndMakeNoResponse) {
  std::vector<std::pair<eGameEntity*, eGameEntity*>> raised;
  // The handler writes to a local vector, which is declared before the crates and so is still
  // there while they are destroyed.
  Entity::InteractionCalls().runPairHandler.Bind(
      [&](eGameEntity* entity, int32_t, eGameEntity* other) { raised.emplace_back(entity, other); });
  services_.slots[Entity::eInteractionCalls::SlotOverlapBegin] = 9;
  // The added text reopens the volume that Crate has already defined. B keeps the ordinary setup,
  // so one overlapping side is enough to prevent a response.
  const tRef<eDrivenEntity> a = Crate(Vec3(0, 0, 20), "default", R"({Volume "hull" {able clear {overlap}}})");
  const tRef<eDrivenEntity> b = Crate(Vec3(30, 0, 20));
  b->velocity = Vec3(-0.01f, 0, 0);
  a->ProcessContact(0, b.Get());
  // The overlap is raised once, for A with B as its partner, and not a second time the other way
  // round.
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0], std::make_pair(static_cast<eGameEntity*>(a.Get()), static_cast<eGameEntity*>(b.Get())));
  EXPECT_TRUE(a->GetVolumeSet().NeedsUpdates());
  EXPECT_TRUE(Physics::GetContactList().empty());
  EXPECT_FALSE(b->HasFlag(eGameEntity::FlagSimulated));
}

TEST_F(PhysicsHookup, AKickSpinsAboutAHorizontalAxisFromThreeDraws) {
  const CoreTests::eRandomState random;
  const tRef<eDrivenEntity> crate = Crate(Vec3(0, 0, 20));
  ASSERT_TRUE(crate->StartSimulation(0, "test"));
  for (const uint32_t seed : {1u, 77u, 123456u}) {
    Core::g_GameRandom.SetSeed(seed);
    Core::g_CurrentRandom = &Core::g_GameRandom;
    // A second generator with the same seed repeats the draws, so their order here (speed, then h,
    // then g) must match the order in the kick.
    eRandom reference;
    reference.SetSeed(seed);
    const double u = reference.Next() / 16777216.0;
    // The added half keeps the whole-number draw from ever giving 0, so the length below cannot be
    // 0 and the division is defined.
    const double h = (reference.Next() - 8388608.0 + 0.5) / 8388608.0;
    const double g = (reference.Next() - 8388608.0 + 0.5) / 8388608.0;
    // Between 30 and 70 degrees per second, converted to radians per millisecond: u = 0.5 gives 50
    // degrees per second, about 0.00087.
    const double speed = (30.0 + 40.0 * u) * std::numbers::pi / 180.0 / 1000.0;
    const double length = std::sqrt(g * g + h * h);

    // A known spin about z shows that the kick replaces x and y and leaves z alone.
    crate->GetSimulator()->GetBody().SetAngularVelocity(Vec3(0, 0, 0.5f));
    crate->KickSimulation();
    const Vec3 spin = crate->GetSimulator()->GetBody().GetAngularVelocity();
    // (-h, g) is (g, h) turned by a right angle; dividing by the length leaves a vector as long as
    // the speed.
    EXPECT_NEAR(spin.x, -h / length * speed, 1e-8) << seed;
    EXPECT_NEAR(spin.y, g / length * speed, 1e-8) << seed;
    EXPECT_EQ(spin.z, 0.5f);
    // One draw more or less would shift each later result taken from the same generator.
    EXPECT_EQ(Core::g_GameRandom.GetCount(), 3u);
    // A fresh generator makes the count start from 0 in the next round.
    Core::g_GameRandom = eRandom();
  }

  // Linked while simulation is disabled for linked entities: able, no start,
  // no spin.
  const tRef<eDrivenEntity> carrier = Crate(Vec3(100, 0, 20));
  const tRef<eDrivenEntity> held = Crate(Vec3(100, 0, 20), "default", "{Simulation {DisableLinked}}");
  // Cleared first, so that finding it set afterwards proves the kick did it.
  held->SetFlag(eGameEntity::FlagSimulationAble, false);
  held->CreateLinker().SetLink(carrier.Get(), 1);
  held->KickSimulation();
  EXPECT_TRUE(held->HasFlag(eGameEntity::FlagSimulationAble));
  EXPECT_FALSE(held->HasFlag(eGameEntity::FlagSimulated));
  EXPECT_EQ(held->GetSimulator(), nullptr);
}

TEST_F(PhysicsHookup, AnUnknownSimulatorIsFatal) {
  const tRef<eDrivenEntity> crate = Crate(Vec3(0, 0, 20), "default", R"({SimulatorId "Rocket"})");
  // The name is accepted when the entity is read and fails only at the start. The message shows it
  // in lower case, although the text says "Rocket".
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)crate->StartSimulation(0, "test"); }), "unknown simulator 'rocket'");
}

}  // namespace
