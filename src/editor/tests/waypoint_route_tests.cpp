#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/mission/waypoint_route.h"
#include "editor/services.h"
#include "editor/tests/waypoint_fixture.h"
#include "math/mat3.h"
#include "mission/tests/helper_block_text.h"

namespace EditorTests {
namespace {

using Helper::eWaypoint;
using SceneEditor::FindRoute;

class WaypointRoute : public eWaypointWorld {
 protected:
  void SetUp() override {
    eWaypointWorld::SetUp();
    // A pather that goes straight and says what it was asked.
    SceneEditor::Services::Pathfinding().findPath.Bind(
        [this](eActor*, const Vec3& from, const Vec3& to, std::vector<Vec3>& points) {
          requests_.push_back({from, to});
          if (throwAt_ == static_cast<int>(requests_.size())) throw std::runtime_error("pather failed");
          points = {from, to};
          return true;
        });
  }
  void TearDown() override {
    SceneEditor::Services::Pathfinding().findPath.Unbind();
    eWaypointWorld::TearDown();
  }
  static std::vector<std::string> Names(const std::vector<eWaypoint*>& route) {
    std::vector<std::string> out;
    for (const eWaypoint* waypoint : route) out.push_back(NameOf(waypoint));
    return out;
  }

  struct eRequest {
    Vec3 from;
    Vec3 to;
  };
  std::vector<eRequest> requests_;
  int throwAt_ = 0;
};

TEST_F(WaypointRoute, ADepthFirstSearchSkipsWaypointsOnTheRouteAndMissingTargets) {
  eWaypoint* a = At(Vec3(0.0f, 0.0f, 0.0f));
  eWaypoint* x = At(Vec3(100.0f, 0.0f, 0.0f));
  eWaypoint* b = At(Vec3(200.0f, 0.0f, 0.0f));
  // X lists the way back to A before the way on to B, and the other way
  // round: both find A, X.
  for (const bool backFirst : {true, false}) {
    SCOPED_TRACE(backFirst);
    a->ClearLinks();
    x->ClearLinks();
    LinkTo(a, x);
    if (backFirst) LinkTo(x, a);
    LinkTo(x, b);
    if (!backFirst) LinkTo(x, a);
    std::vector<eWaypoint*> route;
    EXPECT_TRUE(FindRoute(route, a, b));
    EXPECT_EQ(Names(route), (std::vector<std::string>{NameOf(a), NameOf(x)}));
  }
  // A link to no waypoint is passed by.
  a->ClearLinks();
  LinkTo(a, "ghost");
  LinkTo(a, b);
  std::vector<eWaypoint*> route;
  EXPECT_TRUE(FindRoute(route, a, b));
  EXPECT_EQ(Names(route), std::vector<std::string>{NameOf(a)});
  // From a waypoint to itself there is no route, even round a ring.
  LinkTo(b, a);
  route.clear();
  EXPECT_FALSE(FindRoute(route, a, a));
  EXPECT_TRUE(route.empty());
}

// Against plain reachability on random graphs (with self links, links back,
// duplicate links and links to missing waypoints): a route exists exactly
// when the end is reachable, and every route found is a chain of links
// without repeats whose last waypoint links to the end.
TEST_F(WaypointRoute, FindsARouteExactlyWhenTheEndIsReachable) {
  std::mt19937 random(93);
  for (int round = 0; round < 200; ++round) {
    Waypoints().Clear();
    const int count = 2 + static_cast<int>(random() % 9);
    std::vector<eWaypoint*> nodes;
    for (int i = 0; i < count; ++i) nodes.push_back(At(Vec3(static_cast<float>(i), 0.0f, 0.0f)));
    std::vector<std::vector<int>> adjacency(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      const int links = static_cast<int>(random() % 4);
      for (int l = 0; l < links; ++l) {
        const int target = static_cast<int>(random() % static_cast<unsigned>(count + 1));
        if (target == count) {
          LinkTo(nodes[static_cast<size_t>(i)], "missing");
          continue;
        }
        LinkTo(nodes[static_cast<size_t>(i)], nodes[static_cast<size_t>(target)]);
        adjacency[static_cast<size_t>(i)].push_back(target);
      }
    }
    const int from = static_cast<int>(random() % static_cast<unsigned>(count));
    const int to = static_cast<int>(random() % static_cast<unsigned>(count));
    // Reachable in one link or more, never passing through `from` again.
    std::set<int> seen{from};
    std::vector<int> stack{from};
    bool reachable = false;
    while (!stack.empty() && !reachable) {
      const int at = stack.back();
      stack.pop_back();
      for (const int next : adjacency[static_cast<size_t>(at)]) {
        if (next == to && to != from) reachable = true;
        if (seen.insert(next).second) stack.push_back(next);
      }
    }
    std::vector<eWaypoint*> route;
    const bool found = FindRoute(route, nodes[static_cast<size_t>(from)], nodes[static_cast<size_t>(to)]);
    ASSERT_EQ(found, reachable) << "round " << round;
    if (!found) {
      EXPECT_TRUE(route.empty());
      continue;
    }
    ASSERT_FALSE(route.empty());
    EXPECT_EQ(route.front(), nodes[static_cast<size_t>(from)]);
    EXPECT_EQ(std::set<eWaypoint*>(route.begin(), route.end()).size(), route.size()) << "no repeats";
    route.push_back(nodes[static_cast<size_t>(to)]);
    for (size_t i = 0; i + 1 < route.size(); ++i) {
      const auto& links = route[i]->GetLinks();
      EXPECT_TRUE(std::any_of(links.begin(), links.end(),
                              [&](const Helper::eWaypointLink& link) {
                                return link.target == route[i + 1]->GetWaypointName();
                              }))
          << "round " << round << " step " << i;
    }
  }
}

TEST_F(WaypointRoute, RouteSelectionWalksALongChainWithoutRecursion) {
  // Beyond the numeric names' range: plain names, read from a mission text.
  constexpr int kChain = 100000;
  std::string text = "{waypoints";
  for (int i = 0; i < kChain; ++i) {
    text += " {\"w" + std::to_string(i) + "\" {transition \"w" + std::to_string((i + 1) % kChain) + "\"}}";
  }
  MissionTests::LoadHelperBlock(text + "}");
  std::vector<eWaypoint*> chain;
  for (int i = 0; i < kChain; ++i) chain.push_back(eWaypoint::Find(Helper::eRemapableId("w" + std::to_string(i))));
  mode_.Selection().Add(chain.front());
  mode_.SelectRoute(chain.front()->GetWaypointName(), true);
  EXPECT_EQ(mode_.Selection().GetCount(), kChain) << "each once, the ring stops at the start";
  EXPECT_EQ(mode_.Selection().At(kChain - 1), chain.back());
  std::vector<eWaypoint*> route;
  EXPECT_TRUE(FindRoute(route, chain.front(), chain.back()));
  EXPECT_EQ(route.size(), static_cast<size_t>(kChain - 1));
}

// The route selection against a recursive reference walk, on random graphs
// with links to missing waypoints, waypoints selected beforehand and
// waypoints removed (their slots reused): the same waypoints in the same
// order.
TEST_F(WaypointRoute, RouteSelectionMatchesARecursiveWalkOnRandomGraphs) {
  std::mt19937 random(93);
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    mode_.Selection().Clear();
    Waypoints().Clear();
    const int count = 2 + static_cast<int>(random() % 30);
    std::vector<eWaypoint*> all;
    for (int i = 0; i < count; ++i) all.push_back(Waypoints().Create());
    for (eWaypoint* waypoint : all) {
      const int links = static_cast<int>(random() % 4);
      for (int l = 0; l < links; ++l) {
        if (random() % 8 == 0) {
          LinkTo(waypoint, "missing");
        } else {
          LinkTo(waypoint, all[random() % all.size()]);
        }
      }
    }
    // A few go again, so that links name nothing and slots move.
    for (int i = 0; i < 2 && all.size() > 2; ++i) {
      const size_t at = 1 + random() % (all.size() - 1);
      Waypoints().Remove(all[at]);
      all.erase(all.begin() + static_cast<std::ptrdiff_t>(at));
    }
    std::vector<eWaypoint*> expected;
    for (eWaypoint* waypoint : all) {
      if (random() % 5 == 0) {
        mode_.Selection().Add(waypoint);
        expected.push_back(waypoint);
      }
    }
    eWaypoint* start = all[random() % all.size()];
    const bool isStart = random() % 2 == 0;
    // The reference: each link in order, a waypoint not chosen yet is
    // chosen and walked from at once.
    const auto chosen = [&](const eWaypoint* waypoint) {
      return std::find(expected.begin(), expected.end(), waypoint) != expected.end();
    };
    std::function<void(eWaypoint*)> walk = [&](eWaypoint* from) {
      for (const Helper::eWaypointLink& link : from->GetLinks()) {
        eWaypoint* target = eWaypoint::Find(link.target);
        if (target == nullptr || chosen(target)) continue;
        expected.push_back(target);
        walk(target);
      }
    };
    // Not the start, the walk begins only at a waypoint not chosen yet.
    const bool walked = isStart || !chosen(start);
    if (!isStart && walked) expected.push_back(start);
    if (walked) walk(start);
    mode_.SelectRoute(start->GetWaypointName(), isStart);
    EXPECT_EQ(Names(mode_.Selection().GetWaypoints()), Names(expected));
  }
  mode_.Selection().Clear();
}

// The route searches read where links lead from a table the collection
// makes once and keeps until something changes. Each edit below follows a
// search (so the table is made) and must be seen by the next one: the
// waypoints the route selection reaches from A, and a route from A to
// exactly those.
TEST_F(WaypointRoute, EveryEditOfLinksOrWaypointsIsSeenByTheNextSearch) {
  struct eNodes {
    eWaypoint* a;
    eWaypoint* b;
    eWaypoint* c;
    eWaypoint* d;
  };
  struct eCase {
    const char* name;
    // Edits and answers what a route selection from A reaches, in order.
    std::function<std::vector<eWaypoint*>(eNodes&)> edit;
  };
  const std::vector<eCase> cases = {
      {"link added", [](eNodes& n) {
         LinkTo(n.d, n.c);
         return std::vector<eWaypoint*>{n.b, n.d, n.c};
       }},
      {"link added by the mode", [this](eNodes& n) {
         mode_.Selection().Add(n.d);
         mode_.Selection().Add(n.c);
         mode_.Link(true);
         return std::vector<eWaypoint*>{n.b, n.d, n.c};
       }},
      {"links removed by the mode", [this](eNodes& n) {
         mode_.Selection().Add(n.b);
         mode_.Selection().Add(n.d);
         mode_.Link(false);
         return std::vector<eWaypoint*>{n.b};
       }},
      {"links cleared", [](eNodes& n) {
         n.a->ClearLinks();
         return std::vector<eWaypoint*>{};
       }},
      {"link retargeted", [](eNodes& n) {
         std::map<Helper::eRemapableId, Helper::eRemapableId> renames{
             {Helper::eRemapableId("ghost"), n.c->GetWaypointName()}};
         n.b->RemapLinks(renames);
         return std::vector<eWaypoint*>{n.b, n.c, n.d};
       }},
      {"waypoint added under a name linked to", [](eNodes& n) {
         MissionTests::LoadHelperBlock("{waypoints {\"ghost\"}}");
         return std::vector<eWaypoint*>{n.b, eWaypoint::Find(Helper::eRemapableId("ghost")), n.d};
       }},
      {"waypoint removed, the last slot moves", [](eNodes& n) {
         // D, linked to from B, leaves the last slot for C's.
         Waypoints().Remove(n.c);
         return std::vector<eWaypoint*>{n.b, n.d};
       }},
      {"linked waypoint removed", [](eNodes& n) {
         Waypoints().Remove(n.b);
         return std::vector<eWaypoint*>{};
       }},
      {"waypoint deleted by the mode", [this](eNodes& n) {
         mode_.Selection().Add(n.d);
         EXPECT_TRUE(Down(eManager::kKeyDelete));
         return std::vector<eWaypoint*>{n.b};
       }},
      {"paste", [this](eNodes& n) {
         mode_.Selection().Add(n.b);
         mode_.Selection().Add(n.d);
         const std::string text = mode_.CopyText();
         mode_.Selection().Clear();
         // Autolinked from A; the copy of B leads to the copy of D.
         mode_.Selection().Add(n.a);
         EXPECT_TRUE(mode_.PasteText(text));
         const std::vector<eWaypoint*> pasted = mode_.Selection().GetWaypoints();
         EXPECT_EQ(pasted.size(), 2u);
         if (pasted.size() != 2) return std::vector<eWaypoint*>{};
         return std::vector<eWaypoint*>{n.b, n.d, pasted[0], pasted[1]};
       }},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.name);
    mode_.Selection().Clear();
    Waypoints().Clear();
    // A -> B; B -> "ghost" (no waypoint), B -> D; C and D unlinked.
    eNodes n{Waypoints().Create(), Waypoints().Create(), Waypoints().Create(), Waypoints().Create()};
    LinkTo(n.a, n.b);
    LinkTo(n.b, "ghost");
    LinkTo(n.b, n.d);
    mode_.SelectRoute(n.a->GetWaypointName(), true);
    ASSERT_EQ(Names(mode_.Selection().GetWaypoints()), Names({n.b, n.d}));
    mode_.Selection().Clear();
    const std::vector<eWaypoint*> expected = c.edit(n);
    mode_.Selection().Clear();
    mode_.SelectRoute(n.a->GetWaypointName(), true);
    EXPECT_EQ(Names(mode_.Selection().GetWaypoints()), Names(expected));
    for (const auto& [name, waypoint] : Waypoints().GetWaypoints()) {
      if (waypoint.Get() == n.a) continue;
      std::vector<eWaypoint*> route;
      const bool reached = std::find(expected.begin(), expected.end(), waypoint.Get()) != expected.end();
      EXPECT_EQ(FindRoute(route, n.a, waypoint.Get()), reached) << name.GetText();
    }
  }
  mode_.Selection().Clear();
}

TEST_F(WaypointRoute, ThePreviewDrivesEachLegWithALookAheadAndPutsTheUnitBack) {
  MissionTests::eActorEntity* unit = Unit(7, -100.0f, 0.0f);
  Mat3::RotationZ(unit->WorldMatrix(), 0.5f);
  const Mat34 before = unit->GetWorldMatrix();
  eWaypoint* a = At(Vec3(0.0f, 0.0f, 0.0f));
  eWaypoint* b = At(Vec3(0.0f, 300.0f, 0.0f));
  LinkTo(a, b);
  mode_.SetShowPath(NameOf(a) + ", " + NameOf(b));
  mode_.SetUnitId(7);
  mode_.UpdateShowPath();
  // Leg 0 from the unit to A with the look-ahead from A to B; leg 1 from
  // where the unit then stood to B.
  ASSERT_EQ(requests_.size(), 3u);
  EXPECT_EQ(requests_[0].from.x, -100.0f);
  EXPECT_EQ(requests_[0].to.x, 0.0f);
  EXPECT_EQ(requests_[0].to.y, 0.0f);
  EXPECT_EQ(requests_[1].from.y, 0.0f);
  EXPECT_EQ(requests_[1].to.y, 300.0f);
  EXPECT_EQ(requests_[2].to.y, 300.0f);
  ASSERT_EQ(mode_.GetLegs().size(), 2u);
  EXPECT_EQ(mode_.GetLegs()[0].segments.size(), 3u) << "unit to A, then the look-ahead's A to B";
  const Mat34& after = unit->GetWorldMatrix();
  EXPECT_EQ(std::memcmp(&after, &before, sizeof(Mat34)), 0);

  // The same when the pather throws in the second leg.
  requests_.clear();
  throwAt_ = 3;
  EXPECT_THROW(mode_.UpdateShowPath(), std::runtime_error);
  EXPECT_EQ(std::memcmp(&unit->GetWorldMatrix(), &before, sizeof(Mat34)), 0);
  throwAt_ = 0;

  // No unit, a text naming one waypoint twice, an unknown name: nothing.
  for (const auto& [text, id] : std::vector<std::pair<std::string, int>>{{NameOf(a) + ", " + NameOf(b), -1},
                                                                           {NameOf(a) + ", " + NameOf(b), 8},
                                                                           {NameOf(a) + ", " + NameOf(a), 7},
                                                                           {"nobody, " + NameOf(b), 7}}) {
    SCOPED_TRACE(text + " " + std::to_string(id));
    mode_.SetShowPath(text);
    mode_.SetUnitId(id);
    mode_.UpdateShowPath();
    EXPECT_TRUE(mode_.GetLegs().empty());
  }
}

TEST_F(WaypointRoute, SegmentsAreDashedFromBlueToRedBetweenGreenDashes) {
  struct eLine {
    Vec3 from;
    Vec3 to;
    uint32_t colour;
  };
  const auto draw = [](const std::vector<SceneEditor::Services::eLegSegment>& segments) {
    std::vector<eLine> lines;
    SceneEditor::DrawLegs({SceneEditor::ePreviewLeg{segments}},
                          [&](const Vec3& from, const Vec3& to, uint32_t colour) { lines.push_back({from, to, colour}); });
    return lines;
  };
  // 25 units: dashes at t = 0, 0.4, 0.8 (the last one cut at the end).
  std::vector<eLine> lines = draw({{Vec3(0.0f, 0.0f, 0.0f), Vec3(25.0f, 0.0f, 0.0f), 0}});
  ASSERT_EQ(lines.size(), 2u + 3u);
  EXPECT_EQ(lines[0].colour, SceneEditor::kRouteEndDirection);
  EXPECT_EQ(lines[0].to.x, 125.0f);
  EXPECT_EQ(lines[1].colour, SceneEditor::kRouteEndUp);
  EXPECT_EQ(lines[1].to.z, 100.0f);
  EXPECT_EQ(lines[2].colour, 0xFF0000FFu) << "blue at the start";
  EXPECT_EQ(lines[3].colour, SceneEditor::kRouteDashGreen);
  EXPECT_EQ(lines[4].colour, 0xFFCC0032u) << "t = 0.8: red 204, blue (1 - t) 255 cut to 50";
  EXPECT_FLOAT_EQ(lines[3].from.x, 10.0f);
  EXPECT_FLOAT_EQ(lines[4].to.x, 25.0f);
  // A segment of length 0 is one dash.
  lines = draw({{Vec3(5.0f, 5.0f, 0.0f), Vec3(5.0f, 5.0f, 0.0f), 0}});
  EXPECT_EQ(lines.size(), 3u);
}

}  // namespace
}  // namespace EditorTests
