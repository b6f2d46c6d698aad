#include "chassis/trajectory_fitter.h"

#include <cmath>
#include <numbers>

#include "pather/pather.h"
#include "pather/straight_path.h"
#include "pather/two_point_candidates.h"
#include "pather/trajectory.h"

namespace Actor {

namespace {

// Vectors no longer than the square root of this have no direction.
constexpr float kFitShortest = 0.00001f;
// Points closer than this in both coordinates coincide; so do centres when
// seeking their tangents.
constexpr float kFitSamePoint = 0.00001f;
constexpr float kFitPi = std::numbers::pi_v<float>;

Vec2 FitUnit(const Vec2& v) {
  const float squared = v.x * v.x + v.y * v.y;
  if (squared <= kFitShortest) return Vec2(1.0f, 0.0f);
  const float length = std::sqrt(squared);
  return Vec2(v.x / length, v.y / length);
}

float FitSquaredDistance(const Vec2& a, const Vec2& b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

bool FitSamePoint(const Vec2& a, const Vec2& b) {
  return std::fabs(a.x - b.x) <= kFitSamePoint && std::fabs(a.y - b.y) <= kFitSamePoint;
}

float FitAngle(const Vec2& centre, const Vec2& point) { return std::atan2(point.y - centre.y, point.x - centre.x); }

// The sweep from the entry to the exit about the centre in the turning
// sense, up to a whole turn.
float FitSweep(const eTurnRecord& record) {
  const float a0 = FitAngle(record.centre, record.entry);
  float a1 = FitAngle(record.centre, record.exit);
  if (record.side == 1) {
    if (a1 < a0) a1 += 2.0f * kFitPi;
  } else if (a1 > a0) {
    a1 -= 2.0f * kFitPi;
  }
  return a1 - a0;
}

Trajectory::eArc::eTurn FitTurn(const eTurnRecord& record) {
  return record.side == 1 ? Trajectory::eArc::eTurn::CounterClockwise : Trajectory::eArc::eTurn::Clockwise;
}

bool FitBlocked(const Pather::eUnit& unit, const Trajectory::eBasic& segment) {
  return Pather::GetTrajectoryCost(unit, segment, 0.0f, 1.0f, nullptr) >= Pather::kImpassableCost;
}

}  // namespace

void eTurnRecord::SetRadiusIndex(int32_t index) {
  radiusIndex = index;
  radius = index >= 0 ? smallestRadius + static_cast<float>(index) * radiusStep : 0.0f;
  centre = Vec2(corner.x + radius * axis.x, corner.y + radius * axis.y);
}

void eTurnRecord::ShrinkAgainst(const Vec2& point) {
  while (radiusIndex >= 0 && (FitSquaredDistance(point, centre) < radius * radius ||
                              FitSquaredDistance(point, corner) < radius * radius)) {
    SetRadiusIndex(radiusIndex - 1);
  }
}

void eTrajectoryFitter::Init(const std::vector<Vec2>& points, float smallestRadius, float largestRadius) {
  points_ = &points;
  records_.clear();
  smallestRadius_ = smallestRadius;
  largestRadius_ = largestRadius;
  radiusStep_ = (largestRadius - smallestRadius) * 0.2f;
}

void eTrajectoryFitter::SetStartDirection(const Vec2& direction) {
  startDirectionGiven_ = true;
  startDirection_ = direction;
}

void eTrajectoryFitter::MakeRecords() {
  records_.clear();
  if (!points_ || points_->size() < 2) return;
  records_.resize(points_->size());
  for (size_t i = 0; i < records_.size(); ++i) MakeRecord(i);
}

void eTrajectoryFitter::MakeRecord(size_t index) {
  const std::vector<Vec2>& p = *points_;
  eTurnRecord& record = records_[index];
  record.corner = p[index];
  record.radiusStep = radiusStep_;
  record.smallestRadius = smallestRadius_;
  const size_t last = p.size() - 1;
  if (index == 0 || index == last) {
    // An end point: a circle through it tangent to the route's direction
    // there, on the side of its neighbour.
    const bool first = index == 0;
    const Vec2& h = first ? startDirection_ : endDirection_;
    const Vec2& neighbour = first ? p[1] : p[last - 1];
    const Vec2& at = p[index];
    const float cross = (neighbour.x - at.x) * h.y - (neighbour.y - at.y) * h.x;
    record.side = cross < 0.0f ? 1 : 0;
    const float s = record.side == 1 ? -1.0f : 1.0f;
    record.axis = Vec2(s * h.y, s * -h.x);
    record.SetRadiusIndex((first ? startDirectionGiven_ : endDirectionGiven_) ? kLargestIndex : -1);
    record.ShrinkAgainst(neighbour);
    return;
  }
  const Vec2& before = p[index - 1];
  const Vec2& at = p[index];
  const Vec2& after = p[index + 1];
  const Vec2 u = FitUnit(Vec2(at.x - before.x, at.y - before.y));
  const Vec2 v = FitUnit(Vec2(after.x - at.x, after.y - at.y));
  const Vec2 m = FitUnit(Vec2(u.x + v.x, u.y + v.y));
  // Tangent at the point to the mean direction of the legs, the centre on
  // the inside of the turn.
  if ((at.y - before.y) * (after.x - before.x) - (at.x - before.x) * (after.y - before.y) > 0.0f) {
    record.side = 0;
    record.axis = Vec2(m.y, -m.x);
  } else {
    record.side = 1;
    record.axis = Vec2(-m.y, m.x);
  }
  record.SetRadiusIndex(kLargestIndex);
  record.ShrinkAgainst(before);
  record.ShrinkAgainst(after);
}

void eTrajectoryFitter::Solve() {
  // Every pass that marks a record lowers the index of at least the bad one
  // (a record with a circle has an index of 0 or more), so the passes end.
  while (SolvePass()) {
  }
}

bool eTrajectoryFitter::SolvePass() {
  if (records_.empty()) return false;
  const std::vector<Vec2>& p = *points_;
  for (eTurnRecord& record : records_) {
    record.entrySet = 0;
    record.exitSet = 0;
  }
  records_.front().entry = p.front();
  records_.front().entrySet = 1;
  records_.back().exit = p.back();
  records_.back().exitSet = 1;

  for (size_t i = 0; i + 1 < records_.size(); ++i) {
    eTurnRecord& c = records_[i];
    eTurnRecord& d = records_[i + 1];
    const bool outer = c.side == d.side;
    const float k = outer ? c.radius - d.radius : c.radius + d.radius;
    Vec2 first;
    Vec2 second;
    if (!Locomotion::FindTangentNormals(Vec2(c.centre.x - d.centre.x, c.centre.y - d.centre.y), k, first, second)) {
      c.exit = c.corner;
      d.entry = d.corner;
      continue;
    }
    // The root whose tangent, run in c's turning sense, heads for d.
    const Vec2 travel = c.side == 1 ? Vec2(-first.y, first.x) : Vec2(first.y, -first.x);
    const bool useFirst = (d.centre.x - c.centre.x) * travel.x + (d.centre.y - c.centre.y) * travel.y > 0.0f;
    const Vec2& n = useFirst ? first : second;
    c.exit = Vec2(c.centre.x + c.radius * n.x, c.centre.y + c.radius * n.y);
    c.exitSet = 1;
    const float sign = outer ? 1.0f : -1.0f;
    d.entry = Vec2(d.centre.x + sign * d.radius * n.x, d.centre.y + sign * d.radius * n.y);
    d.entrySet = 1;
  }

  std::vector<uint8_t> marked(records_.size(), 0);
  bool any = false;
  for (size_t i = 0; i < records_.size(); ++i) {
    if (!IsBad(records_[i])) continue;
    any = true;
    marked[i] = 1;
    if (i > 0) marked[i - 1] = 1;
    if (i + 1 < records_.size()) marked[i + 1] = 1;
  }
  for (size_t i = 0; i < records_.size(); ++i) {
    if (marked[i] && records_[i].radiusIndex >= 0) records_[i].SetRadiusIndex(records_[i].radiusIndex - 1);
  }
  return any;
}

bool eTrajectoryFitter::IsBad(const eTurnRecord& record) const {
  if (!(record.radius > 0.0f)) return false;
  if (FitSamePoint(record.entry, record.exit)) return true;
  if (!record.entrySet || !record.exitSet) return true;
  const float sweep = FitSweep(record);
  if (std::fabs(sweep) > kFitPi) return true;
  // The arc must pass through the route point.
  float g = FitAngle(record.centre, record.corner) - FitAngle(record.centre, record.entry);
  if (g > kFitPi) {
    g -= 2.0f * kFitPi;
  } else if (g < -kFitPi) {
    g += 2.0f * kFitPi;
  }
  if (sweep >= 0.0f ? g < 0.0f : g > 0.0f) return true;
  return std::fabs(g) > std::fabs(sweep);
}

void eTrajectoryFitter::CheckCosts(const Pather::eUnit& unit) {
  for (eTurnRecord& record : records_) {
    if (!(record.radius > 0.0f)) continue;
    const Trajectory::eArc arc(record.entry, record.exit, record.centre, record.radius, FitTurn(record));
    if (FitBlocked(unit, arc)) record.SetRadiusIndex(-1);
  }
  for (size_t i = 0; i + 1 < records_.size(); ++i) {
    const Trajectory::eLine line(records_[i].exit, records_[i + 1].entry);
    if (FitBlocked(unit, line)) {
      records_[i].SetRadiusIndex(-1);
      records_[i + 1].SetRadiusIndex(-1);
    }
  }
  Solve();
}

void eTrajectoryFitter::AppendTurnRecords(Locomotion::ePath& path) const {
  for (size_t j = 0; j < records_.size(); ++j) {
    const eTurnRecord& record = records_[j];
    const uint8_t leg = static_cast<uint8_t>(j);
    if (record.radius > 0.0f) {
      // The first record's entry is the route's start, its corner: that arc
      // is never added, so its leg cannot fall before 0.
      const uint8_t before = static_cast<uint8_t>(j > 0 ? j - 1 : 0);
      const bool ccw = record.side == 1;
      path.AddArc(before, record.entry, record.corner, record.centre, record.radius, ccw);
      path.AddArc(leg, record.corner, record.exit, record.centre, record.radius, ccw);
    }
    if (j + 1 < records_.size()) path.AddLineIfDistinct(leg, record.exit, records_[j + 1].entry);
  }
  if (path.IsEmpty() && records_.size() >= 2) path.AddLine(0, records_[0].exit, records_[1].entry);
}

}  // namespace Actor
