// What the chassis tests share: the test kind (registered as "test"), an
// actor class that records the chassis' events ("chassis_test_actor"), and
// a fixture with a game folder, a scene that keeps what it spawns and the
// game entities' neighbours (entity/tests), which spawns such actors with a
// chassis of the test kind and reads chassis blocks from text.
//
// The test kind drives nothing: it counts the calls it gets, answers the
// drive results a test sets, builds one line per pair of the pather's
// points, and prices candidates with the cost function a test sets.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "chassis/chassis_base.h"
#include "chassis/chassis_registry.h"
#include "entity/entity.h"
#include "entity/tests/placement_test_support.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/vec3.h"
#include "scene/camera/clip_regions.h"
#include "pather/path_metrics.h"
#include "platform/counted_ref.h"
#include "testsupport/io/text_data.h"

namespace ChassisTests {

class eTestChassis : public Actor::eChassis {
 public:
  tRef<Actor::eChassis> CreateNew() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;
  int32_t GetKind() const override { return kind; }
  bool IsMoving() const override { return moving; }
  void Tick() override;
  float PathCost(const Locomotion::ePathMetrics& metrics) const override;
  void CreateLocomotionPath(const Pather::ePathBuffer& points, Locomotion::ePath& path, bool flag) override;
  int32_t OrderMove(Order::eOrder& order, int32_t request) override;
  int32_t OrderRotate(Order::eOrder& order, int32_t request) override;
  void InsertCollisionTrack(const Locomotion::eCursor& cursor) override;
  void SetMovementMode(int32_t mode) override;
  void SetMovementSpeed(float speed) override;
  void SetMovementModeLimit(int32_t limit) override;
  void OnEvent(int32_t code, intptr_t first, intptr_t second) override;
  bool IsPlaceAllowed(const Vec3& point) const override;
  float GetMaxSpeed() const override { return maxSpeed; }
  float GetTurnRate() const override { return turnRate; }

  // Copied by CopyFrom (a kind's description part).
  int32_t kind = KindGeneric;
  float maxSpeed = 0.0f;
  float turnRate = 0.0f;
  // Running state.
  bool moving = false;
  int32_t moveResult = ResultRunning;
  int32_t rotateResult = ResultDone;
  // The motion bits each Tick sets.
  uint32_t tickBits = 0;
  // Points with x beyond this are refused (free-place search).
  float refuseBeyondX = 1e30f;
  int32_t ticks = 0;
  std::vector<int32_t> moveRequests;
  std::vector<int32_t> rotateRequests;
  int32_t tracksInserted = 0;
  // Forwarded events (code, first, second).
  std::vector<std::vector<intptr_t>> events;
  // The candidates' price; unset: 0 for every one.
  std::function<float(const Locomotion::ePathMetrics&)> cost;
};

// The name the test kind is registered under.
inline constexpr const char* kTestKind = "test";

// An actor that keeps the events its chassis sends (20 stop, 21 state
// bits, 22 changed) instead of handling them: the actor turns them into
// interaction-rule reactions, and this world's rules are the entity tests'
// doubles, which run no handler. Every other event is the actor's.
class eRecordingActor : public eActor {
 public:
  tRef<eResource> New() const override { return tRef<eResource>(new eRecordingActor(), kAdoptRef); }
  void HandleEvent(eEntityEvent& event) override {
    if (event.kind >= Actor::eChassis::EventStop && event.kind <= Actor::eChassis::EventChanged) {
      events.push_back({event.kind, event.first, event.second});
      return;
    }
    eActor::HandleEvent(event);
  }
  std::vector<std::vector<intptr_t>> events;
};

// The class name of the recording actor in descriptions, and of a plain
// soldier for places (a game entity with the actor bit).
inline constexpr const char* kActorClass = "chassis_test_actor";
inline constexpr const char* kSoldierClass = "chassis_test_soldier";

// The ground of the chassis tests while it lives: the built-in terrain
// types, one pather profile "tank" (id 0: ground at full speed, shallow
// water at half speed, terrain type 0 impassable), the current territory
// of 40 x 40 cells of 10 units (flat ground at 0, a lake of water from
// x = 300 on, the water level at -10, and west of the lake a strip of
// terrain type 0 from y = 350 on) and the common clip region's world box
// (0, 0) to (400, 400).
class eGround {
 public:
  eGround();
  ~eGround();
  eGround(const eGround&) = delete;
  eGround& operator=(const eGround&) = delete;

  static constexpr float kSize = 400.0f;
  static constexpr float kLakeX = 300.0f;

 private:
  // The clip regions' world boxes as they were: the common one's, then
  // each player's.
  std::vector<Box2> saved_;
};

class ChassisWorld : public EntityTests::PlacementTest {
 protected:
  // A description of the recording actor class (the body inside its
  // braces), and of a plain soldier ("soldier") for places.
  void DescribeActor(const std::string& name, const std::string& body) {
    Write("entity/" + name + ".def", std::string("{") + kActorClass + " " + body + "}");
  }
  void DescribeSoldier(const std::string& name = "soldier") {
    Write("entity/" + name + ".def", std::string("{") + kSoldierClass + " {Props \"human\"}}");
  }
  // An actor spawned from its description with a test chassis of its own
  // (its description's chassis when it has one), its driver places
  // locked in its placer.
  eRecordingActor* SpawnActor(const std::string& name, const Vec3& at = Vec3::Zero);
  // The actor's chassis (null when it holds none of the test kind).
  static eTestChassis* ChassisOf(eActor& actor);

  // A test chassis read from chassis block items ("{Broken} {Driver ...}").
  static tRef<eTestChassis> Read(const std::string& items);
  // Items read into an existing chassis.
  static void ReadInto(Actor::eChassis& chassis, const std::string& items);
  // What the chassis writes against the reference (a default one when
  // null), with the scene's save options for that write.
  static std::string Written(const Actor::eChassis& chassis, const Actor::eChassis* reference = nullptr,
                             uint32_t saveOptions = 0);
};

}  // namespace ChassisTests
