// The torpedo chassis: its kind and description items, the run against a
// double-precision reference, level at its depth whatever its launch, and
// the ground hit (the impact handler with the speed, then the terrain
// effect) where the ground rises above it, every quant, also without a
// heightmap.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "chassis/chassis_registry.h"
#include "chassis/chassis_torpedo.h"
#include "chassis/tests/chassis_world.h"
#include "core/quant_control.h"
#include "entity/services.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "scene/terrain/territory.h"
#include "testsupport/core/raised_errors.h"

namespace {

using Actor::eChassis;
using Actor::eChassisTorpedo;
using ChassisTests::ChassisWorld;

// The handler the torpedo's type declares for impacts.
constexpr int32_t kImpactColumn = 7;

// Fixture that runs torpedoes without the game's interaction rules. It swaps three engine
// callbacks for recorders: the handler lookup, the handler run and the terrain effect. A test
// launches a torpedo, ticks it, then reads hits_ and effects_, which keep their order of arrival
// until the test clears them.
class TorpedoWorld : public ChassisWorld {
 protected:
  void SetUp() override {
    ChassisWorld::SetUp();
    ground_ = std::make_unique<ChassisTests::eGround>();
    Core::GetQuantControl().SetQuantStep(20);
    Core::GetQuantControl().SetTime(1000);
    DescribeActor("torpedo", R"({Props "vehicle"})");
    Describe();
    // Each callback's current binding is read before Bind replaces it, because TearDown has to put
    // the same one back for tests that run later in this process.
    keptHandler_ = Entity::InteractionCalls().getHandler.Current();
    // Just the impact slot finds a handler. A lookup for another slot gets kNoHandler, so a
    // recorded hit with kImpactColumn shows that the torpedo asked for the impact slot.
    Entity::InteractionCalls().getHandler.Bind([](const Interaction::eEntityType*, int32_t slot) {
      return slot == Entity::eInteractionCalls::SlotImpact ? kImpactColumn : Entity::eInteractionCalls::kNoHandler;
    });
    keptRun_ = Physics::InteractionCalls().runHandler.Current();
    // The low 16 flag bits are masked off, so the tests compare the upper half alone. The hit is
    // stored before onHit_ runs, so a hook that counts hits_ already sees the current one.
    Physics::InteractionCalls().runHandler.Bind([this](Interaction::eInfo& info, int column) {
      hits_.push_back({column, info.GetData(), info.GetFlags() & ~0xFFFFu, info.GetEntity() == actor_});
      if (onHit_) onHit_();
    });
    keptEffect_ = Physics::InteractionCalls().applyTerrainEffect.Current();
    Physics::InteractionCalls().applyTerrainEffect.Bind([this](int kind, Interaction::eInfo& info) {
      effects_.push_back({kind, info.GetPosition(), info.GetFlags() & ~0xFFFFu,
                          info.GetEffector() == actor_ && info.GetEntity() == actor_});
    });
  }
  // The recorders capture this fixture, so they are unbound before the ground and the base world
  // go. A late call during the teardown then cannot reach them.
  void TearDown() override {
    Entity::InteractionCalls().getHandler.Restore(keptHandler_);
    Physics::InteractionCalls().runHandler.Restore(keptRun_);
    Physics::InteractionCalls().applyTerrainEffect.Restore(keptEffect_);
    ground_.reset();
    ChassisWorld::TearDown();
  }

  // The typed reference holds the chassis once `made` goes out of scope, so the caller receives a
  // live object that no actor owns yet.
  static tRef<eChassisTorpedo> ReadTorpedo(const std::string& items) {
    tRef<eChassis> made = Actor::CreateChassisByName("torpedo");
    tRef<eChassisTorpedo> torpedo(eChassisTorpedo::From(made.Get()));
    ReadInto(*torpedo, items);
    return torpedo;
  }

  // A torpedo at the point with its forward axis along `forward` (up the
  // world z as far as it can).
  eChassisTorpedo& Launch(const Vec3& at, const Vec3& forward, const std::string& items) {
    // actor_ moves on to the newest torpedo, and the recorders compare owners against it. A test
    // that launches several must set it back before it judges an earlier one.
    actor_ = SpawnActor("torpedo", at);
    const tRef<eChassisTorpedo> prototype = ReadTorpedo(items);
    tRef<eChassis> chassis = prototype->Instantiate(actor_);
    actor_->SetChassis(tRef<eResource>(chassis.Get()));
    Mat34& m = actor_->GetTransform();
    m.R0 = forward;
    Vec3 up(0, 0, 1);
    Vec3 left;
    left.SetCross(up, forward);
    // A tilted forward axis gives a short cross product: (0, 0.6, 0.8) yields (-0.6, 0, 0), which
    // becomes (-1, 0, 0). Without the scaling, R1 and R2 would not be unit vectors. The forward
    // axis must not be vertical, since the product would then be zero.
    left.ScaleToLength(1.0f);
    m.R1 = left;
    m.R2.SetCross(forward, left);
    m.T = at;
    // The matrix was written in place through a reference, so the actor has to be told before
    // anything reads its world matrix.
    actor_->NotifyTransform();
    return dynamic_cast<eChassisTorpedo&>(*chassis);
  }
  // Time moves apart from Tick, so a test decides when the next quant begins.
  static void Step() {
    auto& quant = Core::GetQuantControl();
    quant.SetTime(quant.GetTime() + quant.GetQuantStep());
  }

  struct eHit {
    int column;
    float data;
    uint32_t flags;
    bool owner;
  };
  struct eEffect {
    int kind;
    Vec3 at;
    uint32_t flags;
    bool owner;
  };
  std::unique_ptr<ChassisTests::eGround> ground_;
  // Owned by the world, not by the fixture.
  ChassisTests::eRecordingActor* actor_ = nullptr;
  std::vector<eHit> hits_;
  std::vector<eEffect> effects_;
  std::function<void()> onHit_;
  decltype(Entity::InteractionCalls().getHandler.Current()) keptHandler_ = nullptr;
  decltype(Physics::InteractionCalls().runHandler.Current()) keptRun_ = nullptr;
  decltype(Physics::InteractionCalls().applyTerrainEffect.Current()) keptEffect_ = nullptr;
};

TEST_F(TorpedoWorld, TheTorpedoKindReadsItsItemsAndWritesNoneOfThem) {
  // Asked for with a capital T while the tag reads "torpedo": the lookup ignores case.
  const tRef<eChassis> made = Actor::CreateChassisByName("Torpedo");
  ASSERT_TRUE(eChassisTorpedo::From(made.Get()));
  EXPECT_EQ(made->GetKind(), eChassis::KindGeneric);
  EXPECT_EQ(made->GetKindTag().GetText(), "torpedo");
  EXPECT_FALSE(Actor::ChassisCalls().isVehicle(made.Get()));

  // 20 units make a metre. 10 m/s is 200 units in 1000 ms, or 0.2; 5 m/s^2 is 100 units over 1000
  // ms squared, or 0.0001; a depth of 1.5 m is 30 units.
  const tRef<eChassisTorpedo> read = ReadTorpedo("{MaxSpeed 10} {Acceleration 5} {Depth 1.5} {Broken}");
  EXPECT_FLOAT_EQ(read->GetMaxSpeed(), 0.2f);
  EXPECT_FLOAT_EQ(read->GetAcceleration(), 0.0001f);
  EXPECT_FLOAT_EQ(read->GetDepth(), 30.0f);
  EXPECT_TRUE(read->IsBroken()) << "the base's items";
  const std::string text = Written(*read);
  for (const char* key : {"MaxSpeed", "Acceleration", "Depth"}) EXPECT_EQ(text.find(key), std::string::npos) << text;

  const tRef<eChassis> copy = read->CreateNew();
  copy->CopyFrom(*read, 0);
  const auto* copied = eChassisTorpedo::From(copy.Get());
  EXPECT_FLOAT_EQ(copied->GetMaxSpeed(), 0.2f);
  EXPECT_FLOAT_EQ(copied->GetAcceleration(), 0.0001f);
  EXPECT_FLOAT_EQ(copied->GetDepth(), 30.0f);
  EXPECT_EQ(copied->GetSpeed(), 0.0f);

  // A null message means that some fatal error must be raised but its wording is left open, as for
  // the text given where a number belongs.
  struct eBad {
    const char* items;
    const char* message;
  };
  const eBad bad[] = {
      {"{MaxSpeed -1}", "torpedo: MaxSpeed must not be negative"},
      {"{Acceleration -0.5}", "torpedo: Acceleration must not be negative"},
      {"{Depth \"deep\"}", nullptr},
  };
  for (const eBad& b : bad) {
    SCOPED_TRACE(b.items);
    const std::string message = CoreTests::FatalMessage([&] { (void)ReadTorpedo(b.items); });
    if (b.message) {
      EXPECT_EQ(message, b.message);
    } else {
      EXPECT_FALSE(message.empty());
    }
  }
}

// 10 m/s and 5 m/s^2: 0.002 units/ms more each 20 ms quant, 0.2 after
// 2 s; 202 units in 100 quanta, level at the level less the depth.
TEST_F(TorpedoWorld, ItRunsLevelAtItsDepthAsTheReferenceDoes) {
  struct eLaunch {
    const char* name;
    Vec3 forward;
  };
  const eLaunch launches[] = {{"level", Vec3(0, 1, 0)}, {"tilted", Vec3(0, 0.6f, 0.8f)}};
  for (const eLaunch& launch : launches) {
    SCOPED_TRACE(launch.name);
    eChassisTorpedo& torpedo =
        Launch(Vec3(350, 50, -20), launch.forward, "{MaxSpeed 10} {Acceleration 5} {Depth 0.5}");
    double speed = 0.0;
    double y = 50.0;
    for (int quant = 1; quant <= 110; ++quant) {
      // The first quant still travels along the launch direction, and the torpedo is levelled
      // afterwards. The tilted launch therefore covers 0.6 of 0.04 units at first, and the whole
      // step from the second quant on.
      const double forwardY = quant == 1 ? launch.forward.y : 1.0;
      torpedo.Tick();
      // The speed rises before the move. Over 100 quanta that sums to 0.04 * 5050 = 202 units;
      // moving first would give 0.04 * 4950 = 198.
      speed = std::min(speed + 0.0001 * 20.0, 0.2);
      y += speed * forwardY * 20.0;
      ASSERT_NEAR(torpedo.GetSpeed(), speed, 1e-6) << quant;
      const Mat34& m = actor_->GetWorldMatrix();
      ASSERT_NEAR(m.T.y, y, 1e-3) << quant;
      ASSERT_EQ(m.T.x, 350.0f);
      // The water level is -10 and half a metre is 10 units. The depth is reached in the first
      // quant, so the comparison is exact from the start.
      ASSERT_EQ(m.T.z, -10.0f - 10.0f) << quant;
      ASSERT_EQ(m.R0.z, 0.0f);
      ASSERT_EQ(m.R2.z, 1.0f);
      ASSERT_FLOAT_EQ(m.R0.y, 1.0f);
      if (quant == 100) {
        EXPECT_NEAR(torpedo.GetSpeed(), 0.2f, 1e-6f) << "2 s";
        // The tilted launch lost 0.016 units in its first quant, more than this tolerance allows,
        // so the round figure is checked for the level one.
        if (launch.forward.z == 0.0f) {
          EXPECT_NEAR(m.T.y - 50.0f, 202.0f, 1e-3f);
        }
      }
      Step();
    }
    EXPECT_FLOAT_EQ(torpedo.GetSpeed(), 0.2f) << "and stays";
    const Vec3& v = torpedo.GetVelocity();
    EXPECT_FLOAT_EQ(v.y, 0.2f);
    EXPECT_EQ(v.z, 0.0f);
  }
  EXPECT_TRUE(hits_.empty());
  EXPECT_TRUE(effects_.empty());
}

TEST_F(TorpedoWorld, WhereTheGroundRisesAboveItItHitsEveryQuant) {
  // On land: the ground (0) is above the depth under the water level.
  eChassisTorpedo& torpedo = Launch(Vec3(100, 100, 0), Vec3(1, 0, 0), "{MaxSpeed 10} {Acceleration 5} {Depth 0.5}");
  torpedo.Tick();
  ASSERT_EQ(hits_.size(), 1u);
  EXPECT_EQ(hits_[0].column, kImpactColumn);
  EXPECT_FLOAT_EQ(hits_[0].data, 0.002f);
  EXPECT_EQ(hits_[0].flags, eChassisTorpedo::kHitFlags);
  EXPECT_TRUE(hits_[0].owner);
  ASSERT_EQ(effects_.size(), 1u);
  EXPECT_EQ(effects_[0].kind, 1);
  EXPECT_EQ(effects_[0].flags, eChassisTorpedo::kEffectFlags);
  EXPECT_TRUE(effects_[0].owner);
  // The effect lies where the torpedo is after the quant's move, already at its depth of -20, and
  // not at the launch point.
  EXPECT_FLOAT_EQ(effects_[0].at.x, 100.0f + 0.002f * 20.0f);
  EXPECT_FLOAT_EQ(effects_[0].at.z, -20.0f);

  // Over the lake's floor (-30): at the floor's height nothing is met, a
  // little below it the ground is above the torpedo.
  struct eFloor {
    const char* depth;
    size_t hits;
  };
  // A depth of 1 m puts it at -10 - 20 = -30, level with the floor, and equal heights do not count
  // as a hit. 1.02 m gives -30.4, which does.
  const eFloor floors[] = {{"{Depth 1}", 0u}, {"{Depth 1.02}", 1u}};
  for (const eFloor& floor : floors) {
    SCOPED_TRACE(floor.depth);
    hits_.clear();
    effects_.clear();
    eChassisTorpedo& deep = Launch(Vec3(350, 100, -30), Vec3(0, 1, 0), std::string("{MaxSpeed 10} ") + floor.depth);
    deep.Tick();
    EXPECT_EQ(hits_.size(), floor.hits);
    EXPECT_EQ(effects_.size(), floor.hits);
  }
  // The two deep launches replaced actor_. The recorders and the loop below need the first
  // torpedo's actor again.
  actor_ = dynamic_cast<ChassisTests::eRecordingActor*>(torpedo.GetOwner());

  // Without a heightmap the ground is 0: below a level under 0 it hits
  // every quant, until the rules remove it.
  ground_.reset();
  Scene::CreateTerritory();
  Scene::GetCurrentTerritory()->SetWaterLevel(-5.0f);
  hits_.clear();
  effects_.clear();
  onHit_ = [this] {
    // The removal comes from inside the third hit, yet that quant still applies its terrain
    // effect, which is why three of each are expected below.
    if (hits_.size() == 3) actor_->Remove(1);
  };
  int quanta = 0;
  // The bound of 10 ends the loop if the removal never takes hold.
  while (!actor_->HasState(eEntity::StateRemoveMode) && quanta < 10) {
    torpedo.Tick();
    Step();
    ++quanta;
  }
  EXPECT_EQ(quanta, 3);
  EXPECT_EQ(hits_.size(), 3u);
  EXPECT_EQ(effects_.size(), 3u);
  for (const eEffect& effect : effects_) EXPECT_EQ(effect.at.z, -5.0f - 10.0f);
  // This territory was made by the test itself, and ground_ is already empty, so TearDown would
  // not release it.
  Scene::ReleaseTerritory();
}

}  // namespace
