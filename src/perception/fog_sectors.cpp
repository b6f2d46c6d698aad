/*
 * Gives each sector shape an exact point test and a clipped box around it, so that a caller can
 * scan the box and ask Contains within it. Circles measure in 3D, cones and zones in plan alone.
 * Cones also take their memory here, from pools shared without a lock, so they must be made and
 * dropped on one thread.
 */
#include "perception/fog_sectors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>
#include <vector>

#include "actor/actor.h"
#include "core/error.h"
#include "core/format.h"
#include "geometry/bounding_area.h"
#include "math/vec2.h"
#include "scene/terrain/territory.h"

namespace Visibility {

namespace {

// The box's overlap with the clip rectangle (empty boxes have min > max).
Box2 ClipBox(const Box2& box, const Box2& clip) {
  return Box2(Vec2(std::max(box.min.x, clip.min.x), std::max(box.min.y, clip.min.y)),
              Vec2(std::min(box.max.x, clip.max.x), std::min(box.max.y, clip.max.y)));
}

// --- The visor-sector pools ------------------------------------------------------------------

constexpr size_t kPoolSlots = 1024;

struct alignas(eSectorVisor) eSectorSlot {
  std::byte bytes[sizeof(eSectorVisor)];
};

struct eSectorPool {
  std::array<eSectorSlot, kPoolSlots> slots;
  size_t used = 0;  // slots handed out from the front, freed ones included
};

// Pools sit behind pointers, so the vector can grow without moving a record in use. Only the last
// pool can have slots never handed out, since another is added only when that one is full.
struct eSectorPools {
  std::vector<std::unique_ptr<eSectorPool>> pools;
  // (pool, slot) of freed records, the latest last.
  std::vector<std::pair<size_t, size_t>> freeList;
  size_t live = 0;

  eSectorPools() { pools.push_back(std::make_unique<eSectorPool>()); }

  void* Take() {
    ++live;
    if (!freeList.empty()) {
      const auto [pool, slot] = freeList.back();
      freeList.pop_back();
      return pools[pool]->slots[slot].bytes;
    }
    if (pools.back()->used == kPoolSlots) pools.push_back(std::make_unique<eSectorPool>());
    eSectorPool& last = *pools.back();
    return last.slots[last.used++].bytes;
  }

  // Compares the address with each pool's range to find its slot number. `used` stays as it is;
  // the slot returns only through the free list.
  void Give(void* memory) {
    if (!memory) return;
    const auto* slot = static_cast<const eSectorSlot*>(memory);
    for (size_t pool = 0; pool < pools.size(); ++pool) {
      const eSectorSlot* first = pools[pool]->slots.data();
      if (slot < first || slot >= first + kPoolSlots) continue;
      freeList.emplace_back(pool, static_cast<size_t>(slot - first));
      --live;
      return;
    }
    ERROR_RAISE(eFormat("A fog sector freed outside its pools"));
  }
};

// The pools live for the whole program (never destroyed, so a sector freed
// during exit still finds them).
eSectorPools& Pools() {
  static auto* pools = new eSectorPools;
  return *pools;
}

}  // namespace

// --- Circles ----------------------------------------------------------------------------------

bool eSectorFog::Contains(const Vec3& point) const { return radius * radius > Vec3::DistanceSquared(centre, point); }

Box2 eSectorFog::GetBox(const Box2& clip) const {
  return ClipBox(Box2(Vec2(centre.x - radius, centre.y - radius), Vec2(centre.x + radius, centre.y + radius)), clip);
}

// --- Cones ------------------------------------------------------------------------------------

// The class is final, so every request is one record's size.
void* eSectorVisor::operator new([[maybe_unused]] size_t size) { return Pools().Take(); }

void eSectorVisor::operator delete(void* memory) { Pools().Give(memory); }

// Height is ignored. GetBox works from radius and this test from rangeSq, so the two must agree or
// the box may leave out points seen here.
bool eSectorVisor::Contains(const Vec3& point) const {
  const float dx = point.x - centre.x;
  const float dy = point.y - centre.y;
  if (dx * dx + dy * dy >= rangeSq) return false;
  if (power != 0.0f) {
    const float forward = dx * std::cos(heading) + dy * std::sin(heading);
    // Only the size of the sideways offset counts. With heading 0, power 2 and curve 0.01, dx 30
    // and dy 40 give forward 30 against 0.01 x 1600 = 16: seen, if in range.
    const float lateral = dx * std::sin(heading) - dy * std::cos(heading);
    return forward >= curve * std::pow(std::fabs(lateral), power);
  }
  constexpr float kPi = std::numbers::pi_v<float>;
  // Heading 3.0 and a bearing of -3.0 differ by 6.0, which wraps to about -0.28. One correction is
  // enough only while the heading lies within a full turn of 0.
  float angle = heading - std::atan2(dy, dx);
  if (angle > kPi) {
    angle -= 2.0f * kPi;
  } else if (angle < -kPi) {
    angle += 2.0f * kPi;
  }
  return std::fabs(angle) < halfFov;
}

Box2 eSectorVisor::GetBox(const Box2& clip) const {
  constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
  const Vec2 apex(centre.x, centre.y);
  const Vec2 d(std::cos(heading), std::sin(heading));
  const Vec2 n(-d.y, d.x);
  // Past a quarter turn the sine would shrink again, though the wedge still reaches the full
  // radius sideways. Radius 100 and half angle 30 degrees give b = 50: with heading 0, a box 100
  // long and 100 wide.
  const float b = halfFov >= kHalfPi ? radius : radius * std::sin(halfFov);
  Box2 box(apex, apex);
  const auto grow = [&box](const Vec2& p) {
    box.min = Vec2(std::min(box.min.x, p.x), std::min(box.min.y, p.y));
    box.max = Vec2(std::max(box.max.x, p.x), std::max(box.max.y, p.y));
  };
  const Vec2 far(apex.x + radius * d.x, apex.y + radius * d.y);
  grow(Vec2(far.x + b * n.x, far.y + b * n.y));
  grow(Vec2(far.x - b * n.x, far.y - b * n.y));
  // The cone fills its rectangle out to the sides beside the apex too (the
  // arc's ends, the curved front): a turned cone's box needs those corners
  // as well, or cells it sees would stay fogged.
  grow(Vec2(apex.x + b * n.x, apex.y + b * n.y));
  grow(Vec2(apex.x - b * n.x, apex.y - b * n.y));
  if (halfFov > kHalfPi) {
    // The wedge now reaches behind the apex too: half angle 120 degrees and radius 100 give 50
    // units back.
    const float back = radius * std::sin(halfFov - kHalfPi);
    const Vec2 behind(apex.x - back * d.x, apex.y - back * d.y);
    grow(Vec2(behind.x + b * n.x, behind.y + b * n.y));
    grow(Vec2(behind.x - b * n.x, behind.y - b * n.y));
  }
  return ClipBox(box, clip);
}

// --- Zones ------------------------------------------------------------------------------------

eSectorArea::eSectorArea(const eBoundingArea& area, const Helper::eRemapableId& zone)
    : area_(area.CloneArea()), zone_(zone) {
  eBoundingCircle2 circle;
  area_->GetBoundingCircle(circle);
  const Vec3 ground(circle.centre.x, circle.centre.y, 0.0f);
  centre = Vec3(circle.centre.x, circle.centre.y, Scene::GetTerrainHeight(ground));
  radius = circle.radius;
  keyNumber = KindArea;
  // The clone belongs to this sector alone, so its address tells apart two sectors made from one
  // area.
  keyPointer = area_.get();
}

// Defined here because unique_ptr needs the complete eBoundingArea to delete it, and the header
// only declares that class.
eSectorArea::~eSectorArea() = default;

bool eSectorArea::Contains(const Vec3& point) const { return area_->Contains2(Vec2(point.x, point.y)); }

Box2 eSectorArea::GetBox(const Box2& clip) const {
  eBoundingBox2 rect;
  area_->GetBoundingRect(rect);
  return ClipBox(Box2(rect.min, rect.max), clip);
}

// Used plus free equals the slots taken from the pools' fronts. After 1,025 cones alive at once
// and then dropped: 2 pools, 0 used, 1,025 free.
eSectorPoolStats GetSectorPoolStats() {
  const eSectorPools& pools = Pools();
  return {pools.pools.size(), pools.live, pools.freeList.size()};
}

}  // namespace Visibility
