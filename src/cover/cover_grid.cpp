#include "cover/cover_grid.h"

#include "geometry/bounding_area.h"
#include "math/box3.h"

namespace Cover {

Core::eConsoleVariable& GridSize() {
  static Core::eConsoleVariable variable("g_coverGridSize", 120.0f);
  return variable;
}

void eGrid::Init() {}
void eGrid::Init(const Box2&) {}
void eGrid::Clear() {}
void eGrid::CellOf(const Vec2&, int32_t& i, int32_t& j) const { i = j = 0; }
Vec2 eGrid::CellOrigin(int32_t, int32_t) const { return Vec2(); }
void eGrid::Clamp(int32_t&, int32_t&) const {}
void eGrid::Query(std::vector<eGridEntry>& out, const eBoundingArea&, const eBoundingCircle2&, bool) { out.clear(); }
void eGrid::Rebuild(int32_t, int32_t) {}
void eGrid::MarkDirty(const Box2&) {}
void eGrid::MarkDirtyAt(const Vec2&) {}
void eGrid::OnEntityChanged(const eGameEntity*, const Box3&) {}
const eGridCell* eGrid::GetCell(int32_t, int32_t) const { return nullptr; }

eGrid& GetGrid() {
  static eGrid grid;
  return grid;
}

}  // namespace Cover
