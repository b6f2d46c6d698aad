// The human carrier chassis: the object laid level or tilted along the line
// of exactly two carriers, the carriers moved with it once per change of
// its transform, the pairing of places and bones, the slope from the
// terrain, no slope physics, and its saved state.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "chassis/chassis_carrier.h"
#include "chassis/chassis_registry.h"
#include "chassis/tests/chassis_world.h"
#include "core/quant_control.h"
#include "entity/game_entity/linker.h"
#include "entity/services.h"
#include "pather/collision_tracks.h"
#include "scene/terrain/territory.h"
#include "scene/tests/terrain_test_support.h"

namespace CarrierTests {
namespace {

using Actor::eChassis;
using Actor::eChassisHumanCarrier;
using ChassisTests::ChassisWorld;
using ChassisTests::eGround;

// Three places on seats at x -30, 10 and 30 along the object, each with a
// hold bone 10 to the left and 5 up of its seat.
constexpr const char* kStretcher = R"({Props "vehicle"} {Skeleton {Bone "frame"
    {Bone "seat_a" {Position -30 0 0}} {Bone "seat_b" {Position 10 0 0}} {Bone "seat_c" {Position 30 0 0}}
    {Bone "hold_a" {Position -30 10 5}} {Bone "hold_b" {Position 10 10 5}} {Bone "hold_c" {Position 30 10 5}}}}
  {Placer {Place "a" {LinkBone "seat_a"}} {Place "b" {LinkBone "seat_b"}} {Place "c" {LinkBone "seat_c"}}})";

class CarrierWorld : public ChassisWorld {
 protected:
  void SetUp() override {
    ChassisWorld::SetUp();
    ground_ = std::make_unique<eGround>();
    Core::GetQuantControl().SetQuantStep(20);
    Core::GetQuantControl().SetTime(1000);
    DescribeActor("stretcher", kStretcher);
    DescribeSoldier();
    Describe();
    Terrain([](int, int) { return 0; });
  }
  void TearDown() override {
    Pather::eCollisionTracks::Clear();
    ground_.reset();
    ChassisWorld::TearDown();
  }

  static void Terrain(const std::function<int(int, int)>& height) {
    SceneTests::ReadNet(*Scene::GetCurrentTerritory()->GetHeightmap(),
                        SceneTests::NetFile(40, 40,
                                            [&](int x, int y) {
                                              return SceneTests::eNetCell{height(x, y), 1, 1};
                                            },
                                            {{1, "ground"}}, {{1, "ground"}}));
  }

  // The stretcher at (200, 200) facing +x, its chassis read from the
  // items, soldiers in the first `manned` places.
  eChassisHumanCarrier& Stretcher(const std::string& items, int manned) {
    actor_ = SpawnActor("stretcher", Vec3(200, 200, 0));
    tRef<eChassis> prototype = Actor::CreateChassisByName("human_carrier");
    ReadInto(*prototype, items);
    tRef<eChassis> chassis = prototype->Instantiate(actor_);
    actor_->SetChassis(tRef<eResource>(chassis.Get()));
    auto& carrier = dynamic_cast<eChassisHumanCarrier&>(*chassis);
    Entity::ePlacer::eCrewRequest none = carrier.GetDriverPlaces();
    none.places.clear();
    carrier.SetDriverGroup(none);
    soldiers_.clear();
    for (int i = 0; i < manned; ++i) {
      eGameEntity* soldier = Spawn("soldier", Vec3(200, 200, 0));
      EXPECT_TRUE(actor_->GetPlacer().TakePlace(soldier, i));
      soldiers_.push_back(soldier);
    }
    return carrier;
  }

  eBone* Bone(const char* name) const { return actor_->GetSkeleton()->FindBone(eTag(name)); }

  std::unique_ptr<eGround> ground_;
  eActor* actor_ = nullptr;
  std::vector<eGameEntity*> soldiers_;
};

constexpr const char* kAllThree = R"({CarrierPlace "a" "b" "c"} {CarrierBone "hold_a" "hold_b" "hold_c"})";

// --- Ground placement --------------------------------------------------------------------------------

TEST_F(CarrierWorld, TheObjectLiesLevelUnlessExactlyTwoCarriersTiltIt) {
  // The ground steps from 0 to 20 between x = 190 and x = 200.
  Terrain([](int x, int) { return x >= 20 ? 20 : 0; });
  const struct {
    const char* name;
    const char* items;
    int manned;
    bool tilted;
  } cases[] = {
      {"no carrier", kAllThree, 0, false},
      {"one carrier", kAllThree, 1, false},
      {"three carriers", kAllThree, 3, false},
      // Seats a (x 170, ground 0, 30 away) and b (x 210, ground 20, 10 away).
      {"two carriers", kAllThree, 2, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    eChassisHumanCarrier& carrier = Stretcher(test.items, test.manned);
    EXPECT_EQ(carrier.CollectCarriers().size(), static_cast<size_t>(test.manned));
    Mat34 placed;
    const Vec3 at(200.0f, 200.0f, 0.0f);
    const Vec3 direction(1.0f, 0.0f, 0.0f);
    carrier.PlaceOnGround(placed, &at, &direction);
    EXPECT_FLOAT_EQ(placed.T.x, 200.0f);
    EXPECT_FLOAT_EQ(placed.T.y, 200.0f);
    if (!test.tilted) {
      EXPECT_NEAR(placed.T.z, Scene::GetTerrainHeight(at), 1e-4f);
      EXPECT_FLOAT_EQ(placed.R2.z, 1.0f);
      EXPECT_FLOAT_EQ(placed.R0.x, 1.0f);
      continue;
    }
    EXPECT_NEAR(placed.T.z, 15.0f, 1e-4f);
    // Tilted along the line only: forward rises toward the higher seat, the
    // side axis stays level across it.
    const float run = 40.0f / std::hypot(40.0f, 20.0f);
    const float rise = 20.0f / std::hypot(40.0f, 20.0f);
    EXPECT_NEAR(placed.R0.x, run, 1e-5f);
    EXPECT_NEAR(placed.R0.z, rise, 1e-5f);
    EXPECT_NEAR(placed.R1.x, 0.0f, 1e-6f);
    EXPECT_NEAR(placed.R1.y, 1.0f, 1e-6f);
    EXPECT_NEAR(placed.R1.z, 0.0f, 1e-6f);
    EXPECT_NEAR(placed.R2.x, -rise, 1e-5f);
    EXPECT_NEAR(placed.R2.z, run, 1e-5f);
  }
  // A NaN direction keeps the chassis heading.
  eChassisHumanCarrier& carrier = Stretcher(kAllThree, 2);
  carrier.SetHeading(Vec2(0.0f, 1.0f));
  Mat34 placed;
  const Vec3 nan(std::nanf(""), 0.0f, 0.0f);
  carrier.PlaceOnGround(placed, nullptr, &nan);
  for (const float value : {placed.R0.x, placed.R0.y, placed.R0.z, placed.R2.z, placed.T.z}) {
    EXPECT_TRUE(std::isfinite(value));
  }
  EXPECT_NEAR(placed.R0.y * placed.R0.y + placed.R0.z * placed.R0.z, 1.0f, 1e-5f);
}

// --- Carriers ------------------------------------------------------------------------------------------

TEST_F(CarrierWorld, MovingTheObjectMovesEachCarrierOncePerChangeUprightAlongTheHeading) {
  eChassisHumanCarrier& carrier = Stretcher(kAllThree, 3);
  // Turned a quarter to the left and tilted: the carriers stay upright.
  const float tilt = 0.3f;
  Mat34& world = actor_->GetTransform();
  world.R0 = Vec3(0.0f, std::cos(tilt), std::sin(tilt));
  world.R1 = Vec3(-1.0f, 0.0f, 0.0f);
  world.R2 = Vec3(0.0f, -std::sin(tilt), std::cos(tilt));
  world.T = Vec3(220.0f, 180.0f, 4.0f);
  actor_->NotifyTransform();
  carrier.SetHeading(Vec2(0.0f, 1.0f));
  carrier.Tick();
  const char* holds[] = {"hold_a", "hold_b", "hold_c"};
  for (size_t i = 0; i < soldiers_.size(); ++i) {
    SCOPED_TRACE(holds[i]);
    const Vec3 hold = Bone(holds[i])->GetWorldMatrix().T;
    // The seat is 10 to the right and 5 below its hold, in the heading's
    // level frame: the heading is +y, so right is +x.
    const Mat34& placed = soldiers_[i]->GetWorldMatrix();
    EXPECT_NEAR(placed.T.x, hold.x + 10.0f, 1e-4f);
    EXPECT_NEAR(placed.T.y, hold.y, 1e-4f);
    EXPECT_NEAR(placed.T.z, hold.z - 5.0f, 1e-4f);
    EXPECT_FLOAT_EQ(placed.R2.z, 1.0f);
    EXPECT_NEAR(placed.R0.y, 1.0f, 1e-6f);
    EXPECT_FALSE(soldiers_[i]->GetLinker().IsFollowing());
  }
  // Nothing changed: a carrier moved away is left where it is.
  soldiers_[0]->GetTransform().T.x += 7.0f;
  const float away = soldiers_[0]->GetPosition().x;
  carrier.Tick();
  EXPECT_FLOAT_EQ(soldiers_[0]->GetPosition().x, away);
  // The object moves: placed again.
  actor_->GetTransform().T.y += 3.0f;
  actor_->NotifyTransform();
  carrier.Tick();
  EXPECT_NEAR(soldiers_[0]->GetPosition().x, Bone("hold_a")->GetWorldMatrix().T.x + 10.0f, 1e-4f);
  EXPECT_NEAR(soldiers_[0]->GetPosition().y, Bone("hold_a")->GetWorldMatrix().T.y, 1e-4f);
}

TEST_F(CarrierWorld, PlacesPairWithBonesOnlyAsFarAsBothListsGoAndBothExist) {
  const struct {
    const char* name;
    const char* items;
    int manned;
    size_t pairs;
  } cases[] = {
      {"more places than bones", R"({CarrierPlace "a" "b" "c"} {CarrierBone "hold_a" "hold_b"})", 3, 2},
      {"more bones than places", R"({CarrierPlace "a"} {CarrierBone "hold_a" "hold_b"})", 3, 1},
      {"an empty place", kAllThree, 2, 2},
      {"an unknown place and bone", R"({CarrierPlace "a" "nowhere" "c"} {CarrierBone "hold_a" "hold_b" "x"})", 3, 1},
      {"no lists", "", 3, 0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    eChassisHumanCarrier& carrier = Stretcher(test.items, test.manned);
    const std::vector<eChassisHumanCarrier::eCarrier> pairs = carrier.CollectCarriers();
    EXPECT_EQ(pairs.size(), test.pairs);
    if (!pairs.empty()) {
      EXPECT_EQ(pairs[0].occupant, soldiers_[0]);
      EXPECT_EQ(pairs[0].bone, Bone("hold_a"));
    }
  }
}

// --- Slope ------------------------------------------------------------------------------------------------

TEST_F(CarrierWorld, TheSlopeComesFromTheTerrainAndNeverStartsPhysics) {
  // 20 degrees rising toward +x.
  const float slope = std::tan(20.0f * 3.14159265f / 180.0f);
  Terrain([slope](int x, int) { return static_cast<int>(std::lround(slope * 10.0f * static_cast<float>(x))); });
  eChassisHumanCarrier& carrier = Stretcher(kAllThree, 0);
  // Levelled by its own placement, but also tilted the other way: the
  // terrain decides.
  for (const float ownTilt : {0.0f, -0.5f}) {
    SCOPED_TRACE(ownTilt);
    Mat34& world = actor_->GetTransform();
    world.R0 = Vec3(std::cos(ownTilt), 0.0f, std::sin(ownTilt));
    world.R1 = Vec3(0.0f, 1.0f, 0.0f);
    world.R2 = Vec3(-std::sin(ownTilt), 0.0f, std::cos(ownTilt));
    world.T = Vec3(200.0f, 200.0f, 0.0f);
    actor_->NotifyTransform();
    carrier.SetHeading(Vec2(1.0f, 0.0f));
    carrier.UpdateSlope();
    // Integer heights: the ramp is 20 degrees to within its rounding.
    EXPECT_NEAR(carrier.GetSlopeAngle(), 20.0f * 3.14159265f / 180.0f, 0.02f);
    EXPECT_FALSE(carrier.CheckSlopePhysics());
  }
  // Steeper than the fall slope: still no physics.
  Mat34& world = actor_->GetTransform();
  world.R2 = Vec3(-std::sin(1.2f), 0.0f, std::cos(1.2f));
  world.R0 = Vec3(std::cos(1.2f), 0.0f, std::sin(1.2f));
  actor_->NotifyTransform();
  carrier.SetVelocity(Vec3(0.1f, 0.0f, 0.0f));
  EXPECT_FALSE(carrier.CheckSlopePhysics());
  EXPECT_EQ(carrier.GetSlopeTimer(), 0);
}

// --- Saved state ---------------------------------------------------------------------------------------------

TEST_F(CarrierWorld, ACarrierSavesItsRunningStateButNotItsLists) {
  eChassisHumanCarrier& carrier = Stretcher(kAllThree, 2);
  carrier.SetCommandBits(eChassis::CommandDirect | eChassis::CommandForward | eChassis::CommandRight);
  for (int32_t quant = 0; quant < 10; ++quant) carrier.Tick();
  ASSERT_NE(carrier.GetCurrentSpeed(), 0.0f);
  const uint32_t inPlay = Entity::eSceneCalls::kSaveInstanceState;
  const std::string first = Written(carrier, nullptr, inPlay);
  EXPECT_NE(first.find("CurrentSpeed"), std::string::npos) << first;
  EXPECT_EQ(first.find("Carrier"), std::string::npos) << first;
  tRef<eChassis> loaded = Actor::CreateChassisByName("human_carrier");
  ReadInto(*loaded, std::string(kAllThree) + " " + first);
  auto& again = dynamic_cast<eChassisHumanCarrier&>(*loaded);
  EXPECT_EQ(again.GetCarrierPlaces().size(), 3u);
  EXPECT_EQ(again.GetCarrierBones()[2].GetText(), eTag("hold_c").GetText());
  EXPECT_FLOAT_EQ(again.GetCurrentSpeed(), carrier.GetCurrentSpeed());
  EXPECT_EQ(Written(again, nullptr, inPlay), first);
}

}  // namespace
}  // namespace CarrierTests
