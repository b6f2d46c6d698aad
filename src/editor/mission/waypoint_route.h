// Routes through the waypoints for the waypoint mode: the depth-first route
// search from one waypoint to another, the route selection (everything
// reachable along links), and the preview of one unit's way along a route:
// each leg is asked of the pathfinding and the unit's chassis (through the
// editor's service groups), the unit is moved along while the legs are
// computed and is put back afterwards, whatever happens, and the legs are
// drawn as dashed lines on the ground, shading from blue to red along each
// segment with green dashes between.
//
// Both walks keep their own stack, so a chain of any length is walked
// without deep recursion. A link whose target names no waypoint is skipped.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/services.h"
#include "math/vec3.h"
#include "mission/remapable_id.h"

namespace Helper {
class eWaypoint;
}

namespace SceneEditor {

// One previewed leg: the segments the chassis made of its path.
struct ePreviewLeg {
  std::vector<Services::eLegSegment> segments;
};

// Colours and sizes of the preview drawing.
inline constexpr uint32_t kRouteEndDirection = 0xFFFF0000;
inline constexpr uint32_t kRouteEndUp = 0xFF0000F0;
inline constexpr uint32_t kRouteDashGreen = 0xFF00FF00;
inline constexpr float kRouteEndLength = 100.0f;
inline constexpr float kRouteDashLength = 10.0f;

// Looks for a chain of links from `from` to `to`: true with the route from
// `from` up to the waypoint that links to `to` (which is not appended). A
// waypoint met again is not followed a second time; a route from a waypoint
// to itself is never found.
bool FindRoute(std::vector<Helper::eWaypoint*>& route, Helper::eWaypoint* from, Helper::eWaypoint* to);

// The waypoints reachable from the named one along links, in depth-first
// order, each once. `selected` holds one mark per collection slot, set for
// the waypoints already chosen (not followed again); `add` receives each
// new one, whose mark the walk sets. The start is added only when isStart
// is false.
void WalkRoute(const Helper::eRemapableId& name, bool isStart, std::vector<char>& selected,
               const std::function<void(Helper::eWaypoint*)>& add);

// The legs the unit of that mission id would drive along the route between
// the two waypoints the text names ("A, B"); none when a name is unknown,
// no route exists, the id is -1 or names no unit. The unit's transform is
// the same afterwards, also when a leg's computation throws.
std::vector<ePreviewLeg> ComputePreview(const std::string& showPath, int32_t unitId);

// Draws the legs through `line` (from, to, colour); points are put on the
// ground.
void DrawLegs(const std::vector<ePreviewLeg>& legs, const std::function<void(const Vec3&, const Vec3&, uint32_t)>& line);

}  // namespace SceneEditor
