#include "perception/occluder.h"

#include <algorithm>
#include <utility>

#include "perception/visibility_heightmap.h"

namespace Visibility {

void eOccluder::Apply() {
  if (applied) return;
  if (!small) GetHeightmap().Stamp(*this);
  applied = 1;
}

void eOccluder::Remove() {
  if (!applied) return;
  if (!small) GetHeightmap().Unstamp(*this);
  applied = 0;
}

void eOccluder::Clear() { cells.clear(); }

void eOccluder::SetCells(std::vector<ePatchCell> patch) {
  cells = std::move(patch);
  minX = minY = maxX = maxY = 0;
  if (cells.empty()) return;
  minX = maxX = cells.front().x;
  minY = maxY = cells.front().y;
  for (const ePatchCell& cell : cells) {
    minX = std::min(minX, cell.x);
    maxX = std::max(maxX, cell.x);
    minY = std::min(minY, cell.y);
    maxY = std::max(maxY, cell.y);
  }
}

void eOccluder::Lift() {
  if (!applied) return;
  lifted = 1;
  Remove();
}

void eOccluder::PutBack() {
  if (!lifted) return;
  lifted = 0;
  Apply();
}

}  // namespace Visibility
