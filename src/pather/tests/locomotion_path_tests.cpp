// Locomotion paths: building and copying (owned segments, clones), the
// runs and stop distances of Prepare, the cursor at and past both ends and
// at stops, the metrics, Reverse, and the ten two-point candidates checked
// against where they must end and what they must be made of.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "pather/locomotion_path.h"
#include "pather/path_metrics.h"
#include "pather/trajectory.h"
#include "pather/two_point_candidates.h"

namespace {

using Locomotion::eCursor;
using Locomotion::ePath;
using Locomotion::eTask;
using Trajectory::eBasic;

Vec2 EndOf(const ePath& path) {
  Vec2 out;
  path.Back().GetSegment()->GetPoint(1.0f, out);
  return out;
}

// An L: 30 east, then 40 north.
ePath Corner() {
  ePath path;
  path.AddLine(0, Vec2(0, 0), Vec2(30, 0));
  path.AddLine(1, Vec2(30, 0), Vec2(30, 40));
  return path;
}

TEST(LocomotionPaths, CopiesCloneEverySegmentAndMovesTakeThem) {
  ePath path = Corner();
  path.Prepare();
  const ePath copy = path;
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_NE(copy[0].GetSegment(), path[0].GetSegment()) << "a segment is never owned twice";
  EXPECT_EQ(copy[1].GetLeg(), 1);
  EXPECT_EQ(copy[0].GetFlags(), path[0].GetFlags());
  EXPECT_EQ(copy[0].GetStopDistance(), path[0].GetStopDistance());
  EXPECT_EQ(copy.GetTotalLength(), 70.0f);
  const eBasic* segment = path[1].GetSegment();
  ePath moved = std::move(path);
  EXPECT_EQ(moved[1].GetSegment(), segment);
  EXPECT_EQ(moved.GetTotalLength(), 70.0f);
  EXPECT_EQ(path.GetCount(), 0) << "the moved-from path is empty";
  EXPECT_EQ(path.GetTotalLength(), 0.0f);
  moved.AddLine(2, Vec2(30, 40), Vec2(30, 45));
  EXPECT_EQ(moved.GetTotalLength(), 75.0f);
  eTask task = std::move(moved[1]);
  EXPECT_EQ(task.GetSegment(), segment);
  EXPECT_EQ(moved[1].GetSegment(), nullptr);

  // Each entry links the next of its own path: a copy's links stay in the
  // copy, a move's go along, and an entry's link stays with its place.
  EXPECT_EQ(copy[0].GetNext(), &copy[1]);
  EXPECT_EQ(copy[1].GetNext(), nullptr);
  EXPECT_EQ(moved[0].GetNext(), &moved[1]);
  EXPECT_EQ(moved[1].GetNext(), &moved[2]);
  EXPECT_EQ(moved[2].GetNext(), nullptr);
  EXPECT_EQ(task.GetNext(), nullptr) << "an entry moved out of its path takes no link";
  moved[1] = std::move(task);
  EXPECT_EQ(moved[1].GetSegment(), segment);
  EXPECT_EQ(moved[1].GetNext(), &moved[2]);
  ePath again;
  again = std::move(moved);
  EXPECT_EQ(again[0].GetNext(), &again[1]);
  eCursor cursor;
  cursor.Init(&again);
  cursor.Advance(72.0f);
  EXPECT_EQ(cursor.GetEntry(), 2);
  EXPECT_FLOAT_EQ(cursor.GetT(), 0.4f);
}

TEST(LocomotionPaths, AddLineIfDistinctAndAddArcSkipCoincidingPoints) {
  ePath path;
  EXPECT_FALSE(path.AddLineIfDistinct(0, Vec2(1, 1), Vec2(1.000005f, 1.000005f)));
  EXPECT_FALSE(path.AddArc(0, Vec2(1, 1), Vec2(1.000005f, 1), Vec2(0, 1), 1.0f, true));
  EXPECT_EQ(path.GetCount(), 0);
  EXPECT_TRUE(path.AddLineIfDistinct(0, Vec2(1, 1), Vec2(1.0001f, 1)));
  EXPECT_TRUE(path.AddArc(2, Vec2(1, 0), Vec2(0, 1), Vec2(0, 0), 1.0f, true));
  ASSERT_EQ(path.GetCount(), 2);
  EXPECT_EQ(path[1].GetLeg(), 2);
  EXPECT_NEAR(path[1].GetLength(), std::numbers::pi_v<float> / 2, 1e-6f);
}

TEST(LocomotionPaths, PrepareStopsAtTurnsAboveTheLimitOnly) {
  struct Case {
    float turn;
    bool stop;
  };
  for (const Case c : {Case{0.006f, true}, Case{0.004f, false}, Case{-0.006f, true}, Case{0.0f, false}}) {
    ePath path;
    path.AddLine(0, Vec2(0, 0), Vec2(100, 0));
    path.AddLine(0, Vec2(100, 0), Vec2(100 + 100 * std::cos(c.turn), 100 * std::sin(c.turn)));
    path.Prepare();
    EXPECT_EQ(path[0].HasFlag(eTask::FlagStop), c.stop) << c.turn;
    EXPECT_EQ(path[1].HasFlag(eTask::FlagRunStart), c.stop) << c.turn;
    EXPECT_TRUE(path[0].HasFlag(eTask::FlagRunStart));
    EXPECT_TRUE(path[1].HasFlag(eTask::FlagStop));
    EXPECT_FLOAT_EQ(path[0].GetStopDistance(), c.stop ? 100.0f : 200.0f) << c.turn;
    EXPECT_FLOAT_EQ(path[1].GetStopDistance(), 200.0f);
  }
}

TEST(LocomotionPaths, APathThatReversesOnceHasTwoRuns) {
  // 10 and 20 forward east, then 5 and 15 reversing west.
  ePath path;
  path.AddLine(0, Vec2(0, 0), Vec2(10, 0));
  path.AddLine(0, Vec2(10, 0), Vec2(30, 0));
  path.AddLine(0, Vec2(30, 0), Vec2(25, 0)).GetSegment()->SetDirectionCode(eBasic::Back);
  path.AddLine(0, Vec2(25, 0), Vec2(10, 0)).GetSegment()->SetDirectionCode(eBasic::Back);
  path.Prepare();
  path.Prepare();  // again: the same marks
  const float stops[] = {30, 30, 50, 50};
  // Reversing keeps the unit's facing, so the change of direction is a stop
  // but not a turn: no new run-start mark.
  const bool runStarts[] = {true, false, false, false};
  const bool stopFlags[] = {false, true, false, true};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(path[i].GetStopDistance(), stops[i]) << i;
    EXPECT_EQ(path[i].HasFlag(eTask::FlagRunStart), runStarts[i]) << i;
    EXPECT_EQ(path[i].HasFlag(eTask::FlagStop), stopFlags[i]) << i;
  }
}

TEST(LocomotionPaths, CursorsStopAtBothEndsAndSeeStops) {
  ePath path = Corner();
  path.Prepare();
  eCursor cursor;
  cursor.Init(&path);
  EXPECT_EQ(cursor.GetTotal(), 70.0f);
  struct Step {
    float distance;
    int32_t entry;
    float t, travelled;
    bool atStop;
  };
  const Step steps[] = {
      {15, 0, 0.5f, 15, false},  {15, 1, 0.0f, 30, true},   {-10, 0, 2.0f / 3, 20, false}, {30, 1, 0.5f, 50, false},
      {1000, 1, 1.0f, 70, true}, {-20, 1, 0.5f, 50, false}, {-1000, 0, 0.0f, 0, false},    {0, 0, 0.0f, 0, false},
  };
  for (const Step& s : steps) {
    cursor.Advance(s.distance);
    EXPECT_EQ(cursor.GetEntry(), s.entry) << s.distance;
    EXPECT_NEAR(cursor.GetT(), s.t, 1e-6f) << s.distance;
    EXPECT_NEAR(cursor.GetTravelled(), s.travelled, 1e-4f) << s.distance;
    EXPECT_EQ(cursor.AtStop(), s.atStop) << s.distance;
  }
  Vec2 point;
  cursor.Advance(45);
  ASSERT_TRUE(cursor.GetPoint(point));
  EXPECT_FLOAT_EQ(point.x, 30.0f);
  EXPECT_FLOAT_EQ(point.y, 15.0f);
  Vec2 direction;
  ASSERT_TRUE(cursor.GetDirection(direction));
  EXPECT_FLOAT_EQ(direction.y, 1.0f);
  // A cursor on an empty path goes nowhere and has no point.
  const ePath empty;
  eCursor none;
  none.Init(&empty);
  none.Advance(10);
  EXPECT_FALSE(none.GetPoint(point));
  EXPECT_FALSE(none.AtStop());
}

TEST(LocomotionPaths, CursorsPassSegmentsWithoutLength) {
  ePath path;
  path.AddLine(0, Vec2(0, 0), Vec2(10, 0));
  path.AddLine(0, Vec2(10, 0), Vec2(10, 0));
  path.AddLine(0, Vec2(10, 0), Vec2(20, 0));
  eCursor cursor;
  cursor.Init(&path);
  cursor.Advance(15);
  EXPECT_EQ(cursor.GetEntry(), 2);
  EXPECT_FLOAT_EQ(cursor.GetTravelled(), 15.0f);
  cursor.Advance(-12);
  EXPECT_EQ(cursor.GetEntry(), 0);
  EXPECT_FLOAT_EQ(cursor.GetTravelled(), 3.0f);
}

// The cursor keeps its next entry; a path that grows at the back after the
// cursor reached its end leads it on to the new entries, over a queue block's
// end too.
TEST(LocomotionPaths, CursorsGoOnOntoEntriesAppendedAfterThem) {
  ePath path;
  path.AddLine(0, Vec2(0, 0), Vec2(10, 0));
  eCursor cursor;
  cursor.Init(&path);
  cursor.Advance(25);
  EXPECT_EQ(cursor.GetEntry(), 0);
  EXPECT_EQ(cursor.GetT(), 1.0f);
  for (int32_t i = 1; i <= 40; ++i) path.AddLine(0, Vec2(10.0f * i, 0), Vec2(10.0f * (i + 1), 0));
  cursor.Advance(15);
  EXPECT_EQ(cursor.GetEntry(), 2);
  EXPECT_FLOAT_EQ(cursor.GetT(), 0.5f);
  cursor.Advance(380);
  EXPECT_EQ(cursor.GetEntry(), 40);
  Vec2 point;
  ASSERT_TRUE(cursor.GetPoint(point));
  EXPECT_FLOAT_EQ(point.x, 405.0f);
  cursor.Advance(-400);
  EXPECT_EQ(cursor.GetEntry(), 0);
  EXPECT_FLOAT_EQ(cursor.GetT(), 0.5f);
  cursor.Advance(30);
  EXPECT_EQ(cursor.GetEntry(), 3);
  EXPECT_FLOAT_EQ(cursor.GetT(), 0.5f);
}

TEST(LocomotionPaths, MetricsCountLengthsChangesAndTurning) {
  struct Case {
    const char* name;
    std::vector<int32_t> codes;  // of the corner's two lines
    Vec2 heading;
    float forward, reverse;
    int32_t changes;
    float turning;
  };
  const float half = std::numbers::pi_v<float> / 2;
  const Case cases[] = {
      {"forward", {0, 0}, Vec2(1, 0), 70, 0, 0, half},
      {"heading north first", {0, 0}, Vec2(0, 1), 70, 0, 0, 2 * half},
      {"starting reversed", {1, 1}, Vec2(-1, 0), 0, 70, 0, half},
      {"forward then back", {0, 1}, Vec2(1, 0), 30, 40, 1, half},
      {"sideways counts forward", {2, 0}, Vec2(0, 1), 70, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ePath path = Corner();
    for (int32_t i = 0; i < 2; ++i) path[i].GetSegment()->SetDirectionCode(c.codes[static_cast<size_t>(i)]);
    const Locomotion::ePathMetrics metrics = Locomotion::Measure(path, c.heading);
    EXPECT_EQ(metrics.path, &path);
    EXPECT_FLOAT_EQ(metrics.forwardLength, c.forward) << c.name;
    EXPECT_FLOAT_EQ(metrics.reverseLength, c.reverse) << c.name;
    EXPECT_EQ(metrics.directionChanges, c.changes) << c.name;
    EXPECT_NEAR(metrics.turning, c.turning, 1e-3f) << c.name;
  }
}

TEST(LocomotionPaths, ReverseTwiceTurnsSidewaysIntoForward) {
  ePath path = Corner();
  path[0].GetSegment()->SetDirectionCode(eBasic::Left);
  path[1].GetSegment()->SetDirectionCode(eBasic::Back);
  path.Reverse();
  EXPECT_EQ(path[0].GetSegment()->GetDirectionCode(), eBasic::Back);
  EXPECT_EQ(path[1].GetSegment()->GetDirectionCode(), eBasic::Forth);
  path.Reverse();
  EXPECT_EQ(path[0].GetSegment()->GetDirectionCode(), eBasic::Forth);
  EXPECT_EQ(path[1].GetSegment()->GetDirectionCode(), eBasic::Back);
}

// --- Two-point candidates -------------------------------------------------------------------

struct eShape {
  int32_t arcs = 0;
  int32_t lines = 0;
};
eShape ShapeOf(const ePath& path) {
  eShape shape;
  for (int32_t i = 0; i < path.GetCount(); ++i) {
    if (dynamic_cast<const Trajectory::eArc*>(path[i].GetSegment())) ++shape.arcs;
    if (dynamic_cast<const Trajectory::eLine*>(path[i].GetSegment())) ++shape.lines;
  }
  return shape;
}

// The two circles touch at the start, so only the start lies inside both:
// there every candidate is a line of length 0. A target inside one circle
// gives that circle straight lines only (forward from T1, reverse from T2).
TEST(TwoPointCandidates, ATargetInsideTheCirclesGivesStraightLinesOnly) {
  struct Case {
    const char* name;
    Vec2 target;
    size_t firstStraight;  // the candidates from here on are single lines
  };
  const Case cases[] = {{"on the start", Vec2(0, 0), 0}, {"inside the left circle", Vec2(-5, 2), 6}};
  for (const Case& c : cases) {
    std::vector<ePath> candidates;
    Locomotion::BuildTwoPointCandidates(Vec2(0, 0), c.target, Vec2(0, 1), 10.0f, candidates);
    ASSERT_EQ(candidates.size(), 10u) << c.name;
    const float length = std::hypot(c.target.x, c.target.y);
    for (size_t i = 0; i < candidates.size(); ++i) {
      const ePath& path = candidates[i];
      if (i >= 2 && i < c.firstStraight) {
        EXPECT_EQ(ShapeOf(path).arcs, 1) << c.name << " " << i;
        continue;
      }
      ASSERT_EQ(path.GetCount(), 1) << c.name << " " << i;
      EXPECT_EQ(ShapeOf(path).lines, 1) << c.name << " " << i;
      EXPECT_FLOAT_EQ(path[0].GetLength(), length) << c.name << " " << i;
      // The reverse line, and the lines from T2, run in reverse.
      const bool back = i == 1 || (i >= 2 && i % 2 == 1);
      EXPECT_EQ(path[0].GetSegment()->GetDirectionCode() == eBasic::Back, back) << c.name << " " << i;
    }
  }
}

TEST(TwoPointCandidates, ATargetStraightAheadHasACostFreeForwardLine) {
  std::vector<ePath> candidates;
  Locomotion::BuildTwoPointCandidates(Vec2(5, 5), Vec2(5, 105), Vec2(0, 1), 10.0f, candidates);
  ASSERT_EQ(candidates.size(), 10u);
  const Locomotion::ePathMetrics metrics = Locomotion::Measure(candidates[0], Vec2(0, 1));
  EXPECT_FLOAT_EQ(metrics.forwardLength, 100.0f);
  EXPECT_EQ(metrics.reverseLength, 0.0f);
  EXPECT_EQ(metrics.directionChanges, 0);
  EXPECT_EQ(metrics.turning, 0.0f);
  EXPECT_EQ(candidates[1][0].GetSegment()->GetDirectionCode(), eBasic::Back);
}

TEST(TwoPointCandidates, ATargetBehindOnTheLeftTurnsLeftToTheTangent) {
  // Facing north from the origin; the target behind on the left.
  const Vec2 start(0, 0), target(-40, -30), heading(0, 1);
  const float r = 10.0f;
  std::vector<ePath> candidates;
  Locomotion::BuildTwoPointCandidates(start, target, heading, r, candidates);
  ASSERT_EQ(candidates.size(), 10u);
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Vec2 end = EndOf(candidates[i]);
    EXPECT_NEAR(end.x, target.x, 0.001f) << i;
    EXPECT_NEAR(end.y, target.y, 0.001f) << i;
  }
  // Side 1's forward arc to T1 (candidate 6): counter-clockwise about the
  // left centre, then forward on the line that touches the circle there.
  const ePath& left = candidates[6];
  ASSERT_EQ(left.GetCount(), 2);
  const auto* arc = dynamic_cast<const Trajectory::eArc*>(left[0].GetSegment());
  ASSERT_NE(arc, nullptr);
  EXPECT_GT(arc->GetSweep(), 0.0f);
  EXPECT_EQ(arc->GetDirectionCode(), eBasic::Forth);
  EXPECT_FLOAT_EQ(arc->GetCentre().x, -10.0f);
  Vec2 t1;
  arc->GetPoint(1.0f, t1);
  Vec2 along;
  arc->GetDirection(1.0f, along);
  Vec2 line;
  left[1].GetSegment()->GetDirection(0.0f, line);
  EXPECT_EQ(left[1].GetSegment()->GetDirectionCode(), eBasic::Forth);
  EXPECT_NEAR(along.x * line.x + along.y * line.y, 1.0f, 1e-4f) << "the line leaves the arc along its tangent";
  // T1 is a tangent point: the radius there is square to the way to G.
  EXPECT_NEAR((t1.x - arc->GetCentre().x) * (target.x - t1.x) + (t1.y - arc->GetCentre().y) * (target.y - t1.y), 0.0f,
              0.05f);
  // The candidate that reverses round side 1 to T2 ends with a reverse line.
  EXPECT_EQ(candidates[9].Back().GetSegment()->GetDirectionCode(), eBasic::Back);
  EXPECT_EQ(candidates[9][0].GetSegment()->GetDirectionCode(), eBasic::Back);
}

// The tangent points against a reference in double: the points of the
// circle where the line to the target touches it (the radius square to the
// way to the target), on random circles and targets, both sides.
TEST(TwoPointCandidates, TangentPointsMatchTheReferenceOnRandomCases) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
  std::uniform_real_distribution<float> radius(1.0f, 30.0f);
  int32_t outside = 0;
  for (int i = 0; i < 2000; ++i) {
    const Vec2 centre(coordinate(random), coordinate(random));
    const float r = radius(random);
    // Some targets on an axis through the centre, where one of the
    // components of the offset is 0.
    Vec2 target(coordinate(random), coordinate(random));
    if (i % 10 == 0) target.x = centre.x;
    if (i % 10 == 1) target.y = centre.y;
    const bool ccw = i % 2 == 0;
    Vec2 towards, away;
    const Vec2 start(1e6f, 1e6f);
    const double dx = double(target.x) - centre.x, dy = double(target.y) - centre.y;
    const double distance = std::hypot(dx, dy);
    const bool found = Locomotion::FindTangentPoints(centre, r, ccw, target, start, towards, away);
    if (distance < r * 0.999 || distance > r * 1.001) {
      EXPECT_EQ(found, distance > r) << i;
    }
    if (!found) {
      EXPECT_EQ(towards.x, start.x);
      continue;
    }
    if (distance < r * 1.01) continue;
    ++outside;
    for (const Vec2 t : {towards, away}) {
      const double nx = double(t.x) - centre.x, ny = double(t.y) - centre.y;
      EXPECT_NEAR(std::hypot(nx, ny), r, 2e-3 * (1 + r)) << i;
      const double square = (nx * (double(target.x) - t.x) + ny * (double(target.y) - t.y)) / (r * distance);
      EXPECT_NEAR(square, 0.0, 2e-3) << i;
    }
    // Driving on along the circle at `towards` points at the target.
    const double nx = double(towards.x) - centre.x, ny = double(towards.y) - centre.y;
    const double tx = ccw ? -ny : ny, ty = ccw ? nx : -nx;
    EXPECT_GT(tx * (double(target.x) - towards.x) + ty * (double(target.y) - towards.y), 0.0) << i;
  }
  EXPECT_GT(outside, 1000);
}

}  // namespace
