#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/quant_control.h"
#include "core/unit_constants.h"
#include "geometry/body_contact.h"
#include "geometry/body_simulator.h"
#include "geometry/grenade_simulator.h"
#include "geometry/interaction_info.h"
#include "geometry/line_trace_request.h"
#include "geometry/material_record.h"
#include "geometry/pillar_simulator.h"
#include "geometry_test_helpers.h"
#include "physics_test_doubles.h"
#include "render/shadow/shadow_map.h"
#include "testsupport/core/state_guards.h"

namespace {

using GeometryTest::eFakeEntity;
using GeometryTest::Near;

// 1 m/s in units per ms.
constexpr float kMetre = 0.02f;

class BodySimulatorTest : public testing::Test {
 protected:
  void SetUp() override { Core::GetQuantControl().SetQuantStep(50); }

  // A simulator of the kind for the entity, placed at it.
  template <class T = eBodySimulator>
  std::unique_ptr<T> Make() {
    auto simulator = std::make_unique<T>();
    simulator->SetEntity(&entity_);
    simulator->Attach();
    simulator->SetupBody();
    return simulator;
  }

  // No gravity or damping: the body keeps the velocity it is given.
  static void Free(eRigidBody& body) {
    body.SetGravity(Vec3::Zero);
    body.SetLinearDamping(0.0f);
    body.SetAngularDamping(0.0f);
  }

  // Ground at the height, water of kind 3 where x < 0 with its surface at 0.
  static void BindWorld(float groundHeight) {
    Physics::SceneCalls().getTerrainHeight.Bind([groundHeight](const Vec3&) { return groundHeight; });
    Physics::SceneCalls().getTerrainKind.Bind([](const Vec3& p) { return p.x < 0.0f ? 3 : 0; });
    Physics::SceneCalls().getWaterLevel.Bind([] { return 0.0f; });
  }

  CoreTests::eQuantControlState quantControl_;
  CoreTests::eRandomState random_;
  GeometryTest::ePhysicsServicesGuard services_;
  eFakeEntity entity_;
};

TEST_F(BodySimulatorTest, TheRegistryFindsTheKindsByNameWithoutRegardToCase) {
  const struct {
    const char* name;
    const std::type_info& type;
  } kinds[] = {{"generic", typeid(eBodySimulator)},
               {"Grenade", typeid(eGrenadeSimulator)},
               {"PILLAR", typeid(ePillarSimulator)}};
  for (const auto& kind : kinds) {
    const std::unique_ptr<eBodySimulator> simulator = eBodySimulator::Create(kind.name);
    ASSERT_NE(simulator, nullptr) << kind.name;
    const eBodySimulator& made = *simulator;
    EXPECT_EQ(typeid(made), kind.type) << kind.name;
  }
  EXPECT_EQ(eBodySimulator::Create("airborne"), nullptr);
}

TEST_F(BodySimulatorTest, AnEntityIsInWaterWhenMoreThanAFifthOfItsPointsAre) {
  BindWorld(-100.0f);
  struct Case {
    int wet;  // of 10 points
    bool inWater;
  };
  for (const Case& c : {Case{2, false}, Case{3, true}}) {
    entity_ = eFakeEntity();
    std::vector<Vec3> points;
    for (int i = 0; i < 10; ++i) points.push_back(i < c.wet ? Vec3(-5, 0, -1) : Vec3(5, 0, -1));
    entity_.AddVolume(points);
    auto simulator = Make();
    simulator->Simulate();
    EXPECT_EQ(entity_.IsInWater(), c.inWater) << c.wet;
  }
  // One point: one unit above the surface is out, just below it in.
  for (const float z : {1.0f, 0.999f}) {
    entity_ = eFakeEntity();
    entity_.AddVolume({Vec3(-5, 0, z)});
    auto simulator = Make();
    simulator->Simulate();
    EXPECT_EQ(entity_.IsInWater(), z < 1.0f) << z;
  }
}

TEST_F(BodySimulatorTest, AFastFallIntoWaterSplashesAndSetsTheWaterMode) {
  BindWorld(-100.0f);
  std::vector<std::string> raised;
  Physics::InteractionCalls().runHandler.Bind([&](const Interaction::eInfo& info, int handler) {
    raised.push_back("impact " + std::to_string(handler) + " " + info.GetName().GetText() + " " +
                     std::to_string(static_cast<int>(std::lround(info.GetData() / kMetre * 10))));
  });
  Physics::InteractionCalls().applyTerrainEffect.Bind([&](int kind, const Interaction::eInfo& info) {
    raised.push_back("effect " + std::to_string(kind) + " " + std::to_string(static_cast<int>(info.GetPosition().x)) +
                     (info.GetEffector() == info.GetEntity() ? " self" : ""));
  });
  entity_.AddVolume({Vec3(-5, 0, -1)});
  auto simulator = Make();
  simulator->GetBody().SetVelocity(Vec3(0, 0, -3 * kMetre));
  simulator->Simulate();
  EXPECT_TRUE(entity_.IsInWater());
  EXPECT_EQ(raised, (std::vector<std::string>{"impact 7 water 30", "effect 1 -5 self"}));

  // The entity passes the change back: in water the body sinks at half the
  // gravity and is damped ten times faster.
  simulator->SetWaterMode(true);
  EXPECT_TRUE(simulator->GetBody().IsInWater());
  EXPECT_TRUE(Near(simulator->GetBody().GetGravity(), Vec3(0, 0, -0.5f * Core::Gravity), 0));
  EXPECT_EQ(simulator->GetBody().GetLinearDampingTime(), 200.0f);
  simulator->SetWaterMode(false);
  EXPECT_TRUE(Near(simulator->GetBody().GetGravity(), Vec3(0, 0, -Core::Gravity), 0));
  EXPECT_EQ(simulator->GetBody().GetAngularDampingTime(), 2000.0f);
}

TEST_F(BodySimulatorTest, PointsBelowTheGroundBecomeAtMostFourContactsWithTheGroundMaterial) {
  BindWorld(0.0f);
  Physics::SceneCalls().getTerrainTypeName.Bind([](int) { return eTag("sand"); });
  static const Physics::eMaterialRecord sand(2.5f, 0.05f);
  Physics::EntityCalls().findMaterial.Bind([](const eTag& name) { return name == eTag("sand") ? &sand : nullptr; });
  std::vector<Vec3> points;
  for (int i = 0; i < 6; ++i) points.push_back(Vec3(static_cast<float>(i + 1), 0, -0.1f * static_cast<float>(i + 1)));
  points.push_back(Vec3(3, 3, 2));  // above the ground
  entity_.AddVolume(points);
  auto simulator = Make();
  simulator->Simulate();
  EXPECT_TRUE(entity_.state & Physics::eSimulatedEntity::kStanding);
  const std::vector<eBodyContact>& contacts = Physics::GetContactList();
  ASSERT_EQ(contacts.size(), 4u);
  EXPECT_EQ(contacts[0].bodyA, &simulator->GetBody());
  EXPECT_EQ(contacts[0].bodyB, nullptr);
  EXPECT_NEAR(contacts[0].depth, 0.6f, 1e-6f);  // the deepest first
  EXPECT_TRUE(Near(contacts[0].normal, Vec3::UnitZ, 0));
  EXPECT_EQ(contacts[0].friction, 2.5f);      // the larger of sand's and the default's
  EXPECT_EQ(contacts[0].restitution, 0.05f);  // the smaller

  // Stopping the simulation takes the body's contacts away; so does
  // deleting the simulator.
  simulator->OnSimulation(false);
  EXPECT_TRUE(contacts.empty());
  simulator->Simulate();
  EXPECT_FALSE(contacts.empty());
  simulator.reset();
  EXPECT_TRUE(contacts.empty());
}

TEST_F(BodySimulatorTest, AGroundImpactRaisesTheImpactHandlerWithTheVolume) {
  BindWorld(0.0f);
  Physics::eVolumeRecord* hitVolume = nullptr;
  float speed = 0.0f;
  Physics::InteractionCalls().runHandler.Bind([&](const Interaction::eInfo& info, int) {
    hitVolume = info.GetVolume();
    speed = info.GetData();
  });
  Physics::eVolumeRecord& volume = entity_.AddVolume({Vec3(0, 0, -0.2f)});
  auto simulator = Make();
  simulator->GetBody().SetVelocity(Vec3(0, 0, -2.4f * kMetre));
  simulator->Simulate();
  EXPECT_EQ(hitVolume, nullptr);  // slower than 2.5 m/s
  simulator->GetBody().SetVelocity(Vec3(0, 0, -2.6f * kMetre));
  simulator->Simulate();
  EXPECT_EQ(hitVolume, &volume);
  EXPECT_NEAR(speed, 2.6f * kMetre, 1e-6f);
}

TEST_F(BodySimulatorTest, SettingUpTheBodyWeighsTheVolumes) {
  // Without volume weight: a unit box of the entity's mass at its origin.
  entity_.transform.T = Vec3(5, 6, 7);
  auto plain = Make();
  EXPECT_EQ(plain->GetBody().GetMass(), 10.0f);
  EXPECT_TRUE(Near(plain->GetBody().GetInertia(), Physics::BoxInertia(10, Vec3::One), 1e-6f));
  EXPECT_TRUE(Near(plain->GetBody().GetPosition(), Vec3(5, 6, 7), 0));

  // Two volumes, the heavier one (three times the density) on the right.
  entity_ = eFakeEntity();
  Physics::eVolumeRecord& left = entity_.AddVolume({Vec3(-1, 0, 1), Vec3(-1, 0, -1)}, 2.0f, 1.0f);
  Physics::eVolumeRecord& right = entity_.AddVolume({Vec3(1, 0, 1), Vec3(1, 0, -1)}, 2.0f, 3.0f);
  left.world.T = Vec3(-4, 0, 0);
  right.world.T = Vec3(4, 0, 0);
  auto weighed = Make();
  const eRigidBody& body = weighed->GetBody();
  // Centre of mass at (-4 * 2 + 4 * 6) / 8 = 2.
  EXPECT_TRUE(Near(body.GetCentreOffset(), Vec3(2, 0, 0), 1e-6f));
  EXPECT_TRUE(Near(body.GetPosition(), Vec3(2, 0, 0), 1e-6f));
  // From the centre, two points of weight 1 at x = -7 and two of weight 3 at
  // x = 3, all at z = +-1: moments over the total weight 8, times mass 10.
  EXPECT_NEAR(body.GetInertia().x, (2 * 1 + 2 * 3) / 8.0f * 10.0f, 1e-4f);
  EXPECT_NEAR(body.GetInertia().y, (2 * 1 * 50 + 2 * 3 * 10) / 8.0f * 10.0f, 1e-3f);
  EXPECT_NEAR(body.GetInertia().z, (2 * 1 * 49 + 2 * 3 * 9) / 8.0f * 10.0f, 1e-3f);
  EXPECT_TRUE(Near(body.GetRestExtents(), Vec3(7, 0, 1), 1e-5f));
  // The entity's transform comes back out of the body unchanged.
  Mat34 back;
  body.GetTransform(back);
  EXPECT_TRUE(Near(back.T, Vec3::Zero, 1e-5f));
}

TEST_F(BodySimulatorTest, AdvanceWritesTheBodyBackAndStopsWhenItRests) {
  auto simulator = Make();
  Free(simulator->GetBody());
  simulator->GetBody().SetVelocity(Vec3(0.01f, 0, 0));
  simulator->Advance();
  EXPECT_TRUE(Near(entity_.transform.T, Vec3(0.5f, 0, 0), 1e-6f));
  EXPECT_EQ(entity_.lastChange, 3);
  EXPECT_EQ(entity_.lastChangeFlag, 2);

  // The camera clipper holds the entity back; the body follows.
  Physics::SceneCalls().clampToClipper.Bind([](const Physics::eSimulatedEntity&, Vec3& point, float margin) {
    if (point.x <= 0.6f - margin) return false;
    point.x = 0.6f - margin;
    return true;
  });
  entity_.radius = 0.05f;
  simulator->Advance();
  EXPECT_NEAR(entity_.transform.T.x, 0.55f, 1e-6f);
  EXPECT_NEAR(simulator->GetBody().GetPosition().x, 0.55f, 1e-6f);

  // Standing still, the rest check ends the simulation: it falls due on the
  // 13th quant of 50 ms.
  simulator->GetBody().SetVelocity(Vec3::Zero);
  for (int i = 0; i < 10; ++i) simulator->Advance();
  EXPECT_EQ(entity_.stops, 0);
  simulator->Advance();
  EXPECT_EQ(entity_.stops, 1);
}

TEST_F(BodySimulatorTest, AGrenadeLandingHardKeepsLittleOfItsSpeedOncePerQuant) {
  struct Case {
    float speed;  // m/s, into the ground
    float kept;
  };
  for (const Case& c : {Case{2.9f, 1.0f}, Case{3.1f, 0.15f}}) {
    auto grenade = Make<eGrenadeSimulator>();
    eRigidBody& body = grenade->GetBody();
    body.SetVelocity(Vec3(0, 0, -c.speed * kMetre));
    body.SetAngularVelocity(Vec3(0, 1, 0));
    const Physics::eMaterialRecord ground;
    grenade->Simulate();  // a new quant
    grenade->AddContact(Vec3::Zero, Vec3::UnitZ, 0.1f, ground, ground);
    EXPECT_NEAR(body.GetVelocity().z, -c.speed * kMetre * c.kept, 1e-7f) << c.speed;
    EXPECT_NEAR(body.GetAngularVelocity().y, c.kept == 1.0f ? 1.0f : 0.1f, 1e-7f) << c.speed;
    ASSERT_FALSE(Physics::GetContactList().empty());
    EXPECT_EQ(Physics::GetContactList().back().restitution, 0.1f);
    if (c.kept == 1.0f) continue;
    // Not again in the same quant, whatever the speed...
    body.SetVelocity(Vec3(0, 0, -10 * kMetre));
    grenade->AddContact(Vec3::Zero, Vec3::UnitZ, 0.1f, ground, ground);
    EXPECT_NEAR(body.GetVelocity().z, -10 * kMetre, 1e-7f);
    // ...but in the next one.
    grenade->Simulate();
    grenade->AddContact(Vec3::Zero, Vec3::UnitZ, 0.1f, ground, ground);
    EXPECT_NEAR(body.GetVelocity().z, -1.5f * kMetre, 1e-7f);
    Physics::ClearContacts();
  }
}

TEST_F(BodySimulatorTest, AFastGrenadeStopsHalfAUnitBeforeTheEntityInItsWay) {
  eFakeEntity wall;
  std::vector<Vec3> traced;
  Physics::SceneCalls().runLineTrace.Bind(
      [&](const Physics::eLineTraceRequest& trace, std::vector<Physics::eTraceHitRecord>* hits) {
        traced.push_back(trace.GetStart());
        traced.push_back(trace.GetEnd());
        EXPECT_EQ(trace.GetFlags(), 0x112002u);
        EXPECT_EQ(trace.GetIgnored(), &entity_);
        Physics::eTraceHitRecord hit;
        hit.kind = Physics::eTraceHitRecord::kEntityVolume;
        hit.point = Vec3(10, 0, 0);
        hit.entity = &wall;
        hits->push_back(hit);
        return true;
      });
  // 0.9 units in a quant of 50 ms is not traced.
  auto slow = Make<eGrenadeSimulator>();
  Free(slow->GetBody());
  slow->GetBody().SetVelocity(Vec3(0.9f / 50.0f, 0, 0));
  slow->Advance();
  EXPECT_TRUE(traced.empty());

  // 20 units through the wall at x = 10.
  entity_.transform = Mat34::Identity;
  auto fast = Make<eGrenadeSimulator>();
  Free(fast->GetBody());
  fast->GetBody().SetVelocity(Vec3(20.0f / 50.0f, 0, 0));
  fast->Advance();
  ASSERT_EQ(traced.size(), 2u);
  EXPECT_TRUE(Near(traced[0], Vec3::Zero, 0));
  EXPECT_TRUE(Near(traced[1], Vec3(20, 0, 0), 1e-4f));
  EXPECT_TRUE(Near(fast->GetBody().GetPosition(), Vec3(9.5f, 0, 0), 1e-5f));
  EXPECT_TRUE(Near(entity_.transform.T, Vec3(9.5f, 0, 0), 1e-5f));

  // An entity it cannot collide with does not stop it.
  entity_.transform = Mat34::Identity;
  entity_.collides = false;
  auto through = Make<eGrenadeSimulator>();
  Free(through->GetBody());
  through->GetBody().SetVelocity(Vec3(20.0f / 50.0f, 0, 0));
  through->Advance();
  EXPECT_TRUE(Near(through->GetBody().GetPosition(), Vec3(20, 0, 0), 1e-4f));
}

TEST_F(BodySimulatorTest, APillarFallsOnceWhenItsUpAxisLeansPastTheLimit) {
  uint32_t shadowFlags = 0;
  std::vector<std::string> calls;
  // Sprite shadows: the fallen pillar hides its shadow part.
  const int32_t savedShadowType = Render::Shadow::GetType();
  Render::Shadow::SetType(1);
  struct eShadowTypeBack {
    int32_t type;
    ~eShadowTypeBack() { Render::Shadow::SetType(type); }
  } shadowTypeBack{savedShadowType};
  Physics::InteractionCalls().raise.Bind([&](const Interaction::eInfo& info, const eTag& event) {
    calls.push_back(event.GetText() + (info.GetEntity() == &entity_ ? " by the pillar" : ""));
  });
  Physics::BoneCalls().findPart.Bind([&](eBone*, Physics::ePartSearch& search, int kind) {
    calls.push_back("find " + search.name.GetText() + " " + std::to_string(kind));
    search.foundFlags = &shadowFlags;
    return true;
  });
  // Leaning about x: the up axis is (0, -s, c).
  const auto lean = [this](float c) {
    const float s = std::sqrt(1.0f - c * c);
    entity_.transform.R1 = Vec3(0, c, s);
    entity_.transform.R2 = Vec3(0, -s, c);
  };
  auto pillar = Make<ePillarSimulator>();
  pillar->OnSimulation(true);
  EXPECT_TRUE(Near(pillar->GetBasePosition(), Vec3::Zero, 0));

  lean(0.9f);
  entity_.transform.T = Vec3(3, 4, 5);  // pushed off its base
  pillar->Simulate();
  EXPECT_FALSE(pillar->HasFallen());
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(Near(entity_.transform.T, Vec3(0, 0, 5), 0));  // back on its base, height kept
  EXPECT_EQ(entity_.lastChange, 1);
  EXPECT_EQ(entity_.lastChangeFlag, 0);

  lean(0.89f);
  pillar->Simulate();
  EXPECT_TRUE(pillar->HasFallen());
  EXPECT_EQ(entity_.fallen, 1);
  EXPECT_TRUE(entity_.state & Physics::eSimulatedEntity::kPillarFallen);
  EXPECT_EQ(calls, (std::vector<std::string>{"fallen by the pillar", "find shadow -1"}));
  EXPECT_EQ(shadowFlags, 1u << 3);

  // Fallen for good: no second fall, and the base no longer holds it.
  entity_.transform.T = Vec3(3, 4, 5);
  pillar->Simulate();
  EXPECT_EQ(entity_.fallen, 1);
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_TRUE(Near(entity_.transform.T, Vec3(3, 4, 5), 0));
}

TEST_F(BodySimulatorTest, APillarStandsOnPointsOfOneUnitAndNeitherRisesNorSpins) {
  BindWorld(0.0f);
  // One point half a unit above the ground.
  entity_.AddVolume({Vec3(0, 0, 0.5f)});
  auto pillar = Make<ePillarSimulator>();
  pillar->OnSimulation(true);
  pillar->GetBody().SetVelocity(Vec3(0.01f, 0, 0.02f));
  pillar->GetBody().SetAngularVelocity(Vec3(0.1f, 0, 0.3f));
  pillar->Simulate();
  ASSERT_EQ(Physics::GetContactList().size(), 1u);
  const eBodyContact& contact = Physics::GetContactList()[0];
  EXPECT_NEAR(contact.depth, 0.5f, 1e-6f);
  EXPECT_EQ(contact.friction, 1.5f);
  EXPECT_EQ(contact.restitution, 0.4f);
  EXPECT_TRUE(entity_.state & Physics::eSimulatedEntity::kStanding);
  EXPECT_TRUE(Near(pillar->GetBody().GetVelocity(), Vec3(0.01f, 0, 0), 0));
  EXPECT_TRUE(Near(pillar->GetBody().GetAngularVelocity(), Vec3(0.1f, 0, 0), 1e-7f));
}

TEST_F(BodySimulatorTest, APillarSamplesBetweenOppositePoints) {
  BindWorld(-10.0f);
  // Opposite ends 3 units above and 3 below the ground; of the three points
  // between them the middle one (on the ground) and the lower one reach it.
  entity_.AddVolume({Vec3(-4, 0, -7), Vec3(4, 0, -13)});
  auto pillar = Make<ePillarSimulator>();
  pillar->Simulate();
  const std::vector<eBodyContact>& contacts = Physics::GetContactList();
  ASSERT_EQ(contacts.size(), 3u);
  EXPECT_TRUE(Near(contacts[0].point, Vec3(4, 0, -13), 0));
  EXPECT_NEAR(contacts[0].depth, 4.0f, 1e-6f);
  EXPECT_TRUE(Near(contacts[1].point, Vec3(0, 0, -10), 0));
  EXPECT_NEAR(contacts[1].depth, 1.0f, 1e-6f);
  EXPECT_TRUE(Near(contacts[2].point, Vec3(2, 0, -11.5f), 0));
}

}  // namespace
