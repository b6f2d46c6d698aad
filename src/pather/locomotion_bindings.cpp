// The entities' locomotion entries: the railway pieces' track segments are
// trajectories (a straight piece a line, a three-point piece the short arc
// about its circle's centre), made here and deleted through the same group.
#include "core/service.h"
#include "entity/services.h"
#include "math/vec2.h"
#include "pather/trajectory.h"

namespace {

Entity::eLocomotionCalls& EntityLocomotion() { return Entity::LocomotionCalls(); }

// Coinciding points give a line of length 0, never none.
const Core::tBinding g_locomotionMakeLine(EntityLocomotion().makeLine, [](const Vec2& a, const Vec2& b) {
  return static_cast<Trajectory::eBasic*>(new Trajectory::eLine(a, b));
});
const Core::tBinding g_locomotionMakeArc(EntityLocomotion().makeArc, [](const Vec2& start, const Vec2& end,
                                                                        const Vec2& centre, float radius) {
  return static_cast<Trajectory::eBasic*>(new Trajectory::eArc(start, end, centre, radius));
});
const Core::tBinding g_locomotionDelete(EntityLocomotion().deleteTrajectory,
                                        [](Trajectory::eBasic* segment) { delete segment; });
const Core::tBinding g_locomotionDistance(EntityLocomotion().getDistance,
                                          [](const Trajectory::eBasic* segment, const Vec2& point, Vec2& nearest) {
                                            return segment->Project(point, nearest);
                                          });
const Core::tBinding g_locomotionPoint(EntityLocomotion().getPoint, [](const Trajectory::eBasic* segment, float t) {
  Vec2 point;
  segment->GetPoint(t, point);
  return point;
});
const Core::tBinding g_locomotionLength(EntityLocomotion().getLength,
                                        [](const Trajectory::eBasic* segment) { return segment->GetLength(); });

}  // namespace
