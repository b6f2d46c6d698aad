// Sight on the visibility grid. A view cone, set up from an eye (a visor's
// position, look direction and vision), selects the cells the eye can see in
// plan: within the vision's range, and inside its field of view (a wedge, or
// for a `wide` vision a curved front forward >= curve x |lateral|^power). A
// sight line walked cell by cell from the eye cell to a target cell then
// decides whether anything in between stands at or above the line's level;
// within the viewer's uncover range a screening cell counts with its ground
// height instead of its stored level.
//
// The cone is one shared object: a caller sets it up with BeginCone, asks,
// and ends it with EndCone, with no other cone use in between.
#pragma once

#include <cstdint>

#include "core/rect.h"
#include "math/vec3.h"

class eGameEntity;
namespace Actor {
class eVisor;
}

namespace Visibility {

class eOccluder;

// What a view cone is set up from: where the eye is and where it looks, and
// the vision's fields of view (radians), uncover range (world units) and
// curved front.
struct eEye {
  Vec3 position;
  Vec3 direction{1.0f, 0.0f, 0.0f};
  float hFov = 0.0f;
  float vFov = 0.0f;
  float uncover = 0.0f;
  bool wide = false;
  float power = 1.0f;
  // The visor the eye belongs to (not owned; may be null).
  const Actor::eVisor* visor = nullptr;
};

// A line walker from the eye cell to a target cell.
struct eSightLine {
  int32_t step = 0;
  int32_t steps = 0;
  float stepLength = 0.0f;
  float startLevel = 0.0f;
  float endLevel = 0.0f;
  int32_t major = 0;
  int32_t error = 0;
  int32_t minor = 0;
  int32_t signX = 1;
  int32_t signY = 1;
  int32_t cellX = 0;
  int32_t cellY = 0;

  // From cell (x0, y0) to cell (x1, y1).
  void Start(int x0, int y0, int x1, int y1);
  void Advance();
  // The line's level at the current step.
  float Level() const { return startLevel + (endLevel - startLevel) * static_cast<float>(step) / static_cast<float>(steps); }
};

class eViewCone {
 public:
  void Setup(const eEye& eye, float range);
  // The window-relative cell lies in the cone in plan.
  bool ContainsCell(int x, int y) const;
  // Whether the world point is visible from the eye.
  bool TestPoint(const Vec3& point) const;
  // Whether one of the entity's sight volumes is visible; the entity's own
  // occluder is lifted for the test.
  bool TestEntity(eGameEntity& entity) const;
  // The lowest level at the point's cell that a straight line from the eye
  // reaches over everything in between; false (out = 1e38) off the grid or
  // outside the cone.
  bool FindLowestVisible(const Vec3& point, float& out) const;
  // The level of the lower edge of the vertical field of view over the
  // grid cell.
  float GetLowerWindow(int i, int j) const;
  // Whether the eye cell lies on the grid.
  bool IsEyeOnGrid() const;

  int32_t windowX = 0;
  int32_t windowY = 0;
  float eyeX = 0.0f;
  float eyeY = 0.0f;
  float eyeZ = 0.0f;
  float heading = 0.0f;
  float halfFov = 0.0f;
  float rangeSq = 0.0f;
  float uncoverCells = 0.0f;
  float eyeLevel = 0.0f;
  int32_t clipX0 = 0;
  int32_t clipY0 = 0;
  int32_t clipX1 = 0;
  int32_t clipY1 = 0;
  int32_t eyeCellX = 0;
  int32_t eyeCellY = 0;
  int32_t size = 1;
  uint8_t wide = 0;
  float power = 1.0f;
  float curve = 0.0f;
  const Actor::eVisor* visor = nullptr;
  // The eye's look direction and vertical field of view, for the window.
  Vec3 look{1.0f, 0.0f, 0.0f};
  float vFov = 0.0f;

 private:
  // The level of the grid cell as seen at step k of a line.
  float SeenLevel(int i, int j, int k, float stepLength) const;
  bool WalkSight(eSightLine& line, float target) const;
  float WalkLowest(eSightLine& line) const;
};

// The shared cone.
eViewCone& GetViewCone();

// Lifts the observer's own applied occluder (so that it does not hide
// itself) and sets the shared cone up.
void BeginCone(const eEye& eye, float range, eOccluder* ownOccluder);
// Puts the lifted occluder back.
void EndCone(eOccluder* ownOccluder);
bool IsEntityInCone(eGameEntity& entity);
// The least height above the ground at which something at the point is
// visible from the cone's eye; 1e38 off the grid or outside the cone.
float GetClearance(const Vec3& point);
// A plain sight test between two world points, without a cone; `uncover` in
// world units.
bool IsLineClear(const Vec3& from, const Vec3& to, float uncover);

}  // namespace Visibility
