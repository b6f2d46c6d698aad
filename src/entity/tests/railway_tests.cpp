// Railway pieces: paths read into lines and arcs in the world, switching and
// its views and events, locks, breaking and mending, what a scene entity
// saves, snapping onto neighbours, and the reading errors.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "dda/request.h"
#include "dda/server.h"
#include "dda/value.h"
#include "entity/extenders/railway.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "entity/tests/entity_test_support.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/raised_errors.h"
#include "view/view.h"

namespace Trajectory {
// The test's segments: a line (no radius) or an arc, as made.
class eBasic {
 public:
  Vec2 a;
  Vec2 b;
  // Centre and radius only carry meaning for an arc. A line is made with a default centre and
  // radius 0, and the tests tell the two kinds apart by that radius.
  Vec2 centre;
  float radius = 0.0f;
};
}  // namespace Trajectory

namespace {

using Entity::eRailway;
using EntityTests::GameCopyOf;
using EntityTests::ParseGameEntity;
using EntityTests::WrittenGame;

// Locomotion's segments: lines and arcs that keep their points, a distance
// to a line's nearest point, and a count of the live ones.
class eTrackDouble {
 public:
  // Binds the segment calls to lambdas, some of which capture this object's address. It must
  // therefore stay in place while they are bound, which is why copying is deleted and the
  // destructor unbinds.
  eTrackDouble() {
    Entity::eLocomotionCalls& calls = Entity::LocomotionCalls();
    calls.makeLine.Bind([this](const Vec2& a, const Vec2& b) { return Make(a, b, Vec2(), 0.0f); });
    calls.makeArc.Bind([this](const Vec2& start, const Vec2& end, const Vec2& centre, float radius) {
      return Make(start, end, centre, radius);
    });
    calls.deleteTrajectory.Bind([this](Trajectory::eBasic* segment) {
      // Pairs with the increment in Make, so a live count of 0 means each segment handed out has
      // been given back.
      --live;
      delete segment;
    });
    // Projects the point onto the line through a and b. t is the fraction of the way from a to b,
    // clamped to 0..1 so that the nearest point never leaves the segment. The result is the
    // squared distance. The ends must differ, because their squared distance is the divisor, and
    // an arc is measured along its chord.
    calls.getDistance.Bind([](const Trajectory::eBasic* segment, const Vec2& point, Vec2& nearest) {
      const float dx = segment->b.x - segment->a.x;
      const float dy = segment->b.y - segment->a.y;
      float t = ((point.x - segment->a.x) * dx + (point.y - segment->a.y) * dy) / (dx * dx + dy * dy);
      t = std::fmin(std::fmax(t, 0.0f), 1.0f);
      nearest = Vec2(segment->a.x + t * dx, segment->a.y + t * dy);
      return (point.x - nearest.x) * (point.x - nearest.x) + (point.y - nearest.y) * (point.y - nearest.y);
    });
  }
  ~eTrackDouble() {
    // Goes over the whole list of services rather than the ones bound above, so none keeps a
    // lambda that points at this object. The list is walked through const pointers, hence the cast
    // before Unbind.
    for (const Core::eServiceBase* service : Entity::LocomotionCalls().Services()) {
      const_cast<Core::eServiceBase*>(service)->Unbind();
    }
  }
  eTrackDouble(const eTrackDouble&) = delete;
  eTrackDouble& operator=(const eTrackDouble&) = delete;

  int live = 0;

 private:
  Trajectory::eBasic* Make(const Vec2& a, const Vec2& b, const Vec2& centre, float radius) {
    ++live;
    auto* segment = new Trajectory::eBasic;
    segment->a = a;
    segment->b = b;
    segment->centre = centre;
    segment->radius = radius;
    return segment;
  }
};

// A view that shows whether it is hidden.
class eMarkView : public eView {};

// Path 0 1 has two link points and becomes a line, path 0 1 2 has three and becomes an arc from
// the first to the last through the middle one. In the tests path 0 is the right side and path 1
// the left.
constexpr char kSwitch[] = R"({game_entity {Skeleton {Bone "track"}}
  {Extender "railway" {LinkPoint 0 0} {LinkPoint 20 20} {LinkPoint 40 0} {Path 0 1} {Path 0 1 2}}})";
constexpr char kStraight[] = R"({game_entity {Skeleton {Bone "track"}}
  {Extender "railway" {LinkPoint 0 0} {LinkPoint 100 0} {Path 0 1}}})";

class Railway : public testing::Test {
 protected:
  // A copy of the description, with the marking views hung on its model,
  // placed at the point and refreshed (spawned into the world or not).
  tRef<eGameEntity> Place(const char* description, const Vec3& at, bool spawned = true) {
    // The prototype is kept by the fixture, since the saving test writes a copy against
    // prototypes_.back().
    prototypes_.push_back(ParseGameEntity(description));
    tRef<eGameEntity> entity = GameCopyOf(*prototypes_.back());
    // The order of these names is the order in which Shown lists them, so expected strings such as
    // "left working" depend on it.
    for (const char* name : {"right", "left", "working", "broken"}) {
      tRef<eView> view(new eMarkView(), kAdoptRef);
      view->SetName(eTag(name));
      entity->GetSkeleton()->GetViews().push_back(ViewEntry{view});
    }
    // The spawned state and the position are set before the refresh, so the railway already finds
    // both when it handles the event.
    entity->SetState(eEntity::StateSpawned, spawned);
    Move(*entity, at);
    entity->SendExtenderEvent(Entity::eExtender::EventRefresh);
    return entity;
  }
  // Writes the translation straight into the world matrix, which tells nobody. The change has to
  // be reported by hand afterwards, and that report is what makes a piece build its segments anew.
  static void Move(eGameEntity& entity, const Vec3& at) {
    entity.WorldMatrix().T = at;
    entity.SetState(eEntity::StatePositionGiven, true);
    entity.OnTransformChanged(eEntity::ChangedPosition, 0);
  }
  // The result of Find is dereferenced unchecked, so the entity must carry a railway extender.
  static eRailway& Rail(eGameEntity& entity) { return *eRailway::Find(&entity); }
  // The marking views that show.
  static std::string Shown(eGameEntity& entity) {
    std::string shown;
    for (const ViewEntry& entry : entity.GetSkeleton()->GetViews()) {
      if (!entry.view->HasFlag(eView::FlagHidden))
        shown += (shown.empty() ? "" : " ") + entry.view->GetName().GetText();
    }
    return shown;
  }
  void SetUp() override {
    // Keeps the event names only and drops the entity, so the events of all pieces in one test
    // land in the same list.
    Entity::InteractionCalls().raise.Bind(
        [this](eGameEntity*, const eTag& event) { events_.push_back(event.GetText()); });
  }

  EntityTests::eSceneDouble scene_;
  EntityTests::eGameServices services_;
  // Members are destroyed in reverse order: the prototypes below go first, while deleteTrajectory
  // is still bound for any segment let go then.
  eTrackDouble tracks_;
  std::vector<tRef<eGameEntity>> prototypes_;
  std::vector<std::string> events_;
};

TEST_F(Railway, TwoPathsMakeASwitchWithALineAndAnArcThroughTheMiddlePoint) {
  const tRef<eGameEntity> entity = Place(kSwitch, Vec3(100, 50, 0));
  const eRailway& rail = Rail(*entity);
  ASSERT_EQ(rail.GetRail()->pathCount, 2);
  const Trajectory::eBasic* right = rail.GetSegment(0);
  const Trajectory::eBasic* left = rail.GetSegment(1);
  ASSERT_TRUE(right && left);
  // Link points are relative to the entity. The line from (0, 0) to (20, 20) is moved by (100,
  // 50), so it starts at x 100 and ends at y 70.
  EXPECT_EQ(right->radius, 0.0f);
  EXPECT_EQ(right->a.x, 100.0f);
  EXPECT_EQ(right->b.y, 70.0f);
  // The arc's points stand at (100, 50), (120, 70) and (140, 50) in the world. The one point
  // equally far from all three is (120, 50), at a distance of 20.
  EXPECT_NEAR(left->centre.x, 120.0f, 1e-4f);
  EXPECT_NEAR(left->centre.y, 50.0f, 1e-4f);
  EXPECT_NEAR(left->radius, 20.0f, 1e-4f);
  EXPECT_EQ(left->b.x, 140.0f);
  // Every move makes the segments again and lets the old ones go.
  Move(*entity, Vec3(0, 0, 0));
  // Two paths give two segments. A higher count would mean that an earlier pair was not given
  // back.
  EXPECT_EQ(tracks_.live, 2);
  EXPECT_EQ(rail.GetSegment(1)->centre.x, 20.0f);
}

TEST_F(Railway, AnArcOnOneLineRunsStraightWithAWarning) {
  // Two ways for three points to define no circle: all on one line, and the first two equal. Both
  // fall back to a line from the first point to the last, so the end is at x 40.
  for (const char* points :
       {"{LinkPoint 0 0} {LinkPoint 20 0} {LinkPoint 40 0}", "{LinkPoint 0 0} {LinkPoint 0 0} {LinkPoint 40 0}"}) {
    CoreTests::eWarnings warnings;
    const tRef<eGameEntity> entity =
        Place((std::string(R"({game_entity {Skeleton {Bone "t"}} {Extender "railway" )") + points + " {Path 0 1 2}}}")
                  .c_str(),
              Vec3());
    const Trajectory::eBasic* segment = Rail(*entity).GetSegment(0);
    ASSERT_NE(segment, nullptr) << points;
    EXPECT_EQ(segment->radius, 0.0f) << points;
    EXPECT_EQ(segment->b.x, 40.0f) << points;
    // The warnings are collected afresh for each case. Place both moves and refreshes the piece,
    // yet a single line is expected.
    EXPECT_EQ(warnings.Count("Railway arc of"), 1u) << points;
  }
}

TEST_F(Railway, SwitchingTogglesRaisesItsEventAndShowsItsSide) {
  const tRef<eGameEntity> entity = Place(kSwitch, Vec3());
  eRailway& rail = Rail(*entity);
  // Until the first switch both side views show, and only the broken one is hidden.
  EXPECT_EQ(Shown(*entity), "right left working");
  // -1 asks for the other path, so 0 becomes 1.
  eRailway::SwitchRail(entity.Get(), -1);
  EXPECT_EQ(rail.GetActivePath(), 1);
  EXPECT_EQ(Shown(*entity), "left working");
  EXPECT_EQ(events_, std::vector<std::string>{"switch_left"});
  // Asking for the path it is on shows it again, and says nothing.
  eRailway::SwitchRail(entity.Get(), 1);
  EXPECT_EQ(events_.size(), 1u);
  // Out of range asks clamp; the property switches by the side's name.
  eRailway::SwitchRail(entity.Get(), 7);
  // 7 is clamped to the last path, 1, which is active already.
  EXPECT_EQ(rail.GetActivePath(), 1);
  DDA::eValue value;
  value.Set(0);
  EXPECT_TRUE(DDA::Set(*entity, DDA::ePath("railway/switch"), value, &typeid(int)));
  EXPECT_EQ(rail.GetActivePath(), 0);
  EXPECT_EQ(events_.back(), "switch_right");

  // A piece of one path only shows that it works.
  const tRef<eGameEntity> straight = Place(kStraight, Vec3());
  // With one path the toggle has nowhere to go and stays at 0, and neither side view is hidden.
  eRailway::SwitchRail(straight.Get(), -1);
  EXPECT_EQ(Rail(*straight).GetActivePath(), 0);
  EXPECT_EQ(Shown(*straight), "right left working");
  // No entity, no railway: nothing happens.
  eRailway::SwitchRail(nullptr, -1);
  eRailway::BreakRail(nullptr);
}

TEST_F(Railway, ALockedSwitchDoesNotSwitch) {
  const tRef<eGameEntity> entity = Place(kSwitch, Vec3());
  eRailway& rail = Rail(*entity);
  // Locks are counted. Two locks and one release leave one in force, which stops the toggle and
  // the property alike, and the second release frees the switch.
  rail.Lock(true);
  rail.Lock(true);
  rail.Lock(false);
  eRailway::SwitchRail(entity.Get(), -1);
  DDA::eValue value;
  value.Set(1);
  (void)DDA::Set(*entity, DDA::ePath("railway/switch"), value, &typeid(int));
  EXPECT_EQ(rail.GetActivePath(), 0);
  EXPECT_TRUE(events_.empty());
  rail.Lock(false);
  eRailway::SwitchRail(entity.Get(), -1);
  EXPECT_EQ(rail.GetActivePath(), 1);
}

TEST_F(Railway, BreakingShowsOnlyBrokenAndMendingShowsTheStoredSide) {
  const tRef<eGameEntity> entity = Place(kSwitch, Vec3(5, 0, 0));
  eRailway& rail = Rail(*entity);
  eRailway::BreakRail(entity.Get());
  EXPECT_TRUE(rail.IsBroken());
  EXPECT_EQ(Shown(*entity), "broken");
  Vec2 nearest(-1, -1);
  // The point lies right beside the piece, but a broken one answers with this huge value instead
  // of a distance, so a search for the nearest rail would pass it over.
  EXPECT_EQ(rail.GetDistance(Vec2(5, 3), &nearest), 1e38f);
  // A switch while broken is only stored.
  eRailway::SwitchRail(entity.Get(), 1);
  EXPECT_EQ(rail.GetActivePath(), 1);
  EXPECT_TRUE(events_.empty());
  EXPECT_EQ(Shown(*entity), "broken");

  // Mended in the world: the stored side, no event.
  DDA::eValue value;
  value.Set(false);
  EXPECT_TRUE(DDA::Set(*entity, DDA::ePath("railway/broken"), value, &typeid(bool)));
  // Breaking hid the working view and mending brings back the side view alone, unlike a switch,
  // which shows both.
  EXPECT_EQ(Shown(*entity), "left");
  EXPECT_TRUE(events_.empty());

  // Not yet in the world: the end pose and the event as well.
  const tRef<eGameEntity> unplaced = Place(kSwitch, Vec3(), false);
  eRailway& other = Rail(*unplaced);
  // A refresh outside the world can raise a side event of its own, so the list is emptied before
  // the steps that are measured.
  events_.clear();
  eRailway::BreakRail(unplaced.Get());
  other.SwitchTo(1);
  value.Set(false);
  EXPECT_TRUE(DDA::Set(*unplaced, DDA::ePath("railway/broken"), value, &typeid(bool)));
  EXPECT_EQ(Shown(*unplaced), "left");
  EXPECT_EQ(events_, std::vector<std::string>{"switch_left"});
}

TEST_F(Railway, DistanceIsToTheActivePath) {
  const tRef<eGameEntity> entity = Place(kStraight, Vec3(0, 10, 0));
  Vec2 nearest;
  // The line runs from (0, 10) to (100, 10). The point projects to t = 0.5, giving (50, 10), and
  // lies 3 away, which the double reports squared as 9.
  EXPECT_FLOAT_EQ(Rail(*entity).GetDistance(Vec2(50, 13), &nearest), 9.0f);
  EXPECT_EQ(nearest.x, 50.0f);
  EXPECT_EQ(nearest.y, 10.0f);
}

TEST_F(Railway, ASceneEntitySavesItsActivePathAndBrokenStateOnly) {
  const tRef<eGameEntity> entity = Place(kSwitch, Vec3());
  eGameEntity& prototype = *prototypes_.back();
  // A whole piece on path 0 does not differ from its prototype, so no railway block is written at
  // all.
  EXPECT_EQ(WrittenGame(*entity, prototype).find("railway"), std::string::npos);
  eRailway::SwitchRail(entity.Get(), 1);
  eRailway::BreakRail(entity.Get());
  const std::string written = WrittenGame(*entity, prototype);
  EXPECT_NE(written.find("{ActivePath 1}"), std::string::npos) << written;
  EXPECT_NE(written.find("{Broken 1}"), std::string::npos) << written;
  EXPECT_EQ(written.find("LinkPoint"), std::string::npos) << written;

  // Read back into a copy not yet in the world: path 1 at its refresh, with
  // the end pose and its event.
  const tRef<eGameEntity> loaded = GameCopyOf(prototype, R"({Extender "railway" {ActivePath 1}})");
  EXPECT_EQ(Rail(*loaded).GetActivePath(), 1);
  // Copies of one prototype share the same rail data, which is why the link points need not be
  // saved with each entity.
  EXPECT_EQ(Rail(*loaded).GetRail(), Rail(*entity).GetRail());
  events_.clear();
  loaded->SendExtenderEvent(Entity::eExtender::EventRefresh);
  EXPECT_EQ(events_, std::vector<std::string>{"switch_left"});
}

TEST_F(Railway, TheRegistryHoldsEachPieceOnceUntilItGoes) {
  // The registry is global, so the test compares with the size it found rather than with zero.
  const size_t before = eRailway::GetRegistry().size();
  {
    const tRef<eGameEntity> entity = Place(kSwitch, Vec3());
    // Place has refreshed the piece once already. Two more refreshes must not add it again.
    entity->SendExtenderEvent(Entity::eExtender::EventRefresh);
    entity->SendExtenderEvent(Entity::eExtender::EventRefresh);
    EXPECT_EQ(eRailway::GetRegistry().size(), before + 1);
  }
  // The entity went with its scope. The prototype has to go as well before both counts can be back
  // where they were.
  prototypes_.clear();
  EXPECT_EQ(eRailway::GetRegistry().size(), before);
  EXPECT_EQ(tracks_.live, 0);
}

TEST_F(Railway, APieceCloserThanAMetreSnapsOntoItsNeighbour) {
  // Held for the whole test so that the neighbour stays there to be found.
  const tRef<eGameEntity> fixed = Place(kStraight, Vec3(0, 0, 0));
  const struct {
    float gap;  // metres
    float x;    // where the new piece ends up
  } cases[] = {{0.9f, 100.0f}, {1.0f, 120.0f}};
  // A metre is 20 world units. A gap of 0.9 puts the new piece at 118, and it is pulled back to
  // the neighbour's end at 100. A gap of 1.0 puts it at 120, which is not closer than a metre, so
  // it stays.
  for (const auto& c : cases) {
    // Goes at the end of each pass, so the second case again meets only the fixed piece.
    const tRef<eGameEntity> placed = Place(kStraight, Vec3(100.0f + c.gap * 20.0f, 0, 0));
    Rail(*placed).SnapToNeighbours();
    EXPECT_FLOAT_EQ(placed->GetPosition().x, c.x) << c.gap;
    EXPECT_FLOAT_EQ(Rail(*placed).GetWorldPoints()[0].x, c.x) << c.gap;
  }
}

TEST(RailwayRead, BadPathsAreFatal) {
  const EntityTests::eSceneDouble scene;
  // The rules at their edges: two paths at most, two link points at least for a path, and link
  // numbers from 0 to one less than the count. With two points, both 2 and -1 are refused.
  const struct {
    const char* keys;
    const char* message;
  } cases[] = {
      {"{LinkPoint 0 0} {LinkPoint 1 0} {Path 0 1} {Path 1 0} {Path 0 1}", "Too many paths for railway segment!"},
      {"{LinkPoint 0 0} {LinkPoint 1 0} {Path 0 2}", "Invalid LinkPoint number!"},
      {"{LinkPoint 0 0} {LinkPoint 1 0} {Path 0 -1}", "Invalid LinkPoint number!"},
      {"{LinkPoint 0 0} {Path 0}", "Railway path needs two link points!"},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(R"({game_entity {Extender "railway" )") + c.keys + "}}";
    EXPECT_EQ(CoreTests::FatalMessage([&] { (void)ParseGameEntity(text); }), c.message) << c.keys;
  }
}

}  // namespace
