// The trajectory fitter: a table of routes whose circles the test knows (a
// half turn, neighbours too close, a right angle with room, a circle whose
// arc meets an obstacle of the pathfinding tests' world, a route of one
// point twice), and random routes with collinear, repeated and reversing
// points in both turning senses, every circle and tangent checked in double:
// the arcs lie on their circles and pass through their points, the joining
// lines touch both circles and run on in the circles' turning sense, the
// path is continuous in position everywhere and in facing wherever it does
// not pass a point as a sharp corner, and no radius is below the smallest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "chassis/trajectory_fitter.h"
#include "geometry/bounding_area.h"
#include "pather/locomotion_path.h"
#include "pather/tests/search_world.h"
#include "pather/trajectory.h"
#include "pather/unit.h"

namespace TrajectoryFitterTests {

namespace {

constexpr float kSmallest = 10.0f;  // half a metre
constexpr float kLargest = 40.0f;   // two metres

double Distance(const Vec2& a, const Vec2& b) {
  return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
}

// The travel direction on the circle at the point in its turning sense.
void CircleTravel(const Actor::eTurnRecord& record, const Vec2& at, double& x, double& y) {
  const double rx = static_cast<double>(at.x) - record.centre.x;
  const double ry = static_cast<double>(at.y) - record.centre.y;
  const double length = std::hypot(rx, ry);
  x = record.side == 1 ? -ry / length : ry / length;
  y = record.side == 1 ? rx / length : -rx / length;
}

std::string Describe(const std::vector<Actor::eTurnRecord>& records) {
  std::string text;
  for (const Actor::eTurnRecord& r : records) {
    text += "[corner " + std::to_string(r.corner.x) + "," + std::to_string(r.corner.y) + " r " +
            std::to_string(r.radius) + " side " + std::to_string(r.side) + "]";
  }
  return text;
}

// The records' circles and tangents, and the path made from them, checked
// against the route.
void ExpectFitted(const Actor::eTrajectoryFitter& fitter, const std::vector<Vec2>& route,
                  const std::string& label) {
  const std::vector<Actor::eTurnRecord>& records = fitter.GetRecords();
  const std::string where = label + " " + Describe(records);
  ASSERT_EQ(records.size(), route.size()) << where;
  for (size_t j = 0; j < records.size(); ++j) {
    const Actor::eTurnRecord& r = records[j];
    EXPECT_EQ(r.corner.x, route[j].x);
    EXPECT_EQ(r.corner.y, route[j].y);
    if (r.radius <= 0.0f) continue;
    EXPECT_GE(r.radius, kSmallest * (1 - 1e-6)) << where;
    const double tolerance = 1e-3 * r.radius + 1e-3;
    EXPECT_NEAR(Distance(r.centre, r.corner), r.radius, tolerance) << where << " record " << j;
    EXPECT_NEAR(Distance(r.centre, r.entry), r.radius, tolerance) << where << " record " << j;
    EXPECT_NEAR(Distance(r.centre, r.exit), r.radius, tolerance) << where << " record " << j;
  }
  // The joining lines touch both circles and leave the first and reach the
  // second in their turning senses.
  for (size_t j = 0; j + 1 < records.size(); ++j) {
    const Actor::eTurnRecord& c = records[j];
    const Actor::eTurnRecord& d = records[j + 1];
    const double length = Distance(c.exit, d.entry);
    if (length < 1e-2) continue;
    const double ux = (static_cast<double>(d.entry.x) - c.exit.x) / length;
    const double uy = (static_cast<double>(d.entry.y) - c.exit.y) / length;
    for (const auto* record : {&c, &d}) {
      if (record->radius <= 0.0f) continue;
      const Vec2& at = record == &c ? c.exit : d.entry;
      double tx;
      double ty;
      CircleTravel(*record, at, tx, ty);
      EXPECT_GT(tx * ux + ty * uy, 1.0 - 1e-3) << where << " line " << j;
    }
  }

  Locomotion::ePath path;
  fitter.AppendTurnRecords(path);
  ASSERT_FALSE(path.IsEmpty()) << where;
  // Where the path passes a point without a circle, its facing may turn.
  auto sharpAt = [&](const Vec2& point) {
    for (const Actor::eTurnRecord& r : records) {
      if (r.radius <= 0.0f && Distance(r.corner, point) < 1e-2) return true;
    }
    return false;
  };
  Vec2 start;
  path[0].GetSegment()->GetPoint(0.0f, start);
  EXPECT_LT(Distance(start, route[0]), 1e-2) << where;
  size_t reached = 0;
  while (reached < route.size() && Distance(start, route[reached]) < 1e-2) ++reached;
  for (int32_t i = 0; i < path.GetCount(); ++i) {
    const Trajectory::eBasic& segment = *path[i].GetSegment();
    Vec2 end;
    segment.GetPoint(1.0f, end);
    while (reached < route.size() && Distance(end, route[reached]) < 1e-2) ++reached;
    if (i + 1 == path.GetCount()) break;
    const Trajectory::eBasic& next = *path[i + 1].GetSegment();
    Vec2 nextStart;
    next.GetPoint(0.0f, nextStart);
    EXPECT_LT(Distance(end, nextStart), 1e-2) << where << " entry " << i;
    if (sharpAt(end) || segment.GetLength() < 1e-2f || next.GetLength() < 1e-2f) continue;
    Vec2 a;
    Vec2 b;
    segment.GetDirection(1.0f, a);
    next.GetDirection(0.0f, b);
    EXPECT_GT(DotProduct(a, b), 1.0f - 2e-3f) << where << " entry " << i;
  }
  // Every point is reached, in order (repeated points at once).
  EXPECT_EQ(reached, route.size()) << where;
}

class TrajectoryFitter : public PatherTests::eSearchWorld {
 protected:
  static Actor::eTrajectoryFitter Fit(const std::vector<Vec2>& route, const Vec2* start = nullptr) {
    Actor::eTrajectoryFitter fitter;
    fitter.Init(route, kSmallest, kLargest);
    if (start) fitter.SetStartDirection(*start);
    fitter.MakeRecords();
    fitter.Solve();
    return fitter;
  }
};

TEST_F(TrajectoryFitter, KnownRoutesGetTheirCircles) {
  struct eCase {
    const char* name;
    std::vector<Vec2> route;
    // The middle record's radius after solving.
    float radius;
  };
  const std::vector<eCase> cases = {
      {"a half turn is a sharp corner", {{500, 500}, {700, 500}, {520, 500}}, 0.0f},
      {"neighbours within the smallest radius", {{500, 500}, {505, 500}, {505, 505}}, 0.0f},
      {"a right angle with room", {{500, 500}, {700, 500}, {700, 700}}, kLargest},
      {"a right angle the other way", {{500, 500}, {700, 500}, {700, 300}}, kLargest},
      {"points in a line", {{500, 500}, {600, 500}, {700, 500}}, 0.0f},
  };
  for (const eCase& c : cases) {
    Actor::eTrajectoryFitter fitter;
    fitter.Init(c.route, kSmallest, kLargest);
    fitter.MakeRecords();
    fitter.Solve();
    ASSERT_EQ(fitter.GetRecords().size(), 3u) << c.name;
    EXPECT_FLOAT_EQ(fitter.GetRecords()[1].radius, c.radius) << c.name;
    ExpectFitted(fitter, c.route, c.name);
  }
}

TEST_F(TrajectoryFitter, ARightAngleWithRoomIsTwoArcsThroughTheCornerBetweenTangents) {
  const std::vector<Vec2> route = {{500, 500}, {700, 500}, {700, 700}};
  Actor::eTrajectoryFitter fitter = Fit(route);
  const Actor::eTurnRecord& corner = fitter.GetRecords()[1];
  ASSERT_EQ(corner.radiusIndex, Actor::eTrajectoryFitter::kLargestIndex);
  EXPECT_EQ(corner.side, 1);  // a left turn: counter-clockwise
  Locomotion::ePath path;
  fitter.AppendTurnRecords(path);
  // Line to the entry, arc to the corner, arc on to the exit, line to the
  // end.
  ASSERT_EQ(path.GetCount(), 4);
  const auto* in = dynamic_cast<const Trajectory::eArc*>(path[1].GetSegment());
  const auto* out = dynamic_cast<const Trajectory::eArc*>(path[2].GetSegment());
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  Vec2 at;
  in->GetPoint(1.0f, at);
  EXPECT_LT(Distance(at, route[1]), 1e-3);
  out->GetPoint(0.0f, at);
  EXPECT_LT(Distance(at, route[1]), 1e-3);
  EXPECT_GT(in->GetSweep(), 0.0f);
  EXPECT_GT(out->GetSweep(), 0.0f);
  EXPECT_EQ(path[0].GetLeg(), 0);
  EXPECT_EQ(path[1].GetLeg(), 0);
  EXPECT_EQ(path[2].GetLeg(), 1);
  EXPECT_EQ(path[3].GetLeg(), 1);
  // The reference tangent from the route's start to the circle in double:
  // the entry lies where the distance from the start squared equals the
  // distance to the centre squared less the radius squared.
  const double toCentre = Distance(route[0], corner.centre);
  EXPECT_NEAR(Distance(route[0], corner.entry),
              std::sqrt(toCentre * toCentre - static_cast<double>(kLargest) * kLargest), 1e-2);
  ExpectFitted(fitter, route, "right angle");
}

TEST_F(TrajectoryFitter, AStartDirectionGivesTheFirstPointACircleTangentToIt) {
  const std::vector<Vec2> route = {{500, 500}, {700, 600}, {900, 600}};
  const Vec2 heading(1, 0);
  Actor::eTrajectoryFitter fitter = Fit(route, &heading);
  const Actor::eTurnRecord& first = fitter.GetRecords()[0];
  EXPECT_EQ(first.side, 1);
  EXPECT_GT(first.radius, 0.0f);
  // The centre lies square to the heading, on the side of the turn.
  EXPECT_NEAR(first.centre.x, 500.0f, 1e-3f);
  EXPECT_NEAR(first.centre.y, 500.0f + first.radius, 1e-3f);
  ExpectFitted(fitter, route, "start direction");
}

TEST_F(TrajectoryFitter, ABlockedArcIsDroppedAndThePathStillReachesEveryPoint) {
  const std::vector<Vec2> route = {{500, 500}, {700, 500}, {700, 700}};
  Actor::eTrajectoryFitter fitter = Fit(route);
  const Actor::eTurnRecord before = fitter.GetRecords()[1];
  ASSERT_GT(before.radius, 0.0f);
  // An obstacle on the arc halfway between its entry and the corner, off the
  // polyline through the points.
  const double a0 = std::atan2(before.entry.y - before.centre.y, before.entry.x - before.centre.x);
  const double a1 = std::atan2(before.corner.y - before.centre.y, before.corner.x - before.centre.x);
  const double half = (a0 + a1) / 2.0;
  const Vec2 on(static_cast<float>(before.centre.x + before.radius * std::cos(half)),
                static_cast<float>(before.centre.y + before.radius * std::sin(half)));
  ASSERT_LT(on.y, 496.0f);
  AddBox(Vec2(on.x - 1.5f, on.y - 1.5f), Vec2(on.x + 1.5f, on.y + 1.5f), PatherTests::kWall);

  Pather::eUnit unit;
  unit.Init(PatherTests::kWalker);
  fitter.CheckCosts(unit);
  EXPECT_EQ(fitter.GetRecords()[1].radius, 0.0f);
  EXPECT_EQ(fitter.GetRecords()[1].radiusIndex, -1);
  ExpectFitted(fitter, route, "blocked");

  // The same route elsewhere keeps its circle.
  std::vector<Vec2> away = route;
  for (Vec2& point : away) point.x += 1000.0f;
  Actor::eTrajectoryFitter elsewhere = Fit(away);
  elsewhere.CheckCosts(unit);
  EXPECT_EQ(elsewhere.GetRecords()[1].radius, kLargest);
}

TEST_F(TrajectoryFitter, ARouteThatGivesNoSegmentGetsTheLineAnyway) {
  const std::vector<Vec2> route = {{500, 500}, {500, 500}};
  Actor::eTrajectoryFitter fitter = Fit(route);
  Locomotion::ePath path;
  fitter.AppendTurnRecords(path);
  ASSERT_EQ(path.GetCount(), 1);
  EXPECT_NE(dynamic_cast<const Trajectory::eLine*>(path[0].GetSegment()), nullptr);
  EXPECT_EQ(path[0].GetLength(), 0.0f);
  // Fewer than two points: no records, nothing appended.
  const std::vector<Vec2> single = {{500, 500}};
  Actor::eTrajectoryFitter lone = Fit(single);
  EXPECT_TRUE(lone.GetRecords().empty());
  Locomotion::ePath none;
  lone.AppendTurnRecords(none);
  EXPECT_TRUE(none.IsEmpty());
}

TEST_F(TrajectoryFitter, RandomRoutesAreFittedWithTangentsOnTheirCircles) {
  std::mt19937 generator(7177u);
  std::uniform_real_distribution<float> offset(-120.0f, 120.0f);
  std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
  std::uniform_int_distribution<int> count(2, 7);
  std::uniform_int_distribution<int> awkward(0, 7);
  int32_t circles = 0;
  int32_t counterClockwise = 0;
  for (int round = 0; round < 500; ++round) {
    std::vector<Vec2> route = {{1200, 1200}};
    const int n = count(generator);
    while (static_cast<int>(route.size()) < n) {
      const Vec2 last = route.back();
      const Vec2 before = route.size() >= 2 ? route[route.size() - 2] : Vec2(last.x - 50.0f, last.y);
      switch (awkward(generator)) {
        case 0:
          route.push_back(last);
          break;
        case 1:  // on in a line
          route.push_back(Vec2(last.x + (last.x - before.x), last.y + (last.y - before.y)));
          break;
        case 2:  // straight back
          route.push_back(Vec2(last.x - (last.x - before.x) * 0.5f, last.y - (last.y - before.y) * 0.5f));
          break;
        default:
          route.push_back(Vec2(last.x + offset(generator), last.y + offset(generator)));
          break;
      }
    }
    Actor::eTrajectoryFitter fitter;
    fitter.Init(route, kSmallest, kLargest);
    if (round % 2 == 1) {
      const float a = angle(generator);
      fitter.SetStartDirection(Vec2(std::cos(a), std::sin(a)));
    }
    fitter.MakeRecords();
    fitter.Solve();
    for (const Actor::eTurnRecord& r : fitter.GetRecords()) {
      if (r.radius > 0.0f) {
        ++circles;
        counterClockwise += r.side;
      }
    }
    ExpectFitted(fitter, route, "round " + std::to_string(round));
    if (HasFailure()) break;
  }
  // Both senses occur, and most corners keep a circle.
  EXPECT_GT(circles, 500);
  EXPECT_GT(counterClockwise, circles / 4);
  EXPECT_LT(counterClockwise, circles * 3 / 4);
}

}  // namespace

}  // namespace TrajectoryFitterTests
