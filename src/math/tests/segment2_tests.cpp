// The distance between two 2D segments, checked against one measured in
// double from the segments' points: exact to float rounding, and the same
// whichever segment comes first, nearly parallel segments included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>

#include "math/segment2.h"
#include "math/vec2.h"

namespace Segment2Tests {

struct D2 {
  double x;
  double y;
};

// Projects p onto the line through a and b and clamps the parameter to the segment. For p (5, 4),
// a (0, 0), b (2, 0), t = 10 / 4 is clamped to 1 and the distance is hypot(3, 4) = 5. A segment of
// zero length keeps t = 0 and is measured as the point a.
double ToSegment(const D2& p, const D2& a, const D2& b) {
  const double abx = b.x - a.x;
  const double aby = b.y - a.y;
  const double q = abx * abx + aby * aby;
  const double t = q > 0 ? std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / q, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - a.x - t * abx, p.y - a.y - t * aby);
}

// Cross product of ab and ac: positive when c lies left of the line from a to b, negative on the
// right, 0 when the three are in line.
double Turn(const D2& a, const D2& b, const D2& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// The points of a Segment2 are start + direction * t for t in [0, length].
D2 End(const Segment2& s) {
  // Recomputed in double from start, direction and length instead of read from s.end, which
  // carries its own float rounding.
  return {s.start.x + static_cast<double>(s.direction.x) * s.length,
          s.start.y + static_cast<double>(s.direction.y) * s.length};
}

// Segments that do not cross are closest at an end of one of them, so four end-to-segment
// distances are enough.
double Exact(const Segment2& a, const Segment2& b) {
  const D2 a0{a.start.x, a.start.y};
  const D2 a1 = End(a);
  const D2 b0{b.start.x, b.start.y};
  const D2 b1 = End(b);
  const double o1 = Turn(a0, a1, b0);
  const double o2 = Turn(a0, a1, b1);
  const double o3 = Turn(b0, b1, a0);
  const double o4 = Turn(b0, b1, a1);
  // Strict signs accept proper crossings only. Touching or collinear segments give a product of 0
  // and fall through to the end distances, which yield 0 where they meet.
  if (o1 * o2 < 0 && o3 * o4 < 0) return 0.0;
  return std::min({ToSegment(a0, b0, b1), ToSegment(a1, b0, b1), ToSegment(b0, a0, a1), ToSegment(b1, a0, a1)});
}

Segment2 Make(float x0, float y0, float x1, float y1) {
  Segment2 s;
  s.Init(Vec2(x0, y0), Vec2(x1, y1));
  return s;
}

float Distance(const Segment2& a, const Segment2& b) { return std::sqrt(Segment2::DistanceSquared(a, b)); }

TEST(Segment2Distance, ANearlyParallelPairIsExactBothWays) {
  // The two run in opposite senses, about 0.16 degrees away from parallel.
  const Segment2 a = Make(-4.05701733f, -2.21185732f, 1.46436882f, 4.26552677f);
  const Segment2 b = Make(6.56740475f, 4.7431221f, 0.577795029f, -2.32454491f);
  const double want = Exact(a, b);
  // Pins the reference itself, so that a mistake in Exact cannot hide behind a matching result.
  EXPECT_NEAR(want, 3.584289, 1e-6);
  EXPECT_NEAR(Distance(a, b), want, 1e-5);
  EXPECT_NEAR(Distance(b, a), want, 1e-5);
  // Exact equality, not a tolerance: swapping the arguments must not change a single bit of the
  // value.
  EXPECT_EQ(Segment2::DistanceSquared(a, b), Segment2::DistanceSquared(b, a));
}

TEST(Segment2Distance, CrossingTouchingParallelAndPointSegments) {
  struct Case {
    const char* what;
    Segment2 a;
    Segment2 b;
    float want;
  };
  const Case cases[] = {
      {"crossing", Make(-1, -1, 1, 1), Make(-1, 1, 1, -1), 0.0f},
      {"an end on the other", Make(0, 0, 2, 0), Make(1, 0, 1, 3), 0.0f},
      {"parallel, overlapping", Make(0, 0, 4, 0), Make(1, 2, 3, 2), 2.0f},
      {"parallel, end to end", Make(0, 0, 4, 0), Make(7, 4, 9, 4), 5.0f},
      {"collinear, apart", Make(0, 0, 1, 0), Make(3, 0, 5, 0), 2.0f},
      {"collinear, overlapping", Make(0, 0, 3, 0), Make(2, 0, 5, 0), 0.0f},
      {"a point and a segment", Make(1, 1, 1, 1), Make(-2, -3, 4, -3), 4.0f},
      {"two points", Make(1, 1, 1, 1), Make(4, 5, 4, 5), 5.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Distance(c.a, c.b), c.want, 1e-5f) << c.what;
    EXPECT_NEAR(Distance(c.b, c.a), c.want, 1e-5f) << c.what << " (swapped)";
  }
}

// Pairs whose directions differ by less than a few degrees, down to exactly
// parallel ones, and pairs at any angle.
TEST(Segment2Distance, RandomNearlyParallelPairsAreExactAndTheSameInBothOrders) {
  // A fixed seed repeats the same pairs on every run with a given standard library.
  std::mt19937 random(2953);
  const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  int wrong = 0;
  int asymmetric = 0;
  double worst = 0.0;
  std::string first;
  for (int i = 0; i < 40000; ++i) {
    const float angle = uniform(0, 6.2831853f);
    // Of every four pairs, two are within 0.05 rad (about 2.9 degrees) of parallel, one has no
    // spread and one has any angle. The flip below goes by i % 3, so twelve consecutive pairs meet
    // every combination.
    const float spread = i % 4 == 3 ? uniform(0, 6.2831853f) : (i % 4 == 2 ? 0.0f : uniform(-0.05f, 0.05f));
    const float la = uniform(0.5f, 8);
    const float lb = uniform(0.5f, 8);
    const float ax = uniform(-5, 5);
    const float ay = uniform(-5, 5);
    const float bx = uniform(-5, 5);
    const float by = uniform(-5, 5);
    const float flip = i % 3 == 0 ? 3.1415927f : 0.0f;  // running the other way
    const Segment2 a = Make(ax, ay, ax + la * std::cos(angle), ay + la * std::sin(angle));
    const Segment2 b =
        Make(bx, by, bx + lb * std::cos(angle + spread + flip), by + lb * std::sin(angle + spread + flip));
    const double want = Exact(a, b);
    const float ab = Segment2::DistanceSquared(a, b);
    const float ba = Segment2::DistanceSquared(b, a);
    if (ab != ba) ++asymmetric;
    const double error = std::fabs(std::sqrt(ab) - want);
    worst = std::max(worst, error);
    // The increment is reached only when the error is too large, so wrong counts the failures and
    // the text is built for the first one alone.
    if (error > 1e-4 && wrong++ == 0) {
      std::ostringstream text;
      // Nine significant digits are enough to restore a float exactly, so a reported pair can be
      // pasted into a test of its own.
      text.precision(9);
      text << "pair " << i << ": (" << a.start.x << ", " << a.start.y << ")-(" << a.end.x << ", " << a.end.y
           << ") and (" << b.start.x << ", " << b.start.y << ")-(" << b.end.x << ", " << b.end.y << "): got "
           << std::sqrt(ab) << ", want " << want;
      first = text.str();
    }
  }
  EXPECT_EQ(wrong, 0) << "worst " << worst << ", first " << first;
  EXPECT_EQ(asymmetric, 0);
}

}  // namespace Segment2Tests
