// The car path builder over the pathfinding tests' world (flat ground of
// 10-unit cells whose terrain the tests paint, the walker's profile) with an
// owner whose chassis stands where the test puts it: gentle routes become one
// Hermite curve per leg, legs the unit cannot curve into get manoeuvres, a
// leg that cannot be solved ends the path, blocked manoeuvre types are not
// priced twice in a leg; and on random routes every join is continuous in
// position and facing and no curve bends tighter than the spline radius,
// measured in double from the curves' own points and tangents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "actor/actor.h"
#include "actor/services.h"
#include "chassis/car_path_builder.h"
#include "core/service.h"
#include "math/vec3.h"
#include "pather/locomotion_path.h"
#include "pather/tests/search_world.h"
#include "pather/trajectory.h"
#include "testsupport/core/raised_errors.h"

namespace CarPathBuilderTests {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kTurnRadius = 60.0f;
constexpr float kSplineRadius = 40.0f;
constexpr float kStep = 20.0f;

// What a segment is: a manoeuvre type (0 to 5) with its amount (a length, or
// the sweep's size in degrees), or a Hermite curve (type -1).
struct eKind {
  int32_t type = -1;
  double amount = 0.0;
  int32_t code = 0;
};

// The manoeuvre type of a line or an arc from its own geometry: which side
// of the facing at its start its centre lies on and which way it sweeps.
eKind Classify(const Trajectory::eBasic& segment) {
  eKind kind;
  kind.code = segment.GetDirectionCode();
  if (const auto* line = dynamic_cast<const Trajectory::eLine*>(&segment)) {
    kind.type = kind.code == Trajectory::eBasic::Back ? 1 : 0;
    kind.amount = line->GetLength();
  } else if (const auto* arc = dynamic_cast<const Trajectory::eArc*>(&segment)) {
    Vec2 start;
    Vec2 facing;
    arc->GetPoint(0.0f, start);
    arc->GetDirection(0.0f, facing);
    const double cross = static_cast<double>(facing.x) * (arc->GetCentre().y - start.y) -
                         static_cast<double>(facing.y) * (arc->GetCentre().x - start.x);
    const bool right = cross < 0.0;
    const bool ccw = arc->GetSweep() > 0.0f;
    kind.type = right ? (ccw ? 4 : 2) : (ccw ? 3 : 5);
    kind.amount = std::fabs(arc->GetSweep()) * 180.0 / kPi;
  }
  return kind;
}

// The Hermite curve's point and derivative in double, from its end points
// and tangents.
struct eHermiteRef {
  double p0x, p0y, p1x, p1y, m0x, m0y, m1x, m1y;

  explicit eHermiteRef(const Trajectory::eHermite& curve) {
    Vec2 a;
    Vec2 b;
    curve.GetPoint(0.0f, a);
    curve.GetPoint(1.0f, b);
    p0x = a.x;
    p0y = a.y;
    p1x = b.x;
    p1y = b.y;
    m0x = curve.GetStartTangent().x;
    m0y = curve.GetStartTangent().y;
    m1x = curve.GetEndTangent().x;
    m1y = curve.GetEndTangent().y;
  }
  void Point(double t, double& x, double& y) const {
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double h00 = 2 * t3 - 3 * t2 + 1;
    const double h01 = 3 * t2 - 2 * t3;
    const double h10 = t3 - 2 * t2 + t;
    const double h11 = t3 - t2;
    x = h00 * p0x + h01 * p1x + h10 * m0x + h11 * m1x;
    y = h00 * p0y + h01 * p1y + h10 * m0y + h11 * m1y;
  }
  void Derivative(double t, double& x, double& y) const {
    const double t2 = t * t;
    const double d00 = 6 * t2 - 6 * t;
    const double d01 = 6 * t - 6 * t2;
    const double d10 = 3 * t2 - 4 * t + 1;
    const double d11 = 3 * t2 - 2 * t;
    x = d00 * p0x + d01 * p1x + d10 * m0x + d11 * m1x;
    y = d00 * p0y + d01 * p1y + d10 * m0y + d11 * m1y;
  }
  // The smallest radius of the curve measured over chords of about 10 units,
  // as the bend of a car over its own length: the chord over the angle
  // between the tangents at its ends, from 2,000 samples.
  double SmallestRadius(double length) const {
    const int samples = 2000;
    const int span = std::max(1, static_cast<int>(std::lround(10.0 / std::max(length, 1e-5) * samples)));
    double smallest = 1e30;
    for (int i = 0; i + span <= samples; ++i) {
      const double ta = static_cast<double>(i) / samples;
      const double tb = static_cast<double>(i + span) / samples;
      double ax, ay, bx, by, dax, day, dbx, dby;
      Point(ta, ax, ay);
      Point(tb, bx, by);
      Derivative(ta, dax, day);
      Derivative(tb, dbx, dby);
      const double la = std::hypot(dax, day);
      const double lb = std::hypot(dbx, dby);
      if (la < 1e-9 || lb < 1e-9) continue;
      const double dot = std::clamp((dax * dbx + day * dby) / (la * lb), -1.0, 1.0);
      const double angle = std::acos(dot);
      if (angle < 1e-4) continue;
      smallest = std::min(smallest, std::hypot(bx - ax, by - ay) / angle);
    }
    return smallest;
  }
};

// The exact travel direction of a segment at an end (t 0 or 1) in double,
// turned by its direction code into the unit's facing; false when the
// segment has no direction there.
bool ExactFacing(const Trajectory::eBasic& segment, double t, double& x, double& y) {
  if (const auto* line = dynamic_cast<const Trajectory::eLine*>(&segment)) {
    x = line->GetDelta().x;
    y = line->GetDelta().y;
  } else if (const auto* arc = dynamic_cast<const Trajectory::eArc*>(&segment)) {
    const double a = static_cast<double>(arc->GetStartAngle()) + t * arc->GetSweep();
    const double s = arc->GetSweep() >= 0.0f ? 1.0 : -1.0;
    x = -std::sin(a) * s;
    y = std::cos(a) * s;
  } else if (const auto* curve = dynamic_cast<const Trajectory::eHermite*>(&segment)) {
    eHermiteRef(*curve).Derivative(t, x, y);
  } else {
    return false;
  }
  const double length = std::hypot(x, y);
  if (length < 1e-6) return false;
  x /= length;
  y /= length;
  switch (segment.GetDirectionCode()) {
    case Trajectory::eBasic::Back:
      x = -x;
      y = -y;
      break;
    case Trajectory::eBasic::Left: {
      const double ox = x;
      x = -y;
      y = ox;
      break;
    }
    case Trajectory::eBasic::Right: {
      const double ox = x;
      x = y;
      y = -ox;
      break;
    }
    default:
      break;
  }
  return true;
}

std::string Describe(const Locomotion::ePath& path) {
  std::string text;
  for (int32_t i = 0; i < path.GetCount(); ++i) {
    const eKind kind = Classify(*path[i].GetSegment());
    text += "[leg " + std::to_string(path[i].GetLeg()) + " type " + std::to_string(kind.type) + " amount " +
            std::to_string(kind.amount) + " code " + std::to_string(kind.code) + "]";
  }
  return text;
}

// Counts the builder's cost queries by what they price; with
// `curveOnlyAfter` set, every curve is refused but one priced right after a
// manoeuvre of that type and amount.
class eCountingBuilder : public Actor::eCarPathBuilder {
 public:
  std::vector<eKind> queries;
  std::optional<eKind> curveOnlyAfter;

 protected:
  bool PassesCostTest(const Trajectory::eBasic& segment) override {
    const eKind kind = Classify(segment);
    const bool refused = curveOnlyAfter && kind.type < 0 &&
                         (queries.empty() || queries.back().type != curveOnlyAfter->type ||
                          std::fabs(queries.back().amount - curveOnlyAfter->amount) > 1e-3);
    queries.push_back(kind);
    return !refused && eCarPathBuilder::PassesCostTest(segment);
  }
};

// The manoeuvres priced, as (type, amount) in order.
std::vector<std::pair<int32_t, int32_t>> Manoeuvres(const std::vector<eKind>& queries) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const eKind& query : queries) {
    if (query.type >= 0) out.emplace_back(query.type, static_cast<int32_t>(std::lround(query.amount)));
  }
  return out;
}

class CarPathBuilder : public PatherTests::eSearchWorld {
 protected:
  // The owner's chassis stands where the test says; the binding it
  // replaces (the chassis base's, once bound) comes back afterwards.
  CarPathBuilder() : boundPosition_(Actor::ChassisCalls().getPosition.Current()) {
    Actor::ChassisCalls().getPosition.Bind([this](const eResource*) { return ownerAt_; });
  }
  ~CarPathBuilder() override { Actor::ChassisCalls().getPosition.Restore(boundPosition_); }

  // The walker standing on the route's first point.
  eActor& Owner(const std::vector<Vec2>& route) {
    ownerAt_ = Vec3(route[0].x, route[0].y, 0.0f);
    return actors_.Make(PatherTests::kWalker);
  }
  // The route built from the heading.
  Locomotion::ePath Build(const std::vector<Vec2>& route, const Vec2& heading, bool forward, bool backward,
                          eCountingBuilder* counting = nullptr) {
    Locomotion::ePath path;
    eCountingBuilder local;
    eCountingBuilder& builder = counting ? *counting : local;
    builder.Init(path, route, Owner(route), heading, kTurnRadius, kSplineRadius);
    builder.Build(kStep, forward, backward);
    return path;
  }
  // Paints the cells under the box no-pass.
  static void Wall(float x0, float y0, float x1, float y1) {
    Paint(static_cast<int>(x0 / PatherTests::kCellSize), static_cast<int>(y0 / PatherTests::kCellSize),
          static_cast<int>(std::ceil(x1 / PatherTests::kCellSize)),
          static_cast<int>(std::ceil(y1 / PatherTests::kCellSize)), PatherTests::kNoPass);
  }

  const Core::tService<Vec3(const eResource*)>::eFunction* boundPosition_;
  Vec3 ownerAt_;
};

// Every join of the path continuous in position and facing, the first
// segment starting at the route's first point with the heading, every leg's
// last segment ending on its target, legs in order, no Hermite bending
// tighter than the spline radius and every arc on the turning circle.
void ExpectDrivable(const Locomotion::ePath& path, const std::vector<Vec2>& route, const Vec2& heading,
                    const std::string& label) {
  const std::string where = label + " " + Describe(path);
  double px = route[0].x;
  double py = route[0].y;
  double hx = heading.x;
  double hy = heading.y;
  int32_t leg = 0;
  for (int32_t i = 0; i < path.GetCount(); ++i) {
    const Trajectory::eBasic& segment = *path[i].GetSegment();
    Vec2 start;
    segment.GetPoint(0.0f, start);
    EXPECT_NEAR(start.x, px, 1e-2) << where << " entry " << i;
    EXPECT_NEAR(start.y, py, 1e-2) << where << " entry " << i;
    double fx;
    double fy;
    if (ExactFacing(segment, 0.0, fx, fy)) {
      EXPECT_GT(fx * hx + fy * hy, 1.0 - 1e-3) << where << " entry " << i;
    }
    EXPECT_GE(path[i].GetLeg(), leg) << where;
    leg = path[i].GetLeg();
    if (const auto* curve = dynamic_cast<const Trajectory::eHermite*>(&segment)) {
      EXPECT_GE(eHermiteRef(*curve).SmallestRadius(curve->GetLength()), kSplineRadius * 0.98) << where;
    } else if (const auto* arc = dynamic_cast<const Trajectory::eArc*>(&segment)) {
      EXPECT_FLOAT_EQ(arc->GetRadius(), kTurnRadius) << where;
    }
    Vec2 end;
    segment.GetPoint(1.0f, end);
    px = end.x;
    py = end.y;
    if (ExactFacing(segment, 1.0, fx, fy)) {
      hx = fx;
      hy = fy;
    }
    if (i + 1 == path.GetCount() || path[i + 1].GetLeg() != leg) {
      const Vec2& target = route[static_cast<size_t>(leg) + 1];
      EXPECT_NEAR(end.x, target.x, 1e-2) << where << " leg " << leg;
      EXPECT_NEAR(end.y, target.y, 1e-2) << where << " leg " << leg;
    }
  }
}

TEST_F(CarPathBuilder, AGentleRouteIsOneHermiteCurvePerLeg) {
  const std::vector<Vec2> route = {{500, 500}, {700, 520}, {900, 580}, {1100, 600}};
  const Locomotion::ePath path = Build(route, Vec2(1, 0), true, true);
  ASSERT_EQ(path.GetCount(), 3) << Describe(path);
  for (int32_t i = 0; i < 3; ++i) {
    const auto* curve = dynamic_cast<const Trajectory::eHermite*>(path[i].GetSegment());
    ASSERT_NE(curve, nullptr) << i;
    EXPECT_EQ(path[i].GetLeg(), i);
    EXPECT_EQ(curve->GetDirectionCode(), Trajectory::eBasic::Forth);
  }
  ExpectDrivable(path, route, Vec2(1, 0), "gentle");
}

TEST_F(CarPathBuilder, WithForwardForbiddenEveryLegIsDrivenInReverse) {
  // Routes behind the unit, some of which need a manoeuvre first.
  const std::vector<std::vector<Vec2>> routes = {
      {{1000, 1000}, {800, 1010}, {600, 1060}, {400, 1040}},
      {{1000, 1000}, {920, 920}},
      {{1000, 1000}, {940, 1080}},
      {{1000, 1000}, {945, 910}},
      {{1000, 1000}, {850, 990}, {700, 950}, {550, 960}},
  };
  int32_t manoeuvres = 0;
  for (const std::vector<Vec2>& route : routes) {
    const Locomotion::ePath path = Build(route, Vec2(1, 0), false, true);
    ASSERT_FALSE(path.IsEmpty()) << route[1].x << ", " << route[1].y;
    for (int32_t i = 0; i < path.GetCount(); ++i) {
      const eKind kind = Classify(*path[i].GetSegment());
      EXPECT_EQ(kind.code, Trajectory::eBasic::Back) << Describe(path);
      EXPECT_TRUE(kind.type == -1 || kind.type == 1 || kind.type == 4 || kind.type == 5) << Describe(path);
      if (kind.type >= 0) ++manoeuvres;
    }
    ExpectDrivable(path, route, Vec2(1, 0), "reverse");
  }
  EXPECT_GT(manoeuvres, 0);
}

TEST_F(CarPathBuilder, ALegTheUnitCannotCurveIntoStartsWithAManoeuvre) {
  // Targets close beside or behind a unit at (1000, 1000) facing +x: a
  // straight move back by the step, or a reverse arc of 30, 60 or 90 degrees
  // about either turning centre, then the curve to the target.
  struct eCase {
    Vec2 target;
    bool forward;
    int32_t type;
    double amount;
  };
  const eCase cases[] = {
      {{1040, 980}, true, 1, kStep}, {{1040, 1020}, true, 1, kStep}, {{920, 920}, false, 4, 30.0},
      {{940, 920}, false, 4, 60.0},  {{945, 910}, false, 4, 90.0},   {{920, 1080}, false, 5, 30.0},
      {{940, 1080}, false, 5, 60.0}, {{945, 1090}, false, 5, 90.0},
  };
  for (const eCase& c : cases) {
    const std::vector<Vec2> route = {{1000, 1000}, c.target};
    const Locomotion::ePath path = Build(route, Vec2(1, 0), c.forward, true);
    const std::string label = std::to_string(c.target.x) + ", " + std::to_string(c.target.y) + ": " + Describe(path);
    ASSERT_EQ(path.GetCount(), 2) << label;
    const eKind first = Classify(*path[0].GetSegment());
    EXPECT_EQ(first.type, c.type) << label;
    EXPECT_EQ(first.code, Trajectory::eBasic::Back) << label;
    EXPECT_NEAR(first.amount, c.amount, 1e-3) << label;
    EXPECT_NE(dynamic_cast<const Trajectory::eHermite*>(path[1].GetSegment()), nullptr) << label;
    EXPECT_EQ(path[0].GetLeg(), 0);
    EXPECT_EQ(path[1].GetLeg(), 0);
    ExpectDrivable(path, route, Vec2(1, 0), label);
  }
}

TEST_F(CarPathBuilder, ALegThatCannotBeSolvedEndsThePathWithTheEarlierLegsKept) {
  const std::vector<Vec2> route = {{500, 500}, {700, 520}, {900, 580}, {1100, 600}};
  // The third point lies in ground closed to the unit: no curve and no
  // manoeuvre reaches it either way.
  Wall(880, 560, 920, 600);
  eCountingBuilder builder;
  const Locomotion::ePath path = Build(route, Vec2(1, 0), true, true, &builder);
  ASSERT_EQ(path.GetCount(), 1) << Describe(path);
  EXPECT_EQ(path[0].GetLeg(), 0);
  ExpectDrivable(path, route, Vec2(1, 0), "ended");
  // Both directions were tried with all their manoeuvres: the direct curve
  // twice and each of the 16 manoeuvres of the order (with a curve after
  // each one that is free) twice, but never the last leg.
  const std::vector<std::pair<int32_t, int32_t>> order = {
      {0, 20}, {1, 20}, {2, 30}, {3, 30}, {4, 30}, {5, 30}, {0, 40}, {2, 60},
      {3, 60}, {1, 40}, {4, 60}, {5, 60}, {2, 90}, {3, 90}, {4, 90}, {5, 90},
  };
  std::vector<std::pair<int32_t, int32_t>> twice = order;
  twice.insert(twice.end(), order.begin(), order.end());
  EXPECT_EQ(Manoeuvres(builder.queries), twice);
}

TEST_F(CarPathBuilder, AReverseMoveOfTwoStepsIsTriedAfterTheSmallerManoeuvres) {
  // Every curve is refused but the one after backing two steps: the solver
  // prices the manoeuvres in its order up to that one and keeps it.
  const std::vector<Vec2> route = {{1000, 1000}, {1040, 980}};
  eCountingBuilder builder;
  builder.curveOnlyAfter = eKind{1, 2.0 * kStep, Trajectory::eBasic::Back};
  const Locomotion::ePath path = Build(route, Vec2(1, 0), true, true, &builder);
  ASSERT_EQ(path.GetCount(), 2) << Describe(path);
  const eKind first = Classify(*path[0].GetSegment());
  EXPECT_EQ(first.type, 1);
  EXPECT_NEAR(first.amount, 2.0 * kStep, 1e-3);
  EXPECT_NE(dynamic_cast<const Trajectory::eHermite*>(path[1].GetSegment()), nullptr);
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 20}, {1, 20}, {2, 30}, {3, 30}, {4, 30},
                                                              {5, 30}, {0, 40}, {2, 60}, {3, 60}, {1, 40}};
  EXPECT_EQ(Manoeuvres(builder.queries), expected);
  ExpectDrivable(path, route, Vec2(1, 0), "two steps");
}

TEST_F(CarPathBuilder, ABlockedManoeuvreTypeIsNotPricedAgainWithinTheLeg) {
  // Ground closed right ahead: the straight move forward is blocked at its
  // first try, and neither the move of two steps nor the reverse attempt
  // prices it again. The target to the side and behind needs many tries.
  Wall(1010, 990, 1050, 1010);
  const std::vector<Vec2> route = {{1000, 1000}, {920, 920}};
  eCountingBuilder builder;
  const Locomotion::ePath path = Build(route, Vec2(1, 0), true, true, &builder);
  int32_t byType[6] = {};
  for (const eKind& query : builder.queries) {
    if (query.type >= 0) ++byType[query.type];
  }
  EXPECT_EQ(byType[0], 1);
  EXPECT_EQ(byType[2], 1);
  EXPECT_EQ(byType[3], 1);
  EXPECT_EQ(byType[1], 2);
  // A manoeuvre whose curve fails keeps its type: the reverse arcs about
  // the right centre are priced at several angles.
  EXPECT_GE(byType[4], 2);
  ExpectDrivable(path, route, Vec2(1, 0), "blocked type");
}

TEST_F(CarPathBuilder, UnknownManoeuvreTypeIsFatal) {
  const std::vector<Vec2> route = {{500, 500}, {700, 500}};
  Locomotion::ePath path;
  Actor::eCarPathBuilder builder;
  builder.Init(path, route, Owner(route), Vec2(1, 0), kTurnRadius, kSplineRadius);
  builder.BeginLeg(1);
  EXPECT_EQ(CoreTests::FatalMessage([&] { (void)builder.Manoeuvre(6, 1.0f); }), "unknown movement type");
  EXPECT_NE(CoreTests::RaisedMessage([&] { (void)builder.Manoeuvre(6, 1.0f); }).find("ecarpathbuilder"),
            std::string::npos);
  EXPECT_TRUE(path.IsEmpty());
}

TEST_F(CarPathBuilder, ALegEndingWhereTheUnitStandsAddsNoCurve) {
  // The 90 degree reverse arc about the right centre ends on the first
  // target, and the route repeats its second point: no curve of no length
  // (which would face +x) is added, and the next leg leaves along the
  // arc's end.
  const std::vector<Vec2> route = {{1000, 1000}, {940, 940}, {700, 800}, {700, 800}, {600, 750}};
  const Locomotion::ePath path = Build(route, Vec2(1, 0), false, true);
  ASSERT_GE(path.GetCount(), 3) << Describe(path);
  const eKind arc = Classify(*path[0].GetSegment());
  EXPECT_EQ(arc.type, 4);
  EXPECT_NEAR(arc.amount, 90.0, 1e-3);
  EXPECT_EQ(path[1].GetLeg(), 1);
  EXPECT_EQ(path.Back().GetLeg(), 3);
  for (int32_t i = 0; i < path.GetCount(); ++i) {
    EXPECT_GT(path[i].GetLength(), 1.0f) << Describe(path);
    EXPECT_NE(path[i].GetLeg(), 2) << Describe(path);
  }
  ExpectDrivable(path, route, Vec2(1, 0), "on target");
}

TEST_F(CarPathBuilder, RandomRoutesAreDrivable) {
  std::mt19937 generator(20261220u);
  std::uniform_real_distribution<float> coordinate(-150.0f, 150.0f);
  std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
  std::uniform_int_distribution<int> count(3, 6);
  std::uniform_int_distribution<int> awkward(0, 5);
  int32_t legs = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<Vec2> route = {{1200, 1200}};
    const int n = count(generator);
    while (static_cast<int>(route.size()) < n) {
      const Vec2& last = route.back();
      switch (awkward(generator)) {
        case 0:  // the same point again
          route.push_back(last);
          break;
        case 1:  // on the line through the last two
          if (route.size() >= 2) {
            const Vec2& before = route[route.size() - 2];
            route.push_back(Vec2(last.x + (last.x - before.x), last.y + (last.y - before.y)));
            break;
          }
          [[fallthrough]];
        default:
          route.push_back(Vec2(last.x + coordinate(generator) * 2.0f, last.y + coordinate(generator) * 2.0f));
          break;
      }
    }
    const float a = angle(generator);
    const Vec2 heading(std::cos(a), std::sin(a));
    const int mode = round % 3;
    const Locomotion::ePath path = Build(route, heading, mode != 1, mode != 0);
    ExpectDrivable(path, route, heading, "round " + std::to_string(round));
    if (!path.IsEmpty()) legs += path.Back().GetLeg() + 1;
    if (HasFailure()) break;
  }
  // Most routes are driven a good way.
  EXPECT_GT(legs, 300);
}

}  // namespace

}  // namespace CarPathBuilderTests
