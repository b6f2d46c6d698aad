// Trajectory segments: the facing of every direction code, the degenerate
// line, parameters and nearest points of lines and arcs against a reference
// in double (exact for lines, brute force over the arc for arcs), the three
// arc constructors with sweeps at and across +-pi in both turning
// directions, and the Hermite curve's chords.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "pather/trajectory.h"

namespace {

using Trajectory::eArc;
using Trajectory::eBasic;
using Trajectory::eHermite;
using Trajectory::eLine;

// Kept in double: expected values and references should not carry the float rounding of the code
// under test.
constexpr double kPi = std::numbers::pi;

Vec2 DirectionOf(const eBasic& segment, float t) {
  Vec2 out;
  segment.GetDirection(t, out);
  return out;
}
Vec2 PointOf(const eBasic& segment, float t) {
  Vec2 out;
  segment.GetPoint(t, out);
  return out;
}

// The nearest point of a segment by brute force in double: the closed form
// of the nearest point of a line segment, or the best of many points of the
// arc (its ends among them).
double LineReference(Vec2 a, Vec2 b, Vec2 q) {
  // The cast comes before the subtraction, so the difference is formed in double and loses no
  // digits to float.
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  const double squared = dx * dx + dy * dy;
  // A line without length would divide 0 by 0; t = 0 measures from its start instead.
  double t = squared > 0 ? ((double(q.x) - a.x) * dx + (double(q.y) - a.y) * dy) / squared : 0.0;
  // Clamping t turns the nearest point of the endless line into that of the segment.
  t = std::fmin(std::fmax(t, 0.0), 1.0);
  const double nx = a.x + t * dx - q.x, ny = a.y + t * dy - q.y;
  return nx * nx + ny * ny;
}
// Takes the start angle and the signed sweep and returns a squared distance. The samples lie on
// the arc, so apart from rounding the result is never below the true one. On a full circle of
// radius 40 they are about 0.0126 apart, well within the tolerance its caller allows.
double ArcReference(double cx, double cy, double r, double a0, double sweep, Vec2 q) {
  double best = std::numeric_limits<double>::max();
  constexpr int kSamples = 20000;
  // The bound is inclusive, so both ends are sampled; they are the nearest points for many
  // queries.
  for (int i = 0; i <= kSamples; ++i) {
    const double a = a0 + sweep * i / kSamples;
    const double dx = cx + r * std::cos(a) - q.x, dy = cy + r * std::sin(a) - q.y;
    best = std::fmin(best, dx * dx + dy * dy);
  }
  return best;
}

TEST(Trajectories, LinesFaceByTheirCodeAtEveryT) {
  const eLine base(Vec2(1, 2), Vec2(4, 6));  // U = (0.6, 0.8)
  struct Case {
    int32_t code;
    Vec2 facing;
  };
  // From U = (0.6, 0.8): back negates both parts, left gives (-y, x) = (-0.8, 0.6) and right gives
  // (y, -x) = (0.8, -0.6).
  const Case cases[] = {{0, {0.6f, 0.8f}}, {1, {-0.6f, -0.8f}}, {2, {-0.8f, 0.6f}}, {3, {0.8f, -0.6f}}};
  for (const Case& c : cases) {
    eLine line = base;
    line.SetDirectionCode(c.code);
    // A straight line faces the same way throughout, so the expected value does not depend on t.
    for (const float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
      const Vec2 d = DirectionOf(line, t);
      EXPECT_NEAR(d.x, c.facing.x, 1e-6f) << "code " << c.code << " t " << t;
      EXPECT_NEAR(d.y, c.facing.y, 1e-6f) << "code " << c.code << " t " << t;
    }
  }
  EXPECT_FLOAT_EQ(base.GetLength(), 5.0f);
}

TEST(Trajectories, DegenerateLinesHaveNoLengthAndFaceAlongX) {
  // The second end is 0.001 and 0.002 away: the squared length 0.000005 is below the limit of
  // 0.00001, so it counts as degenerate although the points differ.
  for (const Vec2 to : {Vec2(3, 3), Vec2(3.001f, 3.002f)}) {
    const eLine line(Vec2(3, 3), to);
    EXPECT_EQ(line.GetLength(), 0.0f);
    EXPECT_EQ(DirectionOf(line, 0.5f).x, 1.0f);
    EXPECT_EQ(DirectionOf(line, 0.5f).y, 0.0f);
    Vec2 nearest;
    // The point lies 7 along the default unit (1, 0), past a length of 0, so Project takes the end
    // without dividing.
    EXPECT_TRUE(std::isfinite(line.Project(Vec2(10, 3), nearest)));
    EXPECT_EQ(line.ParamOf(Vec2(10, 3)), 0.0f) << "finite on a line without length";
  }
}

TEST(Trajectories, LineParameterIsTheDistanceFromTheStartOverTheLength) {
  const eLine line(Vec2(0, 0), Vec2(10, 0));
  EXPECT_FLOAT_EQ(line.ParamOf(Vec2(4, 0)), 0.4f);
  // (4, 3) is 5 from the start, which gives 5 / 10 = 0.5; a projection would give 0.4.
  EXPECT_FLOAT_EQ(line.ParamOf(Vec2(4, 3)), 0.5f) << "distance, not projection";
  // The distance is the root of 125, about 11.18, so the parameter is about 1.118: it is not
  // clamped.
  EXPECT_GT(line.ParamOf(Vec2(11, 2)), 1.0f) << "off the line beyond the end";
}

TEST(Trajectories, LineProjectionMatchesTheReferenceOnRandomCases) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
  for (int i = 0; i < 2000; ++i) {
    const Vec2 a(coordinate(random), coordinate(random));
    // Every fourth line is degenerate: its end on its start.
    const Vec2 b = i % 4 == 0 ? a : Vec2(coordinate(random), coordinate(random));
    // Every third point lies on the line's end or start.
    const Vec2 q = i % 3 == 0 ? (i % 2 ? a : b) : Vec2(coordinate(random), coordinate(random));
    const eLine line(a, b);
    Vec2 nearest;
    const float ours = line.Project(q, nearest);
    const double reference = LineReference(a, b, q);
    // Distances are compared, not their squares: squares here run to tens of thousands, where
    // float rounding alone would exceed a fixed small tolerance.
    EXPECT_NEAR(std::sqrt(ours), std::sqrt(reference), 1e-3) << i;
    const double dx = double(nearest.x) - q.x, dy = double(nearest.y) - q.y;
    // The returned value and the written point are separate results, so they are checked against
    // each other. The tolerance grows with the square for the same reason.
    EXPECT_NEAR(dx * dx + dy * dy, double(ours), 1e-2 * (1 + ours)) << "the nearest point gives the distance";
  }
}

TEST(Trajectories, ArcsTurnTheWayTheyWereBuilt) {
  const float r = 5.0f;
  const Vec2 c(10, -3);
  // The point of the test circle at an angle; each case is built from such points, so the
  // constructors must recover the angles themselves.
  const auto at = [&](float angle) { return Vec2(c.x + r * std::cos(angle), c.y + r * std::sin(angle)); };
  using eTurn = eArc::eTurn;
  struct Case {
    const char* name;
    eArc arc;
    double sweep;
  };
  // Angles come back from atan2 with a cut at +-pi, and the cases straddle it. Counter-clockwise
  // from 3.0 to -3.0 the sweep is -6 + 2 pi, about 0.283. The short way from -1.5 to 1.65 is 3.15,
  // just over pi, so it flips to about -3.133, while exactly pi keeps its sign. Coinciding ends
  // give 0, not a full circle.
  const Case cases[] = {
      {"clockwise 0.1 to 0.2", eArc(at(0.1f), at(0.2f), c, r, eTurn::Clockwise), 0.1 - 2 * kPi},
      {"counter-clockwise 0.1 to 0.2", eArc(at(0.1f), at(0.2f), c, r, eTurn::CounterClockwise), 0.1},
      {"counter-clockwise 0.2 to 0.1", eArc(at(0.2f), at(0.1f), c, r, eTurn::CounterClockwise), 2 * kPi - 0.1},
      {"clockwise across the cut", eArc(at(3.0f), at(-3.0f), c, r, eTurn::Clockwise), -6.0},
      {"counter-clockwise across the cut", eArc(at(3.0f), at(-3.0f), c, r, eTurn::CounterClockwise), 2 * kPi - 6.0},
      {"coinciding ends", eArc(at(1.0f), at(1.0f), c, r, eTurn::CounterClockwise), 0.0},
      {"given sweep", eArc(at(1.0f), c, r, -2.5f), -2.5},
      // The short way round, as railway pieces make their arcs.
      {"short way", eArc(at(0.5f), at(2.0f), c, r), 1.5},
      {"short way across the cut", eArc(at(3.0f), at(-3.0f), c, r), 2 * kPi - 6.0},
      {"short way back across the cut", eArc(at(-3.0f), at(3.0f), c, r), 6.0 - 2 * kPi},
      {"short way at +pi", eArc(Vec2(c.x + r, c.y), Vec2(c.x - r, c.y), c, r), kPi},
      {"short way just past pi", eArc(at(-1.5f), at(1.65f), c, r), 3.15 - 2 * kPi},
  };
  for (const Case& k : cases) {
    // The tolerance is relative to the sweep, with a floor for the case whose sweep is 0.
    EXPECT_NEAR(k.arc.GetSweep(), k.sweep, 2e-6 * (1 + std::fabs(k.sweep))) << k.name;
    EXPECT_NEAR(k.arc.GetLength(), r * std::fabs(k.sweep), 2e-5 * (1 + r * std::fabs(k.sweep))) << k.name;
    EXPECT_LE(std::fabs(k.arc.GetSweep()), 2 * kPi + 1e-6) << k.name;
    // The tangent follows the turn: counter-clockwise when the sweep is
    // positive.
    const Vec2 p = PointOf(k.arc, 0.5f);
    const Vec2 d = DirectionOf(k.arc, 0.5f);
    // The cross product of the radius vector and the facing is positive when the facing runs
    // counter-clockwise about the centre. It equals the tangent of travel because the direction
    // code is still forth.
    const float cross = (p.x - c.x) * d.y - (p.y - c.y) * d.x;
    // An arc without sweep still faces somewhere but has no turn, so the sign test would fail on
    // it.
    if (k.sweep != 0.0) {
      EXPECT_EQ(cross > 0, k.sweep > 0) << k.name;
    }
  }
}

TEST(Trajectories, ArcParametersClampToTheEnds) {
  const Vec2 c(0, 0);
  // Both signs are run because the clamp's bounds change places when the sweep is negative.
  for (const float sweep : {1.0f, -1.0f}) {
    const eArc arc(Vec2(10, 0), c, 10.0f, sweep);
    const float beyond = sweep * 1.3f;
    const float before = -sweep * 0.2f;
    // These points lie at radius 1 and the one below at radius 20, on an arc of radius 10: only
    // the angle counts. 1.3 is past a sweep of 1 and gives 1; 0.2 before the start gives 0.
    EXPECT_FLOAT_EQ(arc.ParamOf(Vec2(std::cos(beyond), std::sin(beyond))), 1.0f) << sweep;
    EXPECT_FLOAT_EQ(arc.ParamOf(Vec2(std::cos(before), std::sin(before))), 0.0f) << sweep;
    const float inside = sweep * 0.25f;
    EXPECT_NEAR(arc.ParamOf(Vec2(20 * std::cos(inside), 20 * std::sin(inside))), 0.25f, 1e-6f) << sweep;
  }
}

TEST(Trajectories, ArcProjectionMatchesTheReferenceOnRandomCases) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
  std::uniform_real_distribution<float> radius(0.5f, 40.0f);
  std::uniform_real_distribution<float> sweep(-2 * float(kPi), 2 * float(kPi));
  for (int i = 0; i < 400; ++i) {
    const Vec2 c(coordinate(random), coordinate(random));
    const float r = radius(random);
    // Angles of i radians wind round the circle many times, so starts are spread over it without
    // another draw.
    const Vec2 start(c.x + r * std::cos(float(i)), c.y + r * std::sin(float(i)));
    // Sweeps at and beyond +-pi among them.
    const float w = i % 5 == 0 ? (i % 2 ? float(kPi) : -float(kPi)) : sweep(random);
    const eArc arc(start, c, r, w);
    // Points off the arc, on its centre, and on its ends.
    const Vec2 q = i % 7 == 0 ? c : i % 7 == 1 ? PointOf(arc, 1.0f) : Vec2(coordinate(random), coordinate(random));
    Vec2 nearest;
    const float ours = arc.Project(q, nearest);
    // The start angle is found again in double from the float start point that the arc was given,
    // so both describe the same arc.
    const double reference = ArcReference(c.x, c.y, r, std::atan2(double(start.y) - c.y, double(start.x) - c.x), w, q);
    // The allowance grows with the radius, as do the gaps between the reference's samples. With
    // the query on the centre all arc points are equally near, so only the distance can be
    // compared.
    EXPECT_NEAR(std::sqrt(ours), std::sqrt(reference), 2e-3 * (1 + r)) << i << " sweep " << w;
    // The nearest point lies on the arc's circle.
    EXPECT_NEAR(std::hypot(nearest.x - c.x, nearest.y - c.y), r, 1e-3f * (1 + r)) << i;
  }
}

TEST(Trajectories, ThreePointArcsTakeTheShortWay) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> angle(-float(kPi), float(kPi));
  for (int i = 0; i < 500; ++i) {
    // Both angles are free in [-pi, pi], so their difference can reach nearly 2 pi and often needs
    // a whole turn added or taken.
    const float a = angle(random), b = angle(random);
    const eArc arc(Vec2(20 * std::cos(a), 20 * std::sin(a)), Vec2(20 * std::cos(b), 20 * std::sin(b)), Vec2(0, 0),
                   20.0f);
    EXPECT_LE(std::fabs(arc.GetSweep()), float(kPi) + 1e-6f) << a << " " << b;
    // Changing the sweep by a turn must not move the end: from 3 to -3 the raw -6 becomes about
    // 0.283 and still arrives at -3.
    const Vec2 end = PointOf(arc, 1.0f);
    EXPECT_NEAR(end.x, 20 * std::cos(b), 1e-3f);
    EXPECT_NEAR(end.y, 20 * std::sin(b), 1e-3f);
  }
}

TEST(Trajectories, HermiteLengthIsItsChordsAndItKnowsNoNearestPoint) {
  const eHermite curve(Vec2(-10, 0), Vec2(0, 0), Vec2(10, 5), Vec2(20, 5), 0.2f, -0.3f);
  double chords = 0;
  // The same 32 steps as the constructor takes, summed in double. Another step count would give
  // another length, since chords cut the curve.
  for (int i = 0; i < eHermite::kChords; ++i) {
    const Vec2 a = PointOf(curve, float(i) / eHermite::kChords);
    const Vec2 b = PointOf(curve, float(i + 1) / eHermite::kChords);
    chords += std::hypot(double(b.x) - a.x, double(b.y) - a.y);
  }
  EXPECT_NEAR(curve.GetLength(), chords, 1e-4);
  // At t = 0 and t = 1 the weights are exactly 1 for one end and 0 for the rest, so equality holds
  // without a tolerance.
  EXPECT_EQ(PointOf(curve, 0).x, 0.0f);
  EXPECT_EQ(PointOf(curve, 1).y, 5.0f);
  Vec2 nearest(7, 7);
  EXPECT_EQ(curve.Project(Vec2(1, 1), nearest), 1e38f);
  EXPECT_EQ(nearest.x, 7.0f) << "nothing written";
  EXPECT_EQ(curve.ParamOf(Vec2(1, 1)), 0.0f);
  // Its facing: along the chord through t, turned by the code.
  eHermite sideways = curve;
  sideways.SetDirectionCode(eBasic::Left);
  const Vec2 d = DirectionOf(curve, 0.5f);
  const Vec2 s = DirectionOf(sideways, 0.5f);
  EXPECT_NEAR(std::hypot(d.x, d.y), 1.0f, 1e-5f);
  // Left turns (x, y) into (-y, x), at the same length.
  EXPECT_FLOAT_EQ(s.x, -d.y);
  EXPECT_FLOAT_EQ(s.y, d.x);
  // A curve whose ends and neighbours all coincide has a tangent of 0 and
  // faces (1, 0).
  const eHermite point(Vec2(1, 1), Vec2(1, 1), Vec2(1, 1), Vec2(1, 1), 0, 0);
  // Exact, since t = i / 32 and its powers fit a float without rounding: the two end weights add
  // to exactly 1 and each chord is exactly 0.
  EXPECT_EQ(point.GetLength(), 0.0f);
  EXPECT_EQ(DirectionOf(point, 0.5f).x, 1.0f);
}

TEST(Trajectories, ClonesKeepTheirClassAndValues) {
  eArc arc(Vec2(10, 0), Vec2(0, 0), 10.0f, 1.0f);
  arc.SetDirectionCode(eBasic::Back);
  arc.SetMotion(3);
  const std::unique_ptr<eBasic> copy = arc.Clone();
  // An assertion, because the lines below use the copy. A class without its own Clone would come
  // back as the bare base and fail here.
  ASSERT_NE(dynamic_cast<eArc*>(copy.get()), nullptr);
  EXPECT_EQ(copy->GetDirectionCode(), eBasic::Back);
  EXPECT_EQ(copy->GetMotion(), 3);
  EXPECT_EQ(PointOf(*copy, 0.7f).x, PointOf(arc, 0.7f).x);
  // The clone owns its values and outlives the temporary line it was taken from.
  const std::unique_ptr<eBasic> line = eLine(Vec2(0, 0), Vec2(1, 1)).Clone();
  EXPECT_NE(dynamic_cast<eLine*>(line.get()), nullptr);
  const std::unique_ptr<eBasic> curve = eHermite(Vec2(), Vec2(), Vec2(1, 0), Vec2(2, 0), 0, 0).Clone();
  EXPECT_NE(dynamic_cast<eHermite*>(curve.get()), nullptr);
}

// Sample gives what GetPoint and GetDirection give, to the bit, for every
// class and code.
TEST(Trajectories, SampleIsPointAndDirectionAtOnce) {
  const eLine line(Vec2(1, 2), Vec2(-4, 9));
  const eArc arc(Vec2(10, 0), Vec2(0, 0), 10.0f, -2.0f);
  const eHermite curve(Vec2(-10, 0), Vec2(0, 0), Vec2(10, 5), Vec2(20, 5), 0, 0);
  for (const eBasic* segment :
       {static_cast<const eBasic*>(&line), static_cast<const eBasic*>(&arc), static_cast<const eBasic*>(&curve)}) {
    for (int32_t code = 0; code < 4; ++code) {
      // The segment is const, so the code is set on a clone.
      std::unique_ptr<eBasic> copy = segment->Clone();
      copy->SetDirectionCode(code);
      for (const float t : {0.0f, 0.3f, 1.0f}) {
        Vec2 point, direction;
        copy->Sample(t, point, direction);
        // No tolerance: the Sample overrides must keep the same arithmetic as GetPoint and
        // GetDirection.
        EXPECT_EQ(point.x, PointOf(*copy, t).x);
        EXPECT_EQ(point.y, PointOf(*copy, t).y);
        EXPECT_EQ(direction.x, DirectionOf(*copy, t).x);
        EXPECT_EQ(direction.y, DirectionOf(*copy, t).y);
      }
    }
  }
}

}  // namespace
