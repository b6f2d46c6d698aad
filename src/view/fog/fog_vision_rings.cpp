#include "view/fog/fog_vision_rings.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>

namespace Render::Fog {

namespace {

constexpr double kVisionTolerance = 0.00001;
constexpr int kVisionProfileSamples = 31;
// Beyond this many segments a ring cannot fit a mesh anyway; counting
// stops there rather than converting a huge length to an integer.
constexpr double kVisionSegmentCeiling = 1u << 30;

// trunc(length / spacing), at least 1, at most the ceiling.
int64_t VisionSegments(double length, double spacing) {
  const double n = std::trunc(length / spacing);
  if (!(n >= 1.0)) return 1;
  return static_cast<int64_t>(std::min(n, kVisionSegmentCeiling));
}

double ClampedAngle(float angle) { return std::clamp(static_cast<double>(angle), 0.0, 2.0 * std::numbers::pi); }

bool VisionAllFinite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Walks the arcs of a sector from the outside in: visit(r, a, n) with the
// ring radius, its angular extent and its segment count, until it answers
// false or the radius runs out.
template <class Visit>
void WalkSectorRings(float radius, float angle, float exponent, double spacing, Visit visit) {
  if (!VisionAllFinite({radius, angle, exponent})) return;
  const double halfAngle = ClampedAngle(angle) / 2.0;
  for (double r = radius; r > 0.0; r -= spacing) {
    const double h = ProfileHalfAngle(radius, static_cast<float>(halfAngle), exponent, static_cast<float>(r));
    const double a = 2.0 * h;
    if (!visit(r, a, VisionSegments(a * r, spacing))) return;
    // Far beyond the float range a step no longer shortens the radius.
    if (r - spacing == r) return;
  }
}

// The edge's triangle with the centre: its distance g from the centre, the
// edge's length and direction.
struct eEdgeFan {
  double g = 0.0;
  double length = 0.0;
  double ux = 1.0, uy = 0.0;
};

eEdgeFan MeasureEdgeFan(const Vec2& centre, const Vec2& start, const Vec2& end) {
  eEdgeFan fan;
  if (!VisionAllFinite({centre.x, centre.y, start.x, start.y, end.x, end.y})) return fan;
  const double dx = static_cast<double>(end.x) - start.x;
  const double dy = static_cast<double>(end.y) - start.y;
  const double lengthSquared = dx * dx + dy * dy;
  if (lengthSquared > kVisionTolerance && std::isfinite(lengthSquared)) {
    fan.length = std::sqrt(lengthSquared);
    fan.ux = dx / fan.length;
    fan.uy = dy / fan.length;
  }
  // The part of C - P0 across the edge's direction.
  const double cx = static_cast<double>(centre.x) - start.x;
  const double cy = static_cast<double>(centre.y) - start.y;
  const double g = std::fabs(cx * fan.uy - cy * fan.ux);
  fan.g = std::isfinite(g) ? g : 0.0;
  return fan;
}

// Walks the rings of an edge's triangle from the edge inwards:
// visit(f, length, n) with the fraction of the way from the centre, the
// ring's length and its segment count.
template <class Visit>
void WalkEdgeRings(const eEdgeFan& fan, double spacing, Visit visit) {
  for (double remaining = fan.g; remaining > 0.0; remaining -= spacing) {
    const double f = remaining / fan.g;
    const double length = f * fan.length;
    if (!visit(f, length, VisionSegments(length, spacing))) return;
    if (remaining - spacing == remaining) return;
  }
}

// The spacing at which `count` (a vertex count by spacing) fits `room`: 40,
// doubled while it does not; 0 when no spacing fits.
template <class Count>
double FitVisionSpacing(double spacing, int64_t room, Count count) {
  for (;;) {
    if (count(spacing) <= room) return spacing;
    if (std::isinf(spacing)) return 0.0;
    spacing *= 2.0;
  }
}

void AppendVisionVertex(eVisionBuild& build, double x, double y) {
  build.rings.back().push_back(static_cast<uint16_t>(build.vertices.size()));
  build.vertices.emplace_back(static_cast<float>(x), static_cast<float>(y), 0.0f);
}

int64_t VisionRoom(const eVisionBuild& build) {
  return kMaxVisionVertices - static_cast<int64_t>(build.vertices.size());
}

}  // namespace

void eVisionBuild::Clear() {
  vertices.clear();
  indices.clear();
  rings.clear();
}

float ProfileHalfAngle(float radius, float halfAngle, float exponent, float ringRadius) {
  const double R = radius;
  const double e = exponent;
  const double r = ringRadius;
  if (std::fabs(e) < kVisionTolerance || std::fabs(e - 1.0) <= kVisionTolerance ||
      std::fabs(r - R) <= kVisionTolerance || !(r > 0.0)) {
    return halfAngle;
  }
  const double H = std::fabs(R * std::cos(halfAngle));
  const double W = std::fabs(R * std::sin(halfAngle));
  const double k = H / std::pow(W, e);
  // (distance from the apex, offset across the axis) of each sample; a
  // sample the curve does not reach (a zero width, a negative exponent at
  // the apex) is left out.
  std::pair<double, double> samples[kVisionProfileSamples];
  int count = 0;
  for (int i = 0; i < kVisionProfileSamples; ++i) {
    const double y = i * W / (kVisionProfileSamples - 1);
    const double x = k * std::pow(y, e);
    const double d = std::sqrt(x * x + y * y);
    if (std::isfinite(d)) samples[count++] = {d, y};
  }
  if (count == 0) return halfAngle;
  std::sort(samples, samples + count);
  const double c = std::max(r, samples[0].first);
  const auto* hit = std::find_if(samples, samples + count, [c](const auto& s) { return s.first >= c; });
  if (hit == samples + count) return halfAngle;
  double y = hit->second;
  if (hit != samples) {
    const auto& before = *(hit - 1);
    const double t = (c - before.first) / (hit->first - before.first);
    y = before.second + t * (hit->second - before.second);
  }
  return static_cast<float>(std::asin(std::clamp(y / r, -1.0, 1.0)));
}

int64_t CountRingVertices(float radius, float angle, float exponent, double spacing, int64_t limit) {
  int64_t count = 1;  // the centre
  WalkSectorRings(radius, angle, exponent, spacing, [&](double, double, int64_t n) {
    count += n + 1;
    return count <= limit;
  });
  return count;
}

void BuildRings(eVisionBuild& build, float radius, float angle, float exponent) {
  const int64_t room = VisionRoom(build);
  const double spacing = FitVisionSpacing(
      kVisionSpacing, room, [&](double s) { return CountRingVertices(radius, angle, exponent, s, room); });
  if (spacing <= 0.0) return;
  WalkSectorRings(radius, angle, exponent, spacing, [&](double r, double a, int64_t n) {
    build.rings.emplace_back();
    // By index rather than by adding steps up: n + 1 vertices whatever the
    // rounding, and a zero angle still ends.
    const double step = a / static_cast<double>(n);
    for (int64_t i = 0; i <= n; ++i) {
      const double phi = -a / 2.0 + static_cast<double>(i) * step;
      AppendVisionVertex(build, r * std::cos(phi), r * std::sin(phi));
    }
    return true;
  });
  build.rings.emplace_back();
  AppendVisionVertex(build, 0.0, 0.0);
}

int64_t CountEdgeRingVertices(const Vec2& centre, const Vec2& start, const Vec2& end, double spacing, int64_t limit) {
  int64_t count = 1;  // the centre
  WalkEdgeRings(MeasureEdgeFan(centre, start, end), spacing, [&](double, double, int64_t n) {
    count += n + 1;
    return count <= limit;
  });
  return count;
}

void BuildEdgeRings(eVisionBuild& build, const Vec2& centre, const Vec2& start, const Vec2& end, double spacing) {
  const int64_t room = VisionRoom(build);
  spacing =
      FitVisionSpacing(spacing, room, [&](double s) { return CountEdgeRingVertices(centre, start, end, s, room); });
  if (spacing <= 0.0) return;
  const eEdgeFan fan = MeasureEdgeFan(centre, start, end);
  WalkEdgeRings(fan, spacing, [&](double f, double length, int64_t n) {
    build.rings.emplace_back();
    const double sx = centre.x + f * (static_cast<double>(start.x) - centre.x);
    const double sy = centre.y + f * (static_cast<double>(start.y) - centre.y);
    for (int64_t i = 0; i <= n; ++i) {
      const double along = length * static_cast<double>(i) / static_cast<double>(n);
      AppendVisionVertex(build, sx + fan.ux * along, sy + fan.uy * along);
    }
    return true;
  });
  build.rings.emplace_back();
  AppendVisionVertex(build, centre.x, centre.y);
}

void StitchRings(eVisionBuild& build, int32_t base) {
  const auto distance = [&build](int32_t a, int32_t b) {
    const Vec3& p = build.vertices[static_cast<size_t>(a)];
    const Vec3& q = build.vertices[static_cast<size_t>(b)];
    return std::hypot(p.x - q.x, p.y - q.y, p.z - q.z);
  };
  int32_t i = base;
  for (size_t k = 0; k + 1 < build.rings.size(); ++k) {
    const auto sizeA = static_cast<int32_t>(build.rings[k].size());
    const auto sizeB = static_cast<int32_t>(build.rings[k + 1].size());
    const int32_t firstB = i + sizeA;
    const int32_t endA = firstB;
    const int32_t endB = firstB + sizeB;
    // Rings that do not follow one another from the base stitch nothing.
    if (i < 0 || static_cast<size_t>(endB) > build.vertices.size()) return;
    int32_t j = firstB;
    for (;;) {
      const bool advanceA = i + 1 < endA;
      const bool advanceB = j + 1 < endB;
      if (!advanceA && !advanceB) break;
      const double dB = advanceB ? distance(i, j + 1) : 1e38;
      const double dA = advanceA ? distance(j, i + 1) : 1e38;
      const int32_t third = dA > dB ? j + 1 : i + 1;
      for (const int32_t corner : {i, j, third}) build.indices.push_back(static_cast<uint16_t>(corner));
      if (dA > dB) {
        ++j;
      } else {
        ++i;
      }
    }
    i = firstB;
  }
}

}  // namespace Render::Fog
