// The cover grid over walls that give edge covers: the cell mapping and the
// size kept from set-up, the lazy fill with its one-second wait, stale
// content without refresh, cell borders, the restriction, the changes that
// dirty a cell and those that never do; and the entries bound to it and to
// the request (the scene's, the entities', the commands' and the orders').
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "actor/services.h"
#include "core/quant_control.h"
#include "core/service.h"
#include "core/tag.h"
#include "cover/cover_grid.h"
#include "cover/cover_request.h"
#include "cover/cover_scene.h"
#include "cover/cover_spot.h"
#include "cover/tests/cover_request_world.h"
#include "entity/entity_type_tags.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "math/box3.h"
#include "mission/commands/command_base.h"
#include "mission/commands/movement_commands.h"
#include "mission/commands/services.h"
#include "scene/scene_object.h"
#include "scene/scene_record.h"
#include "scene/services.h"

namespace CoverGridTests {

using CoverTests::kM;

class CoverGrid : public CoverTests::eCoverWorld {
 protected:
  void SetUp() override {
    eCoverWorld::SetUp();
    savedState_ = Scene::Record().state;
    Scene::Record().state = Scene::StateRunning;
  }
  void TearDown() override {
    Scene::Record().state = savedState_;
    Cover::GridSize().SetFloat(120.0f);
    eCoverWorld::TearDown();
  }
  // A wall 3 m long along x, 1.8 m high, centred on the point.
  eGameEntity& LongWall(const Vec2& at) { return Wall(at, 60.0f, 10.0f, 1.8f * kM); }
  // The spots a scan of the entities gives round the point.
  static std::vector<Cover::eSpot> Scanned(const Vec2& at, float radius) {
    Cover::eRequest request(nullptr, at, radius);
    request.options.useGrid = false;
    request.options.checkCandidates = false;
    request.options.evaluate = false;
    request.options.bushes = false;
    request.options.terrain = false;
    request.Find();
    return request.results;
  }
  static std::vector<Cover::eGridEntry> Query(const Vec2& at, float radius, bool refresh,
                                              const eBoundingCircle2& restriction = eBoundingCircle2()) {
    std::vector<Cover::eGridEntry> out;
    Cover::GetGrid().Query(out, eBoundingCircle2(at, radius), restriction, refresh);
    return out;
  }
  static void SetTime(int32_t ms) { Core::GetQuantControl().SetTime(ms); }

  int32_t savedState_ = 0;
};

TEST_F(CoverGrid, CellsKeepTheSizeOfTheirSetUp) {
  Cover::eGrid& grid = Cover::GetGrid();
  grid.Init(Box2(Vec2(0, 0), Vec2(600, 600)));
  EXPECT_EQ(grid.GetWidth(), 6);
  EXPECT_EQ(grid.GetHeight(), 6);
  int32_t i = 0, j = 0;
  grid.CellOf(Vec2(130, 250), i, j);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(j, 2);
  // A new size waits for the next set-up.
  Cover::GridSize().SetFloat(60.0f);
  grid.CellOf(Vec2(130, 250), i, j);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(grid.CellOrigin(1, 2).x, 120.0f);
  grid.Init(Box2(Vec2(0, 0), Vec2(600, 600)));
  grid.CellOf(Vec2(130, 250), i, j);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(grid.GetWidth(), 11);
  // A size below 1 gives cells of 1.
  for (float size : {0.0f, -5.0f, 0.25f}) {
    Cover::GridSize().SetFloat(size);
    grid.Init(Box2(Vec2(0, 0), Vec2(600, 600)));
    EXPECT_EQ(grid.GetCellSize(), 1.0f) << size;
    EXPECT_EQ(grid.GetWidth(), 601) << size;
  }
  // Points off the rectangle map outside it and are clamped into it.
  Cover::GridSize().SetFloat(120.0f);
  grid.Init(Box2(Vec2(0, 0), Vec2(600, 600)));
  grid.CellOf(Vec2(-200, 800), i, j);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(j, 6);
  grid.Clamp(i, j);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(j, 5);
  grid.CellOf(Vec2(-50, -50), i, j);
  EXPECT_EQ(i, 0) << "truncated toward zero";
  grid.Clear();
  EXPECT_EQ(grid.GetCell(0, 0), nullptr);
  EXPECT_TRUE(Query(At(300, 300), 100.0f, true).empty());
}

TEST_F(CoverGrid, CellsFillWhenAskedAndRefillAtMostOnceASecond) {
  LongWall(At(300, 300));
  const std::vector<Cover::eSpot> scanned = Scanned(At(300, 300), 60.0f);
  ASSERT_FALSE(scanned.empty());
  Cover::GetGrid().Init(Box2(Corner(), At(600, 600)));
  // Never filled: nothing without refresh.
  EXPECT_TRUE(Query(At(300, 300), 60.0f, false).empty());
  // A cell never filled is filled at once, even in the mission's first
  // second.
  SetTime(500);
  const std::vector<Cover::eGridEntry> first = Query(At(300, 300), 60.0f, true);
  ASSERT_EQ(first.size(), scanned.size());
  for (size_t k = 0; k < first.size(); ++k) {
    EXPECT_EQ(first[k].kind, scanned[k].kind) << k;
    EXPECT_EQ(first[k].position.x, scanned[k].position.x) << k;
    EXPECT_EQ(first[k].entity, scanned[k].link.entity) << k;
    EXPECT_EQ(first[k].a.x, scanned[k].a.x) << k;
  }
  // A second wall in the same cell: the cell is dirty, yet stays as it was
  // within a second of its fill, and without refresh however old it is.
  LongWall(At(300, 330));
  Cover::GetGrid().MarkDirtyAt(At(300, 330));
  SetTime(1500);
  EXPECT_EQ(Query(At(300, 300), 60.0f, true).size(), first.size());
  SetTime(20000);
  EXPECT_EQ(Query(At(300, 300), 60.0f, false).size(), first.size());
  EXPECT_GT(Query(At(300, 300), 60.0f, true).size(), first.size());
  // Clean cells are not filled again.
  int32_t i = 0, j = 0;
  Cover::GetGrid().CellOf(At(300, 300), i, j);
  const int32_t built = Cover::GetGrid().GetCell(i, j)->builtTime;
  SetTime(40000);
  (void)Query(At(300, 300), 60.0f, true);
  EXPECT_EQ(Cover::GetGrid().GetCell(i, j)->builtTime, built);
}

TEST_F(CoverGrid, ASpotOnACellBorderIsInBothCells) {
  LongWall(At(100, 300));
  const std::vector<Cover::eSpot> scanned = Scanned(At(100, 300), 60.0f);
  const auto spot = std::find_if(scanned.begin(), scanned.end(),
                                 [](const Cover::eSpot& s) { return s.position.x >= 64.0f && s.position.x < 128.0f; });
  ASSERT_NE(spot, scanned.end());
  // Cells of 128 whose border between columns 0 and 1 is the spot's x.
  Cover::GridSize().SetFloat(128.0f);
  Cover::GetGrid().Init(Box2(Vec2(spot->position.x - 128.0f, 0.0f), Vec2(spot->position.x + 400.0f, 600.0f)));
  ASSERT_EQ(Cover::GetGrid().CellOrigin(1, 0).x, spot->position.x);
  int32_t i = 0, j = 0;
  Cover::GetGrid().CellOf(spot->position, i, j);
  ASSERT_EQ(i, 1);
  Cover::GetGrid().Rebuild(0, j);
  Cover::GetGrid().Rebuild(1, j);
  for (int32_t column : {0, 1}) {
    const std::vector<Cover::eGridEntry>& entries = Cover::GetGrid().GetCell(column, j)->entries;
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [&](const Cover::eGridEntry& e) {
                              return e.position.x == spot->position.x && e.position.y == spot->position.y;
                            }))
        << column;
  }
}

TEST_F(CoverGrid, TheRestrictionCircleLimitsTheAnswerUnlessItsRadiusIsZero) {
  LongWall(At(300, 300));
  Cover::GetGrid().Init(Box2(Corner(), At(600, 600)));
  const size_t all = Query(At(300, 300), 60.0f, true).size();
  ASSERT_GT(all, 2u);
  EXPECT_EQ(Query(At(300, 300), 60.0f, true, eBoundingCircle2(At(900, 900), 0.0f)).size(), all);
  const std::vector<Cover::eGridEntry> near = Query(At(300, 300), 60.0f, true, eBoundingCircle2(At(270, 288), 15.0f));
  EXPECT_GT(near.size(), 0u);
  EXPECT_LT(near.size(), all);
  for (const Cover::eGridEntry& entry : near) {
    const Vec2 d(entry.position.x - At(270, 288).x, entry.position.y - At(270, 288).y);
    EXPECT_LE(d.LengthSquared(), 15.0f * 15.0f);
  }
  EXPECT_TRUE(Query(At(300, 300), 60.0f, true, eBoundingCircle2(At(500, 500), 20.0f)).empty());
}

TEST_F(CoverGrid, ChangesDirtyTheCellsTheyReachAndNocoverNever) {
  eGameEntity& wall = LongWall(At(300, 300));
  eGameEntity& hidden = LongWall(At(100, 100));
  hidden.GetGeneric()->props.Add(Entity::TypeTags().nocover);
  Cover::eGrid& grid = Cover::GetGrid();
  grid.Init(Box2(Corner(), At(600, 600)));
  const auto fillAll = [&] {
    for (int32_t j = 0; j < grid.GetHeight(); ++j) {
      for (int32_t i = 0; i < grid.GetWidth(); ++i) grid.Rebuild(i, j);
    }
  };
  const auto dirtyCells = [&] {
    int count = 0;
    for (int32_t j = 0; j < grid.GetHeight(); ++j) {
      for (int32_t i = 0; i < grid.GetWidth(); ++i) count += grid.GetCell(i, j)->dirty ? 1 : 0;
    }
    return count;
  };
  fillAll();
  ASSERT_EQ(dirtyCells(), 0);
  Box3 box;
  ASSERT_TRUE(hidden.GetObstacleBox(box));
  grid.OnEntityChanged(&hidden, box);
  grid.OnEntityChanged(nullptr, box);
  EXPECT_EQ(dirtyCells(), 0);
  ASSERT_TRUE(wall.GetObstacleBox(box));
  Scene::Record().state = Scene::StateLoading;
  grid.OnEntityChanged(&wall, box);
  EXPECT_EQ(dirtyCells(), 0) << "only while the scene runs";
  Scene::Record().state = Scene::StateRunning;
  // Through the entities' entry: the box widened by 1.5 m stays in the
  // wall's cell (240..360 holds 240..360 of the 3 m wall and its margin).
  Entity::VisibilityCalls().coverChanged(&wall, box);
  int32_t i = 0, j = 0;
  grid.CellOf(At(300, 300), i, j);
  EXPECT_TRUE(grid.GetCell(i, j)->dirty);
  EXPECT_GE(dirtyCells(), 1);
  fillAll();
  // A point's mark reaches the cells within 1.5 m of it.
  grid.MarkDirtyAt(At(359, 300));
  EXPECT_EQ(dirtyCells(), 2);
}

TEST_F(CoverGrid, AnEntryWhoseEntityIsGoneMarksItsCell) {
  eGameEntity& wall = LongWall(At(300, 300));
  eActor& unit = Human(At(280, 280));
  Cover::GetGrid().Init(Box2(Corner(), At(600, 600)));
  Cover::eRequest request(&unit, At(300, 300), 60.0f);
  request.weights.values[Cover::eCriteria::Path] = 0.0f;
  request.options.bushes = request.options.terrain = false;
  ASSERT_TRUE(request.Find());
  for (const Cover::eSpot& spot : request.results) {
    EXPECT_EQ(spot.link.entity, static_cast<int16_t>(wall.GetId()));
    EXPECT_TRUE(spot.directional);
  }
  const int16_t id = static_cast<int16_t>(wall.GetId());
  Unregister(wall);
  ASSERT_EQ(Scene::FindEntity(static_cast<uint16_t>(id)), nullptr);
  int32_t i = 0, j = 0;
  Cover::GetGrid().CellOf(At(300, 300), i, j);
  ASSERT_FALSE(Cover::GetGrid().GetCell(i, j)->dirty);
  request.options.refreshGrid = false;
  EXPECT_FALSE(request.Find());
  EXPECT_FALSE(Cover::GetGrid().GetCell(i, j)->dirty) << "marked only with refresh";
  request.options.refreshGrid = true;
  EXPECT_FALSE(request.Find());
  EXPECT_TRUE(Cover::GetGrid().GetCell(i, j)->dirty);
}

TEST_F(CoverGrid, TheBoundEntries) {
  for (const Core::eServiceBase* entry : std::initializer_list<const Core::eServiceBase*>{
           &Scene::PerceptionCalls().buildCoverGrid, &Scene::PerceptionCalls().releaseCoverGrid,
           &Entity::VisibilityCalls().coverChanged, &Helper::CoverControlCalls().findSpot,
           &Helper::CoverControlCalls().isSpotOccupied, &Helper::CoverControlCalls().search,
           &Actor::CoverCalls().findSpotNear, &Actor::CoverCalls().search}) {
    EXPECT_TRUE(entry->IsBound()) << entry->Name();
  }
  BuildNetwork();
  LongWall(At(300, 300));
  Cover::GetGrid().Init(Box2(Corner(), At(600, 600)));
  eActor& unit = Human(At(300, 270));
  Cover::SetSceneCovers({Placed(Cover::KindSquatLie, At(100, 120), 0.7f, "ditch")});
  Helper::eCoverControlCalls& commands = Helper::CoverControlCalls();
  Cover::eSpot* named = commands.findSpot(&unit, eTag("ditch"));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->kind, Cover::KindSquatLie);
  EXPECT_EQ(commands.findSpot(&unit, eTag("none")), nullptr);
  named = commands.findSpot(&unit, eTag("ditch"));
  EXPECT_FALSE(commands.isSpotOccupied(named));
  Cover::eSpot taken = *named;
  taken.Reserve(Human(At(50, 50)));
  EXPECT_TRUE(commands.isSpotOccupied(named));
  taken.Release();
  // A search round a point: the first result, here the wall's.
  const Cover::eSpot* found = commands.search(&unit, At(300, 300), 60.0f);
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->directional);
  EXPECT_EQ(commands.search(&unit, At(550, 550), 20.0f), nullptr);

  // The orders' nearest spot and weighted search.
  Cover::eSpot out;
  ASSERT_TRUE(Actor::CoverCalls().findSpotNear(&unit, found->position, out));
  EXPECT_EQ(out.position.x, found->position.x);
  ASSERT_TRUE(Actor::CoverCalls().search(&unit, At(300, 300), 60.0f, 1.0f, out));
  EXPECT_EQ(out.position.x, found->position.x) << "p = 1 takes the best";
  EXPECT_FALSE(Actor::CoverCalls().search(&unit, At(550, 550), 20.0f, 0.5f, out));

  // The scene's set-up makes the grid over its world rectangle (the clip
  // regions worked out again), its destruction frees it.
  Scene::PerceptionCalls().buildCoverGrid();
  const Box2 world = Scene::GetWorldRectangle();
  EXPECT_EQ(Cover::GetGrid().GetWidth(), static_cast<int32_t>((world.max.x - world.min.x) / 120.0f) + 1);
  Scene::PerceptionCalls().releaseCoverGrid();
  EXPECT_EQ(Cover::GetGrid().GetWidth(), 0);
}

}  // namespace CoverGridTests

namespace CoverGridTests {

// The move-to-cover command with its named covers (an occupied one
// skipped) and, without names, a human's search round the target's place.
TEST_F(CoverGrid, TheMoveToCoverCommandFindsItsSpots) {
  BuildNetwork();
  LongWall(At(300, 300));
  Cover::GetGrid().Init(Box2(Corner(), At(600, 600)));
  eActor& unit = Human(At(300, 270));
  Cover::SetSceneCovers({Placed(Cover::KindSquatLie, At(100, 120), 0.7f, "taken"),
                         Placed(Cover::KindOpenLie, At(150, 120), 0.0f, "ditch")});
  Cover::eSpot reserved;
  reserved.InitFromScene(Cover::GetSceneCovers()[0]);
  reserved.Reserve(Human(At(50, 50)));
  std::vector<Cover::eSpot> handed;
  Helper::eOrderMakerCalls& makers = Helper::OrderMakerCalls();
  const auto* saved = makers.newMoveToCover.Current();
  makers.newMoveToCover.Bind([&handed](Cover::eSpot* spot) -> Order::eOrder* {
    handed.push_back(*spot);
    return nullptr;
  });
  Helper::eCmd_actor_to_cover command;
  command.covers = "taken ditch";
  Helper::eCommandTarget target;
  target.entity = &unit;
  target.actor = &unit;
  target.x = At(300, 300).x;
  target.y = At(300, 300).y;
  target.radius = 60.0f;
  command.ExecuteOnActor(target);
  command.covers.clear();
  command.ExecuteOnActor(target);
  makers.newMoveToCover.Restore(saved);
  reserved.Release();
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0].position.x, At(150, 120).x) << "the occupied cover is skipped";
  EXPECT_EQ(handed[0].kind, Cover::KindOpenLie);
  EXPECT_TRUE(handed[1].directional) << "the wall's cover round the place";
  const Vec2 d(handed[1].position.x - At(300, 300).x, handed[1].position.y - At(300, 300).y);
  EXPECT_LE(d.LengthSquared(), 60.0f * 60.0f);
}

}  // namespace CoverGridTests
