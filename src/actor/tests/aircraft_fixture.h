// The aircraft of the air tests, on the shared fake world: an actor with the
// airborne brain, a scripted chassis (its legs arrive at once unless a test
// scripts the move answers; every path search gives the straight way, so
// legs far off the fake world's grid still fly), an airborne chassis double
// (whether the chassis manager's airborne chassis is current, and the
// function "chassis/airborne/TargetAltitude", which records each altitude
// it is given or is missing) and a weaponry of two places, "gun" of the
// type the test names and "second" of type "bomb", each with a machine gun.
// Removals of the aircraft are counted. Targets are actors tagged "foe" that
// a standard selector picks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/airborne_brain.h"
#include "actor/brain.h"
#include "actor/route.h"
#include "actor/services.h"
#include "actor/tests/fake_world.h"
#include "core/quant_control.h"
#include "core/tag.h"
#include "dda/dispatcher.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/request.h"
#include "dda/server.h"
#include "entity/files/descriptions.h"
#include "entity/tests/entity_test_support.h"
#include "io/repository.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "items/weapons/shooter.h"
#include "items/weapons/weaponry.h"
#include "math/box2.h"
#include "mission/selection/selection_standard.h"
#include "mission/selection/selector.h"
#include "scene/camera/clip_regions.h"
#include "testsupport/io/game_folder.h"

namespace ActorTests {

// An aircraft that counts its removals.
class eTestAircraft : public eActor {
 public:
  void HandleEvent(eEntityEvent& event) override {
    if (event.kind == EventRemove) ++removes;
    eActor::HandleEvent(event);
  }
  int removes = 0;
};

// The chassis' function of a target altitude.
struct eAltitudeFunction : DDA::eFunction {
  using eFunction::eFunction;
  void DeclareArguments() { DDA::Parameter<float>("altitude", &altitude); }
  float altitude = 0.0f;
};
inline const DDA::tFunctionRegistration<eAltitudeFunction> g_aircraftAltitude("chassis/airborne/TargetAltitude");

// A shooter that never fires into the world.
class eAircraftShooter : public Actor::Weapon::eShooter {
 public:
  bool PredictPath(std::vector<Vec3>& out, uint32_t) override {
    out.clear();
    return false;
  }
};

class eAircraftTest : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    IoTests::GameFolderTest::SetUp();
    Write("set/ballistics.set", R"({ballistics {curve "rifle" {0 1} {2 0}}})");
    Write("set/stuff/dummy_checker", "{item}");
    Write("set/stuff/mg", R"({weapon_bullet {Tag "mg"} {Range 300 800} {Speed 700} {Foresight "sight"} {Gravity 0}})");
    IO::Repository::Clear();
    IO::MountResources("", -1);
    Entity::Raw::Init();
    Stuff::Init();
    Core::GetQuantControl().SetQuantStep(kStep);
    world_.SetTime(10000);

    Actor::eChassisCalls& chassis = Actor::ChassisCalls();
    chassis.isAirborne.Bind([this](const eActor*) { return airborne_; });
    chassis.properties.Bind([this](eActor*) { DeclareAltitude(); });
    // The air is never blocked, and every search gives the straight way
    // (goal first).
    Actor::PathfindingCalls().isBlocked.Bind([](const Actor::ePatherUnit&, const Vec2&) { return false; });
    Actor::PathfindingCalls().findPath.Bind(
        [](const Actor::ePatherUnit& unit, const Actor::ePathTask& task, const Vec3& start, Actor::eRoute& out) {
          out.Clear();
          out.unit = unit;
          out.points = {Vec3(task.point.x, task.point.y, start.z), start};
          out.found = true;
          out.cost = out.Length();
          return true;
        });
    // Over the camera area, 2000 units either way of the origin.
    Scene::Clippers().Reset();
    Scene::Clippers().Common().world = Box2(Vec2(-2000.0f, -2000.0f), Vec2(2000.0f, 2000.0f));
    for (int player = 0; player < Scene::eClippers::kPlayers; ++player) {
      Scene::Clippers().GetParams(static_cast<uint8_t>(player)).world = Scene::Clippers().Common().world;
    }
  }
  void TearDown() override {
    foes_.clear();
    aircraft_ = tRef<eTestAircraft>();
    chassis_ = tRef<eScriptedChassis>();
    prototype_ = tRef<eGameEntity>();
    Scene::Clippers().Reset();
    Stuff::Deinit();
    Entity::Raw::eDescs::Clear(true);
    IoTests::GameFolderTest::TearDown();
  }

  // The aircraft at the point, its "gun" place of the type, facing +x.
  eTestAircraft& MakeAircraft(const Vec3& at, const std::string& type = "rocket") {
    prototype_ = EntityTests::ParseGameEntity(R"({actor
      {Skeleton {Bone revolute "turret" {Terminator} {Speed2 100000} {Position 0 0 10}
        {Bone "sight" {Position 5 0 0}} {Bone "shooter00" {Position 6 0 0}}}}
      {Extender "weaponry" {Place "gun" {Type ")" + type + R"("} {Weapon "mg"}}
        {Place "second" {Type "bomb"} {Weapon "mg"}}}})");
    EXPECT_NE(prototype_, nullptr);
    aircraft_ = tRef<eTestAircraft>(new eTestAircraft(), kAdoptRef);
    aircraft_->CopyFrom(*prototype_, eResource::CopyFlag);
    aircraft_->SetState(eEntity::StatePrototype, false);
    aircraft_->SetBrain(Actor::eBrain::CreateByName("airborne"));
    Actor::eWeaponry* weaponry = aircraft_->GetWeaponry();
    EXPECT_NE(weaponry, nullptr);
    if (weaponry) {
      weaponry->SetActor(aircraft_.Get());
      weaponry->SetCurrentPlace(0);
    }
    chassis_ = world_.GiveChassis(*aircraft_);
    chassis_->position = at;
    aircraft_->WorldMatrix().T = at;
    return *aircraft_;
  }

  // A target tagged "foe" at the point, facing along the direction.
  eActor& AddFoe(const Vec3& at, const Vec3& facing = Vec3(1.0f, 0.0f, 0.0f)) {
    foes_.push_back(world_.NewActor(false));
    eActor& foe = *foes_.back();
    eTags tags;
    tags.Add(eTag("foe"));
    foe.SetTags(tags);
    foe.WorldMatrix().T = at;
    foe.WorldMatrix().R0 = facing;
    return foe;
  }

  // The standard selector of the actors tagged "foe".
  void MakeSelector() {
    selector_.Init(Helper::DomainActors, Helper::SourceStandart);
    auto* standard = dynamic_cast<Helper::Selection::eASE_Standart*>(selector_.GetEngine());
    ASSERT_NE(standard, nullptr);
    standard->tag = eTag("foe");
  }

  static constexpr int32_t kStep = 100;

  eFakeWorld world_;
  Actor::Weapon::eShooterOverride shooters_{[]() -> Actor::Weapon::eShooter* { return new eAircraftShooter(); }};
  tRef<eGameEntity> prototype_;
  tRef<eTestAircraft> aircraft_;
  tRef<eScriptedChassis> chassis_;
  std::vector<tRef<eActor>> foes_;
  Helper::eSelector selector_;
  // The airborne chassis double.
  bool airborne_ = true;
  bool hasAltitude_ = true;
  std::vector<float> altitudes_;

 private:
  // The "chassis" group's content: the airborne chassis' function.
  void DeclareAltitude() {
    if (!hasAltitude_ || !DDA::BeginGroup("airborne")) return;
    switch (DDA::DeclareFunction("TargetAltitude", nullptr)) {
      case DDA::FunctionDescribe:
      case DDA::FunctionCall: {
        float wanted = -1.0f;
        DDA::Parameter<float>("altitude", &wanted);
        if (DDA::EndFunction()) altitudes_.push_back(wanted);
        break;
      }
      default:
        break;
    }
    DDA::EndGroup();
  }
};

}  // namespace ActorTests
