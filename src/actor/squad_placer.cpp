// The squad placer's relaxation steps.
#include "actor/squad_placer.h"

#include <cmath>

#include "actor/actor.h"

namespace Actor {

namespace {

// The unit direction of (x, y) and its length; (1, 0) with length 0 for a
// vector too short to have one.
Vec2 PlacerUnitOf(float x, float y, float& length) {
  // The limit corresponds to a length of about 0.003, below which the division would be unstable.
  // For example, (3, 4) gives length 5 and direction (0.6, 0.8).
  const float squared = x * x + y * y;
  if (squared > 0.00001f) {
    length = std::sqrt(squared);
    return Vec2(x / length, y / length);
  }
  length = 0.0f;
  return Vec2(1.0f, 0.0f);
}

}  // namespace

// Centres 50 apart with radii 10 and 15 give 25.
float SurfaceDistance(const ePlacerPoint& a, const ePlacerPoint& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy) - a.radius - b.radius;
}

// Keeps a reference to the caller's list, which must outlive the placer.
eSquadPlacer::eSquadPlacer(std::vector<ePlacerPoint>& points, float minGap, float linkDistance, float radius)
    : points_(points), minGap_(minGap), linkDistance_(linkDistance), radius_(radius) {}

ePlacerPoint eSquadPlacer::MakePoint(const eActor& member) {
  Vec3 at;
  member.GetPosition(at);
  return {at.x, at.y, member.GetRadius()};
}

void eSquadPlacer::Separate(float minGap) {
  const size_t count = points_.size();
  // New positions go into a copy while all distances come from the old ones, so the result does
  // not depend on the order of the circles.
  std::vector<ePlacerPoint> moved(points_);
  for (size_t p = 0; p < count; ++p) {
    float sumX = 0.0f;
    float sumY = 0.0f;
    int32_t pushes = 0;
    for (size_t q = 0; q < count; ++q) {
      if (q == p) continue;
      float length = 0.0f;
      const Vec2 n = PlacerUnitOf(points_[p].x - points_[q].x, points_[p].y - points_[q].y, length);
      const float s = length - points_[q].radius - points_[p].radius;
      if (s < minGap) {
        // Each circle of a pair takes half of the correction, aiming at 1.1 times the gap. With a
        // gap of 10 and surfaces 4 apart, each moves (11 - 4) / 2 = 3.5, and they end 11 apart.
        const float push = (minGap * 1.1f - s) * 0.5f;
        sumX += n.x * push;
        sumY += n.y * push;
        ++pushes;
      }
    }
    if (pushes > 0) {
      // The pushes are averaged, not summed, which keeps a crowded circle from being thrown far
      // out. One call may thus leave some gaps too small, so the callers repeat it.
      moved[p].x = points_[p].x + sumX / static_cast<float>(pushes);
      moved[p].y = points_[p].y + sumY / static_cast<float>(pushes);
    }
  }
  points_.swap(moved);
}

void eSquadPlacer::BuildGroups() {
  group_.assign(points_.size(), -1);
  groupCount_ = 0;
  for (size_t i = 0; i < points_.size(); ++i) {
    if (group_[i] != -1) continue;
    // Groups are numbered from 0 by their lowest circle, and the flood gives that number to
    // everything linked to it.
    group_[i] = groupCount_++;
    FloodGroup(static_cast<int32_t>(i), static_cast<int32_t>(i));
  }
}

void eSquadPlacer::FloodGroup(int32_t j, int32_t seed) {
  // Only circles after the seed: those before it are grouped already.
  for (size_t k = static_cast<size_t>(seed) + 1; k < points_.size(); ++k) {
    if (group_[k] != -1) continue;
    if (SurfaceDistance(points_[static_cast<size_t>(j)], points_[k]) < linkDistance_) {
      group_[k] = group_[static_cast<size_t>(j)];
      // Links chain: if A reaches B and B reaches C, all three form one group even when A and C
      // are far apart. The recursion can go as deep as the number of circles.
      FloodGroup(static_cast<int32_t>(k), seed);
    }
  }
}

// Leaves a and b untouched when it returns false, so callers must test the result before using
// them.
bool eSquadPlacer::NearestPair(int32_t g, int32_t& a, int32_t& b) const {
  float best = 1e38f;
  bool found = false;
  for (size_t i = 0; i < points_.size(); ++i) {
    if (group_[i] != g) continue;
    for (size_t k = 0; k < points_.size(); ++k) {
      if (group_[k] == g) continue;
      const float distance = SurfaceDistance(points_[i], points_[k]);
      if (distance < best) {
        best = distance;
        a = static_cast<int32_t>(i);
        b = static_cast<int32_t>(k);
        found = true;
      }
    }
  }
  return found;
}

void eSquadPlacer::MoveGroup(int32_t g, const Vec2& offset) {
  for (size_t i = 0; i < points_.size(); ++i) {
    if (group_[i] != g) continue;
    points_[i].x += offset.x;
    points_[i].y += offset.y;
  }
}

void eSquadPlacer::AttractGroups() {
  const size_t groups = static_cast<size_t>(groupCount_);
  std::vector<int32_t> counter(groups, 0);
  std::vector<Vec2> offset(groups, Vec2(0.0f, 0.0f));
  for (size_t g = 0; g < groups; ++g) {
    // A group already drawn in as another's partner does not choose one of its own, but it can
    // still be chosen by later groups.
    if (counter[g] != 0) continue;
    int32_t a = 0;
    int32_t b = 0;
    if (!NearestPair(static_cast<int32_t>(g), a, b)) continue;
    const size_t h = static_cast<size_t>(group_[static_cast<size_t>(b)]);
    const ePlacerPoint& pa = points_[static_cast<size_t>(a)];
    const ePlacerPoint& pb = points_[static_cast<size_t>(b)];
    float length = 0.0f;
    const Vec2 n = PlacerUnitOf(pa.x - pb.x, pa.y - pb.y, length);
    // Negative when the gap is too wide, which turns the push into a pull. With a link distance of
    // 100 and a gap of 150 it is (90 - 150) / 2 = -30, so each group moves 30 towards the other
    // and the gap becomes 90, inside the link distance.
    const float o = (linkDistance_ * 0.9f - SurfaceDistance(pa, pb)) * 0.5f;
    ++counter[g];
    ++counter[h];
    offset[g].x += n.x * o;
    offset[g].y += n.y * o;
    offset[h].x -= n.x * o;
    offset[h].y -= n.y * o;
  }
  for (size_t g = 0; g < groups; ++g) {
    if (counter[g] == 0) continue;
    const float c = static_cast<float>(counter[g]);
    // Groups move only after all pairs are chosen, so every offset is measured on the same
    // positions; a group in several pairs takes the average.
    MoveGroup(static_cast<int32_t>(g), Vec2(offset[g].x / c, offset[g].y / c));
  }
}

void eSquadPlacer::FitRadius() {
  const size_t count = points_.size();
  if (count < 2) return;
  float cx = 0.0f;
  float cy = 0.0f;
  for (const ePlacerPoint& p : points_) {
    cx += p.x;
    cy += p.y;
  }
  cx /= static_cast<float>(count);
  cy /= static_cast<float>(count);
  float farthest = 0.0f;
  for (const ePlacerPoint& p : points_) {
    const float dx = p.x - cx;
    const float dy = p.y - cy;
    farthest = std::fmax(farthest, std::sqrt(dx * dx + dy * dy));
  }
  if (!(farthest > radius_)) return;
  // Shrinks about the mean centre and lands a little inside: with a radius of 100 and the farthest
  // centre at 200 the scale is 0.475, which puts it at 95. Only centres count, so a circle's edge
  // may still reach beyond the radius.
  const float scale = radius_ / farthest * 0.95f;
  for (ePlacerPoint& p : points_) {
    const float dx = p.x - cx;
    const float dy = p.y - cy;
    if (dx * dx + dy * dy <= 0.00001f) {
      p.x = cx;
      p.y = cy;
    } else {
      p.x = cx + dx * scale;
      p.y = cy + dy * scale;
    }
  }
}

void eSquadPlacer::Place() {
  for (int pass = 0; pass < 5; ++pass) {
    // Once a single group is left, later passes neither regroup nor attract; they only fit and
    // separate.
    if (pass == 0 || groupCount_ > 1) BuildGroups();
    if (groupCount_ >= 2) AttractGroups();
    FitRadius();
    // Separation comes last and may push circles beyond the radius again, which the next pass
    // corrects; after the final pass nothing does.
    Separate(minGap_);
  }
}

void eSquadPlacer::PullIn(const Vec2& centre, float radius, float minGap) {
  if (points_.size() < 2) return;
  for (int pass = 0; pass < 4; ++pass) {
    // Testing before the decrement lets the unsigned index reach 0 without wrapping round.
    for (size_t i = points_.size(); i-- > 0;) {
      ePlacerPoint& p = points_[i];
      float length = 0.0f;
      const Vec2 n = PlacerUnitOf(p.x - centre.x, p.y - centre.y, length);
      if (length > radius) {
        // Stopping at 0.9 of the radius leaves room for the separation below to push outwards.
        p.x = centre.x + n.x * radius * 0.9f;
        p.y = centre.y + n.y * radius * 0.9f;
      }
    }
    Separate(minGap);
  }
}

}  // namespace Actor
