// Degenerate shapes (zero radius, zero-length segments, point and flat boxes,
// upright capsules and lozenges seen from above) are valid bounding objects
// in the game's files: against every area kind they meet and measure as the points
// and segments they are. Checked against the double-precision reference of
// area_reference.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "area_reference.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_object_loading.h"
#include "geometry/bounding_volume.h"
#include "geometry/polygon2.h"
#include "io/sdl_reader.h"
#include "testsupport/io/text_data.h"

namespace DegenerateAreaTests {

namespace Ref = GeometryTest::Reference;

// Decisions closer than this to touching are not judged.
constexpr double kMargin = 1e-4;

bool Meet(const eBoundingObject& a, const eBoundingObject& b) {
  return eBoundingObject::Intersect(a.GetType(), a, b.GetType(), b);
}

bool IsVolume(const eBoundingObject& o) { return (o.GetType() >> 4) == 2; }

// The area that stands for an object in a distance: volumes as their
// outlines on the map plane.
struct AsArea {
  explicit AsArea(const eBoundingObject& o) {
    switch (o.GetType()) {
      case eBoundingObject::kSphere3:
        circle.SetFromSphere(static_cast<const eBoundingSphere3&>(o));
        area = &circle;
        break;
      case eBoundingObject::kCapsule3:
        capsule.SetFromCapsule3(static_cast<const eBoundingCapsule3&>(o));
        area = &capsule;
        break;
      case eBoundingObject::kLozenge3:
        polygon.SetFromLozenge3(static_cast<const eBoundingLozenge3&>(o));
        area = &polygon;
        break;
      default:
        area = static_cast<const eBoundingArea*>(&o);
    }
  }
  eBoundingCircle2 circle;
  eBoundingCapsule2 capsule;
  eBoundingPolygon2 polygon;
  const eBoundingArea* area = nullptr;
};

bool HasDistance(const eBoundingArea& a) {
  return a.GetType() != eBoundingObject::kBox2 && a.GetType() != eBoundingObject::kCompoundArea;
}

std::unique_ptr<eBoundingObject> Loaded(const std::string& text) {
  IoTests::eTextReader reader(text);
  reader->Next();
  return LoadBoundingObject(*reader);
}

// Checks one pair both ways against the reference; returns a description of
// what went wrong, or nothing.
std::string Check(const eBoundingObject& a, const eBoundingObject& b) {
  std::ostringstream out;
  const double gap = Ref::GapBetween(a, b);
  const bool ab = Meet(a, b);
  const bool ba = IsVolume(a) && IsVolume(b) ? ab : Meet(b, a);
  if (gap <= -kMargin && !(ab && ba)) out << "reported apart at gap " << gap << "; ";
  if (gap >= kMargin && (ab || ba)) out << "reported meeting at gap " << gap << "; ";
  const AsArea pa(a);
  const AsArea pb(b);
  if (HasDistance(*pa.area) && HasDistance(*pb.area)) {
    const Ref::Shape sa = Ref::ShapeOf(a);
    const Ref::Shape sb = Ref::ShapeOf(b);
    const double core = Ref::CoreDistance(sa.points, sb.points);
    for (const float got : {eBoundingArea::Distance(*pa.area, *pb.area), eBoundingArea::Distance(*pb.area, *pa.area)}) {
      if (core > kMargin) {
        if (std::fabs(got - gap) > kMargin * (1.0 + std::fabs(gap)))
          out << "distance " << got << " for " << gap << "; ";
      } else if (got > gap + kMargin) {
        out << "distance " << got << " for overlapping cores (gap " << gap << "); ";
      }
    }
  }
  return out.str();
}

// The areas the degenerate shapes are placed around, one of each kind, and
// degenerate ones too.
std::vector<std::unique_ptr<eBoundingObject>> Others() {
  std::vector<std::unique_ptr<eBoundingObject>> out;
  out.push_back(std::make_unique<eBoundingBox2>(Vec2(-1, -1), Vec2(1, 1)));
  out.push_back(std::make_unique<eBoundingCircle2>(Vec2(0.2f, -0.1f), 1.0f));
  out.push_back(std::make_unique<eBoundingCapsule2>(Vec2(-1, -0.5f), Vec2(1, 0.7f), 0.4f));
  out.push_back(std::make_unique<eBoundingObb2>(Vec2(0, 0), Vec2(0.6f, 0.8f), 1.2f, 0.5f));
  {
    auto square = std::make_unique<eBoundingPolygon2>();
    const Vec2 points[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    square->outline.Init(points, Vec2(0, 0));
    out.push_back(std::move(square));
  }
  {
    auto pentagon = std::make_unique<eBoundingPolygon2>();
    const Vec2 points[5] = {{0, -1.2f}, {1.1f, -0.3f}, {0.7f, 1}, {-0.7f, 1}, {-1.1f, -0.3f}};
    pentagon->outline.Init(points, Vec2(0, 0));
    pentagon->radius = 0.25f;
    out.push_back(std::move(pentagon));
  }
  {
    auto compound = std::make_unique<eCompoundArea>();
    compound->AddMember(std::make_unique<eBoundingCircle2>(Vec2(-0.5f, 0), 0.6f));
    compound->AddMember(std::make_unique<eBoundingBox2>(Vec2(0, -0.3f), Vec2(1.2f, 0.4f)));
    out.push_back(std::move(compound));
  }
  // Degenerate ones: a point circle, a zero-length capsule, a point box, a
  // flat box, a flat oriented box.
  out.push_back(std::make_unique<eBoundingCircle2>(Vec2(0.1f, 0.2f), 0.0f));
  out.push_back(std::make_unique<eBoundingCapsule2>(Vec2(0.3f, -0.2f), Vec2(0.3f, -0.2f), 0.7f));
  out.push_back(std::make_unique<eBoundingBox2>(Vec2(0.4f, 0.1f), Vec2(0.4f, 0.1f)));
  out.push_back(std::make_unique<eBoundingBox2>(Vec2(-1, 0.25f), Vec2(1, 0.25f)));
  out.push_back(std::make_unique<eBoundingObb2>(Vec2(0, 0.1f), Vec2(0.8f, -0.6f), 1.0f, 0.0f));
  return out;
}

// A degenerate shape placed with its middle at p.
using Placer = std::function<std::unique_ptr<eBoundingObject>(const Vec2& p, std::mt19937& random)>;

struct Mover {
  const char* what;
  Placer place;
};

std::vector<Mover> Movers() {
  std::vector<Mover> out;
  out.push_back({"zero-length capsule r 0.5",
                 [](const Vec2& p, std::mt19937&) { return std::make_unique<eBoundingCapsule2>(p, p, 0.5f); }});
  out.push_back({"zero-length capsule r 0",
                 [](const Vec2& p, std::mt19937&) { return std::make_unique<eBoundingCapsule2>(p, p, 0.0f); }});
  out.push_back({"upright capsule volume", [](const Vec2& p, std::mt19937&) {
                   return std::make_unique<eBoundingCapsule3>(0.4f, Vec3(p.x, p.y, 0.4f), Vec3(p.x, p.y, 1.6f));
                 }});
  out.push_back({"nearly upright capsule volume", [](const Vec2& p, std::mt19937& random) {
                   const float lean = std::uniform_real_distribution<float>(1e-6f, 3e-4f)(random);
                   return std::make_unique<eBoundingCapsule3>(0.3f, Vec3(p.x, p.y, 0.0f), Vec3(p.x + lean, p.y, 1.8f));
                 }});
  out.push_back({"point box", [](const Vec2& p, std::mt19937&) { return std::make_unique<eBoundingBox2>(p, p); }});
  out.push_back({"flat box", [](const Vec2& p, std::mt19937&) {
                   return std::make_unique<eBoundingBox2>(Vec2(p.x, p.y - 0.6f), Vec2(p.x, p.y + 0.6f));
                 }});
  out.push_back({"point oriented box", [](const Vec2& p, std::mt19937&) {
                   return std::make_unique<eBoundingObb2>(p, Vec2(0.6f, 0.8f), 0.0f, 0.0f);
                 }});
  out.push_back({"point polygon r 0.3", [](const Vec2& p, std::mt19937&) {
                   auto polygon = std::make_unique<eBoundingPolygon2>();
                   const Vec2 points[3] = {p, p, p};
                   polygon->outline.Init(points, p);
                   polygon->radius = 0.3f;
                   return polygon;
                 }});
  // Upright lozenge walls: seen from above a segment, once with two pairs
  // of corners that coincide, once with four corners along one line.
  for (const char* text : {"Lozenge3 {Length 1.5} {Width 1.2} {Theta 90} {Psi 30} {Radius 0.2}",
                           "Lozenge3 {Length 1.5} {Width 1.2} {Theta 90} {Radius 0}",
                           "Lozenge3 {Length 0.8} {Width 1.1} {Theta 90} {Psi 45} {Radius 0.1}"}) {
    std::shared_ptr<eBoundingObject> model = Loaded(text);
    out.push_back({text, [model](const Vec2& p, std::mt19937&) {
                     std::unique_ptr<eBoundingObject> copy = model->Clone();
                     copy->SetCenter(Vec3(p.x, p.y, 1.0f));
                     return copy;
                   }});
  }
  return out;
}

TEST(DegenerateAreas, PointLikeShapesMeetAndMeasureEveryAreaKindAsTheReferenceSays) {
  std::mt19937 random(29);
  std::uniform_real_distribution<float> at(-2.6f, 2.6f);
  const auto others = Others();
  for (const Mover& mover : Movers()) {
    int wrong = 0;
    int meeting = 0;
    int apart = 0;
    std::string first;
    for (const auto& other : others) {
      for (int i = 0; i < 600; ++i) {
        const Vec2 p(at(random), at(random));
        const auto shape = mover.place(p, random);
        const std::string problem = Check(*shape, *other);
        const double gap = Ref::GapBetween(*shape, *other);
        (gap < 0 ? meeting : apart) += 1;
        if (!problem.empty()) {
          if (wrong++ == 0) {
            first = "at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") against type " +
                    std::to_string(other->GetType()) + ": " + problem;
          }
        }
      }
    }
    EXPECT_EQ(wrong, 0) << mover.what << ", first " << first;
    EXPECT_GT(meeting, 200) << mover.what;
    EXPECT_GT(apart, 200) << mover.what;
  }
}

TEST(DegenerateAreas, ZeroLengthUprightAndNearlyCoincidentShapesMeasureRight) {
  // The loader's own zero-length capsule against the square (7, 7)-(8, 8):
  // 2 from the point (1, 1) is far from the square.
  const auto capsule = Loaded("Capsule2 {Origin 1 1} {Destination 1 1} {Radius 2}");
  eBoundingPolygon2 far;
  const Vec2 farSquare[4] = {{7, 7}, {8, 7}, {8, 8}, {7, 8}};
  far.outline.Init(farSquare, Vec2(7.5f, 7.5f));
  EXPECT_FALSE(Meet(*capsule, far));
  EXPECT_FALSE(Meet(far, *capsule));
  const auto& area = static_cast<const eBoundingArea&>(*capsule);
  EXPECT_NEAR(eBoundingArea::Distance(area, far), std::sqrt(72.0f) - 2.0f, 1e-4f);
  EXPECT_NEAR(eBoundingArea::Distance(far, area), std::sqrt(72.0f) - 2.0f, 1e-4f);

  eBoundingPolygon2 square;
  const Vec2 unit[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  square.outline.Init(unit, Vec2(0, 0));
  // A standing entity inside the square, and a point box inside it.
  const eBoundingCapsule3 standing(0.3f, Vec3(0.2f, 0.1f, 0.3f), Vec3(0.2f, 0.1f, 1.5f));
  EXPECT_TRUE(Meet(standing, square));
  EXPECT_TRUE(Meet(square, standing));
  const eBoundingBox2 point(Vec2(0.2f, -0.3f), Vec2(0.2f, -0.3f));
  EXPECT_TRUE(Meet(point, square));
  EXPECT_TRUE(Meet(square, point));
  const eBoundingBox2 pointOutside(Vec2(1.2f, -0.3f), Vec2(1.2f, -0.3f));
  EXPECT_FALSE(Meet(pointOutside, square));

  // Corners 0.0028 apart: the short edge keeps its own direction.
  eBoundingPolygon2 notched;
  const Vec2 corners[5] = {{-1, -1}, {1, -1}, {1, 1}, {0.9972f, 1}, {-1, 1}};
  notched.outline.Init(corners, Vec2(0, 0));
  const eBoundingCircle2 above(Vec2(0.9986f, 3), 0.5f);
  EXPECT_NEAR(eBoundingArea::Distance(notched, above), 1.5f, 1e-4f);
  const eBoundingCircle2 beside(Vec2(3, 1), 0.5f);
  EXPECT_NEAR(eBoundingArea::Distance(notched, beside), 1.5f, 1e-4f);
}

// Random convex polygons, some with corners that coincide or nearly do, and
// some reduced to two points or one: the polygon distance against the exact
// one.
struct RandomPolygons {
  std::mt19937 random{6110};
  float offset = 0.0f;  // added to every coordinate
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }

  std::vector<Vec2> Points() {
    const int n = Int(1, 7);
    const float cx = offset + Uniform(-3, 3);
    const float cy = offset + Uniform(-3, 3);
    const float rx = Uniform(0.2f, 2.5f);
    const float ry = Int(0, 5) == 0 ? 0.0f : Uniform(0.2f, 2.5f);  // some flat
    const float turn = Uniform(0, 6.2831853f);
    std::vector<float> angles;
    for (int i = 0; i < n; ++i) angles.push_back(Uniform(0, 6.2831853f));
    std::sort(angles.begin(), angles.end());
    // Corners doubled at a small distance along the outline (or not at all).
    static constexpr float kGaps[] = {0.0f, 1e-7f, 1e-6f, 1e-5f, 1e-4f, 0.0028f, 0.01f};
    std::vector<float> all;
    for (const float a : angles) {
      all.push_back(a);
      if (Int(0, 3) == 0) all.push_back(a + kGaps[Int(0, 6)] / std::max(rx, 0.2f));
    }
    std::sort(all.begin(), all.end());
    std::vector<Vec2> points;
    for (const float a : all) {
      const float x = rx * std::cos(a);
      const float y = ry * std::sin(a);
      points.emplace_back(cx + x * std::cos(turn) - y * std::sin(turn), cy + x * std::sin(turn) + y * std::cos(turn));
    }
    // A flat polygon is a segment traced there and back: keep its hull.
    if (ry == 0.0f) {
      std::vector<Ref::P2> p;
      for (const Vec2& v : points) p.push_back({v.x, v.y});
      const std::vector<Ref::P2> hull = Ref::Hull(p);
      points.clear();
      for (const Ref::P2& h : hull) points.emplace_back(static_cast<float>(h.x), static_cast<float>(h.y));
    }
    return points;
  }
};

// True when the float points still run counter-clockwise once round without
// a reflex corner (beyond what rounding leaves): the polygons the walk is for.
bool Convex(const std::vector<Vec2>& points) {
  const size_t n = points.size();
  if (n < 3) return true;
  double winding = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const Ref::P2 a{points[i].x, points[i].y};
    const Ref::P2 b{points[(i + 1) % n].x, points[(i + 1) % n].y};
    const Ref::P2 c{points[(i + 2) % n].x, points[(i + 2) % n].y};
    if (Ref::Turn(a, b, c) < -1e-9) return false;
    const Ref::P2 u = Ref::Minus(b, a);
    const Ref::P2 v = Ref::Minus(c, b);
    winding += std::atan2(Ref::Cross(u, v), Ref::Dot(u, v));
  }
  return std::fabs(winding - 2 * 3.14159265358979) < 1e-3;
}

// Near the origin and far out on the map, where a float has fewer digits
// after the point.
TEST(DegenerateAreas, PolygonDistancesMatchTheExactOnesWithCoincidentAndNearlyCoincidentCorners) {
  for (const float offset : {0.0f, 1000.0f}) {
    RandomPolygons make;
    make.offset = offset;
    // Rounding grows with the coordinates.
    const double margin = kMargin * std::max(1.0f, offset / 10);
    int separated = 0;
    int overlapping = 0;
    int wrong = 0;
    std::string first;
    for (int i = 0; i < 20000; ++i) {
      const std::vector<Vec2> pa = make.Points();
      const std::vector<Vec2> pb = make.Points();
      if (!Convex(pa) || !Convex(pb)) continue;
      ePolygon2 a;
      a.Init(pa, pa[0]);
      ePolygon2 b;
      b.Init(pb, pb[0]);
      std::vector<Ref::P2> ra;
      std::vector<Ref::P2> rb;
      for (const Vec2& v : pa) ra.push_back({v.x, v.y});
      for (const Vec2& v : pb) rb.push_back({v.x, v.y});
      const double want = Ref::CoreDistance(ra, rb);
      for (int order = 0; order < 2; ++order) {
        Vec2 onA;
        Vec2 onB;
        const float got = order == 0 ? ePolygon2::Distance(a, b, onA, onB) : ePolygon2::Distance(b, a, onB, onA);
        bool bad = false;
        if (want > margin) {
          bad = std::fabs(got - want) > margin;
          Vec2 gap;
          onB.Minus(gap, onA);
          bad = bad || std::fabs(std::sqrt(gap.LengthSquared()) - want) > margin;
        } else if (want == 0.0) {
          bad = got > margin;
        }
        if (bad && wrong++ == 0) {
          std::ostringstream text;
          text << "pair " << i << " order " << order << ": got " << got << ", want " << want;
          first = text.str();
        }
      }
      (want > margin ? separated : overlapping) += 1;
      // A point against one of them as well.
      const Vec2 p(offset + make.Uniform(-7, 7), offset + make.Uniform(-7, 7));
      Vec2 closest;
      Vec2 echoed;
      const float got = ePolygon2::PointDistance(a, p, closest, echoed);
      const double wantPoint = Ref::CoreDistance(ra, {{p.x, p.y}});
      if ((wantPoint > margin && std::fabs(got - wantPoint) > margin) || (wantPoint == 0.0 && got > margin)) {
        if (wrong++ == 0) {
          std::ostringstream text;
          text.precision(9);
          text << "point " << i << " (" << p.x << ", " << p.y << "): got " << got << ", want " << wantPoint;
          first = text.str();
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "offset " << offset << ", first " << first;
    EXPECT_GT(separated, 5000) << "offset " << offset;
    EXPECT_GT(overlapping, 500) << "offset " << offset;
  }
}

// Random spheres, capsules and lozenges in any attitude (upright and nearly
// upright ones often) against random areas of every kind.
TEST(DegenerateAreas, VolumesMeetAreasAsTheirOutlinesOnTheMapPlaneDo) {
  std::mt19937 random(6103);
  const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  // A unit direction: upright, nearly upright or anywhere.
  const auto direction = [&]() {
    switch (pick(3)) {
      case 0:
        return Vec3(0, 0, 1);
      case 1: {
        const float lean = uniform(0, 1e-4f);
        const float a = uniform(0, 6.2831853f);
        return Vec3(lean * std::cos(a), lean * std::sin(a), 1.0f);
      }
      default: {
        Vec3 d(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
        d.SetLength(d, 1.0f);
        return d;
      }
    }
  };
  const auto volume = [&]() -> std::unique_ptr<eBoundingObject> {
    const Vec3 c(uniform(-3, 3), uniform(-3, 3), uniform(-2, 2));
    const float r = pick(4) == 0 ? 0.0f : uniform(0.05f, 0.8f);
    switch (pick(3)) {
      case 0:
        return std::make_unique<eBoundingSphere3>(r, c);
      case 1: {
        const Vec3 d = direction();
        const float half = uniform(0, 1.5f);
        return std::make_unique<eBoundingCapsule3>(r, Vec3(c.x - d.x * half, c.y - d.y * half, c.z - d.z * half),
                                                   Vec3(c.x + d.x * half, c.y + d.y * half, c.z + d.z * half));
      }
      default: {
        std::ostringstream text;
        text << "Lozenge3 {Length " << uniform(0, 2) << "} {Width " << uniform(0, 2) << "} {Theta "
             << (pick(2) == 0 ? 90.0f : uniform(-180, 180)) << "} {Psi " << uniform(-180, 180) << "} {Radius " << r
             << "}";
        auto lozenge = Loaded(text.str());
        lozenge->SetCenter(c);
        return lozenge;
      }
    }
  };
  const auto others = Others();
  int wrong = 0;
  int meeting = 0;
  std::string first;
  for (int i = 0; i < 12000; ++i) {
    const auto v = volume();
    const auto& other = others[static_cast<size_t>(pick(static_cast<int>(others.size())))];
    const std::string problem = Check(*v, *other);
    if (Ref::GapBetween(*v, *other) < 0) ++meeting;
    if (!problem.empty() && wrong++ == 0) first = std::to_string(i) + ": " + problem;
  }
  EXPECT_EQ(wrong, 0) << first;
  EXPECT_GT(meeting, 1000);
}

}  // namespace DegenerateAreaTests
