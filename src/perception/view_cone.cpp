/*
 * Answers what an eye can see over a grid of heights: whether a point or entity is visible, how
 * low one can see at a place, and whether a line between two points is clear. BeginCone sets up
 * the one shared cone; the cone queries then check range and angle first and walk the cells from
 * the eye to the target, comparing the sight line with each cell's level. EndCone closes the
 * sequence with the same occluder. IsLineClear needs no cone and walks the grid by itself.
 */
#include "perception/view_cone.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_volume.h"
#include "entity/game_entity/game_entity_volumes.h"
#include "perception/occluder.h"
#include "perception/visibility_heightmap.h"

namespace Visibility {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// The vertical window's bounds, just inside straight up and down.
constexpr float kSteepest = 1.5707864f;
// What a query answers for a point it cannot see.
constexpr float kUnseen = 1e38f;

// Volumes the sight tests look at: seen ones ("visible", "contact",
// "contact_ground"), unless marked "no look".
constexpr uint16_t kSightVolumes = 0x01 | 0x10 | 0x20;
constexpr uint16_t kNoLook = 0x2000;

}  // namespace

// --- The walker -------------------------------------------------------------------------------

void eSightLine::Start(int x0, int y0, int x1, int y1) {
  const int dx = x1 - x0;
  const int dy = y1 - y0;
  const int ax = std::abs(dx);
  const int ay = std::abs(dy);
  step = 0;
  steps = std::max(ax, ay);
  // Distance covered per step, in cells: for 3 by 4 cells there are 4 steps of 5 / 4 = 1.25.
  stepLength = steps > 0 ? std::sqrt(static_cast<float>(dx * dx + dy * dy)) / static_cast<float>(steps) : 0.0f;
  // Equal extents make y the major axis; both axes then move at every step.
  major = ay < ax ? 0 : 1;
  error = 0;
  minor = std::min(ax, ay);
  signX = dx < 0 ? -1 : 1;
  signY = dy < 0 ? -1 : 1;
  cellX = x0;
  cellY = y0;
}

// Needs a line of at least one step: with steps at 0 the error test below would pass and leave the
// cell. From (0, 0) to (4, 2) the error runs 2, 4, 2, 4, so y moves at steps 2 and 4 and the walk
// ends exactly on the target.
void eSightLine::Advance() {
  ++step;
  if (major == 0) {
    cellX += signX;
  } else {
    cellY += signY;
  }
  // The minor step comes once the error reaches n: with "exceeds" a walk
  // from an error of 0 ended one cell short on the minor axis, and a
  // diagonal target was judged from its neighbour instead of its own cell.
  error += minor;
  if (error >= steps) {
    error -= steps;
    if (major == 0) {
      cellY += signY;
    } else {
      cellX += signX;
    }
  }
}

// --- The cone ---------------------------------------------------------------------------------

void eViewCone::Setup(const eEye& eye, float range) {
  const eVisibilityHeightmap& grid = GetHeightmap();
  visor = eye.visor;
  const float r = range / eVisibilityHeightmap::kCellSize;
  // Rounded down for the window, while rangeSq keeps the fraction. The eye sits in the middle of a
  // window of 2 * radius + 1 cells.
  const int radius = static_cast<int>(r);
  eyeCellX = eyeCellY = radius;
  size = 2 * radius + 1;
  heading = std::atan2(eye.direction.y, eye.direction.x);
  halfFov = eye.hFov * 0.5f;
  rangeSq = r * r;
  uncoverCells = eye.uncover / eVisibilityHeightmap::kCellSize;
  // A curved front of half a turn or more would bend back behind the eye:
  // such a cone is the plain wedge.
  wide = eye.wide && eye.hFov < kPi ? 1 : 0;
  power = wide ? eye.power : 0.0f;
  // Scales the front curve to pass through the two far corners of the wedge. With r = 10, a half
  // angle of 60 degrees and power 2, the corner is 5 ahead and 8.66 aside, so curve is 5 / 75 =
  // 0.067.
  curve = wide ? std::fabs(r * std::cos(halfFov)) / std::pow(std::fabs(r * std::sin(halfFov)), power) : 0.0f;
  const tPoint2<int> cell = grid.NearestCell(eye.position.x, eye.position.y);
  eyeX = grid.GetOriginX() + eVisibilityHeightmap::kCellSize * static_cast<float>(cell.x);
  eyeY = grid.GetOriginY() + eVisibilityHeightmap::kCellSize * static_cast<float>(cell.y);
  eyeZ = eye.position.z;
  eyeLevel = grid.ToLevel(eyeZ);
  windowX = cell.x - radius;
  windowY = cell.y - radius;
  // The part of the window that lies on the grid, in window cells with the upper bounds exclusive.
  // With the eye at column 3 and radius 10 the window starts at -7, so clipX0 is 7.
  clipX0 = std::max(windowX, 0) - windowX;
  clipY0 = std::max(windowY, 0) - windowY;
  clipX1 = std::min(windowX + size, grid.GetWidth()) - windowX;
  clipY1 = std::min(windowY + size, grid.GetHeight()) - windowY;
  const float length = eye.direction.Length();
  // A zero direction looks along x, in line with the heading of 0 that atan2 gives for it.
  look = length > 0.0f ? Vec3(eye.direction.x / length, eye.direction.y / length, eye.direction.z / length)
                       : Vec3(1.0f, 0.0f, 0.0f);
  vFov = eye.vFov;
}

bool eViewCone::IsEyeOnGrid() const {
  return eyeCellX >= clipX0 && eyeCellX < clipX1 && eyeCellY >= clipY0 && eyeCellY < clipY1;
}

// Takes window cells, not grid cells; callers subtract windowX and windowY first. Both the range
// and the wedge's edges are exclusive.
bool eViewCone::ContainsCell(int x, int y) const {
  const int dx = x - eyeCellX;
  const int dy = y - eyeCellY;
  if (static_cast<float>(dx * dx + dy * dy) >= rangeSq) return false;
  // The eye's own cell has no direction; it lies in its cone.
  if (dx == 0 && dy == 0) return true;
  const float fx = static_cast<float>(dx);
  const float fy = static_cast<float>(dy);
  if (wide) {
    const float forward = fx * std::cos(heading) + fy * std::sin(heading);
    const float lateral = fx * std::sin(heading) - fy * std::cos(heading);
    return !(forward < curve * std::pow(std::fabs(lateral), power));
  }
  // Both angles lie within half a turn of 0, so one correction is enough: heading 3.0 and cell
  // angle -3.0 differ by 6.0, which becomes -0.28.
  float a = heading - std::atan2(fy, fx);
  if (a > kPi) {
    a -= 2.0f * kPi;
  } else if (a < -kPi) {
    a += 2.0f * kPi;
  }
  return std::fabs(a) < halfFov;
}

// The lowest level the vertical field of view reaches over a grid cell. A level look with a vFov
// of 60 degrees has its lower edge at -30 degrees, about 57.7 units below the eye at a distance of
// 100.
float eViewCone::GetLowerWindow(int i, int j) const {
  const eVisibilityHeightmap& grid = GetHeightmap();
  const float px = grid.GetOriginX() + eVisibilityHeightmap::kCellSize * static_cast<float>(i);
  const float py = grid.GetOriginY() + eVisibilityHeightmap::kCellSize * static_cast<float>(j);
  const float dx = px - eyeX;
  const float dy = py - eyeY;
  const float dSq = dx * dx + dy * dy;
  const float d = dSq <= 1e-10f ? 0.0f : std::sqrt(dSq);
  const float elevation = kPi / 2.0f - std::acos(std::clamp(look.z, -1.0f, 1.0f));
  // Past straight down the tangent would change sign and put the window above the eye; the clamp
  // prevents that.
  const float low = std::clamp(elevation - vFov / 2.0f, -kSteepest, kSteepest);
  return grid.ToLevel(eyeZ + std::tan(low) * d);
}

float eViewCone::SeenLevel(int i, int j, int k, float stepLength) const {
  const eVisibilityHeightmap& grid = GetHeightmap();
  // Near the eye, cells of kind 2 are judged by their fine height instead of their stored level.
  // Distance is compared in cells, as k steps of stepLength.
  if (static_cast<float>(k) * stepLength < uncoverCells && grid.GetKind(i, j) == 2) {
    return grid.ToLevel(grid.GetFineHeight(i, j));
  }
  return static_cast<float>(grid.GetLevel(i, j));
}

bool eViewCone::WalkSight(eSightLine& line, float target) const {
  // Moves off the eye's cell first, so the eye's own cell never blocks. The target's cell is
  // tested like the others.
  if (line.step < line.steps) line.Advance();
  const float low = GetLowerWindow(line.cellX, line.cellY);
  line.endLevel = target;
  // Below the field of view at the first cell: not seen, whatever lies
  // between.
  if (line.Level() <= low) return false;
  for (;;) {
    if (line.Level() <= SeenLevel(line.cellX, line.cellY, line.step, line.stepLength)) return false;
    if (line.step >= line.steps) return true;
    line.Advance();
  }
}

// Needs at least one step, as it divides by the step reached; FindLowestVisible handles the eye's
// own cell before calling.
float eViewCone::WalkLowest(eSightLine& line) const {
  line.Advance();
  const float start = line.startLevel;
  const float steps = static_cast<float>(line.steps);
  const float low = GetLowerWindow(line.cellX, line.cellY);
  // Extends the line through the lower window at the first cell to the last step. With start 10,
  // low 4 and 4 steps this gives (4 - 10) * 4 / 1 + 10 = -14. A cell of level 6 at step 2 then
  // raises the end to (6 - 10) * 4 / 2 + 10 = 2.
  line.endLevel = (low - start) * steps / static_cast<float>(line.step) + start;
  for (;;) {
    float level = line.Level();
    const float cell = SeenLevel(line.cellX, line.cellY, line.step, line.stepLength);
    if (level <= cell) {
      // Raise the line so that it just clears this cell.
      line.endLevel = (cell - start) * steps / static_cast<float>(line.step) + start;
      level = cell;
    }
    if (line.step >= line.steps) return level;
    line.Advance();
  }
}

bool eViewCone::TestPoint(const Vec3& point) const {
  if (!IsEyeOnGrid()) return false;
  const eVisibilityHeightmap& grid = GetHeightmap();
  const tPoint2<int> cell = grid.NearestCell(point.x, point.y);
  if (!grid.IsOnGrid(cell.x, cell.y)) return false;
  if (!ContainsCell(cell.x - windowX, cell.y - windowY)) return false;
  const int eyeI = windowX + eyeCellX;
  const int eyeJ = windowY + eyeCellY;
  if (cell.x == eyeI && cell.y == eyeJ) return true;
  eSightLine line;
  line.Start(eyeI, eyeJ, cell.x, cell.y);
  line.startLevel = eyeLevel;
  // The extra level lets a point resting on its cell pass: a line ending at exactly the cell's
  // level would count as blocked.
  return WalkSight(line, grid.ToLevel(point.z) + 1.0f);
}

bool eViewCone::TestEntity(eGameEntity& entity) const {
  if (!IsEyeOnGrid()) return false;
  // A named local, so the lift covers the whole loop and ends on either return.
  const eLift lift(entity.GetOccluder());
  for (Entity::eVolume* volume : entity.GetVolumeSet().Volumes()) {
    if ((volume->flags & kNoLook) != 0 || (volume->flags & kSightVolumes) == 0) continue;
    volume->Sync();
    // Each volume is judged by its position alone, and one that is seen is enough. An entity with
    // no usable volume is not seen.
    if (TestPoint(volume->world.T)) return true;
  }
  return false;
}

bool eViewCone::FindLowestVisible(const Vec3& point, float& out) const {
  const eVisibilityHeightmap& grid = GetHeightmap();
  const tPoint2<int> cell = grid.NearestCell(point.x, point.y);
  if (!IsEyeOnGrid() || !grid.IsOnGrid(cell.x, cell.y) || !ContainsCell(cell.x - windowX, cell.y - windowY)) {
    out = kUnseen;
    return false;
  }
  // In the eye's own cell there is nothing to walk, and the answer is the eye's level.
  out = eyeLevel;
  const int eyeI = windowX + eyeCellX;
  const int eyeJ = windowY + eyeCellY;
  if (cell.x == eyeI && cell.y == eyeJ) return true;
  eSightLine line;
  line.Start(eyeI, eyeJ, cell.x, cell.y);
  line.startLevel = eyeLevel;
  out = WalkLowest(line);
  return true;
}

// --- The queries ------------------------------------------------------------------------------

eViewCone& GetViewCone() {
  static eViewCone cone;
  return cone;
}

void BeginCone(const eEye& eye, float range, eOccluder* ownOccluder) {
  // An occluder that is not applied is left alone here, and EndCone puts back only one that is
  // lifted.
  if (ownOccluder && ownOccluder->IsApplied()) ownOccluder->Lift();
  GetViewCone().Setup(eye, range);
}

void EndCone(eOccluder* ownOccluder) {
  if (ownOccluder && ownOccluder->IsLifted()) ownOccluder->PutBack();
}

bool IsEntityInCone(eGameEntity& entity) { return GetViewCone().TestEntity(entity); }

float GetClearance(const Vec3& point) {
  const eViewCone& cone = GetViewCone();
  if (!cone.IsEyeOnGrid()) return kUnseen;
  float level = 0.0f;
  if (!cone.FindLowestVisible(point, level)) return kUnseen;
  const eVisibilityHeightmap& grid = GetHeightmap();
  const tPoint2<int> cell = grid.CellOf(point.x, point.y);
  // Turns the level back into a world height and subtracts the ground. With level 30, scale 2,
  // base 10 and ground 22 the clearance is 15 + 10 - 22 = 3.
  return level / grid.GetScale() + grid.GetBase() - grid.GetFineHeight(cell.x, cell.y);
}

bool IsLineClear(const Vec3& from, const Vec3& to, float uncover) {
  const eVisibilityHeightmap& grid = GetHeightmap();
  const tPoint2<int> a = grid.NearestCell(from.x, from.y);
  const tPoint2<int> b = grid.NearestCell(to.x, to.y);
  // With an end off the grid, or both in one cell, nothing is tested and the line counts as clear.
  if (!grid.IsOnGrid(a.x, a.y) || !grid.IsOnGrid(b.x, b.y) || a == b) return true;
  const float levelA = grid.ToLevel(from.z);
  const float levelB = grid.ToLevel(to.z);
  const float uncoverCells = uncover / eVisibilityHeightmap::kCellSize;
  eSightLine line;
  line.Start(a.x, a.y, b.x, b.y);
  // The starting cell is skipped but the last one is tested. No level is added as in TestPoint, so
  // `to` must lie strictly above the level of its own cell.
  for (int k = 1; k <= line.steps; ++k) {
    line.Advance();
    const float level = levelA + (levelB - levelA) * static_cast<float>(k) / static_cast<float>(line.steps);
    float cell = static_cast<float>(grid.GetLevel(line.cellX, line.cellY));
    if (static_cast<float>(k) * line.stepLength < uncoverCells && grid.GetKind(line.cellX, line.cellY) == 2) {
      cell = grid.ToLevel(grid.GetFineHeight(line.cellX, line.cellY));
    }
    if (level <= cell) return false;
  }
  return true;
}

}  // namespace Visibility
