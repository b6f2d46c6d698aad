// Collision tracks over bare actors with profiles of their own: who yields
// to whom when two tracks meet (chassis kinds, priorities, MIDs, forced
// tracks, single samples, tracks that never meet), the footprint reach,
// refreshing a waiting unit, tracks whose actor is gone, the built entries
// (occupancy, the danger scanners' list, the entity's removal, the scene's
// release) and the registry's replacement rule.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "core/quant_control.h"
#include "entity/game_entity/game_entity_zone.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "math/segment2.h"
#include "pather/collision_tracks.h"
#include "pather/profiles.h"
#include "scene/services.h"
#include "testsupport/io/text_data.h"

namespace {

using Pather::eCollisionTrack;
using Pather::eCollisionTracks;

// The chassis kinds the tests hand out through the bound `kind` call; a track reports the same
// value back from GetChassisKind.
constexpr int32_t kFootKind = 1;
constexpr int32_t kTrackedKind = 2;
constexpr int32_t kRailKind = 4;
// Profile ids of the fixture.
constexpr uint8_t kSoldierProfile = 0;
constexpr uint8_t kTankProfile = 1;
constexpr uint8_t kTrainProfile = 2;
// The fixture's text defines ids 0 to 2 only, so an actor with this id has no profile and Init
// fails for its track.
constexpr uint8_t kMissingProfile = 7;

// Three profiles, a world of bare actors whose chassis report a kind, and a
// clock.
class CollisionTracks : public testing::Test {
 protected:
  // The registry and the profiles are static, so each test starts by setting them up afresh. The
  // clock starts at 1000 rather than 0 so that a test can also ask for a time before a track
  // begins, such as 999.
  void SetUp() override {
    // The order of the profiles gives their ids, which must match the constants above. Radii are
    // in metres: the tank's 2.5 becomes a track radius of 50 units.
    IoTests::eTextReader reader(R"({Profile "soldier" {Priority 0} {Radius 0.5}}
      {Profile "tank" {Priority 10} {Radius 2.5}}
      {Profile "train" {Priority 10} {Radius 2}})");
    Pather::ReadProfiles(*reader);
    // The callback captures the fixture, so TearDown has to unbind it before the fixture dies. A
    // chassis that was not registered answers kind 0.
    Actor::ChassisCalls().kind.Bind([this](const eResource* chassis) {
      const auto found = kinds_.find(chassis);
      return found == kinds_.end() ? 0 : found->second;
    });
    eCollisionTracks::Clear();
    Core::GetQuantControl().SetTime(1000);
  }
  void TearDown() override {
    eCollisionTracks::Clear();
    Actor::ChassisCalls().kind.Unbind();
    Pather::ClearProfiles();
    Core::GetQuantControl().SetTime(0);
  }

  // The returned reference stays good only while `actors_` holds the actor. Growing the vector
  // moves the references, not the actors.
  eActor& NewActor(uint16_t mid, uint8_t profile, int32_t kind, Vec2 at = Vec2()) {
    tRef<eActor> actor(new eActor(), kAdoptRef);
    actor->SetState(eEntity::StatePrototype, false);
    actor->SetMid(mid);
    // The profile id is kept in the bits under this mask, so they are cleared first; otherwise
    // bits left from an earlier id would mix with the new one.
    actor->SetActorState(eActor::StatePatherMask, false);
    actor->SetActorState(profile, true);
    tRef<eResource> chassis(new eResource(), kAdoptRef);
    kinds_[chassis.Get()] = kind;
    actor->SetChassis(chassis);
    // The place matters for times before a track's start, when the position is the actor's own and
    // not a sample's.
    actor->WorldMatrix().T = Vec3(at.x, at.y, 0);
    actors_.push_back(actor);
    return *actor;
  }
  // A track from `from` moving by `velocity` per 200 ms step for the
  // samples.
  static eCollisionTrack Track(const eActor& actor, Vec2 from, Vec2 velocity, int samples, bool forced = false) {
    // Init takes the start time from the quant clock, so a test must set the clock before it
    // builds a track. Sample i then belongs to start + 200 * i: with the clock at 1000, the third
    // sample is at 1400.
    eCollisionTrack track;
    track.Init(actor, 200, forced);
    for (int i = 0; i < samples; ++i) track.AddSample(Vec2(from.x + velocity.x * i, from.y + velocity.y * i));
    return track;
  }
  static void Publish(const eActor& actor, Vec2 from, Vec2 velocity, int samples, bool forced = false) {
    eCollisionTracks::Insert(Track(actor, from, velocity, samples, forced));
  }

  std::map<const eResource*, int32_t> kinds_;
  // Holds the actors alive; erasing an entry is how a test makes an actor disappear.
  std::vector<tRef<eActor>> actors_;
};

// Each pair is asked in both directions, since the two answers are independent: neither may yield,
// or both.
TEST_F(CollisionTracks, PairsYieldByKindPriorityMidAndForce) {
  struct eMover {
    uint16_t mid;
    uint8_t profile;
    int32_t kind;
    int samples;
    bool forced;
  };
  // The lower priority yields, and on equal priorities the lower MID, which is why the train with
  // MID 5 yields to the tank with MID 6. A forced track makes the other unit yield as well,
  // without freeing its own: the forced soldier still yields to the tank by 0 against 10, so both
  // do.
  struct Case {
    const char* name;
    eMover a, b;
    bool aYields, bYields;
  };
  // A runs east through the origin, B north through it; both reach it
  // after four steps.
  const Case cases[] = {
      {"two foot soldiers",
       {5, kSoldierProfile, kFootKind, 10, false},
       {6, kSoldierProfile, kFootKind, 10, false},
       false,
       false},
      {"a soldier and a tank",
       {5, kSoldierProfile, kFootKind, 10, false},
       {6, kTankProfile, kTrackedKind, 10, false},
       true,
       false},
      {"a tank and a soldier",
       {5, kTankProfile, kTrackedKind, 10, false},
       {6, kSoldierProfile, kFootKind, 10, false},
       false,
       true},
      {"equal priorities: the lower MID",
       {9, kTankProfile, kTrackedKind, 10, false},
       {4, kTankProfile, kTrackedKind, 10, false},
       false,
       true},
      {"two trains", {5, kTrainProfile, kRailKind, 10, false}, {6, kTrainProfile, kRailKind, 10, false}, false, false},
      {"a train and a tank",
       {5, kTrainProfile, kRailKind, 10, false},
       {6, kTankProfile, kTrackedKind, 10, false},
       true,
       false},
      {"a single sample",
       {5, kSoldierProfile, kFootKind, 1, false},
       {6, kTankProfile, kTrackedKind, 10, false},
       false,
       false},
      {"a forced soldier",
       {5, kSoldierProfile, kFootKind, 10, true},
       {6, kTankProfile, kTrackedKind, 10, false},
       true,
       true},
      {"a forced tank",
       {9, kTankProfile, kTrackedKind, 10, true},
       {6, kTankProfile, kTrackedKind, 10, false},
       false,
       true},
      {"both forced", {5, kTankProfile, kTrackedKind, 10, true}, {6, kSoldierProfile, kFootKind, 10, true}, true, true},
  };
  for (const Case& c : cases) {
    // The cases reuse MIDs, and a track left from the case before could meet the new ones.
    eCollisionTracks::Clear();
    const eActor& a = NewActor(c.a.mid, c.a.profile, c.a.kind, Vec2(-400, 0));
    const eActor& b = NewActor(c.b.mid, c.b.profile, c.b.kind, Vec2(0, -400));
    Publish(a, Vec2(-400, 0), Vec2(100, 0), c.a.samples, c.a.forced);
    Publish(b, Vec2(0, -400), Vec2(0, 100), c.b.samples, c.b.forced);
    EXPECT_EQ(eCollisionTracks::MustYield(a), c.aYields) << c.name;
    EXPECT_EQ(eCollisionTracks::MustYield(b), c.bYields) << c.name;
    // Through the move order's entry: 1 yields, 0 goes, never 2.
    EXPECT_EQ(Actor::PathfindingCalls().checkOccupancy(a), c.aYields ? 1 : 0) << c.name;
    EXPECT_EQ(Actor::PathfindingCalls().checkOccupancy(b), c.bYields ? 1 : 0) << c.name;
  }
}

// The tank's track stays the same while the other one is replaced in each case, so only the
// geometry and timing change.
TEST_F(CollisionTracks, TracksThatPassApartOrInTurnDoNotMeet) {
  const eActor& tank = NewActor(1, kTankProfile, kTrackedKind, Vec2(-400, 0));
  const eActor& other = NewActor(2, kTankProfile, kTrackedKind);
  Publish(tank, Vec2(-400, 0), Vec2(100, 0), 10);
  struct Case {
    const char* name;
    Vec2 from, velocity;
    int samples;
    bool meets;
  };
  // The radii add up to 100, so 101 apart is clear and 99 meets. The late track gets no further
  // than (0, -600) in its ten samples, far from the tank's line y = 0.
  const Case cases[] = {
      // Side by side 101 apart: the radii 50 + 50 keep them clear.
      {"parallel, just apart", Vec2(-400, 101), Vec2(100, 0), 10, false},
      {"parallel, just touching", Vec2(-400, 99), Vec2(100, 0), 10, true},
      // Through the crossing long after the tank has left it.
      {"late", Vec2(0, -1500), Vec2(0, 100), 10, false},
      // Far away: the bounds alone keep them apart.
      {"far", Vec2(5000, 5000), Vec2(0, 100), 10, false},
  };
  for (const Case& c : cases) {
    Publish(other, c.from, c.velocity, c.samples);
    // The tank has the lower MID: it yields when they meet.
    EXPECT_EQ(eCollisionTracks::MustYield(tank), c.meets) << c.name;
    EXPECT_FALSE(eCollisionTracks::MustYield(other)) << c.name;
    int32_t time = 0;
    // Asks for the meeting alone, without the rule of who yields, so a failure shows which of the
    // two went wrong. Both tracks have samples and are therefore in the registry.
    EXPECT_EQ(eCollisionTracks::FindMeeting(*eCollisionTracks::Find(1), *eCollisionTracks::Find(2), time), c.meets)
        << c.name;
  }
}

TEST_F(CollisionTracks, PositionsComeFromTheSamplesAndTheActorBeforeTheStart) {
  const eActor& tank = NewActor(1, kTankProfile, kTrackedKind, Vec2(7, 8));
  // Samples at 1000, 1200 and 1400, at x 0, 100 and 200.
  eCollisionTrack track = Track(tank, Vec2(0, 0), Vec2(100, 0), 3);
  EXPECT_EQ(track.GetStartTime(), 1000);
  EXPECT_FLOAT_EQ(track.GetRadius(), 50.0f);
  EXPECT_EQ(track.GetPriority(), 10);
  EXPECT_EQ(track.GetChassisKind(), kTrackedKind);
  struct Case {
    int32_t time;
    bool known;
    Vec2 at;
  };
  // Between samples the position is linear: 1050 is a quarter of the first step, x = 25, and 1300
  // is half of the second, x = 150. The time of the last sample is already outside, because no
  // step follows it.
  const Case cases[] = {{999, true, {7, 8}},    {1000, true, {0, 0}},      {1050, true, {25, 0}},
                        {1300, true, {150, 0}}, {1399, true, {199.5f, 0}}, {1400, false, {}}};
  for (const Case& c : cases) {
    Vec2 at;
    EXPECT_EQ(track.GetPositionAt(c.time, at), c.known) << c.time;
    if (c.known) {
      EXPECT_NEAR(at.x, c.at.x, 1e-3f) << c.time;
      EXPECT_NEAR(at.y, c.at.y, 1e-3f) << c.time;
    }
  }
  // One sample: only times before the start.
  const eCollisionTrack single = Track(tank, Vec2(0, 0), Vec2(), 1);
  Vec2 at;
  EXPECT_TRUE(single.GetPositionAt(999, at));
  EXPECT_FALSE(single.GetPositionAt(1000, at));
}

TEST_F(CollisionTracks, TheFootprintReachesBeyondTheRadiusAlongTheHeading) {
  struct Case {
    const char* name;
    // The owning pointer makes the case movable only; the loop moves the shape into the actor's
    // zone, so the table is not const.
    std::unique_ptr<eBoundingObject> shape;
    float back, front;
  };
  // Back and front are what the shape reaches past the radius, never below 0. The long box spans
  // -110 to 70, which gives 60 and 20; the circle spans -85 to 65, which gives 35 and 15.
  Case cases[4] = {
      // A box from 40 behind the origin to 80 before it; the radius is 50.
      {"box", std::make_unique<eBoundingObb2>(Vec2(20, 0), Vec2(1, 0), 60.0f, 30.0f), 0.0f, 30.0f},
      {"long box", std::make_unique<eBoundingObb2>(Vec2(-20, 0), Vec2(1, 0), 90.0f, 30.0f), 60.0f, 20.0f},
      {"circle", std::make_unique<eBoundingCircle2>(Vec2(-10, 0), 75.0f), 35.0f, 15.0f},
      {"none", nullptr, 0.0f, 0.0f},
  };
  uint16_t mid = 1;
  for (Case& c : cases) {
    eActor& tank = NewActor(mid++, kTankProfile, kTrackedKind);
    if (c.shape) {
      auto zone = std::make_unique<eGameEntityZone>();
      zone->SetKind(eGameEntityZone::KindObstacle)
          .SetCopyFlags(true, true)
          .SetMasks(eGameEntityZone::MaskObstacle, 0)
          .SetBounding(std::move(c.shape))
          .Attach(&tank);
      tank.AddZone(std::move(zone));
      // Without an obstacle area the track would have no shape to measure, and the numbers below
      // would fail for the wrong reason.
      ASSERT_NE(tank.GetObstacleArea(), nullptr) << c.name;
    }
    const eCollisionTrack track = Track(tank, Vec2(), Vec2(1, 0), 2);
    EXPECT_FLOAT_EQ(track.GetBack(), c.back) << c.name;
    EXPECT_FLOAT_EQ(track.GetFront(), c.front) << c.name;
    Segment2 segment;
    segment.Init(Vec2(0, 0), Vec2(10, 0));
    // Both ends move outward and the stored length has to follow: for the long box the segment 0
    // to 10 becomes -60 to 30, length 90.
    track.ExtendSegment(segment);
    EXPECT_FLOAT_EQ(segment.start.x, -c.back) << c.name;
    EXPECT_FLOAT_EQ(segment.end.x, 10 + c.front) << c.name;
    EXPECT_FLOAT_EQ(segment.length, 10 + c.back + c.front) << c.name;
  }
}

TEST_F(CollisionTracks, RefreshRetimesAWaitingUnitFromNow) {
  const eActor& waiting = NewActor(1, kTankProfile, kTrackedKind);
  // Four samples cover 1000 to 1600, so at 1700 the whole prediction lies in the past.
  Publish(waiting, Vec2(0, 0), Vec2(100, 0), 4);
  Core::GetQuantControl().SetTime(1700);
  // Its prediction ran out while it waited: it meets nothing now.
  const eActor& passing = NewActor(2, kTankProfile, kTrackedKind, Vec2(250, -200));
  Publish(passing, Vec2(250, -200), Vec2(0, 100), 8);
  EXPECT_FALSE(eCollisionTracks::MustYield(waiting));
  // Re-timed to start at 1700, the waiting tank is at x = 200 at 2100 while the other crosses
  // (250, 0): 50 apart, under the 100 of both radii. It has the lower MID, so it yields.
  EXPECT_EQ(Actor::PathfindingCalls().touchOccupancy(waiting), 1) << "re-timed, it meets the passing tank";
  const eCollisionTrack* track = eCollisionTracks::Find(1);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->GetStartTime(), 1700);
  Vec2 at;
  // One step after the new start gives the second sample: the samples are kept and only their
  // times shift.
  ASSERT_TRUE(track->GetPositionAt(1900, at));
  EXPECT_FLOAT_EQ(at.x, 100.0f);
  // A track that starts later than now is left as it is.
  Core::GetQuantControl().SetTime(1500);
  eCollisionTracks::Refresh(waiting);
  EXPECT_EQ(eCollisionTracks::Find(1)->GetStartTime(), 1700);
}

TEST_F(CollisionTracks, TracksWhoseActorIsGoneAreDroppedUnread) {
  const eActor& tank = NewActor(1, kTankProfile, kTrackedKind, Vec2(-400, 0));
  const eActor& soldier = NewActor(2, kSoldierProfile, kFootKind, Vec2(0, -400));
  Publish(tank, Vec2(-400, 0), Vec2(100, 0), 10);
  Publish(soldier, Vec2(0, -400), Vec2(0, 100), 10);
  // Shows that the tank is what the soldier yields to, so the change of answer below comes from
  // its removal.
  ASSERT_TRUE(eCollisionTracks::MustYield(soldier));
  // The tank goes without its track being removed: the soft link clears.
  actors_.erase(actors_.begin());
  EXPECT_FALSE(eCollisionTracks::MustYield(soldier));
  EXPECT_EQ(eCollisionTracks::GetCount(), 1u);
  EXPECT_EQ(eCollisionTracks::Find(1), nullptr);
  const auto list = Actor::PathfindingCalls().collisionTracks();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].entity, &soldier);
}

// Goes through the calls other modules use instead of the registry's own functions, which shows
// that they are bound and reach the same tracks.
TEST_F(CollisionTracks, TheBuiltEntriesWalkRemoveAndEmptyTheRegistry) {
  eActor& tank = NewActor(9, kTankProfile, kTrackedKind);
  const eActor& soldier = NewActor(3, kSoldierProfile, kFootKind);
  Publish(tank, Vec2(0, 0), Vec2(100, 0), 3);
  Publish(soldier, Vec2(0, 500), Vec2(0, 10), 2);
  // The danger scanners' walk, in MID order.
  const auto list = Actor::PathfindingCalls().collisionTracks();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].unitId, 3);
  EXPECT_EQ(list[1].entity, &tank);
  EXPECT_EQ(list[1].points.size(), 3u);
  EXPECT_FLOAT_EQ(list[1].halfWidth, 50.0f);
  // The box holds the samples, x from 0 to 200 at y = 0, widened by the radius of 50 on each side.
  EXPECT_FLOAT_EQ(list[1].boxMin.x, -50.0f);
  EXPECT_FLOAT_EQ(list[1].boxMax.x, 250.0f);
  EXPECT_FLOAT_EQ(list[1].boxMax.y, 50.0f);
  // The entity's own removal path.
  tank.LeaveCollisionTracks();
  EXPECT_EQ(eCollisionTracks::Find(9), nullptr);
  EXPECT_NE(eCollisionTracks::Find(3), nullptr);
  // Scene destruction empties it.
  Scene::PathfindingCalls().releaseNetwork();
  EXPECT_EQ(eCollisionTracks::GetCount(), 0u);
  // Emptying the registry must leave the entry bound, as entities can still be removed afterwards.
  EXPECT_TRUE(Entity::PathfindingCalls().removeCollisionTracks.IsBound());
}

TEST_F(CollisionTracks, InsertReplacesAndRefusesTracksItCannotUse) {
  const eActor& tank = NewActor(1, kTankProfile, kTrackedKind);
  Publish(tank, Vec2(0, 0), Vec2(100, 0), 3);
  Publish(tank, Vec2(0, 0), Vec2(100, 0), 5);
  EXPECT_EQ(eCollisionTracks::GetCount(), 1u);
  EXPECT_EQ(eCollisionTracks::Find(1)->GetSamples().size(), 5u) << "one track per actor, the latest";
  // Without samples: nothing stored, the old track gone.
  Publish(tank, Vec2(0, 0), Vec2(100, 0), 0);
  EXPECT_EQ(eCollisionTracks::Find(1), nullptr);
  // Without a profile: no track.
  const eActor& lost = NewActor(2, kMissingProfile, kTrackedKind);
  eCollisionTrack track;
  EXPECT_FALSE(track.Init(lost, 200, false));
  // Samples are added although Init failed, so the refusal below is due to the missing profile and
  // not to an empty track.
  track.AddSample(Vec2());
  track.AddSample(Vec2(1, 0));
  eCollisionTracks::Insert(track);
  EXPECT_EQ(eCollisionTracks::Find(2), nullptr);
  // A unit without a track in the registry has nothing to compare and does not yield.
  EXPECT_FALSE(eCollisionTracks::MustYield(lost));
}

}  // namespace
