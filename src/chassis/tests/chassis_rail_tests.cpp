// The railway chassis: its kind and block, cars placed on railway pieces,
// coupling at the link bones, the train step against a double-precision
// reference, trains in a ring and groups without a locomotive, the
// look-ahead's braking (round a loop, along long chains, past zero-length
// pieces), the rail collision track, guide wheels, awkward inputs,
// derailing, the Gear and LinkState functions through the reflected layer,
// and coupled trains saved to a scene file and loaded again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/move_order.h"
#include "actor/route.h"
#include "actor/services.h"
#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "chassis/chassis_rail.h"
#include "chassis/chassis_registry.h"
#include "chassis/rail_functions.h"
#include "chassis/tests/chassis_world.h"
#include "core/eventable.h"
#include "core/quant_control.h"
#include "dda/function.h"
#include "dda/path.h"
#include "dda/server.h"
#include "entity/extenders/railway.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "entity/spawn.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "pather/collision_tracks.h"
#include "pather/locomotion_path.h"
#include "pather/path_buffer.h"
#include "pather/trajectory.h"
#include "scene/files/scene_file.h"
#include "scene/id_registries.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/io/text_data.h"

namespace {

using Actor::eChassis;
using Actor::eChassisRailway;
using ChassisTests::ChassisWorld;

// A car: bogies 2 m either side of the body's middle, couplers 3 m out.
constexpr const char* kCarSkeleton = R"({Skeleton {Bone "body"
    {Bone revolute "pivot_front" {Position 40 0 0}}
    {Bone revolute "pivot_back" {Position -40 0 0}}
    {Bone "link" {Position 60 0 0}}
    {Bone "link" {Position -60 0 0}}}})";

// 36 km/h top, 10 s to start, 5 s to brake, 20 s to coast to a stop.
constexpr const char* kLocomotion = "{Locomotion {MaxSpeed 36} {StartTime 10} {BrakeTime 5} {StopTime 20}}";

class RailWorld : public ChassisWorld {
 protected:
  void SetUp() override {
    ChassisWorld::SetUp();
    Core::GetQuantControl().SetQuantStep(20);
    Core::GetQuantControl().SetTime(1000);
    DescribeActor("car", std::string(R"({Props "vehicle"} )") + kCarSkeleton);
    DescribeActor("stub", R"({Props "vehicle"} {Skeleton {Bone "body" {Bone "pivot_front" {Position 40 0 0}}}})");
    Write("entity/rail.def",
          R"({game_entity {Skeleton {Bone "track"}} {Extender "railway" {LinkPoint 0 0} {LinkPoint 2000 0} {Path 0 1}}})");
    Write("entity/short.def",
          R"({game_entity {Skeleton {Bone "track"}} {Extender "railway" {LinkPoint 0 0} {LinkPoint 380 0} {Path 0 1}}})");
    Write("entity/vrail.def",
          R"({game_entity {Skeleton {Bone "track"}} {Extender "railway" {LinkPoint 0 0} {LinkPoint 0 2000} {Path 0 1}}})");
    Describe();
    // This world's interaction types are doubles: the effects raised are
    // recorded instead.
    kept_ = Physics::InteractionCalls().raise.Current();
    Physics::InteractionCalls().raise.Bind([this](Interaction::eInfo& info, const eTag& effect) {
      raised_.push_back(effect.GetText() + ":" + info.GetName().GetText());
    });
  }
  void TearDown() override {
    Physics::InteractionCalls().raise.Restore(kept_);
    ChassisWorld::TearDown();
  }

  // A piece of track spawned at the point (its first link point there).
  eEntity* Rail(const char* kind, const Vec3& at) {
    tRef<eEntity> piece = Entity::eSpawn().SetName(kind).SetPosition(at).Spawn();
    EXPECT_TRUE(piece);
    return piece.Get();
  }

  // A car of the kind at the point facing +x, with a railway chassis read
  // from the items and set up as after loading.
  eChassisRailway& Car(const Vec3& at, const std::string& items = kLocomotion, const char* kind = "car") {
    eActor* actor = SpawnActor(kind, at);
    // Couplings name their partners by actor id; this world registers no
    // actors, so each car's actor id is its entity id.
    actor->SetMid(actor->GetId());
    tRef<eChassis> made = Actor::CreateChassisByName("railway");
    ReadInto(*made, items);
    tRef<eChassis> chassis = made->Instantiate(actor);
    actor->SetChassis(tRef<eResource>(chassis.Get()));
    auto& car = dynamic_cast<eChassisRailway&>(*chassis);
    Entity::ePlacer::eCrewRequest none = car.GetDriverPlaces();
    none.places.clear();
    car.SetDriverGroup(none);
    car.LockDriverPlaces();
    return car;
  }
  static eChassisRailway& Locomotive(eChassisRailway& car, float limit) {
    car.SetRailFlag(eChassisRailway::RailLocomotive, true);
    car.SetMovementSpeed(limit);
    return car;
  }
  static void Step(int32_t ms = 20) {
    auto& quant = Core::GetQuantControl();
    quant.SetTime(quant.GetTime() + ms);
  }
  static uint16_t MidOf(eEntity* entity) { return dynamic_cast<eActor&>(*entity).GetMid(); }
  static Vec3 BoneAt(eBone* bone) { return bone->GetWorldMatrix().T; }
  static float GapX(const eChassisRailway& a, const eChassisRailway& b) {
    return BoneAt(a.GetLinks()[0].ownBone.Get()).x - BoneAt(b.GetLinks()[0].ownBone.Get()).x;
  }
  static bool Overlaps(eChassisRailway& car, eBone* bone) {
    for (Entity::eVolume* volume : car.GetOwner()->GetVolumeSet().Volumes()) {
      if (volume->bone == bone) return (volume->flags & Entity::eVolume::kOverlap) != 0;
    }
    return false;
  }
  // The coupler of the car on the side (+1 front, -1 back).
  static eBone* Coupler(eChassisRailway& car, float side) {
    for (eBone* bone : car.GetLinkBones()) {
      const Vec3 at = BoneAt(bone);
      if ((at.x - car.GetOwner()->GetPosition().x) * side > 0.0f) return bone;
    }
    return nullptr;
  }

  decltype(Physics::InteractionCalls().raise.Current()) kept_ = nullptr;
  std::vector<std::string> raised_;
};

// --- The kind and its block ------------------------------------------------------------------------

TEST_F(RailWorld, TheRailwayKindReadsAndWritesItsBlockAndSkipsLinksUnderTheContentFlag) {
  const tRef<eChassis> made = Actor::CreateChassisByName("Railway");
  ASSERT_TRUE(eChassisRailway::From(made.Get()));
  EXPECT_EQ(made->GetKind(), eChassis::KindRailway);
  EXPECT_TRUE(Actor::ChassisCalls().isVehicle(made.Get()));

  ReadInto(*made, "{Locomotive 1} {Gear -1} {Warmingup 1} {Links 12 14}");
  auto& car = *eChassisRailway::From(made.Get());
  EXPECT_TRUE(car.IsLocomotive());
  EXPECT_EQ(car.GetRailGear(), -1);
  EXPECT_TRUE(car.HasRailFlag(eChassisRailway::RailWarmingUp));
  ASSERT_EQ(car.GetLinks().size(), 2u);
  EXPECT_EQ(car.GetLinks()[1].id, 14);
  EXPECT_FALSE(car.HasRailFlag(eChassisRailway::RailMoving));

  const std::string written = Written(car);
  for (const char* item : {"{Locomotive 1}", "{Gear -1}", "{Warmingup 1}", "{Links 12 14}"}) {
    EXPECT_NE(written.find(item), std::string::npos) << item << " in " << written;
  }
  const uint32_t saved = Scene::Record().saveFlags;
  Scene::Record().saveFlags = saved | 0x80;
  EXPECT_EQ(Written(car).find("Links"), std::string::npos);
  Scene::Record().saveFlags = saved;

  // Read back, the same block; a current speed marks the car as moving.
  const tRef<eChassis> again = Actor::CreateChassisByName("railway");
  ReadInto(*again, written + " {CurrentSpeed 0.5}");
  EXPECT_EQ(Written(*again), written);
  EXPECT_TRUE(eChassisRailway::From(again.Get())->HasRailFlag(eChassisRailway::RailMoving));

  // A saved gear out of range warns and reads 0.
  CoreTests::eConsoleLines lines({"con_warnings"});
  const tRef<eChassis> odd = Actor::CreateChassisByName("railway");
  ReadInto(*odd, "{Gear 3}");
  EXPECT_EQ(eChassisRailway::From(odd.Get())->GetRailGear(), 0);
  EXPECT_EQ(lines.Lines().size(), 1u);
}

TEST_F(RailWorld, ACarStandsOnItsRailsAndOneWithoutBothPivotsIsBroken) {
  Entity::eRailway* rail = Entity::eRailway::Find(Rail("rail", Vec3(0, 100, 0)));
  ASSERT_NE(rail, nullptr);
  eChassisRailway& car = Car(Vec3(200, 103, 0));
  EXPECT_FALSE(car.IsBroken());
  EXPECT_TRUE(car.IsOnRails());
  EXPECT_EQ(rail->GetLockCount(), 2);
  // Pulled onto the line: the middle of the bogies on it, facing along it.
  EXPECT_NEAR(car.GetOwner()->GetPosition().y, 100.0f, 1e-4f);
  EXPECT_NEAR(car.GetOwner()->GetWorldMatrix().R0.x, 1.0f, 1e-6f);
  EXPECT_NEAR(car.GetFrontPivot().railPosition * 2000.0f, 240.0f, 1e-2f);
  EXPECT_NEAR(car.GetBackPivot().railPosition * 2000.0f, 160.0f, 1e-2f);

  eChassisRailway& stub = Car(Vec3(400, 300, 0), kLocomotion, "stub");
  EXPECT_TRUE(stub.IsBroken());

  // A piece that breaks puts its cars off the rails; the lock goes back.
  Entity::eRailway::BreakRail(rail->GetOwner());
  EXPECT_FALSE(car.IsOnRails());
  car.AttachToRails();
  EXPECT_EQ(rail->GetLockCount(), 0);
}

// --- Coupling --------------------------------------------------------------------------------------------

TEST_F(RailWorld, TouchingCouplersCoupleAndCloseTheGapWhileFarOrHiddenOnesDoNot) {
  Rail("rail", Vec3(0, 100, 0));
  eChassisRailway& a = Car(Vec3(300, 100, 0));
  eChassisRailway& b = Car(Vec3(300 - 120 - 10, 100, 0));  // 0.5 m short of touching
  eBone* front = Coupler(b, 1.0f);
  eBone* back = Coupler(a, -1.0f);
  ASSERT_TRUE(front && back);
  ASSERT_TRUE(Overlaps(a, back) && Overlaps(b, front));

  // The contact event between the two coupling volumes.
  Entity::eVolume* own = nullptr;
  Entity::eVolume* theirs = nullptr;
  for (Entity::eVolume* volume : b.GetOwner()->GetVolumeSet().Volumes()) {
    if (volume->bone == front) own = volume;
  }
  for (Entity::eVolume* volume : a.GetOwner()->GetVolumeSet().Volumes()) {
    if (volume->bone == back) theirs = volume;
  }
  ASSERT_TRUE(own && theirs);
  b.OnEvent(eGameEntity::EventContact, reinterpret_cast<intptr_t>(own), reinterpret_cast<intptr_t>(theirs));
  ASSERT_EQ(b.GetLinks().size(), 1u);
  ASSERT_EQ(a.GetLinks().size(), 1u);
  EXPECT_EQ(b.GetLinks()[0].partner.Get(), a.GetOwner());
  const Vec3 f = BoneAt(front);
  const Vec3 k = BoneAt(back);
  EXPECT_NEAR(f.x, k.x, 1e-4f);
  EXPECT_NEAR(f.y, k.y, 1e-4f);
  EXPECT_FALSE(Overlaps(a, back));
  EXPECT_FALSE(Overlaps(b, front));

  // Unlink gives both couplers back and leaves no record on either side.
  b.UnlinkAll();
  EXPECT_TRUE(a.GetLinks().empty());
  EXPECT_TRUE(Overlaps(a, back) && Overlaps(b, front));

  // 1.01 m apart: no coupling.
  eChassisRailway& c = Car(Vec3(700, 100, 0));
  eChassisRailway& d = Car(Vec3(700 - 120 - 20.2f, 100, 0));
  EXPECT_FALSE(d.TryLink(c.GetOwner()));
  EXPECT_TRUE(d.GetLinks().empty());

  // A hidden link bone is no coupler.
  eChassisRailway& e = Car(Vec3(1100, 100, 0));
  eChassisRailway& g = Car(Vec3(1100 - 120 - 5, 100, 0));
  Coupler(g, 1.0f)->SetVisibility(false);
  g.BindBones();
  EXPECT_EQ(g.GetLinkBones().size(), 1u);
  EXPECT_FALSE(g.TryLink(e.GetOwner()));
}

// --- The train step -----------------------------------------------------------------------------------------

TEST_F(RailWorld, ALocomotiveAcceleratesBrakesAndReversesAsTheReferenceDoes) {
  struct Case {
    const char* name;
    const char* locomotion;
    int32_t gear;
    bool braking;
    double start;  // speed at the start
    double brake;  // the expected brake deceleration; 0: the vehicle's
  };
  const Case cases[] = {
      {"gear +1 from rest", kLocomotion, 1, false, 0.0, 0.0},
      {"brake with a gear", kLocomotion, 1, true, 0.15, 0.0},
      {"gear -1 moving forward", kLocomotion, -1, false, 0.1, 0.0},
      // MaxSpeed / BrakeTime when BrakeTime is not below StopTime.
      {"brake time above stop time", "{Locomotion {MaxSpeed 36} {StartTime 10} {BrakeTime 30} {StopTime 20}}", 0,
       false, 0.04, 0.2 / 30000.0},
  };
  float y = 100.0f;
  for (const Case& c : cases) {
    // Each on a piece of its own.
    Rail("rail", Vec3(0, y, 0));
    eChassisRailway& loco = Locomotive(Car(Vec3(300, y, 0), c.locomotion), 0.12f);
    y += 200.0f;
    loco.SetRailGear(c.gear);
    loco.SetRailFlag(eChassisRailway::RailBrake, c.braking);
    loco.SetCurrentSpeed(static_cast<float>(c.start));
    const double q = 20.0;
    const double accel = loco.GetStartAcceleration();
    const double brake = c.brake > 0.0 ? c.brake : loco.GetBrakeDeceleration();
    const double limit = loco.GetMovementSpeed();
    double v = c.start;
    bool stopped = false;
    for (int i = 0; i < 400; ++i) {
      if (c.gear == 0 || c.braking) {
        v = std::fabs(v) <= brake * q ? 0.0 : v - std::copysign(brake * q, v);
      } else {
        v = std::clamp(v + c.gear * accel * q, -limit, limit);
      }
      if (std::fabs(v) < 0.00001) v = 0.0;
      const double before = loco.GetOwner()->GetPosition().x;
      loco.TrainStep(nullptr, nullptr, loco.GetCurrentState());
      ASSERT_NEAR(loco.GetCurrentSpeed(), v, 1e-6) << c.name << " quant " << i;
      ASSERT_NEAR(loco.GetOwner()->GetPosition().x - before, v * q, 1e-3) << c.name << " quant " << i;
      stopped = stopped || v == 0.0;
    }
    if (c.gear == 1 && !c.braking) {
      EXPECT_NEAR(loco.GetCurrentSpeed(), 0.12f, 1e-7) << c.name;
    }
    if (c.gear == -1) {
      EXPECT_NEAR(loco.GetCurrentSpeed(), -0.12f, 1e-7) << c.name;
    }
    if (c.gear == 0 || c.braking) {
      EXPECT_TRUE(stopped) << c.name;
    }
  }
}

TEST_F(RailWorld, WagonsFollowTheirCouplingsExactlyAndTakeTheTrainsStateBits) {
  Rail("rail", Vec3(0, 100, 0));
  eChassisRailway& loco = Locomotive(Car(Vec3(600, 100, 0)), 0.1f);
  eChassisRailway& second = Car(Vec3(480, 100, 0));
  eChassisRailway& third = Car(Vec3(360, 100, 0));
  ASSERT_TRUE(second.TryLink(loco.GetOwner()));
  ASSERT_TRUE(third.TryLink(second.GetOwner()));
  loco.SetRailGear(1);
  for (int i = 0; i < 500; ++i) {
    loco.TrainStep(nullptr, nullptr, loco.GetCurrentState());
    Step();
    const Vec3 a = BoneAt(Coupler(loco, -1.0f));
    const Vec3 b = BoneAt(Coupler(second, 1.0f));
    ASSERT_NEAR(a.x, b.x, 1e-4f) << "quant " << i;
    ASSERT_NEAR(BoneAt(Coupler(second, -1.0f)).x, BoneAt(Coupler(third, 1.0f)).x, 1e-4f) << "quant " << i;
  }
  EXPECT_GT(third.GetOwner()->GetPosition().x, 360.0f + 100.0f);
  EXPECT_EQ(second.GetSavedState(), loco.GetCurrentState());

  // Each car's block names its partners by actor id, and reads back into
  // the same block (the partners found again after loading by those ids).
  for (eChassisRailway* car : {&loco, &second, &third}) {
    const std::string written = Written(*car);
    std::string ids;
    for (const eChassisRailway::eLink& link : car->GetLinks()) ids += " " + std::to_string(MidOf(link.partner.Get()));
    EXPECT_NE(written.find("{Links" + ids + "}"), std::string::npos) << written;
    const tRef<eChassis> again = Actor::CreateChassisByName("railway");
    ReadInto(*again, written);
    EXPECT_EQ(Written(*again), written);
  }

}

TEST_F(RailWorld, ThreeCarsCoupledInARingAreEachSteppedOncePerQuant) {
  // An equilateral triangle of cars off the rails: each car's front coupler
  // on the next one's back coupler, so the couplings close a ring.
  const float pi = 3.14159265f;
  std::vector<eChassisRailway*> ring;
  Vec3 vertex(200, 200, 0);
  for (int i = 0; i < 3; ++i) {
    const float angle = 2.0f * pi * static_cast<float>(i) / 3.0f;
    eChassisRailway& car = Car(Vec3(1000, 1000, 0));
    ring.push_back(&car);
    // Car i runs from vertex i to vertex i + 1.
    const Vec3 direction(std::cos(angle), std::sin(angle), 0.0f);
    const Vec3 middle(vertex.x + direction.x * 60.0f, vertex.y + direction.y * 60.0f, 0.0f);
    car.SetHeading(Vec2(direction.x, direction.y));
    car.PlaceOnGround(car.GetOwner()->GetTransform(), &middle, &direction);
    car.GetOwner()->NotifyTransform();
    vertex = Vec3(vertex.x + direction.x * 120.0f, vertex.y + direction.y * 120.0f, 0.0f);
  }
  ASSERT_TRUE(ring[1]->TryLink(ring[0]->GetOwner()));
  ASSERT_TRUE(ring[2]->TryLink(ring[1]->GetOwner()));
  ASSERT_TRUE(ring[0]->TryLink(ring[2]->GetOwner()));
  for (eChassisRailway* car : ring) ASSERT_EQ(car->GetLinks().size(), 2u);
  // Every car is fully coupled: none drives the ring by itself.
  EXPECT_TRUE(ring[1]->IsDrivenByOther());

  Locomotive(*ring[0], 0.1f).SetRailGear(1);
  ring[0]->SetCurrentSpeed(0.1f);
  std::vector<Vec3> before;
  for (eChassisRailway* car : ring) before.push_back(car->GetOwner()->GetPosition());
  ring[0]->TrainStep(nullptr, nullptr, 0);
  // Each moved by one quant's step at most (the locomotive's 2 units).
  for (size_t i = 0; i < ring.size(); ++i) {
    const Vec3& at = ring[i]->GetOwner()->GetPosition();
    const float moved = std::hypot(at.x - before[i].x, at.y - before[i].y);
    EXPECT_LE(moved, 2.0f + 1e-3f) << "car " << i;
    EXPECT_GT(moved, 0.5f) << "car " << i;
  }
}

TEST_F(RailWorld, AGroupWithoutALocomotiveMovesThroughOneOpenEndAndAtRestStaysPut) {
  Rail("rail", Vec3(0, 100, 0));
  eChassisRailway& c5 = Car(Vec3(600, 100, 0), "");
  eChassisRailway& c6 = Car(Vec3(480, 100, 0), "");
  eChassisRailway& c7 = Car(Vec3(360, 100, 0), "");
  ASSERT_TRUE(c6.TryLink(c5.GetOwner()));
  ASSERT_TRUE(c7.TryLink(c6.GetOwner()));
  const uint16_t ids[] = {MidOf(c5.GetOwner()), MidOf(c6.GetOwner()), MidOf(c7.GetOwner())};
  ASSERT_LT(ids[0], ids[1]);
  ASSERT_LT(ids[1], ids[2]);
  EXPECT_TRUE(c5.IsDrivenByOther());
  EXPECT_TRUE(c6.IsDrivenByOther());
  EXPECT_FALSE(c7.IsDrivenByOther());

  // At rest nothing moves.
  const float at5 = c5.GetOwner()->GetPosition().x;
  for (eChassisRailway* car : {&c5, &c6, &c7}) car->Tick();
  EXPECT_EQ(c5.GetOwner()->GetPosition().x, at5);
  // A locomotive at rest without a gear steps nothing and publishes no track.
  eChassisRailway& idle = Locomotive(Car(Vec3(1200, 100, 0)), 0.1f);
  const Vec3 idleAt = idle.GetOwner()->GetPosition();
  idle.TrainStep(nullptr, nullptr, 0);
  EXPECT_EQ(idle.GetOwner()->GetPosition().x, idleAt.x);
  EXPECT_FALSE(idle.HasFlag(eChassis::FlagTrackInserted));
  EXPECT_EQ(idle.GetCurrentState() & eChassisRailway::StateMoving, 0u);

  // Pushed: the whole group rolls as one, through car 7.
  for (eChassisRailway* car : {&c5, &c6, &c7}) {
    car->SetVelocity(Vec3(0.05f, 0, 0));
    car->SetCurrentSpeed(0.05f);
  }
  for (eChassisRailway* car : {&c5, &c6, &c7}) car->Tick();
  EXPECT_GT(c5.GetOwner()->GetPosition().x, at5 + 0.5f);
  EXPECT_NEAR(BoneAt(Coupler(c5, -1.0f)).x, BoneAt(Coupler(c6, 1.0f)).x, 1e-4f);
}

TEST_F(RailWorld, AfterLoadingAMissingPartnerIsWarnedAboutAndDropped) {
  Rail("rail", Vec3(0, 100, 0));
  eChassisRailway& car = Car(Vec3(300, 100, 0));
  // The saved game's block, read into the instance.
  ReadInto(car, "{Links 42}");
  ASSERT_EQ(car.GetLinks().size(), 1u);
  CoreTests::eConsoleLines lines({"con_warnings"});
  car.LockDriverPlaces();
  bool found = false;
  for (const std::string& line : lines.Lines()) {
    found = found || line.find("ChassisRailway: can't find entity to link to (0x2a)") != std::string::npos;
  }
  EXPECT_TRUE(found) << testing::PrintToString(lines.Lines());
  EXPECT_TRUE(car.GetLinks().empty());
  EXPECT_TRUE(car.GetOwner()->HasFlag(eGameEntity::FlagContactEvents));
}

// --- The look-ahead --------------------------------------------------------------------------------------------

TEST_F(RailWorld, RailsEndingWithinTheCheckedDistanceSetTheBrake) {
  ChassisTests::eGround ground;
  Rail("short", Vec3(0, 100, 0));
  struct Case {
    float slack;  // the rails' end beyond the checked distance
    bool brakes;
  };
  for (const Case& c : {Case{-10.0f, true}, Case{10.0f, false}}) {
    // The checked distance at 0.1 units/ms, then the car placed so that its
    // front bogie stands that far (plus the slack) from the end after one
    // quant's step.
    eChassisRailway& probe = Locomotive(Car(Vec3(100, 100, 0)), 0.1f);
    probe.SetCurrentSpeed(0.1f);
    const double v = 0.1;
    const double b = probe.GetBrakeDeceleration();
    const double distance = v * v / (2.0 * b) + 200.0 * (v + 200.0 * probe.GetStartAcceleration() * 0.5) + 15.0 +
                            v / probe.GetMaxSpeed() * 25.0;
    probe.GetOwner()->WorldMatrix().T.x = -1000.0f;  // out of the way
    probe.AttachToRails();
    const float x = static_cast<float>(380.0 - (distance + c.slack) - 40.0 - 2.0);
    eChassisRailway& loco = Locomotive(Car(Vec3(x, 100, 0)), 0.1f);
    loco.SetRailGear(1);
    loco.SetCurrentSpeed(0.1f);
    loco.TrainStep(nullptr, nullptr, 0);
    ASSERT_NE(loco.GetFrontPivot().lastRailMove, 0.0f);
    loco.LookAhead();
    EXPECT_EQ(loco.HasRailFlag(eChassisRailway::RailBrake), c.brakes) << c.slack;
    loco.GetOwner()->WorldMatrix().T.x = -3000.0f;
    loco.AttachToRails();
  }
}

TEST_F(RailWorld, ImpassableGroundAheadOrTheMapsEdgeSetTheBrake) {
  ChassisTests::eGround ground;
  // A line north through the ground's impassable strip (from y = 350 on).
  Rail("vrail", Vec3(100, 0, 0));
  struct Case {
    float y;  // where the car starts, facing north
    bool brakes;
  };
  for (const Case& c : {Case{60.0f, false}, Case{180.0f, true}}) {
    eChassisRailway& loco = Locomotive(Car(Vec3(1000, 1000, 0)), 0.1f);
    const Vec3 at(100, c.y, 0);
    const Vec3 north(0, 1, 0);
    loco.SetHeading(Vec2(0, 1));
    loco.PlaceOnGround(loco.GetOwner()->GetTransform(), &at, &north);
    loco.GetOwner()->NotifyTransform();
    ASSERT_TRUE(loco.IsOnRails());
    loco.SetRailGear(1);
    loco.SetCurrentSpeed(0.1f);
    loco.TrainStep(nullptr, nullptr, 0);
    loco.LookAhead();
    EXPECT_EQ(loco.HasRailFlag(eChassisRailway::RailBrake), c.brakes) << c.y;
    // Out of the way of the next case.
    const Vec3 away(1000, 1000, 0);
    loco.PlaceOnGround(loco.GetOwner()->GetTransform(), &away, &north);
    loco.GetOwner()->NotifyTransform();
  }

  // Driven by hand toward the map's edge (400): the point a unit beyond the
  // leading bogie must stay inside.
  Rail("rail", Vec3(0, 100, 0));
  for (const Case& c : {Case{300.0f, false}, Case{365.0f, true}}) {
    eChassisRailway& loco = Locomotive(Car(Vec3(c.y, 100, 0)), 0.1f);
    loco.SetRailGear(1);
    loco.SetCommandBits(eChassis::CommandDirect | eChassis::CommandForward);
    loco.SetRailFlag(eChassisRailway::RailBrake, true);
    loco.CheckBoundsAhead();
    EXPECT_EQ(loco.HasRailFlag(eChassisRailway::RailBrake), c.brakes) << c.y;
    const Vec3 away(1500, 100, 0);
    loco.SetCommandBits(0);
    loco.PlaceOnGround(loco.GetOwner()->GetTransform(), &away, nullptr);
    loco.GetOwner()->NotifyTransform();
  }
}

// --- Move orders ---------------------------------------------------------------------------------------------

TEST_F(RailWorld, AMoveOrderDrivesTowardItsTargetAndOnlyACrewedWholeLocomotiveTakesIt) {
  Rail("rail", Vec3(0, 100, 0));
  eChassisRailway& loco = Locomotive(Car(Vec3(600, 100, 0)), 0.1f);
  auto& actor = dynamic_cast<eActor&>(*loco.GetOwner());
  actor.SetActorState(eActor::StateOperatable, true);
  // The pather's points run from the goal back to the start; the train's
  // path is their lines from the start on.
  Pather::ePathBuffer points;
  points.points = {Vec3(300, 100, 0), Vec3(600, 100, 0)};
  tRef<eChassis::eMovePath> moving(new eChassis::eMovePath(), kAdoptRef);
  loco.CreateLocomotionPath(points, moving->path, false);
  ASSERT_EQ(moving->path.GetCount(), 1);
  moving->path.Prepare();
  moving->cursor.Init(&moving->path);
  loco.SetMovePath(moving);
  const tRef<Order::eMove> order = Order::eMove::Create(Actor::eRoute(), 0);
  EXPECT_EQ(loco.OrderRotate(*order, eChassis::RequestStart), eChassis::ResultDone);

  // The target lies behind: gear -1, and it arrives within its radius.
  EXPECT_EQ(loco.OrderMove(*order, eChassis::RequestStart), eChassis::ResultRunning);
  EXPECT_EQ(loco.GetRailGear(), -1);
  int32_t result = eChassis::ResultRunning;
  int32_t quanta = 0;
  while (result == eChassis::ResultRunning && quanta < 5000) {
    loco.TrainStep(nullptr, nullptr, loco.GetCurrentState());
    result = loco.OrderMove(*order, eChassis::RequestContinue);
    Step();
    ++quanta;
  }
  EXPECT_EQ(result, eChassis::ResultDone);
  EXPECT_LT(std::fabs(loco.GetOwner()->GetPosition().x - 300.0f), loco.GetOwner()->GetRadius());
  EXPECT_EQ(loco.OrderMove(*order, eChassis::RequestStop), eChassis::ResultDone);
  EXPECT_EQ(loco.GetRailGear(), 0);

  // A locomotive without its crew, a wagon and a broken car answer 5.
  actor.SetActorState(eActor::StateOperatable, false);
  EXPECT_EQ(loco.OrderMove(*order, eChassis::RequestStart), eChassis::ResultCannot);
  eChassisRailway& wagon = Car(Vec3(1000, 100, 0));
  dynamic_cast<eActor&>(*wagon.GetOwner()).SetActorState(eActor::StateOperatable, true);
  EXPECT_EQ(wagon.OrderMove(*order, eChassis::RequestStart), eChassis::ResultCannot);
  eChassisRailway& stub = Locomotive(Car(Vec3(1400, 300, 0), kLocomotion, "stub"), 0.1f);
  dynamic_cast<eActor&>(*stub.GetOwner()).SetActorState(eActor::StateOperatable, true);
  EXPECT_EQ(stub.OrderMove(*order, eChassis::RequestStart), eChassis::ResultCannot);
}

// --- Derailing -------------------------------------------------------------------------------------------------

TEST_F(RailWorld, PhysicsUncouplesAndATiltedRestDerailsEvenATaglessCar) {
  Rail("rail", Vec3(0, 100, 0));
  eChassisRailway& a = Car(Vec3(300, 100, 0));
  eChassisRailway& b = Car(Vec3(180, 100, 0));
  // The scene's entity list, which coupling again walks.
  const tRef<eScene> scene(new eScene(), kAdoptRef);
  eScene* before = Scene::GetCurrent();
  Scene::SetCurrent(scene.Get());
  scene->AddEntity(b.GetOwner());
  scene->AddEntity(a.GetOwner());
  struct eRestore {
    eScene* scene;
    ~eRestore() { Scene::SetCurrent(scene); }
  } restore{before};
  ASSERT_TRUE(b.TryLink(a.GetOwner()));
  b.ResetVelocity(true);
  EXPECT_TRUE(b.GetLinks().empty());
  EXPECT_TRUE(a.GetLinks().empty());
  EXPECT_EQ(b.GetCurrentState(), eChassisRailway::StateBraking);

  // Upright on its rails: it couples again and stays on.
  b.ResetVelocity(false);
  EXPECT_EQ(b.GetLinks().size(), 1u);
  EXPECT_FALSE(b.GetOwner()->GetTags().Contains(eTag("derailed")));

  // Resting 6 degrees over: derailed and uncoupled.
  ASSERT_TRUE(b.GetOwner()->GetTags().IsEmpty());
  Mat34& m = b.GetOwner()->WorldMatrix();
  const float tilt = 6.0f * 3.14159265f / 180.0f;
  m.R1 = Vec3(0, std::cos(tilt), std::sin(tilt));
  m.R2 = Vec3(0, -std::sin(tilt), std::cos(tilt));
  b.ResetVelocity(false);
  EXPECT_TRUE(b.GetOwner()->GetTags().Contains(eTag("derailed")));
  EXPECT_TRUE(b.GetLinks().empty());
  EXPECT_TRUE(a.GetLinks().empty());
}

TEST_F(RailWorld, ACarOffItsRailsFallsIntoPhysicsOnlyWhenItMoves) {
  Rail("short", Vec3(0, 100, 0));
  // Past the rails' end: off the rails, but standing still.
  eChassisRailway& car = Car(Vec3(500, 100, 0));
  car.GetOwner()->SetFlag(eGameEntity::FlagSimulationAble, true);
  EXPECT_FALSE(car.IsOnRails());
  EXPECT_FALSE(car.CheckSlopePhysics());
  EXPECT_FALSE(car.GetOwner()->HasFlag(eGameEntity::FlagSimulated));
  car.SetVelocity(Vec3(0.1f, 0, 0));
  EXPECT_TRUE(car.CheckSlopePhysics());
  EXPECT_TRUE(car.GetOwner()->HasFlag(eGameEntity::FlagSimulated));
  // On its rails the vehicle's slope test holds: level ground, no fall.
  eChassisRailway& on = Car(Vec3(200, 100, 0));
  on.SetVelocity(Vec3(0.1f, 0, 0));
  EXPECT_FALSE(on.CheckSlopePhysics());
}

// --- The functions -----------------------------------------------------------------------------------------------

class RailFunctions : public RailWorld {
 protected:
  static DDA::eArgument Int(int value) {
    DDA::eArgument argument;
    argument.value.Set<int>(value);
    argument.type = &typeid(int);
    return argument;
  }
  static DDA::eArgument Float(float value) {
    DDA::eArgument argument;
    argument.value.Set<float>(value);
    argument.type = &typeid(float);
    return argument;
  }
  static bool Gear(eChassisRailway& car, int mode, float speed) {
    std::vector<DDA::eArgument> arguments = {Int(mode), Float(speed)};
    return DDA::Call(*car.GetOwner(), DDA::ePath("chassis/Gear"), nullptr, &arguments, nullptr);
  }
  static bool LinkState(eChassisRailway& car, const char* name, bool brake) {
    const DDA::eFunctionNode* node = DDA::FindFunction("chassis/LinkState");
    std::unique_ptr<DDA::eFunction> function(node->factory(*node));
    auto& state = static_cast<Actor::eFunctionLinkState&>(*function);
    state.linkName = eTag(name);
    state.brake = brake;
    return DDA::ExecuteFunction(*car.GetOwner(), function.get());
  }
};

TEST_F(RailFunctions, GearSetsTheDirectionAndTheLimitAndRefusesNonNumbers) {
  Rail("rail", Vec3(0, 100, 0));
  eChassisRailway& loco = Locomotive(Car(Vec3(300, 100, 0)), 0.05f);
  ASSERT_TRUE(Gear(loco, 1, 36.0f));
  EXPECT_EQ(loco.GetRailGear(), 1);
  EXPECT_NEAR(loco.GetMovementSpeed(), 0.2f, 1e-6f);
  ASSERT_TRUE(Gear(loco, 0, 18.0f));
  EXPECT_EQ(loco.GetRailGear(), 1);
  EXPECT_NEAR(loco.GetMovementSpeed(), 0.1f, 1e-6f);
  ASSERT_TRUE(Gear(loco, 2, 100.0f));
  EXPECT_EQ(loco.GetRailGear(), -1);
  EXPECT_NEAR(loco.GetMovementSpeed(), loco.GetMaxSpeed(), 1e-6f);
  {
    CoreTests::eConsoleLines lines({"con_warnings"});
    ASSERT_TRUE(Gear(loco, 1, std::nanf("")));
    EXPECT_EQ(lines.Lines().size(), 1u);
  }
  EXPECT_EQ(loco.GetRailGear(), -1);

  // The registry makes the real argument objects; a stored call round-trips
  // through its text form and does the same.
  const DDA::eFunctionNode* node = DDA::FindFunction("chassis/Gear");
  ASSERT_NE(node, nullptr);
  std::unique_ptr<DDA::eFunction> made(node->factory(*node));
  auto* gear = dynamic_cast<Actor::eFunctionGear*>(made.get());
  ASSERT_NE(gear, nullptr);
  gear->mode = Actor::eFunctionGear::ModeAccelerate;
  gear->speed = 9.0f;
  const std::string text = IoTests::Written([&](eSDLWriter& writer) { DDA::PackFunction(writer, gear); });
  DDA::eFunctionHolder holder;
  IoTests::eTextReader reader(text);
  DDA::UnpackFunction(*reader, holder);
  reader->Close();
  ASSERT_TRUE(dynamic_cast<Actor::eFunctionGear*>(holder.get())) << text;
  EXPECT_TRUE(DDA::ExecuteFunction(*loco.GetOwner(), holder.get()));
  EXPECT_EQ(loco.GetRailGear(), 1);
  EXPECT_NEAR(loco.GetMovementSpeed(), 0.05f, 1e-6f);
}

TEST_F(RailFunctions, LinkStateSplitsATrainUntilTheCouplerIsArmedAgain) {
  Rail("rail", Vec3(0, 100, 0));
  eChassisRailway& loco = Locomotive(Car(Vec3(600, 100, 0)), 0.1f);
  eChassisRailway& wagon = Car(Vec3(480, 100, 0));
  ASSERT_TRUE(wagon.TryLink(loco.GetOwner()));
  EXPECT_TRUE(LinkState(loco, "nothing", true));
  EXPECT_EQ(loco.GetLinks().size(), 1u);

  EXPECT_TRUE(LinkState(loco, "link", true));
  EXPECT_TRUE(loco.GetLinks().empty());
  EXPECT_TRUE(wagon.GetLinks().empty());
  // The wagon stays where it is as the locomotive backs onto it.
  loco.SetRailGear(1);
  loco.SetCurrentSpeed(0.1f);
  const float wagonAt = wagon.GetOwner()->GetPosition().x;
  loco.TrainStep(nullptr, nullptr, 0);
  EXPECT_EQ(wagon.GetOwner()->GetPosition().x, wagonAt);
  EXPECT_FALSE(wagon.TryLink(loco.GetOwner()));

  EXPECT_TRUE(LinkState(loco, "link", false));
  EXPECT_TRUE(wagon.TryLink(loco.GetOwner()));
}

TEST_F(RailFunctions, WarmingUpRaisesWarmOnlyWhenItChanges) {
  Rail("rail", Vec3(0, 100, 0));
  eChassisRailway& loco = Locomotive(Car(Vec3(300, 100, 0)), 0.1f);
  raised_.clear();
  DDA::eValue off;
  off.Set<bool>(false);
  ASSERT_TRUE(DDA::Set(*loco.GetOwner(), DDA::ePath("chassis/warmingup"), off, &typeid(bool)));
  EXPECT_TRUE(raised_.empty());
  DDA::eValue on;
  on.Set<bool>(true);
  ASSERT_TRUE(DDA::Set(*loco.GetOwner(), DDA::ePath("chassis/warmingup"), on, &typeid(bool)));
  ASSERT_EQ(raised_.size(), 1u);
  EXPECT_EQ(raised_[0], "warm:on");
  ASSERT_TRUE(DDA::Set(*loco.GetOwner(), DDA::ePath("chassis/warmingup"), off, &typeid(bool)));
  ASSERT_EQ(raised_.size(), 2u);
  EXPECT_EQ(raised_[1], "warm:off");
}


// --- The look-ahead over awkward track ---------------------------------------------------------------------------

// What the look-ahead checks ahead of a locomotive at the speed: braking
// distance, a period's run and the margin (0.75 m to 2 m at full speed).
double CheckedDistance(const eChassisRailway& loco, double v) {
  const double brake = loco.GetRailBrake();
  return v * v / (2.0 * brake) + 200.0 * (v + 200.0 * loco.GetStartAcceleration() * 0.5) + 15.0 +
         v / loco.GetMaxSpeed() * 25.0;
}

TEST_F(RailWorld, OnAClosedLoopTheLookAheadGoesRoundWithoutBrakingAndStops) {
  ChassisTests::eGround ground;
  // A circle of four quarter arcs about (180, 180), 5 m across.
  const double pi = 3.14159265358979;
  const auto at = [&](double degrees) {
    const double a = degrees * pi / 180.0;
    return std::to_string(180.0 + 100.0 * std::cos(a)) + " " + std::to_string(180.0 + 100.0 * std::sin(a));
  };
  std::vector<Entity::eRailway*> arcs;
  for (int k = 0; k < 4; ++k) {
    const std::string name = "arc" + std::to_string(k);
    Write("entity/" + name + ".def", "{game_entity {Skeleton {Bone \"track\"}} {Extender \"railway\" {LinkPoint " +
                                         at(90.0 * k) + "} {LinkPoint " + at(90.0 * k + 45.0) + "} {LinkPoint " +
                                         at(90.0 * k + 90.0) + "} {Path 0 1 2}}}");
  }
  Describe();
  for (int k = 0; k < 4; ++k) arcs.push_back(Entity::eRailway::Find(Rail(("arc" + std::to_string(k)).c_str(), Vec3::Zero)));
  // At the bottom of the circle, running anticlockwise.
  eChassisRailway& loco = Locomotive(Car(Vec3(180, 80, 0)), 0.2f);
  ASSERT_TRUE(loco.IsOnRails());
  loco.SetRailGear(1);
  loco.SetCurrentSpeed(0.2f);
  // The checked distance is more than once round.
  ASSERT_GT(CheckedDistance(loco, 0.2), 2.0 * pi * 100.0 + 100.0);
  loco.TrainStep(nullptr, nullptr, 0);
  ASSERT_GT(loco.GetFrontPivot().lastRailMove, 0.0f);
  loco.SetRailFlag(eChassisRailway::RailBrake, true);
  loco.LookAhead();
  EXPECT_FALSE(loco.HasRailFlag(eChassisRailway::RailBrake));

  // The same with the arc at the top left broken: the rails end there.
  Entity::eRailway::BreakRail(arcs[1]->GetOwner());
  loco.TrainStep(nullptr, nullptr, 0);
  ASSERT_GT(loco.GetFrontPivot().lastRailMove, 0.0f);
  loco.LookAhead();
  EXPECT_TRUE(loco.HasRailFlag(eChassisRailway::RailBrake));
}

TEST_F(RailWorld, TheLookAheadFollowsAtMost64SegmentsAndEndsOnZeroLengthOnes) {
  ChassisTests::eGround ground;
  // Chains run along the map's diagonal (the longest way over passable
  // ground): from (10, 10) toward (290, 340).
  const Vec2 u = [] {
    Vec2 d(280.0f, 330.0f);
    d.ScaleToLength(1.0f);
    return d;
  }();
  for (float length : {4.2f, 10.0f}) {
    Write("entity/piece" + std::to_string(static_cast<int>(length)) + ".def",
          "{game_entity {Skeleton {Bone \"track\"}} {Extender \"railway\" {LinkPoint 0 0} {LinkPoint " +
              std::to_string(u.x * length) + " " + std::to_string(u.y * length) + "} {Path 0 1}}}");
  }
  Write("entity/point.def",
        R"({game_entity {Skeleton {Bone "track"}} {Extender "railway" {LinkPoint 0 0} {LinkPoint 0 0} {Path 0 1}}})");
  Describe();
  struct Case {
    const char* layout;
    float piece;  // the chain's piece length; 0: a rail end with zero-length pieces past it
    bool brakes;
  };
  // Each next piece is entered 2 units in (the probe beyond the end): a
  // 4.2-unit piece takes 2.2 units of the checked distance, a 10-unit one 8.
  // The chains run on well beyond the checked distance.
  const Case cases[] = {
      {"chain of 4.2-unit pieces", 4.2f, true},
      {"chain of 10-unit pieces", 10.0f, false},
      {"65 zero-length pieces past a rail end", 0.0f, true},
  };
  for (const Case& c : cases) {
    std::vector<eEntity*> pieces;
    Vec3 at;
    Vec3 along;
    if (c.piece != 0) {
      for (int i = 0; static_cast<float>(i) * c.piece < 430.0f; ++i) {
        const float s = static_cast<float>(i) * c.piece;
        pieces.push_back(Rail(c.piece < 5.0f ? "piece4" : "piece10", Vec3(10.0f + u.x * s, 10.0f + u.y * s, 0)));
      }
      // The front bogie half a unit into a piece of either chain, so a
      // quant's step keeps it there.
      at = Vec3(10.0f + u.x * 65.5f, 10.0f + u.y * 65.5f, 0.0f);
      along = Vec3(u.x, u.y, 0.0f);
    } else {
      pieces.push_back(Rail("short", Vec3(0, 100, 0)));
      for (int i = 0; i < 65; ++i) pieces.push_back(Rail("point", Vec3(382.0f, 100, 0)));
      at = Vec3(250, 100, 0);
      along = Vec3(1, 0, 0);
    }
    eChassisRailway& loco = Locomotive(Car(at), 0.1f);
    loco.SetHeading(Vec2(along.x, along.y));
    loco.PlaceOnGround(loco.GetOwner()->GetTransform(), &at, &along);
    loco.GetOwner()->NotifyTransform();
    ASSERT_TRUE(loco.IsOnRails()) << c.layout;
    loco.SetRailGear(1);
    loco.SetCurrentSpeed(0.08f);
    loco.TrainStep(nullptr, nullptr, 0);
    ASSERT_GT(loco.GetFrontPivot().lastRailMove, 0.0f) << c.layout;
    const double checked = CheckedDistance(loco, 0.08);
    ASSERT_GT(checked / 2.2, 64.0) << c.layout;
    ASSERT_LT(checked / 8.0, 64.0) << c.layout;
    if (c.piece > 0.0f) {
      // From the front bogie (105.5 units along) the chain reaches beyond
      // what the check could follow.
      ASSERT_GT(430.0 - 105.5, checked * c.piece / (c.piece - 2.0) + c.piece) << c.layout;
    }
    loco.SetRailFlag(eChassisRailway::RailBrake, !c.brakes);
    loco.LookAhead();
    EXPECT_EQ(loco.HasRailFlag(eChassisRailway::RailBrake), c.brakes) << c.layout;
    // Out of the way of the next case.
    for (eEntity* piece : pieces) Entity::eRailway::BreakRail(piece);
    loco.AttachToRails();
  }
}

// --- The rail collision track, couplings' order, a given pose ---------------------------------------------------------

TEST_F(RailWorld, TheRailCollisionTrackPredictsTenPositionsAlongTheRailsAcrossAJoin) {
  ChassisTests::eGround ground;
  // The short piece ends at 380, where a long one goes on.
  Rail("short", Vec3(0, 100, 0));
  Rail("rail", Vec3(380, 100, 0));
  struct Case {
    float x;         // where the locomotive stands
    float velocity;  // along +x, units per ms
  };
  for (const Case& c : {Case{100.0f, 0.1f}, Case{250.0f, 0.1f}, Case{300.0f, -0.05f}}) {
    SCOPED_TRACE(testing::Message() << c.x << " at " << c.velocity);
    eChassisRailway& loco = Locomotive(Car(Vec3(c.x, 100, 0)), 0.1f);
    ASSERT_TRUE(loco.IsOnRails());
    loco.SetVelocity(Vec3(c.velocity, 0, 0));
    loco.InsertCollisionTrack(Locomotion::eCursor());
    EXPECT_TRUE(loco.HasFlag(eChassis::FlagTrackInserted));
    const Pather::eCollisionTrack* track = Pather::eCollisionTracks::Find(MidOf(loco.GetOwner()));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetStep(), 300);
    EXPECT_EQ(track->GetChassisKind(), eChassis::KindRailway);
    EXPECT_EQ(track->GetStartTime(), Core::GetQuantControl().GetTime());
    // 300 ms apart, on the rails, wherever a piece ends.
    ASSERT_EQ(track->GetSamples().size(), 10u);
    for (size_t k = 0; k < 10; ++k) {
      EXPECT_NEAR(track->GetSamples()[k].x, c.x + c.velocity * 300.0f * static_cast<float>(k), 1e-2f) << k;
      EXPECT_NEAR(track->GetSamples()[k].y, 100.0f, 1e-4f) << k;
    }
    loco.RemoveCollisionTrack();
    // Out of the way of the next case.
    loco.GetOwner()->WorldMatrix().T.x = -3000.0f;
    loco.AttachToRails();
  }
}

TEST_F(RailWorld, UnlinkingOneCouplingKeepsThePartnersOtherCouplingsInTheirOrder) {
  // A car with three couplers (front, back, side), coupled to three cars.
  DescribeActor("hub", R"({Props "vehicle"} {Skeleton {Bone "body"
      {Bone revolute "pivot_front" {Position 40 0 0}} {Bone revolute "pivot_back" {Position -40 0 0}}
      {Bone "link" {Position 60 0 0}} {Bone "link" {Position -60 0 0}} {Bone "link" {Position 0 60 0}}}})");
  Describe();
  eChassisRailway& hub = Car(Vec3(500, 500, 0), kLocomotion, "hub");
  eChassisRailway& ahead = Car(Vec3(500 + 125, 500, 0));
  eChassisRailway& behind = Car(Vec3(500 - 125, 500, 0));
  eChassisRailway& side = Car(Vec3(500, 500 + 125, 0));
  const Vec3 north(0, 1, 0);
  const Vec3 sideAt(500, 625, 0);
  side.SetHeading(Vec2(0, 1));
  side.PlaceOnGround(side.GetOwner()->GetTransform(), &sideAt, &north);
  side.GetOwner()->NotifyTransform();
  ASSERT_TRUE(ahead.TryLink(hub.GetOwner()));
  ASSERT_TRUE(behind.TryLink(hub.GetOwner()));
  ASSERT_TRUE(side.TryLink(hub.GetOwner()));
  ASSERT_EQ(hub.GetLinks().size(), 3u);
  eBone* behindCoupler = behind.GetLinks()[0].ownBone.Get();
  eBone* hubCoupler = hub.GetLinks()[1].ownBone.Get();
  ASSERT_FALSE(Overlaps(behind, behindCoupler));
  ASSERT_FALSE(Overlaps(hub, hubCoupler));

  // Unlink takes the car's own record, as its callers hold it.
  behind.Unlink(const_cast<eChassisRailway::eLink&>(behind.GetLinks()[0]));
  ASSERT_EQ(hub.GetLinks().size(), 2u);
  EXPECT_EQ(hub.GetLinks()[0].partner.Get(), ahead.GetOwner());
  EXPECT_EQ(hub.GetLinks()[1].partner.Get(), side.GetOwner());
  // Both couplers can couple again; the record itself is emptied.
  EXPECT_TRUE(Overlaps(behind, behindCoupler));
  EXPECT_TRUE(Overlaps(hub, hubCoupler));
  ASSERT_EQ(behind.GetLinks().size(), 1u);
  EXPECT_FALSE(behind.GetLinks()[0].partner);
  EXPECT_FALSE(behind.GetLinks()[0].ownBone);
  EXPECT_EQ(behind.GetLinks()[0].id, 0);
  // The other couplings still hold on both sides.
  EXPECT_EQ(ahead.GetLinks()[0].partner.Get(), hub.GetOwner());
  EXPECT_EQ(side.GetLinks()[0].partner.Get(), hub.GetOwner());
}


TEST_F(RailWorld, AGuideWheelFollowsItsWheelsPointAsTheCarRolls) {
  // A wheel turning about the vertical with a point on its rim, and a
  // guide arm (a joint ending the chain) whose wheel must point at it.
  DescribeActor("guided", R"({Props "vehicle"} {Skeleton {Bone "body"
      {Bone revolute "pivot_front" {Position 40 0 0}} {Bone revolute "pivot_back" {Position -40 0 0}}
      {Bone "link" {Position 60 0 0}} {Bone "link" {Position -60 0 0}}
      {Bone revolute "wheel1" {Position 40 0 0} {Parameters "radius = 0.5"} {Bone "point_wheel1" {Position 0 10 0}}}
      {Bone revolute "guide_arm" {Terminator} {Position 20 0 0} {Bone "guide_wheel1" {Position 10 0 0}}}}})");
  Describe();
  Rail("rail", Vec3(0, 100, 0));
  eChassisRailway& loco = Locomotive(Car(Vec3(300, 100, 0), kLocomotion, "guided"), 0.1f);
  eSkeleton* root = loco.GetOwner()->GetSkeleton();
  auto* wheel = dynamic_cast<eRevoluteBone*>(root->FindBone(eTag("wheel1")));
  eBone* point = root->FindBone(eTag("point_wheel1"));
  eBone* arm = root->FindBone(eTag("guide_arm"));
  eBone* guide = root->FindBone(eTag("guide_wheel1"));
  ASSERT_TRUE(wheel && point && arm && guide);
  loco.SetRailGear(1);
  loco.SetCurrentSpeed(0.1f);
  double turned = wheel->GetValue();
  for (int quant = 0; quant < 40; ++quant) {
    loco.TrainStep(nullptr, nullptr, loco.GetCurrentState());
    Step();
    // The wheel turned by the step over its radius (10 units).
    turned += 0.1 * 20.0 / 10.0;
    turned = std::remainder(turned, 2.0 * 3.14159265358979);
    ASSERT_NEAR(std::remainder(wheel->GetValue() - turned, 2.0 * 3.14159265358979), 0.0, 1e-4) << quant;
    // The guide wheel lies on the line from the arm's joint to the point,
    // the arm's length (10 units) out.
    const Vec3 pivot = BoneAt(arm);
    const Vec3 target = BoneAt(point);
    const Vec3 at = BoneAt(guide);
    const double tx = target.x - pivot.x;
    const double ty = target.y - pivot.y;
    const double gx = at.x - pivot.x;
    const double gy = at.y - pivot.y;
    ASSERT_NEAR(std::hypot(gx, gy), 10.0, 1e-3) << quant;
    ASSERT_NEAR((gx * ty - gy * tx) / std::hypot(tx, ty), 0.0, 1e-3) << quant;
    ASSERT_GT(gx * tx + gy * ty, 0.0) << quant;
  }
}

TEST_F(RailWorld, AwkwardInputsNeverPutANonNumberIntoATransformOrAVelocity) {
  ChassisTests::eGround ground;
  Rail("short", Vec3(0, 100, 0));
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    std::function<void(eChassisRailway& loco, eChassisRailway& wagon)> act;
    // The row itself leaves the locomotive's motion as given.
    bool givenMotion = false;
  };
  const Case cases[] = {
      {"a current speed that is not a number", [&](eChassisRailway& loco, eChassisRailway&) {
         loco.SetCurrentSpeed(nan);
         loco.TrainStep(nullptr, nullptr, 0);
       }},
      {"a movement limit that is not a number", [&](eChassisRailway& loco, eChassisRailway&) {
         loco.SetMovementSpeed(nan);
         loco.TrainStep(nullptr, nullptr, 0);
       }},
      {"Gear with a speed that is not a number", [&](eChassisRailway& loco, eChassisRailway&) {
         loco.ApplyGear(1, nan);
         loco.TrainStep(nullptr, nullptr, 0);
       }},
      {"placing at a point that is not a number", [&](eChassisRailway& loco, eChassisRailway&) {
         const Vec3 at(nan, 100, 0);
         loco.PlaceOnGround(loco.GetOwner()->GetTransform(), &at, nullptr);
       }},
      {"placing along a direction that is not a number", [&](eChassisRailway& loco, eChassisRailway&) {
         const Vec3 at(200, 100, 0);
         const Vec3 along(nan, nan, 0);
         loco.PlaceOnGround(loco.GetOwner()->GetTransform(), &at, &along);
       }},
      {"a towing car whose velocity is not a number", [&](eChassisRailway& loco, eChassisRailway& wagon) {
         loco.SetVelocity(Vec3(nan, 0, 0));
         wagon.TrainStep(&loco, &wagon.GetLinks()[0], 0);
       },
       true},
      {"a collision track at a velocity that is not a number", [&](eChassisRailway& loco, eChassisRailway&) {
         loco.SetVelocity(Vec3(nan, nan, 0));
         loco.InsertCollisionTrack(Locomotion::eCursor());
       },
       true},
      {"the look-ahead at a speed that is not a number", [&](eChassisRailway& loco, eChassisRailway&) {
         loco.TrainStep(nullptr, nullptr, 0);
         loco.SetCurrentSpeed(nan);
         loco.LookAhead();
       },
       true},
      {"a train at rest at its rail end", [&](eChassisRailway& loco, eChassisRailway&) {
         loco.SetRailGear(0);
         loco.SetCurrentSpeed(0.0f);
         const Vec3 end(340, 100, 0);
         loco.PlaceOnGround(loco.GetOwner()->GetTransform(), &end, nullptr);
         loco.GetOwner()->NotifyTransform();
         loco.Tick();
         EXPECT_FALSE(loco.GetOwner()->HasFlag(eGameEntity::FlagSimulated));
         EXPECT_FALSE(loco.HasFlag(eChassis::FlagTrackInserted));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eChassisRailway& loco = Locomotive(Car(Vec3(200, 100, 0)), 0.1f);
    eChassisRailway& wagon = Car(Vec3(80, 100, 0));
    ASSERT_TRUE(wagon.TryLink(loco.GetOwner()));
    loco.GetOwner()->SetFlag(eGameEntity::FlagSimulationAble, true);
    loco.SetRailGear(1);
    loco.SetCurrentSpeed(0.05f);
    {
      CoreTests::eConsoleLines lines({"con_warnings"});
      c.act(loco, wagon);
    }
    for (eChassisRailway* car : {&loco, &wagon}) {
      const Mat34& m = car->GetOwner()->GetTransform();
      for (const Vec3* v : {&m.R0, &m.R1, &m.R2, &m.T}) {
        EXPECT_TRUE(std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z));
      }
      if (car == &loco && c.givenMotion) continue;
      const Vec3& velocity = car->GetVelocity();
      EXPECT_TRUE(std::isfinite(velocity.x) && std::isfinite(velocity.y) && std::isfinite(velocity.z));
      EXPECT_TRUE(std::isfinite(car->GetCurrentSpeed()));
    }
    if (const Pather::eCollisionTrack* track = Pather::eCollisionTracks::Find(MidOf(loco.GetOwner()))) {
      for (const Vec2& sample : track->GetSamples()) EXPECT_TRUE(std::isfinite(sample.x) && std::isfinite(sample.y));
    }
    loco.RemoveCollisionTrackIfAny();
    wagon.UnlinkAll();
    // Out of the way of the next case.
    for (eChassisRailway* car : {&loco, &wagon}) {
      car->GetOwner()->WorldMatrix() = Mat34::Identity;
      car->GetOwner()->WorldMatrix().T = Vec3(-3000, -3000, 0);
      car->AttachToRails();
    }
  }
}

// --- Trains in a scene file --------------------------------------------------------------------------------------

// A scene that registers what it spawns and reads and writes scene files,
// with a railway car description whose chassis is a railway one.
class RailScene : public RailWorld {
 protected:
  void SetUp() override {
    RailWorld::SetUp();
    Write("entity/service/land/land.def", "{land}\n");
    Write("set/fxmanager.set", "{fxmanager}\n");
    Write("set/interaction_terrain/effects.set", "{effects}\n");
    Write("set/interaction_entity/entity.set", "{entities}\n");
    Write("set/interaction_terrain/terrains.set", "{terrains}\n");
    Write("set/interaction_terrain/textures.set", "{textures}\n");
    Write("set/target/ammo.set", "{select_ammo}\n");
    Write("set/target/select.set", "{selectors}\n");
    Write("set/pather.set", R"({pathers {Profile "tank" {Radius 2.5} {Terrain "ground" 1}}})");
    DescribeActor("wagon", std::string(R"({Props "vehicle"} )") + kCarSkeleton + R"( {Chassis "railway" )" +
                               kLocomotion + "}");
    DescribeActor("dummy", R"({Props "vehicle"})");
    Describe();
    keptRegister_ = Entity::SceneCalls().registerEntity.Current();
    Entity::SceneCalls().registerEntity.Bind([](eEntity* entity, bool add) { Scene::RegisterEntity(entity, add); });
    NewScene();
  }
  void TearDown() override {
    DropScene();
    Scene::ClearPending();
    Scene::Record() = Scene::eRecord();
    Entity::SceneCalls().registerEntity.Restore(keptRegister_);
    RailWorld::TearDown();
  }
  void NewScene() {
    scene_ = tRef<eScene>(new eScene(), kAdoptRef);
    scene_->SetupWorld();
    Scene::SetCurrent(scene_.Get());
  }
  void DropScene() {
    if (!scene_) return;
    scene_->Destroy();
    Scene::SetCurrent(nullptr);
    scene_ = nullptr;
  }
  // The map file as a saved game writes it (the cars are the map's).
  std::string Saved() {
    Scene::Record().saveFlags = 303;
    std::string text = IoTests::Written(
        [&](eSDLWriter& writer) { Scene::WriteSceneFile(writer, "map", *scene_, &eScene::WriteMap); });
    Scene::Record().saveFlags = 0;
    return text;
  }
  // Reads the map file, ends its remaps as the manager does, and sets the
  // scene up.
  void Load(const std::string& text) {
    Scene::Record().loadOrigin = 1;
    {
      IoTests::eTextReader reader(text);
      reader->ExpectBlockStart();
      EXPECT_EQ(reader->GetIdent(true), "map");
      scene_->Load(*reader);
      reader->ExpectBlockEnd();
      reader->Close();
    }
    Scene::Record().loadOrigin = 0;
    eEvent event;
    event.id = Scene::kEventMapRead;
    event.param = 1;
    eEvent::Send(event);
    scene_->Init();
  }
  eActor* SpawnIn(const char* kind, const Vec3& at) {
    tRef<eEntity> spawned = Entity::eSpawn().SetName(kind).SetPosition(at).Spawn();
    // Placed as the editor places it: written with the scene.
    if (spawned) spawned->SetState(eEntity::StateStoreable, true);
    return dynamic_cast<eActor*>(spawned.Get());
  }
  // The scene's cars from front to back (by position along +x).
  std::vector<eChassisRailway*> Cars() const {
    std::vector<eChassisRailway*> cars;
    for (const tRef<eGameEntity>& entity : scene_->GetEntities()) {
      if (eChassisRailway* car = eChassisRailway::Of(entity.Get())) cars.push_back(car);
    }
    std::sort(cars.begin(), cars.end(), [](eChassisRailway* a, eChassisRailway* b) {
      return a->GetOwner()->GetPosition().x > b->GetOwner()->GetPosition().x;
    });
    return cars;
  }
  static bool Coupled(eChassisRailway& a, eChassisRailway& b) {
    for (const eChassisRailway::eLink& link : a.GetLinks()) {
      if (link.partner.Get() == b.GetOwner()) return true;
    }
    return false;
  }

  decltype(Entity::SceneCalls().registerEntity.Current()) keptRegister_ = nullptr;
  tRef<eScene> scene_;
};

// What a save holds of the cars: each car's actor id and chassis block,
// front to back. (The coupler volumes' lines are left out: both couplers'
// volumes are named "link", and the entity binds a volume by its bone's
// name, so which of them a line describes is not stable.)
std::string TrainOf(const std::string& saved) {
  std::string train;
  for (size_t at = saved.find("{MID "); at != std::string::npos; at = saved.find("{MID ", at + 1)) {
    train += saved.substr(at, saved.find('}', at) + 1 - at);
    const size_t chassis = saved.find("{Chassis", at);
    const size_t end = saved.find("}}", chassis);
    if (chassis != std::string::npos && end != std::string::npos) train += saved.substr(chassis, end + 2 - chassis);
    train += "\n";
  }
  return train;
}

TEST_F(RailScene, ACoupledTrainSavedLoadedAndSavedAgainKeepsItsCouplingsAndBlocks) {
  scene_->Init();
  (void)SpawnIn("rail", Vec3(0, 100, 0));
  for (float x : {600.0f, 480.0f, 360.0f}) ASSERT_TRUE(SpawnIn("wagon", Vec3(x, 100, 0)));
  std::vector<eChassisRailway*> cars = Cars();
  ASSERT_EQ(cars.size(), 3u);
  Locomotive(*cars[0], 0.1f).SetRailGear(1);
  ASSERT_TRUE(cars[1]->TryLink(cars[0]->GetOwner()));
  ASSERT_TRUE(cars[2]->TryLink(cars[1]->GetOwner()));
  for (int i = 0; i < 20; ++i) {
    cars[0]->TrainStep(nullptr, nullptr, cars[0]->GetCurrentState());
    Step();
  }
  const std::string first = Saved();
  const std::string train = TrainOf(first);
  // The couplings name the partners' actor ids.
  const auto mid = [](eChassisRailway* car) { return std::to_string(MidOf(car->GetOwner())); };
  EXPECT_NE(train.find("{Links " + mid(cars[1]) + "}"), std::string::npos) << train;
  EXPECT_NE(train.find("{Links " + mid(cars[0]) + " " + mid(cars[2]) + "}"), std::string::npos) << train;

  // Loaded into a fresh scene, every car is spawned once (each spawning
  // the partners it couples to) and the train couples again.
  DropScene();
  NewScene();
  Load(first);
  cars = Cars();
  ASSERT_EQ(cars.size(), 3u);
  EXPECT_TRUE(Coupled(*cars[0], *cars[1]) && Coupled(*cars[1], *cars[0]));
  EXPECT_TRUE(Coupled(*cars[1], *cars[2]) && Coupled(*cars[2], *cars[1]));
  EXPECT_NEAR(BoneAt(Coupler(*cars[0], -1.0f)).x, BoneAt(Coupler(*cars[1], 1.0f)).x, 1e-4f);
  const std::string second = Saved();
  EXPECT_EQ(TrainOf(second), train);
  // Everything but the volumes' lines is the same file.
  const auto withoutVolumes = [](std::string text) {
    for (size_t at = text.find("{Volume"); at != std::string::npos; at = text.find("{Volume")) {
      const size_t line = text.rfind('\n', at) + 1;
      text.erase(line, text.find("}\r\n", text.find("}}", at) + 2) + 3 - line);
    }
    return text;
  };
  EXPECT_EQ(withoutVolumes(second), withoutVolumes(first));
}

TEST_F(RailScene, ALoadedCarWhoseActorIdWasTakenIsCoupledAgainThroughItsNewId) {
  scene_->Init();
  (void)SpawnIn("rail", Vec3(0, 100, 0));
  for (float x : {600.0f, 480.0f}) ASSERT_TRUE(SpawnIn("wagon", Vec3(x, 100, 0)));
  std::vector<eChassisRailway*> cars = Cars();
  ASSERT_TRUE(cars[1]->TryLink(cars[0]->GetOwner()));
  const uint16_t front = MidOf(cars[0]->GetOwner());
  const std::string saved = Saved();

  // The new scene already has an actor under the front car's id: the
  // front car is given another while the file is read.
  DropScene();
  NewScene();
  scene_->Init();
  eActor* squatter = SpawnIn("dummy", Vec3(1000, 1000, 0));
  ASSERT_TRUE(squatter);
  DDA::eValue taken;
  taken.Set<int>(front);
  ASSERT_TRUE(DDA::Set(*squatter, DDA::ePath("mid"), taken, &typeid(int)));
  ASSERT_EQ(squatter->GetMid(), front);
  Load(saved);
  cars = Cars();
  ASSERT_EQ(cars.size(), 2u);
  EXPECT_NE(MidOf(cars[0]->GetOwner()), front);
  EXPECT_TRUE(Coupled(*cars[1], *cars[0]) && Coupled(*cars[0], *cars[1]));
  ASSERT_EQ(cars[1]->GetLinks().size(), 1u);
  EXPECT_EQ(cars[1]->GetLinks()[0].id, MidOf(cars[0]->GetOwner()));
}

TEST_F(RailScene, ACarWhoseEntryGaveItAPoseKeepsItAfterLoadingAndALevelOneIsPutOnItsRails) {
  scene_->Init();
  (void)SpawnIn("rail", Vec3(0, 100, 0));
  ASSERT_TRUE(SpawnIn("wagon", Vec3(420, 100, 0)));
  eChassisRailway& partner = *Cars()[0];
  struct Case {
    bool poseGiven;
    float x;  // behind or ahead of the partner, couplers touching
  };
  for (const Case& c : {Case{true, 300.0f}, Case{false, 540.0f}}) {
    const float x = c.x;
    SCOPED_TRACE(c.poseGiven);
    eChassisRailway& car = *eChassisRailway::Of(SpawnIn("wagon", Vec3(x, 104, 0)));
    // Lying 20 degrees over beside its rails, as its entry left it, with
    // a coupling to its neighbour.
    Mat34& m = car.GetOwner()->WorldMatrix();
    const float tilt = 20.0f * 3.14159265f / 180.0f;
    m = Mat34::Identity;
    m.R1 = Vec3(0, std::cos(tilt), std::sin(tilt));
    m.R2 = Vec3(0, -std::sin(tilt), std::cos(tilt));
    m.T = Vec3(x, 104, 3);
    car.GetOwner()->NotifyTransform();
    const Mat34 before = car.GetOwner()->GetWorldMatrix();
    car.GetOwner()->SetState(eEntity::StateOrientationGiven, c.poseGiven);
    ReadInto(car, "{Links " + std::to_string(MidOf(partner.GetOwner())) + "}");
    car.LockDriverPlaces();
    const Mat34& after = car.GetOwner()->GetWorldMatrix();
    if (c.poseGiven) {
      EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
      // Not coupled again: the record keeps its id for the file.
      ASSERT_EQ(car.GetLinks().size(), 1u);
      EXPECT_FALSE(car.GetLinks()[0].partner);
      EXPECT_TRUE(partner.GetLinks().empty());
    } else {
      EXPECT_NEAR(after.T.y, 100.0f, 1e-3f);
      EXPECT_NEAR(after.R2.z, 1.0f, 1e-6f);
      EXPECT_TRUE(car.IsOnRails());
      ASSERT_EQ(car.GetLinks().size(), 1u);
      EXPECT_EQ(car.GetLinks()[0].partner.Get(), partner.GetOwner());
    }
    // The flag that lets couplers' contacts reach the car is set either way.
    EXPECT_TRUE(car.GetOwner()->HasFlag(eGameEntity::FlagContactEvents));
  }
}

}  // namespace
