// The actor's cover part: taking, reserving and leaving a spot, the pending
// cover of a loaded block, the poses the spot's kind and the animation state
// give, the facing on the spot, the protection it gives, the block's
// round trip, and the entries of the actors, orders, placer, mission logic,
// weapons and rules that reach it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actor/actor.h"
#include "actor/fsm.h"
#include "actor/services.h"
#include "core/error.h"
#include "core/service.h"
#include "cover/actor_cover.h"
#include "cover/cover_grid.h"
#include "cover/cover_scene.h"
#include "cover/cover_spot.h"
#include "editor/mission/cover_record.h"
#include "entity/placement/placement_services.h"
#include "io/resource.h"
#include "items/services.h"
#include "math/mat34.h"
#include "mission/selection/selection_filter.h"
#include "mission/unit_services.h"
#include "perception/tests/grid_world.h"
#include "rules/services.h"
#include "scene/id_registries.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "testsupport/io/text_data.h"
#include "testsupport/temp_folder.h"

namespace {

using Actor::eCover;

constexpr float kActorCoverM = Cover::kMetre;

// An actor that counts the cover events it hears, with a small state
// machine whose states carry the pose tags: "stand" (up), "lie" (down),
// "crouch" (squat, squat-cover), "look" (look-out) and "lean" (look-left-in).
class eCoverTestActor final : public eActor {
 public:
  void HandleEvent(eEntityEvent& event) override {
    if (event.kind == Actor::kEventCoverChanged) ++coverEvents;
    eActor::HandleEvent(event);
  }
  int coverEvents = 0;
};

// Reaches the protected kind setter through a pointer to member.
struct eCoverHumanKind : eActor {
  static constexpr auto kSetKind = &eCoverHumanKind::SetKind;
};

constexpr const char* kCoverFsm = R"({Fsm
  {state "stand" {tag "up"} {to "lie"} {to "crouch"} {to "look"} {to "lean"}}
  {state "lie" {tag "down"} {to "stand"}}
  {state "crouch" {tag "squat"} {tag "squat-cover"} {to "stand"}}
  {state "look" {tag "look-out"} {to "stand"}}
  {state "lean" {tag "look-left-in"} {to "stand"}}
  {start "stand"}
  {request "up"} {request "down"} {request "squat"} {request "squat-cover"} {request "look-out"}
  {request "look-left-in"} {request "snipe"}})";

class ActorCover : public PerceptionTests::eGridTest {
 protected:
  void SetUp() override {
    eGridTest::SetUp();
    Cover::InitReservations(Vec2(-1000, -1000), Vec2(1000, 1000));
    actor_ = &MakeActor(7);
  }
  void TearDown() override {
    for (const tRef<eCoverTestActor>& actor : actors_) actor->SetCover({});
    actors_.clear();
    Cover::ClearSceneCovers();
    Cover::ClearReservations();
    eGridTest::TearDown();
  }

  eCoverTestActor& MakeActor(uint16_t mid) {
    tRef<eCoverTestActor> actor(new eCoverTestActor(), kAdoptRef);
    IoTests::eTextReader reader(kCoverFsm);
    reader->ExpectBlockStart();
    actor->Read(eResource::PhaseBlock, *reader);
    reader->ExpectBlockEnd();
    reader->Close();
    actor->GetFsm()->Attach(actor.Get());
    actor->SetMid(mid);
    actor->SetCover(tRef<eResource>(new eCover(actor.Get()), kAdoptRef));
    actors_.push_back(actor);
    return *actor;
  }
  static eCover& CoverOf(eActor& actor) { return *Actor::AsCover(actor.GetCover()); }
  static void Enter(eActor& actor, const char* state) { ASSERT_GE(actor.GetFsm()->ForceState(eTag(state)), 0); }
  static bool Requested(const eActor& actor, const char* tag) {
    return actor.GetFsm()->RequestStatus(eTag(tag)) >= Actor::eFsm::StatusActive;
  }
  // A spot of the kind at the point; directional kinds get a 1 m cover line
  // 0.35 m on the +y side (their front).
  static Cover::eSpot Spot(int32_t kind, const Vec2& at) {
    Cover::eSpot spot;
    spot.Init(at, kind);
    if (Cover::IsDirectionalKind(kind)) {
      spot.directional = true;
      spot.a = Vec2(at.x - 10.0f, at.y + 7.0f);
      spot.b = Vec2(at.x + 10.0f, at.y + 7.0f);
    }
    return spot;
  }
  static std::string Written(eCover& cover) {
    return IoTests::Written([&cover](eSDLWriter& writer) { cover.Write(writer, 0); });
  }
  static void ReadBlock(eCover& cover, const std::string& text) {
    IoTests::eTextReader reader(text);
    reader->ExpectBlockStart();
    cover.Read(eResource::PhaseBlock, *reader);
    reader->ExpectBlockEnd();
    reader->Close();
  }

  std::vector<tRef<eCoverTestActor>> actors_;
  eCoverTestActor* actor_ = nullptr;
};

TEST_F(ActorCover, ANewCoverReleasesTheOldReservationFirstAndEveryChangeIsAnEvent) {
  eCover& cover = CoverOf(*actor_);
  const Vec2 first(100, 100);
  const Vec2 second(300, 100);
  cover.SetCover(Spot(Cover::KindHideStand, first));
  EXPECT_TRUE(cover.HasSpot());
  EXPECT_EQ(cover.GetStatus(), Cover::GroupObject);
  EXPECT_TRUE(Cover::IsTaken(first, 8));
  EXPECT_FALSE(Cover::IsTaken(first, 7));
  EXPECT_EQ(actor_->coverEvents, 1);
  cover.SetCover(Spot(Cover::KindBushLie, second));
  EXPECT_FALSE(Cover::IsTaken(first));
  EXPECT_TRUE(Cover::IsTaken(second, 8));
  EXPECT_EQ(cover.GetStatus(), Cover::GroupBush);
  EXPECT_EQ(actor_->coverEvents, 3);  // left, then taken
  cover.Clear();
  EXPECT_FALSE(cover.HasSpot());
  EXPECT_EQ(cover.GetStatus(), 0);
  EXPECT_FALSE(Cover::IsTaken(second));
  EXPECT_EQ(actor_->coverEvents, 4);
  cover.Clear();
  EXPECT_EQ(actor_->coverEvents, 4);
  // A spot the caller reserved stays the caller's: leaving the cover frees
  // only the part's own reservation.
  Cover::eSpot held = Spot(Cover::KindOpenLie, first);
  held.Reserve(uint16_t{30});
  cover.SetCover(held);
  cover.Clear();
  EXPECT_TRUE(Cover::IsTaken(first, 7));
  held.Release();
  EXPECT_FALSE(Cover::IsTaken(first));
}

TEST_F(ActorCover, TheSharedEmptyPartDoesNothing) {
  eCover& empty = eCover::Empty();
  empty.SetCover(Spot(Cover::KindHideStand, Vec2(50, 50)));
  EXPECT_FALSE(empty.HasSpot());
  EXPECT_FALSE(Cover::IsTaken(Vec2(50, 50)));
  empty.Clear();
  EXPECT_EQ(empty.Validate(), 2);
  EXPECT_FALSE(empty.IsCoveredFrom(Vec3(50, 500, 20)));
  EXPECT_EQ(&eCover::Empty(), &empty);
  // An actor without a cover is no cover to validate either.
  EXPECT_EQ(CoverOf(*actor_).Validate(), 2);
}

TEST_F(ActorCover, FirstPosesFollowTheKind) {
  struct eRow {
    int32_t kind;
    int32_t pose;
    const char* name;
  };
  // Corners always look_hide; otherwise the first pose with a front side,
  // else the first hiding one (hide_stand has no front pose).
  const eRow rows[] = {{0, 0, "none"},         {1, 1, "look_hide"},    {2, 1, "look_hide"},  {3, 1, "look_hide"},
                       {4, 8, "snipe"},        {5, 10, "squat"},       {6, 13, "hide_stand"}, {7, 14, "hide_squat"},
                       {8, 12, "open_lie"},    {9, 15, "bush_stand"},  {10, 16, "bush_squat"}, {11, 17, "bush_lie"},
                       {12, 18, "terrain_lie"}};
  for (const eRow& row : rows) {
    eCover probe(actor_);
    Cover::eSpot spot = Spot(row.kind, Vec2(0, 0));
    spot.mark = true;
    probe.SetCover(spot);
    EXPECT_EQ(probe.ChoosePose(), row.pose) << row.kind;
    EXPECT_STREQ(eCover::GetPoseEntry(row.pose).name, row.name) << row.kind;
    probe.Clear();
  }
}

TEST_F(ActorCover, ThePoseIsTakenFromTheStateOrRequestedUnlessTheSpotIsMarked) {
  eCover& cover = CoverOf(*actor_);
  // Standing already shows hide_stand's "up": no request.
  cover.SetCover(Spot(Cover::KindHideStand, Vec2(0, 0)));
  EXPECT_EQ(cover.GetPose(), 13);
  EXPECT_FALSE(Requested(*actor_, "up"));
  // A corner's look_hide is asked of the state machine.
  cover.SetCover(Spot(Cover::KindLookLeft, Vec2(40, 0)));
  EXPECT_EQ(cover.GetPose(), 0);
  EXPECT_TRUE(Requested(*actor_, "look-out"));
  // The handler's entry turns the state into the pose.
  EXPECT_EQ(cover.SetPoseFromState(eTag("look-left-in")), 3);
  EXPECT_EQ(cover.GetPose(), 3);
  // A state no pose of the kind knows leaves the pose.
  EXPECT_EQ(cover.SetPoseFromState(eTag("snipe")), 0);
  EXPECT_EQ(cover.GetPose(), 3);
  // A marked spot is taken without a request.
  eCoverTestActor& other = MakeActor(9);
  Cover::eSpot marked = Spot(Cover::KindSnipeCover, Vec2(80, 0));
  marked.mark = true;
  CoverOf(other).SetCover(marked);
  EXPECT_FALSE(Requested(other, "snipe"));
  EXPECT_TRUE(CoverOf(other).HasSpot());
  EXPECT_TRUE(Cover::IsTaken(Vec2(80, 0), 7));
}

TEST_F(ActorCover, StatesTurnIntoPosesByTheSpotsKindInTheirOrder) {
  struct eRow {
    int32_t kind;
    const char* state;
    int32_t pose;
  };
  const eRow rows[] = {
      {1, "peep-right-in", 5}, {2, "look-sright-in", 7}, {3, "look-out", 1},  {4, "squat", 9},
      {5, "squat-hide", 11},   {6, "down", 12},          {7, "up", 0},        {8, "squat", 9},
      {9, "squat", 14},        {10, "up", 15},           {11, "down", 17},    {12, "down", 18},
      {12, "squat-cover", 0},  {0, "down", 0},
  };
  for (const eRow& row : rows) {
    eCover probe(actor_);
    Cover::eSpot spot = Spot(row.kind, Vec2(0, 0));
    spot.mark = true;
    probe.SetCover(spot);
    EXPECT_EQ(probe.PoseFromState(eTag(row.state)), row.pose) << row.kind << " " << row.state;
    probe.Clear();
  }
}

TEST_F(ActorCover, TheOwnerStandsOnTheSpotFacingAwayFromTheFrontOrTowardsIt) {
  struct eRow {
    int32_t kind;
    const char* state;
    float facingY;  // the owner's x axis, y component; 0 when kept
  };
  // The cover line runs along x on the +y side: away from it is -y.
  const eRow rows[] = {
      {Cover::KindHideStand, "stand", -1.0f}, {Cover::KindSnipeCover, "stand", 1.0f},
      {Cover::KindSnipeCover, "lie", -1.0f},  {Cover::KindSquatLie, "stand", 1.0f},
      {Cover::KindOpenLie, "stand", 1.0f},    {Cover::KindLookLeft, "stand", -1.0f},
  };
  for (const eRow& row : rows) {
    Enter(*actor_, row.state);
    Cover::eSpot spot = Spot(row.kind, Vec2(200, 300));
    CoverOf(*actor_).SetCover(spot);
    EXPECT_NEAR(actor_->GetPosition().x, 200.0f, 0.01f) << row.kind;
    EXPECT_NEAR(actor_->GetPosition().y, 300.0f, 0.01f) << row.kind;
    EXPECT_NEAR(actor_->GetWorldMatrix().R0.y, row.facingY, 0.001f) << row.kind << " " << row.state;
    CoverOf(*actor_).Clear();
  }
  // Bushes and terrain are not oriented: the owner stays where it is.
  const Vec3 before = actor_->GetPosition();
  CoverOf(*actor_).SetCover(Spot(Cover::KindBushStand, Vec2(-300, -300)));
  EXPECT_EQ(actor_->GetPosition().x, before.x);
}

TEST_F(ActorCover, ADirectionalCoverProtectsUnlessThePoseIsExposedAndTerrainOnlyLyingDown) {
  MakeFlat();
  eCover& cover = CoverOf(*actor_);
  cover.SetCover(Spot(Cover::KindLookLeft, Vec2(0, 0)));
  const Vec3 front(0, 200, 20);
  const Vec3 behind(0, -200, 20);
  EXPECT_TRUE(cover.IsCoveredFrom(front));
  EXPECT_FALSE(cover.IsCoveredFrom(behind));
  (void)cover.SetPoseFromState(eTag("look-left-in"));  // exposed: looks out
  EXPECT_FALSE(cover.IsCoveredFrom(front));
  (void)cover.SetPoseFromState(eTag("look-out"));
  EXPECT_TRUE(cover.IsCoveredFrom(front));

  // A ridge between the observer and a terrain_lie spot.
  MakeTerrain(40, 40, [](int x, int) { return x == 29 ? 20 : 0; });
  const eHeightmap& map = *Scene::GetCurrentTerritory()->GetHeightmap();
  const Vec2 q(300.0f - map.offset.x, 200.0f - map.offset.y);
  const Vec3 p(50.0f - map.offset.x, 200.0f - map.offset.y, 30.0f);
  cover.SetCover(Spot(Cover::KindTerrainLie, q));
  ASSERT_TRUE(cover.GetSpot().IsCoveredFrom(p));
  Enter(*actor_, "stand");
  EXPECT_FALSE(cover.IsCoveredFrom(p));
  Enter(*actor_, "lie");
  EXPECT_TRUE(cover.IsCoveredFrom(p));
  // Bushes shield nobody from shots.
  cover.SetCover(Spot(Cover::KindBushLie, q));
  EXPECT_FALSE(cover.IsCoveredFrom(p));
}

TEST_F(ActorCover, APendingCoverIsTakenAfterLoadingWithoutLeavingAnythingAndReservedThen) {
  eCover& cover = CoverOf(*actor_);
  ReadBlock(cover, R"({sector 120 -40 {type "look_right"} {wall 110 -33 130 -33} {row 1} {link 4444}})");
  EXPECT_TRUE(cover.IsPending());
  EXPECT_EQ(cover.GetSpot().kind, Cover::KindLookRight);
  EXPECT_EQ(cover.GetSpot().row, 1);
  EXPECT_TRUE(cover.GetSpot().directional);
  EXPECT_EQ(cover.GetSpot().link.entity, -1) << "an id this load does not know links nothing";
  EXPECT_FALSE(Cover::IsTaken(Vec2(120, -40)));
  EXPECT_EQ(actor_->coverEvents, 0);
  Actor::CoverCalls().attach(actor_->GetCover(), actor_);
  EXPECT_FALSE(cover.IsPending());
  EXPECT_TRUE(Cover::IsTaken(Vec2(120, -40), 8));
  EXPECT_EQ(actor_->coverEvents, 1) << "taken without leaving first";
  Actor::CoverCalls().attach(actor_->GetCover(), actor_);
  EXPECT_EQ(actor_->coverEvents, 1);
}

TEST_F(ActorCover, TheBlockRoundTripsByteForByte) {
  tRef<eGameEntity> building(new eGameEntity(), kAdoptRef);
  building->SetId(0x222);
  Scene::RegisterEntity(building.Get(), true);
  // The fixtures are the fuzz target's seeds as well.
  for (const char* file : {"directional.txt", "bush.txt", "terrain_linked.txt"}) {
    const std::string block = TestSupport::ReadFile(KESTRAND_TEST_DATA + "/actor_cover/" + file);
    ASSERT_FALSE(block.empty()) << file;
    eCover first(actor_);
    ReadBlock(first, block);
    const std::string once = Written(first);
    eCover second(actor_);
    ReadBlock(second, once);
    EXPECT_EQ(Written(second), once) << block;
    // A link to a known entity is kept.
    EXPECT_EQ(once.find("{link 546}") != std::string::npos, block.find("link") != std::string::npos) << once;
  }
  Scene::RegisterEntity(building.Get(), false);
  // Nothing held, nothing written.
  eCover none(actor_);
  EXPECT_EQ(Written(none), "");
}

TEST_F(ActorCover, AFaultyBlockIsFatalInADescriptionAndWarnedAboutInASceneFile) {
  eCover strict(actor_);
  EXPECT_EQ(CoreTests::FatalMessage([&strict] { ReadBlock(strict, R"({sector 1 2 {kind "bush_lie"}})"); }),
            "unexpected token");
  const CoreTests::eWarnings warnings;
  eCover lenient(actor_);
  IoTests::eTextReader reader(R"({sector 1 2 {row "x"} {type "bush_lie"}} {after})");
  reader->ExpectBlockStart();
  lenient.ReadSector(*reader, true);
  reader->ExpectBlockEnd();
  reader->ExpectBlockStart();
  EXPECT_EQ(reader->GetIdent(), "after") << "the reader stands after the block";
  EXPECT_EQ(warnings.Count("Cover block"), 1u);
  EXPECT_FALSE(lenient.IsPending()) << "the rest of the block was skipped";
}

TEST_F(ActorCover, TheStandInReportNamesNoEntryOfTheCoverPart) {
  std::string report;
  for (const Core::eServiceGroup* group : Core::ReportedGroups()) report += Core::DescribeStandIns(*group) + "\n";
  for (const char* name : {"Actor::eCover::Attach", "Actor::eCover::SetCover", "Actor::eCover::Clear",
                           "Actor::eCover::HasSpot", "Cover::FindSceneCover", "Actor::eCover::GetState",
                           "Actor::eCover::Shields", "Actor::eCover::Protects", "Cover::eSpot::Shields"}) {
    EXPECT_EQ(report.find(name), std::string::npos) << name << " in\n" << report;
  }
}

TEST_F(ActorCover, TheActorsAndOrdersReachThePartThroughTheirEntries) {
  Actor::eCoverCalls& calls = Actor::CoverCalls();
  // Humans make their own part; every other actor shares the empty one.
  tRef<eActor> vehicle(new eActor(), kAdoptRef);
  EXPECT_EQ(calls.instance(nullptr, vehicle.Get()).Get(), &eCover::Empty());
  (actor_->*eCoverHumanKind::kSetKind)(static_cast<uint8_t>(actor_->GetKind() | eEntity::KindHuman));
  const tRef<eResource> own = calls.instance(nullptr, actor_);
  ASSERT_TRUE(Actor::AsCover(own.Get()));
  EXPECT_EQ(Actor::AsCover(own.Get())->GetOwner(), actor_);
  EXPECT_EQ(own->New().Get(), nullptr) << "cover parts are never copied";

  eResource* part = actor_->GetCover();
  const Cover::eSpot corner = Spot(Cover::KindLook2Way, Vec2(500, 500));
  calls.setCover(part, corner);
  EXPECT_TRUE(calls.hasSpot(part));
  EXPECT_EQ(calls.status(part), Cover::GroupCorner);
  EXPECT_EQ(calls.spotType(part), Cover::KindLook2Way);
  Cover::eSpot held;
  ASSERT_TRUE(calls.heldSpot(part, held));
  EXPECT_EQ(held.position.x, 500.0f);
  EXPECT_EQ(calls.shields(part, Vec3(500, 700, 20)), true);
  EXPECT_EQ(calls.spotShields(corner, Vec3(500, 500, 0), Vec3(500, 700, 20)), true);
  EXPECT_EQ(calls.spotShields(corner, Vec3(500, 500, 0), Vec3(500, 300, 20)), false);
  EXPECT_EQ(calls.aimPositions(part, Vec3(300, 600, 0)), corner.GetSides(Vec2(300, 600)));
  // Poses by their table: the look poses, their flags and states.
  EXPECT_EQ(calls.findPosition(part, 0x100), 6);
  EXPECT_EQ(calls.positionFlags(6), 0x101u);
  EXPECT_EQ(calls.positionState(6), "look-right-in");
  calls.requestPositionKind(part, 3);
  EXPECT_TRUE(Requested(*actor_, "look-left-in"));
  Enter(*actor_, "lean");
  calls.requestPositionKind(part, 3);
  EXPECT_EQ(calls.positionKind(part), 3);
  // The orders' own reservations: kept in their copy of the spot.
  Cover::eSpot aside = Spot(Cover::KindOpenLie, Vec2(-500, 500));
  calls.reserveSpot(aside, actor_);
  EXPECT_TRUE(calls.isSpotOccupied(Vec3(-500, 500, 0), nullptr));
  calls.releaseSpot(aside);
  EXPECT_FALSE(calls.isSpotOccupied(Vec3(-500, 500, 0), nullptr));
  calls.leave(part);
  EXPECT_FALSE(calls.hasSpot(part));
  EXPECT_FALSE(Cover::IsTaken(Vec2(500, 500)));
}

TEST_F(ActorCover, PlacedSoldiersTakeTheirPlacesCoverAndTheMissionLogicNamesIt) {
  // A named placed cover of the place's kind where the soldier sits.
  Cover::eRecord named;
  named.name = eTag("gate");
  named.x = 205.0f;
  named.y = 300.0f;
  named.SetKind(Cover::KindHideSquat);
  Cover::SetSceneCovers({named});
  Mat34 placement = Mat34::Identity;
  placement.R0 = Vec3(0, 1, 0);
  placement.R1 = Vec3(-1, 0, 0);
  placement.T = Vec3(200, 300, 0);
  Entity::CoverCalls().takeCover(actor_, placement, Cover::KindHideSquat);
  const eCover& cover = CoverOf(*actor_);
  ASSERT_TRUE(cover.HasSpot());
  Cover::eRecord facing;
  facing.x = 200.0f;
  facing.y = 300.0f;
  facing.SetKind(Cover::KindHideSquat);
  Cover::SetOrientation(facing, Vec2(0, 1));
  Cover::eSpot expected;
  expected.InitFromScene(facing);
  EXPECT_NEAR(cover.GetSpot().a.x, expected.a.x, 1e-4f);
  EXPECT_NEAR(cover.GetSpot().a.y, expected.a.y, 1e-4f);
  EXPECT_TRUE(cover.GetSpot().fromScene);
  EXPECT_TRUE(Helper::CoverCalls().isInCover(actor_));
  EXPECT_EQ(Helper::CoverCalls().getCoverName(actor_), eTag("gate"));
  // The mission's cover filter matches the unit by that name.
  Helper::Selection::eSF_Cover filter;
  filter.cover = eTag("gate");
  EXPECT_TRUE(filter.Matches(actor_));
  filter.cover = eTag("door");
  EXPECT_FALSE(filter.Matches(actor_));
  // A scene cover's spot of another kind there, or farther than 0.6 m, has
  // no name; nor has a spot of no entity near the placed cover.
  struct eRow {
    int32_t kind;
    float x;
    bool fromScene;
  };
  for (const eRow row : {eRow{Cover::KindHideStand, 205.0f, true}, eRow{Cover::KindHideSquat, 217.0f, true},
                         eRow{Cover::KindHideSquat, 205.0f, false}}) {
    Cover::eSpot spot = Spot(row.kind, Vec2(row.x, 300));
    spot.fromScene = row.fromScene;
    CoverOf(*actor_).SetCover(spot);
    EXPECT_EQ(Helper::CoverCalls().getCoverName(actor_), eTag()) << row.kind << " " << row.x;
  }
  Cover::eSpot near = Spot(Cover::KindHideSquat, Vec2(216, 300));
  near.fromScene = true;
  CoverOf(*actor_).SetCover(near);
  EXPECT_EQ(Helper::CoverCalls().getCoverName(actor_), eTag("gate"));
  Entity::CoverCalls().clearCover(actor_);
  EXPECT_FALSE(Helper::CoverCalls().isInCover(actor_));
  filter.cover = eTag();
  EXPECT_FALSE(filter.Matches(actor_));
}

TEST_F(ActorCover, WeaponsBulletsAndRulesAskTheCoverOfTheirActor) {
  const Vec3 front(0, 200, 20);
  const Vec3 behind(0, -200, 20);
  EXPECT_EQ(Actor::Weapon::ActorCalls().getCoverState(actor_), 0);
  EXPECT_FALSE(Actor::Weapon::CoverCalls().shields(actor_, front));
  CoverOf(*actor_).SetCover(Spot(Cover::KindLookRight, Vec2(0, 0)));
  EXPECT_EQ(Actor::Weapon::ActorCalls().getCoverState(actor_), 1);
  EXPECT_TRUE(Actor::Weapon::CoverCalls().shields(actor_, front));
  EXPECT_FALSE(Actor::Weapon::CoverCalls().shields(actor_, behind));
  EXPECT_TRUE(Rules::PerceptionCalls().protects(actor_, front));
  EXPECT_FALSE(Rules::PerceptionCalls().protects(actor_, behind));
  Rules::CoverWordCalls().clearCover(actor_);
  EXPECT_FALSE(CoverOf(*actor_).HasSpot());
  EXPECT_FALSE(Rules::PerceptionCalls().protects(actor_, front));
  // An entity that is no actor has no cover.
  tRef<eGameEntity> box(new eGameEntity(), kAdoptRef);
  EXPECT_FALSE(Actor::Weapon::CoverCalls().shields(box.Get(), front));
}

TEST_F(ActorCover, ASpotNoLongerValidIsLeftAndItsGridCellMarkedDirty) {
  MakeFlat();
  Cover::GetGrid().Init(Box2(Vec2(-1000, -1000), Vec2(1000, 1000)));
  eCover& cover = CoverOf(*actor_);
  // A bush spot where no bush stands any more.
  const Vec2 at(130, 140);
  cover.SetCover(Spot(Cover::KindBushStand, at));
  int32_t i = 0;
  int32_t j = 0;
  Cover::GetGrid().CellOf(at, i, j);
  Cover::GetGrid().Rebuild(i, j);
  ASSERT_FALSE(Cover::GetGrid().GetCell(i, j)->dirty);
  const int events = actor_->coverEvents;
  EXPECT_EQ(cover.Validate(), 2);
  EXPECT_FALSE(cover.HasSpot());
  EXPECT_FALSE(Cover::IsTaken(at));
  EXPECT_EQ(actor_->coverEvents, events + 1);
  EXPECT_TRUE(Cover::GetGrid().GetCell(i, j)->dirty);
  Cover::GetGrid().Clear();
}

}  // namespace
