// The sight queries against a brute-force reference in double on random
// seeded grids: the reference finds each step's cell by its closed form
// (the major axis k steps on, the minor one floor(k x minor / n) steps on,
// so the last step is the target's cell), the line's level exactly, the cone by the angle and the lowest
// visible level as the largest of the lines through every cell met. Cases
// include lines along cell edges and rows, through corners (diagonals),
// zero length and both directions; cases whose answer turns on a
// difference below the float precision are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include "perception/tests/grid_world.h"
#include "perception/view_cone.h"
#include "perception/visibility_heightmap.h"
#include "scene/terrain/heightmap.h"

namespace {

using PerceptionTests::eGridTest;

struct eRefCell {
  int x;
  int y;
};

// The grid as the reference reads it: the stored levels and kinds, and the
// ground from the terrain's own cells.
struct eRefGrid {
  const eVisibilityHeightmap& grid = Visibility::GetHeightmap();
  const eHeightmap& terrain = *Scene::GetCurrentTerritory()->GetHeightmap();

  double Base() const { return grid.GetBase(); }
  double Scale() const { return 256.0 / (static_cast<double>(grid.GetTop()) - grid.GetBase()); }
  double Level(double z) const { return (z - Base()) * Scale(); }
  bool On(eRefCell c) const { return c.x >= 0 && c.y >= 0 && c.x < grid.GetWidth() && c.y < grid.GetHeight(); }
  eRefCell Nearest(double x, double y) const {
    return {static_cast<int>(std::trunc((x + 3.5 - grid.GetOriginX()) / 7.0)),
            static_cast<int>(std::trunc((y + 3.5 - grid.GetOriginY()) / 7.0))};
  }
  double Ground(eRefCell c) const {
    return terrain.GetLevel(0).grid.At(std::min(c.x * 7 / 10, terrain.GetLevel(0).grid.Width() - 1),
                                       std::min(c.y * 7 / 10, terrain.GetLevel(0).grid.Height() - 1))
        .height;
  }
  // The level a line sees at its step k of n over length `cells`.
  double Seen(eRefCell c, int k, double stepLength, double uncoverCells) const {
    if (k * stepLength < uncoverCells && grid.GetKind(c.x, c.y) == 2) return Level(Ground(c));
    return grid.GetLevel(c.x, c.y);
  }
};

// The cells of the walk from a to b, step 1 to n.
std::vector<eRefCell> WalkCells(eRefCell a, eRefCell b) {
  const int dx = b.x - a.x;
  const int dy = b.y - a.y;
  const int n = std::max(std::abs(dx), std::abs(dy));
  const int minor = std::min(std::abs(dx), std::abs(dy));
  const bool alongY = std::abs(dy) >= std::abs(dx);
  std::vector<eRefCell> cells;
  for (int k = 1; k <= n; ++k) {
    const int moved = k * minor / n;
    const int sx = dx < 0 ? -1 : 1;
    const int sy = dy < 0 ? -1 : 1;
    cells.push_back(alongY ? eRefCell{a.x + sx * moved, a.y + sy * k} : eRefCell{a.x + sx * k, a.y + sy * moved});
  }
  return cells;
}

// How far the decision stood from its boundary: the least |line - cell|.
struct eRefAnswer {
  bool value = true;
  double margin = 1e9;
};

eRefAnswer RefLineClear(const eRefGrid& g, double fx, double fy, double fz, double tx, double ty, double tz,
                        double uncover) {
  const eRefCell a = g.Nearest(fx, fy);
  const eRefCell b = g.Nearest(tx, ty);
  eRefAnswer answer;
  if (!g.On(a) || !g.On(b) || (a.x == b.x && a.y == b.y)) return answer;
  const std::vector<eRefCell> cells = WalkCells(a, b);
  const int n = static_cast<int>(cells.size());
  const double stepLength = std::hypot(b.x - a.x, b.y - a.y) / n;
  const double la = g.Level(fz);
  const double lb = g.Level(tz);
  for (int k = 1; k <= n; ++k) {
    const double line = la + (lb - la) * k / n;
    const double cell = g.Seen(cells[static_cast<size_t>(k - 1)], k, stepLength, uncover / 7.0);
    answer.margin = std::min(answer.margin, std::fabs(line - cell));
    if (line <= cell) {
      answer.value = false;
      return answer;
    }
  }
  return answer;
}

class SightReference : public eGridTest {
 protected:
  // Random ground in steps and random stamps of both kinds.
  void MakeRandomWorld(std::mt19937& random) {
    MakeTerrain(30, 30, [&](int, int) { return static_cast<int>(random() % 40); });
    occluders_.clear();
    occluders_.reserve(25);
    for (int k = 0; k < 25; ++k) {
      const int x = static_cast<int>(random() % 40);
      const int y = static_cast<int>(random() % 40);
      occluders_.push_back(Occluder(Rect(x, y, x + static_cast<int>(random() % 3), y + static_cast<int>(random() % 3)),
                                    static_cast<uint8_t>(20 + random() % 200), 1 + static_cast<int>(random() % 2)));
    }
    for (Visibility::eOccluder& occluder : occluders_) occluder.Apply();
  }
  void TearDown() override {
    for (Visibility::eOccluder& occluder : occluders_) occluder.Remove();
    eGridTest::TearDown();
  }
  // A random point: a cell's sample, its edge halfway to the next, or a
  // point between.
  static double Coordinate(std::mt19937& random, int cells) {
    const int cell = static_cast<int>(random() % static_cast<unsigned>(cells));
    switch (random() % 3) {
      case 0: return 7.0 * cell;
      case 1: return 7.0 * cell + 3.5;
      default: return 7.0 * cell + static_cast<double>(random() % 700) / 100.0;
    }
  }

  std::vector<Visibility::eOccluder> occluders_;
};

TEST_F(SightReference, PlainSightLinesMatchTheReference) {
  std::mt19937 random(1361);
  int compared = 0;
  for (int world = 0; world < 6; ++world) {
    MakeRandomWorld(random);
    const eRefGrid g;
    for (int k = 0; k < 400; ++k) {
      const double fx = Coordinate(random, 42);
      const double fy = Coordinate(random, 42);
      double tx = Coordinate(random, 42);
      double ty = Coordinate(random, 42);
      // The awkward ones: along a row, along a column, a diagonal, the
      // same cell.
      switch (k % 5) {
        case 1: ty = fy; break;
        case 2: tx = fx; break;
        case 3: ty = fy + (tx - fx) * (k % 2 ? 1 : -1); break;
        case 4: tx = fx + 1.0; ty = fy; break;
        default: break;
      }
      const double fz = static_cast<double>(random() % 300);
      const double tz = static_cast<double>(random() % 300);
      const double uncover = static_cast<double>(random() % 80);
      for (const bool reversed : {false, true}) {
        const eRefAnswer expected = reversed ? RefLineClear(g, tx, ty, tz, fx, fy, fz, uncover)
                                             : RefLineClear(g, fx, fy, fz, tx, ty, tz, uncover);
        if (expected.margin < 1e-3) continue;
        const Vec3 from(static_cast<float>(fx), static_cast<float>(fy), static_cast<float>(fz));
        const Vec3 to(static_cast<float>(tx), static_cast<float>(ty), static_cast<float>(tz));
        const bool clear = reversed ? Visibility::IsLineClear(to, from, static_cast<float>(uncover))
                                    : Visibility::IsLineClear(from, to, static_cast<float>(uncover));
        ASSERT_EQ(clear, expected.value) << "from (" << fx << ", " << fy << ", " << fz << ") to (" << tx << ", "
                                         << ty << ", " << tz << ") uncover " << uncover << (reversed ? " reversed" : "");
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 4000);
}

TEST_F(SightReference, ConeTestsAndClearancesMatchTheReference) {
  std::mt19937 random(1362);
  int compared = 0;
  int visible = 0;
  for (int world = 0; world < 6; ++world) {
    MakeRandomWorld(random);
    const eRefGrid g;
    for (int eyeIndex = 0; eyeIndex < 30; ++eyeIndex) {
      const double ex = Coordinate(random, 42);
      const double ey = Coordinate(random, 42);
      const double ez = 20.0 + static_cast<double>(random() % 200);
      const double angle = static_cast<double>(random() % 628) / 100.0;
      const double pitch = (static_cast<double>(random() % 100) - 50.0) / 100.0;
      const float hFov = static_cast<float>(random() % 360 + 1);
      const float vFov = static_cast<float>(random() % 180 + 1);
      const float uncover = static_cast<float>(random() % 60);
      const float range = 30.0f + static_cast<float>(random() % 200);
      Visibility::eEye eye = Eye(Vec3(static_cast<float>(ex), static_cast<float>(ey), static_cast<float>(ez)),
                                 Vec3(static_cast<float>(std::cos(angle) * std::cos(pitch)),
                                      static_cast<float>(std::sin(angle) * std::cos(pitch)),
                                      static_cast<float>(std::sin(pitch))),
                                 hFov, vFov, uncover);
      Visibility::BeginCone(eye, range, nullptr);
      // The reference cone, from the same eye.
      const eRefCell e = g.Nearest(ex, ey);
      const double heading = std::atan2(static_cast<double>(eye.direction.y), static_cast<double>(eye.direction.x));
      const double half = static_cast<double>(eye.hFov) / 2.0;
      const double r = static_cast<double>(range) / 7.0;
      const Vec3 u = eye.direction;
      const double elevation =
          std::numbers::pi / 2.0 - std::acos(std::clamp(static_cast<double>(u.z) / u.Length(), -1.0, 1.0));
      const double steepest = static_cast<double>(1.5707864f);
      const double low = std::clamp(elevation - static_cast<double>(eye.vFov) / 2.0, -steepest, steepest);
      // Just short of the bound the tangent turns on the last bit of the
      // float angle: no reference in double can follow it there.
      if (std::fabs(low) > 1.55 && std::fabs(low) < steepest) {
        Visibility::EndCone(nullptr);
        continue;
      }
      const double eyeLevel = g.Level(ez);
      for (int k = 0; k < 40; ++k) {
        const double px = Coordinate(random, 42);
        const double py = Coordinate(random, 42);
        const double pz = static_cast<double>(random() % 150);
        const eRefCell c = g.Nearest(px, py);
        const Vec3 p(static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz));
        const bool seen = Visibility::GetViewCone().TestPoint(p);
        const float clearance = Visibility::GetClearance(p);
        if (!g.On(e) || !g.On(c)) {
          ASSERT_FALSE(seen);
          ASSERT_FLOAT_EQ(clearance, 1e38f);
          continue;
        }
        const int dx = c.x - e.x;
        const int dy = c.y - e.y;
        const double distanceSq = static_cast<double>(dx * dx + dy * dy);
        if (std::fabs(distanceSq - r * r) < 1e-3) continue;
        bool inCone = distanceSq < r * r;
        if (inCone && (dx != 0 || dy != 0)) {
          double a = heading - std::atan2(static_cast<double>(dy), static_cast<double>(dx));
          if (a > std::numbers::pi) a -= 2.0 * std::numbers::pi;
          if (a < -std::numbers::pi) a += 2.0 * std::numbers::pi;
          if (std::fabs(std::fabs(a) - half) < 1e-4) continue;
          inCone = std::fabs(a) < half;
        }
        if (!inCone) {
          ASSERT_FALSE(seen) << k;
          ASSERT_FLOAT_EQ(clearance, 1e38f);
          ++compared;
          continue;
        }
        if (dx == 0 && dy == 0) {
          ASSERT_TRUE(seen);
          ASSERT_NEAR(clearance, ez - g.Ground(c), 1e-3);
          ++compared;
          continue;
        }
        // The walk: the window's lower edge at the first cell, then every
        // cell against the line to one level above the target.
        const std::vector<eRefCell> cells = WalkCells(e, c);
        const int n = static_cast<int>(cells.size());
        const double stepLength = std::hypot(dx, dy) / n;
        const auto windowLevel = [&](eRefCell w) {
          const double wx = 7.0 * w.x - 7.0 * e.x;
          const double wy = 7.0 * w.y - 7.0 * e.y;
          return g.Level(ez + std::tan(low) * std::hypot(wx, wy));
        };
        const double target = g.Level(pz) + 1.0;
        double margin = 1e9;
        bool expected = true;
        const double first = eyeLevel + (target - eyeLevel) / n;
        const double window = windowLevel(cells[0]);
        margin = std::min(margin, std::fabs(first - window));
        if (first <= window) expected = false;
        for (int s = 1; s <= n && expected; ++s) {
          const double line = eyeLevel + (target - eyeLevel) * s / n;
          const double cell = g.Seen(cells[static_cast<size_t>(s - 1)], s, stepLength, uncover / 7.0);
          margin = std::min(margin, std::fabs(line - cell));
          if (line <= cell) expected = false;
        }
        // The lowest line: the largest end level of the lines through the
        // window's edge at the first cell and through every cell met.
        double lowest = (window - eyeLevel) * n + eyeLevel;
        for (int s = 1; s <= n; ++s) {
          const double cell = g.Seen(cells[static_cast<size_t>(s - 1)], s, stepLength, uncover / 7.0);
          lowest = std::max(lowest, (cell - eyeLevel) * n / s + eyeLevel);
        }
        const eRefCell under{static_cast<int>(std::trunc(px / 7.0)), static_cast<int>(std::trunc(py / 7.0))};
        const double expectedClearance = lowest / g.Scale() + g.Base() - g.Ground(under);
        ASSERT_NEAR(clearance, expectedClearance, 1e-3 * std::max(1.0, std::fabs(expectedClearance)))
            << "eye (" << ex << ", " << ey << ", " << ez << ") point (" << px << ", " << py << ")";
        if (margin < 1e-3) continue;
        ASSERT_EQ(seen, expected) << "eye (" << ex << ", " << ey << ", " << ez << ") point (" << px << ", " << py
                                  << ", " << pz << ")";
        visible += expected;
        ++compared;
      }
      Visibility::EndCone(nullptr);
    }
  }
  EXPECT_GT(compared, 2000);
  EXPECT_GT(visible, 100);
}

}  // namespace
