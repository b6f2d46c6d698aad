/*
 * Drives the burning extender of one small entity with a hull and a tower, on a clock the tests
 * move by hand. SetUp replaces two global hooks: one supplies the inflammation time, the other
 * records raised events as text. Tests then heat or ignite through fire_, step time with Quant,
 * and compare heat, burn end, burn items and the recorded events. Times on the clock are in
 * milliseconds and start at 1000, while Ignite takes seconds. Because the hooks capture the
 * fixture, TearDown has to unbind them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bone/skeleton.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "entity/class_registry.h"
#include "entity/extenders/burning.h"
#include "entity/extenders/extender_services.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "geometry/interaction_info.h"
#include "geometry/physics_calls.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/core/state_guards.h"

namespace {

using Entity::eBurning;

// Keeps the entity events it hears.
class eBurningTestEntity : public eGameEntity {
 public:
  void HandleEvent(eEntityEvent& event) override {
    // Recorded before the base class handles the event, which it takes by non-const reference, so
    // the values kept are those that were sent.
    heard.push_back(event.kind * 100 + static_cast<int>(event.first));
    eGameEntity::HandleEvent(event);
  }
  // Returns this class and not the base: the ignite test casts entity_ to eBurningTestEntity
  // without a check.
  tRef<eResource> New() const override { return tRef<eResource>(new eBurningTestEntity(), kAdoptRef); }
  std::vector<int> heard;  // kind * 100 + first argument
};
tRef<eEntity> CreateBurningTestEntity() { return tRef<eEntity>(new eBurningTestEntity(), kAdoptRef); }
// Registers during static initialisation, before a test can run. The name must match the first
// word of the description parsed in SetUp.
const Entity::eClassRegistration g_burningTestClass("burning_test_entity", &CreateBurningTestEntity);

// A hull at the origin (4 x 2 x 6 on a bone 3 up) and a tower 10 units
// along x (2 x 2 x 2), with the rules' inflammation time and the raised
// events kept.
class Burning : public testing::Test {
 protected:
  void SetUp() override {
    Core::GetQuantControl().SetTime(1000);
    Core::GetQuantControl().SetQuantStep(100);
    // Reads ms_ at each call, so a test can change the inflammation time halfway by assigning the
    // member.
    Entity::InteractionCalls().getInflammationTime.Bind([this](const Interaction::eEntityType*) { return ms_; });
    // Keeps events in the order raised, as "burn" or, when the info carries an Entity::eVolume, as
    // "burn_volume hull". The cast yields null for an event without a volume, and then the text
    // stands alone.
    Physics::InteractionCalls().raise.Bind([this](const Interaction::eInfo& info, const eTag& event) {
      const auto* volume = dynamic_cast<const Entity::eVolume*>(info.GetVolume());
      raised_.push_back(event.GetText() + (volume ? " " + volume->GetName().GetText() : ""));
    });
    // The prototype stays in a member because the save test makes further copies from it.
    prototype_ = EntityTests::ParseGameEntity(
        R"({burning_test_entity {Skeleton {Bone "hull" {Position 0 0 3}} {Bone "tower" {Position 10 0 0}}}
            {Volume "hull" {Bone "hull"} {Box 4 2 6}} {Volume "tower" {Bone "tower"} {Box 2 2 2}}})");
    ASSERT_TRUE(prototype_);
    entity_ = EntityTests::GameCopyOf(*prototype_);
    entity_->SetState(eEntity::StatePrototype, false);
    entity_->GetVolumeSet().Bind(entity_.Get());
    // The description lists no burning extender, so the lookup passes true and must still come
    // back with one.
    fire_ = eBurning::Find(entity_.Get(), true);
    ASSERT_NE(fire_, nullptr);
  }
  // GoogleTest calls this even when an ASSERT in SetUp fails. The save flags hook is bound by a
  // single test but released here, so an early exit from that test can't leave it bound.
  void TearDown() override {
    Entity::InteractionCalls().getInflammationTime.Unbind();
    Physics::InteractionCalls().raise.Unbind();
    Entity::PlayerCalls().getSaveContentFlags.Unbind();
  }
  // Moves the clock first, then sends the event, so the extender sees the new time. The step is
  // read on each pass, and an extender that no longer wants quants gets none, though time still
  // advances.
  void Quant(int count = 1) {
    for (int i = 0; i < count; ++i) {
      Core::GetQuantControl().SetTime(Core::GetTime() + Core::GetQuantControl().GetQuantStep());
      if (entity_->GetExtenders().Wants(Entity::eExtender::EventQuant)) {
        entity_->SendExtenderEvent(Entity::eExtender::EventQuant);
      }
    }
  }
  void Heat(float amount, float radius = 1.0f, const Vec3& centre = Vec3::Zero) {
    fire_->Heat(amount, radius, centre, nullptr);
  }
  eBone* Bone(const std::string& name) { return entity_->GetSkeleton()->FindBone(eTag(name)); }

  // Members are destroyed in reverse order, so entity_ and prototype_ let go of their references
  // before the scene double and the state guards above them go.
  EntityTests::eSceneDouble scene_;
  CoreTests::eQuantControlState time_;
  CoreTests::eRandomState random_;
  float ms_ = 1000.0f;
  std::vector<std::string> raised_;
  tRef<eGameEntity> prototype_;
  tRef<eGameEntity> entity_;
  // A plain pointer obtained from entity_; the fixture doesn't release it.
  eBurning* fire_ = nullptr;
};

// Each call adds amount * quant / inflammation time: 5 * 100 / 1000 = 0.5. Two calls give exactly
// 1, which isn't enough; the third passes 1, ignites, and leaves the heat at 0.2.
TEST_F(Burning, HeatAddsPerQuantOfInflammationTimeAndIgnitesAboveOne) {
  Heat(5.0f);
  EXPECT_FLOAT_EQ(fire_->GetHeat(), 0.5f);
  Heat(5.0f);
  EXPECT_FLOAT_EQ(fire_->GetHeat(), 1.0f);  // not above 1 yet
  EXPECT_TRUE(raised_.empty());
  Heat(5.0f);
  EXPECT_FLOAT_EQ(fire_->GetHeat(), 0.2f);
  ASSERT_FALSE(raised_.empty());
  EXPECT_EQ(raised_[0], "burn");
  // The unit sphere at the origin reaches the hull only.
  EXPECT_EQ(raised_, (std::vector<std::string>{"burn", "burn_volume hull"}));
  EXPECT_EQ(fire_->GetLastHeatTime(), 1000);
  EXPECT_TRUE(entity_->GetExtenders().Wants(Entity::eExtender::EventQuant));
}

TEST_F(Burning, WithoutInflammationTimeOnlyAForcedHeatingIgnitesAndItReachesEveryVolume) {
  // Each heating now adds 1e6 * 100 / 1e38 = 1e-30, so a thousand of them stay far below 1.
  ms_ = 1e38f;
  for (int i = 0; i < 1000; ++i) Heat(1e6f);
  EXPECT_TRUE(raised_.empty());
  // Radius 0 and a centre 500 units away touch neither volume, so both burn events come from the
  // forced amount alone.
  Heat(eBurning::kForcedHeat, 0.0f, Vec3(-500, 0, 0));
  EXPECT_EQ(raised_, (std::vector<std::string>{"burn", "burn_volume hull", "burn_volume tower"}));
  EXPECT_FLOAT_EQ(fire_->GetHeat(), 0.2f);
}

TEST_F(Burning, TheHeatSphereReachesTheVolumesItTouches) {
  // A sphere of radius 2 around x: the hull spans x -2..2, the tower 9..11.
  struct eCase {
    float x;
    std::vector<std::string> volumes;
  };
  // The pairs straddle the point of contact: at 3.9 the gap to the hull's side at 2 is 1.9, inside
  // the radius, and at 4.1 it is 2.1. For the tower's side at 9, 7.1 and 6.9 do the same. Height 1
  // lies within the vertical span of both boxes.
  const eCase cases[] = {{0, {"hull"}}, {3.9f, {"hull"}}, {4.1f, {}}, {7.1f, {"tower"}}, {6.9f, {}}, {10, {"tower"}}};
  for (const eCase& c : cases) {
    raised_.clear();
    // Needed before each case, since a burning entity ignores heat and would raise nothing.
    fire_->Extinguish(true);
    Heat(1e30f, 2.0f, Vec3(c.x, 0, 1));  // ignites at once, but not forced
    std::vector<std::string> expected = {"burn"};
    for (const std::string& volume : c.volumes) expected.push_back("burn_volume " + volume);
    EXPECT_EQ(raised_, expected) << c.x;
  }
}

// Heat is given at 1000, so the quant at 1100 changes nothing and the one at 1200 takes off 1 /
// 1000, from 0.5 to 0.499.
TEST_F(Burning, HeatCoolsByOneOverTheInflammationTimePerQuantAfterTwoTenthsOfASecond) {
  Heat(5.0f);
  Quant();  // 100 ms later: still warm
  EXPECT_FLOAT_EQ(fire_->GetHeat(), 0.5f);
  Quant();
  EXPECT_FLOAT_EQ(fire_->GetHeat(), 0.499f);
  Core::GetQuantControl().SetQuantStep(20);  // per quant, whatever its length
  Quant();
  EXPECT_FLOAT_EQ(fire_->GetHeat(), 0.498f);
  // One quant now takes off 1 / 2, more than the 0.498 left, so the heat stops at 0 and the
  // extender asks for no more quants.
  ms_ = 2.0f;
  Quant();
  EXPECT_EQ(fire_->GetHeat(), 0.0f);
  EXPECT_FALSE(entity_->GetExtenders().Wants(Entity::eExtender::EventQuant));
}

// The burn end is the later of the old end and now plus the new duration: 1000 + 50000 = 51000
// survives a call for 30 s, which would end at 31000. At 11000, 45 s reaches 56000 and replaces
// it.
TEST_F(Burning, IgnitingKeepsALongerBurnTellsTheEntityAndEndsSoItCanHeatAgain) {
  fire_->Ignite(50.0f);
  EXPECT_EQ(fire_->GetBurnEnd(), 51000);
  EXPECT_TRUE(fire_->IsBurned());
  EXPECT_FLOAT_EQ(fire_->GetHeat(), 1.0f);
  EXPECT_NE(std::find(static_cast<eBurningTestEntity&>(*entity_).heard.begin(),
                      static_cast<eBurningTestEntity&>(*entity_).heard.end(), eBurning::kCaughtFireEvent * 100 + 3),
            static_cast<eBurningTestEntity&>(*entity_).heard.end());
  fire_->Ignite(30.0f);
  EXPECT_EQ(fire_->GetBurnEnd(), 51000);
  Quant(100);  // 10 s later
  fire_->Ignite(45.0f);
  EXPECT_EQ(fire_->GetBurnEnd(), 56000);

  Heat(eBurning::kForcedHeat);  // burning: ignored
  // Holds for the direct Ignite calls too: they notify the entity through HandleEvent but raise no
  // interaction event.
  EXPECT_TRUE(raised_.empty());
  // 450 quants of 100 ms bring the clock from 11000 to 56000, exactly the burn end. The end resets
  // to 0, while the burned mark stays.
  Quant(450);
  EXPECT_EQ(fire_->GetBurnEnd(), 0);
  EXPECT_TRUE(fire_->IsBurned());
  // Nearly 1 is left from the burn: 0.5 more ignites it again.
  Heat(5.0f);
  EXPECT_FLOAT_EQ(fire_->GetHeat(), 0.2f);
  ASSERT_FALSE(raised_.empty());
  EXPECT_EQ(raised_.front(), "burn");
}

TEST_F(Burning, ItemsLiveForTheirDurationAndAddingStopsAtTheLimit) {
  fire_->AddVolumeFire(eTag("hull"), eTag("fire_small"), 300, false);
  ASSERT_EQ(fire_->GetItems().size(), 1u);
  EXPECT_EQ(fire_->GetItems()[0]->GetName(), eTag("#burn_item_1"));
  ASSERT_NE(Bone("#burn_item_1"), nullptr);
  ASSERT_NE(Bone("#burn_item_1_light"), nullptr);
  EXPECT_EQ(Bone("#burn_item_1")->GetParent(), Bone("hull"));
  // The light stands upright at the volume's middle.
  const Mat34& light = Bone("#burn_item_1_light")->GetWorldMatrix();
  EXPECT_FLOAT_EQ(light.T.z, 3.0f);
  EXPECT_FLOAT_EQ(light.R2.z, 1.0f);
  // The direction (0, 2, 5) loses its height and is normalised to (0, 1, 0), which becomes the
  // bone's first axis.
  fire_->AddPointFire(Vec3(1, 2, 3), Vec3(0, 2, 5), eTag("fire_small"), 1000);
  const Mat34& point = Bone("#burn_item_2")->GetWorldMatrix();
  EXPECT_FLOAT_EQ(point.T.y, 2.0f);
  EXPECT_FLOAT_EQ(point.R0.y, 1.0f);  // the direction laid flat
  EXPECT_FLOAT_EQ(point.R2.z, 1.0f);

  // The clock reaches 1200, still short of the first item's end at 1000 + 300; the next quant hits
  // 1300 and removes the item with both its bones.
  Quant(2);
  EXPECT_EQ(fire_->GetItems().size(), 2u);
  Quant();
  ASSERT_EQ(fire_->GetItems().size(), 1u);
  EXPECT_EQ(Bone("#burn_item_1"), nullptr);
  EXPECT_EQ(Bone("#burn_item_1_light"), nullptr);

  // A missing volume is dropped at the next refresh.
  fire_->AddVolumeFire(eTag("mast"), eTag("fire_small"), 1000, true);
  EXPECT_EQ(fire_->GetItems().size(), 2u);
  entity_->SendExtenderEvent(Entity::eExtender::EventRefresh);
  EXPECT_EQ(fire_->GetItems().size(), 1u);

  fire_->Extinguish(true);
  // The sixteenth call adds nothing. Numbers aren't reused after Extinguish: three items came
  // before, so the fifteen new ones run from 4 to 18.
  for (int i = 0; i < 16; ++i) fire_->AddPointFire(Vec3::Zero, Vec3::UnitX, eTag("fire_small"), 1000);
  EXPECT_EQ(fire_->GetItems().size(), 15u);
  EXPECT_EQ(fire_->GetItems().back()->GetName(), eTag("#burn_item_18"));
}

TEST_F(Burning, AVolumeFireRisesFromBelowTheMiddleFillsTheBoxAtMidTimeAndSinks) {
  fire_->AddVolumeFire(eTag("hull"), eTag("fire_small"), 1000, false);
  const auto& item = static_cast<const eBurning::eItemVolume&>(*fire_->GetItems()[0]);
  const Vec3 half = item.GetHalfSize();
  EXPECT_FLOAT_EQ(half.z, 3.0f);
  // A fixed seed makes the sampled points the same on every run.
  Core::g_GameRandom.SetSeed(7);
  Core::g_CurrentRandom = &Core::g_GameRandom;
  // At the start and end of its life the fire is drawn at one height, half the half-height below
  // the middle: -3 / 2 = -1.5.
  for (const float t : {0.0f, 1.0f}) {
    for (int i = 0; i < 20; ++i) EXPECT_FLOAT_EQ(item.DrawPoint(t, false).z, -1.5f);
  }
  float low = 0, high = 0;
  for (int i = 0; i < 4000; ++i) {
    const Vec3 p = item.DrawPoint(0.5f, false);
    low = std::min(low, p.z);
    high = std::max(high, p.z);
    ASSERT_LE(std::fabs(p.x), half.x);
    ASSERT_LE(std::fabs(p.y), half.y);
  }
  // The limits stop 0.01 short of the faces at -3 and 3, as random points needn't land exactly on
  // them.
  EXPECT_LT(low, -2.99f);
  EXPECT_GT(high, 2.99f);
  // Hollow: every point lies on a side face (x or y at the box's edge).
  for (int i = 0; i < 200; ++i) {
    const Vec3 p = item.DrawPoint(0.3f, true);
    const bool onSide = std::fabs(std::fabs(p.x) - half.x) < 1e-6f || std::fabs(std::fabs(p.y) - half.y) < 1e-6f;
    const bool onAxis = p.x == 0.0f || p.y == 0.0f;  // a sign draw of 0
    EXPECT_TRUE(onSide || onAxis) << p.x << " " << p.y;
  }
  // Three draws a quant for a solid box: z, y, x.
  const uint32_t before = Core::g_GameRandom.GetCount();
  Quant();
  EXPECT_EQ(Core::g_GameRandom.GetCount() - before, 3u);
}

TEST_F(Burning, OnlyASaveThatAsksWritesTheStateAndItReadsBack) {
  fire_->AddVolumeFire(eTag("hull"), eTag("fire_big"), 3000, true);
  fire_->Ignite(12.0f);
  const auto written = [&] { return IoTests::Written([&](eSDLWriter& writer) { fire_->Write(writer, nullptr); }); };
  // Neither value has the bit 0x20 set, and the extender must then write nothing at all.
  for (const uint32_t mapOrMission : {0x1u, 0xFu}) {
    Entity::PlayerCalls().getSaveContentFlags.Bind([=] { return mapOrMission; });
    EXPECT_EQ(written(), "");
  }
  Entity::PlayerCalls().getSaveContentFlags.Bind([] { return 0x20u; });
  const std::string text = written();
  // Durations are written in seconds: the burn end as time left, (13000 - 1000) / 1000 = 12, and
  // the item's 3000 ms as 3.
  EXPECT_EQ(text, R"({State 1 12 0}{Burned}{Item volume 1 "hull" "fire_big" 1000 3})");

  // The clock hasn't moved since writing, so 12 s left reads back as the same end, 13000, and a
  // second write gives identical text.
  const tRef<eGameEntity> copy = EntityTests::GameCopyOf(*prototype_, "{Extender \"burning\" " + text + "}");
  eBurning* read = eBurning::Find(copy.Get(), false);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetBurnEnd(), 13000);
  EXPECT_TRUE(read->IsBurned());
  ASSERT_EQ(read->GetItems().size(), 1u);
  EXPECT_EQ(read->GetItems()[0]->GetDuration(), 3000);
  EXPECT_EQ(IoTests::Written([&](eSDLWriter& writer) { read->Write(writer, nullptr); }), text);

  // A copy of an entity whose description burns starts cold.
  const tRef<eGameEntity> cold = EntityTests::GameCopyOf(*copy);
  // The extender itself is carried over, as the lookup without creation finds it, but its items
  // and burn end are not.
  eBurning* empty = eBurning::Find(cold.Get(), false);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->GetItems().empty());
  EXPECT_EQ(empty->GetBurnEnd(), 0);

  CoreTests::eErrorFlagsCleared cleared;
  // The item has the number 3 where the written form has the word volume, and reading it must end
  // in a fatal error.
  EXPECT_EQ(CoreTests::FatalMessage(
                [&] { (void)EntityTests::GameCopyOf(*prototype_, R"({Extender "burning" {Item 3 "hull" "x" 0 1}})"); }),
            "unexpected token");
}

}  // namespace
