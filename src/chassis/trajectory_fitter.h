// The trajectory fitter: turns a route into a path of arcs and lines for a
// unit that turns on circles (tracked vehicles, soldiers). Every route point
// gets a circle through it, tangent there to the mean direction of its two
// legs, the largest of six radii from the largest down to the smallest that
// its neighbours leave room for; consecutive circles are joined by their
// common tangents (the outer one when both turn the same way, the inner one
// otherwise). A circle whose arc would sweep more than half a turn, miss its
// point, or lose a tangent is shrunk together with its neighbours until the
// whole chain fits; a circle whose arc or joining line is blocked for the
// unit is dropped. A point without a circle is passed as a sharp corner, so
// the fitter never fails: the path always reaches every point.
//
// A stack object of one path creation: Init, (SetStartDirection), MakeRecords,
// Solve, (CheckCosts), AppendTurnRecords.
#pragma once

#include <cstdint>
#include <vector>

#include "math/vec2.h"
#include "pather/locomotion_path.h"
#include "pather/unit.h"

namespace Actor {

// One route point and its circle.
struct eTurnRecord {
  // The circle's centre, corner + radius·axis.
  Vec2 centre;
  // 0: no circle, the route passes the corner as a sharp point.
  float radius = 0.0f;
  // The route point.
  Vec2 corner;
  // Unit vector from the corner towards the centre.
  Vec2 axis;
  // The turning sense: 1 counter-clockwise, 0 clockwise.
  uint8_t side = 0;
  // The entry (exit) comes from a tangent, or from the route's start (end).
  uint8_t entrySet = 0;
  uint8_t exitSet = 0;
  // Where the route joins and leaves the circle.
  Vec2 entry;
  Vec2 exit;
  // 5 (the largest radius) down to 0 (the smallest); -1: no circle.
  int32_t radiusIndex = -1;
  float radiusStep = 0.0f;
  float smallestRadius = 0.0f;

  // The radius and the centre of the index; index -1 gives radius 0 and the
  // centre on the corner.
  void SetRadiusIndex(int32_t index);
  // Lowers the index while it is at least 0 and the point lies inside the
  // circle or closer to the corner than the radius.
  void ShrinkAgainst(const Vec2& point);
};

class eTrajectoryFitter {
 public:
  static constexpr int32_t kLargestIndex = 5;

  // The route (kept by reference: it must outlive the fitter) and the
  // smallest and largest radii.
  void Init(const std::vector<Vec2>& points, float smallestRadius, float largestRadius);
  // The first circle is tangent to the direction (a unit vector) and starts
  // at the largest radius; without one the route starts at a sharp point.
  void SetStartDirection(const Vec2& direction);
  // One record per point, each circle as large as its neighbours allow.
  void MakeRecords();
  // Joins the circles by tangents and shrinks the circles that do not fit,
  // and their neighbours, until every circle left fits.
  void Solve();
  // Drops every circle whose arc, or either of whose joining lines, is
  // blocked for the unit, then solves again.
  void CheckCosts(const Pather::eUnit& unit);
  // The records as segments: for each circle an arc from the entry to the
  // corner and one from the corner to the exit, then the line to the next
  // record's entry; a route that gives no segment at all gets the line from
  // the first record's exit to the second's entry.
  void AppendTurnRecords(Locomotion::ePath& path) const;

  const std::vector<eTurnRecord>& GetRecords() const { return records_; }
  std::vector<eTurnRecord>& GetRecords() { return records_; }
  float GetSmallestRadius() const { return smallestRadius_; }
  float GetLargestRadius() const { return largestRadius_; }
  float GetRadiusStep() const { return radiusStep_; }

 private:
  void MakeRecord(size_t index);
  // Tangents for every pair; then marks the bad records and their
  // neighbours and shrinks them. Whether anything was marked.
  bool SolvePass();
  bool IsBad(const eTurnRecord& record) const;

  const std::vector<Vec2>* points_ = nullptr;
  std::vector<eTurnRecord> records_;
  float smallestRadius_ = 0.0f;
  float largestRadius_ = 0.0f;
  float radiusStep_ = 0.0f;
  bool startDirectionGiven_ = false;
  Vec2 startDirection_;
  // No caller gives the route an end direction: its last point is a sharp
  // end.
  bool endDirectionGiven_ = false;
  Vec2 endDirection_;
};

}  // namespace Actor
