// The base of every path request. A request says where the unit wants to go
// and knows how to answer: FindPath fills a path buffer for the unit from
// the start and returns whether a path was found. The request classes (to a
// point, to a point exactly, into an area, out of one) derive from it; the
// base has no instances of its own.
#pragma once

#include <memory>

#include "math/vec2.h"
#include "pather/pather.h"

namespace Pather {

struct ePathBuffer;
struct eUnit;

namespace Task {

class eGeneric {
 public:
  virtual ~eGeneric() = default;

  // The point the request aims at.
  virtual void GetGoal(Vec2& goal) const = 0;
  // Clears the path and fills it for the unit from the start; the path's
  // valid mark.
  virtual bool FindPath(const eUnit& unit, ePathBuffer& path, const Vec2& start) = 0;
  // A heap copy of the request.
  [[nodiscard]] virtual std::unique_ptr<eGeneric> Clone() const = 0;
  // Whether a point ends the search.
  virtual bool Accepts(const Vec2& /*point*/) const { return true; }

  // People aim at a free point near a blocked goal within 10 m of the
  // start: the first free point of six rings around it, else the farthest
  // point the way to it reaches. Other units keep the goal.
  static void AdjustGoal(const eUnit& unit, const Vec2& start, Vec2& goal);

  // Lets the network search refine its path.
  bool optimize = true;
  // The cost at which the network search gives up.
  float costLimit = kImpassableCost;

 protected:
  eGeneric() = default;
  eGeneric(const eGeneric&) = default;
  eGeneric& operator=(const eGeneric&) = default;
};

}  // namespace Task

}  // namespace Pather
